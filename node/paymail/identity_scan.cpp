// The identity scan: resolve, watch, revocations, the two passes and the merge.
#include "node/paymail/identity_scan.h"

#include <map>
#include <optional>
#include <set>

#include "node/core/answer_forms.h"
#include "node/core/json_parse.h"
#include "node/core/secret.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/ordinals/content_fetch.h"
#include "node/ordinals/index_answers.h"
#include "node/paymail/identity_checks.h"
#include "node/paymail/identity_copies.h"
#include "node/paymail/identity_records.h"

namespace vn {
namespace {

using nlohmann::json;

// Builds the identity rows of one handle from its ordinals outputs and from the identity watch.
// scan_handle_identity resolves the handle, reads the watch, collects the revocations signed by an
// architect, then runs the pass over the outputs before the pass over the watch entries, because
// the second leaves alone a row the first proved valid. Both passes share one ScanState and write
// into result.kinds by kind index. A pass that returns false has already set the error through
// fail_id_scan, and the scan then ends; a certificate that merely does not qualify is skipped.
constexpr long kResolveSeconds = 8;
constexpr long kOrdinalsPageSeconds = 20;
constexpr long kWocTxSeconds = 12;
// Has to equal the limit=100 written into the request in list_ordinals_outputs: it is both the
// step of the offset and the size below which a page counts as the last.
constexpr std::size_t kOrdinalsPage = 100;
constexpr std::size_t kOrdinalsOffsetEnd = 20000;

bool is_alias_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// Null stands for a missing key and for a value of another kind alike. The pointer looks into the
// caller's JSON and lasts only as long as that does.
const json* object_at(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The state of one scan: the handle, the watch and what the passes gathered.
struct ScanState {
    IdHandleInfo handle;
    std::vector<IdWatchEntry> watch;
    std::vector<std::string> watch_txids;
    std::vector<IdRevocation> revocations;
    std::set<std::string> unconfirmed;
    // Tells a set that was fetched and is empty from one not fetched yet, so the request is made
    // at most once a scan.
    bool unconfirmed_fetched = false;
    // The certificate contents of revoked places, read once per txid.
    std::map<std::string, std::vector<std::string>> place_contents;
};

// The certificates a revoked place carries. A place that cannot be read
// carries nothing to compare, and its revocation reaches only that place.
const std::vector<std::string>& contents_at(ScanState& state, const std::string& txid) {
    // A new txid gets an empty list, and a failed read leaves it in place, so the same transaction
    // is not asked for again in this scan. The returned reference stays good while later places
    // are added, since std::map does not move its elements.
    auto [it, fresh] = state.place_contents.try_emplace(txid);
    ChainTx tx;
    if (fresh && fetch_identity_tx(txid, tx))
        it->second = tx_certificate_contents(tx);
    return it->second;
}

// The revocation of the certificate found at `place`: a copy paid into a new
// transaction is the same certificate, so a revocation of any of its places
// reaches it.
std::optional<IdRevocation> revocation_of(ScanState& state, const json& record,
                                          const std::string& place, const std::string& kind,
                                          std::int64_t ts) {
    // The lambda spells out its return type because a deduced one would drop the reference and
    // copy the cached list on each call.
    return certificate_revocation(
        state.revocations, record, place, state.handle.pubkey, kind, ts,
        [&state](const std::string& txid) -> const std::vector<std::string>& {
            return contents_at(state, txid);
        });
}

// A certificate check; false when the scan failed (error set).
enum class CertVerdict { Valid, NotValid, Failed };

// Splits the outcome three ways: NotValid lets a pass go on to other candidates, while Failed
// means the rows are already cleared and the error is set, so the caller must return without
// filling further rows.
CertVerdict check_certificate(const json& record, const std::string& key, IdScanResult& result) {
    std::string message;
    const int verdict = validate_id_inscription(record, key, message, check_identity_coin);
    if (verdict == kIdYes)
        return CertVerdict::Valid;
    if (verdict == kIdNo)
        return CertVerdict::NotValid;
    fail_id_scan(result, message.empty() ? "could not check an identity coin" : message);
    return CertVerdict::Failed;
}

// kind must be a row index of 0 or more: a -1 from id_kind_index would become a huge size_t in the
// cast. The house falls back to kIdentityHouse only when the record lacks the field.
void fill_row_from_record(IdKindEntry& row, int kind, const json& record) {
    id_kind_entry_init(row, static_cast<std::size_t>(kind));
    row.ts = record_ts(record);
    row.issuer_name = id_json_text(record, "issuer_name");
    row.house =
        record.contains("house") ? id_json_text(record, "house") : std::string(kIdentityHouse);
}

// The old contact is wiped before the assignment, which could otherwise free or reuse its buffer
// with the text still in it.
void overwrite_row(IdKindEntry& target, const IdKindEntry& fresh) {
    wipe_string(target.contact);
    target = fresh;
}

// The indexer's own parse of the inscription, when it is an identity record.
std::optional<json> indexed_certificate(const json& output) {
    const json* origin = object_at(output, "origin");
    const json* data = origin ? object_at(*origin, "data") : nullptr;
    const json* insc = data ? object_at(*data, "insc") : nullptr;
    const json* body = insc ? object_at(*insc, "json") : nullptr;
    if (body == nullptr || id_json_text(*body, "protocol") != kIdentityProtocol)
        return std::nullopt;
    return *body;
}

std::optional<json> fetched_certificate(const std::string& location) {
    std::string type;
    Bytes content;
    if (!fetch_inscription_content(location, type, content, true) || content.empty())
        return std::nullopt;
    json parsed = parse_json_bounded(
        std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    if (!parsed.is_object())
        return std::nullopt;
    return parsed;
}

// Whether the house's watch saw the transaction: kIdYes, kIdNo, or kIdUnknown
// when it is not on the watch's list and could not be read.
int witnessed(const ScanState& state, const std::string& txid) {
    for (const std::string& listed : state.watch_txids) {
        if (listed == txid)
            return kIdYes;
    }
    ChainTx tx;
    if (!fetch_identity_tx(txid, tx))
        return kIdUnknown;
    return pays_identity_watch(tx) ? kIdYes : kIdNo;
}

// The still-held check of a first-pass row; false when the scan failed.
bool settle_held(ScanState& state, IdKindEntry& row, const std::string& txid, std::uint64_t vout,
                 IdScanResult& result) {
    std::string message;
    // Three sources are asked in order until one decides. The oracle's yes or no is final; without
    // it, an unconfirmed spend of the coin means not held, and otherwise the ordinals answer
    // counts. If that is unknown too, the whole scan fails and the row is not stored.
    const int oracle = coin_held_oracle(state.handle.ord_address, txid, vout, message);
    if (oracle != kIdUnknown) {
        row.valid = oracle == kIdYes;
        return true;
    }
    if (!state.unconfirmed_fetched) {
        // Set before the request is made; a failed request ends the scan, so no later row reads
        // the set as if it were complete.
        state.unconfirmed_fetched = true;
        if (!unconfirmed_spends(state.handle.ord_address, state.unconfirmed, message)) {
            fail_id_scan(result, message.empty() ? std::string(kIdHeldUnchecked) : message);
            return false;
        }
    }
    if (state.unconfirmed.count(txid + "_" + std::to_string(vout)) != 0) {
        row.valid = false;
        return true;
    }
    const int ordinals = coin_held_ordinals(state.handle.ord_address, txid, vout, message);
    if (ordinals == kIdUnknown) {
        fail_id_scan(result, message.empty() ? std::string(kIdHeldUnchecked) : message);
        return false;
    }
    row.valid = ordinals == kIdYes;
    return true;
}

// One listed output of the ordinals address, read whole (`txo`) beside the
// entry it came from, whose inscription body is a signed record checked as
// such; false when the scan failed.
bool first_pass_output(ScanState& state, const IndexTxo& txo, const json& output,
                       IdScanResult& result) {
    // An amount that does not read leaves open whether this is a
    // certificate's coin.
    if (!txo.sats) {
        fail_id_scan(result, "could not check an identity coin");
        return false;
    }
    if (*txo.sats != 1 || txo.vout > kIdMaxVout)
        return true;
    const std::string& txid = txo.txid;
    const std::uint64_t vout = txo.vout;
    // The certificate's place: its origin outpoint, else the output itself.
    std::string loc_txid = txid;
    std::uint64_t loc_vout = vout;
    // An inscription keeps its origin when its coin moves. With origin A_0 and the coin now at
    // B_2, the record is fetched, witnessed and matched against revocations at A_0, while
    // settle_held is asked about B_2; asking it about A_0 would test an output the move has spent.
    if (const std::optional<OutpointForm> origin = read_outpoint_form(txo.origin)) {
        loc_txid = origin->txid;
        loc_vout = origin->vout;
    }
    const std::string location = loc_txid + "_" + std::to_string(loc_vout);

    const std::string& key = state.handle.pubkey;
    std::optional<json> record = indexed_certificate(output);
    CertVerdict verdict = CertVerdict::NotValid;
    if (record)
        verdict = check_certificate(*record, key, result);
    if (verdict == CertVerdict::Failed)
        return false;
    // Reached both when the listing holds no parsed record and when the parsed one did not pass,
    // so a poor parse by the indexer cannot hide a certificate whose inscription is good.
    if (verdict == CertVerdict::NotValid) {
        record = fetched_certificate(location);
        if (!record)
            return true;
        verdict = check_certificate(*record, key, result);
        if (verdict == CertVerdict::Failed)
            return false;
        if (verdict == CertVerdict::NotValid)
            return true;
    }
    const int seen = witnessed(state, loc_txid);
    // Unknown ends the scan, whereas a plain no only drops this output: a coin that could not be
    // read may still be a witnessed certificate.
    if (seen == kIdUnknown) {
        fail_id_scan(result, "could not check an identity coin");
        return false;
    }
    if (seen == kIdNo)
        return true;
    const int kind = id_kind_index(id_json_text(*record, "kind"));
    if (kind < 0)
        return true;
    IdKindEntry row;
    fill_row_from_record(row, kind, *record);
    row.outpoint = location;
    const std::string kind_key = kIdKindKeys[static_cast<std::size_t>(kind)];
    // A revoked certificate skips the held check: who holds its coin no longer matters.
    if (auto revocation = revocation_of(state, *record, loc_txid, kind_key, row.ts)) {
        row.revoked = true;
        row.revoked_ts = revocation->ts;
        row.revocation_ref = revocation->revoker;
    } else {
        row.valid = true;
        if (!settle_held(state, row, txid, vout, result))
            return false;
    }
    IdKindEntry& existing = result.kinds[static_cast<std::size_t>(kind)];
    if (id_row_replaces(existing, row))
        overwrite_row(existing, row);
    id_kind_entry_destroy(row);
    return true;
}

// One watch entry of the second pass; false when the scan failed.
bool second_pass_entry(ScanState& state, const IdWatchEntry& entry, IdScanResult& result) {
    const std::string& key = state.handle.pubkey;
    const CertVerdict verdict = check_certificate(entry.record, key, result);
    if (verdict == CertVerdict::Failed)
        return false;
    if (verdict == CertVerdict::NotValid)
        return true;
    const int kind = id_kind_index(id_json_text(entry.record, "kind"));
    if (kind < 0)
        return true;
    IdKindEntry& row = result.kinds[static_cast<std::size_t>(kind)];
    const std::string kind_key = kIdKindKeys[static_cast<std::size_t>(kind)];
    IdKindEntry fresh;
    fill_row_from_record(fresh, kind, entry.record);
    fresh.ts = entry.ts;
    if (auto revocation = revocation_of(state, entry.record, entry.txid, kind_key, entry.ts)) {
        // A revoked entry must not displace a valid row, nor a revoked row with a later time.
        // Against a revoked row at 200, an entry at 150 is dropped and one at 200 or 250 takes its
        // place.
        if (row.valid || (row.revoked && entry.ts < row.ts))
            return true;
        fresh.outpoint = entry.txid + "_0";
        fresh.revoked = true;
        fresh.revoked_ts = revocation->ts;
        fresh.revocation_ref = revocation->revoker;
        overwrite_row(row, fresh);
        return true;
    }
    if (row.valid)
        return true;
    // The record's transaction read whole: one that does not read leaves
    // open whether the certificate is held.
    json answer;
    ChainTx tx;
    if (vn_id_http_get(id_woc_url("/tx/" + entry.txid), answer, kWocTxSeconds) != kIdYes ||
        !read_tx_answer(entry.txid, answer, tx)) {
        fail_id_scan(result, std::string(kIdHeldUnchecked));
        return false;
    }
    const int index = find_certificate_output(tx, state.handle.ord_address);
    const bool held =
        index >= 0 && oracle_output_spent(entry.txid, static_cast<std::uint64_t>(index)) == kIdYes;
    // Among entries that are not held the later time stays: an unheld row at 200 is kept against
    // an entry at 150. A held entry goes past this test whatever its time.
    if (!held && row.unheld && entry.ts < row.ts)
        return true;
    fresh.valid = held;
    fresh.unheld = !held;
    fresh.outpoint = entry.txid + "_" + std::to_string(index < 0 ? 0 : index);
    overwrite_row(row, fresh);
    return true;
}

// The unspent outputs of the ordinals address, each read whole
// (read_index_txos) beside the entry it came from; false on a failed page and
// on an entry that does not read or is another address's: the list then does
// not tell what the address holds.
bool list_ordinals_outputs(const std::string& address, std::vector<IndexTxo>& txos,
                           std::vector<json>& outputs) {
    // A first page of 100 and a second of 37 end the loop after 137 outputs; a first page of
    // exactly 100 leads to a request at offset 100.
    for (std::size_t offset = 0; offset < kOrdinalsOffsetEnd; offset += kOrdinalsPage) {
        json page;
        std::size_t skipped = 0;
        // Kept to compare what this page added with the page's size: txos and outputs are paired
        // by index later, so one entry left out would attach the wrong listing to the outputs
        // after it.
        const std::size_t before = txos.size();
        if (vn_id_http_get(id_ordinals_url("/txos/address/" + url_encode(address) +
                                           "/unspent?limit=100&offset=" + std::to_string(offset)),
                           page, kOrdinalsPageSeconds) != kIdYes ||
            !read_index_txos(page, address, txos, skipped) || skipped != 0 ||
            txos.size() - before != page.size())
            return false;
        for (json& output : page)
            outputs.push_back(std::move(output));
        if (page.size() < kOrdinalsPage)
            break;
    }
    return true;
}

}  // namespace

std::string id_handle_alias(const std::string& text) {
    std::string alias = to_lower_copy(trim_copy(text));
    if (alias.starts_with('@'))
        alias.erase(0, 1);
    const std::size_t at = alias.find('@');
    if (at != std::string::npos) {
        if (alias.substr(at + 1) != settings().paymail_domain)
            return {};
        alias.resize(at);
    }
    if (alias.empty() || alias.size() > 64)
        return {};
    for (char c : alias) {
        if (!is_alias_char(c))
            return {};
    }
    return alias;
}

// info is cleared at the start and filled only after both requests succeeded, so a false return
// leaves no half-resolved handle behind.
bool resolve_identity_handle(const std::string& handle, IdHandleInfo& info, std::string& error) {
    info = IdHandleInfo{};
    error.clear();
    const std::string alias = id_handle_alias(handle);
    if (alias.empty()) {
        error = "enter an @" + settings().paymail_domain + " handle";
        return false;
    }
    json answer;
    if (vn_id_http_get(id_paymail_id_url(alias), answer, kResolveSeconds) != kIdYes) {
        error = "that handle is not published";
        return false;
    }
    const std::string pubkey = to_lower_copy(id_json_text(answer, "pubkey"));
    if (pubkey.size() != 66) {
        error = "that handle has no identity key";
        return false;
    }
    json profile;
    const int found = vn_id_http_get(id_public_profile_url(alias), profile, kResolveSeconds);
    const std::string address = id_json_text(profile, "ordAddress");
    if (found != kIdYes || address.size() <= 25) {
        error = "that handle has no ordinals address";
        return false;
    }
    info = {alias, pubkey, address};
    return true;
}

// Clearing valid on rows already filled keeps a scan that broke off half way from presenting
// certificates as held. Revoked marks, times and outpoints are not touched, so a caller has to
// look at error before it reads the rows.
void fail_id_scan(IdScanResult& result, const std::string& message) {
    for (IdKindEntry& row : result.kinds) {
        wipe_string(row.contact);
        row.valid = false;
        row.unheld = false;
    }
    result.error = message;
}

// A row neither valid nor revoked gives way to whatever comes. A valid row beats one that is not,
// whatever the times; at equal validity the later time wins, then the greater outpoint text, so
// two valid rows settle the same way in whichever order they were listed.
bool id_row_replaces(const IdKindEntry& existing, const IdKindEntry& fresh) {
    if (!existing.valid && !existing.revoked)
        return true;
    if (fresh.valid && !existing.valid)
        return true;
    if (fresh.valid != existing.valid)
        return false;
    return fresh.ts > existing.ts ||
           (fresh.ts == existing.ts && fresh.outpoint > existing.outpoint);
}

IdScanResult scan_handle_identity(const std::string& handle) {
    IdScanResult result;
    id_scan_result_init(result);
    ScanState state;
    if (!resolve_identity_handle(handle, state.handle, result.error))
        return result;
    result.subject = state.handle.alias;
    if (!identity_watch(state.watch, result.error, state.watch_txids))
        return result;
    for (const IdWatchEntry& entry : state.watch) {
        if (id_json_text(entry.record, "type") != "id_revoke")
            continue;
        std::string role;
        // An unreadable role ends the scan: skipping the entry could leave a certificate that was
        // really revoked showing as valid.
        if (!pubkey_role(id_signer_key(entry.record), role)) {
            result.error = "could not read the architect role";
            return result;
        }
        if (role != "architect")
            continue;
        if (auto revocation = revocation_from_entry(entry))
            state.revocations.push_back(std::move(*revocation));
    }
    std::vector<IndexTxo> txos;
    std::vector<json> outputs;
    if (!list_ordinals_outputs(state.handle.ord_address, txos, outputs)) {
        result.error = "could not read that ordinals address";
        return result;
    }
    for (std::size_t i = 0; i < txos.size(); ++i) {
        if (!first_pass_output(state, txos[i], outputs[i], result))
            return result;
    }
    // Runs after the outputs are done, on entries for this handle's key; the subject is lowered
    // because pubkey is lower case.
    for (const IdWatchEntry& entry : state.watch) {
        if (id_json_text(entry.record, "type") != "id_issue" ||
            to_lower_copy(id_json_text(entry.record, "subject")) != state.handle.pubkey)
            continue;
        if (!second_pass_entry(state, entry, result))
            return result;
    }
    return result;
}

}  // namespace vn
