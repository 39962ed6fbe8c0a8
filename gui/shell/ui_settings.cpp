// The GUI settings. The settings files are not read or written yet: every run
// starts from the defaults, and a change lasts until the program ends.
#include "gui/shell/ui_settings.h"

namespace vn {

UiSettings& ui_settings() {
    static UiSettings settings;
    return settings;
}

void load_ui_settings() {}

void save_ui_settings() {}

void save_indexer_choice() {}

}  // namespace vn
