// Sweeps, spike and pay. The sweeps hold the wallet lock for their whole run
// (the coin refresh releases it during its requests); spike and pay leave
// the locking to the send and the resolver.
#include "node/walletcmd/sweeps_pay.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/paymail/paymail_client.h"
#include "node/core/base58.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/coin_count.h"
#include "node/wallet/coin_refresh.h"
#include "node/core/digests.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/sends.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/sweep_tx.h"

namespace vn {
namespace {

// One form of the swept key: its public key, address and hash160.
struct KeyForm {
    std::string pub_hex;
    std::string address;
    Hash160 hash160{};
};

// Fills all three members from the public key's hex: the hash160 of the decoded bytes, and from
// that hash the Base58Check address. False, with `form` untouched, when the hex decodes to
// nothing.
bool key_form_of(const std::string& pub_hex, KeyForm& form) {
    const Bytes pub = from_hex(pub_hex);
    if (pub.empty())
        return false;
    const Digest20 hash = digest_hash160(pub.data(), pub.size());
    form.pub_hex = pub_hex;
    std::copy(hash.begin(), hash.end(), form.hash160.begin());
    form.address = base58check_encode(kAddressVersion, hash.data(), hash.size());
    return true;
}

// The refusal of a sweep that found nothing to move. A listing that could
// not be read is no empty address: it is told as such, to be tried again.
std::string no_coins_text(const std::string& address, const std::string& error, bool listing_read) {
    // A failed read that reports kWalletChangedText falls through, so the user sees that text in
    // brackets after the address and not the one for an unread listing.
    if (!listing_read && error != kWalletChangedText)
        return coin_hold_text(CoinHold::listing_unread);
    return "error: no coins on " + address + (error.empty() ? "" : " (" + error + ")");
}

// The refusal when coins of the address are held back only because its
// ordinals list could not be read: a sweep moves every coin or none.
std::optional<std::string> held_back_sweep_text(const std::string& address,
                                                const std::vector<Utxo>& coins) {
    for (const Utxo& coin : coins) {
        if (ord_coin_held_back(address, coin))
            return coin_hold_text(CoinHold::ordinals_unread);
    }
    return std::nullopt;
}

// Told when the total less the fee is below 1: a total of 200 with a fee of 200 leaves 0 for the
// output and is refused, while 201 would leave 1 and go through.
std::string too_small_text(const SweepResult& r) {
    return "error: remainder too small after fee. Have " + std::to_string(r.total) + " sats, fee " +
           std::to_string(r.fee) + ".";
}

// Every outcome that begins with "success" is a success; its txid is the one
// it names, or for a bare "success" the last broadcast's.
bool sent_ok(const std::string& outcome) {
    // rfind from position 0 can match only at the start, so this is a prefix test and not a search
    // through the text.
    return outcome.rfind("success", 0) == 0;
}
std::string sent_txid(const std::string& outcome) {
    // outcome_txid wants the colon and the blank as well, so a bare "success" gives an empty
    // string here and the last broadcast's txid is taken instead.
    const std::string txid = outcome_txid(outcome);
    return txid.empty() ? last_broadcast_txid() : txid;
}

using TrelSend = std::function<std::string(const std::string&, std::int64_t, const std::string&)>;
// Returns the stored function itself, not a copy: the test hook assigns through this reference,
// and spike and pay call whatever it holds at that moment.
TrelSend& trel_send() {
    static TrelSend send = send_sats;
    return send;
}

}  // namespace

// Works from the outside key to its address, from there to the coins, and then to one transaction
// that pays the longcode. The refusals up to the empty-input check come before any transaction is
// built, and each one returns the text that trel_error_line gives back.
std::string trel_sweep_wif(const std::string& key_text) {
    WalletGuard guard(wallet_lock());
    if (!load_wallet())
        return trel_error_line("error: no Trel wallet. Create or restore first.");
    SecretString key;
    std::string parse_error;
    if (!parse_private_key(key_text, key, parse_error))
        return trel_error_line("error: " + parse_error);
    // The address of the compressed public key, even for an uncompressed WIF:
    // that is the address the wallet's keys pay to.
    KeyForm source;
    std::string pub;
    if (!pubkey_from_priv(key.view(), pub) || !key_form_of(pub, source))
        return trel_error_line("error: could not derive pubkey from key.");
    Hash160 longcode_hash{};
    const std::string longcode = trel_wallet().current_address;
    if (!address_to_hash160(longcode, longcode_hash))
        return trel_error_line("error: address decode failed.");
    // Source and target would be one address, so a sweep would only pay the coins back to where
    // they are, less the fee.
    if (source.address == longcode)
        return trel_error_line("error: that key is already this Trel longcode.");

    std::vector<Utxo> coins;
    std::string error;
    // The guard is passed in because the refresh gives the lock up while its requests run.
    // `longcode` was copied out as a string before, so it does not follow a change that another
    // thread makes in that gap.
    const bool read = refresh_address_coins(guard, source.address, coins, error);
    if (!read || coins.empty())
        return trel_error_line(no_coins_text(source.address, error, read));
    if (std::optional<std::string> held = held_back_sweep_text(source.address, coins))
        return trel_error_line(*held);
    std::vector<SpendCoin> inputs;
    // keep_reserved is false here, so a coin that a companion app reserves is swept too;
    // trel_sweep passes true and leaves such coins alone.
    append_sweep_inputs(inputs, sweepable_coins(source.address, coins, false), key.view(),
                        source.pub_hex, source.hash160);
    // `coins` was not empty, and with keep_reserved false the ordinal test is the only filter, so
    // having no inputs means that every coin was skipped as an ordinal.
    if (inputs.empty()) {
        return trel_error_line("error: only inscribed 1-sat coins on " + source.address +
                               " - left untouched.");
    }
    // The longcode's hash goes in twice: as the target of the one output, and as the change hash
    // the broadcast is given, although this transaction has no change output.
    const SweepResult r = sweep_to_hash(inputs, longcode_hash, longcode_hash);
    inputs.clear();  // each input's copy of the key wipes itself
    // The outcome text is filled only when the end is `sent`. The other two ends are therefore
    // handled first; past them an empty outcome would be reported as the error.
    if (r.end == SweepEnd::not_built)
        return trel_error_line("error: failed to build sweep transaction.");
    if (r.end == SweepEnd::too_small)
        return trel_error_line(too_small_text(r));
    if (!sent_ok(r.outcome))
        return trel_error_line(r.outcome);
    // The amount shown is what the output pays, not what the inputs held: 10000 sats in with a fee
    // of 200 is told as 9800.
    console_print("Swept " + std::to_string(r.total - r.fee) + " sats from " + source.address +
                  " into Trel. " + r.outcome + "\n" + explorer_tx_url(sent_txid(r.outcome)));
    emit_fields_line("[VN-TREL]", "sweep", sent_txid(r.outcome));
    announce_trel_paymail();
    return r.outcome;
}

// The reverse of the sweep above: the longcode is the source, the configured destination is the
// target, and the wallet's current key signs every input.
std::string trel_sweep() {
    WalletGuard guard(wallet_lock());
    if (!load_wallet())
        return trel_error_line(kNoTrelWallet);
    const std::string dest = setting_address("sweep_destination");
    Hash160 dest_hash{};
    // Both addresses are decoded before the coin refresh, so a destination that does not decode is
    // refused before a listing is asked for.
    if (!address_to_hash160(dest, dest_hash))
        return trel_error_line("error: sweep destination decode failed.");
    const std::string longcode = trel_wallet().current_address;
    Hash160 longcode_hash{};
    if (!address_to_hash160(longcode, longcode_hash))
        return trel_error_line("error: trel address decode failed.");
    if (longcode == dest)
        return trel_error_line("error: sweep dest is the Trel address.");
    std::vector<Utxo> coins;
    std::string error;
    const bool read = refresh_address_coins(guard, longcode, coins, error);
    if (!read || coins.empty())
        return trel_error_line(no_coins_text(longcode, error, read));
    if (std::optional<std::string> held = held_back_sweep_text(longcode, coins))
        return trel_error_line(*held);
    std::vector<SpendCoin> inputs;
    // The wallet's keys are first used here, past the refresh and the gaps in its lock, and the
    // lock is held while the inputs are built from them.
    const TrelWallet& w = trel_wallet();
    // Coins a companion app reserved stay where they are.
    append_sweep_inputs(inputs, sweepable_coins(longcode, coins, true), w.current_priv.view(),
                        w.current_pub, longcode_hash);
    if (inputs.empty()) {
        return trel_error_line("error: only inscribed 1-sat coins on " + longcode +
                               " - left untouched.");
    }
    // The destination gets the single output; the longcode's hash goes along only as the change
    // hash for the broadcast.
    const SweepResult r = sweep_to_hash(inputs, dest_hash, longcode_hash);
    // Drops the inputs' copies of the key before any result is reported, whichever way the sweep
    // ended.
    inputs.clear();
    if (r.end == SweepEnd::not_built)
        return trel_error_line("error: failed to build transaction.");
    if (r.end == SweepEnd::too_small)
        return trel_error_line(too_small_text(r));
    if (!sent_ok(r.outcome))
        return trel_error_line(r.outcome);
    console_print("Returned test coin to " + dest + ". " + r.outcome + "\n" +
                  explorer_tx_url(sent_txid(r.outcome)));
    emit_fields_line("[VN-TREL]", "sweep", sent_txid(r.outcome));
    return r.outcome;
}

std::string spike_record(std::int64_t now_seconds) {
    // The library's default object keeps its keys sorted, so the order written here does not
    // matter, and dump() without an argument adds no white space. For the time 5 the text is
    // {"note":"VelkoNode Trel","protocol":"ZPT-Parlo","ts":5,"type":"spike"}.
    const nlohmann::json record = {{"note", "VelkoNode Trel"},
                                   {"protocol", "ZPT-Parlo"},
                                   {"ts", now_seconds},
                                   {"type", "spike"}};
    return record.dump();
}

std::string trel_spike() {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const auto& pairs = settings().protocol_addresses;
    const auto parlo = pairs.find("parlo");
    // With no "parlo" entry the address is an empty string; it is still handed to the send, whose
    // outcome is then what the user is told.
    const std::string address = parlo == pairs.end() ? std::string() : parlo->second.current;
    const std::string outcome = trel_send()(address, 1, spike_record(now));
    if (!sent_ok(outcome))
        return trel_error_line(outcome);
    const std::string txid = sent_txid(outcome);
    console_print("Spike broadcast. " + outcome + "\n" + explorer_tx_url(txid));
    emit_fields_line("[VN-TREL]", "spike", txid);
    return outcome;
}

std::string trel_pay_send(const std::string& address, std::int64_t sats, const std::string& data) {
    return trel_send()(address, sats, data);
}

namespace {

// Holds the lock for the load alone, so trel_pay does not keep it through the lookup and the send
// that follow. A true answer speaks only for the moment of the call, as the wallet may change
// after it.
bool wallet_loads_now() {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    return load_wallet();
}

}  // namespace

void trel_pay(const std::string& destination, std::int64_t sats) {
    // Without a wallet nothing is looked up and nothing is asked.
    if (!wallet_loads_now()) {
        trel_error_line(kNoTrelWallet);
        return;
    }
    const PayDestination resolved =
        resolve_pay_destination(destination, sats, trel_paymail_address());
    // An empty address is what marks the failure; when the resolver gives no reason, the general
    // text stands in for it.
    if (resolved.address.empty()) {
        trel_error_line("error: " + (resolved.error.empty() ? "could not resolve destination."
                                                            : resolved.error));
        return;
    }
    // A name that resolves to the address 1abc is shown as "name (1abc)", so the user sees where
    // the coins went; a plain address that resolves to itself is shown once.
    const std::string shown =
        destination == resolved.address ? destination : destination + " (" + resolved.address + ")";
    // The last argument is the data of the payment, empty here, where trel_spike passes its
    // record.
    const std::string outcome = trel_pay_send(resolved.address, sats, "");
    if (!sent_ok(outcome)) {
        trel_error_line(outcome);
        return;
    }
    console_print("Sent " + std::to_string(sats) + " sats to " + shown + ". " + outcome + "\n" +
                  explorer_tx_url(last_broadcast_txid()));
    emit_fields_line("[VN-TREL]", "sent", last_broadcast_txid(), std::to_string(sats));
}

namespace testing {

void set_trel_send_for_tests(std::function<std::string(const std::string& address,
                                                       std::int64_t sats, const std::string& data)>
                                 send) {
    // Calling an empty std::function throws, so an empty argument is turned into send_sats and
    // never stored as it is.
    trel_send() = send ? std::move(send) : TrelSend(send_sats);
}

}  // namespace testing

}  // namespace vn
