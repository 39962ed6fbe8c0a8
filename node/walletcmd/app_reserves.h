// The coins companion apps hold in their reserve files for the current wallet
// (the emporium, the gallery, the Veltrade desk and the V-button): coin
// selection never spends them. Files live in the app's folder of the data
// directory; a file that exists but cannot be understood holds every coin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

// Wallet keys of the file names, from the current wallet id ("none" when no
// wallet is current). Reserve files: letters, digits and "-" stay, every other
// byte becomes "_"; the V-button file: only letters, digits, "-" and "_" stay,
// "none" when nothing does. Both cut to 64 bytes.
std::string reserve_wallet_key(std::string_view id);
std::string vbutton_wallet_key();

// The four files of the current wallet; each creates its app's folder.
std::string emporium_reserves_path();
std::string gallery_reserves_path();
std::string veltrade_reserves_path();
std::string vbutton_uses_path();

// The coin key of the files: lower case, every ":" made "_".
std::string coin_key(std::string_view text);

struct EmporiumReserve {
    std::string utxo;  // coin key
    std::string origin;
    std::string listing;  // lower case
    std::int64_t exp = 0;
};

struct GalleryReserve {
    std::string pic_utxo;   // coin key
    std::string cert_utxo;  // coin key
    std::string pic, cert;
    std::int64_t price_sats = -1;
    std::int64_t exp = 0;  // seconds since 1970 (UTC); 0 or less: never expires
    std::int32_t spot = 0;
};

struct VelTradeHold {
    std::string utxo;  // exactly as written
    std::string listing, trade;
    std::int64_t sats = 0;
    std::int64_t cover = 0;
};

struct PayButtonUse {
    std::string id, payee, message, raw, txid;
    std::int64_t sats = 0;
    bool copied = false;
    std::vector<std::string> inputs;  // coin keys
};

// How a reserve file read: missing or unreadable (no reserve), read, or
// present but not understood (every coin counts as reserved by it).
enum class ReserveFileState { absent, read, unparsable };

// Each clears `out` and fills it from the current wallet's file.
ReserveFileState read_emporium_reserves(std::vector<EmporiumReserve>& out);
ReserveFileState read_gallery_reserves(std::vector<GalleryReserve>& out);
ReserveFileState read_veltrade_holds(std::vector<VelTradeHold>& out);
ReserveFileState read_vbutton_uses(std::vector<PayButtonUse>& out);

// Replaces the holds file (temporary file and rename) with
// {"holds":[{"cover","listing","sats","trade","utxo"}...]}, 2-space indent,
// CR LF line ends. False when it could not be written.
bool write_veltrade_holds(const std::vector<VelTradeHold>& holds);

// True when that app's file of the current wallet reserves the coin
// (txid, vout), or exists and cannot be understood.
bool is_emporium_reserved(std::string_view txid, std::int64_t vout);
bool is_gallery_reserved(std::string_view txid, std::int64_t vout);
bool is_veltrade_held(std::string_view txid, std::int64_t vout);
bool is_vbutton_input(std::string_view txid, std::int64_t vout);

// The four tests in the order coin selection asks them (emporium, gallery,
// V-button, Veltrade), held coins not allowed.
bool is_app_reserved_coin(std::string_view txid, std::int64_t vout);

// After a send that spent held coins: every hold on one of `spent` moves to
// the `change` coin with `change_sats`. Re-reads the holds just before the
// rewrite; nothing when the file is missing, not understood, or no hold moved.
void move_veltrade_holds(const std::vector<std::string>& spent, const std::string& change,
                         std::int64_t change_sats);

namespace testing {
// Replaces the clock of the gallery expiry (seconds since 1970); nullptr restores it.
void set_reserve_clock_for_tests(std::int64_t (*clock)());
}  // namespace testing

}  // namespace vn
