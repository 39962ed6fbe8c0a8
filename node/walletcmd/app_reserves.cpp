// Companion-app reserve files. Every test rereads its file, so a change by
// the app counts at the next coin selection. A file that is present but not
// understood holds every coin back: a reservation is never dropped because
// its file could not be read, and standard error says so once per file.
#include "node/walletcmd/app_reserves.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/core/text_helpers.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/crlf_json.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// Answers whether a coin is set aside by one of four app files of the current wallet, and moves
// the desk's holds to the change coin after a send. Each reader gives read_reserve_file a path,
// the name of the top-level array and a build function, and gets back one of three states. The is_
// tests turn the unparsable state into a yes and otherwise compare coin keys as plain text, so
// both sides must have the same form. No records are kept between calls; the shared state is the
// replaceable clock and the set of paths already warned about.
constexpr std::size_t kWalletKeyMax = 64;
// Bounds the reread loop of move_veltrade_holds: when the file changes during three rounds in a
// row, the holds stay as the other writer left them.
constexpr int kRewriteAttempts = 3;

std::int64_t (*g_reserve_clock)() = nullptr;

std::int64_t reserve_now_seconds() {
    if (g_reserve_clock != nullptr)
        return g_reserve_clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Plain ASCII ranges, so the answer does not depend on the locale and the bytes of a multi-byte
// UTF-8 letter are refused.
bool reserve_byte_kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The wallet whose coins are being chosen: the loaded (selected) wallet, else
// the one bound to this app.
std::string reserve_wallet_id() {
    std::string id = current_wallet_id();
    // In the vault role bound_wallet_id gives the same selected id, so the fallback adds something
    // in the app role alone: the id in the bind file.
    return id.empty() ? bound_wallet_id() : id;
}

std::string app_file_path(const char* app, const std::string& name) {
    const std::string folder = data_dir() + "/" + app;
    make_private_dirs(folder);
    return folder + "/" + name;
}

// The set lives as long as the process, so a file that is repaired and then broken again is not
// reported a second time. The mutex covers tests running on several threads.
void warn_unparsable_once(const std::string& path) {
    static std::mutex lock;
    static std::set<std::string> warned;
    std::lock_guard<std::mutex> hold(lock);
    if (!warned.insert(path).second)
        return;
    std::cerr << "The companion app's reserve file " << path
              << " could not be understood; no coin of this wallet is spent while it stays so.\n";
}

// Reads one member of an element; a member of the wrong type makes the whole
// file not understood (`ok` false), a missing one keeps the default.
struct ElementReader {
    // A reference, not a copy: the element has to outlive the reader, which the build functions
    // ensure by using it within one call.
    const json& object;
    // Goes from true to false and never back, so a build function can read all its members and
    // check once at the end.
    bool ok = true;

    // An explicit null is a wrong type, not a missing member, and clears `ok`.
    std::string text(const char* key) {
        const auto it = object.find(key);
        if (it == object.end())
            return {};
        if (!it->is_string()) {
            ok = false;
            return {};
        }
        return it->get<std::string>();
    }

    std::int64_t number(const char* key, std::int64_t fallback) {
        const auto it = object.find(key);
        if (it == object.end())
            return fallback;
        // An unsigned value above the signed range is clamped instead of wrapping negative:
        // 18446744073709551615 becomes 9223372036854775807.
        if (it->is_number_integer())
            return it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX
                       ? INT64_MAX
                       : it->get<std::int64_t>();
        if (it->is_number_float()) {
            // Fractions are cut toward zero, 12.9 to 12. The limit of 9.2e18 lies just inside the
            // 64-bit range (about 9.223e18), so the cast is defined; a larger value makes the file
            // not understood.
            const double v = std::trunc(it->get<double>());
            if (std::isfinite(v) && v >= -9.2e18 && v <= 9.2e18)
                return static_cast<std::int64_t>(v);
        }
        ok = false;
        return fallback;
    }

    bool flag(const char* key) {
        const auto it = object.find(key);
        if (it == object.end())
            return false;
        // Numbers are not taken as booleans: a 0 or 1 here clears `ok`.
        if (!it->is_boolean()) {
            ok = false;
            return false;
        }
        return it->get<bool>();
    }
};

// Opens the file and hands each object element of its top-level array to
// `build`, which answers false for an element that is not understood.
template <typename Record, typename Build>
ReserveFileState read_reserve_file(const std::string& path, const char* top_key,
                                   std::vector<Record>& out, Build build) {
    // Cleared before the read, so an absent file leaves an empty list and not the caller's old
    // records.
    out.clear();
    std::string text;
    if (!read_file_text(path, text))
        return ReserveFileState::absent;
    const json doc = parse_json_bounded(text);
    bool ok = doc.is_object();
    if (ok) {
        const auto list = doc.find(top_key);
        // An object without the array is understood and holds no records; the array under a wrong
        // type is not.
        if (list != doc.end()) {
            ok = list->is_array();
            // `ok` comes first in the condition: it keeps a non-array from being walked and stops
            // at the first element that `build` refuses. Elements that are not objects are passed
            // over.
            for (std::size_t i = 0; ok && i < list->size(); ++i) {
                const json& element = (*list)[i];
                if (element.is_object())
                    ok = build(element, out);
            }
        }
    }
    if (ok)
        return ReserveFileState::read;
    // Drops the records built before the bad element, so a caller never works with half a list.
    out.clear();
    warn_unparsable_once(path);
    return ReserveFileState::unparsable;
}

// Two kinds of bad entry are kept apart: one without a "utxo" is skipped and the file stays
// readable, while a member of the wrong type fails the whole file.
bool build_emporium(const json& e, std::vector<EmporiumReserve>& out) {
    ElementReader r{e};
    EmporiumReserve rec;
    rec.utxo = coin_key(r.text("utxo"));
    rec.origin = r.text("origin");
    rec.listing = to_lower_copy(r.text("listing"));
    rec.exp = r.number("exp", 0);
    if (r.ok && !rec.utxo.empty())
        out.push_back(std::move(rec));
    return r.ok;
}

bool build_gallery(const json& e, std::vector<GalleryReserve>& out) {
    ElementReader r{e};
    GalleryReserve rec;
    // Only this coin is required. A missing certificate coin leaves an empty key, which matches no
    // candidate, since candidate_key always contains "_".
    rec.pic_utxo = coin_key(r.text("pic_utxo"));
    rec.cert_utxo = coin_key(r.text("cert_utxo"));
    rec.pic = r.text("pic");
    rec.cert = r.text("cert");
    rec.price_sats = r.number("price_sats", -1);
    rec.exp = r.number("exp", 0);
    const std::int64_t spot = r.number("spot", 0);
    // A value outside 32 bits, such as 3000000000, becomes 0 and does not fail the file.
    rec.spot = spot < INT32_MIN || spot > INT32_MAX ? 0 : static_cast<std::int32_t>(spot);
    if (r.ok && !rec.pic_utxo.empty())
        out.push_back(std::move(rec));
    return r.ok;
}

bool build_hold(const json& e, std::vector<VelTradeHold>& out) {
    ElementReader r{e};
    VelTradeHold rec;
    // Not passed through coin_key, so the text survives a read and a rewrite unchanged. It is
    // compared as it stands, so a hold matches a coin when the file already has the key form.
    rec.utxo = r.text("utxo");
    rec.listing = r.text("listing");
    rec.trade = r.text("trade");
    rec.sats = r.number("sats", 0);
    rec.cover = r.number("cover", 0);
    if (r.ok && !rec.utxo.empty())
        out.push_back(std::move(rec));
    return r.ok;
}

bool build_use(const json& e, std::vector<PayButtonUse>& out) {
    ElementReader r{e};
    PayButtonUse rec;
    rec.id = r.text("id");
    rec.payee = r.text("payee");
    rec.message = r.text("message");
    rec.raw = r.text("raw");
    rec.txid = r.text("txid");
    rec.sats = r.number("sats", 0);
    rec.copied = r.flag("copied");
    const auto inputs = e.find("inputs");
    if (inputs != e.end()) {
        // A wrong container fails the file, but a single entry that is not a string is merely
        // skipped.
        if (!inputs->is_array())
            return false;
        for (const json& input : *inputs) {
            if (input.is_string())
                rec.inputs.push_back(coin_key(input.get<std::string>()));
        }
    }
    // A use lacking its id or raw text is left out, so its inputs reserve nothing.
    if (r.ok && !rec.id.empty() && !rec.raw.empty())
        out.push_back(std::move(rec));
    return r.ok;
}

// Builds the form the records are compared in: "AB12" with output 1 gives "ab12_1".
std::string candidate_key(std::string_view txid, std::int64_t vout) {
    return coin_key(std::string(txid) + "_" + std::to_string(vout));
}

json hold_json(const VelTradeHold& h) {
    return {{"cover", h.cover},
            {"listing", h.listing},
            {"sats", h.sats},
            {"trade", h.trade},
            {"utxo", h.utxo}};
}

bool write_holds_document(const json& doc) {
    return write_file_atomic(veltrade_reserves_path(), crlf_json_text(doc, false));
}

// Moves the holds of `doc` (the file as read) that name a spent coin; other
// members and entries stay as they are. True when one moved.
bool move_holds_in(json& doc, const std::vector<std::string>& spent_keys,
                   const std::string& change_key, std::int64_t change_sats) {
    auto list = doc.find("holds");
    if (list == doc.end() || !list->is_array())
        return false;
    bool changed = false;
    for (json& hold : *list) {
        // An entry that is not an object yields its own end iterator, so the next test covers both
        // that case and a missing member.
        const auto utxo = hold.is_object() ? hold.find("utxo") : hold.end();
        if (utxo == hold.end() || !utxo->is_string() || utxo->get<std::string>().empty())
            continue;
        // Refers into the document and is no longer valid once "utxo" is overwritten below, so the
        // lookup has to come first.
        const std::string& key = utxo->get_ref<const std::string&>();
        if (std::find(spent_keys.begin(), spent_keys.end(), key) == spent_keys.end())
            continue;
        // Every matching hold gets the same coin and the full amount: with a_0 and b_1 spent into
        // c_1 of 5000, both holds then read c_1 and 5000.
        hold["utxo"] = change_key;
        hold["sats"] = change_sats;
        changed = true;
    }
    return changed;
}

}  // namespace

std::string reserve_wallet_key(std::string_view id) {
    std::string key(id.empty() ? std::string_view("none") : id);
    // Replaces byte for byte and keeps the case: "My Wallet-1" gives "My_Wallet-1".
    for (char& c : key) {
        const auto u = static_cast<unsigned char>(c);
        if (!reserve_byte_kept(u) && c != '-')
            c = '_';
    }
    if (key.size() > kWalletKeyMax)
        key.resize(kWalletKeyMax);
    return key;
}

std::string vbutton_wallet_key() {
    std::string id = reserve_wallet_id();
    if (id.empty())
        id = "none";
    // Drops refused bytes where reserve_wallet_key replaces them: "my wallet" gives "mywallet"
    // here and "my_wallet" there. The two are not interchangeable, since each decides a file name.
    std::string key;
    for (char c : id) {
        if (reserve_byte_kept(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            key += c;
    }
    // Reached for an id made only of refused bytes, such as "...".
    if (key.empty())
        key = "none";
    if (key.size() > kWalletKeyMax)
        key.resize(kWalletKeyMax);
    return key;
}

std::string emporium_reserves_path() {
    return app_file_path("emporium",
                         "reserves_" + reserve_wallet_key(reserve_wallet_id()) + ".json");
}

std::string gallery_reserves_path() {
    return app_file_path("gallery",
                         "reserves_" + reserve_wallet_key(reserve_wallet_id()) + ".json");
}

std::string veltrade_reserves_path() {
    return app_file_path("veltrade",
                         "reserves_" + reserve_wallet_key(reserve_wallet_id()) + ".json");
}

std::string vbutton_uses_path() {
    return app_file_path("vbutton", "notrel_" + vbutton_wallet_key() + ".json");
}

// Adding 32 turns an ASCII capital into its small letter: "ABCD:0" gives "abcd_0". Text already in
// key form comes back unchanged.
std::string coin_key(std::string_view text) {
    std::string key(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        else if (c == ':')
            c = '_';
    }
    return key;
}

ReserveFileState read_emporium_reserves(std::vector<EmporiumReserve>& out) {
    return read_reserve_file(emporium_reserves_path(), "reserves", out, build_emporium);
}

ReserveFileState read_gallery_reserves(std::vector<GalleryReserve>& out) {
    return read_reserve_file(gallery_reserves_path(), "reserves", out, build_gallery);
}

ReserveFileState read_veltrade_holds(std::vector<VelTradeHold>& out) {
    return read_reserve_file(veltrade_reserves_path(), "holds", out, build_hold);
}

ReserveFileState read_vbutton_uses(std::vector<PayButtonUse>& out) {
    return read_reserve_file(vbutton_uses_path(), "uses", out, build_use);
}

// Builds a new document from the records, so members that VelTradeHold lacks are not carried over,
// unlike in move_veltrade_holds. An empty list still writes a file, with an empty array.
bool write_veltrade_holds(const std::vector<VelTradeHold>& holds) {
    json list = json::array();
    for (const VelTradeHold& h : holds)
        list.push_back(hold_json(h));
    return write_holds_document({{"holds", std::move(list)}});
}

// An absent file leaves the list empty and the answer false. A listed coin counts whatever its
// `exp` says.
bool is_emporium_reserved(std::string_view txid, std::int64_t vout) {
    std::vector<EmporiumReserve> reserves;
    if (read_emporium_reserves(reserves) == ReserveFileState::unparsable)
        return true;
    const std::string key = candidate_key(txid, vout);
    return std::any_of(reserves.begin(), reserves.end(),
                       [&](const EmporiumReserve& r) { return r.utxo == key; });
}

bool is_gallery_reserved(std::string_view txid, std::int64_t vout) {
    std::vector<GalleryReserve> reserves;
    if (read_gallery_reserves(reserves) == ReserveFileState::unparsable)
        return true;
    const std::string key = candidate_key(txid, vout);
    // Read once, so all entries are judged against the same second.
    const std::int64_t now = reserve_now_seconds();
    return std::any_of(reserves.begin(), reserves.end(), [&](const GalleryReserve& r) {
        // The last second still counts: at 1000, an `exp` of 1000 holds the coin, 999 has lapsed
        // and 0 holds it without end.
        const bool in_force = r.exp <= 0 || r.exp >= now;
        return in_force && (r.pic_utxo == key || r.cert_utxo == key);
    });
}

bool is_veltrade_held(std::string_view txid, std::int64_t vout) {
    std::vector<VelTradeHold> holds;
    if (read_veltrade_holds(holds) == ReserveFileState::unparsable)
        return true;
    const std::string key = candidate_key(txid, vout);
    return std::any_of(holds.begin(), holds.end(),
                       [&](const VelTradeHold& h) { return h.utxo == key; });
}

bool is_vbutton_input(std::string_view txid, std::int64_t vout) {
    // The wallet lock is recursive, so a caller that already holds it can ask. It covers both the
    // choice of the file by wallet id and the read.
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    std::vector<PayButtonUse> uses;
    if (read_vbutton_uses(uses) == ReserveFileState::unparsable)
        return true;
    const std::string key = candidate_key(txid, vout);
    return std::any_of(uses.begin(), uses.end(), [&](const PayButtonUse& u) {
        return std::find(u.inputs.begin(), u.inputs.end(), key) != u.inputs.end();
    });
}

// Stops at the first yes, so later files are then not read; a free coin costs a look at all four.
bool is_app_reserved_coin(std::string_view txid, std::int64_t vout) {
    return is_emporium_reserved(txid, vout) || is_gallery_reserved(txid, vout) ||
           is_vbutton_input(txid, vout) || is_veltrade_held(txid, vout);
}

void move_veltrade_holds(const std::vector<std::string>& spent, const std::string& change,
                         std::int64_t change_sats) {
    // Without a change coin of positive value there is nothing to move a hold to, and the file
    // stays untouched.
    if (change.empty() || spent.empty() || change_sats <= 0)
        return;
    std::vector<std::string> spent_keys;
    // Callers may write coins as "TXID:0"; the holds are compared as text, so the spent coins are
    // put into key form once.
    for (const std::string& coin : spent)
        spent_keys.push_back(coin_key(coin));
    const std::string path = veltrade_reserves_path();
    // Veltrade writes this file too: the text is read again just before the
    // rewrite, and a change made meanwhile starts the move over on it.
    for (int attempt = 0; attempt < kRewriteAttempts; ++attempt) {
        std::vector<VelTradeHold> holds;
        // The strict read comes first because move_holds_in skips malformed entries: a file that
        // is not understood is thereby left alone and not rewritten.
        if (read_veltrade_holds(holds) != ReserveFileState::read || holds.empty())
            return;
        std::string text;
        if (!read_file_text(path, text))
            return;
        json doc = parse_json_bounded(text);
        if (!doc.is_object() || !move_holds_in(doc, spent_keys, coin_key(change), change_sats))
            return;
        std::string again;
        if (!read_file_text(path, again))
            return;
        // Compares the whole text, so a change of a single byte sends the loop round again. `doc`
        // came from the older text and has to be rebuilt, not reused.
        if (again == text) {
            write_holds_document(doc);
            return;
        }
    }
}

namespace testing {
void set_reserve_clock_for_tests(std::int64_t (*clock)()) {
    g_reserve_clock = clock;
}
}  // namespace testing

}  // namespace vn
