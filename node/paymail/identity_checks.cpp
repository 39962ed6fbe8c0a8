// Identity chain checks: one GET helper, the watch, issuers, revocations and
// the still-held checks. Requests are made one after another, never retried.
#include "node/paymail/identity_checks.h"

#include <algorithm>
#include <cmath>

#include "node/core/http_client.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_verify.h"
#include "node/ordinals/index_answers.h"
#include "node/paymail/identity_records.h"
#include "node/wallet/coins.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr long kOperatorSeconds = 8;
constexpr long kOracleTxSeconds = 6;
constexpr long kWatchHistorySeconds = 15;
constexpr long kWocSeconds = 12;
constexpr long kTxoSeconds = 12;
constexpr std::size_t kOraclePage = 2000;
constexpr std::size_t kOracleOffsetEnd = 20000;
constexpr std::size_t kHistoryPage = 100;
constexpr std::size_t kHistoryOffsetEnd = 5000;
constexpr std::size_t kSpendPages = 5;
constexpr std::string_view kWatchFailed = "the identity watch could not be read";
constexpr std::string_view kCoinUnchecked = "could not check an identity coin";

// A standard P2PKH locking script: the only outputs that name an address.
bool is_p2pkh_script(const Bytes& script) {
    return script.size() == 25 && script[0] == 0x76 && script[1] == 0xa9 && script[2] == 0x14 &&
           script[23] == 0x88 && script[24] == 0xac;
}

bool is_hex_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// A Base58 address's characters only (1-35 of them).
bool is_address_text(std::string_view text) {
    static constexpr std::string_view kBase58 =
        "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    return !text.empty() && text.size() <= 35 &&
           text.find_first_not_of(kBase58) == std::string_view::npos;
}

// A present member that is not a string.
bool not_string(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && !it->is_string();
}

std::string origin_without_slash(const std::string& origin) {
    std::string base = origin;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// Items of a page: the array itself, or an object's "history", else "result".
const json* page_items(const json& page) {
    if (page.is_array())
        return &page;
    if (!page.is_object())
        return nullptr;
    for (const char* key : {"history", "result"}) {
        auto it = page.find(key);
        if (it != page.end() && it->is_array())
            return &*it;
    }
    return nullptr;
}

bool page_full(const json& page) {
    // Counts the raw items, repeats and unusable ones included: a page of 100 suggests another
    // follows, while 99 ends the listing.
    const json* items = page_items(page);
    return items != nullptr && items->size() >= kHistoryPage;
}

// WhatsOnChain pages its histories with the "nextPageToken" of the page
// before and takes no offset (it answers the first page again), so the
// token, when a page gives one, is what asks for the next page.
constexpr std::size_t kMaxPageTokenBytes = 512;

std::string next_page_token(const json& page) {
    if (!page.is_object())
        return {};
    auto it = page.find("nextPageToken");
    if (it == page.end() || !it->is_string() ||
        it->get_ref<const std::string&>().size() > kMaxPageTokenBytes)
        return {};
    return it->get<std::string>();
}

std::string address_path(const std::string& address, const char* tail, std::size_t offset,
                         const std::string& token) {
    const std::string from =
        token.empty() ? "&offset=" + std::to_string(offset) : "&token=" + url_encode(token);
    // The limit written here must stay equal to kHistoryPage, which page_full and the offset steps
    // rely on.
    return "/address/" + url_encode(address) + tail + "?limit=100" + from;
}

// An id_ref record needs an architect; the other types asked about here accept an operator as
// well. The role "default" that pubkey_role gives for a missing role passes neither.
bool role_allows(const std::string& type, const std::string& role) {
    if (type == "id_ref")
        return role == "architect";
    return role == "architect" || role == "operator";
}

// The role rule of id_ref and id_issue records; others are accepted.
int role_rule(const std::string& type, const std::string& key) {
    if (type != "id_ref" && type != "id_issue")
        return kIdYes;
    std::string role;
    if (!pubkey_role(key, role))
        return kIdUnknown;
    return role_allows(type, role) ? kIdYes : kIdNo;
}

int check_unpublished_signer(const std::string& type, const std::string& key) {
    if (type == "id_revoke") {
        std::vector<std::string> keys;
        if (!architect_pubkeys(keys))
            return kIdUnknown;
        // Binary search relies on architect_pubkeys returning sorted lower-case keys, and on
        // id_signer_key having lowered this one.
        return std::binary_search(keys.begin(), keys.end(), key) ? kIdYes : kIdNo;
    }
    std::string role;
    if (!pubkey_role(key, role))
        return kIdUnknown;
    return role_allows(type, role) ? kIdYes : kIdNo;
}

// The issuer check without its message.
int issuer_verdict(const json& record) {
    if (!record.is_object())
        return kIdNo;
    // A wrongly typed member is refused up front, because id_json_text would turn it into an empty
    // text and hide it.
    for (const char* key : {"type", "pubkey", "actor", "handle"}) {
        if (not_string(record, key))
            return kIdNo;
    }
    const std::string type = id_json_text(record, "type");
    const std::string key = id_signer_key(record);
    // A record that passes this first check needs only the role rule. One that passes just the
    // signature check goes on, for the three identity types, to a comparison of its key with the
    // one published for its alias.
    if (verify_signed_record(record))
        return role_rule(type, key);
    if (!verify_record_signature(record))
        return kIdNo;
    if (type != "id_issue" && type != "id_revoke" && type != "id_ref")
        return kIdNo;
    std::string alias = to_lower_copy(id_json_text(record, "actor"));
    if (alias.empty())
        alias = to_lower_copy(id_json_text(record, "handle"));
    alias = alias.substr(0, alias.find('@'));
    // Starts as no, so a record without an alias is handled like an alias that nobody has
    // published.
    int found = kIdNo;
    json answer;
    if (!alias.empty()) {
        const std::string url = id_paymail_id_url(alias);
        found = url.empty() ? kIdNo : vn_id_http_get(url, answer, kOperatorSeconds);
    }
    if (found == kIdUnknown)
        return kIdUnknown;
    if (found == kIdNo)
        return check_unpublished_signer(type, key);
    // Either direct equality of two 66-digit hex keys (33 bytes) or a positive
    // pubkey_matches_handle is enough; a published alias with another key is refused whatever role
    // that key has.
    const std::string published = to_lower_copy(id_json_text(answer, "pubkey"));
    const bool matches =
        (published.size() == 66 && key.size() == 66 && published == key) ||
        (!alias.empty() &&
         pubkey_matches_handle(alias, key, alias + "@" + settings().paymail_domain));
    if (!matches)
        return kIdNo;
    return role_rule(type, key);
}

}  // namespace

bool id_txid_hex(std::string_view text) {
    return text.size() == 64 && is_hex_digits(text);
}

std::string id_json_text(const json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string id_signer_key(const json& record) {
    return to_lower_copy(json_get_string(record, "pubkey", "publicKey"));
}

// Turns a GET into three outcomes: yes with parsed JSON in out, no for status 400 or 404, unknown
// for the rest, including a successful status whose body does not parse. out is null unless the
// result is yes, so callers must test the result before reading it.
int vn_id_http_get(const std::string& url, json& out, long timeout_seconds) {
    out = nullptr;
    HttpRequest request;
    request.url = url;
    request.timeout_seconds = timeout_seconds;
    // Redirects are not followed: a 3xx answer is no answer about the asked
    // resource and leaves the check unknown.
    request.send_user_agent = false;
    request.headers.push_back("User-Agent: VelkoId/0.001");
    const HttpResponse response = http_request(request);
    if (!response.transport_ok || response.status == 0)
        return kIdUnknown;
    if (response.status == 400 || response.status == 404)
        return kIdNo;
    if (!response.status_ok())
        return kIdUnknown;
    json parsed = parse_json_bounded(response.body);
    if (parsed.is_discarded())
        return kIdUnknown;
    out = std::move(parsed);
    return kIdYes;
}

std::string id_operator_url(const std::string& path) {
    return origin_without_slash(settings().operator_origin) + path;
}

// An empty alias gives an empty URL, which issuer_verdict tests before it makes a request. Alias
// and domain are encoded separately so that the '@' between them stays as it is.
std::string id_paymail_id_url(const std::string& alias) {
    if (alias.empty())
        return {};
    return id_operator_url("/api/bsvalias/id/" + url_encode(alias) + "@" +
                           url_encode(settings().paymail_domain));
}

std::string id_public_profile_url(const std::string& alias) {
    if (alias.empty())
        return {};
    return id_operator_url("/api/bsvalias/public-profile/" + url_encode(alias) + "@" +
                           url_encode(settings().paymail_domain));
}

std::string id_woc_url(const std::string& path) {
    return origin_without_slash(settings().woc_api_base) + path;
}

std::string id_ordinals_url(const std::string& path) {
    return origin_without_slash(settings().ordinals_api_base) + path;
}

// Checks and lowers the txid, so the text can be compared and put into URLs. An empty result is
// the refusal: the held checks use it to validate their arguments before any request.
std::string id_outpoint_path(const std::string& txid, std::uint64_t vout) {
    if (!id_txid_hex(txid) || vout > kIdMaxVout)
        return {};
    return to_lower_copy(txid) + "_" + std::to_string(vout);
}

bool pubkey_role(const std::string& key_hex, std::string& role) {
    role.clear();
    const std::string key = to_lower_copy(key_hex);
    // The key becomes part of the URL path, so only hex digits are let through; 130 digits are a
    // 65-byte uncompressed key.
    if (key.empty() || key.size() > 130 || !is_hex_digits(key))
        return false;
    json answer;
    if (vn_id_http_get(id_operator_url("/api/paymail/quota/" + key), answer, kOperatorSeconds) !=
        kIdYes)
        return false;
    role = to_lower_copy(id_json_text(answer, "role"));
    // The server answered, so a missing role is a known state and not a failure; false is left for
    // a bad key or a request without a usable answer.
    if (role.empty())
        role = "default";
    return true;
}

bool architect_pubkeys(std::vector<std::string>& keys) {
    keys.clear();
    json answer;
    if (vn_id_http_get(id_operator_url("/api/paymail/architects"), answer, kOperatorSeconds) !=
            kIdYes ||
        !answer.is_object())
        return false;
    auto list = answer.find("pubkeys");
    if (list == answer.end() || !list->is_array())
        return false;
    for (const json& key : *list) {
        if (key.is_string() && key.get<std::string>().size() == 66)
            keys.push_back(to_lower_copy(key.get<std::string>()));
    }
    // Sorted for the binary search in check_unpublished_signer; unique needs the sorting too, as
    // it drops only neighbouring repeats.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // An empty list counts as a failed lookup, so a signer is then unknown rather than refused.
    return !keys.empty();
}

// Appends to list across calls and keeps its order, skipping txids already there. The page loops
// compare the size before and after to notice a page that brought nothing new.
void collect_txids(const json& answer, std::vector<std::string>& list) {
    const json* items = nullptr;
    if (answer.is_array()) {
        items = &answer;
    } else if (answer.is_object()) {
        for (const char* key : {"txids", "result", "history"}) {
            auto it = answer.find(key);
            if (it != answer.end() && it->is_array()) {
                items = &*it;
                break;
            }
        }
    }
    if (items == nullptr)
        return;
    for (const json& item : *items) {
        std::string txid;
        if (item.is_string())
            txid = item.get<std::string>();
        else if (item.is_object())
            txid = item.contains("tx_hash") && item["tx_hash"].is_string()
                       ? item["tx_hash"].get<std::string>()
                       : id_json_text(item, "txid");
        txid = to_lower_copy(txid);
        if (id_txid_hex(txid) && std::find(list.begin(), list.end(), txid) == list.end())
            list.push_back(txid);
    }
}

// Tries the operator first and takes its transaction only when that reads and holds an identity
// record; otherwise WhatsOnChain decides. Its answer is accepted without such a record, so true
// means the transaction was read, not that it is an identity record.
bool fetch_identity_tx(const std::string& txid, ChainTx& tx) {
    tx = {};
    const std::optional<std::string> id = read_txid_form(txid);
    if (!id)
        return false;
    json answer;
    if (vn_id_http_get(id_operator_url("/oi/tx/" + *id), answer, kOracleTxSeconds) == kIdYes &&
        read_tx_answer(*id, answer, tx) && tx_identity_record(tx))
        return true;
    return vn_id_http_get(id_woc_url("/tx/" + *id), answer, kWocSeconds) == kIdYes &&
           read_tx_answer(*id, answer, tx);
}

namespace {

// The operator's listing of the identity records; failures are not errors.
void oracle_watch_txids(std::vector<std::string>& list) {
    // Any failed page ends the listing and keeps what earlier pages gave; the caller sees failure
    // only as a list left empty.
    for (std::size_t offset = 0; offset < kOracleOffsetEnd; offset += kOraclePage) {
        json page;
        if (vn_id_http_get(id_operator_url("/oi/oracle/ident/txids?limit=2000&offset=" +
                                           std::to_string(offset)),
                           page, kOperatorSeconds) != kIdYes ||
            !page.is_object() || !page.contains("txids") || !page["txids"].is_array())
            return;
        const std::size_t before = list.size();
        collect_txids(page, list);
        // A short page is the last one. A full page without a new txid also ends the loop, or a
        // server that repeats its page would be asked again and again.
        if (page["txids"].size() < kOraclePage || list.size() == before)
            return;
    }
}

// One history path of the watch address: false when a later page failed.
bool history_watch_txids(const std::string& address, const char* tail,
                         std::vector<std::string>& list, bool& ok) {
    std::string token;
    for (std::size_t offset = 0; offset < kHistoryOffsetEnd; offset += kHistoryPage) {
        json page;
        if (vn_id_http_get(id_woc_url(address_path(address, tail, offset, token)), page,
                           kWatchHistorySeconds) != kIdYes) {
            // A failed first page returns true with ok unchanged, leaving the caller to judge by
            // its other sources; after a first page that worked, a failure means a partly read
            // history and fails the watch.
            if (offset == 0)
                return true;
            return false;
        }
        const std::size_t before = list.size();
        collect_txids(page, list);
        if (!page_full(page) || list.size() == before)
            break;
        token = next_page_token(page);
    }
    ok = true;
    return true;
}

}  // namespace

// Gathers candidate txids from the operator and the watch address's two histories, reads each
// transaction, checks the issuer of each record and leaves a time-ordered list. The work stops at
// the first transaction or issuer that cannot be settled; entries may then hold a partial list, so
// it must be used only after true.
bool identity_watch(std::vector<IdWatchEntry>& entries, std::string& message,
                    std::vector<std::string>& watch_txids) {
    entries.clear();
    message.clear();
    watch_txids.clear();
    std::vector<std::string> list;
    oracle_watch_txids(list);
    bool ok = !list.empty();
    const std::string watch = setting_address("identity_watch");
    if (is_address_text(watch)) {
        for (const char* tail : {"/unconfirmed/history", "/history"}) {
            if (!history_watch_txids(watch, tail, list, ok)) {
                message = kWatchFailed;
                return false;
            }
        }
    }
    // An empty list is a failure unless a history was read; a history that was read and holds
    // nothing gives a valid empty watch.
    if (!ok && list.empty()) {
        message = kWatchFailed;
        return false;
    }
    watch_txids = list;
    for (const std::string& txid : list) {
        ChainTx tx;
        // One unreadable transaction fails the whole watch, because it might hold a revocation
        // that would otherwise go unnoticed.
        if (!fetch_identity_tx(txid, tx)) {
            message = kWatchFailed;
            return false;
        }
        std::optional<json> record = tx_identity_record(tx);
        if (!record)
            continue;
        std::string check_message;
        const int issuer = check_identity_coin(*record, check_message);
        if (issuer == kIdUnknown) {
            message = check_message.empty() ? std::string(kCoinUnchecked) : check_message;
            return false;
        }
        if (issuer == kIdNo)
            continue;
        // Read before the push below, which moves the record away.
        const std::int64_t ts = record_ts(*record);
        // A valid issuer is not enough: the transaction must also pass the watch payment test and
        // carry a positive time, and record_ts gives 0 for a missing one.
        if (pays_identity_watch(tx) && ts > 0)
            entries.push_back({txid, std::move(*record), ts});
    }
    // Oldest first, with the txid deciding between equal times so the order does not depend on
    // which source listed a record.
    std::sort(entries.begin(), entries.end(), [](const IdWatchEntry& a, const IdWatchEntry& b) {
        return a.ts != b.ts ? a.ts < b.ts : a.txid < b.txid;
    });
    return true;
}

// True for an output of at least 1 satoshi to the watch address, and also when no output is P2PKH
// at all. One P2PKH output to someone else beside a plain data output gives false, because an
// address is named and it is another one.
bool pays_identity_watch_address(const ChainTx& tx, const std::string& watch_address) {
    Hash160 watch{};
    const bool watch_known = watch_address.size() == 34 && address_to_hash160(watch_address, watch);
    const Bytes watch_script = watch_known ? p2pkh_script(watch) : Bytes{};
    bool any_address = false;
    for (const ChainTxOutput& output : tx.outputs) {
        if (!is_p2pkh_script(output.script))
            continue;
        any_address = true;
        if (watch_known && output.script == watch_script && output.sats >= 1)
            return true;
    }
    return !any_address;
}

bool pays_identity_watch(const ChainTx& tx) {
    return pays_identity_watch_address(tx, setting_address("identity_watch"));
}

std::int64_t record_ts(const json& record) {
    if (!record.is_object())
        return 0;
    auto ts = record.find("ts");
    if (ts == record.end())
        return 0;
    if (ts->is_number_integer())
        return ts->get<std::int64_t>();
    if (ts->is_number_unsigned()) {
        const std::uint64_t u = ts->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(u);
    }
    if (ts->is_number_float()) {
        const double d = ts->get<double>();
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
    }
    if (ts->is_string()) {
        const std::string text = ts->get<std::string>();
        try {
            std::size_t used = 0;
            const long long v = std::stoll(text, &used, 10);
            // stoll stops at the first character it cannot use; comparing the count with the
            // length turns "12x" into 0 instead of 12. Text with no number or out of range throws
            // and gives 0 too.
            return used == text.size() ? v : 0;
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

// Accepts the JSON forms of a number from 0 up: integers, floats cut to whole numbers and decimal
// text. out is 0 whenever the result is false.
bool json_unsigned(const json& value, std::uint64_t& out) {
    out = 0;
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return true;
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v < 0)
            return false;
        out = static_cast<std::uint64_t>(v);
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Values between -1 and 0 are cut to 0, so -0.5 is accepted and -1 is not. 1.8e19 lies
        // under 2^64, about 1.845e19, which keeps the cast defined.
        if (!std::isfinite(d) || d <= -1.0 || d >= 1.8e19)
            return false;
        out = d < 0 ? 0 : static_cast<std::uint64_t>(d);
        return true;
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text.empty() || text.size() > 20)
            return false;
        std::size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
        if (at == text.size() || text.find_first_not_of("0123456789", at) != std::string::npos)
            return false;
        // A minus sign is accepted only before zeros: "-0" gives 0 and "-5" is refused.
        if (text[0] == '-')
            return text.find_first_not_of("0", 1) == std::string::npos;
        try {
            out = std::stoull(text.substr(at));
        } catch (...) {
            return false;
        }
        return true;
    }
    return false;
}

int check_identity_coin(const json& record, std::string& message) {
    message.clear();
    const int verdict = issuer_verdict(record);
    if (verdict == kIdUnknown)
        message = kCoinUnchecked;
    return verdict;
}

std::optional<IdRevocation> revocation_from_entry(const IdWatchEntry& entry) {
    const json& r = entry.record;
    if (!r.is_object())
        return std::nullopt;
    for (const char* key : {"kind", "subject", "handle", "actor", "origin"}) {
        if (not_string(r, key))
            return std::nullopt;
    }
    IdRevocation revocation;
    revocation.origin = to_lower_copy(id_json_text(r, "origin"));
    // An origin given as an outpoint is cut to its txid: 64 digits followed by "_0" become the 64
    // digits. Other extra characters leave the length wrong and the entry is rejected.
    if (revocation.origin.size() > 64 && revocation.origin[64] == '_')
        revocation.origin.resize(64);
    if (!id_txid_hex(revocation.origin))
        return std::nullopt;
    revocation.ts = entry.ts;
    revocation.kind = to_lower_copy(id_json_text(r, "kind"));
    revocation.subject = to_lower_copy(id_json_text(r, "subject"));
    revocation.revoker = to_lower_copy(id_json_text(r, "handle"));
    if (revocation.revoker.empty())
        revocation.revoker = to_lower_copy(id_json_text(r, "actor"));
    return revocation;
}

// The comparisons are exact, so origin, subject and kind must come in the lower-case form that
// revocation_from_entry produces. A revocation older than ts does not count; with ts 100 and
// matching rows at 90, 120 and 150 the row at 150 is returned.
std::optional<IdRevocation> find_revocation(const std::vector<IdRevocation>& list,
                                            const std::string& origin, const std::string& subject,
                                            const std::string& kind, std::int64_t ts) {
    const IdRevocation* best = nullptr;
    for (const IdRevocation& row : list) {
        if (row.origin != origin || row.subject != subject || row.kind != kind || row.ts < ts)
            continue;
        if (best == nullptr || row.ts > best->ts)
            best = &row;
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

// A spent coin is no whoever held it. An unspent one without an address is unknown, because
// nothing shows who holds it.
int coin_held_oracle_answer(const json& answer, const std::string& address) {
    if (!answer.is_object() || !answer.contains("spent") || !answer["spent"].is_boolean())
        return kIdUnknown;
    if (answer["spent"].get<bool>())
        return kIdNo;
    const std::string holder = id_json_text(answer, "address");
    if (holder.empty())
        return kIdUnknown;
    return holder == address ? kIdYes : kIdNo;
}

int coin_held_oracle(const std::string& address, const std::string& txid, std::uint64_t vout,
                     std::string& message) {
    message.clear();
    const std::string outpoint = id_outpoint_path(txid, vout);
    if (outpoint.empty())
        return kIdUnknown;
    json answer;
    if (vn_id_http_get(
            id_operator_url("/oi/tx/" + to_lower_copy(txid) + "/vout/" + std::to_string(vout)),
            answer, kOperatorSeconds) != kIdYes)
        return kIdUnknown;
    return coin_held_oracle_answer(answer, address);
}

// Only a JSON text that reads as a txid names a spender; an object, a null or other text gives
// none.
std::optional<std::string> read_spends_answer(const json& answer) {
    if (!answer.is_string())
        return std::nullopt;
    return read_txid_form(answer.get<std::string>());
}

// A spend reported by either the txo or the spends lookup outweighs the owner; after that, an
// owner that is named and differs from address gives no.
int coin_held_ordinals_answer(const IndexTxo& txo, const std::optional<std::string>& spender,
                              const std::string& address) {
    if (!txo.spend.empty() || spender)
        return kIdNo;
    return !txo.owner.empty() && txo.owner != address ? kIdNo : kIdYes;
}

int coin_held_ordinals(const std::string& address, const std::string& txid, std::uint64_t vout,
                       std::string& message) {
    message.clear();
    const auto asked = read_outpoint_form(id_outpoint_path(txid, vout));
    IndexTxo txo;
    if (!asked || fetch_index_txo(*asked, kTxoSeconds, txo) != IndexTxoAnswer::read) {
        message = kIdHeldUnchecked;
        return kIdUnknown;
    }
    if (!txo.spend.empty())
        return kIdNo;
    json spend;
    const bool answered = vn_id_http_get(id_ordinals_url("/spends/" + outpoint_form(*asked)), spend,
                                         kOperatorSeconds) == kIdYes;
    return coin_held_ordinals_answer(txo, answered ? read_spends_answer(spend) : std::nullopt,
                                     address);
}

// Collects the outpoints used by the address's unconfirmed transactions. An empty set means no
// spends were found only when the result is true; after false nothing is known.
bool unconfirmed_spends(const std::string& address, std::set<std::string>& spent,
                        std::string& message) {
    spent.clear();
    message.clear();
    if (!is_address_text(address))
        return false;
    std::vector<std::string> txids;
    std::string token;
    for (std::size_t page_no = 0; page_no < kSpendPages; ++page_no) {
        json page;
        if (vn_id_http_get(id_woc_url(address_path(address, "/unconfirmed/history",
                                                   page_no * kHistoryPage, token)),
                           page, kWocSeconds) != kIdYes)
            return false;
        const std::size_t before = txids.size();
        collect_txids(page, txids);
        if (!page_full(page) || txids.size() == before)
            break;
        token = next_page_token(page);
    }
    // Each transaction read whole and bound to its txid: one that does not
    // read may spend any output, so then nothing is known.
    for (const std::string& txid : txids) {
        json answer;
        ChainTx tx;
        if (vn_id_http_get(id_woc_url("/tx/" + txid), answer, kWocSeconds) != kIdYes ||
            !read_tx_answer(txid, answer, tx)) {
            // Outpoints gathered so far are dropped, so a partial set cannot pass for a full one.
            spent.clear();
            message = kIdHeldUnchecked;
            return false;
        }
        for (const ChainTxInput& input : tx.inputs)
            spent.insert(input.txid + "_" + std::to_string(input.index));
    }
    return true;
}

int find_certificate_output(const ChainTx& tx, const std::string& address) {
    Hash160 hash{};
    if (!address_to_hash160(address, hash))
        return -1;
    const Bytes script = p2pkh_script(hash);
    const std::size_t last = std::min<std::size_t>(tx.outputs.size(), kIdMaxVout + 1);
    for (std::size_t index = 0; index < last; ++index) {
        const ChainTxOutput& output = tx.outputs[index];
        // The lock only has to begin the script, so an inscription may follow it; the length test
        // keeps std::equal from reading past a shorter script. The first output of exactly 1
        // satoshi that fits is returned.
        if (output.sats == 1 && output.script.size() >= script.size() &&
            std::equal(script.begin(), script.end(), output.script.begin()))
            return static_cast<int>(index);
    }
    return -1;
}

// The result answers whether the output is still unspent, not what the name suggests: spent gives
// kIdNo, unspent kIdYes, and a bad outpoint or answer kIdUnknown.
int oracle_output_spent(const std::string& txid, std::uint64_t vout) {
    if (id_outpoint_path(txid, vout).empty())
        return kIdUnknown;
    json answer;
    if (vn_id_http_get(
            id_operator_url("/oi/tx/" + to_lower_copy(txid) + "/vout/" + std::to_string(vout)),
            answer, kOperatorSeconds) != kIdYes ||
        !answer.is_object() || !answer.contains("spent") || !answer["spent"].is_boolean())
        return kIdUnknown;
    return answer["spent"].get<bool>() ? kIdNo : kIdYes;
}

}  // namespace vn
