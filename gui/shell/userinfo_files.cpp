// The GUI's userinfo files.
#include "gui/shell/userinfo_files.h"
#include "gui/shell/userinfo_file_rules.h"

#include <QFile>

#include <string>

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"

namespace vn {

// Moves whole byte arrays between memory and named files in the userinfo folder, reading through
// Qt and writing through the node core's file replacement.
QString gui_userinfo_path(const char* name) {
    return QString::fromStdString(userinfo_path(name));
}

bool read_userinfo_file(const char* name, QByteArray* out, qsizetype limit) {
    // Cleared before the open, so a failed open leaves none of the caller's old bytes behind.
    out->clear();
    QFile file(gui_userinfo_path(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *out = limit == kWholeUserinfoFile ? file.readAll() : file.read(limit);
    return true;
}

bool write_userinfo_file(const char* name, const QByteArray& contents) {
    make_private_dirs(userinfo_dir());
    // The reason for a failure stays here; callers learn only true or false.
    std::string error;
    return replace_file_contents(userinfo_path(name),
                                 std::string_view(contents.constData(), contents.size()), error);
}

}  // namespace vn
