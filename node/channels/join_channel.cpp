// "join channel": wallet and Auto Pay checks, the name rules, the lock and
// admin checks on two workers while the command thread lists the ban
// address, the ban state, the ordinal lock, the join fee, and the switch with
// its presence posts. Both workers are joined before the command returns, on
// every path.
#include "node/channels/join_channel.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "node/channels/address_scan.h"
#include "node/channels/admin_records.h"
#include "node/channels/ban_records.h"
#include "node/channels/channel_lock.h"
#include "node/channels/channel_state.h"
#include "node/channels/governance_steps.h"
#include "node/channels/presence_posts.h"
#include "node/channels/record_source.h"
#include "node/core/autopay_notice.h"
#include "node/core/command_list.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/ordinals/holdings_check.h"
#include "node/paymail/own_handle.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/profile_status.h"

namespace vn {
namespace {

constexpr std::size_t kChannelNameMaxBytes = 20;

constexpr const char* kBannedText = "You have been banned from that channel.\n";
constexpr const char* kAdminUnknownText = "Could not check channel admin. Try again in a moment.\n";

// One worker of the join. It runs on a thread of its own, or on the command
// thread when no thread can be started; the destructor joins it, so no
// worker outlives the command whatever path it leaves by.
class JoinWorker {
  public:
    explicit JoinWorker(std::function<void()> work) {
        try {
            thread_ = std::thread(work);
        } catch (const std::exception&) {
            work();
        }
    }
    ~JoinWorker() { join(); }
    JoinWorker(const JoinWorker&) = delete;
    JoinWorker& operator=(const JoinWorker&) = delete;

    void join() {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::thread thread_;
};

// The lock check's result slots, written only by its worker.
struct LockCheck {
    int result = -1;
    std::string token_id;
};

// The result of the ban and admin checks that must pass before a switch.
bool refused(const char* text) {
    write_out_locked(text);
    return false;
}

// The ban re-check before paying, after paying and before the switch.
bool passes_ban_recheck(const std::string& handle, const std::string& name) {
    if (is_pending_ban(name))
        return refused(kBannedText);
    bool complete = false;
    int recent_failures = 0;
    const int banned = is_banned_in(handle, name, true, complete, recent_failures);
    if (banned == 1)
        return refused(kBannedText);
    if (banned < 0)
        return refused(kBanCheckUnknownText);
    return true;
}

// Steps 5 and 6: the name as typed, trimmed; empty when refused.
std::string read_channel_name() {
    if (stdout_is_console())
        write_out_locked("Enter channel name to join: ");
    std::string line;
    if (!std::getline(std::cin, line))
        line.clear();
    return trim_copy(line);
}

const char* name_refusal(const std::string& name) {
    if (name.empty())
        return "Channel name cannot be empty.\n";
    if (name.size() > kChannelNameMaxBytes)
        return "Channel name must be 20 characters or fewer.\n";
    if (is_unnamed_channel(name))
        return "You cannot join channel ban. That name is the parking channel after a ban.\n";
    if (is_pending_ban(name))
        return kBannedText;
    return nullptr;
}

// Asks whether to pay the join fee; true only for "yes" or "y" in any case.
bool fee_accepted(const std::string& name, const std::string& admin, double fee) {
    const std::string amount = join_fee_text(fee);
    if (stdout_is_console()) {
        std::string text = "Channel \"" + name + "\" has an admin";
        if (!admin.empty())
            text += " (@" + clean_console_text(admin) + ")";
        text += ".\nJoin fee: " + amount + " BSV.\n" +
                "If you leave this channel you will need to pay the joining fee again.\n" +
                "Proceed with payment and join? (yes / no): ";
        write_out_locked(text);
    } else {
        emit_tag_line(tag_line("[VN-JOIN-FEE]", {name, amount, admin}));
    }
    std::string answer;
    if (!std::getline(std::cin, answer))
        answer.clear();
    answer = to_lower_copy(answer);
    return answer == "yes" || answer == "y";
}

// Pays the fee to the admin; false (with the texts written) when not paid.
bool pay_join_fee(const std::string& admin, double fee) {
    set_one_use_approval(kModeOn);
    const std::string answer =
        payment_gate(join_fee_destination(admin), join_fee_sats(fee), "Channel join fee", "");
    set_one_use_approval(kModeOff);
    if (answer.rfind("success", 0) == 0)
        return true;
    std::string text = "Join fee was not paid. You were not added to the channel.\n";
    if (!answer.empty())
        text += answer + "\n";
    write_out_locked(text);
    return false;
}

// Steps 9 to 17: the chain checks. Sets admin and fee when the channel has an
// admin who is not the user (a fee is due); false when refused.
bool chain_checks_pass(const std::string& name, const std::string& handle, std::string& admin,
                       double& fee, bool& fee_due) {
    write_out_locked("Checking channel \"" + name + "\"...\n");
    LockCheck lock;
    JoinWorker lock_worker(
        [&lock, name] { lock.result = current_channel_lock(name, lock.token_id); });

    AdminScan admins;
    AdminListing admin_listing;
    bool admin_listing_ok = false;
    const bool cached = admin_scan_from_cache(admins);
    std::optional<JoinWorker> admin_worker;
    if (!cached)
        admin_worker.emplace([&admin_listing, &admin_listing_ok] {
            admin_listing_ok = admin_scan_worker(kAdminScanLimit, admin_listing);
        });

    const ProtocolAddressPair ban = role_addresses("ban");
    std::vector<std::string> ban_txids;
    TxidSet ban_recent;
    bool ban_partial = false;
    const bool ban_listing_ok =
        scan_address_pair(ban.current, ban.legacy, kBanScanLimit, "ban", "ban_legacy", ban_txids,
                          &ban_recent, nullptr, nullptr, &ban_partial);

    // An admin history listed only in part may lack the claim that makes a
    // ban count; a cached scan is always whole.
    if (!cached) {
        admin_worker->join();
        const bool read = scan_admin_claims(admin_listing, admin_listing_ok, admins);
        // An admin record that could not be read may be the hand-over or
        // fee change that decides whom and what the join pays.
        if (!read || !admin_scan_whole(admins))
            return refused(kAdminUnknownText);
    }
    lock_worker.join();

    write_out_locked("Checking ban status for @" + handle + " on \"" + name + "\"...\n");
    BanScanCounts counts;
    const int banned =
        scan_bans(admins.records, ban_txids, ban_listing_ok, handle, name, ban_recent, counts);
    // A ban or an unban may hide in the unlisted part of a history: neither
    // banned nor not banned can be told then.
    if (banned < 0 || ban_partial)
        return refused(kBanCheckUnknownText);
    if (banned == 1)
        return refused(kBannedText);
    // A ban may hide in an unreadable recent txid: not banned cannot be told.
    if (counts.recent_failures > 0)
        return refused(kBanCheckUnknownText);

    if (lock.result < 0)
        return refused("Could not check the channel lock. Try again in a moment.\n");
    if (lock.result > 0) {
        write_out_locked("Checking ordinal lock for \"" + name + "\"...\n");
        const int held = trel_holds_item(lock.token_id);
        if (held < 0)
            return refused("Could not check the ordinal lock. Try again in a moment.\n");
        if (held == 0)
            return refused("This channel is locked. You need the required ordinal to enter.\n");
    }

    write_out_locked("Checking channel admin for \"" + name + "\"...\n");
    const int found = scanned_channel_admin(admins, name, admin, fee);
    if (found < 0)
        return refused(kAdminUnknownText);
    fee_due = found == 1 && !is_own_handle(admin);
    return true;
}

}  // namespace

double clamp_join_fee(double fee) {
    if (!(fee >= kMinJoinFeeBsv))
        return kMinJoinFeeBsv;
    return fee > kMaxJoinFeeBsv ? kMaxJoinFeeBsv : fee;
}

std::string join_fee_text(double fee) {
    char text[32];
    std::snprintf(text, sizeof text, "%.8f", clamp_join_fee(fee));
    return text;
}

std::int64_t join_fee_sats(double fee) {
    return static_cast<std::int64_t>(std::llround(clamp_join_fee(fee) * 100000000.0));
}

std::string join_fee_destination(const std::string& admin) {
    std::string destination = clean_handle(admin);
    if (!destination.empty() && destination.front() == '$')
        destination.erase(0, 1);
    return destination;
}

bool join_channel_command() {
    if (!command_matches(command_line(), Command::join_channel))
        return false;
    enforce_pending_ban();
    if (!trel_hd_connected()) {
        write_out_locked("Connect Trel first.\n");
        drain_reply_line();
        return false;
    }
    if (autopay_mode() != kModeOn) {
        show_autopay_reminder(false);
        drain_reply_line();
        return false;
    }
    const std::string name = read_channel_name();
    if (const char* refusal = name_refusal(name))
        return refused(refusal);
    const std::string old = trim_spaces(current_channel());
    if (!old.empty() && to_lower_copy(old) == to_lower_copy(name))
        return refused("You are already in this channel.\n");
    const std::string handle = current_handle();
    if (handle.empty())
        return refused("Could not read handle. Try again in a moment.\n");

    std::string admin;
    double fee = kMinJoinFeeBsv;
    bool fee_due = false;
    if (!chain_checks_pass(name, handle, admin, fee, fee_due))
        return false;
    if (fee_due) {
        if (!fee_accepted(name, admin, fee))
            return refused("Join cancelled.\n");
        if (!passes_ban_recheck(handle, name) || !pay_join_fee(admin, fee) ||
            !passes_ban_recheck(handle, name))
            return false;
    }
    if (!passes_ban_recheck(handle, name))
        return false;

    if (!is_unnamed_channel(old))
        write_out_locked("Departed " + old + "\n");
    set_current_channel(name);
    write_out_locked("Joining channel: " + current_channel() + "\n");
    emit_profile_status();
    post_join_presence(old, name);
    return true;
}

}  // namespace vn
