// The mention suggestion list of a one-line input.
#include "gui/shell/suggestion_popup.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>

#include <algorithm>

#include "gui/shell/gui_text.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/message_input.h"

namespace vn {
namespace {

// Completes a handle while the user types "@" and its first letters into a one-line input. Each
// edit looks for a mention at the caret, collects the handles that fit and fills a floating list.
// The event filter offers the input's key presses to that list first, and taking a row, by key or
// click, writes the handle over the typed part. The position of the "@" is stored when the list is
// filled and reset to -1 when it closes; no row can be taken without it.
constexpr int kSuggestionRowHeight = 22;
constexpr int kMinSuggestionListWidth = 160;

}  // namespace

SuggestionPopup::SuggestionPopup(QLineEdit* input, std::function<QString()> channel)
    : QObject(input), input_(input), channel_(std::move(channel)) {
    // setText does not emit textEdited, so filling the input from code does not open the list.
    connect(input, &QLineEdit::textEdited, this, [this] { show_suggestions(); });
    // Keys reach the list before the input and any other filter on it.
    input->installEventFilter(this);
}

// The list is a child of the input's window, not of this object, so it is hidden here; list_ is
// null if the window has already deleted it.
SuggestionPopup::~SuggestionPopup() {
    close_suggestions();
}

QListWidget* SuggestionPopup::list() const {
    return list_ && list_->isVisible() ? list_.data() : nullptr;
}

void SuggestionPopup::show_suggestions() {
    int at = -1;
    QString prefix;
    if (!find_mention_prefix(input_->text(), input_->cursorPosition(), &at, &prefix)) {
        close_suggestions();
        return;
    }
    const QString channel = channel_ ? channel_() : QString();
    const QStringList handles = collect_mention_candidates(channel, prefix);
    if (handles.isEmpty()) {
        close_suggestions();
        return;
    }
    mention_at_ = at;
    if (!list_) {
        // A top-level list that never takes the focus or activates.
        list_ = new QListWidget(input_->window());
        list_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus);
        list_->setAttribute(Qt::WA_ShowWithoutActivating);
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setProperty("control_id", kSuggestionListId);
        list_->setFont(input_->font());
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            list_->setCurrentItem(item);
            accept_suggestion();
        });
    }
    list_->clear();
    for (const QString& handle : handles) {
        auto* item = new QListWidgetItem(QLatin1Char('@') + handle, list_);
        item->setSizeHint(QSize(0, kSuggestionRowHeight));
    }
    // With a row current from the start, Tab or Enter takes the first handle without any arrow
    // key.
    list_->setCurrentRow(0);
    const int height = kSuggestionRowHeight * static_cast<int>(handles.size()) + 4;
    const QPoint below = input_->mapToGlobal(QPoint(0, input_->height() + 2));
    QRect place(below, QSize(std::max(input_->width(), kMinSuggestionListWidth), height));
    const QScreen* screen = input_->screen();
    // Without room below, the list goes above the input: three rows are 22 * 3 + 4 = 70 high, so
    // for an input at y 1000 the top is 1000 - 2 - 70 = 928.
    if (screen != nullptr && place.bottom() > screen->availableGeometry().bottom())
        place.moveTop(input_->mapToGlobal(QPoint(0, 0)).y() - 2 - height);
    list_->setGeometry(place);
    list_->show();
}

void SuggestionPopup::close_suggestions() {
    if (list_)
        list_->hide();
    mention_at_ = -1;
}

void SuggestionPopup::accept_suggestion() {
    QListWidgetItem* item = list_ ? list_->currentItem() : nullptr;
    if (item == nullptr || mention_at_ < 0) {
        close_suggestions();
        return;
    }
    const QString handle = normalize_handle(item->text());
    // Copied because close_suggestions resets it. For "hi @al" with the caret at 6, at is 3 and
    // end is 6, so three characters are replaced.
    const int at = mention_at_;
    // A caret left of the "@" gives an empty selection, not a negative length.
    const int end = std::max(input_->cursorPosition(), at);
    close_suggestions();
    // One undoable edit: the mention typed so far is selected and typed over.
    input_->setSelection(at, end - at);
    input_->insert(QLatin1Char('@') + handle + QLatin1Char(' '));
    input_->setFocus();
}

bool SuggestionPopup::suggestions_key(int key) {
    QListWidget* shown = list();
    if (shown == nullptr)
        return false;
    switch (key) {
        case Qt::Key_Escape:
            close_suggestions();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept_suggestion();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int n = shown->count();
            int row = shown->currentRow();
            if (row < 0) {
                row = 0;
            } else {
                // Wraps at both ends: of 4 rows, Up from row 0 gives (0 + 3) % 4 = 3, and Down
                // from row 3 gives 0.
                row = (row + (key == Qt::Key_Down ? 1 : n - 1)) % n;
            }
            shown->setCurrentRow(row);
            return true;
        }
        default:
            return false;
    }
}

bool SuggestionPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched != input_)
        return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            // Seen before the input's own handling, so Tab never moves the
            // focus on while the list shows.
            return suggestions_key(static_cast<QKeyEvent*>(event)->key());
        case QEvent::FocusOut:
            // The list takes no focus, so losing it means the user went
            // elsewhere.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                close_suggestions();
            // The input still has to handle its own focus loss, so the event is passed on.
            return false;
        default:
            return false;
    }
}

}  // namespace vn
