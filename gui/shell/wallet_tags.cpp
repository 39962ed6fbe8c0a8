// The handlers of the node's wallet, settings and progress lines: the
// balance, the wallet commands' "[VN-TREL]" events with their copy boxes,
// Auto Pay, the indexer, channel lookup, the loading bar and channel fees.
// A "[VN-TREL]" line can carry a key the user asked for: it is claimed here,
// shown only in the copy box, and never reaches the chat or its scrollback.
#include <algorithm>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/node_output.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/secret_clipboard.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

// Turns tagged lines from the node into changes of GUI state and calls to the GUI's hooks. Each
// on_tag function tests for its own tag and returns false when the line lacks it, or true once it
// has claimed the line, even if the payload is then ignored. Balances from the different lines
// meet in set_balance, and refresh_balance_label shows the stored amount. Auto Pay, indexer and
// lookup reports are compared with the saved settings, and of these three only Auto Pay can send a
// command back.
const char* const kTrelTitle = "VelkoNode Trel";
// The block explorer's transaction page.
const char* const kExplorerTxBase = "https://whatsonchain.com/tx/";

// The text after the tag with one leading separator removed.
QString after_tag(const QString& line, qsizetype tag_size) {
    QString rest = line.mid(tag_size);
    // Only one separator goes; a second one would stay as part of the payload.
    if (rest.startsWith(kTagSeparator))
        rest.remove(0, 1);
    return rest;
}

// The amount must be stored first, because refresh_balance_label takes no argument and reads it
// back from the channel state.
void set_balance(std::int64_t sats) {
    gui_channel_state().balance = sats;
    refresh_balance_label();
}

QString sats_line(const QString& sats) {
    return ui_text("balance_from_trel") + QStringLiteral("  ") +
           (sats.isEmpty() ? QStringLiteral("\u2014") : sats + QStringLiteral(" sats"));
}

void warn(const QString& title, const QString& text) {
    if (gui_hooks().show_warning_box)
        gui_hooks().show_warning_box(nullptr, title, text);
}

void trel_status(const QStringList& fields) {
    const QString status = trim(tag_field(fields, 2));
    const QString balance = trim(tag_field(fields, 3));
    GuiChannelState& s = gui_channel_state();
    // Any non-empty status text counts as connected. on_tag_autopay reads this flag later, to
    // decide whether an "off" report can be answered with a correction.
    s.wallet_connected = !status.isEmpty();
    // An empty field or "-" carries no amount, so the last stored balance is kept instead of being
    // replaced by zero.
    const bool has_balance = !balance.isEmpty() && balance != QLatin1String("-");
    if (tool_window_open(ToolWindow::Settings)) {
        show_settings_line(SettingsLine::Status, status);
        if (has_balance)
            show_settings_line(SettingsLine::Balance, sats_line(balance));
    }
    // Outside the window check above, since the balance label needs the amount even while the
    // settings window is closed.
    if (has_balance)
        set_balance(leading_int64(balance));
    relabel_settings_toggles();
    // A connected status repeats the user's saved choice to the node; when the setting is off,
    // nothing is sent from here.
    if (ui_settings().autopay && s.wallet_connected)
        send_node_command(QStringLiteral("auto pay on"));
}

void trel_spike(const QString& txid) {
    const QString title = QString::fromLatin1(kTrelTitle);
    // The txid is passed as not secret, so it is on the clipboard before the question below is
    // asked and whatever the answer is.
    show_copy_line(
        title,
        QStringLiteral("Spike broadcast. Txid copied.\nOpen WhatsOnChain after OK if you "
                       "want the explorer page."),
        txid, false);
    GuiHooks& hooks = gui_hooks();
    if (!hooks.show_question_box)
        return;
    if (hooks.show_question_box(QuestionBoxKind::YesNoQuestion, title,
                                QStringLiteral("Open this txid on WhatsOnChain?")) &&
        hooks.open_url) {
        hooks.open_url(QString::fromLatin1(kExplorerTxBase) + txid);
    }
}

}  // namespace

void refresh_balance_label() {
    const std::int64_t sats = gui_channel_state().balance;
    // A negative balance shows as "-" instead of an amount. Others are satoshis divided by 1e8, so
    // 150000000 becomes "1.50000000 BSV".
    const QString text = sats < 0 ? QStringLiteral("-")
                                  : QString::asprintf("%.8f BSV", static_cast<double>(sats) / 1e8);
    if (gui_hooks().show_balance)
        gui_hooks().show_balance(text);
    // These run even when no label hook is set, so the other views still follow the new balance.
    push_side_state();
    repaint_profile_window();
}

void show_copy_line(const QString& title, const QString& label, const QString& text, bool secret) {
    // Copying comes before the hook test, so a plain text reaches the clipboard even when no box
    // can be shown. A secret one is left to the box.
    if (!secret)
        copy_text_to_clipboard(text);
    if (!gui_hooks().show_copy_line)
        return;
    CopyLineRequest request{title.isEmpty() ? QString::fromLatin1(kTrelTitle) : title, label, text,
                            secret};
    gui_hooks().show_copy_line(request);
    // The request is a local wiped as soon as the hook returns, so a hook must not keep a
    // reference to it.
    wipe_text(request.text);
}

bool on_tag_autopay(const QString& line) {
    static const QString tag = QStringLiteral("[VN-AUTOPAY]");
    if (!line.startsWith(tag))
        return false;
    const bool on = iequals(tag_payload(line, tag), QStringLiteral("on"));
    UiSettings& settings = ui_settings();
    // With no known choice yet, the node's first report is adopted and saved. From then on the
    // saved setting leads, and differing reports are corrected further down.
    if (!settings.autopay_known) {
        settings.autopay = on;
        settings.autopay_known = true;
        save_ui_settings();
        relabel_settings_toggles();
        return true;
    }
    const bool wanted = settings.autopay;
    GuiChannelState& s = gui_channel_state();
    // Agreement clears the mark, so a later disagreement can be corrected once more.
    if (on == wanted)
        s.autopay_corrected.reset();
    // A node that answers the GUI's correction with the same report refused it
    // (a wallet without HD keys cannot pay automatically): asking again would
    // only bring the same answer, line after line, until the node agrees.
    if (on == wanted || (!on && !s.wallet_connected) || s.autopay_corrected == wanted) {
        relabel_settings_toggles();
        return true;
    }
    // The GUI's choice wins; it is sent back unless the node waits for an answer.
    const QuestionState& q = question_state();
    // Returning before the mark is set leaves the correction untried, so the next differing report
    // can still send it.
    if (q.open || q.box_open || command_hold())
        return true;
    // Example with the setting on and the wallet connected: a first "off" stores true here and
    // sends "auto pay on". A second "off" finds the mark equal to the wanted value and only
    // relabels. An "on" in between would have reset it.
    s.autopay_corrected = wanted;
    send_node_command(wanted ? QStringLiteral("auto pay on") : QStringLiteral("auto pay off"));
    return true;
}

bool on_tag_indexer(const QString& line) {
    static const QString tag = QStringLiteral("[VN-INDEXER]");
    if (!line.startsWith(tag))
        return false;
    const QString value = tag_payload(line, tag);
    // Zero is also the result for any word not matched below, including an empty payload.
    int choice = 0;
    if (iequals(value, QStringLiteral("junglebus"))) {
        choice = 1;
    } else if (iequals(value, QStringLiteral("oi")) || iequals(value, QStringLiteral("oracle")) ||
               iequals(value, QStringLiteral("oracleindex"))) {
        choice = 2;
    }
    // The file is written only on a real change, so repeated reports of the same indexer cost no
    // save.
    if (choice != ui_settings().indexer) {
        ui_settings().indexer = choice;
        save_indexer_choice();
    }
    relabel_settings_toggles();
    return true;
}

bool on_tag_load(const QString& line) {
    static const QString tag = QStringLiteral("[VN-LOAD]");
    if (!line.startsWith(tag))
        return false;
    const QString value = trim(after_tag(line, tag.size()));
    // The clamp works on 64 bits before the cast, so a huge number becomes 100 instead of being
    // cut down to some other int.
    const int percent = static_cast<int>(std::clamp<std::int64_t>(leading_int64(value), 0, 100));
    LoadingBar& bar = loading_bar();
    bar.target = percent;
    // At 100 only the target moves; visible and hold keep their values, so hiding the bar is not
    // decided here.
    if (percent < 100) {
        bar.visible = true;
        bar.hold = 0;
    }
    return true;
}

bool on_tag_lookup(const QString& line) {
    static const QString tag = QStringLiteral("[VN-LOOKUP]");
    if (!line.startsWith(tag))
        return false;
    // Any payload other than "on" counts as off.
    const bool lookup = iequals(tag_payload(line, tag), QStringLiteral("on"));
    if (lookup != ui_settings().lookup) {
        ui_settings().lookup = lookup;
        save_ui_settings();
    }
    relabel_settings_toggles();
    return true;
}

bool on_tag_balance(const QString& line) {
    static const QString tag = QStringLiteral("[VN-BALANCE]");
    // Unlike the other handlers, this one accepts the tag anywhere in the line, and whatever
    // precedes it is ignored.
    const qsizetype at = line.indexOf(tag);
    if (at < 0)
        return false;
    const QString rest = line.mid(at + tag.size());
    // The amount is the first field; the wallet id that may follow is not
    // part of it ("0" followed by an id is still a zero balance).
    const qsizetype sep = rest.indexOf(kTagSeparator);
    const QString fields = sep >= 0 ? rest.mid(sep + 1) : rest;
    const QString value = trim(fields.section(kTagSeparator, 0, 0));
    if (value.isEmpty() || value == QLatin1String("-"))
        return true;
    const std::int64_t sats = leading_int64(value);
    // Zero is accepted only when the field is exactly "0". Text that yields no positive number
    // therefore leaves the old balance alone.
    if (sats > 0 || value == QLatin1String("0"))
        set_balance(sats);
    return true;
}

bool on_tag_trel(const QString& line) {
    static const QString tag = QStringLiteral("[VN-TREL]");
    if (!line.startsWith(tag))
        return false;
    QStringList fields = tag_fields(line, tag);
    if (fields.isEmpty())
        return true;
    const QString event = trim(fields.at(0));
    // Field 0 names the event and field 2 holds its value; a missing value is handled as empty by
    // the branches that test for it. An event with no branch below is still claimed, so its text
    // goes no further.
    QString value = trim(tag_field(fields, 2));
    const QString title = QString::fromLatin1(kTrelTitle);
    if (event == QLatin1String("created") || event == QLatin1String("address")) {
        show_copy_line(title,
                       QStringLiteral("Address copied. Ctrl+C works in the box below.\nSend a few "
                                      "thousand sats here from Trel."),
                       value, false);
    } else if (event == QLatin1String("wif")) {
        // Not copied on sight: the box's copy button copies it for 30 seconds.
        show_copy_line(QStringLiteral("VelkoNode Trel backup"),
                       QStringLiteral("Press Copy to put it on the clipboard for 30 seconds.\n"
                                      "Write it down now. Do not paste it into chat or email."),
                       value, true);
    } else if (event == QLatin1String("spike")) {
        trel_spike(value);
    } else if (event == QLatin1String("balance")) {
        // An empty value still updates the settings line, with a dash, but does not touch the
        // stored balance.
        if (tool_window_open(ToolWindow::Settings))
            show_settings_line(SettingsLine::Balance, sats_line(value));
        if (!value.isEmpty())
            set_balance(leading_int64(value));
    } else if (event == QLatin1String("error")) {
        warn(title, value);
    } else if (event == QLatin1String("status")) {
        trel_status(fields);
    } else if (event == QLatin1String("paymail")) {
        if (tool_window_open(ToolWindow::Settings)) {
            show_settings_line(SettingsLine::Paymail,
                               ui_text("paymail_from_trel") + QStringLiteral("  ") +
                                   (value.isEmpty() ? QStringLiteral("\u2014") : value));
        }
    }
    // The branches must not return early, or this wiping would be skipped. It comes last because
    // trel_status still reads the fields, and value is wiped apart from them as a string of its
    // own.
    wipe_text(value);
    for (QString& field : fields)
        wipe_text(field);
    return true;
}

bool on_tag_channel_fee(const QString& line) {
    static const QString tag = QStringLiteral("[VN-CHANNEL-FEE]");
    if (!line.startsWith(tag))
        return false;
    const QString payload = tag_payload(line, tag);
    const qsizetype sep = payload.indexOf(kTagSeparator);
    // Without a separator there is no fee to read, so the line is claimed and dropped.
    if (sep < 0)
        return true;
    const QString channel = trim(payload.left(sep));
    double fee = 0;
    // A fee of zero is remembered like any other; an empty channel name, an unreadable number or a
    // negative fee changes nothing.
    if (!channel.isEmpty() && leading_double(trim(payload.mid(sep + 1)), &fee) && fee >= 0)
        remember_join_fee(channel, fee);
    return true;
}

}  // namespace vn
