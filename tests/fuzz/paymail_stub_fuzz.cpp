// The local paymail host's router over any request text, with a names file
// of a few entries loaded: every answer is a whole HTTP response whose
// Content-Length is the length of its body, and the same text always gets
// the same answer.
#include <string>

#include "fuzz_support.h"
#include "node/core/data_dir.h"
#include "node/paymail/paymail_stub_route.h"
#include "node/paymail/paymail_stub_view.h"
#include "platform/durable_file.h"

namespace {

void load_names_once() {
    static const bool done = [] {
        const std::string path = vn::data_dir() + "/velkonode_paymail.json";
        vn::write_file_text(
            path,
            R"({"host_role": "dev", "self": "alice", "names": {"alice": {"pubkey": "02)" +
                std::string(64, 'a') +
                R"(", "address": "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH"}, "bob": {"pubkey": )"
                R"("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"}, "x": 5}})");
        vn::load_paymail_names();
        vn::capture_stub_host_role();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    load_names_once();
    const std::string_view request = vn::fuzz::as_text(data, size);
    const std::string answer = vn::paymail_stub_route(request);
    const std::size_t end = answer.find("\r\n\r\n");
    const std::string length_header = "Content-Length: ";
    const std::size_t length_at = answer.find(length_header);
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos ||
        length_at == std::string::npos)
        vn::fuzz::invariant_broken();
    const std::size_t length = std::stoul(answer.substr(length_at + length_header.size()));
    if (length != answer.size() - end - 4 || vn::paymail_stub_route(request) != answer)
        vn::fuzz::invariant_broken();
    return 0;
}
