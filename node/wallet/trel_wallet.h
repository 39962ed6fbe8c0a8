// The one in-memory wallet of VNS (`TrelWallet`), with its owned-ordinal and
// contact entries. Guarded by the wallet lock (wallet_state.h): every access
// to trel_wallet() happens with wallet_lock() held.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "node/core/secret.h"

namespace vn {

// One owned ordinal or token holding of the wallet file.
struct LocalOrd {
    std::string origin;  // origin outpoint; entries without it are not kept
    std::string txid;    // transaction that holds it now
    std::uint32_t vout = 0;
    std::string type;  // content type, e.g. "application/bsv-20"
    std::string address;
    std::string name;
    std::string icon;
    std::string amt;  // token amount, decimal text
    std::string dec;  // token decimals, decimal text
    std::string token_id;
    bool hidden = false;
    bool created = false;
};

// A pay contact of the wallet file: a destination in normal form and a note
// of at most 80 bytes.
struct WalletContact {
    std::string dest;
    std::string note;
};

constexpr std::size_t kAccountCount = 6;  // accounts 0..5 of m/44'/236'/a'

struct TrelWallet {
    TrelWallet() = default;
    TrelWallet(const TrelWallet&) = delete;
    TrelWallet& operator=(const TrelWallet&) = delete;

    std::string wallet_id;  // registry id of the selected wallet; empty: none
    bool hd = false;        // words-based wallet (else a legacy single key)
    bool backup = false;

    SecretString mnemonic;  // the twelve words exactly as stored
    SecretArray<64> seed;
    bool seed_valid = false;
    SecretArray<32> master_key;
    SecretArray<32> master_chain_code;
    bool master_valid = false;

    // Highest receive index in use on each account's external chain.
    std::array<std::uint32_t, kAccountCount> recv{};
    std::uint32_t show = 0;  // index of the current address on account 1, <= recv[1]
    // First index the used-index discovery looks at next (0: from recv[1] + 1).
    std::uint32_t next_scan_index = 0;

    // The current key: m/44'/236'/1'/0/show, or the legacy file's key. Its
    // address is the wallet's "longcode".
    SecretString current_priv;  // 64 hex digits
    std::string current_pub;    // 66 hex digits
    std::string current_address;

    std::string identity_pub;  // m/44'/236'/100'/0/0
    std::string identity_address;

    std::string paymail_alias;
    std::string ord_avatar;
    std::vector<LocalOrd> owned_ords;
    std::vector<WalletContact> contacts;

    std::int64_t cached_balance = -1;  // sats of the current address; -1: no value

    // Changes whenever the loaded wallet is replaced; long operations compare
    // it after each network phase. Read without the lock.
    std::atomic<std::uint32_t> generation{0};
};

// The process-wide wallet state. Caller holds wallet_lock().
TrelWallet& trel_wallet();

// The selected wallet id, read under the wallet lock (other threads set it).
std::string selected_wallet_id();

// Empties everything loaded from a wallet file (keys, words, seed and master
// caches wiped; counters, alias, avatar, ordinals, contacts cleared). The
// wallet id, the generation and the cached balance stay. Caller holds the lock.
void clear_loaded_wallet(TrelWallet& wallet);

}  // namespace vn
