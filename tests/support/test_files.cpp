// Shared unit-test helpers.
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "node/core/tagged_output.h"

namespace vn::test {

// Loads JSON vectors for tests, splits tagged lines, finds leftover temporary files, and guards
// state that tests change. A file that cannot be read or parsed is reported through EXPECT, so the
// caller carries on with a discarded value. The guards make their change in the constructor and
// undo it in the destructor. The environment and std::cout belong to the whole process, so nested
// guards must end in reverse order.
nlohmann::json read_test_json(const std::string& relative_path) {
    std::string path = std::string(VN_TEST_DATA_DIR) + "/" + relative_path;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << path << " is not JSON";
    return j;
}

std::vector<std::string> split_tag_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = line.find('\x1f', start);
        // At the last field sep is npos and substr stops at the end of the line. Two separators
        // give three fields, and an empty line gives one empty field.
        fields.push_back(line.substr(start, sep - start));
        if (sep == std::string::npos)
            return fields;
        start = sep + 1;
    }
}

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so tmpl then holds the real folder name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vn-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> temporary_files_beside(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + ".vnnew";
    std::vector<std::string> found;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty result, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer. had_old_ tells a variable set to
    // empty text from an unset one.
    if (const char* old = std::getenv(name)) {
        had_old_ = true;
        old_ = old;
    }
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_old_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

CapturedStdout::CapturedStdout(bool console) : old_(std::cout.rdbuf(buffer_.rdbuf())) {
    testing::force_console_for_tests(console ? 1 : 0);
}

CapturedStdout::~CapturedStdout() {
    std::cout.rdbuf(old_);
    testing::force_console_for_tests(-1);
}

}  // namespace vn::test
