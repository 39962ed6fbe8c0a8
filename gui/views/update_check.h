// The update check: one download of the update page per start on a thread of
// its own, the version element's text read out of it, and the result posted
// to the main window (AppMessage::UpdateResult, number = build + 1).
#pragma once

#include <cstdint>
#include <string>

namespace vn {

// The trimmed text of the element whose id is "VN-version", or empty.
std::string find_version_token(const std::string& page);

// The build number in the page (major * 1000 + minor), or -1.
int parse_version_token(const std::string& page);

// The main window's handling of a result: the update flag, the side state,
// and, for a newer build, the offer to open the update page.
void on_update_result(std::uint32_t number);

// True once the check has found a build newer than this one.
bool update_available();

// True once a result of the check (found, not found or failed) has arrived.
bool update_check_answered();

namespace testing {
// No answer and no update, as at start.
void reset_update_check_for_tests();
}  // namespace testing

}  // namespace vn
