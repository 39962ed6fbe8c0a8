// The built-in settings of VNS: protocol addresses, service endpoints, the
// operator's domains, handle pairs, fees. Compiled-in defaults; the JSON file
// named by VN_SETTINGS_FILE may override any of them at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vn {

// The two addresses of one protocol role: written to and read (current), and
// only read by history scans and the kind lookup (legacy; may be empty).
struct ProtocolAddressPair {
    std::string current;
    std::string legacy;
};

// One row of the arcade table: a game and its three addresses. The first
// and third are the game's house oracles.
struct ArcadeGame {
    std::string game_id;
    std::string title;
    std::string kind;
    std::array<std::string, 3> addresses;
};

// One SRV record that the paymail client's SRV step answers for a domain in
// place of DNS (tests only; see Settings::test_srv_records).
struct TestSrvRecord {
    std::string domain;  // the paymail domain whose "_bsvalias._tcp." record this is
    int priority = 0;
    int weight = 0;
    int port = 0;
    std::string target;
};

struct Settings {
    // By kind word: "parlo", "dm", "admin", "ban", "join", "leave".
    std::map<std::string, ProtocolAddressPair, std::less<>> protocol_addresses;
    std::string channel_lock_address;  // kind word "chlock"

    std::string woc_api_base;  // WhatsOnChain origin + "/v1/bsv/main"
    std::string woc_api_key;   // "mainnet_" + 32 hex digits; sent as the "token" header
    std::string woc_explorer_host;  // host of the explorer's transaction pages ("/tx/<txid>")
    std::string arc_api_base;  // ARC origin (broadcast "/v1/tx", status "/v1/tx/<txid>")
    std::string junglebus_origin;         // JungleBus REST origin
    std::string junglebus_websocket_url;  // live feed (Centrifugo protocol)
    std::vector<std::string> junglebus_subscription_ids;  // ids 1..6 (64 hex digits each)
    std::string ordinals_api_base;        // 1Sat Ordinals origin + "/api"
    // Token id of the operator's own BSV-20 token (64 hex digits + "_0"),
    // shown under its built-in name.
    std::string own_token_origin;
    std::int64_t watch_poll_ms = 2000;    // pause between two polls of an address watcher

    std::string operator_origin;       // the operator's service host (submit, Virodu Dozad "/oi", PKI)
    std::string operator_domain;       // host name of that service
    std::string operator_pin_address;  // address the host name is pinned to; empty: ordinary DNS
    std::string paymail_domain;        // domain of the users' paymail addresses
    std::string update_page_url;       // VelkoNode's download page, named in the update notice
    std::string report_recipient;      // handle whose encryption key reports are sealed to
    // The wallet program, started by the connect handshake from this absolute
    // path only (empty: never started); and how long the handshake waits for
    // its answer, in milliseconds (polled every 500 ms).
    std::string wallet_program_path;
    std::int64_t connect_wait_ms = 60000;

    // The local paymail host listens on 127.0.0.1 at this port; 0 lets the
    // system pick a free one (tests that start several nodes). Its base URL is
    // "https://127.0.0.1:" + the port it bound (paymail_stub_port()).
    int local_paymail_port = 25443;

    // Test-only network overrides, empty by default (then the real resolver
    // and the system trust store are used). connect_to: libcurl CONNECT_TO
    // entries "host:port:127.0.0.1:port" (loopback targets only) applied to
    // every request; extra_ca_file: a PEM file of CAs trusted beside the
    // system store; srv_records: the SRV answers of the paymail client (while
    // any of these test settings is set, DNS is not asked for SRV records).
    std::vector<std::string> test_connect_to;
    std::string test_extra_ca_file;
    std::vector<TestSrvRecord> test_srv_records;
    // allow_private_fetch: the GUI's previews and avatars may reach loopback
    // and private addresses (tests against a local server only; never on by
    // default).
    bool test_allow_private_fetch = false;

    std::vector<std::pair<std::string, std::string>> own_handle_pairs;
    std::string user_agent;
    std::string wallet_user_agent;  // sent by the wallet core's HTTP helpers
    std::vector<ArcadeGame> arcade_games;
    // Label whose SHA-256 is the key of sealed channel texts and names. Every
    // node must share it, so sealing hides text from casual readers only.
    std::string seal_label;
    // The sealed oracle cache files: their first line and the "v" of the
    // document inside. Files written under other values are not read.
    std::string oracle_file_magic;
    std::int64_t oracle_file_version = 4;
    // Label whose SHA-256 is the key of the encrypted art tags in inscription
    // metadata; tags written by other programs open only under the same label.
    std::string art_tag_label;
    // Label whose SHA-256 wraps the token id of channel lock records. Every
    // node must share it to read others' locks: it hides the id from casual
    // readers of the chain only.
    std::string lock_wrap_label;
    // The operator lookups: handles allowed to ask (compared cleaned and
    // lower-cased) and the channel, lower-cased, they must be in.
    std::vector<std::string> operator_handles;
    std::string operator_channel;
    std::string game_record_protocol;  // "protocol" of the profile-save game record
    std::string game_record_note;      // its "note"

    // Other built-in addresses by name (report fee, report oracle, ...).
    std::map<std::string, std::string, std::less<>> addresses;
    // Fee amounts in satoshis by name.
    std::map<std::string, std::int64_t, std::less<>> fees_sats;
};

// The settings in force. Written only at start-up, before any thread starts.
const Settings& settings();

// Looks up a named built-in address / fee; empty text or -1 when unknown.
std::string setting_address(std::string_view name);
std::int64_t setting_fee_sats(std::string_view name);

// Applies the file named by VN_SETTINGS_FILE, when that variable is set and not
// empty. False with a message (naming the file) when the file cannot be read,
// is not JSON, names an unknown setting or gives a value of the wrong type; the
// settings in force are then unchanged.
bool load_settings_from_environment(std::string& error);

// Applies overrides given as JSON text on top of the compiled-in defaults.
bool apply_settings_json(std::string_view json_text, std::string& error);

// The compiled-in defaults as JSON (keys sorted), for documentation and tests.
std::string default_settings_json();

namespace testing {
void reset_settings_for_tests();
}  // namespace testing

}  // namespace vn
