// Centrifugo JSON protocol of the live stream.
#include "node/feed/live_stream_protocol.h"

#include <iostream>

#include "node/feed/live_stream_decode.h"
#include "platform/websocket.h"

namespace vn {
namespace {

using nlohmann::json;

bool is_blank(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

// The length of the JSON value that starts at text[0] (not blank): brackets
// are matched outside strings, a scalar ends at a blank or a structural
// character. The value itself is judged by the parser afterwards.
std::size_t json_value_length(std::string_view text) {
    const char first = text.front();
    if (first == '{' || first == '[' || first == '"') {
        // In {"a":"}"}{"b":1} the brace at index 6 lies inside a string and is passed over; the
        // one at index 8 brings depth back to 0, so the length is 9 and the second object is left
        // for the next round.
        std::size_t depth = 0;
        bool in_string = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (in_string) {
                // The character after a backslash is stepped over, so an escaped quote does not
                // end the string.
                if (c == '\\')
                    ++i;
                else if (c == '"') {
                    in_string = false;
                    // Depth is 0 here only when the value itself is a string.
                    if (depth == 0)
                        return i + 1;
                }
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{' || c == '[') {
                // Both bracket kinds share one counter, so "[}" measures as 2 characters and is
                // left for the parser to refuse.
                ++depth;
            } else if ((c == '}' || c == ']') && depth > 0 && --depth == 0) {
                return i + 1;
            }
        }
        // A value that never closes takes the whole rest; its parse then fails and ends the split.
        return text.size();
    }
    std::size_t i = 0;
    while (i < text.size() && !is_blank(text[i]) &&
           std::string_view("{}[],\"").find(text[i]) == std::string_view::npos)
        ++i;
    // A stray structural character such as "," gets length 1, and the parser refuses it.
    return i == 0 ? 1 : i;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool has_key(const json& object, const char* key) {
    return object.is_object() && object.contains(key);
}

std::string string_member(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Rule for a "push": the publication inside it, when there is one.
void handle_push(CentrifugeLink& link, const json& push) {
    const std::string channel = string_member(push, "channel");
    const json* data = nullptr;
    auto pub = push.find("pub");
    const bool has_pub = pub != push.end();
    // Data inside "pub" wins over data placed directly in the push.
    if (has_pub && pub->is_object() && pub->contains("data"))
        data = &(*pub)["data"];
    else if (push.contains("data"))
        data = &push["data"];
    // An empty data object is dropped unless a "pub" came with it. A "pub" without any data is
    // still reported, with a null value, which decode_push_data turns down.
    const bool worth = (data != nullptr && (!data->is_object() || !data->empty())) || has_pub;
    if (worth)
        link.publication(channel_subscription_id(channel), data != nullptr ? *data : json());
}

bool is_disconnect(const json& value);

}  // namespace

json centrifuge_connect_message(const std::string& token) {
    // Each inner pair starts with a string, which makes nlohmann build objects from these lists;
    // otherwise they would become arrays.
    return {{"connect", {{"name", "velkonode"}, {"token", token}}}, {"id", 1}};
}

json centrifuge_subscribe_message(const std::string& subscription_id) {
    // The id stands between the first and the last colon, where channel_subscription_id looks for
    // it.
    return {{"id", 2}, {"subscribe", {{"channel", "query:" + subscription_id + ":mempool"}}}};
}

json centrifuge_pong_message() {
    return {{"pong", json::object()}};
}

std::string centrifuge_wire_text(const json& value) {
    return value.dump() + "\n";
}

bool is_empty_centrifuge_text(std::string_view text) {
    const std::string_view rest = trim_blanks(text);
    // Only the exact text matches. "{ }" goes through the parser instead and gets the same answer
    // in handle_centrifuge_message.
    return rest == "{}" || rest == "[]";
}

void split_ndjson(std::string_view text, const std::function<void(const json&)>& callback) {
    std::size_t handled = 0;
    while (true) {
        while (!text.empty() && is_blank(text.front()))
            text.remove_prefix(1);
        if (text.empty())
            return;
        // Tested after the blanks are removed, so exactly 4096 values with a trailing newline
        // bring no diagnostic.
        if (handled == kMaxLiveValuesPerMessage) {
            std::cerr << "live stream: more than " << kMaxLiveValuesPerMessage
                      << " values in one message; the rest is dropped\n";
            return;
        }
        const std::size_t length = json_value_length(text);
        json value;
        // The values before a broken one have already been handed to the callback.
        if (!parse_live_json(text.substr(0, length), value))
            return;
        text.remove_prefix(length);
        ++handled;
        callback(value);
    }
}

namespace {
bool is_disconnect(const json& value) {
    if (!value.is_object())
        return false;
    // The key alone decides, whatever its value.
    if (value.contains("disconnect"))
        return true;
    auto push = value.find("push");
    return push != value.end() && has_key(*push, "disconnect");
}
}  // namespace

bool is_error_or_disconnect(const json& value) {
    return has_key(value, "error") || is_disconnect(value);
}

bool connect_ok(std::string_view text) {
    bool ok = true;
    // Text that does not parse yields no value and therefore passes, as does an empty array.
    split_ndjson(text, [&](const json& value) {
        const json& judged = value.is_array() && !value.empty() ? value.front() : value;
        if (is_error_or_disconnect(judged))
            ok = false;
    });
    return ok;
}

std::string channel_subscription_id(const std::string& channel) {
    const std::size_t first = channel.find(':');
    const std::size_t last = channel.rfind(':');
    // "query:abc:mempool" has colons at 5 and 9, which gives the 3 characters from 6, "abc". With
    // more than two colons the inner ones stay in the id.
    if (first == std::string::npos || last == first || last == first + 1)
        return {};
    return channel.substr(first + 1, last - first - 1);
}

bool handle_centrifuge_message(CentrifugeLink& link, const json& value) {
    if (!value.is_object())
        return true;
    // The order of the tests matters: a ping is answered before anything else in the object is
    // looked at, and a disconnect outranks an error beside it.
    if (value.contains("ping")) {
        link.send(centrifuge_wire_text(centrifuge_pong_message()));
        return true;
    }
    if (value.empty()) {
        link.send(kEmptyAnswer);
        return true;
    }
    if (is_disconnect(value)) {
        link.close(kWebSocketNormalClose);
        // False makes the read loop return, after which live_stream_run pauses and connects again.
        return false;
    }
    // An error reply is ignored here and the connection stays open; only connect_ok treats it as a
    // failure.
    if (value.contains("error"))
        return true;
    auto push = value.find("push");
    if (push != value.end() && push->is_object()) {
        handle_push(link, *push);
        return true;
    }
    // Publications may also come without a "push" around them, as a top-level "pub" or inside
    // "result". At most one is taken from each message.
    auto pub = value.find("pub");
    if (pub != value.end() && pub->is_object() && pub->contains("data")) {
        link.publication(channel_subscription_id(string_member(value, "channel")), (*pub)["data"]);
        return true;
    }
    auto result = value.find("result");
    if (result != value.end() && result->is_object() && result->contains("channel") &&
        result->contains("data")) {
        link.publication(channel_subscription_id(string_member(*result, "channel")),
                         (*result)["data"]);
    }
    return true;
}

bool process_centrifuge_raw(CentrifugeLink& link, std::string_view text) {
    bool ok = true;
    split_ndjson(text, [&](const json& value) {
        // split_ndjson cannot be stopped from its callback, so values after a close are still
        // parsed but ignored.
        if (!ok)
            return;
        if (!value.is_array()) {
            ok = handle_centrifuge_message(link, value);
            return;
        }
        for (const json& element : value) {
            if (!handle_centrifuge_message(link, element)) {
                ok = false;
                return;
            }
        }
    });
    return ok;
}

}  // namespace vn
