// The GUI flows. Followed threads, conversations, the automatic profile save
// and the ban flow are not kept yet: no thread is followed, no conversation
// recorded, no save is started and a ban line is only shown in the chat.
#include "gui/shell/ui_flows.h"

#include <QMap>

#include <algorithm>

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"

namespace vn {

ThreadEntry* find_thread(const QString& root_id) {
    (void)root_id;
    return nullptr;
}

void note_thread_activity(const QString& root_id, const QString& starter_name,
                          const QString& starter_handle, const QString& root_text,
                          std::int64_t time, bool mark_seen) {
    (void)root_id;
    (void)starter_name;
    (void)starter_handle;
    (void)root_text;
    (void)time;
    (void)mark_seen;
}

bool fill_thread_starters() {
    return false;
}

void open_pending_thread() {}

void note_dm_activity(const QString& line, bool mark_read) {
    (void)line;
    (void)mark_read;
}

void refresh_dm_windows() {}

bool is_join_notice(const QString& text) {
    for (const char* notice : {"I have joined this channel.", "I have joined your channel.",
                               "have joined this channel", "has joined this channel", " joined."}) {
        if (text.contains(QLatin1String(notice)))
            return true;
    }
    return false;
}

void on_banned_from_channel(const QString& channel) {
    (void)channel;
}

void start_profile_save() {}

void apply_font_size() {}

ProfileSaveState& profile_save_state() {
    static ProfileSaveState state;
    return state;
}

void clear_save_busy() {
    profile_save_state().busy = false;
}

namespace {

QMap<QString, double>& join_fees() {
    static QMap<QString, double> fees;
    return fees;
}

QString join_fee_key(const QString& channel) {
    return fold_ascii(trim(channel).left(kMaxChannelNameLength));
}

}  // namespace

void remember_join_fee(const QString& channel, double fee) {
    const QString key = join_fee_key(channel);
    if (!key.isEmpty())
        join_fees()[key] = std::clamp(fee, 0.00001, 1.0);
}

double remembered_join_fee(const QString& channel) {
    return join_fees().value(join_fee_key(channel), -1.0);
}

namespace testing {
void reset_ui_flows_for_tests() {
    profile_save_state() = ProfileSaveState{};
    join_fees().clear();
}
}  // namespace testing

bool require_channel() {
    const QString& channel = gui_channel_state().current_channel;
    if (!channel.isEmpty() && channel != QLatin1String(kNoChannel) &&
        !iequals(channel, QString::fromLatin1(kParkingChannel))) {
        return true;
    }
    if (gui_hooks().show_warning_box)
        gui_hooks().show_warning_box(tr("app_title"), tr("join_first"));
    return false;
}

bool require_autopay() {
    if (ui_settings().autopay)
        return true;
    if (gui_hooks().show_info_box)
        gui_hooks().show_info_box(tr("vns_autopay_must"), tr("vns_autopay_settings"));
    return false;
}

}  // namespace vn
