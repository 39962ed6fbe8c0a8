// The page origin, page files and the URL policy.
#include "gui/webview/page_origin.h"

#include <QDir>
#include <QSaveFile>
#include <QUrl>

#include <mutex>

#include "gui/shell/gui_hooks.h"
#include "node/core/data_dir.h"

namespace vn {

// Builds the page addresses, keeps the page folders, writes page files and decides where a URL may
// go. page_origin is the base of both page_url and navigation_stays_in_view, so a change to its
// form affects what is loaded and what is allowed to stay. content_folder hands out a reference to
// one shared string, which is empty until a caller assigns it.
QString page_origin() {
    return QLatin1String(kPageScheme) + QStringLiteral("://") + QLatin1String(virtual_host_name);
}

QString page_url(const QString& page) {
    return page_origin() + QLatin1Char('/') + page;
}

QString webview_user_data_folder() {
    const QString folder = QString::fromStdString(userinfo_dir()) + QStringLiteral("/webview");
    QDir().mkpath(folder);
    return folder;
}

QString& content_folder() {
    static QString folder;
    return folder;
}

// Slashes and backslashes fail the character test and a leading dot rules out "." and "..", so an
// accepted name is a single entry of the folder. Names are limited to 64 characters.
bool is_page_file_name(const QString& name) {
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : name) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

bool write_page_file(const QString& path, const QString& html) {
    const QByteArray bytes = html.toUtf8();
    if (bytes.isEmpty())
        return false;
    static std::mutex page_file_mutex;
    // One lock serves all paths, so writers take turns from opening the temporary file to the
    // rename.
    std::lock_guard<std::mutex> lock(page_file_mutex);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // The result of write needs no check of its own: QSaveFile remembers a write error, and commit
    // then returns false and leaves the old file in place.
    return file.commit();
}

bool navigation_stays_in_view(const QString& url) {
    if (url.isEmpty() || url.startsWith(QLatin1String("about:")) ||
        url.startsWith(QLatin1String("data:"))) {
        return true;
    }
    const QString origin = page_origin();
    if (!url.startsWith(origin))
        return false;
    if (url.size() == origin.size())
        return true;
    // The character after the origin must end the host name; otherwise a longer host that merely
    // begins with the same text would count as this page. The size test above keeps this index in
    // range.
    const QChar next = url.at(origin.size());
    return next == QLatin1Char('/') || next == QLatin1Char('?') || next == QLatin1Char('#');
}

bool open_external_url(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty()) {
        return false;
    }
    if (!gui_hooks().open_url)
        return false;
    // True means that the hook was called, not that a browser opened the address.
    gui_hooks().open_url(parsed.toString(QUrl::FullyEncoded));
    return true;
}

}  // namespace vn
