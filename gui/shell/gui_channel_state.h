// What the GUI mirrors of the node's state: the current channel and the
// parking after a ban, the own handle and avatar, the wallet connection, the
// presence list and the contacts lists. UI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace vn {

inline constexpr const char* kNoChannel = "(no channel)";
// Not inline: the node library has its own vn::kParkingChannel (a string_view),
// and two inline variables of one name in one program are merged into one.
constexpr const char* kParkingChannel = "channel ban";

struct PresenceEntry {
    QString handle;        // normalised
    qint64 last_seen = 0;  // Unix seconds; 0 when none was given
};

struct ContactEntry {
    QString handle;  // normalised
    QString note;    // trimmed
};

struct GuiChannelState {
    QString current_channel = QString::fromLatin1(kNoChannel);
    QString parked_from;                 // the channel the user was banned from while parked
    QString own_handle;                  // normalised; empty until the node names it
    QString own_avatar_url;              // https URL or empty
    QMap<QString, QString> avatar_urls;  // handle key -> https URL
    QSet<QString> answered_avatars;      // handle keys the node has answered about
    bool wallet_connected = false;
    // The Auto Pay choice the GUI last sent back to the node, until the node
    // agrees with the GUI again.
    std::optional<bool> autopay_corrected;
    qint64 balance = -1;  // spendable satoshis; -1 until the node reports them
    bool admin_query_sent = false;
    bool dm_restore_pending = false;
    QList<PresenceEntry> presence;
    bool presence_looking = false;
    bool presence_off = false;
    bool presence_failed = false;
    // The lookup failed and the list holds only the handles seen in chat.
    bool presence_incomplete = false;
    QList<ContactEntry> friends;
    QList<ContactEntry> blocked;
};

GuiChannelState& gui_channel_state();

// True when a channel report keeps the GUI in the parking channel.
bool stays_parked(const QString& channel);

// Makes channel the current channel (not while a re-render replays, not for
// an empty name, not while it keeps the user parked).
void switch_gui_channel(const QString& channel);

// Shows the current channel everywhere.
void refresh_channel_views();

// Closes the thread window when its thread belongs to another channel.
void close_thread_window_if_other_channel();

// The current channel, or the channel banned from while parked.
QString effective_channel();

// Adds to the presence list everyone who spoke in the current channel in the
// last 48 hours (or with a time ahead of now), keeping the latest time.
void presence_from_chat();

}  // namespace vn
