// Chat lines as chat-page HTML: a message entry (avatar, speaker prefix, body,
// preview slots with their embeds, reaction pills), a system line (with
// animated dots on a progress line), and a fee notice with its key phrases
// highlighted, on the page or in the fallback chat log.
#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>

namespace vn {

// The highlight colour of fee-notice phrases.
inline constexpr QRgb kFeeNoticeHighlight = 0xFFFF8C24;

// Where a display line splits into its prefix (up to and including the first
// colon after a leading "[...]", a colon before "//" not counting) and body;
// 0 when it has no split.
qsizetype display_line_split(const QString& line);

// One chat entry. display is the line as the shell writes it (stamp, speaker,
// verb, text); url_source the text URLs are taken from; reactions only for
// channel messages and thread replies.
QString render_message_html(const QString& id, const QString& display, QRgb prefix_colour,
                            const QString& url_source, const QString& name, const QString& handle,
                            bool with_reactions);

// A system line; a final "..." becomes dots that animate (plain while the
// chat is re-rendered).
QString render_system_line_html(const QString& text, QRgb colour);

// The phrases of a fee notice, empty for any other line.
QStringList fee_notice_phrases(const QString& line);

// A line cut into plain and highlighted pieces: each phrase occurrence, the
// earliest first (the first listed on a tie), highlighted.
struct NoticePiece {
    QString text;
    bool highlighted = false;
};
QList<NoticePiece> split_notice(const QString& line, const QStringList& phrases);

// The fee-notice entry of a line.
QString render_notice_html(const QString& line, const QStringList& phrases);

// Shows a fee notice (page or chat log); false for a line without a trigger.
bool show_fee_notice(const QString& line);

}  // namespace vn
