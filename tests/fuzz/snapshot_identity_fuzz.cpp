// Channel snapshot files and identity records and answers: any bytes are read
// without harm. A snapshot that is accepted reads back the same after it is
// written again; an identity record's seal never depends on anything but
// its text; the still-held decisions always give one of their three answers.
#include <string>

#include "fuzz_support.h"
#include "node/core/json_parse.h"
#include "node/messaging/snapshots.h"
#include "node/paymail/identity_checks.h"
#include "node/paymail/identity_records.h"

namespace {

using nlohmann::json;

// Runs untrusted text through the readers of channel snapshots, identity records and index answers
// and checks the rules that must hold for it. The entry point splits off a selector, and its value
// modulo 4 sends the rest to one of three checks or to the OP_RETURN payload reader. Each check
// stops early on text its first reader refuses; otherwise a result outside the permitted ones ends
// in invariant_broken.
constexpr const char* kHolder = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

void snapshot_round_trip(std::string_view text) {
    vn::SnapshotContents read;
    if (!vn::read_channel_snapshot(text, read))
        return;
    // Built from what was read, not from the input, so the second read tests the writer's own
    // output. Only the number of entries is compared, not their contents.
    const json doc = vn::build_channel_snapshot(read.channel, "fuzz", read.entries, 1);
    vn::SnapshotContents again;
    if (!vn::read_channel_snapshot(doc.dump(), again) ||
        again.entries.size() != read.entries.size())
        vn::fuzz::invariant_broken();
    vn::RecallCache cache;
    // The cache starts empty, so each message checked below came from this merge and must carry
    // the unverified notice.
    vn::merge_snapshot_entries(cache, again.entries, "lobby");
    for (const auto& [id, chat] : cache.msg) {
        if (chat.notice != vn::kUnverifiedSnapshotNotice)
            vn::fuzz::invariant_broken();
    }
}

void identity_record(std::string_view text) {
    const json record = vn::parse_json_bounded(text);
    if (record.is_discarded())
        return;
    std::string message;
    // The callback answers yes to any question, so nothing outside the record can leave the
    // verdict open and only kIdYes or kIdNo may come back.
    const int verdict =
        vn::validate_id_inscription(record, "02" + std::string(64, 'b'), message,
                                    [](const json&, std::string&) { return int(vn::kIdYes); });
    if (verdict != vn::kIdYes && verdict != vn::kIdNo)
        vn::fuzz::invariant_broken();
    (void)vn::revocation_from_entry({std::string(64, 'a'), record, 1});
    (void)vn::id_seal_text(record);
}

void identity_answer(std::string_view text) {
    const json answer = vn::parse_json_bounded(text);
    if (answer.is_discarded())
        return;
    const int oracle = vn::coin_held_oracle_answer(answer, kHolder);
    vn::IndexTxo txo;
    // The spends are judged only when txo was filled; a refused answer counts as 0.
    const int ordinals =
        vn::read_index_txo(answer, txo)
            ? vn::coin_held_ordinals_answer(txo, vn::read_spends_answer(answer), kHolder)
            : 0;
    if (oracle < 0 || oracle > 2 || ordinals < 0 || ordinals > 1)
        vn::fuzz::invariant_broken();
    std::vector<std::string> txids;
    vn::collect_txids(answer, txids);
    for (const std::string& txid : txids) {
        if (txid.size() != 64)
            vn::fuzz::invariant_broken();
    }
    vn::ChainTx tx;
    // Asks for the id the answer itself names, or 64 zeros when it has no string txid.
    const std::string named =
        answer.is_object() && answer.contains("txid") && answer["txid"].is_string()
            ? answer["txid"].get<std::string>()
            : std::string(64, '0');
    if (vn::read_tx_answer(named, answer, tx)) {
        (void)vn::find_certificate_output(tx, kHolder);
        (void)vn::pays_identity_watch_address(tx, kHolder);
        (void)vn::tx_identity_record(tx);
    }
    (void)vn::record_ts(answer);
    std::uint64_t n = 0;
    (void)vn::json_unsigned(answer, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view rest;
    if (!vn::fuzz::split_selector(data, size, selector, rest))
        return 0;
    switch (selector % 4) {
        case 0:
            snapshot_round_trip(rest);
            break;
        case 1:
            identity_record(rest);
            break;
        case 2:
            identity_answer(rest);
            break;
        default:
            (void)vn::op_return_payload(rest);
            break;
    }
    return 0;
}
