// The GUI settings as the next start reads them from the data folder, for
// tests that check a choice is kept.
#pragma once

#include "gui/shell/ui_settings.h"

namespace vn::test {

// Reads the settings files into a fresh record and leaves the settings in
// use as they were.
inline UiSettings settings_read_again() {
    const UiSettings now = ui_settings();
    ui_settings() = UiSettings{};
    load_ui_settings();
    const UiSettings read = ui_settings();
    ui_settings() = now;
    return read;
}

}  // namespace vn::test
