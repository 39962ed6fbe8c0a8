// URL previews: text scans over pages and the mirror API's answer (no HTML
// or JSON parser: linear searches over bounded bodies), the card HTML, and
// the background workers that fetch through the public-address fetcher.
#include "gui/views/url_preview.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "gui/shell/app_messages.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_text.h"
#include "gui/views/html_view.h"
#include "gui/views/public_fetch.h"
#include "gui/views/worker_threads.h"
#include "gui/webview/body_html.h"
#include "gui/webview/media_urls.h"
#include "gui/webview/page_protocol.h"

namespace vn {
namespace {

// Builds the preview HTML of a URL on a worker thread and hands it to the chat pages. start_unfurl
// reserves a place in a shared atomic count and starts unfurl_worker, which runs
// build_unfurl_html: the social-post answer first, then the page itself, then a plain card. The
// HTML travels back in an UnfurlResult message, and on_unfurl_result sends it on as a page op. The
// text scanners keep no state between calls; an empty string means "not found", and an empty
// result from one stage moves the build to the next.
constexpr int kMaxUnfurlWorkers = 13;

// Counts reserved places rather than live threads: a place is taken before its thread exists and
// given back by the worker, or by start_unfurl when the thread cannot start.
std::atomic<int>& unfurl_workers() {
    static std::atomic<int> count{0};
    return count;
}

// Works byte by byte, so the result has the same length as the input. meta_content and page_title
// rely on that: they search the lowered copy and cut from the original with the same offsets.
std::string ascii_lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

QString video_element(const QString& source) {
    return QStringLiteral("<video autoplay loop muted playsinline src=\"") + html_escape(source) +
           QStringLiteral("\"></video>");
}

// The endings are looked for anywhere in the address, so one with a query after ".mp4" still
// becomes a video.
QString medium_html(const std::string& media) {
    if (media.empty())
        return {};
    const QString source = utf8_bytes_to_wide(media);
    if (source.contains(QLatin1String(".mp4")))
        return video_element(source);
    return render_image_tag(source, source.contains(QLatin1String(".gif")));
}

// Empty when the URL is no post or the fetch failed, which lets build_unfurl_html try the page.
// Once an answer has arrived a card comes back, even if no field was found in it.
QString social_post_html(const QString& url, const PreviewFetcher& fetch) {
    const QString id = social_post_id(url);
    if (id.isEmpty())
        return {};
    const PreviewFetch answer = fetch(post_api_status_prefix + id.toStdString());
    if (!answer.received)
        return {};
    const std::string text = json_string_field(answer.body, "text");
    const std::string name = json_string_field(answer.body, "name");
    std::string media;
    // The endings are ranked: the whole answer is searched for one before the next is tried, so a
    // video late in the body wins over a picture near its start.
    for (const char* ending : {".mp4", ".gif", ".jpg", ".png"}) {
        media = find_url_containing(answer.body, ending);
        if (!media.empty())
            break;
    }
    return medium_html(media) +
           render_unfurl_card(url, utf8_bytes_to_wide(name), utf8_bytes_to_wide(text), QString());
}

std::string first_meta(const std::string& body, const char* a, const char* b) {
    std::string value = meta_content(body, a);
    return value.empty() ? meta_content(body, b) : value;
}

QString page_html(const QString& url, const PreviewFetcher& fetch) {
    const PreviewFetch answer = fetch(url.toStdString());
    if (!answer.received)
        return {};
    // Media types are case-insensitive and may carry parameters, hence the lowered copy and the
    // substring tests.
    const std::string type = ascii_lower(answer.content_type);
    if (type.find("image/") != std::string::npos) {
        const bool animated =
            type.find("gif") != std::string::npos || type.find("webp") != std::string::npos;
        return render_image_tag(url, animated);
    }
    if (type.find("video/") != std::string::npos)
        return video_element(url);
    std::string title = first_meta(answer.body, "og:title", "twitter:title");
    if (title.empty())
        title = page_title(answer.body);
    const std::string description =
        first_meta(answer.body, "og:description", "twitter:description");
    std::string image = first_meta(answer.body, "og:image", "twitter:image");
    // A scheme-relative address has no meaning outside the page it came from, so it is given https
    // here.
    if (image.size() > 1 && image.starts_with("//"))
        image = "https:" + image;
    return render_unfurl_card(url, utf8_bytes_to_wide(title), utf8_bytes_to_wide(description),
                              utf8_bytes_to_wide(image));
}

// Runs on the worker thread. The closing flag is read after the fetch, which may take long, and
// the place is released last, so the count covers the whole job.
void unfurl_worker(const QString& slot, const QString& url) {
    AppPost post;
    post.code = AppMessage::UnfurlResult;
    post.texts = {slot, build_unfurl_html(url, preview_fetcher())};
    if (!frame_state().shutting_down.load())
        post_to_main_window(std::move(post));
    unfurl_workers().fetch_sub(1);
}

PreviewFetch fetch_url(const std::string& url) {
    PublicFetchLimits limits;
    // The cap also bounds the linear scans that run over the body.
    limits.max_bytes = kPreviewPageCap;
    const PublicFetchResult r = fetch_public_url(url, limits);
    return {r.received, r.body, r.content_type};
}

}  // namespace

bool is_unfurl_candidate(const QString& url) {
    if (!render_embeds(url).isEmpty())
        return false;
    const QString lower = url.toLower();
    return lower.startsWith(QLatin1String("https://")) ||
           lower.startsWith(QLatin1String("http://"));
}

QString social_post_id(const QString& url) {
    const QString host = url_host(url).toLower();
    const bool post_site =
        std::any_of(std::begin(post_site_hosts), std::end(post_site_hosts),
                    [&](const char* h) { return host.contains(QLatin1String(h)); });
    if (!post_site)
        return {};
    const QString path = url_path(url);
    // The index comes from the folded copy but is used on the original path, so fold_ascii has to
    // keep the length.
    const qsizetype at = fold_ascii(path).indexOf(QLatin1String("/status/"));
    if (at < 0)
        return {};
    // Skips the 8 characters of "/status/" and stops at the next separator: in
    // "/u/status/123/photo/1" the match is at 2, the rest is "123/photo/1" and the id "123".
    QString id = path.mid(at + 8);
    const qsizetype stop = id.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    return stop < 0 ? id : id.left(stop);
}

std::string json_string_field(const std::string& json, const std::string& key) {
    // The first quoted occurrence decides. If no string follows it, the result is empty and later
    // occurrences are not tried.
    const std::size_t at = json.find('"' + key + '"');
    if (at == std::string::npos)
        return {};
    // Steps over the key and its two quotes: in {"text":"hi"} the match is at 1 and the search for
    // the colon starts at 7.
    std::size_t i = json.find(':', at + key.size() + 2);
    if (i == std::string::npos)
        return {};
    ++i;
    while (i < json.size() && (json[i] == ' ' || json[i] == '\n'))
        ++i;
    if (i >= json.size() || json[i] != '"')
        return {};
    std::string out;
    // Reads to the closing quote, or to the end of a body that was cut off. A backslash as the
    // very last byte is copied, since nothing follows it.
    for (++i; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i];
            continue;
        }
        const char next = json[++i];
        if (next == 'n') {
            out += '\n';
        } else if (next == 't') {
            out += '\t';
        } else if (next == 'u') {
            // Moves to the last digit of the escape without adding any output. The step is limited
            // to the bytes that remain, so a cut escape leaves i on the last byte and the loop
            // ends.
            i += std::min<std::size_t>(4, json.size() - 1 - i);
        } else {
            out += next;
        }
    }
    return out;
}

std::string find_url_containing(const std::string& text, const std::string& needle) {
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find("http", from);
        if (start == std::string::npos)
            return {};
        // The run holds at least "http", which contains none of these stop characters, so end lies
        // past start and each round of the loop advances.
        std::size_t end = text.find_first_of("\"' <\\", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string run = text.substr(start, end - start);
        if (run.find(needle) != std::string::npos)
            return run;
        from = end;
    }
}

// The key has to be lower case, as it is compared with the lowered page; the value keeps its
// original case. A property match is preferred to a name match even if it comes later, and a
// combination whose first match is unusable gives way to the next.
std::string meta_content(const std::string& html, const std::string& key) {
    const std::string lower = ascii_lower(html);
    for (const char* attribute : {"property=", "name="}) {
        for (const char quote : {'"', '\''}) {
            const std::size_t at = lower.find(attribute + std::string(1, quote) + key + quote);
            if (at == std::string::npos)
                continue;
            // Going back to the start of the tag finds content= on either side of the key. For
            // <meta content="A" property="og:title"> it is at 6, its quote at 14 and the value at
            // 15.
            const std::size_t open = lower.rfind('<', at);
            const std::size_t close = lower.find('>', at);
            if (open == std::string::npos || close == std::string::npos)
                continue;
            const std::size_t content = lower.find("content=", open);
            // Rejects a content= that belongs to a later tag, and keeps the read of the quote
            // character inside the page.
            if (content == std::string::npos || content + 8 >= close)
                continue;
            const char q = html[content + 8];
            if (q != '"' && q != '\'')
                continue;
            const std::size_t end = html.find(q, content + 9);
            if (end == std::string::npos || end > close)
                continue;
            std::string value = html.substr(content + 9, end - content - 9);
            if (!value.empty())
                return value;
        }
    }
    return {};
}

std::string page_title(const std::string& html) {
    const std::string lower = ascii_lower(html);
    // Searched without the closing bracket so that a title tag with attributes matches.
    const std::size_t open = lower.find("<title");
    if (open == std::string::npos)
        return {};
    const std::size_t gt = lower.find('>', open);
    // A > beyond the closing tag would make the length below wrap around, hence the order check.
    // In "<title>Hi</title>" gt is 6 and close is 9, which leaves 2 characters from 7.
    const std::size_t close = lower.find("</title>", open);
    if (gt == std::string::npos || close == std::string::npos || gt > close)
        return {};
    return html.substr(gt + 1, close - gt - 1);
}

QString utf8_bytes_to_wide(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The texts come from foreign pages, so each one is escaped before it enters an attribute or an
// element. The host line is written even when the other parts are left out.
QString render_unfurl_card(const QString& url, const QString& title, const QString& description,
                           const QString& image) {
    QString html = QStringLiteral("<div class=\"card\" data-href=\"") + html_escape(url) +
                   QStringLiteral("\">");
    if (!image.isEmpty())
        html += QStringLiteral("<img src=\"") + html_escape(image) + QStringLiteral("\" alt=\"\">");
    html += QStringLiteral("<div class=\"meta\">");
    if (!title.isEmpty())
        html +=
            QStringLiteral("<div class=\"title\">") + html_escape(title) + QStringLiteral("</div>");
    if (!description.isEmpty())
        html += QStringLiteral("<div class=\"desc\">") + html_escape(description) +
                QStringLiteral("</div>");
    return html + QStringLiteral("<div class=\"host\">") + html_escape(url_host(url)) +
           QStringLiteral("</div></div></div>");
}

// May fetch twice in a row: a post whose API fetch fails is then loaded as an ordinary page.
QString build_unfurl_html(const QString& url, const PreviewFetcher& fetch) {
    QString html = social_post_html(url, fetch);
    if (html.isEmpty())
        html = page_html(url, fetch);
    if (html.isEmpty())
        html = render_unfurl_card(url, url_host(url), url, QString());
    return html;
}

// Workers call through this reference without a lock, so replace the fetcher only while no worker
// is running.
PreviewFetcher& preview_fetcher() {
    static PreviewFetcher fetcher = fetch_url;
    return fetcher;
}

int unfurl_worker_count() {
    return unfurl_workers().load();
}

// A request over the limit is dropped, not queued. The test and the later increment are separate
// steps, so the limit is exact only if calls come from one thread.
void start_unfurl(const QString& slot, const QString& url) {
    if (main_window() == nullptr || slot.isEmpty() || url.isEmpty() ||
        unfurl_workers().load() >= kMaxUnfurlWorkers)
        return;
    // Counted before the thread starts; otherwise a quick worker could subtract first and take the
    // count below zero.
    unfurl_workers().fetch_add(1);
    if (!start_worker_thread([slot, url] { unfurl_worker(slot, url); }))
        unfurl_workers().fetch_sub(1);
}

void on_unfurl_result(const QString& slot, const QString& html) {
    if (frame_state().shutting_down.load())
        return;
    // Both values pass through json_quote because the HTML is full of quotes that would end the
    // JSON string early.
    post_op_to_ready_views(QStringLiteral("{\"op\":\"unfurl\",\"slot\":") + json_quote(slot) +
                           QStringLiteral(",\"html\":") + json_quote(html) + QLatin1Char('}'));
}

}  // namespace vn
