// URL preview cards: which URLs get one, the text scans that pull a title,
// description and image out of a page or a social-post mirror answer, the
// card HTML, and the worker that builds a slot's HTML through a fetcher.
// Pure text work except the worker, which runs on its own thread.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace vn {

// The social-post site's hosts (two main hosts and two mirrors, matched as
// lower-cased substrings) and its mirror API's status endpoint.
inline constexpr const char* post_site_hosts[4] = {"twitter.com", "x.com", "fxtwitter.com",
                                                   "vxtwitter.com"};
inline constexpr const char* post_api_status_prefix = "https://api.fxtwitter.com/status/";

// Pages are read up to this many bytes; meta tags after it are not seen.
inline constexpr std::size_t kPreviewPageCap = 400000;

// A web URL that is not embedded as media.
bool is_unfurl_candidate(const QString& url);

// The post id of a social-post URL ("/status/" then the id), else empty.
QString social_post_id(const QString& url);

// The first string value of a key anywhere in a JSON text (a plain scan).
std::string json_string_field(const std::string& json, const std::string& key);

// The first "http" run of a text that holds the needle.
std::string find_url_containing(const std::string& text, const std::string& needle);

// The content of the first meta tag with property or name = key (lower case).
std::string meta_content(const std::string& html, const std::string& key);

// The raw text of the title element.
std::string page_title(const std::string& html);

// UTF-8 to text, invalid bytes as replacement characters.
QString utf8_bytes_to_wide(const std::string& bytes);

// The preview card: image, title, description and host.
QString render_unfurl_card(const QString& url, const QString& title, const QString& description,
                           const QString& image);

// One fetch for a preview: false when nothing was received.
struct PreviewFetch {
    bool received = false;
    std::string body;
    std::string content_type;
};
using PreviewFetcher = std::function<PreviewFetch(const std::string& url)>;

// The HTML of a slot: the social-post answer, else the page's card or
// medium, else the fallback card (host as title, URL as description). Never
// empty.
QString build_unfurl_html(const QString& url, const PreviewFetcher& fetch);

// Starts one detached preview worker for a slot (at most 13 at once); its
// result arrives as AppMessage::UnfurlResult. Nothing when refused.
void start_unfurl(const QString& slot, const QString& url);

// Running preview workers.
int unfurl_worker_count();

// The main window's handling of a preview result: the "unfurl" op to every
// ready message view, unless the program is closing.
void on_unfurl_result(const QString& slot, const QString& html);

// The fetcher the workers use (the public-address fetch); tests replace it.
PreviewFetcher& preview_fetcher();

}  // namespace vn
