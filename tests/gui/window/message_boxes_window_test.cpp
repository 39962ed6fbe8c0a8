// The main window's message boxes show the node's texts as they are: a
// handle, a reason or an error text that looks like markup (chain data or a
// service's answer) is neither drawn as markup nor able to hide the rest of
// the box, such as the join fee the user is asked to pay.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <memory>

#include "gui/dialogs/conversation_hooks.h"
#include "gui/dialogs/owned_message_box.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/main_window.h"
#include "gui/shell/qt_translations.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_texts.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

// What a reader of the box sees (as a screen reader reads it): the label's
// text as laid out, markup resolved when the label took it as markup.
QString shown_text(QMessageBox* box) {
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr)
        return {};
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
    return face != nullptr ? face->text(QAccessible::Name) : label->text();
}

class MessageBoxesWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        frame_state().node_folder = fake_.folder();
        window_ = std::make_unique<MainWindow>();
        window_->show();
        ASSERT_TRUE(test::wait_until([] { return gui_channel_state().balance == 1000; }));
    }
    void TearDown() override {
        if (window_ != nullptr)
            window_->close();
        window_.reset();
        test::reset_gui_core();
    }

    // What a box looked like on screen: its title and its width.
    struct BoxFrame {
        QString title;
        int width = 0;
    };

    // Feeds the node line and answers the first box it brings with its last
    // button (Cancel, No or OK); the box's text as shown, its buttons' texts
    // into `buttons_shown` and its title and width into `frame` when given.
    QString box_for(const QString& line, QStringList* buttons_shown = nullptr,
                    BoxFrame* frame = nullptr) {
        QString shown;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || seen)
                return;
            seen = true;
            shown = shown_text(box);
            if (frame != nullptr)
                *frame = {box->windowTitle(), box->width()};
            const QList<QAbstractButton*> buttons = box->buttons();
            for (QAbstractButton* button : buttons) {
                if (buttons_shown != nullptr)
                    buttons_shown->append(button->text());
            }
            if (!buttons.isEmpty())
                buttons.last()->click();
        });
        poll.start(10);
        relay_node_line(line);
        EXPECT_TRUE(test::wait_until([&] { return seen; })) << line.toStdString();
        return shown;
    }

    test::FakeNodeFolder fake_{(tagged("[VN-PROFILE]", {"", "lobby", "alice", "", "1"}) +
                                QLatin1Char('\n') + tagged("[VN-BALANCE]", {"1000"}) +
                                QLatin1Char('\n'))
                                   .toStdString()};
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MessageBoxesWindowTest, MarkupInTheNodesFieldsIsShownAsText) {
    const struct {
        QString line;
        QStringList shown;  // parts the box must show, as written
    } cases[] = {
        // The channel's admin handle is chain text anyone can write.
        {tagged("[VN-JOIN-FEE]", {"fees", "0.50000000", "<b>mallory</b><!--"}),
         {QStringLiteral("(@<b>mallory</b><!--)"), QStringLiteral("Join fee: 0.50000000 BSV."),
          QStringLiteral("Pay the fee and join?")}},
        {tagged("[VN-CLAIM-ADMIN]", {"<i>x</i><!--", "0.01000000"}),
         {QStringLiteral("\"<i>x</i><!--\""), QStringLiteral("costs 0.01000000 BSV")}},
        {tagged("[VN-CONFIRM]", {"Pay", "<b>Send</b><!-- 0.2 BSV to bob?"}),
         {QStringLiteral("<b>Send</b><!-- 0.2 BSV to bob?")}},
        {tagged("[VN-TREL]", {"error", "<u>broadcast</u><!-- refused: fee too low"}),
         {QStringLiteral("<u>broadcast</u><!-- refused: fee too low")}},
        {tagged("[VN-REPORT]", {"fail", "<b>busy</b><!-- try later"}),
         {QStringLiteral("<b>busy</b><!-- try later")}},
    };
    for (const auto& c : cases) {
        const QString shown = box_for(c.line);
        for (const QString& part : c.shown) {
            EXPECT_TRUE(shown.contains(part))
                << c.line.toStdString() << " showed: " << shown.toStdString();
        }
    }
}

// A box with a short text under a longer title is wide enough for the
// window manager's title bar to show the whole title beside its own icon and
// buttons: sized by its text alone, the question box below came up as narrow
// as "Yes?" and its buttons, and its title was cut short.
TEST_F(MessageBoxesWindowTest, BoxesAreWideEnoughForTheirTitles) {
    const QString cases[] = {
        // A question box: the title is the node's, the text a word.
        tagged("[VN-CONFIRM]", {"Withdraw everything to savings", "Yes?"}),
        // A warning box over the main window.
        tagged("[VN-TREL]", {"error", "no"}),
    };
    for (const QString& line : cases) {
        SCOPED_TRACE(line.toStdString());
        BoxFrame frame;
        box_for(line, nullptr, &frame);
        ASSERT_FALSE(frame.title.isEmpty());
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(frame.width, QFontMetrics(bold).horizontalAdvance(frame.title) + kTitleBarRoom)
            << frame.title.toStdString();
    }
}

// The boxes' standard buttons are Qt's own; they speak the language of the
// Qt catalogue installed, in the system's wording for that language.
TEST_F(MessageBoxesWindowTest, StandardButtonsSpeakTheInstalledCataloguesLanguage) {
    const struct {
        const char* locale;
        QStringList yes_no;  // the question box's buttons (without their marks), in any order
        QStringList ok;      // an error box's button
    } cases[] = {
        {"de_DE", {QStringLiteral("Ja"), QStringLiteral("Nein")}, {QStringLiteral("OK")}},
        {"fr_FR", {QStringLiteral("Oui"), QStringLiteral("Non")}, {QStringLiteral("OK")}},
        {"es_ES", {QStringLiteral("S\u00ed"), QStringLiteral("No")}, {QStringLiteral("Aceptar")}},
        // No catalogue: Qt's own English.
        {"C", {QStringLiteral("Yes"), QStringLiteral("No")}, {QStringLiteral("OK")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(install_qt_translations(QLocale(QString::fromLatin1(c.locale))),
                  QByteArray(c.locale) != "C");
        QStringList yes_no;
        box_for(tagged("[VN-CONFIRM]", {"Ban", "Ban bob?"}), &yes_no);
        yes_no.sort();
        QStringList expected = c.yes_no;
        expected.sort();
        EXPECT_EQ(yes_no, expected);
        QStringList ok;
        box_for(tagged("[VN-TREL]", {"error", "refused"}), &ok);
        EXPECT_EQ(ok, c.ok);
    }
    (void)install_qt_translations(QLocale::c());
}

// The language chosen in the program is the language of every box: Qt's own
// buttons follow the choice at start-up and each change of it, whatever the
// desktop's language is.
TEST_F(MessageBoxesWindowTest, StandardButtonsFollowTheChosenLanguage) {
    const QString join_fee = tagged("[VN-JOIN-FEE]", {"garden", "0.50000000", "bob"});
    const struct {
        int language;
        QStringList ok_cancel;  // the join-fee box's buttons, in order
    } cases[] = {
        {3, {QStringLiteral("OK"), QStringLiteral("Abbrechen")}},
        {2, {QStringLiteral("OK"), QStringLiteral("Annuler")}},
        {4, {QStringLiteral("OK"), QStringLiteral("Cancelar")}},
        {5, {QStringLiteral("\u786e\u5b9a"), QStringLiteral("\u53d6\u6d88")}},
        {0, {QStringLiteral("OK"), QStringLiteral("Cancel")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        settings_chooser_changed(kLanguageChooserId, c.language);
        ASSERT_EQ(ui_language(), c.language);
        QStringList buttons;
        box_for(join_fee, &buttons);
        EXPECT_EQ(buttons, c.ok_cancel);
    }

    // A start with German chosen in the settings file.
    window_->close();
    window_.reset();
    test::reset_gui_core();
    test::TempDataFolder data;
    data.write("vn_ui.txt", "lang=de\n");
    frame_state().node_folder = fake_.folder();
    window_ = std::make_unique<MainWindow>();
    window_->show();
    ASSERT_TRUE(test::wait_until([] { return gui_channel_state().balance == 1000; }));
    QStringList buttons;
    box_for(join_fee, &buttons);
    EXPECT_EQ(buttons, cases[0].ok_cancel);
    window_->close();
    window_.reset();
}

}  // namespace
}  // namespace vn
