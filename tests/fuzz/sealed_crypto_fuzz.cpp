// The decrypting readers of received records: BIE1 blobs, AES-CBC hex, the
// sealed fields and the direct-message envelope. The first byte picks the
// reader; sealing any text and opening it again gives the text back.
#include "fuzz_support.h"
#include "node/core/aes_cbc.h"
#include "node/core/json_parse.h"
#include "node/messaging/bie1.h"
#include "node/messaging/dm_envelope.h"
#include "node/messaging/sealed_fields.h"

namespace {

// The private key of the BIE1 decryption vectors, so that the seeds open.
constexpr std::string_view kPrivateKey =
    "2db55bc2121375cef4274b59c36ac703922622527a5af5e6c8df149e3b85b0df";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view text;
    if (!vn::fuzz::split_selector(data, size, selector, text))
        return 0;
    switch (selector % 5) {
        case 0: {
            vn::Bytes plain;
            vn::bie1_decrypt(text, kPrivateKey, plain);
            break;
        }
        case 1: {
            vn::SecretArray<32> key;
            vn::aes256cbc_decrypt_hex(text, key);
            break;
        }
        case 2: {
            std::string opened;
            vn::unseal_text(text, opened);
            break;
        }
        case 3: {
            const nlohmann::json record = vn::parse_json_bounded(text);
            vn::DmParts parts;
            if (!record.is_discarded())
                vn::open_dm_with_key(record, kPrivateKey, parts);
            break;
        }
        default: {
            std::string sealed, opened;
            if (vn::seal_text(text, sealed) && (!vn::unseal_text(sealed, opened) || opened != text))
                vn::fuzz::invariant_broken();
            break;
        }
    }
    return 0;
}
