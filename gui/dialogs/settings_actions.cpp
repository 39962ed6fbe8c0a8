// The settings window's actions without its widgets: the toggles and
// buttons (guarded while a question of the node is open), the choosers, and
// the matrix-effect setting.
#include "gui/dialogs/conversation_hooks.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/backdrop_scenes.h"
#include "gui/views/look.h"

namespace vn {

// Carries out what the settings controls ask for: it updates ui_settings(), saves it, refreshes
// the captions and sends text commands to the node. The window reports its opening, its closing
// and every click or choice by control id. While this check reports a held command or a node
// question that is open, boxed or waiting, the wallet, refresh, lookup, auto-pay and indexer
// actions are held back; the purely local ones still run. Hooks may be unset, so each is tested
// before use.
bool node_question_busy() {
    const QuestionState& q = question_state();
    return command_hold() || q.open || q.box_open || questions_waiting();
}

// Runs at the end of the window's constructor, when the controls exist and are registered; the
// toggles are created without captions, so relabelling has to come after that.
void settings_window_opened() {
    note_tool_window(ToolWindow::Settings, true);
    relabel_settings_toggles();
    send_node_command(QStringLiteral("trel peek"));
}

// Called from the window's destructor. The hidden-messages window is opened with the settings
// window as its owner, so it is closed along with it.
void settings_window_closed() {
    note_tool_window(ToolWindow::Settings, false);
    if (conversation_hooks().close_hidden_window)
        conversation_hooks().close_hidden_window();
}

namespace {

void play_preview(int id) {
    if (conversation_hooks().play_sound)
        conversation_hooks().play_sound(id);
}

void settings_changed() {
    save_ui_settings();
    relabel_settings_toggles();
}

// The two directions differ: switching off needs nothing and takes effect at once, while switching
// on needs a connected wallet and an explicit yes. In both cases the setting is saved before the
// node is told.
void toggle_autopay() {
    UiSettings& s = ui_settings();
    if (s.autopay) {
        s.autopay = false;
        s.autopay_known = true;
        settings_changed();
        send_node_command(QStringLiteral("auto pay off"));
        return;
    }
    if (!require_wallet_connected())
        return;
    // A missing hook counts as a refusal, so auto pay can't be switched on without the question
    // having been asked.
    if (!conversation_hooks().confirm_autopay || !conversation_hooks().confirm_autopay())
        return;
    s.autopay = true;
    s.autopay_known = true;
    settings_changed();
    send_node_command(QStringLiteral("auto pay on"));
}

}  // namespace

void settings_button_clicked(int id, QObject* settings) {
    UiSettings& s = ui_settings();
    const bool busy = node_question_busy();
    switch (id) {
        case kSettingsWalletButton:
            // Only the command goes out; wallet_connected is not touched here.
            if (!busy)
                send_node_command(gui_channel_state().wallet_connected
                                      ? QStringLiteral("trel unbind")
                                      : QStringLiteral("trel connect"));
            break;
        case kSettingsRefreshButton:
            if (!busy)
                send_node_command(QStringLiteral("trel status"));
            break;
        case kSettingsSfxToggle:
            s.sfx = !s.sfx;
            relabel_settings_toggles();
            save_ui_settings();
            // Switching sound on plays the preview at once, switching it off stays silent. This
            // re-enters the function through the preview case, which does not use the settings
            // pointer.
            if (s.sfx)
                settings_button_clicked(kSettingsPreviewButton);
            break;
        case kSettingsPreviewButton: {
            const int sound = sound_for_event(QStringLiteral("mention"), false);
            // If the current sound theme gives no sound for a mention, number 201 is played, so
            // the button still has something to preview.
            play_preview(sound > 0 ? sound : 201);
            break;
        }
        case kSettingsTimestampsToggle:
            s.timestamps = !s.timestamps;
            relabel_settings_toggles();
            rerender_chat();
            render_thread_view();
            save_ui_settings();
            break;
        case kSettingsLookupToggle:
            // Asks for the opposite of the current value but leaves s.lookup as it is.
            if (!busy)
                send_node_command(s.lookup ? QStringLiteral("channel lookup off")
                                           : QStringLiteral("channel lookup on"));
            break;
        case kSettingsAutopayToggle:
            if (!busy)
                toggle_autopay();
            break;
        case kSettingsMatrixToggle:
            // Steps through the three modes and wraps round: 0, 1, 2, then (2 + 1) % 3 = 0.
            set_backdrop_rain_mode((backdrop_rain_mode() + 1) % 3);
            relabel_settings_toggles();
            if (conversation_hooks().repaint_main_window)
                conversation_hooks().repaint_main_window();
            break;
        case kSettingsHiddenButton:
            // Owned by the settings window: a window owned by the main window
            // gets no input while the modal settings window runs.
            if (conversation_hooks().open_hidden_window)
                open_hidden_window(settings);
            break;
        default:
            break;
    }
}

// Each branch checks the index first, since a combo box reports -1 when nothing is selected. The
// upper bounds match the item counts in the window: three themes, four sound themes, six
// languages, three indexers.
void settings_chooser_changed(int id, int index) {
    UiSettings& s = ui_settings();
    if (id == kThemeChooserId) {
        if (index < 0 || index > 2 || index == s.theme)
            return;
        s.theme = index;
        apply_theme();
        save_ui_settings();
        if (gui_hooks().theme_changed)
            gui_hooks().theme_changed();
    } else if (id == kSfxThemeChooserId) {
        // A selection made by the program itself must neither be saved nor play a sound.
        if (sfx_chooser_being_set() || index < 0 || index > 3)
            return;
        if (index != s.sfx_theme) {
            s.sfx_theme = index;
            save_ui_settings();
        }
        // Index 0 plays no preview, and unlike the preview button there is no fallback sound.
        if (index != 0) {
            const int sound = sound_for_event(QStringLiteral("mention"), false);
            if (sound > 0)
                play_preview(sound);
        }
    } else if (id == kLanguageChooserId) {
        if (index < 0 || index > 5 || index == ui_language())
            return;
        s.language = index;
        apply_ui_texts();
        save_ui_settings();
    } else if (id == kIndexerChooserId) {
        if (index < 0 || index > 2 || index == s.indexer)
            return;
        // Checked before s.indexer changes, so a refused choice leaves both the setting and the
        // node alone.
        if (node_question_busy()) {
            relabel_settings_toggles();  // the chooser goes back to the setting
            return;
        }
        s.indexer = index;
        save_indexer_choice();
        // In the order of the chooser's items: index 1 sends "indexer junglebus".
        static const char* const commands[] = {"indexer woc", "indexer junglebus", "indexer oi"};
        send_node_command(QString::fromLatin1(commands[index]));
    }
}

}  // namespace vn
