// The chat's side services that the shell calls by name: the deferred URL
// previews of a re-render. The others live beside their state: avatars.cpp,
// sound_effects.cpp, side_page.cpp, spend_log.cpp and update_check.cpp.
#include "gui/views/view_services.h"

#include <QList>
#include <QPair>

#include "gui/views/html_view.h"
#include "gui/views/url_preview.h"

namespace vn {
namespace {

QList<QPair<QString, QString>>& deferred_previews() {
    static QList<QPair<QString, QString>> list;
    return list;
}

}  // namespace

void start_or_defer_unfurl(const QString& slot, const QString& url) {
    if (!is_unfurl_candidate(url))
        return;
    if (chat_batching())
        deferred_previews().append({slot, url});
    else
        start_unfurl(slot, url);
}

void start_pending_unfurls() {
    const QList<QPair<QString, QString>> pending = deferred_previews();
    deferred_previews().clear();
    for (const auto& [slot, url] : pending)
        start_unfurl(slot, url);
}

}  // namespace vn
