// Operator lookups: plain-text answers about every channel as the chain
// records it, open only to the operator handles in the operator channel. They
// are read-only scans of public records; nothing is paid or posted.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "node/channels/admin_records.h"
#include "node/channels/ban_records.h"
#include "node/channels/channel_commands.h"
#include "node/channels/channel_state.h"
#include "node/channels/join_channel.h"
#include "node/channels/presence_records.h"
#include "node/channels/record_source.h"
#include "node/core/command_list.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/paymail/own_handle.h"

namespace vn {
namespace {

// Turns an operator's input line into one lookup and prints its answer. channel_lookup_command
// matches the words and keeps the chosen lookup as a closure, so nothing is scanned or printed
// until the handle and channel checks pass. The lookup then prints a progress line, scans admin,
// ban or presence records under the limit from lookup_limit, and builds its answer as one text.
// When the scans give nothing to work with it asks for another try; a list or count from a scan
// that was cut short ends with kIncompleteText.
constexpr long kLookupLimit = 2000;
constexpr const char* kIncompleteText = "Scan may be incomplete.\n";
constexpr const char* kLookupNotNamedText = "That is not a named channel.\n";

// A full lookup hands the scans 0 in place of 2000. The scans and the "(full)" in the progress
// line follow the same flag, so the two must be passed on together.
long lookup_limit(bool full) {
    return full ? 0 : kLookupLimit;
}

std::string dots(bool full) {
    return full ? " (full)...\n" : "...\n";
}

// Names that differ only in case compare as equal here. The callers use a stable sort, so such
// names keep the order they already had.
bool lower_less(const std::string& a, const std::string& b) {
    return to_lower_copy(a) < to_lower_copy(b);
}

void say_text(const std::string& text) {
    write_out_locked(text);
}

// The admin scan of a lookup; false when it produced nothing at all.
bool lookup_admin_scan(bool full, AdminScan& scan) {
    // The scan has to stand first, because it fills the records that the second test looks at. A
    // scan that reports failure but left some records still counts, and the lookup answers from
    // those.
    return admin_scan_cached(false, lookup_limit(full), scan) || !scan.records.empty();
}

// Channel names and handles in these answers come from records anyone can
// sign: each goes through clean_console_text, which keeps it on its own line
// (on VelkoNode's pipe a line break would start a line read as a tag) and lets
// no control character reach a terminal.
//
// Current admins by channel: (display name, admin handle cleaned).
std::vector<std::pair<std::string, std::string>> admin_rows(const AdminScan& scan) {
    const AdminTable table = build_admin_table(scan.records, chain_end());
    // The table is keyed by channel, so the spelling to show is collected apart under the
    // lower-case name. Later records overwrite earlier ones: after "Lobby" and then "LOBBY", the
    // key "lobby" is shown as "LOBBY".
    std::map<std::string, std::string> names;
    for (const AdminRecord& r : scan.records)
        names[to_lower_copy(trim_spaces(r.channel))] = trim_spaces(r.channel);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [key, entry] : table) {
        auto name = names.find(key);
        // A key without a collected spelling is shown as it is. Both halves are cleaned here, so
        // callers can print them directly, and comparisons against these rows work on cleaned
        // text.
        rows.emplace_back(clean_console_text(name == names.end() ? key : name->second),
                          clean_console_text(clean_handle(entry.handle)));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return lower_less(a.first, b.first); });
    return rows;
}

// A channel argument: empty prints the usage, unnamed the refusal.
bool channel_argument_ok(const std::string& ch, const std::string& usage) {
    // Prints the reason itself, so a caller just returns on false. This runs before the progress
    // line, which keeps a refused argument from starting a scan.
    if (ch.empty()) {
        say_text(usage);
        return false;
    }
    if (is_unnamed_channel(ch)) {
        say_text(kLookupNotNamedText);
        return false;
    }
    return true;
}

// Decides whether a join is recent enough to count. Zero and negative times are refused, a time at
// or after now passes at once, and an older one passes up to and including an age of
// kPresenceWindowSeconds. With now at 1000, 1005 passes, 990 is judged by its age of 10, and 0
// fails.
bool counts_in_window(std::int64_t t, std::int64_t now) {
    return t > 0 && (t >= now || now - t <= kPresenceWindowSeconds);
}

void list_all_admins(bool full) {
    say_text("Scanning admin oracle" + dots(full));
    AdminScan scan;
    if (!lookup_admin_scan(full, scan)) {
        say_text("Could not look up admin claims. Try again in a moment.\n");
        return;
    }
    const auto rows = admin_rows(scan);
    std::string text = rows.empty() ? "No channels currently have an admin.\n"
                                    : "Channel admins (" + std::to_string(rows.size()) + "):\n";
    for (const auto& [channel, admin] : rows)
        text += "  " + channel + "  @" + admin + "\n";
    if (scan.incomplete)
        text += kIncompleteText;
    say_text(text);
}

// Merges the names from three scans: admin records, joins and leaves. A scan that fails does not
// stop the others, and their names are still listed.
void list_all_channels(bool full) {
    say_text("Scanning channels" + dots(full));
    AdminScan scan;
    const bool admins_ok = lookup_admin_scan(full, scan);
    bool incomplete = scan.incomplete;
    std::map<std::string, std::string> channels;
    // Admin records go in first and overwrite one another, so the last spelling wins. The presence
    // names further down use try_emplace and only fill gaps, so a spelling from an admin record is
    // kept over one from a join or leave.
    for (const AdminRecord& r : scan.records) {
        const std::string name = trim_spaces(r.channel);
        if (!is_unnamed_channel(name))
            channels[to_lower_copy(name)] = name;
    }
    bool any = admins_ok;
    for (const auto& [role, type] :
         {std::pair{"join", "channel_join"}, {"leave", "channel_leave"}}) {
        PresenceChannelMap found;
        bool capped = false;
        // The scan stands left of the || so that it runs even when any is already true. With the
        // operands swapped, a working admin scan would skip both presence scans, and channels
        // without an admin record would be missing from the list.
        any = presence_channels(role_addresses(role).current, type, found, capped,
                                lookup_limit(full)) ||
              any;
        incomplete = incomplete || capped;
        for (const auto& [key, name] : found)
            if (!is_unnamed_channel(name))
                channels.try_emplace(key, name);
    }
    // Failure is reported only when no scan succeeded and no name was collected. If one scan
    // worked and found nothing, the answer is "No channels found." with a total of 0.
    if (!any && channels.empty()) {
        say_text("Could not look up channels. Try again in a moment.\n");
        return;
    }
    std::vector<std::string> names;
    for (const auto& [key, name] : channels)
        names.push_back(clean_console_text(name));
    // The map is in key order, but cleaned text may differ from its key, so the names are sorted
    // again in the form that is printed.
    std::stable_sort(names.begin(), names.end(), lower_less);
    const std::string n = std::to_string(names.size());
    std::string text = names.empty() ? "No channels found.\n" : "Channels (" + n + "):\n";
    for (const std::string& name : names)
        text += "  " + name + "\n";
    text += "Total channels: " + n + "\n";
    if (incomplete)
        text += kIncompleteText;
    say_text(text);
}

// who_admin and join_fee_lookup: the channel's current admin, or -1.
int channel_admin(const std::string& ch, bool full, std::string& admin, double& fee) {
    // Callers branch on the sign of the result: below 0 the lookup failed, 0 means no admin, and
    // above 0 the admin and fee may be used.
    AdminScan scan;
    if (!lookup_admin_scan(full, scan))
        return -1;
    return scanned_channel_admin(scan, ch, admin, fee);
}

void who_admin(const std::string& ch, bool full) {
    if (!channel_argument_ok(ch, "Usage: who admin <channel> [all]\n"))
        return;
    say_text("Looking up admin of \"" + ch + "\"" + (full ? " (full)...\n" : "...\n"));
    std::string admin;
    // Needed just to call channel_admin, which fills both values; this answer does not show the
    // fee.
    double fee = kMinJoinFeeBsv;
    const int found = channel_admin(ch, full, admin, fee);
    if (found < 0)
        say_text("Could not look up the admin for \"" + ch + "\". Try again in a moment.\n");
    else if (found == 0)
        say_text("\"" + ch + "\" has no admin.\n");
    else
        say_text("Admin of \"" + ch + "\": @" + clean_console_text(clean_handle(admin)) + "\n");
}

void admins_for(const std::string& handle, bool full) {
    // Both sides of the later comparison are cleaned and lower-cased, so the case of the typed
    // handle does not matter. An argument that is empty after cleaning gets the usage text.
    const std::string h = to_lower_copy(clean_handle(handle));
    if (h.empty()) {
        say_text("Usage: admins for <handle> [all]\n");
        return;
    }
    say_text("Scanning admin oracle" + dots(full));
    AdminScan scan;
    if (!lookup_admin_scan(full, scan)) {
        say_text("Could not look up admin claims. Try again in a moment.\n");
        return;
    }
    std::vector<std::string> names;
    // admin_rows is already sorted by channel, so the matches come out in order without a sort of
    // their own.
    for (const auto& [channel, admin] : admin_rows(scan))
        if (to_lower_copy(admin) == h && !is_unnamed_channel(channel))
            names.push_back(channel);
    std::string text = names.empty() ? "@" + h + " does not currently admin any channels.\n"
                                     : "Channels currently admined by @" + h + " (" +
                                           std::to_string(names.size()) + "):\n";
    for (const std::string& name : names)
        text += "  " + name + "\n";
    if (scan.incomplete)
        text += kIncompleteText;
    say_text(text);
}

// Serves both the list of all bans and the bans of one channel. With all_channels set, ch is
// ignored and its check is skipped, which is why the caller can pass an empty name.
void list_bans(bool all_channels, const std::string& ch, bool full) {
    if (!all_channels && !channel_argument_ok(ch, "Usage: bans in <channel> [all]\n"))
        return;
    say_text(std::string("Scanning ") + (all_channels ? "ban oracle" : "bans") + dots(full));
    std::map<std::string, std::vector<std::string>> banned;
    bool capped = false;
    // An empty name asks for every channel, so the check above must have refused an empty ch
    // before a single-channel lookup gets here. A negative result is a failed lookup; no bans at
    // all is a normal answer.
    if (ban_history(all_channels ? std::string() : ch, lookup_limit(full), capped, banned) < 0) {
        say_text("Could not look up bans. Try again in a moment.\n");
        return;
    }
    std::vector<std::string> channels;
    // A channel can be in the result with no handles left. Dropping it here avoids a bare heading
    // and lets the empty test below mean that nobody is banned.
    for (const auto& [name, handles] : banned)
        if (!handles.empty())
            channels.push_back(name);
    std::stable_sort(channels.begin(), channels.end(), lower_less);
    std::string text;
    if (channels.empty()) {
        text = all_channels ? "No banned handles.\n" : "No banned handles in \"" + ch + "\".\n";
    } else if (!all_channels) {
        text = "Banned from \"" + ch + "\":\n";
        for (const std::string& name : channels)
            for (const std::string& h : banned[name])
                text += "  @" + clean_console_text(h) + "\n";
    } else {
        text = "Banned handles:\n";
        for (const std::string& name : channels) {
            text += "  " + clean_console_text(name) + "\n";
            for (const std::string& h : banned[name])
                text += "    @" + clean_console_text(h) + "\n";
        }
    }
    if (capped)
        text += kIncompleteText;
    say_text(text);
}

// Works out presence by comparing the join and leave times of each handle, then applying the time
// window to the join.
void who_is_in(const std::string& ch, bool full) {
    if (!channel_argument_ok(ch, "Usage: who is in <channel> [all]\n"))
        return;
    say_text("Looking up who is in \"" + ch + "\"" + (full ? " (full)...\n" : "...\n"));
    PresenceMap joins, leaves;
    bool joins_capped = false, leaves_capped = false;
    // Both scans must succeed. Answering from the joins alone would list people who have already
    // left. If the join scan fails, the leave scan is not started.
    const bool ok = scan_presence(role_addresses("join").current, "channel_join", ch, joins,
                                  &joins_capped, lookup_limit(full)) &&
                    scan_presence(role_addresses("leave").current, "channel_leave", ch, leaves,
                                  &leaves_capped, lookup_limit(full));
    if (!ok) {
        say_text("Could not look up who is present. Try again in a moment.\n");
        return;
    }
    const std::int64_t now = record_source().now();
    std::vector<std::pair<std::int64_t, std::string>> present;
    for (const auto& [handle, joined] : joins) {
        // The join must be strictly later than the leave, so a tie counts as gone: joined 100 and
        // left 100 is absent, joined 101 and left 100 is present. A handle with no leave is judged
        // by the window alone.
        auto left = leaves.find(handle);
        if ((left == leaves.end() || joined > left->second) && counts_in_window(joined, now))
            present.emplace_back(joined, handle);
    }
    // Newest join first, and handles in order where the times are equal. Handles are unique map
    // keys, so no two entries tie and the plain sort gives a fixed order.
    std::sort(present.begin(), present.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::string text = present.empty() ? "No one is listed as present in \"" + ch + "\".\n"
                                       : "Present in \"" + ch + "\":\n";
    for (const auto& [t, handle] : present)
        text += "  @" + clean_console_text(handle) + "\n";
    if (joins_capped || leaves_capped)
        text += kIncompleteText;
    say_text(text);
}

// Counts distinct handles over all channels, with the same join, leave and window rule as
// who_is_in. The rule is applied to each channel and handle pair, so leaving one channel does not
// hide a user who is still in another.
void total_users_current(bool full) {
    say_text("Scanning presence" + dots(full));
    PresencePairMap joins, leaves;
    bool joins_capped = false, leaves_capped = false;
    const bool ok = scan_presence_pairs(role_addresses("join").current, "channel_join", joins,
                                        &joins_capped, lookup_limit(full)) &&
                    scan_presence_pairs(role_addresses("leave").current, "channel_leave", leaves,
                                        &leaves_capped, lookup_limit(full));
    if (!ok) {
        say_text("Could not look up current users. Try again in a moment.\n");
        return;
    }
    const std::int64_t now = record_source().now();
    std::set<std::string> handles;
    for (const auto& [key, joined] : joins) {
        auto left = leaves.find(key);
        // The handle is the part of the key after its first line break. The set removes repeats:
        // "lobby\nann" and "games\nann" add one user. A key without a line break is taken whole,
        // since npos + 1 wraps to 0.
        if ((left == leaves.end() || joined > left->second) && counts_in_window(joined, now))
            handles.insert(key.substr(key.find('\n') + 1));
    }
    std::string text = "Current users (rough): " + std::to_string(handles.size()) + "\n";
    if (joins_capped || leaves_capped)
        text += kIncompleteText;
    say_text(text);
}

// The fee printed is the one from the current admin's record, passed through join_fee_text, so a
// channel without an admin has no fee to show.
void join_fee_lookup(const std::string& ch, bool full) {
    if (!channel_argument_ok(ch, "Usage: join fee <channel> [all]\n"))
        return;
    say_text("Looking up join fee for \"" + ch + "\"" + (full ? " (full)...\n" : "...\n"));
    std::string admin;
    double fee = kMinJoinFeeBsv;
    const int found = channel_admin(ch, full, admin, fee);
    if (found < 0)
        say_text("Could not look up the join fee for \"" + ch + "\". Try again in a moment.\n");
    else if (found == 0)
        say_text("\"" + ch + "\" has no admin, so no join fee is set.\n");
    else
        say_text("Join fee for \"" + ch + "\": " + join_fee_text(fee) + " BSV (admin @" +
                 clean_console_text(clean_handle(admin)) + ")\n");
}

// The command's words alone or with a blank and an argument: true with the
// argument (trimmed, from t).
bool words_with_argument(const std::string& c, const std::string& t, Command command,
                         std::string& argument) {
    if (!command_matches(c, command))
        return false;
    // The length of the command words is used as a position in both c and t, so the two must stay
    // aligned: c is for matching, t keeps the typed case. For "who admin Lobby" the words take 9
    // characters and the argument starts at 10, after the blank. std::min keeps substr from
    // throwing when t is shorter than that.
    const std::size_t words = command_words(command).size();
    argument =
        c.size() == words ? std::string() : trim_spaces(t.substr(std::min(t.size(), words + 1)));
    return true;
}

}  // namespace

bool is_operator_handle() {
    // The handle is cleaned and lower-cased but the list entries are compared as they stand, so
    // the settings must hold them in that same form. Having no handle is refused before the list
    // is searched.
    const std::string me = to_lower_copy(clean_handle(current_handle()));
    if (me.empty())
        return false;
    const auto& list = settings().operator_handles;
    return std::find(list.begin(), list.end(), me) != list.end();
}

// Returns true when the line was taken as a lookup, even if that lookup printed a usage or failure
// text. False means nothing was printed and the line may still belong to another command.
bool channel_lookup_command(const std::string& line) {
    std::string t = trim_spaces(line);
    std::string c = to_lower_copy(t);
    if (c.empty())
        return false;
    bool full = false;
    const std::size_t space = c.rfind(' ');
    // A last word "all" is taken off before matching and is not part of the argument. So "who is
    // in all" has no channel and prints the usage, while "who is in all all" is a full lookup of
    // the channel "all". Both c and t are cut, which keeps them aligned.
    if (space != std::string::npos && c.substr(space + 1) == "all") {
        full = true;
        c = trim_spaces(c.substr(0, space));
        t = trim_spaces(t.substr(0, t.find_last_of(" \t")));
    }
    std::string argument;
    std::function<void()> lookup;
    const std::size_t fee_words = command_words(Command::join_fee).size();
    if (command_matches(c, Command::list_all_admins)) {
        lookup = [full] { list_all_admins(full); };
    } else if (command_matches(c, Command::list_all_channels)) {
        lookup = [full] { list_all_channels(full); };
    } else if (command_matches(c, Command::total_users_current)) {
        lookup = [full] { total_users_current(full); };
    } else if (command_matches(c, Command::list_all_bans)) {
        lookup = [full] { list_bans(true, "", full); };
    } else if (words_with_argument(c, t, Command::who_admin, argument)) {
        lookup = [full, argument] { who_admin(argument, full); };
    } else if (words_with_argument(c, t, Command::admins_for, argument)) {
        lookup = [full, argument] { admins_for(argument, full); };
    } else if (words_with_argument(c, t, Command::bans_in, argument)) {
        lookup = [full, argument] { list_bans(false, argument, full); };
    } else if (words_with_argument(c, t, Command::who_is_in, argument)) {
        lookup = [full, argument] { who_is_in(argument, full); };
    } else if (c.size() == fee_words && command_matches(c, Command::join_fee) && full) {
        // Reached by "join fee all", where the argument is empty and the usage is printed. The
        // bare "join fee" is no lookup and returns false.
        lookup = [full] { join_fee_lookup("", full); };
    } else if (c.size() > fee_words && command_matches(c, Command::join_fee)) {
        argument = trim_spaces(t.substr(fee_words + 1));
        double amount = 0;
        // "join fee 0.5" reads as an amount and is left alone, and so is "join fee 0.5 all". A
        // channel whose name reads as an amount can therefore not be looked up this way.
        if (argument.empty() || parse_bsv_amount(argument, amount))
            return false;  // the set-join-fee command
        lookup = [full, argument] { join_fee_lookup(argument, full); };
    } else {
        return false;
    }
    // Checked after matching but before the closure runs, so anyone else gets no usage text or
    // progress line. The channel name is lower-cased on this side only, so operator_channel must
    // be stored in lower case.
    if (!is_operator_handle() ||
        to_lower_copy(trim_spaces(current_channel())) != settings().operator_channel)
        return false;
    lookup();
    return true;
}

}  // namespace vn
