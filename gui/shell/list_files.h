// The lists the GUI keeps across runs: the channels the user administers
// (vn_admin.txt) and the hidden message ids (vn_hidden.txt, the set itself
// lives with the chat lines).
#pragma once

#include <QStringList>

namespace vn {

// The channels the user administers, in the order the node confirmed them.
QStringList& admin_channel_list();

// Rewrite the files from the lists.
void save_admin_file();
void save_hidden_file();

}  // namespace vn
