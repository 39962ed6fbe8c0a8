// The GUI's small files in the "userinfo" folder (settings, lists, window
// places): reading a whole file with a size bound, writing one through a
// temporary file and a rename, and reading it in pieces as a line reader with
// a fixed buffer would.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vn {

// Settings files of our own are a few kilobytes; anything past this bound is
// not one of them and is read as far as the bound.
inline constexpr qsizetype kUserinfoFileLimit = 4 * 1024 * 1024;

// Reads the whole file, however large: the list files grow with the user's
// threads, conversations and hidden messages and are rewritten from what was
// read, so a cut read would drop their later records at the next save.
inline constexpr qsizetype kWholeUserinfoFile = -1;

// The path of a GUI file in the userinfo folder (data_dir()/userinfo/<name>).
QString gui_userinfo_path(const char* name);

// Up to `limit` bytes of the file (all of it for kWholeUserinfoFile); false
// when it cannot be opened.
bool read_userinfo_file(const char* name, QByteArray* out, qsizetype limit = kUserinfoFileLimit);

// Creates the folder and replaces the file with contents (temporary file,
// flush, rename); false when it could not be written (the old file stays).
bool write_userinfo_file(const char* name, const QByteArray& contents);

}  // namespace vn
