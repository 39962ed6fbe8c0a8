// The main window's child controls by id, where each goes for a client size,
// and the commands the main window runs. Widget-free: the window creates the
// controls and applies the rectangles.
#pragma once

#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

namespace vn {

// Control ids of the main window's children (and of the commands they send).
enum MainControl : int {
    kChatLogId = 101,
    kMessageInputId = 102,
    kSendButtonId = 103,
    kSidePanelId = 200,
    kChannelNameId = 201,
    kProfileButtonId = 202,
    kJoinCommandId = 203,
    kContactsButtonId = 204,
    kClaimAdminCommandId = 205,
    kBanCommandId = 206,
    kExitButtonId = 207,
    kSettingsButtonId = 208,
    kDarkModeButtonId = 209,
    kChannelCaptionId = 210,
    kRecallCommandId = 211,
    kJoinFeeCommandId = 212,
    kAdminMenuButtonId = 213,
    kThreadsButtonId = 218,
    kDirectMessagesButtonId = 219,
    kReadMeButtonId = 220,
    kBalanceCaptionId = 221,
    kBalanceValueId = 222,
    kFontSmallerId = 237,
    kFontLargerId = 238,
    kFontSizeId = 239,
    kVersionLabelId = 240,
    kFavouritesCommandId = 241,
    kUsersPresentCommandId = 245,
    kSpendingButtonId = 246,
    kSuggestionListId = 424,
    kSnapshotCommandId = 460,
    kChannelsButtonId = 477,
};

// The eight navigation buttons, top to bottom.
inline constexpr int kNavigationButtons[8] = {
    kProfileButtonId, kChannelsButtonId,  kContactsButtonId, kDirectMessagesButtonId,
    kThreadsButtonId, kAdminMenuButtonId, kReadMeButtonId,   kExitButtonId};

inline constexpr int kSideBarWidth = 252;
inline constexpr int kHeaderHeight = 96;

// Where every child goes in a client area of `client` pixels, by control id,
// in a fixed order; the side bar host first (it lies at the bottom).
std::vector<std::pair<int, QRect>> layout_main(QSize client, bool has_spending_button = true);

// The rectangle of one control in a layout (an empty one when it is absent).
QRect placed(const std::vector<std::pair<int, QRect>>& layout, int id);

// One command of the main window (a button, a menu window's entry or the
// side page's entry, by id). Unknown ids do nothing.
void on_main_command(int id);

// Changes the chat font size by a step; sizes outside 11 to 24 are refused.
void step_font_size(int delta);

}  // namespace vn
