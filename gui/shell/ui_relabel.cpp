// The relabelling of open windows.
#include "gui/shell/ui_relabel.h"

#include "gui/dialogs/conversation_hooks.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/qt_translations.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

// Gives the open windows their texts again when the language changes. Windows register themselves
// under a class name; apply_ui_texts then walks a table of control ids and text keys, sets the
// captions, and refills lists and choosers whose rows are texts too. Settings and direct-message
// windows have functions of their own because their texts depend on settings or on the peer. The
// registry holds plain pointers, so a window has to unregister before it is destroyed. The chat is
// redrawn last.
constexpr const char* kMainClass = "VelkoNodeWnd";
constexpr const char* kSettingsClass = "VNSettings";
constexpr const char* kDmClass = "VNDirectMessage";
// Longest header text, in characters, that relabel_dm_window sets; the rest is cut off.
constexpr qsizetype kDmHeaderMax = 511;

// The spending window's range chooser.
constexpr int kSpendRangeChooserId = 327;

// Settings-window controls.
constexpr int kSfxToggleId = 301;
constexpr int kWalletButtonId = 302;
constexpr int kAutopayToggleId = 304;
constexpr int kAutopayIndicatorId = 307;
constexpr int kWalletIndicatorId = 308;
constexpr int kTimestampsToggleId = 309;
constexpr int kMatrixToggleId = 310;
constexpr int kMatrixIndicatorId = 311;
constexpr int kLookupToggleId = 321;
constexpr int kSfxIndicatorId = 336;
constexpr int kTimestampsIndicatorId = 337;
constexpr int kLookupIndicatorId = 338;
constexpr int kSettingsBalanceLineId = 491;
constexpr int kSettingsPaymailLineId = 493;

// Direct-message window controls.
constexpr int kDmSendId = 234;
constexpr int kDmHeaderId = 453;
constexpr int kDmRecallId = 454;
constexpr int kDmCloseId = 480;

// One open window. The pointer is not owned, and peer matters only for direct-message windows,
// whose header and title name the other party.
struct Registered {
    QString window_class;
    LabelledWindow* window;
    QString peer;
};

QList<Registered>& registered() {
    static QList<Registered> windows;
    return windows;
}

// The registered windows of a class, copied: a refill may open or close one.
QList<Registered> windows_of(const QString& window_class) {
    QList<Registered> out;
    for (const Registered& r : registered()) {
        if (r.window_class == window_class)
            out.append(r);
    }
    return out;
}

// Set while the sound-theme chooser is changed from code. sfx_chooser_being_set exposes it, so
// that a change handler can tell such a change from the user's own choice.
bool& sfx_chooser_flag() {
    static bool flag = false;
    return flag;
}

// The order of the keys is the order of the chooser's rows, and the settings store a row number,
// so moving a key changes what a saved number selects.
QStringList texts_of(std::initializer_list<const char*> keys) {
    QStringList out;
    for (const char* key : keys)
        out.append(ui_text(key));
    return out;
}

// The sound-theme chooser is set with its change notifications ignored.
template <typename Step>
void with_sfx_chooser_flag(Step step) {
    sfx_chooser_flag() = true;
    step();
    sfx_chooser_flag() = false;
}

void set_captions(LabelledWindow* w, const WindowCaptions& captions) {
    // A null title key leaves the title alone, for windows that set their own.
    if (captions.title_key != nullptr)
        w->set_title(ui_text(captions.title_key));
    for (const CaptionKey& c : captions.controls)
        w->set_control_text(c.id, ui_text(c.key));
    // Hints have no control id; the position in the list is the index handed to the window, so for
    // the contacts window "friends" is 0 and "blocked" is 1.
    for (int i = 0; i < captions.hints.size(); ++i)
        w->set_hint_text(i, ui_text(captions.hints[i]));
}

void relabel_settings_window(LabelledWindow* w) {
    const UiSettings& s = ui_settings();
    w->set_title(ui_text("settings"));
    for (const CaptionKey& c : QList<CaptionKey>{{313, "theme"},
                                                 {344, "sfx_theme"},
                                                 {346, "sfx_preview"},
                                                 {315, "language"},
                                                 {342, "indexer"},
                                                 {317, "view_hidden"},
                                                 {492, "refresh"},
                                                 {314, "close"}}) {
        w->set_control_text(c.id, ui_text(c.key));
    }
    // This caption tells a state, so its key comes from the setting. The other toggles are done in
    // relabel_settings_toggles, which apply_ui_texts calls later.
    w->set_control_text(kLookupToggleId, ui_text(s.lookup ? "lookup_on" : "lookup_off"));
    // A refill replaces the rows, so the current setting is passed along to be selected again.
    w->refill_chooser(kThemeChooserId, texts_of({"theme_velko", "theme_rose", "theme_dragon"}),
                      s.theme);
    // The refill selects a row, which would otherwise look like the user picking a sound theme.
    with_sfx_chooser_flag([&] {
        w->refill_chooser(kSfxThemeChooserId,
                          texts_of({"sfx_theme_default", "sfx_theme_scifi", "sfx_theme_flowers",
                                    "sfx_theme_dragon"}),
                          s.sfx_theme);
    });
    // Only the selection is brought in line; the rows of the language chooser are not refilled
    // here.
    if (w->chooser_selection(kLanguageChooserId) != ui_language())
        w->select_chooser(kLanguageChooserId, ui_language());
    w->refill_chooser(kIndexerChooserId,
                      texts_of({"indexer_woc", "indexer_junglebus", "indexer_oi"}), s.indexer);
    // The balance and paymail lines are a caption, two blanks and the value
    // the node last gave: the caption follows the language, the value stays.
    for (const CaptionKey& line : {CaptionKey{kSettingsBalanceLineId, "balance_from_trel"},
                                   CaptionKey{kSettingsPaymailLineId, "paymail_from_trel"}}) {
        const QString shown = w->control_text(line.id);
        // For "Balance  0.5 BSV" the two blanks are found at 7 and mid(7) is "  0.5 BSV", so the
        // new caption is joined to the old blanks and value. The caption itself must not contain
        // two blanks in a row.
        const qsizetype value = shown.indexOf(QStringLiteral("  "));
        // Not found is -1, and 0 would mean there is no caption; in both cases the line is left as
        // it is.
        if (value > 0)
            w->set_control_text(line.id, ui_text(line.key) + shown.mid(value));
    }
}

// Contents rebuilt after a tool window's captions (their rows are texts too).
void refill_lists_of(const QString& window_class) {
    // Called once per class, not per window. Each branch rebuilds the content through the function
    // that normally fills it, so the rows come from current data and in the new language. Classes
    // without such content match no branch.
    if (window_class == QLatin1String("VNAdminChannels")) {
        fill_admin_channels_list();
    } else if (window_class == QLatin1String("VNBannedList")) {
        fill_banned_list();
    } else if (window_class == QLatin1String("VNMessages")) {
        fill_dm_list();
    } else if (window_class == QLatin1String("VNThreads")) {
        fill_threads_list();
    } else if (window_class == QLatin1String("VNContacts")) {
        // The contacts window has two lists, and the flag picks which one is filled.
        fill_contacts_list(false);
        fill_contacts_list(true);
    } else if (window_class == QLatin1String("VNChannelList")) {
        fill_channel_list();
    } else if (window_class == QLatin1String("VNPresent")) {
        fill_present_list();
    } else if (window_class == QLatin1String("VNHidden")) {
        fill_hidden_list();
    } else if (window_class == QLatin1String("VNProfile")) {
        repaint_profile_window();
    } else if (window_class == QLatin1String("VNSpend")) {
        // The range names, and the charts of both spending windows, whose
        // pages carry a note in the user's language.
        for (const Registered& r : windows_of(window_class))
            r.window->refill_chooser(kSpendRangeChooserId, spend_range_texts(),
                                     shown_spend_range());
        // The hook may be unset, in which case the charts are left as they are.
        if (spend_view_hooks().refresh_spend_views)
            spend_view_hooks().refresh_spend_views();
    } else if (window_class == QLatin1String("VNLegal")) {
        if (list_window_hooks().retitle_page_viewer)
            list_window_hooks().retitle_page_viewer();
    } else if (window_class == QLatin1String("VNSpendZoom")) {
        // Its chart was redrawn with the spending window's when that is open.
        if (windows_of(QStringLiteral("VNSpend")).isEmpty() &&
            spend_view_hooks().refresh_spend_views)
            spend_view_hooks().refresh_spend_views();
    }
}

void relabel_dm_window(const Registered& r) {
    LabelledWindow* w = r.window;
    w->set_control_text(kDmSendId, ui_text("send"));
    w->set_control_text(kDmRecallId, ui_text("dm_recall"));
    w->set_control_text(kDmCloseId, ui_text("close"));
    // The peer's handle is put into the translated sentence first and the result is cut
    // afterwards, so the limit covers the whole header.
    w->set_control_text(kDmHeaderId, format_ui_text(ui_text("dm_with"), {r.peer}).left(kDmHeaderMax));
    w->set_title(ui_text("dm_title") + QStringLiteral(" - @") + r.peer);
}

}  // namespace

void register_labelled_window(const QString& window_class, LabelledWindow* window,
                              const QString& peer) {
    // A null window is ignored, so the loops over the registry can call through each pointer
    // without a test.
    if (window == nullptr)
        return;
    // Removing an earlier entry first keeps one entry per window: registering again replaces the
    // class and peer and moves the window to the end.
    unregister_labelled_window(window);
    registered().append(Registered{window_class, window, peer});
}

void unregister_labelled_window(LabelledWindow* window) {
    // Matches by pointer alone; a window that is not registered is no error. It must run before
    // the window is destroyed, since a later relabelling would call through the stale pointer.
    registered().removeIf([window](const Registered& r) { return r.window == window; });
}

LabelledWindow* labelled_window(const QString& window_class) {
    for (const Registered& r : registered()) {
        // When several windows share a class, the one registered earliest is returned; use
        // windows_of to reach them all.
        if (r.window_class == window_class)
            return r.window;
    }
    return nullptr;
}

bool sfx_chooser_being_set() {
    return sfx_chooser_flag();
}

const QList<WindowCaptions>& window_caption_table() {
    // The first row must stay the main window: apply_ui_texts takes it with first() and starts its
    // loop over the others at 1. The table holds text keys, not texts, so it is built once and
    // stays valid when the language changes. Each id has to match the control of the window it is
    // listed under; the same number can mean another control elsewhere, as 491 and 492 do in the
    // settings and locks windows.
    static const QList<WindowCaptions> table = {
        {kMainClass,
         nullptr,
         {{kSendButtonId, "send"},
          {kChannelCaptionId, "current_channel"},
          {kBalanceCaptionId, "trel_balance"},
          {kSpendingButtonId, "expenditure"},
          {kProfileButtonId, "profile"},
          {kChannelsButtonId, "channels"},
          {kContactsButtonId, "contacts"},
          {kDirectMessagesButtonId, "direct_message"},
          {kThreadsButtonId, "threads"},
          {kAdminMenuButtonId, "admin_options"},
          {kReadMeButtonId, "read_me"},
          {kExitButtonId, "exit"}},
         {}},
        {"VNContacts",
         "contacts_title",
         {{432, "add_friend"},
          {433, "unfriend"},
          {434, "block_handle"},
          {435, "unblock"},
          {436, "close"}},
         {"friends", "blocked"}},
        {"VNChannelList", "fave_list_title", {{450, "add_new_channel"}, {452, "close"}}, {}},
        {"VNChannelOptions",
         "channels_title",
         {{203, "join_channel"},
          {241, "fave_channel_list"},
          {211, "channel_recall"},
          {460, "channel_snapshot"},
          {245, "users_present"},
          {478, "close"}},
         {}},
        {"VNAdminOptions",
         "admin_options_title",
         {{205, "claim_admin"},
          {214, "admin_channels"},
          {212, "join_fee"},
          {206, "ban"},
          {476, "unban"},
          {497, "locks"},
          {215, "close"}},
         {}},
        {"VNLocks",
         "locks_title",
         {{490, "lock_channel"}, {491, "change_lock"}, {492, "remove_lock"}, {498, "close"}},
         {}},
        {"VNAdminChannels",
         "admin_channels_title",
         {{249, "admin_channels_hint"}, {217, "close"}},
         {}},
        {"VNBannedList", "unban_title", {{479, "unban_hint"}, {248, "close"}}, {}},
        {"VNThreads", "threads_title", {{441, "open"}, {442, "close"}}, {"threads_hint"}},
        {"VNMessages", "dms_title", {{231, "open"}, {233, "new"}, {232, "close"}}, {"dms_hint"}},
        {"VNThread",
         "thread",
         {{420, "reply"}, {470, "dm_recall"}, {423, "leave_thread"}},
         {"thread_hint"}},
        {"VNReadMe",
         "readme_title",
         {{242, "about"},
          {225, "fee_list"},
          {223, "terms_of_use"},
          {224, "privacy_policy"},
          {243, "legals"},
          {244, "report"},
          {226, "close"}},
         {}},
        {"VNReport",
         "report_title",
         {{493, "report_hint"}, {495, "report_send"}, {496, "close"}},
         {}},
        {"VNProfile", "profile_title", {{229, "close"}}, {}},
        {"VNRecall", "recall_title", {{413, "all"}, {414, "close"}}, {"recall_hint"}},
        {"VNSnapshot",
         "snapshot_title",
         {{461, "snapshot_download"}, {462, "snapshot_upload"}, {463, "close"}},
         {"snapshot_hint"}},
        {"VNDMRecall", "dm_recall_title", {{458, "all"}, {459, "close"}}, {"dm_recall_hint"}},
        {"VNThreadRecall",
         "thread_recall_title",
         {{474, "all"}, {475, "close"}},
         {"thread_recall_hint"}},
        {"VNPresent", "present_title", {{323, "present_lookup"}, {324, "close"}}, {}},
        {"VNSpend",
         "spend_title",
         {{328, "close"},
          {331, "spend_session"},
          {332, "spend_total"},
          {334, "spend_chart"},
          {335, "spend_line"},
          {339, "spend_enlarge"}},
         {}},
        {"VNSpendZoom", "spend_title", {{340, "spend_shrink"}}, {}},
        {"VNHidden", "hidden_title", {{319, "unhide_message"}, {320, "close"}}, {}},
        // The page viewer's title names its page: the viewer retitles itself.
        {"VNLegal", nullptr, {{228, "close"}}, {}},
    };
    return table;
}

void apply_ui_texts() {
    // Qt's own buttons first: the boxes opened from now on speak the new
    // language throughout.
    (void)install_qt_translations_for_ui_language();
    const QList<WindowCaptions>& table = window_caption_table();
    // The main window gets captions only; its remaining parts are refreshed further down.
    for (const Registered& r : windows_of(QString::fromLatin1(kMainClass)))
        set_captions(r.window, table.first());
    for (const Registered& r : windows_of(QString::fromLatin1(kSettingsClass)))
        relabel_settings_window(r.window);
    for (qsizetype i = 1; i < table.size(); ++i) {
        const QString window_class = QString::fromLatin1(table[i].window_class);
        // Captions are set in each window of the class, then the lists are refilled a single time.
        // With no such window open the refill is skipped.
        const QList<Registered> windows = windows_of(window_class);
        for (const Registered& r : windows)
            set_captions(r.window, table[i]);
        if (!windows.isEmpty())
            refill_lists_of(window_class);
    }
    for (const Registered& r : windows_of(QString::fromLatin1(kDmClass)))
        relabel_dm_window(r);
    // Comes after relabel_settings_window and adds the state captions that function does not set,
    // such as sound and Auto Pay.
    relabel_settings_toggles();
    for (const Registered& r : windows_of(QString::fromLatin1(kMainClass))) {
        // The version label is not in the caption table because its text is put together by
        // version_label_text, so it is set and repainted here.
        r.window->set_control_text(kVersionLabelId, version_label_text());
        r.window->repaint_control(kVersionLabelId);
    }
    push_side_state();
    // The thread view and the direct-message views contain texts from the table as well, such as
    // the notice of an empty conversation, so they are drawn again.
    render_thread_view();
    refresh_dm_windows();
    push_side_state();
    for (const Registered& r : windows_of(QString::fromLatin1(kMainClass)))
        r.window->repaint_window();
    // The chat's own texts (the welcome line, thread notes, notices) are
    // drawn from the text table too.
    rerender_chat();
}

void relabel_settings_toggles() {
    // Nothing to do while the settings window is closed. Only the first registered one is updated.
    LabelledWindow* w = labelled_window(QString::fromLatin1(kSettingsClass));
    if (w == nullptr)
        return;
    const UiSettings& s = ui_settings();
    w->set_control_text(kSfxToggleId, ui_text(s.sfx ? "sfx_on" : "sfx_off"));
    w->set_control_text(kTimestampsToggleId, ui_text(s.timestamps ? "ts_on" : "ts_off"));
    w->set_control_text(kLookupToggleId, ui_text(s.lookup ? "lookup_on" : "lookup_off"));
    // A chooser is touched only when it shows something other than the setting, so a call without
    // changes causes no selection change.
    if (w->chooser_selection(kThemeChooserId) != s.theme)
        w->select_chooser(kThemeChooserId, s.theme);
    // Guarded like the refill above, so the selection made here does not pass for the user's own.
    if (w->chooser_selection(kSfxThemeChooserId) != s.sfx_theme)
        with_sfx_chooser_flag([&] { w->select_chooser(kSfxThemeChooserId, s.sfx_theme); });
    if (w->chooser_selection(kIndexerChooserId) != s.indexer)
        w->select_chooser(kIndexerChooserId, s.indexer);
    w->set_control_text(kAutopayToggleId, ui_text(s.autopay ? "autopay_on" : "autopay_off"));
    // Names the action the button offers, not the state: a connected wallet shows
    // "disconnect_trel". The state comes from the channel state, not from the settings.
    w->set_control_text(kWalletButtonId, ui_text(gui_channel_state().wallet_connected ? "disconnect_trel"
                                                                                 : "connect_trel"));
    // Mode 1 shows "matrix_green", mode 2 "matrix_red", and any other value "matrix_off".
    const int rain = backdrop_rain_mode();
    w->set_control_text(kMatrixToggleId,
                        ui_text(rain == 1 ? "matrix_green" : (rain == 2 ? "matrix_red" : "matrix_off")));
    // The indicators get no text here, only a repaint, so it comes after the captions and
    // selections are up to date.
    for (int id : {kWalletIndicatorId, kSfxIndicatorId, kTimestampsIndicatorId, kLookupIndicatorId,
                   kAutopayIndicatorId, kMatrixIndicatorId}) {
        w->repaint_control(id);
    }
}

namespace testing {
void reset_labelled_windows_for_tests() {
    // Forgets the windows without touching them, since the registry does not own them, and clears
    // the chooser flag.
    registered().clear();
    sfx_chooser_flag() = false;
}
}  // namespace testing

}  // namespace vn
