// Where the GUI's pages live: the page origin (a scheme of this program's own
// and a host name that never resolves), the folders the web engine keeps its
// profile and the page files in, the navigation policy (what stays in a view)
// and the one way a URL leaves the program (http and https only).
#pragma once

#include <QString>

namespace vn {

// The scheme the web engine serves the page files under, and its host.
inline constexpr const char* kPageScheme = "vnpage";
inline constexpr const char* virtual_host_name = "velkonode.invalid";

// "vnpage://velkonode.invalid", without a trailing slash.
QString page_origin();
// The page origin, "/" and a page file name.
QString page_url(const QString& page);

// userinfo/webview under the data folder: the web engine's profile folder.
QString webview_user_data_folder();
// The folder the page files are written to (set by the first attach).
QString& content_folder();

// A page file name the content folder may serve: letters, digits, ".", "-"
// and "_", not starting with ".".
bool is_page_file_name(const QString& name);

// Writes a page document as UTF-8 (through a temporary file and a rename).
bool write_page_file(const QString& path, const QString& html);

// True when a top-level navigation stays in the view: "about:" and "data:"
// addresses, and the page origin followed by nothing, "/", "?" or "#".
bool navigation_stays_in_view(const QString& url);

// Hands an http or https address to the desktop's browser (the open_url
// hook); every other scheme is dropped. True when the address was handed on.
bool open_external_url(const QString& url);

}  // namespace vn
