// The Centrifugo client protocol of the live stream in its JSON form: the
// messages VNS sends (connect, subscribe, pong, the empty answer), the split
// of a received text into JSON values, and the handling of each server
// message. The connection is reached through CentrifugeLink, so the rules can
// run without a network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// At most this many JSON values of one received message are handled; the
// rest is dropped (with a diagnostic).
inline constexpr std::size_t kMaxLiveValuesPerMessage = 4096;

// What the protocol handling needs of a connection.
class CentrifugeLink {
  public:
    virtual ~CentrifugeLink() = default;
    // Sends the bytes as one text message.
    virtual bool send(std::string_view bytes) = 0;
    // Closes the connection with the status; later receives fail.
    virtual void close(std::uint16_t status) = 0;
    // One publication of a subscription (its id from the channel name).
    virtual void publication(const std::string& subscription_id, const nlohmann::json& data) = 0;
};

// The three bytes that answer a server ping ("{}") and an empty message.
inline constexpr std::string_view kEmptyAnswer = "{}\n";

nlohmann::json centrifuge_connect_message(const std::string& token);
nlohmann::json centrifuge_subscribe_message(const std::string& subscription_id);
nlohmann::json centrifuge_pong_message();

// The value dumped compactly (keys sorted) with "\n" behind it.
std::string centrifuge_wire_text(const nlohmann::json& value);

// True when the text, without bytes up to 0x20 at both ends, is "{}" or "[]".
bool is_empty_centrifuge_text(std::string_view text);

// Calls the callback for each JSON value in the text: one value, values on
// separate lines or values written one after another. A parse error ends the
// split silently; so does the value cap.
void split_ndjson(std::string_view text,
                  const std::function<void(const nlohmann::json&)>& callback);

// True for an object with "error" or "disconnect", or whose "push" holds "disconnect".
bool is_error_or_disconnect(const nlohmann::json& value);

// False when a value of the text (a non-empty array stands for its first
// element) is an error or disconnect message. An empty text passes.
bool connect_ok(std::string_view text);

// The text between the first and the last colon of a channel name; empty
// when there are fewer than two colons or nothing between them.
std::string channel_subscription_id(const std::string& channel);

// Handles one server message; false when it closed the connection.
bool handle_centrifuge_message(CentrifugeLink& link, const nlohmann::json& value);

// Handles every message of one received text (arrays element by element);
// false as soon as one of them closed the connection.
bool process_centrifuge_raw(CentrifugeLink& link, std::string_view text);

}  // namespace vn
