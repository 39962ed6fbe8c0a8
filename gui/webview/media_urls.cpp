// Media URLs and embeds.
#include "gui/webview/media_urls.h"

#include "gui/shell/gui_text.h"
#include "gui/webview/body_html.h"
#include "gui/webview/page_origin.h"

namespace vn {
namespace {

// Recognises media links by plain text search and turns them into embed HTML. url_host and
// url_path cut a URL into parts, video_id and gif_id look for a site's id in those parts, and
// media_source_url builds a direct address from an ending or a GIF id. render_embeds asks for a
// video id first and a direct address second, while strip_media_urls relies on is_media_url to
// take links out of a message body. The recognisers answer a URL they don't know with an empty
// string or false, and the functions share no state.
QString cut_before_any(const QString& s, const char* stops) {
    qsizetype cut = s.size();
    for (const char* c = stops; *c != '\0'; ++c) {
        const qsizetype at = s.indexOf(QLatin1Char(*c));
        if (at >= 0 && at < cut)
            cut = at;
    }
    return s.left(cut);
}

bool host_has(const QString& lower_host, const char* name) {
    return lower_host.contains(QLatin1String(name));
}

// The part after the first "?" up to the next "#".
QString url_query(const QString& url) {
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    if (q < 0)
        return {};
    return cut_before_any(url.mid(q + 1), "#");
}

bool path_ends_with_any(const QString& url, std::initializer_list<const char*> endings,
                        QString* matched = nullptr) {
    for (const char* e : endings) {
        if (url_path_ends_with(url, QLatin1String(e))) {
            if (matched != nullptr)
                *matched = QLatin1String(e);
            return true;
        }
    }
    return false;
}

}  // namespace

QString url_host(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0 || url.size() <= 2)
        return {};
    QString authority = cut_before_any(url.mid(scheme + 3), "/?#");
    const qsizetype at = authority.indexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    return cut_before_any(authority, ":");
}

QString url_path(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0 || url.size() <= 2)
        return url;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), scheme + 3);
    if (slash < 0)
        return QStringLiteral("/");
    return cut_before_any(url.mid(slash), "?#");
}

// The "=" is part of the key, so asking for "v" does not match "vid=1". The first matching piece
// wins, and its value is returned without percent-decoding.
QString query_param(const QString& query, const QString& name) {
    const QString key = name + QLatin1Char('=');
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        if (piece.startsWith(key))
            return piece.mid(key.size());
    }
    return {};
}

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text counts as the
// segment.
QString last_path_segment(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return cut_before_any(path.mid(slash + 1), ".");
}

bool url_path_ends_with(const QString& url, const QString& ending) {
    // url_path returns a text without "://" whole, query included, so the "?" has to be cut again
    // here.
    return cut_before_any(url_path(url).toLower(), "?").endsWith(ending);
}

QString video_id(const QString& url) {
    const QString host = url_host(url).toLower();
    const QString path = url_path(url);
    if (host_has(host, video_short_host))
        return cut_before_any(last_path_segment(path), "?&");
    // The private host needs its own test because "youtube-nocookie.com" does not contain
    // "youtube.com".
    if (!host_has(host, video_main_host) && !host_has(host, video_private_host))
        return {};
    // A "v" parameter takes precedence over an id in the path; the path words are tried only when
    // it is missing or empty.
    const QString v = query_param(url_query(url), QStringLiteral("v"));
    if (!v.isEmpty())
        return v;
    const QString lower = fold_ascii(path);  // the same length: positions carry over
    for (const char* word : {"/embed/", "/shorts/", "/live/", "/v/"}) {
        const qsizetype at = lower.indexOf(QLatin1String(word));
        // The id is cut from the original path, since ids keep their case: "/Shorts/aBc/x" gives
        // "aBc".
        if (at >= 0)
            return cut_before_any(path.mid(at + qsizetype(qstrlen(word))), "/?#");
    }
    return {};
}

QString gif_id(const QString& url) {
    if (!host_has(url_host(url).toLower(), gif_site_host))
        return {};
    const QString path = url_path(url);
    const QString lower = fold_ascii(path);  // the same length: positions carry over
    qsizetype at = -1;
    for (const char* word : {"/gifs/", "/media/", "/embed/"}) {
        at = lower.indexOf(QLatin1String(word));
        if (at >= 0)
            break;
    }
    // With none of the known words in the path, the last segment up to its first dot is taken as
    // the id.
    if (at < 0)
        return last_path_segment(path);
    QString rest = path.mid(at);
    // Drops the matched word, then keeps what follows the last dash: "/gifs/cat-dance-abc123"
    // becomes "cat-dance-abc123", then "abc123". A dash at the very end is left alone, as cutting
    // there would leave an empty id.
    const qsizetype second = rest.size() > 1 ? rest.indexOf(QLatin1Char('/'), 1) : -1;
    rest = second >= 0 ? rest.mid(second + 1) : rest.mid(1);
    rest = cut_before_any(rest, "/?#");
    const qsizetype dash = rest.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0 && dash + 1 < rest.size())
        rest = rest.mid(dash + 1);
    return rest;
}

QString media_source_url(const QString& url) {
    // Video pages have no direct address; render_embeds shows them in a player frame instead.
    if (!video_id(url).isEmpty())
        return {};
    QString ending;
    if (path_ends_with_any(
            url, {".gif", ".webp", ".png", ".jpg", ".jpeg", ".mp4", ".webm", ".gifv"}, &ending)) {
        if (ending != QLatin1String(".gifv"))
            return url;
        QString source = url;
        // The ending was matched on the lower-cased path, so the search must ignore case too. Only
        // the 5 characters of ".gifv" are replaced and a query stays: "a.GIFV?x=1" becomes
        // "a.mp4?x=1".
        const qsizetype at = source.lastIndexOf(QLatin1String(".gifv"), -1, Qt::CaseInsensitive);
        return source.replace(at, 5, QStringLiteral(".mp4"));
    }
    const QString id = gif_id(url);
    if (!id.isEmpty())
        return QLatin1String(gif_media_url_prefix) + id + QStringLiteral(".gif");
    return {};
}

bool is_media_url(const QString& url) {
    if (url.isEmpty())
        return false;
    if (!video_id(url).isEmpty() || !gif_id(url).isEmpty())
        return true;
    // The still-image endings .png, .jpg and .jpeg are left out here although media_source_url
    // accepts them. Such a link can therefore be embedded and still stay in the text after
    // strip_media_urls, unless one of the two sites matches.
    return path_ends_with_any(url, {".gif", ".gifv", ".mp4", ".webm", ".webp"});
}

QString render_image_tag(const QString& source, bool animated) {
    const QString s = html_escape(source);
    if (animated) {
        return QStringLiteral("<img class=\"gif\" data-anim=\"") + s + QStringLiteral("\" src=\"") +
               s + QStringLiteral("\" alt=\"\">");
    }
    return QStringLiteral("<img src=\"") + s + QStringLiteral("\" alt=\"\">");
}

QString render_embeds(const QString& url) {
    const QString id = video_id(url);
    if (!id.isEmpty()) {
        // The id comes from message text and is escaped before it enters the attribute; the page
        // origin is built from constants and goes in as it is.
        return QStringLiteral("<iframe src=\"") + QLatin1String(video_embed_url_prefix) +
               html_escape(id) + QStringLiteral("?rel=0&modestbranding=1&playsinline=1&origin=") +
               page_origin() +
               QStringLiteral(
                   "\" referrerpolicy=\"strict-origin-when-cross-origin\" allow=\"accelerometer; "
                   "autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; "
                   "web-share\" allowfullscreen></iframe>");
    }
    const QString source = media_source_url(url);
    if (source.isEmpty())
        return {};
    // The choice rests on the source, not on the URL passed in: a .gifv link has become .mp4 by
    // now and gets a video element.
    if (path_ends_with_any(source, {".mp4", ".webm"})) {
        return QStringLiteral("<video autoplay loop muted playsinline src=\"") +
               html_escape(source) + QStringLiteral("\"></video>");
    }
    const QString host = url_host(source).toLower();
    // On hosts holding one of the animation words each image counts as animated, whatever its
    // ending.
    const bool animated = path_ends_with_any(source, {".gif", ".webp"}) ||
                          host_has(host, gif_animation_words[0]) ||
                          host_has(host, gif_animation_words[1]);
    return render_image_tag(source, animated);
}

QString strip_media_urls(const QString& text) {
    QString out = text;
    for (const QString& url : find_urls(text)) {
        // An empty string is not a media URL, which also keeps the loop below from matching zero
        // characters at the same place forever.
        if (!is_media_url(url))
            continue;
        // After a removal the following text has moved up to the same position, so the search goes
        // on from there without a step forward.
        for (qsizetype at = out.indexOf(url); at >= 0; at = out.indexOf(url, at))
            out.remove(at, url.size());
    }
    QString collapsed;
    collapsed.reserve(out.size());
    for (QChar c : out) {
        const bool blank = c == QLatin1Char(' ') || c == QLatin1Char('\t');
        if (blank) {
            // A tab is written as a blank, and a blank is added only if the result does not end in
            // one. Removing the link from "see LINK now" leaves two blanks, which become "see
            // now". Line breaks inside the text are kept.
            if (!collapsed.endsWith(QLatin1Char(' ')))
                collapsed += QLatin1Char(' ');
        } else {
            collapsed += c;
        }
    }
    return collapsed.trimmed();
}

}  // namespace vn
