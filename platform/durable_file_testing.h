// Test seams of the durable replace: stop a process just before the rename,
// or make the replaces of one path fail. Only tests include this header.
#pragma once

#include <string>

namespace vn::testing {

// Called by write_file_atomic after the temporary file is on disk and before
// the rename (nullptr: none). Lets a test stop a process at that point.
void set_before_rename_hook(void (*hook)());

// While set, every write_file_atomic of exactly this path fails as a failed
// write of its temporary file does (errno EIO): the temporary file is
// removed and the old file is kept. Empty: none.
void set_failing_replace(const std::string& path);

// Makes the replaces of one path fail for one scope.
class ScopedFailingReplace {
  public:
    explicit ScopedFailingReplace(const std::string& path) { set_failing_replace(path); }
    ~ScopedFailingReplace() { set_failing_replace(""); }
    ScopedFailingReplace(const ScopedFailingReplace&) = delete;
    ScopedFailingReplace& operator=(const ScopedFailingReplace&) = delete;
};

}  // namespace vn::testing
