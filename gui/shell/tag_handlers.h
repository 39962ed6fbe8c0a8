// The handlers of the node's tagged lines. Each takes the whole line and
// returns true when the line carried its tag (the dispatcher then stops).
#pragma once

#include <QString>

namespace vn {

// Wallet, settings and progress.
bool on_tag_autopay(const QString& line);
bool on_tag_indexer(const QString& line);
bool on_tag_load(const QString& line);
bool on_tag_lookup(const QString& line);
bool on_tag_balance(const QString& line);
bool on_tag_trel(const QString& line);
bool on_tag_channel_fee(const QString& line);

// Shows the balance ("-" while unknown, else "%.8f BSV") wherever it appears.
void refresh_balance_label();

// The modal copy box over the main window. An ordinary line is copied to the
// clipboard at once; a secret only by the box's copy button.
void show_copy_line(const QString& title, const QString& label, const QString& text, bool secret);

// The node's yes/no questions.
bool on_tag_join_fee(const QString& line);
bool on_tag_claim_admin(const QString& line);
bool on_tag_confirm(const QString& line);

// Channel, profile, presence and contacts.
bool on_tag_profile(const QString& line);
bool on_tag_avatar(const QString& line);
bool on_tag_present(const QString& line);
bool on_tag_contacts(const QString& line);

// Admin lists, profile saves, reports and bans.
bool on_tag_save_result(const QString& line);
bool on_tag_report(const QString& line);
bool on_tag_admin(const QString& line);
bool on_tag_banlist(const QString& line);
bool on_tag_banned(const QString& line);
bool on_tag_unbanned(const QString& line);

}  // namespace vn
