// The identity lookup command "nid": which identity certificates a handle
// holds, answered on a thread of its own with one "[VN-NID]" line of five
// flags or "[VN-NID-ERR]".
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "node/messaging/id_scan_result.h"

namespace vn {

// Leading whitespace, then every leading '@' and '$', then trailing
// whitespace removed.
std::string nid_clean_id(std::string_view text);

// 1 to 64 bytes of ASCII letters, digits, '-', '.', '_' and '@'.
bool nid_id_valid(std::string_view id);

// Validates the id and starts a lookup thread, or answers "[VN-NID-ERR]".
void cmd_nid(std::string id);

// The answer line of a lookup of the id (runs the scan unless the id is an
// address form); a scan that throws counts as "could not read that identity".
std::string nid_answer_line(const std::string& id,
                            const std::function<IdScanResult(const std::string&)>& scan);

// The body of a lookup thread: the answer line of the scan, printed.
void nid_lookup_thread(std::string id);

// Blocks until no lookup thread runs.
void wait_for_nid_lookups();

}  // namespace vn
