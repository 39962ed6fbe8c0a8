// Live ban records. A record is applied only when it lies after the newest
// deciding record already seen for the same handle and channel (by place in
// the chain), so a replayed or late record never undoes a newer decision,
// and a record seen by both the watcher and the live stream acts once.
#include "node/channels/ban_record.h"

#include <mutex>
#include <set>

#include "node/channels/admin_records.h"
#include "node/channels/ban_records.h"
#include "node/channels/channel_state.h"
#include "node/channels/record_source.h"
#include "node/core/console_colours.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

// The console line of a live ban change, with the prompt printed again.
void console_notice(const std::string& text) {
    write_out_locked(text + "\n" + std::string(kPromptColour) + ">" + std::string(kReset));
}

// A mark set by a record that was still unconfirmed sorts after every block,
// so a record mined after it would look older than the mark and be passed
// over. Before a mined record is measured against such a mark, the marked
// transaction is read again and the mark follows it to its place now; read
// whole and no longer a record, the mark goes. It goes too when it is known
// dropped: a block came after the mark was set (the record measured now is
// mined above every block seen then), and the service finds no transaction
// of its txid at all. A listing that does not show it proves nothing (a
// mempool listing may lag behind the live feed), so otherwise the mark stays
// and false asks the caller to try the record again later.
bool place_unconfirmed_mark(const std::string& key, const BanRecord& record) {
    if (record.pos.height == kUnconfirmedHeight)
        return true;
    std::int64_t seen_height = 0;
    const std::string marked = unplaced_ban_mark(key, &seen_height);
    if (marked.empty() || marked == record.txid)
        return true;
    BanRecord now;
    bool skip = false;
    PayloadRead verdict = PayloadRead::Retry;
    if (verify_ban_record(marked, nullptr, now, skip, &verdict))
        follow_ban_mark(key, marked, &now.pos);
    else if (verdict == PayloadRead::Skip ||
             (record.pos.height > seen_height && record_source().tx_absent(marked)))
        follow_ban_mark(key, marked, nullptr);
    else
        return false;
    return true;
}

// The ban txids offered and not yet finished with: each may be a ban of the
// user in any channel until it is read.
struct UnsettledBans {
    std::mutex lock;
    std::set<std::string> txids;
};

UnsettledBans& unsettled() {
    static UnsettledBans* u = new UnsettledBans();
    return *u;
}

void note_settled(const std::string& txid, bool settled) {
    UnsettledBans& u = unsettled();
    std::lock_guard<std::mutex> hold(u.lock);
    if (settled)
        u.txids.erase(txid);
    else
        u.txids.insert(txid);
}

bool apply_once(const std::string& txid) {
    if (!my_handle_known())
        return false;
    BanRecord record;
    bool skip = false;
    if (!verify_ban_record(txid, nullptr, record, skip))
        return skip;
    AdminScan admins;
    // An admin record that could not be read may decide whether the record
    // counts: asked again later.
    if (!admin_scan_cached(false, kAdminScanLimit, admins) || admins.failures > 0)
        return false;
    if (!is_admin_at(record.channel, record.actor, record.pos, record.txid, &admins.records, false))
        return !admins.incomplete;  // the missing admin record may still appear

    std::string effective, handle;
    effective_channel_and_handle(effective, handle);
    if (handle.empty())
        return false;
    if (!same_handle(record.handle, handle))
        return true;  // someone else's
    const std::string ch = trim_spaces(record.channel);
    if (ch.empty() || record.score <= 0)
        return true;
    const std::string key = ban_key(handle, ch);
    if (key.empty())
        return true;
    if (!place_unconfirmed_mark(key, record))
        return false;
    if (!raise_ban_mark(key, record))
        return true;

    if (record.status == "banned") {
        set_parked_from(ch);
        // The ban is pending before the GUI hears of it: a line it sends as
        // soon as it reads the tag is then parked, not paid for.
        add_pending_ban(ch);
        if (!stdout_is_console())
            emit_tag_line(tag_line("[VN-BANNED]", {ch}));
        if (stdout_is_console())
            console_notice("You have been banned from " + ch + ".");
        return true;
    }
    const std::string channel_key_of_ch = channel_key(ch);
    if (!channel_key_of_ch.empty())
        pending_ban_erase(channel_key_of_ch);
    add_restore_channel(ch);
    refresh_effective_channel();
    if (!stdout_is_console())
        emit_tag_line(tag_line("[VN-UNBANNED]", {ch}));
    else
        console_notice("You are unbanned from " + ch);
    return true;
}

}  // namespace

bool apply_ban_record(const std::string& txid) {
    const bool settled = apply_once(txid);
    if (!txid.empty())
        note_settled(txid, settled);
    return settled;
}

bool has_unsettled_ban_records() {
    UnsettledBans& u = unsettled();
    std::lock_guard<std::mutex> hold(u.lock);
    return !u.txids.empty();
}

bool ban_records_unsettled() {
    std::set<std::string> txids;
    {
        UnsettledBans& u = unsettled();
        std::lock_guard<std::mutex> hold(u.lock);
        txids = u.txids;
    }
    bool any = false;
    for (const std::string& txid : txids) {
        if (apply_ban_record(txid))
            continue;
        // A transaction no service knows any more was dropped: it bans no one.
        if (record_source().tx_absent(txid))
            note_settled(txid, true);
        else
            any = true;
    }
    return any;
}

namespace testing {
void clear_unsettled_bans_for_tests() {
    UnsettledBans& u = unsettled();
    std::lock_guard<std::mutex> hold(u.lock);
    u.txids.clear();
}
}  // namespace testing

}  // namespace vn
