// The handle helpers that look at the GUI's state: the own handle, the
// contacts lists and the open direct-message windows.
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"

namespace vn {
namespace {

bool on_list(const QList<ContactEntry>& list, const QString& h) {
    const QString n = normalize_handle(h);
    for (const ContactEntry& entry : list) {
        if (entry.handle.size() == n.size() && iequals(entry.handle, n))
            return true;
    }
    return false;
}

}  // namespace

bool is_self_handle(const QString& h) {
    const QString n = normalize_handle(h);
    const QString& own = gui_channel_state().own_handle;
    if (n.isEmpty() || own.isEmpty())
        return false;
    return iequals(own, n);
}

bool is_friend(const QString& h) {
    return on_list(gui_channel_state().friends, h);
}

bool is_blocked(const QString& h) {
    return on_list(gui_channel_state().blocked, h);
}

DmWindowRecord* find_dm_window(const QString& h) {
    const QString n = normalize_handle(h);
    if (n.isEmpty())
        return nullptr;
    for (DmWindowRecord* window : open_dm_windows()) {
        if (iequals(window->peer, n))
            return window;
    }
    return nullptr;
}

}  // namespace vn
