// The local paymail host: an HTTPS/1.1 server on 127.0.0.1 that answers
// bsvalias requests for the user's own names from the stub view. One accept
// thread; each connection is served on a thread of its own under deadlines,
// so a stalled client never holds up the others.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace vn {

// Requests larger than this are refused (413) without being routed.
inline constexpr std::size_t kStubMaxRequestBytes = 16 * 1024;

// Starts the host once (the port is the setting local_paymail.port; 0 lets
// the system pick). Returns at once; start-up problems go to standard error
// and leave the node running without its host. The host stops when *stop
// becomes true; a null pointer counts as set, so nothing is started.
void start_paymail_stub(std::atomic<bool>* stop);

// The port the host listens on; 0 while it is not running.
int paymail_stub_port();

// The whole HTTP response for a status and a JSON body.
std::string paymail_stub_response(int status, std::string_view body);

// Finds the "content-length" header in a header block (lines split at CR LF,
// the name before the first ":" trimmed and lower-cased; first match wins).
// True with its value trimmed.
bool find_content_length(std::string_view header_block, std::string& value);

// What a read so far says: still incomplete, complete (headers and the
// announced body arrived) or too large to be served.
enum class StubRequestState { incomplete, complete, too_large };
StubRequestState stub_request_state(std::string_view received);

namespace testing {
// Deadlines of one connection (handshake, request read, response write), each
// in milliseconds; 0 restores the built-in 5000.
void set_paymail_stub_deadline_ms_for_tests(int ms);
// Stops the running host, waits for its threads to end and forgets it, so
// that the next start_paymail_stub starts anew.
void stop_paymail_stub_for_tests();
}  // namespace testing

}  // namespace vn
