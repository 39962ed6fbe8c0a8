// The answer of an identity scan: one row per identity kind, in the fixed
// order age, address, government photo, bank, PayPal, and an error text that
// makes the whole answer a failure when it is not empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vn {

inline constexpr std::size_t kIdKindCount = 5;

// The kind keys and display labels in row order.
inline constexpr std::array<const char*, kIdKindCount> kIdKindKeys = {
    "id_age", "id_addr", "id_photo", "id_bank", "id_paypal"};
inline constexpr std::array<const char*, kIdKindCount> kIdKindLabels = {
    "ID-age", "ID-addr", "ID-gov-photo", "ID-bank", "ID-paypal"};

struct IdKindEntry {
    std::string kind;
    std::string label;
    bool valid = false;    // valid, unrevoked, and its coin still held
    bool revoked = false;  // an architect revoked the certificate in the row
    bool unheld = false;   // a watch certificate whose coin was not shown unspent
    std::string outpoint;  // txid "_" output index of the certificate
    std::int64_t ts = 0;   // the certificate's "ts"
    std::string issuer_name;
    std::string house;
    std::string revocation_ref;  // the revoking architect's handle
    std::int64_t revoked_ts = 0;
    std::string contact;  // private detail; wiped whenever the row is dropped
};

struct IdScanResult {
    std::string subject;  // the normalised alias once resolved
    std::string error;    // empty on success
    std::array<IdKindEntry, kIdKindCount> kinds;
};

// An empty entry with only its kind key and label.
void id_kind_entry_init(IdKindEntry& entry, std::size_t row);
// Wipes the private texts and empties the entry.
void id_kind_entry_destroy(IdKindEntry& entry);
void id_scan_result_init(IdScanResult& result);
// Moves the whole source into the target (the target's private texts wiped first).
void id_scan_result_assign(IdScanResult& target, IdScanResult&& source);
void id_scan_result_destroy(IdScanResult& result);

}  // namespace vn
