// The chat's side services. Sounds, avatars, previews and the update check
// are not built yet: nothing is played, downloaded or asked for, and the tags
// that feed them are claimed so that they never show in the chat.
#include "gui/views/view_services.h"

#include "gui/shell/tag_prefix.h"

namespace vn {

void push_side_state() {}

void play_event_sound(const QString& event, bool own) {
    (void)event;
    (void)own;
}

void notify_mention(const QString& thread_root) {
    (void)thread_root;
}

void request_avatar(const QString& handle) {
    (void)handle;
}

void flush_avatar_requests() {}

void forget_avatar(const QString& handle_key) {
    (void)handle_key;
}

void post_avatar_op(const QString& handle_key, const QString& url) {
    (void)handle_key;
    (void)url;
}

void pump_avatar_queue() {}

void start_pending_unfurls() {}

bool handle_spend_line(const QString& line) {
    return begins_with_any(line, {"[VN-SPEND]"});
}

void start_update_check(std::int32_t generation) {
    (void)generation;
}

void write_sound_files() {}

}  // namespace vn
