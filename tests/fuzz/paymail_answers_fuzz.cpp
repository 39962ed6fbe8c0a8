// Paymail answers from other hosts: the destination answer check, the SRV
// answer reader and target choice, the capability URL rules, the claim
// error text and the public-profile avatar reader. The first byte picks the
// reader; the rest is the answer.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "node/core/json_parse.h"
#include "node/paymail/operator_lookups.h"
#include "node/paymail/paymail_client.h"
#include "node/paymail/srv_lookup.h"
#include "node/walletcmd/paymail_claim.h"

namespace {

void check_destination(std::string_view answer) {
    for (const std::int64_t amount : {std::int64_t{1}, std::int64_t{1000}, std::int64_t{1} << 62}) {
        const vn::OutputCheck check = vn::check_p2p_outputs(answer, amount);
        std::int64_t sum = 0;
        for (const vn::PaymailOutput& out : check.outputs) {
            if (out.satoshis < 1 || out.address.empty() || out.address.front() != '1')
                vn::fuzz::invariant_broken();
            sum += out.satoshis;
        }
        // An accepted answer pays exactly the amount; a refused one gives a reason.
        if (check.ok ? sum != amount : (check.error.empty() || !check.outputs.empty()))
            vn::fuzz::invariant_broken();
    }
}

void check_srv(std::string_view message) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    const std::string target =
        vn::pick_bsvalias_target(vn::parse_srv_answer(bytes, message.size()));
    if (!target.empty() && !vn::is_reachable_paymail_domain(target))
        vn::fuzz::invariant_broken();
}

void check_capabilities(std::string_view document) {
    const nlohmann::json parsed = vn::parse_json_bounded(document);
    if (!parsed.is_object())
        return;
    for (const char* id : {"2a40af698840", "paymentDestination", "5f1323cddf31"}) {
        const std::string url =
            vn::fill_capability_url(parsed, id, "bob", "example.com", "pay.example.com");
        if (!url.empty() && !vn::url_is_on_host(url, "pay.example.com") &&
            !vn::url_is_on_host(url, "example.com"))
            vn::fuzz::invariant_broken();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view rest;
    if (!vn::fuzz::split_selector(data, size, selector, rest))
        return 0;
    switch (selector % 5) {
        case 0:
            check_destination(rest);
            break;
        case 1:
            check_srv(rest);
            break;
        case 2:
            check_capabilities(rest);
            break;
        case 3:
            vn::claim_error_text(rest);
            break;
        default:
            vn::avatar_origin_from_json(vn::parse_json_bounded(rest));
            break;
    }
    return 0;
}
