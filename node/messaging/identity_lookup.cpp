// Identity lookup: the id's cleaning and check, the detached lookup thread and
// its one answer line, printed on a console too.
#include "node/messaging/identity_lookup.h"

#include <iostream>
#include <thread>

#include "node/core/running_count.h"
#include "node/core/tagged_output.h"
#include "node/paymail/identity_scan.h"

namespace vn {
namespace {

constexpr std::string_view kNidWhitespace = " \t\n\v\f\r";

RunningCount nid_lookups_running;

bool nid_byte_allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '@';
}

}  // namespace

std::string nid_clean_id(std::string_view text) {
    const std::size_t start = text.find_first_not_of(kNidWhitespace);
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start);
    while (!text.empty() && (text.front() == '@' || text.front() == '$'))
        text.remove_prefix(1);
    const std::size_t end = text.find_last_not_of(kNidWhitespace);
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

bool nid_id_valid(std::string_view id) {
    if (id.empty() || id.size() > 64)
        return false;
    for (char c : id) {
        if (!nid_byte_allowed(c))
            return false;
    }
    return true;
}

std::string nid_answer_line(const std::string& id,
                            const std::function<IdScanResult(const std::string&)>& scan) {
    // An address carries no identity: five cleared flags without a lookup.
    if (id.starts_with('1'))
        return tag_line("[VN-NID]", {id, "0", "0", "0", "0", "0"});
    IdScanResult result;
    id_scan_result_init(result);
    try {
        id_scan_result_assign(result, scan(id));
    } catch (...) {
        result.error = "could not read that identity";
    }
    std::string line;
    if (!result.error.empty()) {
        line = tag_line("[VN-NID-ERR]", {id});
    } else {
        line = tag_line("[VN-NID]", {id});
        for (const IdKindEntry& entry : result.kinds) {
            line += kFieldSeparator;
            line += entry.valid ? '1' : '0';
        }
    }
    id_scan_result_destroy(result);
    return line;
}

void nid_lookup_thread(std::string id) {
    emit_tag_line(nid_answer_line(id, scan_handle_identity));
    nid_lookups_running.done();
}

void cmd_nid(std::string text) {
    const std::string id = nid_clean_id(text);
    if (!nid_id_valid(id)) {
        emit_tag_line(tag_line("[VN-NID-ERR]", {id}));
        return;
    }
    // A thread that cannot start leaves the lookup unanswered as a failure,
    // so the asker is never left waiting.
    nid_lookups_running.add();
    try {
        std::thread(nid_lookup_thread, id).detach();
    } catch (const std::exception&) {
        nid_lookups_running.done();
        std::cerr << "[VN] could not start an identity lookup\n";
        emit_tag_line(tag_line("[VN-NID-ERR]", {id}));
    }
}

void wait_for_nid_lookups() {
    nid_lookups_running.wait_idle();
}

}  // namespace vn
