// The live stream's received messages and publication data. The first byte
// picks a reader:
//   0: a received text through the Centrifugo handling, with the connection
//      and the consumers replaced by recorders; each value of the split must
//      come back from its own compact text, a closed connection sends nothing
//      more and makes the handling report the close;
//   1: the text as JSON publication data through the decoding ladder and the
//      dispatch;
//   2: the bytes as a pushed buffer (JSON text or protocol buffers), and a
//      protocol-buffers message written from the bytes must decode to them.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "node/core/hash_hex.h"
#include "node/core/settings.h"
#include "node/feed/live_stream_decode.h"
#include "node/feed/live_stream_dispatch.h"
#include "node/feed/live_stream_protocol.h"

namespace {

using nlohmann::json;

// A connection that records what the handling does and hands each
// publication to the dispatch, as the real stream does.
class RecordingLink : public vn::CentrifugeLink {
  public:
    bool send(std::string_view bytes) override {
        if (closed)
            vn::fuzz::invariant_broken();
        if (bytes.empty() || bytes.back() != '\n')
            vn::fuzz::invariant_broken();
        return true;
    }
    void close(std::uint16_t) override {
        if (closed)
            vn::fuzz::invariant_broken();
        closed = true;
    }
    void publication(const std::string& subscription_id, const json& data) override {
        if (closed)
            vn::fuzz::invariant_broken();
        vn::process_live_tx(subscription_id, data);
    }
    bool closed = false;
};

// Consumers that only check what they are given; each declines, so every
// claim is released again and nothing accumulates between inputs.
void install_consumers() {
    static const bool done = [] {
        vn::testing::set_live_consumers_for_tests({.message =
                                                       [](const std::string& txid, int) {
                                                           if (txid.empty())
                                                               vn::fuzz::invariant_broken();
                                                           return false;
                                                       },
                                                   .ban =
                                                       [](const std::string& txid) {
                                                           if (txid.empty())
                                                               vn::fuzz::invariant_broken();
                                                           return false;
                                                       },
                                                   .capture_enc_pub =
                                                       [](const json& record) {
                                                           if (!record.is_object())
                                                               vn::fuzz::invariant_broken();
                                                       }});
        return true;
    }();
    (void)done;
}

void received_text(std::string_view text) {
    std::size_t values = 0;
    vn::split_ndjson(text, [&](const json& value) {
        ++values;
        json again;
        if (!vn::parse_live_json(value.dump(), again) || again != value)
            vn::fuzz::invariant_broken();
    });
    if (values > vn::kMaxLiveValuesPerMessage)
        vn::fuzz::invariant_broken();
    vn::connect_ok(text);
    vn::is_empty_centrifuge_text(text);

    RecordingLink link;
    const bool ok = vn::process_centrifuge_raw(link, text);
    if (ok == link.closed)
        vn::fuzz::invariant_broken();
}

void publication_data(std::string_view text) {
    json data;
    if (!vn::parse_live_json(text, data))
        data = std::string(text);
    json decoded;
    if (vn::decode_push_data(data, decoded) && !decoded.is_object())
        vn::fuzz::invariant_broken();
    for (const std::string& id : vn::settings().junglebus_subscription_ids)
        vn::process_live_tx(id, data);
    vn::process_live_tx("other", data);
}

// A length-delimited protocol-buffers field with a varint length.
void append_field(vn::Bytes& out, std::uint8_t number, std::string_view value) {
    out.push_back(static_cast<std::uint8_t>(number << 3 | 2));
    std::uint64_t length = value.size();
    while (length >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(length | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), value.begin(), value.end());
}

void pushed_bytes(std::string_view text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    json out;
    if (vn::decode_push_bytes(bytes, out) && !out.is_object())
        vn::fuzz::invariant_broken();
    if (vn::decode_tx_protobuf(bytes, out)) {
        for (const char* key : {"id", "transaction"}) {
            if (out.contains(key) &&
                (!out[key].is_string() || out[key].get_ref<const std::string&>().empty()))
                vn::fuzz::invariant_broken();
        }
    }

    // Written message: the first half as the id, the rest as the transaction.
    const std::string_view id = text.substr(0, text.size() / 2);
    const std::string_view tx = text.substr(text.size() / 2);
    vn::Bytes message;
    append_field(message, 1, id);
    message.insert(message.end(), {0x10, 0x96, 0x01});  // a varint field, skipped
    append_field(message, 6, tx);
    json read;
    const bool decoded = vn::decode_tx_protobuf(message, read);
    if (decoded != !(id.empty() && tx.empty()))
        vn::fuzz::invariant_broken();
    if (!decoded)
        return;
    if (read.value("id", std::string()) != id)
        vn::fuzz::invariant_broken();
    const auto* raw = reinterpret_cast<const std::uint8_t*>(tx.data());
    if (read.value("transaction", std::string()) != vn::bytes_to_hex(raw, tx.size()))
        vn::fuzz::invariant_broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    install_consumers();
    unsigned selector = 0;
    std::string_view rest;
    if (!vn::fuzz::split_selector(data, size, selector, rest))
        return 0;
    switch (selector % 3) {
        case 0:
            received_text(rest);
            break;
        case 1:
            publication_data(rest);
            break;
        default:
            pushed_bytes(rest);
            break;
    }
    return 0;
}
