// The handlers of the node's wallet, settings and progress lines. The loading
// bar and the lookup setting follow the node; the balance, wallet state,
// Auto Pay, indexer and join-fee reports are taken off the chat and not shown
// anywhere yet. "[VN-TREL]" lines can carry a key or recovery words the user
// asked for: they are claimed here and never reach the chat or its scrollback.
#include <algorithm>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/tag_prefix.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"

namespace vn {

bool on_tag_autopay(const QString& line) {
    return begins_with_any(line, {"[VN-AUTOPAY]"});
}

bool on_tag_indexer(const QString& line) {
    return begins_with_any(line, {"[VN-INDEXER]"});
}

bool on_tag_load(const QString& line) {
    static const QString tag = QStringLiteral("[VN-LOAD]");
    if (!line.startsWith(tag))
        return false;
    QString value = line.mid(tag.size());
    if (value.startsWith(kTagSeparator))
        value.remove(0, 1);
    const int percent = static_cast<int>(std::clamp<std::int64_t>(leading_int64(value), 0, 100));
    LoadingBar& bar = loading_bar();
    bar.target = percent;
    if (percent < 100) {
        bar.visible = true;
        bar.hold = 0;
    }
    return true;
}

bool on_tag_lookup(const QString& line) {
    static const QString tag = QStringLiteral("[VN-LOOKUP]");
    if (!line.startsWith(tag))
        return false;
    const bool lookup = iequals(tag_payload(line, tag), QStringLiteral("on"));
    if (lookup != ui_settings().lookup) {
        ui_settings().lookup = lookup;
        save_ui_settings();
    }
    relabel_settings_toggles();
    return true;
}

bool on_tag_balance(const QString& line) {
    return begins_with_any(line, {"[VN-BALANCE]"});
}

bool on_tag_trel(const QString& line) {
    return begins_with_any(line, {"[VN-TREL]"});
}

bool on_tag_channel_fee(const QString& line) {
    return begins_with_any(line, {"[VN-CHANNEL-FEE]"});
}

}  // namespace vn
