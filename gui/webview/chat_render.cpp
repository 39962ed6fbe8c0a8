// Chat view rendering.
#include "gui/webview/chat_render.h"

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/views/avatars.h"
#include "gui/views/chat_log.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"
#include "gui/webview/body_html.h"
#include "gui/webview/media_urls.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/reactions.h"

namespace vn {
namespace {

// Line feeds and tabs are kept. render_system_line_html needs this first, because "Loading... \r"
// would otherwise fail its test for trailing dots.
QString trim_trailing_cr_blanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 &&
           (text.at(end - 1) == QLatin1Char('\r') || text.at(end - 1) == QLatin1Char(' ')))
        --end;
    return text.left(end);
}

// The verb cut from a prefix whose message held only media.
QString cut_verb(const QString& prefix) {
    for (const char* verb : {" say:", " says:", " reply:", " replies:", " dm:", " direct message:",
                             " direct messages:"}) {
        // Each verb begins with a space and ends with the colon, so "@bob says:" becomes "@bob".
        // The match is case-sensitive, and a single verb is cut.
        if (prefix.endsWith(QLatin1String(verb)))
            return prefix.left(prefix.size() - qsizetype(qstrlen(verb)));
    }
    return prefix;
}

// Wraps the first occurrence of the label in a clickable span; a prefix without the label stays
// plain text. For "[12:01] @bob says:" and "@bob" the parts are "[12:01] ", "@bob" and " says:".
// Cutting comes before escaping because entities would shift the positions.
QString prefix_html(const QString& prefix, const QString& label, const QString& handle) {
    const qsizetype at = label.isEmpty() ? -1 : prefix.indexOf(label);
    if (at < 0)
        return html_escape(prefix);
    return html_escape(prefix.left(at)) + QStringLiteral("<span class='who' data-handle='") +
           html_escape(handle.isEmpty() ? label : handle) + QStringLiteral("'>") +
           html_escape(prefix.mid(at, label.size())) + QStringLiteral("</span>") +
           html_escape(prefix.mid(at + label.size()));
}

}  // namespace

// Returns the index just past the colon that ends the prefix, or 0 when there is none. In "[12:01]
// @bob says: hi" the search starts at the ']' (index 6), which skips the colon of the time, finds
// the one at 17 and returns 18, so the body keeps its leading space. A colon followed by "//"
// belongs to a URL and is passed over.
qsizetype display_line_split(const QString& line) {
    qsizetype from = 0;
    if (line.startsWith(QLatin1Char('['))) {
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        if (close > 0)
            from = close;
    }
    for (qsizetype i = line.indexOf(QLatin1Char(':'), from); i >= 0;
         i = line.indexOf(QLatin1Char(':'), i + 1)) {
        if (QStringView(line).mid(i + 1, 2) != QLatin1String("//"))
            return i + 1;
    }
    return 0;
}

// Besides returning HTML, this queues an avatar lookup and starts or defers previews, so rendering
// a message again repeats those requests.
QString render_message_html(const QString& id, const QString& display, QRgb prefix_colour,
                            const QString& url_source, const QString& name, const QString& handle,
                            bool with_reactions) {
    const qsizetype split = display_line_split(display);
    QString prefix = split > 0 ? display.left(split) : display;
    QString body = split > 0 ? display.mid(split) : QString();
    const QStringList urls = find_urls(body.isEmpty() ? display : body);
    bool any_media = false;
    for (const QString& url : urls)
        any_media = any_media || is_media_url(url);
    if (any_media) {
        body = strip_media_urls(body);
        // With nothing left to quote, a prefix such as "@bob says:" would introduce an empty
        // message, so its verb goes too.
        if (body.isEmpty())
            prefix = cut_verb(prefix);
    }
    const GuiChannelState& state = gui_channel_state();
    const bool own = is_self_handle(handle);
    QString key = handle_key(handle);
    // An own message may come without a usable handle; the stored own handle then supplies the
    // avatar key.
    if (key.isEmpty() && own)
        key = handle_key(state.own_handle);
    QString avatar_url;
    if (!key.isEmpty()) {
        // The page shows the GUI's own copy of the picture, from the page
        // origin, never the avatar host's address (which would be asked again
        // at every render). The node is asked for an address it has not given
        // yet; the picture arrives later through the "avatar" op.
        queue_avatar_lookup(key);
        avatar_url = avatar_page_address(key);
    }
    // The label has to appear in the prefix exactly as built here, or prefix_html makes no
    // clickable name.
    QString label = QStringLiteral("You");
    if (!own)
        label =
            normalize_handle(handle).isEmpty() ? name : QLatin1Char('@') + normalize_handle(handle);

    QString html =
        QStringLiteral("<div class='msg' data-id='") + html_escape(id) + QStringLiteral("'>");
    if (!key.isEmpty()) {
        html += QStringLiteral("<img class='avatar' data-handle='") + html_escape(key) +
                QStringLiteral("' alt=''");
        // Without a src the style sheet keeps the image transparent. The "avatar" operation later
        // finds it by data-handle, then sets the source and the opacity.
        if (!avatar_url.isEmpty())
            html += QStringLiteral(" src='") + html_escape(avatar_url) + QLatin1Char('\'');
        html += QLatin1Char('>');
    }
    html += QStringLiteral("<div class='col'><span class='prefix' style='color:") +
            colour_hex(prefix_colour) + QStringLiteral("'>") + prefix_html(prefix, label, handle) +
            QStringLiteral("</span>");
    if (!body.isEmpty()) {
        // Prefix and body are adjacent spans, so the separating space must be part of the body;
        // removing media URLs can take it away.
        if (!body.startsWith(QLatin1Char(' ')))
            body.prepend(QLatin1Char(' '));
        html += QStringLiteral("<span class='body'>") + render_body_html(body) +
                QStringLiteral("</span>");
    }
    // Slots for the URLs of the message text itself (the whole line for a
    // system entry, nothing for the welcome banner).
    const QStringList slot_urls = find_urls(url_source);
    // Slots come from url_source rather than the body, so a media URL removed from the visible
    // text can still get its embed. The id given to start_or_defer_unfurl must equal the element's
    // id, because the page drops an "unfurl" operation whose slot it cannot find.
    for (int i = 0; i < slot_urls.size(); ++i) {
        html += QStringLiteral("<div class='unfurl' id='") + unfurl_slot_id(id, i) +
                QStringLiteral("' data-href='") + html_escape(slot_urls.at(i)) +
                QStringLiteral("'>") + render_embeds(slot_urls.at(i)) + QStringLiteral("</div>");
        start_or_defer_unfurl(unfurl_slot_id(id, i), slot_urls.at(i));
    }
    if (with_reactions) {
        const QString pills = render_reaction_pills(id);
        // No empty box is written; the page's "reacts" operation creates one when the first pills
        // arrive.
        if (!pills.isEmpty()) {
            html += QStringLiteral("<div class='reacts' data-root='") + html_escape(id) +
                    QStringLiteral("'>") + pills + QStringLiteral("</div>");
        }
    }
    return html + QStringLiteral("</div></div>");
}

QString render_system_line_html(const QString& text, QRgb colour) {
    QString line = trim_trailing_cr_blanks(text);
    QString dots;
    if (line.endsWith(QLatin1String("..."))) {
        // The dots move to their own span so that the page's timer can animate them. During a
        // re-render the class is left out and they stay still.
        line.chop(3);
        dots = QStringLiteral("<span") +
               (pipeline_state().chat_rerendering ? QString()
                                                  : QStringLiteral(" class='recall-dots'")) +
               QStringLiteral(">...</span>");
    }
    return QStringLiteral(
               "<div class='msg' data-id='sys'><div class='col'><span class='prefix' "
               "style='color:") +
           colour_hex(colour) + QStringLiteral("'>") + html_escape(line) + dots +
           QStringLiteral("</span></div></div>");
}

// An empty list means the line is no fee notice; show_fee_notice relies on that.
QStringList fee_notice_phrases(const QString& line) {
    if (line.contains(QLatin1String("Turn Auto Pay on via the Settings")))
        return {QStringLiteral("Auto Pay"), QStringLiteral("Settings")};
    if (line.contains(QLatin1String("Please make sure to read the Fee List"))) {
        return {QStringLiteral("Fee List"), QStringLiteral("Terms of use"),
                QStringLiteral("Read Me tab")};
    }
    return {};
}

QList<NoticePiece> split_notice(const QString& line, const QStringList& phrases) {
    QList<NoticePiece> pieces;
    qsizetype b = 0;
    while (b < line.size()) {
        qsizetype best = -1;
        qsizetype best_len = 0;
        for (const QString& phrase : phrases) {
            // An empty phrase has to be skipped: it would match at b with length 0, and the loop
            // would not advance.
            const qsizetype at = phrase.isEmpty() ? -1 : line.indexOf(phrase, b);
            // The earliest match wins, and on a tie the phrase listed first. "Turn Auto Pay on via
            // the Settings" splits into "Turn ", "Auto Pay", " on via the " and "Settings"; joined
            // again, the pieces give the whole line.
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                best_len = phrase.size();
            }
        }
        if (best < 0) {
            pieces.append({line.mid(b), false});
            break;
        }
        if (best > b)
            pieces.append({line.mid(b, best - b), false});
        pieces.append({line.mid(best, best_len), true});
        b = best + best_len;
    }
    return pieces;
}

QString render_notice_html(const QString& line, const QStringList& phrases) {
    QString html = QStringLiteral(
                       "<div class='msg' data-id='sys'><div class='col'><span "
                       "class='body' style='color:") +
                   colour_hex(theme_palette()[kTextColour]) + QStringLiteral("'>");
    for (const NoticePiece& piece : split_notice(line, phrases)) {
        if (piece.highlighted) {
            html += QStringLiteral("<span style='color:") + colour_hex(kFeeNoticeHighlight) +
                    QStringLiteral(";font-weight:700'>") + html_escape(piece.text) +
                    QStringLiteral("</span>");
        } else {
            html += html_escape(piece.text);
        }
    }
    return html + QStringLiteral("</span></div></div>");
}

// True means the line was recognised as a fee notice, not that it was drawn: with neither an
// active page nor a chat log control it still returns true.
bool show_fee_notice(const QString& line) {
    const QStringList phrases = fee_notice_phrases(line);
    if (phrases.isEmpty())
        return false;
    if (chat_view_active()) {
        chat_append_html(render_notice_html(line, phrases));
        return true;
    }
    if (gui_hooks().chat_log == nullptr)
        return true;
    const QRgb text = theme_palette()[kTextColour];
    for (const NoticePiece& piece : split_notice(line, phrases))
        console_append_colored(piece.text, piece.highlighted ? kFeeNoticeHighlight : text,
                               kChatLogPoints);
    // The line break follows all the pieces, since together they form one line.
    console_append_colored(QStringLiteral("\r\n"), text, kChatLogPoints);
    console_scroll_to_end();
    return true;
}

}  // namespace vn
