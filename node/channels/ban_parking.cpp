// Restoring after an unban and the start-up ban check. Both run on the
// command thread and change the channel only through set_current_channel.
#include "node/channels/ban_parking.h"

#include "node/channels/ban_records.h"
#include "node/channels/boot_ban.h"
#include "node/channels/channel_state.h"
#include "node/channels/oracle_tx_cache.h"
#include "node/channels/presence_posts.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/walletcmd/profile_status.h"

namespace vn {

bool restore_after_unban() {
    std::string name;
    if (!restore_name_of_parked(name))
        return false;
    if (channel_key(trim_spaces(current_channel())) != kParkingChannel)
        return false;
    if (!pop_restore_of_parked(name))
        return false;
    set_current_channel(name);
    emit_profile_status();
    post_join_presence("(no channel)", name);
    return true;
}

void park_after_ban(const std::string& handle, const std::string& channel) {
    save_boot_ban(handle, channel, true);
    if (!stdout_is_console())
        emit_tag_line(tag_line("[VN-BANNED]", {channel}));
    set_parked_from(channel);
    set_current_channel(std::string(kParkingChannel));
    set_my_handle(handle);
    emit_profile_status();
    write_out_locked("You have been banned from " + channel + ".\n");
}

void startup_ban_check(const std::string& handle) {
    enforce_pending_ban();
    restore_after_unban();
    const std::string channel = trim_spaces(current_channel());
    emit_load_progress(28);
    // No channel to check in "(no channel)" either: a ban there means nothing.
    if (!is_unnamed_channel(channel) && !handle.empty()) {
        bool complete = false;
        int recent_failures = 0;
        const int banned = is_banned_in(handle, channel, false, complete, recent_failures);
        // Only a scan that read both histories whole parks the user and is
        // kept in the boot-ban file; any other answer tells nothing.
        if (banned == 1 && complete) {
            park_after_ban(handle, channel);
            return;
        }
        if (banned != 0) {
            // A damaged boot-ban file tells nothing here (never "banned").
            if (boot_ban_says_banned(handle, channel)) {
                park_after_ban(handle, channel);
                return;
            }
            write_out_locked("Could not check ban status for \"" + channel +
                             "\". Staying in the channel.\n");
        } else if (complete && !oracle_cache_file_invalid() && recent_failures == 0) {
            save_boot_ban(handle, channel, false);
        }
    }
    emit_load_progress(98);
    set_my_handle(handle);
}

}  // namespace vn
