// Received records: the signing preimage, the digests and fee readers built
// from them, the signature check (no key lookup) and the sealed names and text.
#include "fuzz_support.h"
#include "node/core/json_parse.h"
#include "node/messaging/record_verify.h"
#include "node/messaging/sealed_fields.h"
#include "node/messaging/signing_preimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    nlohmann::json record = vn::parse_json_bounded(vn::fuzz::as_text(data, size));
    if (record.is_discarded())
        return 0;
    // The same record always signs the same text.
    if (vn::build_signing_preimage(record) != vn::build_signing_preimage(record))
        vn::fuzz::invariant_broken();
    vn::pmessage_digest(record);
    double fee = 0;
    if (vn::read_join_fee(record, fee) && !(fee >= vn::kMinJoinFeeBsv && fee <= vn::kMaxJoinFeeBsv))
        vn::fuzz::invariant_broken();
    vn::record_join_fee(record);
    vn::join_fee_payload(record);
    vn::app_record_payload(record);
    vn::verify_record_signature(record);
    if (record.is_object()) {
        vn::unseal_record_names(record);
        std::string text;
        vn::read_message_text(record, text);
    }
    return 0;
}
