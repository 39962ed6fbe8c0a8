// Media URLs in chat messages: the URL part helpers, the video-site and
// GIF-site recognisers, the direct source of a medium, the embed HTML (the
// video site's player frame, a video element or an image) and the removal of
// media URLs from a message body. Pure text work, safe on any thread.
#pragma once

#include <QString>

namespace vn {

// The sites these recognise: a host matches when its lower-cased form holds
// the name.
inline constexpr const char* video_short_host = "youtu.be";
inline constexpr const char* video_main_host = "youtube.com";
inline constexpr const char* video_private_host = "youtube-nocookie.com";
inline constexpr const char* video_embed_url_prefix = "https://www.youtube-nocookie.com/embed/";
inline constexpr const char* gif_site_host = "giphy.com";
inline constexpr const char* gif_media_url_prefix = "https://i.giphy.com/";
inline constexpr const char* gif_animation_words[2] = {"giphy", "tenor"};

// The host of a URL in its own case (user info and port removed); empty
// without "://" or for a text of at most 2 characters.
QString url_host(const QString& url);
// The path: from the first "/" after the host to "?" or "#"; "/" when there
// is none; a text without "://" is its own path.
QString url_path(const QString& url);
// The raw value of name in an "&"-separated query; empty when absent.
QString query_param(const QString& query, const QString& name);
// The text after the last "/", cut before its first ".".
QString last_path_segment(const QString& path);
// The lower-cased path ends with the (lower-case) ending.
bool url_path_ends_with(const QString& url, const QString& ending);

// The video id of a video-site URL; empty for other URLs.
QString video_id(const QString& url);
// The GIF id of a GIF-site URL; empty for other URLs.
QString gif_id(const QString& url);
// The address a medium plays from; empty when the URL is not a medium.
QString media_source_url(const QString& url);
// Video-site, GIF-site and .gif/.gifv/.mp4/.webm/.webp URLs.
bool is_media_url(const QString& url);

// An image element for a source: animated ones carry class "gif" and the
// source in data-anim so the page can pause them.
QString render_image_tag(const QString& source, bool animated);
// The embed of a URL: the video site's player frame, a video element or an
// image; empty when the URL is not embeddable.
QString render_embeds(const QString& url);
// The text with every media URL removed, runs of blanks and tabs collapsed
// and the ends trimmed.
QString strip_media_urls(const QString& text);

}  // namespace vn
