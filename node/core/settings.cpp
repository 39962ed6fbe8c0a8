// Compiled-in settings and their JSON override file.
#include "node/core/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "node/core/json_parse.h"

namespace vn {
namespace {

using nlohmann::json;

// Every setting with its default. A settings file may give any subset of these
// keys; a key that is not here is refused, so a misspelt setting is noticed.
const json& defaults() {
    // Parsed on the first call and kept for the whole run. The text is also the schema for
    // overrides: merge_checked takes the permitted keys and the type of each value from here. An
    // empty string or empty array therefore still matters, since it fixes the type an override
    // must have, and writing 2000 as 2000.0 would make integer overrides fail.
    static const json d = json::parse(R"({
  "protocol_addresses": {
    "parlo": {"current": "1DXys1MVJtRNCPaC1v9jNWEqAjNqz9gC4w", "legacy": "1EHzbQV9uepuv45zoq1zPMs6E3peW4agTw"},
    "dm":    {"current": "1PPbkW6WGYFfYYVCfGoy2Q62GZYNGSe5zK", "legacy": "18WTEK6YezSR3GBvP2RiB9PNPfuMzKpWpH"},
    "admin": {"current": "1Bq4wENtkS1jQFwThMBy8S6xLKLARUwa1i", "legacy": "18vmKJzyJQ1A7HL7APTkjsLPNe9K5bdDg"},
    "ban":   {"current": "1Gt5o3b7QZxPEPpGQFZaJSZgE65PFvBqJq", "legacy": "1DAPo7rTP14E16JcPemMmMJx55BV6uvarD"},
    "join":  {"current": "1GCm61SdycfrPpkXF7sWzvmv2oVr4BkiF1", "legacy": "1LtPw53UEEZYk6hxaZLahMy4uEKSFraJ1f"},
    "leave": {"current": "13ozsWxrcUuDphKNk73SodqG76sapmoPaq", "legacy": "1DTsibKgxikShwGGbnDWNSAncF9UqmRUWY"}
  },
  "channel_lock_address": "12yV4cA5mvqRUuPFsxzD64YLcvR86oQ6X4",
  "whatsonchain": {
    "api_base": "https://api.whatsonchain.com/v1/bsv/main",
    "api_key": "mainnet_dc5fcc8845a5e927452195790d1862bf",
    "explorer_host": "whatsonchain.com"
  },
  "arc": {"api_base": "https://arc.gorillapool.io"},
  "junglebus": {
    "origin": "https://junglebus.gorillapool.io",
    "websocket_url": "wss://junglebus.gorillapool.io/connection/websocket",
    "subscription_ids": [
      "4b3e2b7dbfa72b8266a53b7a4ccfe72ba07e8be03510a715dab94dfc3b3c189c",
      "5f46950e7a0e7ded01a58815c8bc47a9a2710612f86ec4c76a1052c8fca11917",
      "a02ffeb58ee02befa0584d4e110f6d62643fb7b83013eee47c8dbfa64e0b1483",
      "4efd7ec9ab60c48a8d4698620b713fa4c2093546efdcf0c3153b5d02bf7e1521",
      "bd48c43c0b303c69c5288207830ea44bfbf08fc43b7f3742bb429a6c5174b709",
      "0179f9e0929303504cc5b938d806c5fea4196379be914c0d4932dfefedc84ed2"
    ]
  },
  "ordinals": {
    "api_base": "https://ordinals.gorillapool.io/api",
    "own_token_origin": "bfe7faf471935ed0dadc07215f8deb8dace3709a9c4b5488938205c79a9c4a30_0"
  },
  "chain_feed": {"watch_poll_ms": 2000},
  "operator": {
    "origin": "https://velkonode.io",
    "domain": "velkonode.io",
    "pin_address": "",
    "paymail_domain": "velkonode.io",
    "update_page": "https://velkonode.io/download",
    "report_recipient": "velkonode"
  },
  "wallet_program": {"path": "", "connect_wait_ms": 60000},
  "local_paymail": {"port": 25443},
  "test_network": {"connect_to": [], "extra_ca_file": "", "srv_records": [],
                   "allow_private_fetch": false},
  "own_handle_pairs": [["velko", "velkonode"]],
  "user_agent": "VelkoNode/1.0",
  "wallet_user_agent": "VelkoNode-Trel/0.1",
  "arcade_games": [
    {"game": "dice", "title": "Dice", "kind": "dice",
     "addresses": ["1HudVyJiJ3SrtppnwqqYqP2fEW3Ddi9cbH", "1HBLjeCVCFwamxo82ZfvsHxeaGYGuhDP8b", "1ArXFkoUnm9m3H6nCJ7dL2Tt53n2xysqzq"]},
    {"game": "slots", "title": "Slots", "kind": "slots",
     "addresses": ["1NQGt9Jzgo6t9VWTHY8oWUV1WYnMTBR9H6", "1RsuJz8ddhzKFoQaBajxF8pvS6GA6gN4K", "18wnW24J1moRbErv7EPgmcJTCn76H99W4C"]},
    {"game": "racer", "title": "Racer", "kind": "race",
     "addresses": ["1AbkjxKvKc2ZYVh93RBmU9ztRG7ReERcPQ", "12wpjw1vXAPQHk4NGtk1UoV2qMk697CLEd", "1BGSU5M2SYR1oKkQ9kExKSLCxcX3hVV6iD"]}
  ],
  "seal_label": "VelkoNode-seal-key-1",
  "oracle_files": {"magic": "VNORACLE1", "version": 4},
  "art_tag_label": "VelkoArtTag-1",
  "lock_wrap_label": "VelkoNode-chlock-wrap-1",
  "operator_lookups": {"handles": ["velko", "velkonode"], "channel": "velko"},
  "game_record": {"protocol": "Zeqo", "note": "The Hollow Lantern"},
  "addresses": {
    "report_fee": "1Fto9aG2C8GSZDnreKdb1feZyHAL4WtNEc",
    "report_oracle": "1NQtRuXTqqSGTP5KvvbokwSq5dLKoGFNpu",
    "identity_watch": "1PLCKcuXm8vgxcLXkk6eoPRX5AocX2s7RX",
    "game": "1FkUmbk2eNc1UYY639shr3DfefEFUENNiX",
    "house": "1LRijz2UiDY8Tm98Y6s3wAe6JRpoErCHud",
    "fee": "1Ma2u3CbBC6RQNLxqGqnZcHtUGqgYtAdG3",
    "profile_save_fee": "1Ma2u3CbBC6RQNLxqGqnZcHtUGqgYtAdG3",
    "sweep_destination": "17xUPZvcKAxUZw5RasDAbdEbj43CGoHm7z"
  },
  "fees_sats": {
    "report": 1000
  }
})");
    return d;
}

// The parser stores 5 as an unsigned and -5 as a signed integer, which are different types to the
// library, so plain type equality would refuse a negative override of a positive default. Integers
// thus match each other whatever their sign, while 5 and 5.0 do not match.
bool same_kind(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) return a.is_number_integer() == b.is_number_integer();
    return a.type() == b.type();
}

// Merges override into base; only keys the defaults know, with the same type.
bool merge_checked(json& base, const json& over, const std::string& path, std::string& error) {
    for (auto it = over.begin(); it != over.end(); ++it) {
        // Builds the dotted name used in messages: the top level has an empty path and gives
        // "operator", the level below gives "operator.domain".
        std::string key_path = path.empty() ? it.key() : path + "." + it.key();
        auto found = base.find(it.key());
        if (found == base.end()) {
            error = "unknown setting \"" + key_path + "\"";
            return false;
        }
        // Besides refusing mistyped values, this ensures that the recursion below gets two
        // objects.
        if (!same_kind(*found, it.value())) {
            error = "setting \"" + key_path + "\" has the wrong type";
            return false;
        }
        // Objects merge member by member, so {"operator": {"domain": "x"}} leaves the other
        // operator settings at their defaults. Anything else, arrays included, is replaced whole,
        // and the elements of an array are not checked until settings_from_json reads them. A
        // failure can leave base partly merged, so the caller has to drop it.
        if (found->is_object()) {
            if (!merge_checked(*found, it.value(), key_path, error)) return false;
        } else {
            *found = it.value();
        }
    }
    return true;
}

// A CONNECT_TO entry "host:port:address:port" whose address is loopback (an
// empty host stands for every host on that port).
bool loopback_connect_to(const std::string& entry) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = entry.find(':', start)) != std::string::npos;
         start = colon + 1)
        parts.push_back(entry.substr(start, colon - start));
    parts.push_back(entry.substr(start));
    // An IPv6 address such as ::1 brings colons of its own, so it yields more than four parts and
    // is refused.
    return parts.size() == 4 && !parts[1].empty() && !parts[3].empty() &&
           (parts[2] == "127.0.0.1" || parts[2] == "localhost");
}

bool read_test_network(const json& t, Settings& s, std::string& error) {
    s.test_connect_to = t.at("connect_to").get<std::vector<std::string>>();
    // One entry that leads off this machine makes the whole settings document fail, not just that
    // entry.
    for (const std::string& entry : s.test_connect_to) {
        if (!loopback_connect_to(entry)) {
            error = "setting \"test_network.connect_to\" takes host:port:127.0.0.1:port entries";
            return false;
        }
    }
    s.test_extra_ca_file = t.at("extra_ca_file").get<std::string>();
    s.test_allow_private_fetch = t.at("allow_private_fetch").get<bool>();
    // The default list is empty, so the merge could not check the rows. A missing or mistyped
    // field throws here and is caught in settings_from_json.
    for (const json& row : t.at("srv_records")) {
        s.test_srv_records.push_back({row.at("domain").get<std::string>(),
                                      row.at("priority").get<int>(), row.at("weight").get<int>(),
                                      row.at("port").get<int>(),
                                      row.at("target").get<std::string>()});
    }
    return true;
}

// Copies a complete document, either the defaults or the defaults with an override merged in, into
// the typed Settings. It needs a fresh s, because several lists are appended to and the maps are
// added to. When it answers false, s may be half filled and must be thrown away.
bool settings_from_json(const json& j, Settings& s, std::string& error) {
    try {
        for (auto& [kind, pair] : j.at("protocol_addresses").items()) {
            // An override may name just "current" or just "legacy"; the merge has already filled
            // in the other from the defaults.
            s.protocol_addresses[kind] = {pair.at("current").get<std::string>(),
                                          pair.at("legacy").get<std::string>()};
        }
        s.channel_lock_address = j.at("channel_lock_address").get<std::string>();
        s.woc_api_base = j.at("whatsonchain").at("api_base").get<std::string>();
        s.woc_api_key = j.at("whatsonchain").at("api_key").get<std::string>();
        s.woc_explorer_host = j.at("whatsonchain").at("explorer_host").get<std::string>();
        s.arc_api_base = j.at("arc").at("api_base").get<std::string>();
        s.junglebus_origin = j.at("junglebus").at("origin").get<std::string>();
        s.junglebus_websocket_url = j.at("junglebus").at("websocket_url").get<std::string>();
        s.junglebus_subscription_ids = j.at("junglebus").at("subscription_ids").get<std::vector<std::string>>();
        s.ordinals_api_base = j.at("ordinals").at("api_base").get<std::string>();
        s.own_token_origin = j.at("ordinals").at("own_token_origin").get<std::string>();
        s.watch_poll_ms = j.at("chain_feed").at("watch_poll_ms").get<std::int64_t>();
        const json& op = j.at("operator");
        s.operator_origin = op.at("origin").get<std::string>();
        s.operator_domain = op.at("domain").get<std::string>();
        s.operator_pin_address = op.at("pin_address").get<std::string>();
        s.paymail_domain = op.at("paymail_domain").get<std::string>();
        s.update_page_url = op.at("update_page").get<std::string>();
        s.report_recipient = op.at("report_recipient").get<std::string>();
        for (const json& pair : j.at("own_handle_pairs")) {
            // Checked by hand because indexing a constant array past its end with [] is undefined
            // behaviour and throws nothing for the handler below to catch.
            if (!pair.is_array() || pair.size() != 2) {
                error = "setting \"own_handle_pairs\" must hold pairs of two handles";
                return false;
            }
            s.own_handle_pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        s.user_agent = j.at("user_agent").get<std::string>();
        s.wallet_user_agent = j.at("wallet_user_agent").get<std::string>();
        for (const json& row : j.at("arcade_games")) {
            // The array conversion needs three addresses; a row with fewer throws and is reported
            // as a bad setting value.
            s.arcade_games.push_back({row.at("game").get<std::string>(), row.at("title").get<std::string>(),
                                      row.at("kind").get<std::string>(),
                                      row.at("addresses").get<std::array<std::string, 3>>()});
        }
        s.seal_label = j.at("seal_label").get<std::string>();
        s.oracle_file_magic = j.at("oracle_files").at("magic").get<std::string>();
        s.oracle_file_version = j.at("oracle_files").at("version").get<std::int64_t>();
        s.art_tag_label = j.at("art_tag_label").get<std::string>();
        s.lock_wrap_label = j.at("lock_wrap_label").get<std::string>();
        s.operator_handles =
            j.at("operator_lookups").at("handles").get<std::vector<std::string>>();
        s.operator_channel = j.at("operator_lookups").at("channel").get<std::string>();
        s.game_record_protocol = j.at("game_record").at("protocol").get<std::string>();
        s.game_record_note = j.at("game_record").at("note").get<std::string>();
        s.wallet_program_path = j.at("wallet_program").at("path").get<std::string>();
        s.connect_wait_ms = j.at("wallet_program").at("connect_wait_ms").get<std::int64_t>();
        s.local_paymail_port = j.at("local_paymail").at("port").get<int>();
        // The merge only proved that this is an integer. Zero is accepted, while 70000 or -1 is
        // refused.
        if (s.local_paymail_port < 0 || s.local_paymail_port > 65535) {
            error = "setting \"local_paymail.port\" must be 0 to 65535";
            return false;
        }
        if (!read_test_network(j.at("test_network"), s, error))
            return false;
        // The names become the lookup keys of setting_address and setting_fee_sats. Since the
        // merge refuses unknown keys, a settings file can change these entries but cannot add new
        // ones.
        for (auto& [name, v] : j.at("addresses").items()) s.addresses[name] = v.get<std::string>();
        for (auto& [name, v] : j.at("fees_sats").items()) s.fees_sats[name] = v.get<std::int64_t>();
    } catch (const json::exception& e) {
        // Reached mostly through array contents, which the merge does not look into, such as a
        // number among the subscription ids.
        error = std::string("bad setting value: ") + e.what();
        return false;
    }
    return true;
}

// The single live Settings object, filled from the defaults on first use and never freed. Later
// changes move new contents into this same object, so a reference from settings() stays bound and
// sees the new values. Nothing locks it, so changes belong before other threads start reading.
Settings& current() {
    static Settings* s = [] {
        auto* fresh = new Settings();
        std::string ignored;
        settings_from_json(defaults(), *fresh, ignored);
        return fresh;
    }();
    return *s;
}

}  // namespace

const Settings& settings() { return current(); }

std::string setting_address(std::string_view name) {
    auto it = settings().addresses.find(name);
    // Empty text can mean an unknown name or an address that a settings file set to "".
    return it == settings().addresses.end() ? std::string() : it->second;
}

std::int64_t setting_fee_sats(std::string_view name) {
    auto it = settings().fees_sats.find(name);
    // -1 marks an unknown name, because 0 is a possible fee: with the defaults "report" gives 1000
    // and any other name gives -1.
    return it == settings().fees_sats.end() ? -1 : it->second;
}

// Works on copies and replaces the live settings as the last step, so every failure leaves them as
// they were.
bool apply_settings_json(std::string_view json_text, std::string& error) {
    json over = parse_json_bounded(json_text);
    if (over.is_discarded() || !over.is_object()) {
        error = "not a JSON object";
        return false;
    }
    // Starts from the defaults and not from the current settings, so a second call does not build
    // on the first: overrides it does not repeat fall back to their defaults.
    json merged = defaults();
    if (!merge_checked(merged, over, "", error)) return false;
    Settings fresh;
    if (!settings_from_json(merged, fresh, error)) return false;
    current() = std::move(fresh);
    return true;
}

bool load_settings_from_environment(std::string& error) {
    const char* path = std::getenv("VN_SETTINGS_FILE");
    // No settings file is a normal case: the defaults stay in force and the call succeeds.
    if (path == nullptr || *path == '\0') return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot read settings file ") + path;
        return false;
    }
    std::ostringstream text;
    // An empty file gives empty text, which is refused as not a JSON object; a file without
    // overrides must hold {}.
    text << in.rdbuf();
    std::string why;
    if (!apply_settings_json(text.str(), why)) {
        // Puts the path before the reason, as in: settings file s.json: unknown setting "x".
        error = std::string("settings file ") + path + ": " + why;
        return false;
    }
    return true;
}

// Gives the compiled-in values, indented by two spaces, even when a settings file has been
// applied.
std::string default_settings_json() { return defaults().dump(2); }

namespace testing {
void reset_settings_for_tests() {
    Settings fresh;
    std::string ignored;
    settings_from_json(defaults(), fresh, ignored);
    // Moves into the existing object, so references that callers already hold remain valid.
    current() = std::move(fresh);
}
}  // namespace testing

}  // namespace vn
