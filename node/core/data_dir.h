// Where VNS keeps its files: the per-user data directory and the "userinfo"
// folder shared with VelkoNode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vn {

// $LOCALAPPDATA when set and not empty, else $XDG_DATA_HOME, else
// ~/.local/share (else "."), followed by "/VelkoNode". Created with mode 0700
// when missing; a failure to create it is left to the file operations that follow.
std::string data_dir();

// The path data_dir() answers, without creating the folder: for readers that
// ask often and only look.
std::string data_dir_path();

// Whether data_dir_path() answers dir now: the environment read in place,
// nothing allocated, for checks made often (the record checks' names check
// asks it whenever its memo lapses).
bool data_dir_path_is(std::string_view dir);

// A record of the environment's entries, to ask cheaply and often whether
// any variable changed since it was taken, without reading their texts.
// setenv, unsetenv and putenv change an entry of the environment array or
// the array itself, and glibc never writes into a text it handed out, so an
// unchanged array of unchanged entries holds unchanged variables. (A change
// written into a text that putenv was given would go unseen: these programs
// change their environment only through setenv.) A change to any variable
// counts, not only to the ones the data directory rule reads.
class EnvironmentStamp {
  public:
    // Records the environment as it is now; reuses the record's room.
    void take();
    // Whether the environment is still as recorded; false before take().
    bool current() const;

  private:
    bool taken_ = false;
    char** array_ = nullptr;
    std::vector<char*> entries_;  // without the closing null
};

// data_dir() + "/userinfo": the folder both programs use for the profile key,
// the indexer choice, caches and contacts. Not created here; writers create it.
std::string userinfo_dir();

// userinfo_dir() + "/" + name.
std::string userinfo_path(std::string_view name);

// Creates the folder and its missing parents with mode 0700; true when it exists.
bool make_private_dirs(const std::string& path);

}  // namespace vn
