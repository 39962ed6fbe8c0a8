// Helpers shared by the unit tests: reading vector files, temporary folders,
// environment overrides and capturing what VNS writes to std::cout.
#pragma once

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace vn::test {

// Parses tests/data/<relative_path> as JSON; fails the calling test on error.
nlohmann::json read_test_json(const std::string& relative_path);

// The fields of a tagged line: the tag first, then each field between 0x1F separators.
std::vector<std::string> split_tag_fields(const std::string& line);

// A fresh folder under the system temp dir, removed with its contents at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The temporary files a durable replace of `path` made or left beside it
// (names of path's file + ".vnnew", in path's folder), in name order.
std::vector<std::string> temporary_files_beside(const std::string& path);

// Sets (or with nullptr unsets) an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::string old_;
    bool had_old_ = false;
};

// Redirects std::cout into a string for one scope and makes VNS's writers
// treat standard output as a pipe (console = false) or a console.
class CapturedStdout {
  public:
    explicit CapturedStdout(bool console = false);
    ~CapturedStdout();
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;
    std::string text() const { return buffer_.str(); }

  private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

}  // namespace vn::test
