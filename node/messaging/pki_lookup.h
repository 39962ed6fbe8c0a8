// Whose key is this? The binding of a handle to its published identity key:
// the local paymail names first, then a 30-minute cache, then the operator's
// PKI lookup over HTTPS. A miss says whether it is final or only "not now".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <secp256k1.h>
#include <nlohmann/json.hpp>

namespace vn {

enum class KeyLookup {
    Found,        // a key is known for the handle
    NotFound,     // no key: the handle is unknown or may not be vouched for
    Unavailable,  // the lookup could not be made (network, service trouble)
};

struct PkiAnswer {
    KeyLookup status = KeyLookup::NotFound;
    std::string pubkey;  // set when Found
};

// Both outputs cleared; on a trimmed text with one "@" and at least one byte
// either side of it, name and domain are the parts.
void split_paymail(std::string_view text, std::string& name, std::string& domain);

// The identity key of the handle: the local registry's key text as it holds it,
// else 66 lower-case hex digits of the compressed key from the cache or the
// operator. A paymail naming the handle at another domain is NotFound at once.
PkiAnswer pki_lookup_handle(std::string_view handle, std::string_view paymail);

// The key of pki_lookup_handle, or "" when none was had.
std::string pki_pubkey_for_handle(std::string_view handle, std::string_view paymail);

// Found when the public key (hex, either form) is the handle's identity key;
// NotFound when it is not, or no key is known; Unavailable when it could not be
// told.
KeyLookup pubkey_binding(std::string_view handle, std::string_view pubkey_hex,
                         std::string_view paymail);

// The parsed point of a key (66 lower-case hex digits of a compressed key)
// that a key answer of this run held; false when none did.
bool known_identity_point(std::string_view pubkey_hex, secp256k1_pubkey& point);

// True when this thread found the handle's key before and that binding still
// stands (nothing it rests on changed), and the key is `pubkey_hex` exactly,
// 66 lower-case hex digits: then `point` is the key's point and
// pubkey_binding(handle, pubkey_hex, paymail) answers Found. Makes no lookup.
bool standing_binding_point(std::string_view handle, std::string_view pubkey_hex,
                            std::string_view paymail, secp256k1_pubkey& point);

// pubkey_binding(...) == Found.
bool pubkey_matches_handle(std::string_view handle, std::string_view pubkey_hex,
                           std::string_view paymail);

enum class PkiFetch { Ok, Refused, Unavailable };

// One GET of the URL (15 s for the whole request, the operator's host pinned when
// a pin address is set, redirects never followed). Ok with the parsed answer
// on status 200 and a JSON body; Refused for the service's "no" (400, 404);
// Unavailable otherwise.
PkiFetch pki_fetch_json(const std::string& url, nlohmann::json& answer);

// pki_fetch_json(...) == Ok.
bool pki_get_json(const std::string& url, nlohmann::json& answer);

namespace testing {
// Also makes the next lookup look at the names file again.
void clear_pki_cache_for_tests();
// Stores a key for the handle as a fresh lookup would.
void put_pki_cache_for_tests(std::string_view handle, const std::string& pubkey);
// Makes every cached entry older by the given time.
void age_pki_cache_for_tests(std::chrono::nanoseconds by);
}  // namespace testing

}  // namespace vn
