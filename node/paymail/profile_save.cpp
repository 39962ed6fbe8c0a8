// Profile save and load. A save pays 1000 sats to the profile-save fee address
// with the profile's HMAC in the transaction's record, then writes the
// encrypted file; the load recomputes the HMAC and finds it in that
// transaction before it applies anything. A paid save whose file could not be
// written keeps its text, HMAC and txid, so the next "save" writes it without
// paying again.
#include "node/paymail/profile_save.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "node/channels/channel_state.h"
#include "node/core/autopay_notice.h"
#include "node/core/console_colours.h"
#include "node/core/data_dir.h"
#include "node/core/hash_hex.h"
#include "node/core/http_client.h"
#include "node/core/json_parse.h"
#include "node/core/profile_key.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/coins.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
#include "node/wallet/wallet_state.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// Ties a profile to a paid transaction on save and refuses to apply it on load unless that tie
// holds. Saving runs prepare_profile, then the payment, then save_profile_file, passing text, HMAC
// and txid along in one shared ProfileSaveState. Loading goes from the cheapest check to the
// dearest: file form, key, local HMAC, values, and last the network lookup. The state also carries
// the reserved counter from a load to the next save.
constexpr std::int64_t kProfileSaveSats = 1000;
constexpr int kChainTries = 6;
// Six tries have five pauses between them, so a check that never succeeds spends 7.5 s waiting, on
// top of the requests.
constexpr int kChainPauseMs = 1500;
constexpr long kChainTimeoutSeconds = 12;

// Touched only on the command thread.
struct ProfileSaveState {
    std::string plaintext;
    std::string hmac_hex;
    std::string save_txid;
    // Stays 2 until a loaded profile replaces it; saves write it back unchanged.
    std::int32_t reserved_counter = 2;
    // A paid save whose file was not written: its text (HMAC and txid are the
    // ones above), written by the next "save" without a second payment.
    std::string unwritten_text;
};

ProfileSaveState& save_state() {
    static ProfileSaveState state;
    return state;
}

// An empty function means the real sleep in pause_ms.
std::function<void(int)>& sleeper() {
    static std::function<void(int)> fn;
    return fn;
}

void pause_ms(int ms) {
    if (sleeper())
        sleeper()(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void say_red(const std::string& text) {
    write_out_locked(std::string(kErrorColour) + text + std::string(kReset));
}

// The key, or null after printing its error (with `then` after it).
const SecretBytes* usable_key(const std::string& then, bool red) {
    // The returned pointer refers to the stored key, so the caller does not own it. Red output
    // puts a line break between the error and `then`, while plain output joins them directly,
    // which is why load_profile passes a text that begins with its own break.
    const ProfileKey& key = profile_hmac_key();
    if (key.key.size() == 32)
        return &key.key;
    const std::string error = key.error.empty() ? "No profile HMAC key is available." : key.error;
    if (red)
        say_red(error + "\n" + then);
    else
        write_out_locked(error + then);
    return nullptr;
}

// The result is later compared as text with the file and the chain record, so the letter case of
// the hex digits matters.
std::string profile_hmac_hex(const SecretBytes& key, std::string_view text) {
    const auto mac = hmac_sha256(key.bytes(), Bytes(text.begin(), text.end()));
    return bytes_to_hex(mac.data(), mac.size());
}

// Every byte is compared and the differences are gathered with OR, so the time taken does not show
// where the first mismatch lies. Only a length difference ends early.
bool same_text_timing_safe(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

// A person at a console gets the coloured text; a program reading the output gets the tag instead.
void report_saved() {
    if (stdout_is_console())
        write_out_locked(std::string(kSuccessColour) + "Profile saved.\n" + std::string(kReset));
    else
        emit_tag_line("[VN-SAVE-DONE]");
}

// Writes the paid profile; on failure keeps it for the next "save".
bool write_paid_profile(ProfileSaveState& s) {
    if (save_profile_file(s.plaintext, s.hmac_hex, s.save_txid)) {
        // Without this, a later save of the same text would pass for the unwritten one in
        // pay_and_write and skip its payment.
        s.unwritten_text.clear();
        report_saved();
        return true;
    }
    s.unwritten_text = s.plaintext;
    say_red("The fee was paid (transaction " + s.save_txid +
            ") but the profile file could not be written. Type \"save\" again to write it "
            "without paying again.\n");
    return false;
}

// 2 paid and written, 1 not paid, 0 paid but not written.
int pay_and_write(const std::string& destination) {
    ProfileSaveState& s = save_state();
    // Comes before the payment, so an unnamed channel or a missing key costs no fee.
    if (prepare_profile() != 0) {
        say_red("Failed to prepare profile data.\n");
        return 1;
    }
    // The earlier payment is reused only if the text just prepared equals the unwritten one. A
    // changed alias, channel, Auto Pay mode or counter gives another HMAC, which the old
    // transaction does not carry, so that save pays anew.
    if (!s.unwritten_text.empty() && s.unwritten_text == s.plaintext && !s.save_txid.empty())
        return write_paid_profile(s) ? 2 : 0;
    // Set before the gate runs; save_profile_command turns it off again whatever the outcome.
    pending_channel_record().profile_save = kModeOn;
    const std::string result =
        payment_gate(destination, kProfileSaveSats, "Profile save", s.hmac_hex);
    // Only the start of the result is tested, so any text that begins with "success" counts as
    // paid.
    if (result.size() < 7 || result.rfind("success", 0) != 0) {
        write_out_locked("\nResult: " + result + "\n");
        write_out_locked("\nFalling back to manual payment...\n");
        return 1;
    }
    const std::string txid = last_broadcast_txid();
    // Cleared once read, so a later save cannot take this transaction for its own.
    set_last_broadcast_txid("");
    if (!is_txid_hex(txid)) {
        // The record is on chain somewhere, but a file naming another
        // transaction would never load.
        say_red(
            "The fee was paid but no transaction id was reported; the profile file was not "
            "written.\n");
        return 0;
    }
    // Must be stored before the write, because write_paid_profile takes the txid from the state.
    s.save_txid = txid;
    return write_paid_profile(s) ? 2 : 0;
}

// The JSON of the first OP_RETURN part of an output, when it is one.
bool output_carries_hmac(const json& output, const std::string& hmac_hex) {
    // Each level is checked for type and key before it is indexed: on a const json, operator[]
    // with a missing key is undefined, and get on a wrong type throws. An output of any other
    // shape simply does not match.
    if (!output.is_object() || !output.contains("scriptPubKey"))
        return false;
    const json& script = output["scriptPubKey"];
    if (!script.is_object() || !script.contains("opReturn"))
        return false;
    const json& op = script["opReturn"];
    if (!op.is_object() || !op.contains("parts"))
        return false;
    const json& parts = op["parts"];
    if (!parts.is_array() || parts.empty() || !parts[0].is_string())
        return false;
    // The part is itself JSON held in a string, so it needs a second parse; {"hmac":"<hex>"} is
    // enough to match.
    const json record = parse_json_bounded(parts[0].get<std::string>());
    if (!record.is_object() || !record.contains("hmac") || !record["hmac"].is_string())
        return false;
    return record["hmac"].get<std::string>() == hmac_hex;
}

void chain_check_failed(const std::string& txid) {
    write_out_locked(std::string(kErrorColour) + "On-chain integrity check failed.\n" +
                     std::string(kReset) +
                     "The HMAC in the profile file does not match the On-Chain data\n"
                     "in transaction " +
                     txid + ".\nLoad aborted.\n");
}

// The file chosen for the load; empty when none opens.
std::string choose_profile_file(bool& legacy) {
    // The current name wins when both files open. The flag is set by the file name, not its form,
    // and makes load_profile rewrite the profile under the current name.
    legacy = false;
    const std::string current = userinfo_path("profile_info.sav");
    if (profile_file_readable(current))
        return current;
    const std::string older = userinfo_path("save_game1.sav");
    if (profile_file_readable(older)) {
        legacy = true;
        return older;
    }
    return {};
}

// The profile text of a file read into parts; empty after printing why not.
std::string profile_text_of(const ProfileFileParts& parts) {
    if (!parts.current_form)
        return parts.text;
    std::string text = profile_decrypt(parts.data);
    // An empty result is taken as a failed decryption, and load_profile stops on it.
    if (text.empty()) {
        write_out_locked("Could not decrypt profile. Load aborted.\n");
        if (!stdout_is_console())
            emit_tag_line("[VN] Could not decrypt profile. Load aborted.");
    }
    return text;
}

// One failed lookup does not prove the record is absent, since a timeout or an error answer also
// reads as false; hence the retries. A match on the third try comes after two pauses, 3 s. No
// pause follows the last try.
bool chain_confirms(const std::string& txid, const std::string& hmac_hex) {
    for (int attempt = 1; attempt <= kChainTries; ++attempt) {
        if (profile_onchain_hmac(txid, hmac_hex))
            return true;
        if (attempt < kChainTries)
            pause_ms(kChainPauseMs);
    }
    return false;
}

}  // namespace

int save_profile_command() {
    if (autopay_mode() == kModeOn && trel_hd_connected()) {
        const int outcome = pay_and_write(setting_address("profile_save_fee"));
        pending_channel_record().profile_save = kModeOff;
        if (outcome != 2 && !stdout_is_console())
            emit_tag_line("[VN-SAVE-FAIL]");
        // Paid but not written (0) is reported as 2 like a full success, because the fee is spent;
        // the fail tag above tells the two apart on a pipe.
        return outcome == 1 ? 1 : 2;
    }
    show_autopay_reminder(true);
    if (!trel_hd_connected())
        write_out_locked("You need to save via a connected Trel wallet.\n");
    if (!stdout_is_console())
        emit_tag_line("[VN-SAVE-FAIL]");
    return 1;
}

int pay_and_save_profile(const std::string& destination) {
    // Merges outcomes 0 and 2 in the same way, but without the Auto Pay and wallet checks or the
    // fail tag of save_profile_command.
    return pay_and_write(destination) == 1 ? 1 : 2;
}

int prepare_profile() {
    if (profile_channel_unnamed()) {
        say_red("Profile save skipped: not in a named channel.\n");
        return 1;
    }
    ProfileSaveState& s = save_state();
    std::string text = build_profile_text(trel_paymail_alias(), current_channel(), autopay_mode(),
                                          s.reserved_counter);
    const SecretBytes* key = usable_key("Profile save aborted.\n", true);
    // The state is untouched up to here, so a missing key leaves the earlier prepared text and
    // HMAC as a matching pair.
    if (key == nullptr)
        return 1;
    // The HMAC has to be taken before the next line moves the text away.
    s.hmac_hex = profile_hmac_hex(*key, text);
    s.plaintext = std::move(text);
    return 0;
}

bool save_profile_file(const std::string& plaintext, const std::string& hmac_hex,
                       const std::string& txid) {
    if (plaintext.empty() || hmac_hex.empty()) {
        say_red("Error: profile content was not prepared.\n");
        return false;
    }
    if (!ensure_profile_folder()) {
        say_red("Error: could not create profile folder.\n");
        return false;
    }
    // Called only for its message: a missing key is reported with its own reason before encryption
    // is tried.
    if (usable_key("Error: could not encrypt profile.\n", true) == nullptr)
        return false;
    const std::string data = profile_encrypt(plaintext);
    if (data.empty()) {
        say_red("Error: could not encrypt profile.\n");
        return false;
    }
    if (!write_file_atomic(userinfo_path("profile_info.sav"),
                           profile_file_contents(txid, hmac_hex, data)))
        return false;
    // Removed only after the new file is in place, so a failed write still leaves the old profile
    // to load. The result is ignored, since the file is often not there.
    std::remove(userinfo_path("save_game1.sav").c_str());
    return true;
}

int load_profile() {
    bool legacy = false;
    const std::string path = choose_profile_file(legacy);
    if (path.empty()) {
        write_out_locked("No profile.\n");
        return 1;
    }
    std::string file_text;
    if (!read_file_text(path, file_text)) {
        write_out_locked("Failed to open profile file.\n");
        return 1;
    }
    ProfileFileParts parts;
    const ProfileFileRead read = read_profile_file(file_text, parts);
    if (read == ProfileFileRead::malformed) {
        write_out_locked("Profile file malformed.\n");
        return 1;
    }
    // The key is asked for before missing metadata is reported, so with both problems the key's
    // error is the one shown.
    const SecretBytes* key = usable_key("\nLoad aborted.\n", false);
    if (key == nullptr)
        return 1;
    if (read == ProfileFileRead::missing_metadata) {
        write_out_locked("Profile file missing integrity metadata. Load aborted.\n");
        return 1;
    }
    const std::string text = profile_text_of(parts);
    if (text.empty())
        return 1;
    // Nothing in the text is parsed or used until its HMAC matches the one in the file.
    if (!same_text_timing_safe(profile_hmac_hex(*key, text), parts.hmac)) {
        write_out_locked(
            "Profile integrity check failed. File may have been tampered with. Load aborted.\n");
        return 1;
    }
    ProfileValues values;
    // Parsing before the chain check means that a text with bad values costs no network requests.
    if (!parse_profile_values(text, values)) {
        write_out_locked("Profile file malformed.\n");
        return 1;
    }
    if (!chain_confirms(parts.txid, parts.hmac)) {
        chain_check_failed(parts.txid);
        return 1;
    }
    save_state().save_txid = parts.txid;
    // Moves an older form or an old file name to the current file with the same HMAC and txid, so
    // no new payment is needed. A failed rewrite does not stop the load, as the profile is already
    // verified.
    if (!parts.current_form || legacy)
        save_profile_file(text, parts.hmac, parts.txid);
    // Comes last, so any failure above leaves the channel and Auto Pay mode as they were.
    apply_profile_values(values);
    return 0;
}

bool profile_onchain_hmac(const std::string& txid, const std::string& hmac_hex) {
    // The txid comes from a file and goes into the URL, so it must be plain hex first. An empty
    // HMAC is refused because it would match a record whose "hmac" is empty.
    if (!is_txid_hex(txid) || hmac_hex.empty())
        return false;
    HttpRequest request;
    request.url = settings().woc_api_base + "/tx/" + txid;
    request.timeout_seconds = kChainTimeoutSeconds;
    request.send_user_agent = false;
    const HttpResponse answer = http_request(request);
    if (!answer.transport_ok || answer.status != 200 || answer.body.empty())
        return false;
    const json doc = parse_json_bounded(answer.body);
    if (!doc.is_object() || !doc.contains("vout") || !doc["vout"].is_array())
        return false;
    // The record may sit in any output, so its position in the transaction does not matter.
    for (const json& output : doc["vout"]) {
        if (output_carries_hmac(output, hmac_hex))
            return true;
    }
    return false;
}

void apply_profile_values(const ProfileValues& values) {
    set_current_channel(values.channel);
    set_autopay_mode(values.autopay_mode);
    // Kept in the save state so that the next prepare_profile writes the same counter back.
    save_state().reserved_counter = values.reserved_counter;
}

bool ensure_profile_folder() {
    return make_private_dirs(userinfo_dir());
}

bool profile_channel_unnamed() {
    // Trimmed and lower-cased before comparing, so " (No Channel) " also counts as unnamed.
    const std::string channel = to_lower_copy(trim_copy(current_channel()));
    return channel.empty() || channel == "(no channel)" || channel == "channel ban";
}

bool profile_file_readable(const std::string& path) {
    // Opening the file tests read access as well as existence; a file that is there but cannot be
    // opened counts as missing.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

namespace testing {

void set_profile_sleeper_for_tests(std::function<void(int ms)> fn) {
    sleeper() = std::move(fn);
}

void reset_profile_state_for_tests() {
    // Puts the counter back to 2 and drops any unwritten paid save; the sleeper and the files on
    // disk stay.
    save_state() = ProfileSaveState{};
}

std::string profile_save_txid_for_tests() {
    return save_state().save_txid;
}

}  // namespace testing
}  // namespace vn
