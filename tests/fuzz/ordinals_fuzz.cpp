// Ordinals input: output scripts and raw transactions, outpoint and amount
// texts, inscription bodies and the ordinals index's JSON answers. The first
// byte picks a reader:
//   0: a script: its pushes are walked, and an envelope written around parts
//      of the bytes must be found again with the same fields and owner;
//   1: a raw transaction: the script of its first outputs;
//   2: text: outpoints, amounts (normalised and added, checked against
//      machine arithmetic where it fits), names and BSV-20 bodies;
//   3: two index answers (txo list, 0x1F, token list): every reader, and
//      the holdings listing run over the rows they give;
//   4: the holdings list's files and answers: a snapshot (whose save must
//      load back the same), an inbox file and an identity txid answer.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "node/core/json_parse.h"
#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/cert_rows.h"
#include "node/ordinals/decimal_text.h"
#include "node/ordinals/holdings_run.h"
#include "node/ordinals/index_answers.h"
#include "node/ordinals/index_rows.h"
#include "node/ordinals/ord_envelope.h"
#include "node/ordinals/ord_inbox.h"
#include "node/ordinals/ord_snapshot.h"
#include "node/ordinals/ord_text.h"
#include "node/wallet/address_lookups.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/ord_cache.h"

namespace {

using nlohmann::json;

// A data push in its shortest form.
void append_push(vn::Bytes& script, std::string_view data) {
    const std::size_t n = data.size();
    // The length alone picks the form. Up to 75 bytes the length byte is itself the opcode, so an
    // empty value becomes the single byte 0x00 and still counts as a push.
    if (n <= 0x4b) {
        script.push_back(static_cast<std::uint8_t>(n));
    } else if (n <= 0xff) {
        script.insert(script.end(), {0x4c, static_cast<std::uint8_t>(n)});
    } else if (n <= 0xffff) {
        // The length goes out low byte first: 300 bytes is 0x012c, written as 4d 2c 01. The casts
        // keep just the low eight bits of each shifted value.
        script.insert(script.end(),
                      {0x4d, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
    } else {
        script.insert(script.end(),
                      {0x4e, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                       static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)});
    }
    script.insert(script.end(), data.begin(), data.end());
}

// Works in two passes: the raw bytes go through the push walker and both envelope readers, then a
// well-formed envelope built from the same bytes must be read back exactly. The first pass reaches
// malformed scripts, the second proves that good ones are not missed.
void scripts(std::string_view text) {
    const vn::Bytes script(text.begin(), text.end());
    std::uint64_t pos = 0;
    vn::Bytes data;
    while (pos < script.size()) {
        const std::uint64_t before = pos;
        if (!vn::read_script_push(script, pos, data))
            break;
        // A push takes at least its opcode byte, so the position must advance and the data must be
        // shorter than the bytes consumed. Without progress this loop would never end.
        if (pos <= before || pos > script.size() || data.size() >= pos - before)
            vn::fuzz::invariant_broken();
    }
    std::string type, metadata;
    vn::Bytes content;
    vn::OwnerHash owner{};
    // Nothing is known about what arbitrary bytes hold, so the result is not checked here; the
    // call just has to return.
    vn::locate_ord_envelope(script, type, content, metadata, owner);
    // The walk above moved the position, so it goes back to the start before the envelope parser
    // uses it.
    pos = 0;
    if (vn::parse_ord_envelope(script, pos, type, &content, &metadata) &&
        (type.empty() || pos > script.size()))
        vn::fuzz::invariant_broken();

    // An envelope written from the bytes: type, metadata and content are
    // thirds of the input, the lock's hash the first 20 bytes.
    const std::size_t third = text.size() / 3;
    // The remainder of the division goes to the content: 10 bytes split into 3, 3 and 4. Under 3
    // bytes the type and metadata are empty and the content gets everything.
    const std::string_view want_type = text.substr(0, third);
    const std::string_view want_meta = text.substr(third, third);
    const std::string_view want_content = text.substr(2 * third);
    vn::OwnerHash want_owner{};
    // The copy is bounded by the shorter side; with less input the rest of the hash stays zero
    // from the initialisation above.
    std::copy_n(text.begin(), std::min(text.size(), want_owner.size()), want_owner.begin());
    // The usual pay-to-public-key-hash lock. 0x14 pushes 20 bytes, so it must agree with the
    // length of the owner hash inserted next.
    vn::Bytes lock = {0x76, 0xa9, 0x14};
    lock.insert(lock.end(), want_owner.begin(), want_owner.end());
    lock.insert(lock.end(), {0x88, 0xac});
    // The envelope opens with a false constant and an if, and closes with 0x68, the endif, so its
    // contents are never executed. Inside, 0x51 announces the type, 0x55 the metadata and 0x00 the
    // content, which comes last.
    vn::Bytes envelope = {0x00, 0x63};
    append_push(envelope, "ord");
    envelope.push_back(0x51);
    append_push(envelope, want_type);
    envelope.push_back(0x55);
    append_push(envelope, want_meta);
    envelope.push_back(0x00);
    append_push(envelope, want_content);
    envelope.push_back(0x68);
    // The lock may stand before or after the envelope, and the owner must be found either way.
    for (const bool lock_first : {true, false}) {
        vn::Bytes written = lock_first ? lock : envelope;
        const vn::Bytes& second = lock_first ? envelope : lock;
        written.insert(written.end(), second.begin(), second.end());
        const bool found = vn::locate_ord_envelope(written, type, content, metadata, owner);
        // An empty type is the one case in which the written envelope must be refused; empty
        // metadata or content must not prevent a find.
        if (found != !want_type.empty())
            vn::fuzz::invariant_broken();
        // The output variables still hold values from earlier calls, so the comparison also fails
        // if the reader leaves an old value in place or appends to it.
        if (found && (type != want_type || metadata != want_meta || owner != want_owner ||
                      std::string(content.begin(), content.end()) != want_content))
            vn::fuzz::invariant_broken();
    }
}

void raw_transaction(std::string_view text) {
    const vn::Bytes tx(text.begin(), text.end());
    // The last index is the largest a signed 32-bit value can hold, to exercise the lookup far
    // beyond any real output count.
    for (std::int32_t index : {0, 1, 2, 0x7fffffff}) {
        std::uint64_t value = 0;
        vn::Bytes script;
        // A returned script is a part of the transaction, so it cannot be longer than it, and
        // success with an empty script is not allowed.
        if (vn::raw_tx_output_script(tx, index, value, script) &&
            (script.empty() || script.size() > tx.size()))
            vn::fuzz::invariant_broken();
    }
}

// Accepts "0" and "120", but not "", "007" or "-1": digits alone, with no leading zero unless the
// number is zero itself.
bool is_plain_decimal(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           (text.size() == 1 || text[0] != '0');
}

void texts(std::string_view text) {
    std::string txid;
    std::int32_t vout = -1;
    if (vn::parse_outpoint(text, txid, vout) && (txid.size() != 64 || vout < 0))
        vn::fuzz::invariant_broken();
    // The implication runs one way: whatever passes as an outpoint id must parse, while a text
    // that parses need not be an id.
    if (vn::is_outpoint_id(text) && !vn::parse_outpoint(text, txid, vout))
        vn::fuzz::invariant_broken();

    // Splits at the first comma, so "12,30" gives 12 and 30 and later commas stay in the second
    // part. Without a comma the first part is the whole text and the second is empty.
    const std::size_t comma = text.find(',');
    const std::string_view a = text.substr(0, comma);
    const std::string_view b =
        comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::string normal = vn::decimal_normalise(std::string(a));
    // An empty result means the text was not taken as an amount. Otherwise normalising again must
    // change nothing.
    if (!normal.empty() && (!is_plain_decimal(normal) || vn::decimal_normalise(normal) != normal))
        vn::fuzz::invariant_broken();
    // The sum must be a plain decimal even when a part is not a number, and must not depend on the
    // order of the parts.
    const std::string sum = vn::decimal_add(a, b);
    if (!is_plain_decimal(sum) || sum != vn::decimal_add(b, a))
        vn::fuzz::invariant_broken();
    // Adding zero must equal normalising, with a refused text counting as 0.
    if (vn::decimal_add(a, "0") != (normal.empty() ? "0" : normal))
        vn::fuzz::invariant_broken();
    const std::string normal_b = vn::decimal_normalise(std::string(b));
    // Values of up to 18 digits are below 10^18, so their sum stays below 2 * 10^18 and fits 64
    // bits. Longer ones are left to the checks above, as stoull could throw or the addition wrap.
    if (normal.size() <= 18 && normal_b.size() <= 18) {
        const std::uint64_t x = normal.empty() ? 0 : std::stoull(normal);
        const std::uint64_t y = normal_b.empty() ? 0 : std::stoull(normal_b);
        if (sum != std::to_string(x + y))
            vn::fuzz::invariant_broken();
    }

    if (vn::clip_ord_name(std::string(text)).size() > vn::kOrdNameBytes)
        vn::fuzz::invariant_broken();
    if (vn::ord_body_name(text).size() > vn::kOrdNameBytes)
        vn::fuzz::invariant_broken();
    vn::Bsv20Body body;
    if (vn::parse_bsv20_body(text, body) && body.amt.empty())
        vn::fuzz::invariant_broken();
}

// Every reader of the index's answers, then the holdings listing's own
// handling of the rows: the token lists into the token keys, the parcel
// memory and the found list, and the txo lists into rows, the own list and
// the ordinal-coin cache, with the spent checks, names and totals after them
// (every service answers from a closed loopback port). No try block: the
// readers must never throw.
void index_answer(std::string_view text) {
    const std::size_t half = text.find('\x1f');
    const std::string_view first = text.substr(0, half);
    // Without a separator both readers get the same text, so one answer is tried as a txo list and
    // as a token list.
    const std::string_view second = half == std::string_view::npos ? first : text.substr(half + 1);
    const json txo_answer = vn::parse_json_bounded(first);
    const json token_answer = vn::parse_json_bounded(second);

    vn::IndexTxo single;
    vn::read_index_txo(txo_answer, single);
    vn::HoldingsAddressSlot slot;
    slot.address = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    std::size_t skipped = 0;
    const bool txos_whole = vn::read_index_txos(txo_answer, slot.address, slot.txos, skipped);
    // When the list was read whole, each element must be accounted for, either as a row or as
    // skipped: 5 elements with 2 skipped must leave 3 rows.
    if (txos_whole && slot.txos.size() + skipped != txo_answer.size())
        vn::fuzz::invariant_broken();
    slot.txos_read = vn::txo_list_read(txos_whole, skipped, slot.txos);
    slot.tokens_read.whole = vn::read_index_token_outputs(token_answer, slot.address, slot.tokens,
                                                          slot.tokens_read.skipped);
    if (slot.tokens_read.whole &&
        slot.tokens.size() + slot.tokens_read.skipped != token_answer.size())
        vn::fuzz::invariant_broken();
    for (const vn::IndexTxo& txo : slot.txos) {
        // The index must fit a signed 32-bit value, since coins carry it signed. A missing amount
        // is allowed; a present one must lie within the supply.
        if (txo.vout > 0x7fffffffu ||
            (txo.sats && (*txo.sats < 0 || *txo.sats > vn::kMaxMoneySats)))
            vn::fuzz::invariant_broken();
    }

    vn::OutpointKeySet keys;
    vn::ord_outpoints_from_txos(slot.txos, keys);
    vn::ord_outpoints_from_tokens(slot.tokens, keys);
    std::vector<vn::Utxo> coins;
    vn::plain_coins_from_txos(slot.txos, coins);
    for (const vn::Utxo& coin : coins) {
        // An output of one satoshi may carry an ordinal, so it must never be listed as a plain
        // coin.
        if (coin.vout < 0 || coin.sats <= 1 || coin.txid.size() != 64)
            vn::fuzz::invariant_broken();
    }

    // The parcel memory outlives a call, so it is cleared here and again at the end; otherwise one
    // input could change the outcome of the next and a failure would not reproduce.
    vn::token_parcels_clear();
    std::vector<vn::VnTrelOrdRow> rows;
    {
        vn::HoldingsRun run(rows);
        run.wallet_key = vn::wallet_file_key();
        run.watch.push_back(slot.address);
        // The slot is moved from here, so the checks on its lists and the copy of its address have
        // to come before this line.
        run.slots.push_back(std::move(slot));
        vn::holdings_take_index_answers(run);
        for (const vn::LocalOrd& found : run.found) {
            // 66 characters is the shortest origin: a 64-digit txid, a separator and one digit of
            // output index.
            if (found.txid.size() != 64 || found.origin.size() < 66)
                vn::fuzz::invariant_broken();
        }
        // The phases build on each other through the run and must keep this order. A non-empty
        // return ends the listing early, yet the unlock below still happens.
        for (auto phase : {vn::holdings_rows_from_sources, vn::holdings_names_and_tokens,
                           vn::holdings_snapshot_and_totals}) {
            if (!phase(run).empty())
                break;
        }
        vn::holdings_unlock(run);
    }
    for (const vn::VnTrelOrdRow& row : rows) {
        // The strict handler throws on invalid UTF-8, and with no try block here a badly cut name
        // stops the process.
        if (json(row.name).dump(-1, ' ', false, json::error_handler_t::strict).empty())
            vn::fuzz::invariant_broken();
    }
    vn::token_parcels_clear();
}

}  // namespace

// Compares by position, so the same parcels in another order count as different: saving must keep
// the order too.
bool same_parcels(const vn::OrdSnapshot& a, const vn::OrdSnapshot& b) {
    if (a.parcels.size() != b.parcels.size())
        return false;
    for (std::size_t i = 0; i < a.parcels.size(); ++i) {
        const vn::LocalOrd& x = a.parcels[i];
        const vn::LocalOrd& y = b.parcels[i];
        if (x.origin != y.origin || x.txid != y.txid || x.vout != y.vout || x.name != y.name ||
            x.address != y.address)
            return false;
    }
    return true;
}

void holdings_files(std::string_view text) {
    vn::OrdSnapshot snapshot;
    // The comparison is between the first parse and the parse of its saved form, not with the
    // input text, so a file may be spelled differently from what the save writes.
    if (vn::ord_snap_parse(text, snapshot)) {
        vn::OrdSnapshot again;
        if (!vn::ord_snap_parse(vn::ord_snap_text(snapshot), again) ||
            !same_parcels(snapshot, again) || again.txids != snapshot.txids ||
            again.token_ids != snapshot.token_ids || again.gone != snapshot.gone)
            vn::fuzz::invariant_broken();
    }
    for (const vn::OrdInboxEntry& entry : vn::ord_inbox_entries(text, "1Inbox")) {
        if (entry.ord.origin.empty() || entry.ord.address.empty())
            vn::fuzz::invariant_broken();
    }
    const json answer = vn::parse_json_bounded(text);
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    vn::collect_ident_txids(answer, txids, seen);
    if (txids.size() > vn::kIdentTxids)
        vn::fuzz::invariant_broken();
    for (const std::string& txid : txids) {
        // Upper-case digits break the rule too, so a txid must come out in lower-case form however
        // the answer spelled it.
        if (txid.size() != 64 || !std::all_of(txid.begin(), txid.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            vn::fuzz::invariant_broken();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view rest;
    if (!vn::fuzz::split_selector(data, size, selector, rest))
        return 0;
    // The remainder lets every selector value reach a reader: 7 goes to the texts, and a remainder
    // of 4 falls to the default.
    switch (selector % 5) {
        case 0:
            scripts(rest);
            break;
        case 1:
            raw_transaction(rest);
            break;
        case 2:
            texts(rest);
            break;
        case 3:
            index_answer(rest);
            break;
        default:
            holdings_files(rest);
            break;
    }
    return 0;
}
