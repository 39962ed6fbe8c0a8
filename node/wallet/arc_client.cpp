// ARC's broadcast and status answers. The statuses and the order of the
// checks follow ARC's TransactionResponse: another txid first, then
// refusals, then missing inputs, then the accepted statuses, which count only
// in an answer naming the transaction.
#include "node/wallet/arc_client.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "node/core/answer_forms.h"
#include "node/core/json_members.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/wallet/coins.h"
#include "node/wallet/reject_texts.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

constexpr long kArcBroadcastTimeoutSeconds = 60;
constexpr int kArcBroadcastTries = 2;
constexpr long kArcStatusTimeoutSeconds = 12;
constexpr std::size_t kMaxArcTextBytes = 200;

// One output line's worth of a remote text: CR, LF and the field separator
// made blanks and other control characters U+FFFD (clean_console_text), cut
// (on a UTF-8 boundary) to a bounded length.
std::string clean_arc_text(std::string_view text) {
    std::string out = clean_console_text(text.substr(0, kMaxArcTextBytes + 4));
    if (out.size() > kMaxArcTextBytes) {
        std::size_t cut = kMaxArcTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

// Statuses under which the network does not hold the transaction: refused,
// beaten by a spend the network saw first, or parked as an orphan. A node
// parks a transaction whose inputs it cannot find, and it cannot tell a
// parent not yet seen from a coin already spent in a block: the orphan
// state is what a send of a spent coin gets back, so it is no acceptance.
bool is_refused_status(std::string_view status) {
    return status == "REJECTED" || status == "DOUBLE_SPEND_ATTEMPTED" ||
           status == "SEEN_IN_ORPHAN_MEMPOOL";
}

}  // namespace

// Every status under which ARC holds the transaction and keeps passing it
// on. QUEUED (stored, not yet handed on) and MINED_IN_STALE_BLOCK (mined,
// then re-announced after a reorg) both end in a transaction that can still
// be mined: answering that nothing was sent would invite the user to pay
// again.
bool is_arc_accepted_status(std::string_view status) {
    static constexpr std::array<std::string_view, 11> kAccepted{"QUEUED",
                                                                "RECEIVED",
                                                                "STORED",
                                                                "ANNOUNCED_TO_NETWORK",
                                                                "REQUESTED_BY_NETWORK",
                                                                "SENT_TO_NETWORK",
                                                                "ACCEPTED_BY_NETWORK",
                                                                "SEEN_ON_NETWORK",
                                                                "MINED_IN_STALE_BLOCK",
                                                                "MINED",
                                                                "CONFIRMED"};
    for (std::string_view s : kAccepted) {
        if (s == status)
            return true;
    }
    return false;
}

namespace {

// What an answer of ARC's says about the asked transaction: its "txid"
// member, read as a txid (case folded), must name it. An answer without that
// member, with one of another kind or form, or naming another transaction
// says nothing about ours, whatever its status.
enum class ArcBinding { Ours, None, Other };

ArcBinding arc_answer_binding(const nlohmann::json& doc, std::string_view asked) {
    const auto it = doc.find("txid");
    if (it == doc.end() || !it->is_string())
        return ArcBinding::None;
    const std::optional<std::string> named = read_txid_form(it->get_ref<const std::string&>());
    if (!named)
        return ArcBinding::None;
    return same_txid_form(*named, asked) ? ArcBinding::Ours : ArcBinding::Other;
}

}  // namespace

bool is_arc_unbound_error(std::string_view error) {
    return error == kArcNoTxidText || error == kArcOtherTxidText;
}

bool arc_broadcast(const std::string& raw_hex, const std::string& local_txid, std::string& error) {
    error.clear();
    const std::string body = nlohmann::json{{"rawTx", raw_hex}}.dump();
    std::string reply;
    if (!http_post_json(settings().arc_api_base + "/v1/tx", body, reply, error,
                        kArcBroadcastTimeoutSeconds, kArcBroadcastTries))
        return false;
    nlohmann::json doc = parse_json_bounded(reply);
    if (doc.is_discarded() || !doc.is_object())
        return false;
    // The txid is the one computed here from the bytes: an answer about
    // another transaction says nothing about ours, be it a refusal or not.
    const ArcBinding binding = arc_answer_binding(doc, local_txid);
    if (binding == ArcBinding::Other) {
        error = kArcOtherTxidText;
        return false;
    }
    const std::string status = clean_arc_text(first_string_or_empty(doc, {"txStatus"}));
    const std::string extra = clean_arc_text(first_string_or_empty(doc, {"extraInfo"}));
    if (is_refused_status(status)) {
        error = status;
        if (!extra.empty() && extra != status)
            error += ": " + extra;
        return false;
    }
    if (is_missing_inputs_error(extra)) {
        error = extra;
        return false;
    }
    if (is_arc_accepted_status(status)) {
        // Taken only when the answer names this very transaction: a status
        // without it is no proof the network holds it.
        if (binding == ArcBinding::Ours)
            return true;
        error = kArcNoTxidText;
        return false;
    }
    error = !extra.empty() ? extra : !status.empty() ? status : "broadcast did not confirm";
    return false;
}

std::string arc_tx_status(const std::string& txid) {
    if (!is_txid_hex(txid))
        return {};
    std::string body, error;
    if (!http_get(settings().arc_api_base + "/v1/tx/" + txid, body, error,
                  kArcStatusTimeoutSeconds))
        return {};
    // Only the status member counts: a reply's other texts (extraInfo, a
    // competing txid's story) may name any status word. And only in an
    // answer about the asked transaction: another's refusal is no refusal
    // of ours, and reading it as one would call a payment that went out
    // unsent.
    nlohmann::json doc = parse_json_bounded(body);
    if (doc.is_discarded() || !doc.is_object() || arc_answer_binding(doc, txid) != ArcBinding::Ours)
        return {};
    return clean_arc_text(first_string_or_empty(doc, {"txStatus"}));
}

}  // namespace vn
