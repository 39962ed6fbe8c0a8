// The chat's side services: event sounds, mention alerts, avatars, URL
// previews, the reaction, identity and spend tags, and the update check.
#pragma once

#include <QString>

#include <cstdint>

#include "gui/webview/reactions.h"

namespace vn {

// Sends the side page the current channel, balance and lists.
void push_side_state();

// Plays the event sound of a chat event when sounds are on.
void play_event_sound(const QString& event, bool own);

// The mention alert for a thread root (empty for a channel mention).
void notify_mention(const QString& thread_root);

// Avatars of handles: asked for, sent as one "avatars" line, forgotten.
void request_avatar(const QString& handle);
void flush_avatar_requests();
void forget_avatar(const QString& handle_key);
// Tells the pages the address of the picture the GUI holds for a handle
// (nothing while it holds none).
void post_avatar_op(const QString& handle_key);
void pump_avatar_queue();

// Starts the preview of a slot's URL when it is a preview candidate, or keeps
// it for the end of the re-render that is collecting the chat page.
void start_or_defer_unfurl(const QString& slot, const QString& url);

// Starts the URL previews collected while the chat was re-rendered.
void start_pending_unfurls();

// The handler of "[VN-SPEND]": a positive first field is a payment for the
// spend log (the reaction and identity handlers are in gui/webview/reactions.h).
bool handle_spend_line(const QString& line);

// Starts the update check for a worker generation.
void start_update_check(std::int32_t generation);

// Writes the program's own sound effect files (userinfo/sfx).
void write_sound_files();

}  // namespace vn
