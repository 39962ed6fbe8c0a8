// The paymail client. Nothing is cached and nothing retried beyond the steps
// below; a foreign paymail costs at most one DNS query, two GETs and two
// POSTs. Aliases and domains are checked before they go into a URL, and the
// capability URLs must stay on the SRV host or the domain itself.
#include "node/paymail/paymail_client.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "node/core/answer_forms.h"
#include "node/core/base58.h"
#include "node/core/http_client.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/paymail/operator_lookups.h"
#include "node/paymail/paymail_http.h"
#include "node/paymail/paymail_names.h"
#include "node/paymail/paymail_notify.h"
#include "node/paymail/srv_lookup.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_file_json.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

using nlohmann::json;

// Also the answer for a reply that is no object, an entry of the wrong kind, an unreadable
// "satoshis" and a script that is not P2PKH, so it covers every malformed reply and not just an
// absent address.
constexpr char kNoAddress[] = "that paymail host did not return a payment address";
constexpr char kTooMany[] = "that paymail host asked for too many outputs";
// Used when an entry has no "satoshis" at all, when one is below 1, when the running sum would
// pass the requested amount, and when the final sum falls short of it.
constexpr char kOtherAmount[] = "that paymail host returned a different amount";
constexpr char kMoreThanOne[] = "that paymail host asked for more than one output";
// Bounds the list before any entry is read, so a host cannot make the check walk a long list.
constexpr std::size_t kMaxOutputs = 20;
constexpr long kDestinationTimeout = 12;

PayDestination failure(std::string error) {
    return {std::string(), std::move(error)};
}

std::string could_not_resolve(const std::string& alias, const std::string& domain) {
    return "could not resolve " + alias + "@" + domain;
}

// The alias is put into URL templates without escaping, so only ASCII letters, digits and "+-._"
// pass, up to 64 characters. A "/", "?", "@" or "{" would change which URL is built or be taken
// for a placeholder.
bool valid_alias(std::string_view alias) {
    if (alias.empty() || alias.size() > 64)
        return false;
    for (char c : alias) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Only the success of the decoding matters here; the decoded hash is thrown away. An empty text is
// refused before decoding.
bool valid_address(const std::string& address) {
    std::array<std::uint8_t, 20> hash{};
    return !address.empty() && address_to_hash160(address, hash);
}

// The address of a 25-byte P2PKH locking script in hex; empty for anything else.
std::string p2pkh_script_address(const std::string& script_hex) {
    const Bytes script = from_hex(script_hex);
    // The fixed bytes around the hash are OP_DUP, OP_HASH160, a push of 20 bytes, then
    // OP_EQUALVERIFY and OP_CHECKSIG. The size test comes first, so the indexes up to 24 are in
    // range.
    if (script.size() != 25 || script[0] != 0x76 || script[1] != 0xA9 || script[2] != 0x14 ||
        script[23] != 0x88 || script[24] != 0xAC)
        return {};
    // The hash takes bytes 3 to 22, between the three leading and the two closing bytes, and is
    // encoded again as an address with this network's version byte.
    return base58check_encode(kAddressVersion, script.data() + 3, 20);
}

// A member that is missing and one that is not a text both give an empty string, so callers cannot
// tell them apart. Neither case throws.
std::string member_string(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "satoshis" read as an amount: a whole number of satoshis within the supply.
// A fraction, a negative number, a number past the supply or any other kind
// of value is unreadable, and an answer holding one pays no one.
bool read_satoshis(const json& value, std::int64_t& out) {
    const std::optional<std::int64_t> sats = read_sats_form(value);
    if (!sats)
        return false;
    out = *sats;
    return true;
}

// Starts from a fresh result, so a failed check carries no outputs, even when earlier entries of
// the list had already been accepted.
OutputCheck check_failed(const char* error) {
    OutputCheck out;
    out.error = error;
    return out;
}

// Accepts a list only as a whole: each entry must be a P2PKH output of at least 1 satoshi, and
// together they must come to exactly `amount`. The first bad entry ends the check.
OutputCheck check_output_list(const json& outputs, std::int64_t amount) {
    if (outputs.empty())
        return check_failed(kNoAddress);
    if (outputs.size() > kMaxOutputs)
        return check_failed(kTooMany);
    OutputCheck out;
    std::int64_t sum = 0;
    for (const json& entry : outputs) {
        if (!entry.is_object())
            return check_failed(kNoAddress);
        const auto sats = entry.find("satoshis");
        if (sats == entry.end())
            return check_failed(kOtherAmount);
        std::int64_t value = 0;
        if (!read_satoshis(*sats, value))
            return check_failed(kNoAddress);
        // Comparing with what is left, instead of adding first, keeps `sum` from ever passing
        // `amount` or overflowing. For an amount of 1000, entries of 600 and 500 fail at the
        // second, as 500 is more than the remaining 400.
        if (value < 1 || value > amount - sum)
            return check_failed(kOtherAmount);
        const auto script = entry.find("script");
        if (script != entry.end() && !script->is_string())
            return check_failed(kNoAddress);
        // A missing script is treated as an empty one, which gives no address and so fails just
        // below.
        const std::string address = p2pkh_script_address(
            script == entry.end() ? std::string() : script->get<std::string>());
        if (address.empty())
            return check_failed(kNoAddress);
        out.outputs.push_back({address, value});
        sum += value;
    }
    // Overshoot was stopped inside the loop, so this catches a list that asks for too little, such
    // as 600 and 300 for 1000.
    if (sum != amount)
        return check_failed(kOtherAmount);
    out.ok = true;
    return out;
}

// The transport's error text is dropped; the caller only learns whether there was an answer to
// check.
bool post_destination(const std::string& url, const std::string& body, std::string& answer) {
    std::string error;
    return http_post_json(url, body, answer, error, kDestinationTimeout, 1);
}

std::int64_t unix_ms_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string fill_url_template(std::string_view url_template, std::string_view alias,
                              std::string_view domain) {
    std::string out(url_template);
    auto replace_all = [&out](std::string_view from, std::string_view to) {
        // The search resumes after the inserted text, so a replacement that itself holds the
        // placeholder is not expanded again and the loop ends.
        for (std::size_t at = out.find(from); at != std::string::npos;
             at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    };
    replace_all("{alias}", alias);
    replace_all("{domain.tld}", domain);
    return out;
}

bool url_is_on_host(std::string_view url, std::string_view host) {
    if (url.size() <= 7 || !url.starts_with("https://"))
        return false;
    std::string_view rest = url.substr(8);
    // Cuts at the first "/" and leaves the whole authority part. A port stays in it and makes the
    // comparison fail; without a "/", find gives npos and the whole rest is compared.
    rest = rest.substr(0, rest.find('/'));
    return rest.find('@') == std::string_view::npos && rest == host;
}

std::string fill_capability_url(const json& capabilities, const char* id, const std::string& alias,
                                const std::string& domain, const std::string& host) {
    const auto it = capabilities.find(id);
    if (it == capabilities.end() || !it->is_string())
        return {};
    const std::string url = fill_url_template(it->get<std::string>(), alias, domain);
    return url_is_on_host(url, host) || url_is_on_host(url, domain) ? url : std::string();
}

OutputCheck check_p2p_outputs(std::string_view answer, std::int64_t amount) {
    const json parsed = parse_json_bounded(answer);
    if (!parsed.is_object())
        return check_failed(kNoAddress);
    // Present, "outputs" is the answer: of any other kind than a list it is
    // unreadable, never a cue to read "output" or "address" instead.
    const auto outputs = parsed.find("outputs");
    if (outputs != parsed.end())
        return outputs->is_array() ? check_output_list(*outputs, amount) : check_failed(kNoAddress);
    OutputCheck out;
    const auto output = parsed.find("output");
    const auto address = parsed.find("address");
    std::string found;
    // A text "output" decides alone: if it is not a P2PKH script the answer fails, and "address"
    // is not tried in its place.
    if (output != parsed.end() && output->is_string()) {
        found = p2pkh_script_address(output->get<std::string>());
    } else if (address != parsed.end() && address->is_string()) {
        found = address->get<std::string>();
        if (!valid_address(found))
            found.clear();
    }
    if (found.empty())
        return check_failed(kNoAddress);
    // These forms are read without an amount of their own, so the requested amount is recorded for
    // the single output.
    out.outputs.push_back({found, amount});
    out.ok = true;
    return out;
}

std::string basic_destination_body(std::int64_t amount, const std::string& sender_paymail,
                                   std::int64_t dt_ms) {
    std::string name = sender_paymail.substr(0, sender_paymail.find('@'));
    if (name.empty())
        name = "payer";
    const json body = {{"amount", amount},
                       {"dt", dt_ms},
                       {"purpose", "payment"},
                       {"senderHandle", sender_paymail.empty() ? name : sender_paymail},
                       {"senderName", name}};
    // With the default handler, dump throws on invalid UTF-8; here such bytes are replaced
    // instead, so an odd sender text cannot abort the payment.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

PayDestination bsvalias_resolve(const std::string& alias, const std::string& domain,
                                std::int64_t amount, const std::string& sender_paymail) {
    std::string host = srv_lookup_bsvalias(domain);
    if (!is_valid_domain(host))
        host = domain;
    PaymailGet document = paymail_http_get("https://" + host + "/.well-known/bsvalias");
    if (!document.ok && host != domain) {
        // `host` must follow the fallback, since the capability URLs below are tested against it:
        // once the domain itself is asked, the SRV host no longer counts as allowed.
        host = domain;
        document = paymail_http_get("https://" + domain + "/.well-known/bsvalias");
    }
    const json parsed = parse_json_bounded(document.body);
    const auto caps = parsed.is_object() ? parsed.find("capabilities") : parsed.end();
    if (!parsed.is_object() || caps == parsed.end() || !caps->is_object() || caps->empty())
        return failure(could_not_resolve(alias, domain));

    const std::string p2p_url = fill_capability_url(*caps, "2a40af698840", alias, domain, host);
    const std::string basic_url =
        fill_capability_url(*caps, "paymentDestination", alias, domain, host);
    std::string answer;
    bool answered =
        !p2p_url.empty() && post_destination(p2p_url, json{{"satoshis", amount}}.dump(), answer);
    // The basic destination is tried only when the first request was not offered or got no answer.
    // An answer that arrives but fails the check below ends the attempt.
    if (!answered && !basic_url.empty())
        answered = post_destination(
            basic_url, basic_destination_body(amount, sender_paymail, unix_ms_now()), answer);
    if (!answered)
        return failure(could_not_resolve(alias, domain));

    const OutputCheck check = check_p2p_outputs(answer, amount);
    if (!check.ok)
        return failure(check.error);
    // The check accepts up to 20 outputs, but a PayDestination holds one address. Paying the whole
    // amount to the first would differ from what the host asked for, so longer lists are refused.
    if (check.outputs.size() > 1)
        return failure(kMoreThanOne);
    const PaymailOutput& output = check.outputs.front();
    const json reply = parse_json_bounded(answer);
    const std::string reference = reply.is_object() ? member_string(reply, "reference") : "";
    const std::string receive_url = fill_capability_url(*caps, "5f1323cddf31", alias, domain, host);
    // Remembered only when there is both a reference and a place to send it. Without either, the
    // destination is still returned and can be paid.
    if (!reference.empty() && !receive_url.empty())
        remember_paymail_dest(output.address, receive_url, reference, sender_paymail,
                              output.satoshis);
    return {output.address, std::string()};
}

PayDestination resolve_operator_handle(const std::string& alias) {
    const std::string domain = settings().paymail_domain;
    const std::string path =
        "/api/bsvalias/address/" + url_encode(alias) + "@" + url_encode(domain);
    // Sources are asked in order and the first usable address wins. A failed request and an answer
    // that names another handle are treated alike: the next source is asked.
    for (const std::string& base : {settings().operator_origin, local_paymail_base_url()}) {
        const PaymailGet got = paymail_http_get(base + path);
        if (!got.ok)
            continue;
        std::string address = read_handle_address_answer(parse_json_bounded(got.body), alias);
        if (!address.empty())
            return {std::move(address), std::string()};
    }
    return failure(could_not_resolve(alias, domain));
}

PayDestination resolve_pay_handle(const std::string& text) {
    std::unique_lock<std::recursive_mutex> hold(wallet_lock());
    if (!load_wallet())
        return failure("no Trel wallet. Create first.");
    // The length test comes first, so front() is not called on an empty text. A text that looks
    // like an address but does not decode goes on as a handle.
    if (text.size() > 25 && text.front() == '1' && valid_address(text))
        return {text, std::string()};
    const std::string local = paymail_address_for_alias(text);
    if (valid_address(local))
        return {local, std::string()};
    // Released for the network requests, so that a slow service does not keep other threads from
    // the wallet. The local lookups above need the lock and therefore come first.
    hold.unlock();
    PayDestination found = resolve_operator_handle(text);
    hold.lock();
    return found;
}

PayDestination resolve_pay_destination(const std::string& text, std::int64_t amount,
                                       const std::string& sender_paymail) {
    const std::string dest = normalize_contact_dest(text);
    if (dest.empty())
        return failure("enter a handle, paymail, or 1-address.");
    const std::size_t at = dest.find('@');
    // A text without "@" is a handle or a 1-address; its lookup does not use the amount or the
    // sender.
    if (at == std::string::npos)
        return resolve_pay_handle(dest);
    const std::string alias = dest.substr(0, at);
    const std::string domain = dest.substr(at + 1);
    if (!valid_alias(alias) || !is_reachable_paymail_domain(domain))
        return failure("could not resolve that paymail");
    // An amount of 0 or less becomes 1, because the output check refuses entries below 1 and no
    // list could ever match such an amount.
    return bsvalias_resolve(alias, domain, std::max<std::int64_t>(amount, 1), sender_paymail);
}

}  // namespace vn
