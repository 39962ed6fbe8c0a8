// The paid profile save ("save") and the start-up load that applies a profile
// only after its HMAC checks out locally and in the save transaction on chain.
#pragma once

#include <functional>
#include <string>

#include "node/paymail/profile_file.h"

namespace vn {

// The console line "save": 2 when the fee was paid (or an earlier paid save
// was written now), 1 otherwise. "[VN-SAVE-DONE]" only when the file was
// written, "[VN-SAVE-FAIL]" on a pipe otherwise.
int save_profile_command();

// Prepares, pays and writes; 2 when the payment reported success, 1 otherwise.
int pay_and_save_profile(const std::string& destination);

// Fills the prepared text and its HMAC; 0 on success, 1 on failure (with its
// red message).
int prepare_profile();

// Writes "userinfo/profile_info.sav" in the current form (temporary file and
// rename) and removes the legacy "save_game1.sav". False with a red message,
// or silently when the file could not be written.
bool save_profile_file(const std::string& plaintext, const std::string& hmac_hex,
                       const std::string& txid);

// The start-up load: 0 when a profile was verified and applied, 1 otherwise.
int load_profile();

// The chain check: the transaction's first OP_RETURN part, read as JSON, has
// "hmac" equal to the HMAC. False for a txid that is not 64 hex digits.
bool profile_onchain_hmac(const std::string& txid, const std::string& hmac_hex);

// Stores the values of a verified profile (channel, Auto Pay, counter).
void apply_profile_values(const ProfileValues& values);

bool ensure_profile_folder();
bool profile_channel_unnamed();
bool profile_file_readable(const std::string& path);

namespace testing {
// Replaces the sleep between chain-check tries (nullptr: the real sleep).
void set_profile_sleeper_for_tests(std::function<void(int ms)> sleeper);
// Forgets the save state (prepared text, HMAC, txid, counter).
void reset_profile_state_for_tests();
std::string profile_save_txid_for_tests();
}  // namespace testing

}  // namespace vn
