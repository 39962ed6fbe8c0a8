// Chain text as chat-page HTML: whatever a message holds, the URLs found are
// its own http(s) text, the body HTML is only escaped text between the
// renderer's own anchor and mention tags, embeds take one of their fixed
// forms, and page-message fields and media helpers never fail.
#include <QRegularExpression>
#include <QString>

#include "fuzz_support.h"
#include "gui/webview/body_html.h"
#include "gui/webview/media_urls.h"
#include "gui/webview/page_protocol.h"

namespace {

bool only_escaped_text(QString html) {
    static const QRegularExpression tags(
        QStringLiteral("<a href=\"[^\"<>']*\">|</a>|<span class='mention( me)?' "
                       "data-handle='[^\"<>']*'>|</span>"));
    html.remove(tags);
    return !html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('>'));
}

bool is_embed_form(const QString& html) {
    return html.isEmpty() || html.startsWith(QLatin1String("<iframe src=\"https://")) ||
           html.startsWith(QLatin1String("<video autoplay loop muted playsinline src=\"")) ||
           html.startsWith(QLatin1String("<img "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view rest;
    if (!vn::fuzz::split_selector(data, size, selector, rest))
        return 0;
    const QString text = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
    if ((selector & 1) != 0) {
        // A page message.
        for (const char* key : {"type", "id", "url", "x", "handle"})
            vn::json_field(text, QLatin1String(key));
        vn::json_quote(text);
        return 0;
    }
    for (const QString& url : vn::find_urls(text)) {
        if (!text.contains(url) || url.size() < 11 ||
            !(url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
              url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))) {
            vn::fuzz::invariant_broken();
        }
        if (!is_embed_form(vn::render_embeds(url)))
            vn::fuzz::invariant_broken();
        vn::media_source_url(url);
    }
    if (!only_escaped_text(vn::render_body_html_for(text, QStringLiteral("bob"))))
        vn::fuzz::invariant_broken();
    const QString escaped = vn::html_escape(text);
    if (escaped.contains(QLatin1Char('<')) || escaped.contains(QLatin1Char('"')) ||
        escaped.contains(QLatin1Char('\'')))
        vn::fuzz::invariant_broken();
    vn::strip_media_urls(text);
    vn::mentions_handle(text, QStringLiteral("bob"));
    return 0;
}
