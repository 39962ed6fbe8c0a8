// Every command line VNS accepts: its words as typed, how the words are
// matched, its group, its usage and a one-line summary. The handlers match
// their words through this list, and the README's command table is checked
// against it, so a command cannot exist without its row.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vn {

enum class CommandGroup { chat, channels, governance, lookups, contacts, wallet, settings };

// exact: the whole line is the words. word: the words alone, or the words, a
// blank and an argument. prefix: the line begins with the words (a trailing
// blank, when the command needs an argument, is part of the words).
enum class CommandForm { exact, word, prefix };

// One value per command; the list holds one row per value, in this order.
enum class Command : std::size_t {
    say,
    whisper,
    thread,
    react,
    recall,
    dm_recall,
    thread_recall,
    export_channel,
    import_channel,
    nid,
    send_report,
    join_channel,
    display_channels,
    users_present,
    channel_lookup_on,
    channel_lookup_off,
    claim_channel_admin,
    set_join_fee,
    join_fee,
    list_admin_channels,
    admin_channels,
    leave_admin,
    assign_admin,
    ban,
    unban,
    list_banned,
    lock_channel,
    change_lock,
    remove_lock,
    list_all_admins,
    list_all_channels,
    total_users_current,
    list_all_bans,
    who_admin,
    admins_for,
    bans_in,
    who_is_in,
    friend_handle,
    unfriend_handle,
    block_handle,
    unblock_handle,
    list_contacts,
    link_wallet,
    unlink_wallet,
    wallet_balance,
    trel,
    trel_help,
    trel_create,
    trel_restore,
    trel_connect,
    trel_unbind,
    trel_select,
    trel_claim,
    trel_migrate,
    trel_import,
    trel_detach,
    trel_address,
    trel_address_new,
    trel_address_prev,
    trel_accounts,
    trel_wif,
    trel_balance,
    trel_status,
    trel_peek,
    trel_pay,
    trel_spike,
    trel_sweep,
    trel_sweep_wif,
    auto_pay_on,
    auto_pay_off,
    profile_query,
    save_profile,
    indexer,
    avatars,
    exit_program,
    count
};

struct CommandEntry {
    Command id;
    std::string_view words;  // as typed; matched byte for byte
    CommandForm form;
    CommandGroup group;
    std::string_view usage;    // the command with its arguments, as a user types it
    std::string_view summary;  // one line: what it does
};

// All commands, in the order of the Command values (the README's order).
std::span<const CommandEntry> command_list();

const CommandEntry& command_entry(Command id);
std::string_view command_words(Command id);

// True when the line is the command by its form (see CommandForm).
bool command_matches(std::string_view line, Command id);

// "Chat", "Channels", ...: the group's heading in the README.
std::string_view command_group_title(CommandGroup group);

}  // namespace vn
