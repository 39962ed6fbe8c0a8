// The command list. Rows follow the Command values one for one (checked at
// compile time), so adding a value without its row does not build.
#include "node/core/command_list.h"

#include <array>

namespace vn {
namespace {

using enum CommandForm;
using G = CommandGroup;
using C = Command;

// clang-format off
constexpr std::array<CommandEntry, static_cast<std::size_t>(Command::count)> kCommandRows{{
    {C::say, "say ", prefix, G::chat, "say <text>", "Post a message to the current channel (paid)"},
    {C::whisper, "whisper ", prefix, G::chat, "whisper <handle> <text>", "Send a direct message to a friend (paid)"},
    {C::thread, "thread ", prefix, G::chat, "thread <message-id> <text>", "Reply in the thread of a channel message (paid)"},
    {C::react, "react ", prefix, G::chat, "react <message-id> <emoji>", "React to a message (paid)"},
    {C::recall, "recall", word, G::chat, "recall [100 | 300 | 500 | 2000 | all]", "Show the current channel's latest messages (100 when no count)"},
    {C::dm_recall, "dm_recall", word, G::chat, "dm_recall <handle> [100 | 500 | 2000 | all]", "Show the direct messages with a handle"},
    {C::thread_recall, "thread_recall", word, G::chat, "thread_recall <message-id> [100 | 500 | 2000 | all]", "Show the replies in a message's thread"},
    {C::export_channel, "export_channel", word, G::chat, "export_channel <path>", "Write the current channel's cached history to a snapshot file"},
    {C::import_channel, "import_channel", word, G::chat, "import_channel <path>", "Merge an unverified snapshot file into the history, then catch up from the chain"},
    {C::nid, "nid ", prefix, G::chat, "nid <handle>", "Look up the identity certificates a handle holds"},
    {C::send_report, "send report", prefix, G::chat, "send report <text>", "Send an encrypted report to the operator (paid)"},
    {C::join_channel, "join channel", exact, G::channels, "join channel", "Join a channel; its name is read from the next line (a join fee is asked first)"},
    {C::display_channels, "display channels", exact, G::channels, "display channels", "Answer the GUI's request to show the channel list"},
    {C::users_present, "users present", exact, G::channels, "users present", "Show who is present in the current channel"},
    {C::channel_lookup_on, "channel lookup on", exact, G::channels, "channel lookup on", "Post presence records when joining and leaving channels"},
    {C::channel_lookup_off, "channel lookup off", exact, G::channels, "channel lookup off", "Stop posting presence records"},
    {C::claim_channel_admin, "claim channel admin", exact, G::governance, "claim channel admin", "Claim the admin role of the current channel (paid, asks first)"},
    {C::set_join_fee, "set join fee", word, G::governance, "set join fee <amount in BSV>", "Set the current channel's join fee, 0.00001 to 1 BSV (admin; paid, asks first)"},
    {C::join_fee, "join fee", word, G::governance, "join fee <amount> | join fee <channel> [all]", "An amount works as set join fee; a channel name is an operator's fee lookup"},
    {C::list_admin_channels, "list admin channels", exact, G::governance, "list admin channels", "List the channels you admin"},
    {C::admin_channels, "admin channels", exact, G::governance, "admin channels", "Same as list admin channels"},
    {C::leave_admin, "leave admin", word, G::governance, "leave admin <channel>", "Give up the admin role of a channel (paid, asks first)"},
    {C::assign_admin, "assign admin", word, G::governance, "assign admin <channel> <handle>", "Hand the admin role of a channel to another handle (paid, asks first)"},
    {C::ban, "ban", word, G::governance, "ban <handle>", "Ban a handle from the current channel (admin; paid, asks first)"},
    {C::unban, "unban", word, G::governance, "unban <handle>", "Lift a ban in the current channel (admin; paid, asks first)"},
    {C::list_banned, "list banned", exact, G::governance, "list banned", "List the handles banned from the current channel"},
    {C::lock_channel, "lock channel", word, G::governance, "lock channel <token-id>", "Lock the current channel to holders of an ordinals token (admin; paid)"},
    {C::change_lock, "change lock", word, G::governance, "change lock [<channel>] <token-id>", "Change the token of the current (or the named) channel's lock (admin; paid)"},
    {C::remove_lock, "remove lock", word, G::governance, "remove lock [<channel>]", "Remove the current (or the named) channel's lock (admin; paid)"},
    {C::list_all_admins, "list all admins", exact, G::lookups, "list all admins [all]", "Every channel's current admin"},
    {C::list_all_channels, "list all channels", exact, G::lookups, "list all channels [all]", "Every channel with governance or presence records"},
    {C::total_users_current, "total users current", exact, G::lookups, "total users current [all]", "A rough count of the users present"},
    {C::list_all_bans, "list all bans", exact, G::lookups, "list all bans [all]", "Every current ban"},
    {C::who_admin, "who admin", word, G::lookups, "who admin <channel> [all]", "The admin of a channel"},
    {C::admins_for, "admins for", word, G::lookups, "admins for <handle> [all]", "The channels a handle admins"},
    {C::bans_in, "bans in", word, G::lookups, "bans in <channel> [all]", "The bans in a channel"},
    {C::who_is_in, "who is in", word, G::lookups, "who is in <channel> [all]", "Who is present in a channel"},
    {C::friend_handle, "friend ", prefix, G::contacts, "friend <handle>", "Add a friend (direct messages go to friends only)"},
    {C::unfriend_handle, "unfriend ", prefix, G::contacts, "unfriend <handle>", "Remove a friend"},
    {C::block_handle, "block ", prefix, G::contacts, "block <handle>", "Hide a handle's messages"},
    {C::unblock_handle, "unblock ", prefix, G::contacts, "unblock <handle>", "Show a blocked handle's messages again"},
    {C::list_contacts, "list contacts", exact, G::contacts, "list contacts", "List friends and blocked handles"},
    {C::link_wallet, "link wallet", exact, G::wallet, "link wallet", "Connect the Trel wallet to this app"},
    {C::unlink_wallet, "unlink wallet", exact, G::wallet, "unlink wallet", "Unbind the Trel wallet and forget the handle"},
    {C::wallet_balance, "wallet balance", exact, G::wallet, "wallet balance", "Show the spendable balance"},
    {C::trel, "trel", exact, G::wallet, "trel", "Help on the trel wallet commands"},
    {C::trel_help, "trel help", exact, G::wallet, "trel help", "Same as trel"},
    {C::trel_create, "trel create", exact, G::wallet, "trel create", "Create a wallet; its twelve words are shown once"},
    {C::trel_restore, "trel restore ", prefix, G::wallet, "trel restore <12 words>", "Restore a wallet from its twelve words"},
    {C::trel_connect, "trel connect", exact, G::wallet, "trel connect", "Bind this app to the wallet"},
    {C::trel_unbind, "trel unbind", exact, G::wallet, "trel unbind", "Unbind this app from the wallet"},
    {C::trel_select, "trel select ", prefix, G::wallet, "trel select <id>", "Select a named wallet"},
    {C::trel_claim, "trel claim ", prefix, G::wallet, "trel claim <name>", "Claim a paymail name; registers the wallet's key with the operator"},
    {C::trel_migrate, "trel migrate", exact, G::wallet, "trel migrate", "Turn a single-key wallet into a twelve-word wallet and move its coins"},
    {C::trel_import, "trel import ", prefix, G::wallet, "trel import <path>", "Import a wallet file"},
    {C::trel_detach, "trel detach", word, G::wallet, "trel detach [name]", "Detach a named wallet from this app"},
    {C::trel_address, "trel address", exact, G::wallet, "trel address", "Show the receive address"},
    {C::trel_address_new, "trel address new", exact, G::wallet, "trel address new", "Move to a new receive address"},
    {C::trel_address_prev, "trel address prev", exact, G::wallet, "trel address prev", "Go back to the previous receive address"},
    {C::trel_accounts, "trel accounts", exact, G::wallet, "trel accounts", "List the wallet's accounts"},
    {C::trel_wif, "trel wif", word, G::wallet, "trel wif [zpt | messenger | market | vmail | ancestry] [index]", "Show an account key's private key (WIF)"},
    {C::trel_balance, "trel balance", exact, G::wallet, "trel balance", "The spendable total over the messenger accounts"},
    {C::trel_status, "trel status", exact, G::wallet, "trel status", "Refresh the wallet status and balance now"},
    {C::trel_peek, "trel peek", exact, G::wallet, "trel peek", "The remembered balance, or a refresh when there is none"},
    {C::trel_pay, "trel pay ", prefix, G::wallet, "trel pay <handle | paymail | 1addr> <sats>", "Pay satoshis to a handle, a paymail or an address"},
    {C::trel_spike, "trel spike", exact, G::wallet, "trel spike", "Pay 1 sat to the channel-message address (a test payment)"},
    {C::trel_sweep, "trel sweep", exact, G::wallet, "trel sweep", "Return every spendable coin to the operator's sweep address"},
    {C::trel_sweep_wif, "trel sweep-wif ", prefix, G::wallet, "trel sweep-wif <wif>", "Move the coins of a private key into the wallet"},
    {C::auto_pay_on, "auto pay on", exact, G::settings, "auto pay on", "Let paid actions go through without a question each time"},
    {C::auto_pay_off, "auto pay off", exact, G::settings, "auto pay off", "Turn Auto Pay off"},
    {C::profile_query, "?profile", exact, G::settings, "?profile", "Show the current channel, handle and Auto Pay state"},
    {C::save_profile, "save", exact, G::settings, "save", "Save the profile on the chain (paid)"},
    {C::indexer, "indexer", word, G::settings, "indexer [woc | junglebus | oi]", "Show or switch the chain indexer (woc, junglebus, else Virodu Dozad)"},
    {C::avatars, "avatars ", prefix, G::settings, "avatars <handle> ...", "Avatar lines for up to 20 handles (for VelkoNode; silent on a console)"},
    {C::exit_program, "exit", exact, G::settings, "exit", "End VNS (the end of input does too)"},
}};
// clang-format on

constexpr bool rows_follow_values() {
    // The array's length is fixed at Command::count, so a surplus row already fails to compile as
    // one initializer too many. A missing row still compiles as an initializer, because the
    // language fills the remaining slots with zeroed entries, so this loop has to go through the
    // whole array to find that case.
    for (std::size_t i = 0; i < kCommandRows.size(); ++i) {
        // The id is compared with the row's own position, so a row that is out of place is caught
        // where the order first breaks. With the whisper row left out, index 1 would hold thread,
        // whose value is 2, and the check fails there. With the last row left out, the final slot
        // is a zeroed entry whose id is 0, the value of say, and 0 does not equal that last index.
        if (static_cast<std::size_t>(kCommandRows[i].id) != i)
            return false;
    }
    // Reaching this point means each index holds the row with that same value, which also rules
    // out duplicates and gaps.
    return true;
}
// This is what lets command_entry() index the array directly instead of searching it. Without it,
// a swapped pair of rows would build and each of the two commands would answer to the other's
// words.
static_assert(rows_follow_values(), "one command row per Command value, in its order");

}  // namespace

// The span refers to the constexpr array itself, which has static storage, so nothing is copied
// and a caller may keep the span or references to its rows for the life of the program.
// Command::count is a size and not a command, so it has no row here.
std::span<const CommandEntry> command_list() {
    return kCommandRows;
}

// A constant-time lookup that uses the enum value as the array index. The id must be one of the
// real commands: Command::count equals the array's size and so lies one past the last row, and no
// bounds check is made here. The returned reference stays valid for the life of the program.
const CommandEntry& command_entry(Command id) {
    return kCommandRows[static_cast<std::size_t>(id)];
}

// The view covers a string literal and never dangles. Its length depends on how the row was
// written: "say " is 4 characters with its blank, so in "say hi" the text starts at offset 4,
// while "ban" is 3 without one, so in "ban bob" the handle starts at offset 4, one past the words.
std::string_view command_words(Command id) {
    return command_entry(id).words;
}

// Tests the line against this one row only and does not look for a better match among the others.
// The comparison is on raw bytes: case counts, and neither leading nor doubled blanks are skipped,
// so "Exit" and " exit" are not the exit command.
bool command_matches(std::string_view line, Command id) {
    const CommandEntry& entry = command_entry(id);
    switch (entry.form) {
        // Equality keeps commands apart when one begins with another's words: "trel address new"
        // does not match trel_address, whose words are only its first 12 characters. A trailing
        // blank also breaks the match, so "exit " fails.
        case CommandForm::exact:
            return line == entry.words;
        case CommandForm::word:
            // The blank after the words separates an argument from a longer word. For ban, "ban
            // bob" has a blank at index 3 and matches, while "banned" has an 'n' there and does
            // not. The size test must come before the indexing, since reading a string_view at its
            // own size is undefined. "ban " matches too, with nothing after the blank, so a match
            // does not promise that an argument is present.
            return line == entry.words ||
                   (line.starts_with(entry.words) && line.size() > entry.words.size() &&
                    line[entry.words.size()] == ' ');
        // What may follow is decided by the row's words alone. "say " ends in a blank, so "say hi"
        // matches and a bare "say" does not, though "say " with no text does. The words of
        // send_report have no closing blank, so that line matches even with no text after it.
        case CommandForm::prefix:
            return line.starts_with(entry.words);
    }
    // Reached only if form holds a value outside the three enumerators. The switch has no default
    // label, so compilers that warn about unhandled enumerators can point here when a new form is
    // added; until it gets a case, its rows match no line.
    return false;
}

// The titles are chosen by name and not by position, so reordering CommandGroup does not change
// them. Each is a string literal, so the returned view stays valid for the life of the program.
std::string_view command_group_title(CommandGroup group) {
    switch (group) {
        case CommandGroup::chat:
            return "Chat";
        case CommandGroup::channels:
            return "Channels";
        // A title need not be the enumerator's own word: governance gives "Channel governance" and
        // lookups gives "Operator lookups", so a title cannot be built from the enumerator's name.
        case CommandGroup::governance:
            return "Channel governance";
        case CommandGroup::lookups:
            return "Operator lookups";
        case CommandGroup::contacts:
            return "Contacts";
        case CommandGroup::wallet:
            return "Wallet";
        case CommandGroup::settings:
            return "Settings";
    }
    // An empty title is the answer for a value outside the enumerators. As in command_matches(),
    // leaving out a default label lets the compiler warn when a new group has no title yet.
    return "";
}

}  // namespace vn
