// The files VNS reads at start-up or from other programs, written with the
// input and read by their own readers: the wallet registry, a keystore, the
// coin files, the offer locks (read and merged back), a peer's key file and
// the balance face cache. The first byte picks the file.
#include <mutex>

#include "fuzz_support.h"
#include "node/core/data_dir.h"
#include "node/core/secret.h"
#include "node/messaging/peer_keys.h"
#include "node/wallet/balances.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/keystore.h"
#include "node/wallet/offer_locks.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"

namespace {

bool put(const std::string& path, std::string_view text) {
    return vn::write_file_text(path, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view text;
    if (!vn::fuzz::split_selector(data, size, selector, text))
        return 0;
    vn::make_private_dirs(vn::data_dir());
    vn::make_private_dirs(vn::userinfo_dir());
    std::unique_lock<std::recursive_mutex> hold(vn::wallet_lock());
    switch (selector % 6) {
        case 0:
            if (put(vn::registry_file_path(), text) &&
                !vn::read_wallets_json()["wallets"].is_array())
                vn::fuzz::invariant_broken();
            break;
        case 1: {
            const std::string path = vn::data_dir() + "/keystore-fuzz.json";
            vn::SecretJson doc;
            if (put(path, text))
                vn::read_wallet_json(path, doc);
            break;
        }
        case 2: {
            const std::string path = vn::data_dir() + "/coins-fuzz.json";
            nlohmann::json doc;
            if (put(path, text))
                vn::read_coin_file(path, doc);
            break;
        }
        case 3: {
            std::vector<std::string> locks;
            if (put(vn::offer_locks_path(), text)) {
                vn::load_offer_locks(locks);
                vn::save_offer_locks({}, locks);
            }
            break;
        }
        case 4:
            if (put(vn::encpub_file_path("fuzz"), text))
                vn::encpub_file_read("fuzz");
            break;
        default:
            if (put(vn::face_cache_path(), text))
                vn::load_face_cache("1BoatSLRHtKNngkdXEeobR76b53LETtpyT");
            break;
    }
    return 0;
}
