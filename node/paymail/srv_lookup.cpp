// SRV lookups on libresolv. res_nquery with a resolver state of its own per
// call, so concurrent lookups share nothing; the answer is read with
// ns_initparse/ns_parserr, which check every length against the message.
#include "node/paymail/srv_lookup.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>

#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/paymail/receiver_post.h"

namespace vn {
namespace {

// Finds the host that serves a paymail domain. srv_lookup_bsvalias takes its records either from
// the settings or from a DNS query whose answer parse_srv_answer reads, and passes both kinds to
// pick_bsvalias_target, so the same port, domain and priority rules hold for them. A failed step
// gives an empty list or string; the caller cannot tell a failed lookup from one without a usable
// record.
constexpr int kSrvType = 33;
constexpr int kAnswerBufferSize = 65536;

bool is_ipv4_literal(std::string_view text) {
    in_addr ignored{};
    const std::string copy(text);
    return inet_pton(AF_INET, copy.c_str(), &ignored) == 1;
}

std::string srv_query_name(const std::string& domain) {
    return "_bsvalias._tcp." + domain;
}

}  // namespace

bool is_valid_domain(std::string_view text) {
    if (text.size() < 3 || text.size() > 253 || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos || text.find('.') == std::string_view::npos)
        return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// A dotted IPv4 literal has only valid domain characters and passes is_valid_domain, so its range
// is tested separately. A name is not resolved here; post_to_receiver does that when it sends.
bool is_reachable_paymail_domain(std::string_view text) {
    return is_valid_domain(text) && (!is_ipv4_literal(text) || is_public_ip_text(text));
}

std::vector<SrvRecord> parse_srv_answer(const unsigned char* message, std::size_t size) {
    std::vector<SrvRecord> records;
    ns_msg parsed{};
    // The size limit comes before the cast, so the value fits an int.
    if (message == nullptr || size > kAnswerBufferSize ||
        ns_initparse(message, static_cast<int>(size), &parsed) != 0)
        return records;
    const int count = ns_msg_count(parsed, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr{};
        // Records are read in sequence, so reading stops at one that cannot be parsed; those
        // before it are kept.
        if (ns_parserr(&parsed, ns_s_an, i, &rr) != 0)
            break;
        // Three 16-bit fields take 6 bytes and the shortest name, the root, takes 1, hence at
        // least 7.
        if (ns_rr_type(rr) != kSrvType || ns_rr_rdlen(rr) < 7)
            continue;
        const unsigned char* rdata = ns_rr_rdata(rr);
        SrvRecord record;
        record.priority = ns_get16(rdata);
        record.weight = ns_get16(rdata + 2);
        record.port = ns_get16(rdata + 4);
        char name[NS_MAXDNAME];
        // The name may hold compression pointers to other places in the message, so the start and
        // end of the whole message are needed, not just this record.
        if (dn_expand(ns_msg_base(parsed), ns_msg_end(parsed), rdata + 6, name, sizeof name) < 0)
            continue;
        record.target = name;
        records.push_back(std::move(record));
    }
    return records;
}

std::string pick_bsvalias_target(const std::vector<SrvRecord>& records) {
    std::string best;
    int best_priority = 0;
    for (const SrvRecord& record : records) {
        if (record.port != 443 || record.target.empty())
            continue;
        std::string target = record.target;
        // Must come before the domain check, which refuses a name ending in a dot.
        while (!target.empty() && target.back() == '.')
            target.pop_back();
        target = to_lower_copy(target);
        if (!is_reachable_paymail_domain(target))
            continue;
        // Priorities 10, 5, 5 pick the third record. The empty test accepts the first usable
        // record whatever its priority, so the initial 0 is never compared.
        if (best.empty() || record.priority <= best_priority) {
            best = target;
            best_priority = record.priority;
        }
    }
    return best;
}

std::string srv_lookup_bsvalias(const std::string& domain) {
    // Under the test network (connect-to entries set) DNS is never asked: the
    // test records are the whole answer.
    const Settings& s = settings();
    // Either setting is enough to keep DNS out. Connect-to entries without a matching record give
    // an empty result.
    if (!s.test_connect_to.empty() || !s.test_srv_records.empty()) {
        std::vector<SrvRecord> records;
        for (const TestSrvRecord& r : s.test_srv_records) {
            if (to_lower_copy(r.domain) == to_lower_copy(domain))
                records.push_back({r.priority, r.weight, r.port, r.target});
        }
        return pick_bsvalias_target(records);
    }
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0)
        return {};
    // A DNS message is at most 65535 bytes long, so any answer fits.
    std::vector<unsigned char> answer(kAnswerBufferSize);
    const int size = res_nquery(&state, srv_query_name(domain).c_str(), ns_c_in, kSrvType,
                                answer.data(), static_cast<int>(answer.size()));
    // Closed before the size is looked at, so a failed query releases the state too.
    res_nclose(&state);
    if (size <= 0)
        return {};
    return pick_bsvalias_target(parse_srv_answer(answer.data(), static_cast<std::size_t>(size)));
}

}  // namespace vn
