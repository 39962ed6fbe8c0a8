// Message body HTML.
#include "gui/webview/body_html.h"

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"

namespace vn {
namespace {

constexpr qsizetype kShortestUrl = 11;

// The same test bounds a mention on both sides: it ends the handle, and it rejects an '@' that
// directly follows a handle character. Letters and digits are the Unicode ones, so accented
// letters count.
bool is_mention_char(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-');
}

bool ends_url(QChar c) {
    return c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>');
}

bool is_trailing_punctuation(QChar c) {
    switch (c.unicode()) {
        case u'.':
        case u',':
        case u')':
        case u']':
        case u'"':
        case u'\'':
        case u';':
            return true;
        default:
            return false;
    }
}

// Length of the run of handle characters starting at from.
qsizetype mention_run(const QString& text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && is_mention_char(text.at(end)))
        ++end;
    return end - from;
}

// An '@' at pos that starts a mention: not after a handle character, and
// followed by at least one.
bool starts_mention(const QString& text, qsizetype pos) {
    if (text.at(pos) != QLatin1Char('@'))
        return false;
    // Keeps the "@site" in "bob@site" from becoming a mention.
    if (pos > 0 && is_mention_char(text.at(pos - 1)))
        return false;
    return mention_run(text, pos + 1) > 0;
}

}  // namespace

QString html_escape(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    // One pass over the input, so the '&' of an entity just written is not escaped again. Both
    // quote marks are covered because callers put the result in single-quoted and in double-quoted
    // attributes.
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'"':
                out += QLatin1String("&quot;");
                break;
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'\'':
                out += QLatin1String("&#39;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

QStringList find_urls(const QString& text) {
    QStringList urls;
    // Only A to Z are folded, so every position in the copy is the same
    // position in the text: a full Unicode lower case can be longer
    // (U+0130 becomes two characters) and would cut each URL after it at
    // the wrong place.
    const QString lower = fold_ascii(text);
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype https = lower.indexOf(QLatin1String("https://"), pos);
        const qsizetype http = lower.indexOf(QLatin1String("http://"), pos);
        qsizetype start = https;
        // The two patterns cannot match at the same position, so the smaller non-negative index is
        // the next URL. A result of -1 means that scheme does not occur again.
        if (start < 0 || (http >= 0 && http < start))
            start = http;
        if (start < 0)
            break;
        qsizetype end = start;
        while (end < text.size() && !ends_url(text.at(end)))
            ++end;
        qsizetype kept = end;
        while (kept > start && is_trailing_punctuation(text.at(kept - 1)))
            --kept;
        if (kept - start >= kShortestUrl)
            urls.append(text.mid(start, kept - start));
        // Goes on from the untrimmed end. It lies past start, since the 'h' found there does not
        // end a URL, so the loop advances even when the candidate was dropped.
        pos = end;
    }
    return urls;
}

QString own_handle_mention_form(const QString& own_handle) {
    qsizetype from = 0;
    while (from < own_handle.size() &&
           (own_handle.at(from) == QLatin1Char('@') || own_handle.at(from) == QLatin1Char('$'))) {
        ++from;
    }
    // "@$Bob" becomes "bob"; a handle made up of nothing but signs becomes empty, which callers
    // treat as no handle.
    return own_handle.mid(from).toLower();
}

QString render_body_html_for(const QString& text, const QString& own_handle) {
    const QString own = own_handle_mention_form(own_handle);
    const QStringList urls = find_urls(text);
    // The returned pointer refers into urls, which stays unchanged for the whole render.
    auto url_at = [&](qsizetype pos) -> const QString* {
        for (const QString& url : urls) {
            if (QStringView(text).mid(pos).startsWith(url))
                return &url;
        }
        return nullptr;
    };
    QString out;
    qsizetype h = 0;
    while (h < text.size()) {
        // URLs are tried before mentions, so an '@' inside a matched address is passed over with
        // it.
        if (const QString* url = url_at(h)) {
            const QString escaped = html_escape(*url);
            out += QStringLiteral("<a href=\"") + escaped + QStringLiteral("\">") + escaped +
                   QStringLiteral("</a>");
            h += url->size();
            continue;
        }
        if (starts_mention(text, h)) {
            const QString run = text.mid(h + 1, mention_run(text, h + 1));
            // The whole run is compared, so "@bobby" does not count as "bob". The empty check
            // covers the time before a handle is known.
            const bool me = !own.isEmpty() && run.toLower() == own;
            out += QStringLiteral("<span class='mention") +
                   (me ? QStringLiteral(" me") : QString()) + QStringLiteral("' data-handle='") +
                   html_escape(run) + QStringLiteral("'>") + html_escape(QLatin1Char('@') + run) +
                   QStringLiteral("</span>");
            h += 1 + run.size();
            continue;
        }
        // Starting at h + 1 takes at least one character, which moves the loop past an '@' that
        // starts no mention. In "a@b" the pieces are "a" and then "@b".
        qsizetype end = h + 1;
        while (end < text.size() && text.at(end) != QLatin1Char('@') && url_at(end) == nullptr)
            ++end;
        out += html_escape(text.mid(h, end - h));
        h = end;
    }
    return out;
}

QString render_body_html(const QString& text) {
    return render_body_html_for(text, gui_channel_state().own_handle);
}

bool mentions_handle(const QString& text, const QString& own_handle) {
    const QString own = own_handle_mention_form(own_handle);
    if (own.isEmpty())
        return false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (!starts_mention(text, pos)) {
            ++pos;
            continue;
        }
        const qsizetype run = mention_run(text, pos + 1);
        if (text.mid(pos + 1, run).toLower() == own)
            return true;
        // Skips the '@' and its run together; the character after the run is not a handle
        // character.
        pos += 1 + run;
    }
    return false;
}

bool mentions_own_handle(const QString& text) {
    return mentions_handle(text, gui_channel_state().own_handle);
}

QString unfurl_slot_id(const QString& key, int index) {
    // The result holds only letters, digits and underscores, so it can stand in an attribute
    // without escaping: key "a-1" with index 0 gives "ua_1_0".
    QString id = QStringLiteral("u");
    for (QChar c : key)
        id += c.isLetterOrNumber() ? c : QLatin1Char('_');
    return id + QLatin1Char('_') + QString::number(index);
}

}  // namespace vn
