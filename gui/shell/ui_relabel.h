// Relabelling the open windows from the UI text table: every caption after a
// language change, and the settings window's toggles after a setting changed.
// Windows register themselves under their class name with an object that sets
// their captions by control id; a window or control that is not there is
// skipped. UI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vn {

// What the relabelling asks of one window.
class LabelledWindow {
  public:
    virtual ~LabelledWindow() = default;
    virtual void set_title(const QString& text) = 0;
    // The caption of the control with that id; nothing when there is none.
    virtual void set_control_text(int id, const QString& text) = 0;
    // The whole caption the control was last given ("" when there is none).
    virtual QString control_text(int id) const {
        (void)id;
        return {};
    }
    // The caption of the index-th hint (a caption without an id), from 0.
    virtual void set_hint_text(int index, const QString& text) = 0;
    // A chooser emptied, refilled and set to an entry (-1: none).
    virtual void refill_chooser(int id, const QStringList& entries, int selected) {
        (void)id;
        (void)entries;
        (void)selected;
    }
    // The chooser's selected entry (-1: none or no such chooser), and a new one.
    virtual int chooser_selection(int id) const {
        (void)id;
        return -1;
    }
    virtual void select_chooser(int id, int index) {
        (void)id;
        (void)index;
    }
    virtual void repaint_control(int id) { (void)id; }
    virtual void repaint_window() {}
};

// A window adds itself when it opens and removes itself when it closes; a
// direct-message window gives its peer's handle.
void register_labelled_window(const QString& window_class, LabelledWindow* window,
                              const QString& peer = {});
void unregister_labelled_window(LabelledWindow* window);
// The first registered window of a class, or null.
LabelledWindow* labelled_window(const QString& window_class);

// Choosers of the settings window (ids of this program's own choosing).
inline constexpr int kThemeChooserId = 312;
inline constexpr int kLanguageChooserId = 316;
inline constexpr int kIndexerChooserId = 343;
inline constexpr int kSfxThemeChooserId = 345;

// True while the relabelling refills or sets the sound-theme chooser: the
// settings window ignores that chooser's change notifications meanwhile.
bool sfx_chooser_being_set();

// The backdrop's matrix-rain colour (0 off, 1 green, 2 red), kept by the
// look (gui/views/backdrop_scenes.cpp); green at every start.
int backdrop_rain_mode();

// Every caption of every open window in the current language.
void apply_ui_texts();

// The settings window's toggles and choosers as the settings now are.
void relabel_settings_toggles();

// One caption of a window: a control id and a text key.
struct CaptionKey {
    int id;
    const char* key;
};

// The captions of one window class: title, controls, and hints in order.
struct WindowCaptions {
    const char* window_class;
    const char* title_key;  // null: the title is not set
    QList<CaptionKey> controls;
    QList<const char*> hints;
};

// The caption tables: the main window first, then the tool windows.
const QList<WindowCaptions>& window_caption_table();

namespace testing {
void reset_labelled_windows_for_tests();
}  // namespace testing

}  // namespace vn
