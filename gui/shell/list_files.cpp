// The list files are not read or written yet: the lists last for the run.
#include "gui/shell/list_files.h"

namespace vn {

QStringList& admin_channel_list() {
    static QStringList channels;
    return channels;
}

void save_admin_file() {}

void save_hidden_file() {}

}  // namespace vn
