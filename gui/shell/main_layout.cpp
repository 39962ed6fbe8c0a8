// The main window's layout table and its commands.
#include "gui/shell/main_layout.h"

#include <algorithm>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/message_input.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"
#include "gui/views/update_check.h"
#include "node/core/settings.h"

namespace vn {

namespace {

// The side bar's native controls stand where the side page draws its own, so
// that a click lands on the same button before and after the page is ready.
// The page's body has a 1-pixel border and 8 pixels of padding (10 below),
// its header is 108 pixels high with the two 32-pixel tools at its right,
// the navigation buttons below it are 46 pixels high and 10 apart, and the
// version line under the bottom group is 26 pixels high with 8 above it.
constexpr int kSideInset = 9;
// 252 less an inset of 9 on both sides gives 234 pixels.
constexpr int kSideWidth = kSideBarWidth - 2 * kSideInset;
constexpr int kNavHeight = 46;
constexpr int kNavPitch = kNavHeight + 10;
// 9 + 108 + 6 = 123, the top of the first button below the header.
constexpr int kFirstNavTop = kSideInset + 108 + 6;
constexpr int kVersionHeight = 26;
// Measured up from the bottom edge: 1 pixel of border, 10 of padding and the 26-pixel label make
// 37.
constexpr int kVersionFromBottom = 11 + kVersionHeight;
// 37 + 8 + 46 = 91, the distance from the bottom edge to the top of the last navigation button.
constexpr int kLastNavFromBottom = kVersionFromBottom + 8 + kNavHeight;
constexpr int kToolSize = 32;
// 234 - 8 - 64 - 6 = 156: the captions end at 165, 8 pixels short of the dark-mode tool at 173.
constexpr int kMetaWidth = kSideWidth - 8 - 2 * kToolSize - 6;

void layout_side_bar(int h, bool has_spending_button, std::vector<std::pair<int, QRect>>& out) {
    const int settings_x = kSideBarWidth - kSideInset - kToolSize;
    out.emplace_back(kSettingsButtonId, QRect(settings_x, kSideInset, kToolSize, kToolSize));
    out.emplace_back(kDarkModeButtonId,
                     QRect(settings_x - 6 - kToolSize, kSideInset, kToolSize, kToolSize));
    out.emplace_back(kChannelCaptionId, QRect(kSideInset, 10, kMetaWidth, 16));
    out.emplace_back(kChannelNameId, QRect(kSideInset, 29, kMetaWidth, 28));
    out.emplace_back(kBalanceCaptionId, QRect(kSideInset, 66, kMetaWidth, 16));
    out.emplace_back(kBalanceValueId, QRect(kSideInset, 83, kMetaWidth, 24));
    // Without the spending button the first navigation button moves up into its place at 123; with
    // it, navigation starts one pitch lower, at 179.
    int y = kFirstNavTop;
    if (has_spending_button) {
        out.emplace_back(kSpendingButtonId, QRect(kSideInset, y, kSideWidth, kNavHeight));
        y += kNavPitch;
    }
    for (int i = 0; i < 5; ++i, y += kNavPitch)
        out.emplace_back(kNavigationButtons[i], QRect(kSideInset, y, kSideWidth, kNavHeight));
    // The last three buttons hang from the bottom edge. At a height of 884 their tops are 681, 737
    // and 793, and the last ends at 839, 8 above the version label. Both groups are placed
    // independently: with the spending button they stay apart from a height of 652 up.
    for (int i = 0; i < 3; ++i) {
        const int top = h - kLastNavFromBottom - (2 - i) * kNavPitch;
        out.emplace_back(kNavigationButtons[5 + i], QRect(kSideInset, top, kSideWidth, kNavHeight));
    }
    out.emplace_back(kVersionLabelId,
                     QRect(kSideInset, h - kVersionFromBottom, kSideWidth, kVersionHeight));
}

}  // namespace

std::vector<std::pair<int, QRect>> layout_main(QSize client, bool has_spending_button) {
    const int w = client.width();
    const int h = client.height();
    std::vector<std::pair<int, QRect>> out;
    out.emplace_back(kSidePanelId, QRect(0, 0, kSideBarWidth, h));
    layout_side_bar(h, has_spending_button, out);
    // True from a width of 389. The fixed 104 for narrower windows continues the formula without a
    // jump, since 388 - 284 is also 104.
    const bool wide = w - 268 > 120;
    // The 176 pixels are the 96 of the header plus 80 for the input row and its gaps, so the log
    // ends 16 above the input.
    out.emplace_back(kChatLogId,
                     QRect(268, kHeaderHeight, wide ? w - 284 : 104, std::max(h - 176, 80)));
    // The 388 pixels are the left edge at 268, a gap of 8, the 96-pixel send button and a right
    // margin of 16. At a width of 1404 the input gets 1016 and the button spans 1292 to 1388,
    // level with the chat log's right edge.
    const int input_width = std::max(wide ? w - 388 : 0, 80);
    out.emplace_back(kMessageInputId, QRect(268, h - 64, input_width, 48));
    out.emplace_back(kSendButtonId, QRect(input_width + 276, h - 64, 96, 48));
    out.emplace_back(kFontSmallerId, QRect(268, 35, 26, 26));
    out.emplace_back(kFontSizeId, QRect(298, 35, 32, 26));
    out.emplace_back(kFontLargerId, QRect(334, 35, 26, 26));
    return out;
}

// A linear search that returns the first match, which is enough for a table this short.
QRect placed(const std::vector<std::pair<int, QRect>>& layout, int id) {
    for (const auto& [control, rect] : layout) {
        if (control == id)
            return rect;
    }
    return {};
}

void step_font_size(int delta) {
    // The new size is tested before it is stored, so at either limit a further step changes
    // nothing and triggers no redraw.
    const int size = ui_settings().font_px + delta;
    if (size < kMinFontPx || size > kMaxFontPx)
        return;
    ui_settings().font_px = size;
    apply_font_size();
}

void on_main_command(int id) {
    GuiHooks& hooks = gui_hooks();
    switch (id) {
        case kSendButtonId:
            submit_main_input();
            break;
        case kFontSmallerId:
            step_font_size(-1);
            break;
        case kFontLargerId:
            step_font_size(+1);
            break;
        case kClaimAdminCommandId:
            // The channel is checked first, and autopay is not asked about when that fails; the
            // command goes out once both agree.
            if (require_channel() && require_autopay())
                send_node_command(QStringLiteral("claim channel admin"));
            break;
        case kExitButtonId:
            if (hooks.close_main_window)
                hooks.close_main_window();
            break;
        case kSettingsButtonId:
            open_settings_window();
            break;
        case kDarkModeButtonId:
            // The setting is flipped before apply_theme, and the hook comes last because the
            // window's handler recolours its controls from the palette that must already be the
            // new one.
            ui_settings().dark = !ui_settings().dark;
            apply_theme();
            save_ui_settings();
            if (hooks.theme_changed)
                hooks.theme_changed();
            break;
        case kProfileButtonId:
            open_own_profile_window();
            break;
        case kVersionLabelId:
            // Only a newer build makes the label a link to the update page.
            if (update_available() && hooks.open_url)
                hooks.open_url(QString::fromStdString(settings().update_page_url));
            break;
        // These entries share one path: the id itself tells open_command_window which window is
        // meant.
        case kJoinCommandId:
        case kContactsButtonId:
        case kBanCommandId:
        case kRecallCommandId:
        case kJoinFeeCommandId:
        case kAdminMenuButtonId:
        case kThreadsButtonId:
        case kDirectMessagesButtonId:
        case kReadMeButtonId:
        case kFavouritesCommandId:
        case kUsersPresentCommandId:
        case kSpendingButtonId:
        case kSnapshotCommandId:
        case kChannelsButtonId:
            open_command_window(id);
            break;
        default:
            break;
    }
}

}  // namespace vn
