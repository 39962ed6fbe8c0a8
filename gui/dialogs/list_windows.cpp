// The list and menu windows the main window's commands open (admin channels,
// banned handles, users present, contacts, threads, prompts, recall,
// spending, snapshots). None exists yet: nothing opens and every refresh has
// nothing to do.
#include "gui/dialogs/tool_windows.h"

namespace vn {

void fill_admin_channels_list() {}

void fill_banned_list() {}

void fill_present_list() {}

void fill_contacts_list(bool blocked) {
    (void)blocked;
}

void fill_threads_list() {}

void open_command_window(int command_id) {
    (void)command_id;
}

void reopen_list_windows() {}

void destroy_list_windows() {}

}  // namespace vn
