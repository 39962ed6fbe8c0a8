// Where the list and menu windows open, how big they may get, and where their
// controls go for a client size.
#include <QList>
#include <QRect>

#include <algorithm>

#include "gui/dialogs/list_window_hooks.h"

namespace vn {
namespace {

// Left and right margin of the tool windows. The layouts spell its double as a literal 32 in their
// widths and fold it into second-column offsets such as half + 32, so a new value here has to be
// carried into those sums by hand.
constexpr int kMargin = 16;

// Two equal columns with a 16 pixel gap, above a full-width button. For a client width of 464, w
// is 432, half is 208 and the second column starts at 240, so it ends at 448 and leaves the same
// margin on the right.
QList<QRect> contacts_layout(int cx, int cy) {
    const int w = std::max(cx - 32, 280);
    const int half = (w - 16) / 2;
    const int x2 = half + 32;
    // The lists start at 40 and end at cy - 128, 10 pixels above the first button row. At cy 380
    // they are 212 high; below cy 248 they stay at 80.
    const int lh = std::max(cy - 168, 80);
    // Labels 437 and 438, lists 430 and 431, buttons 432..436.
    return {QRect(kMargin, 16, half, 18),
            QRect(kMargin, 40, half, lh),
            QRect(x2, 16, half, 18),
            QRect(x2, 40, half, lh),
            QRect(kMargin, cy - 118, half, 28),
            QRect(kMargin, cy - 84, half, 28),
            QRect(x2, cy - 118, half, 28),
            QRect(x2, cy - 84, half, 28),
            QRect(kMargin, cy - 48, w, 32)};
}

QList<QRect> threads_layout(int cx, int cy) {
    const int w = std::max(cx - 32, 160);
    // Two buttons share the width with a gap of 12, so the second starts at 16 + bw + 12. At cx
    // 410, w is 378 and bw 183: the buttons cover 16 to 199 and 211 to 394.
    const int bw = (w - 12) / 2;
    const int y = cy - 48;
    // Hint, list 440, Open 441, Close 442.
    return {QRect(kMargin, 16, w, 18), QRect(kMargin, 42, w, std::max(cy - 102, 80)),
            QRect(kMargin, y, bw, 32), QRect(bw + 28, y, bw, 32)};
}

QList<QRect> dm_list_layout(int cx, int cy) {
    const int w = std::max(cx - 32, 200);
    // Three buttons with two gaps of 8. At cx 390 each is 114 wide and they start at 16, 138 and
    // 260. The floor of 72 takes over once w drops below 232; the row then ends at 248 whatever
    // the client width.
    const int bw = std::max((w - 16) / 3, 72);
    const int y = cy - 44;
    // Hint, list 230, Open 231, New 233, Close 232.
    return {QRect(kMargin, 12, w, 18), QRect(kMargin, 36, w, std::max(cy - 92, 80)),
            QRect(kMargin, y, bw, 32), QRect(bw + 24, y, bw, 32), QRect(2 * bw + 32, y, bw, 32)};
}

QList<QRect> favourites_layout(int cx, int cy) {
    const int w = std::max(cx - 32, 160);
    // Add 450, list 451, Close 452.
    return {QRect(kMargin, 16, w, 32), QRect(kMargin, 56, w, std::max(cy - 116, 80)),
            QRect(kMargin, cy - 48, w, 32)};
}

QList<QRect> present_layout(int cx, int cy) {
    // The 44 is both margins plus a gap of 12 between the buttons. Widths follow the client here
    // without a floor; only the list height has one.
    const int half = (cx - 44) / 2;
    // Header 437, list 322, Lookup 323, Close 324.
    return {QRect(20, 16, cx - 40, 22), QRect(kMargin, 46, cx - 32, std::max(cy - 106, 80)),
            QRect(kMargin, cy - 48, half, 32), QRect(half + 28, cy - 48, half, 32)};
}

QList<QRect> admin_list_layout(int cx, int cy) {
    const int w = std::max(cx - 32, 160);
    // Hint, list, Close.
    return {QRect(kMargin, 16, w, 18), QRect(kMargin, 42, w, std::max(cy - 102, 80)),
            QRect(kMargin, cy - 48, w, 32)};
}

// The rects are not in top-to-bottom order: the chart host and Close come first, then the controls
// that sit above the chart. Anything matching controls to rects by position has to keep this
// order.
QList<QRect> spend_layout(int cx, int cy) {
    const int w = std::max(200, cx - 32);
    // Chart host 329, Close 328, Chart 334, Line 335, Enlarge 339, range 327
    // (a Qt chooser's own height: the 180 of the list is its drop-down).
    return {QRect(kMargin, 194, w, std::max(80, cy - 246)),
            QRect(kMargin, cy - 44, w, 32),
            QRect(kMargin, 122, 90, 28),
            QRect(114, 122, 108, 28),
            QRect(230, 122, std::max(88, w - 214), 28),
            QRect(kMargin, 158, w, 28)};
}

QList<QRect> spend_zoom_layout(int cx, int cy) {
    const int w = std::max(200, cx - 32);
    // Chart host 341, Shrink 340.
    return {QRect(kMargin, 16, w, std::max(80, cy - 72)), QRect(kMargin, cy - 44, w, 32)};
}

}  // namespace

// Gives the control rects in client coordinates, in the fixed order of the chosen layout.
QList<QRect> tool_window_layout(ListWindowKind kind, QSize client) {
    const int cx = client.width();
    const int cy = client.height();
    switch (kind) {
        case ListWindowKind::Contacts:
            return contacts_layout(cx, cy);
        case ListWindowKind::Threads:
            return threads_layout(cx, cy);
        case ListWindowKind::DmList:
            return dm_list_layout(cx, cy);
        case ListWindowKind::Favourites:
            return favourites_layout(cx, cy);
        case ListWindowKind::Present:
            return present_layout(cx, cy);
        case ListWindowKind::AdminChannels:
        case ListWindowKind::Banned:
            return admin_list_layout(cx, cy);
        case ListWindowKind::Spend:
            return spend_layout(cx, cy);
        case ListWindowKind::SpendZoom:
            return spend_zoom_layout(cx, cy);
        default:
            // Kinds without a layout here, such as the menus and the report form, get an empty
            // list, so a caller must check the size before indexing.
            return {};
    }
}

QList<QRect> legal_viewer_layout(QSize client) {
    const int w = std::max(200, client.width() - 24);
    // Page host 227, Close 228.
    return {QRect(12, 12, w, std::max(80, client.height() - 60)),
            QRect(12, client.height() - 44, w, 32)};
}

// Places a window relative to the owner's frame. The right edge is x plus width because
// QRect::right() is one pixel less. For an owner at x 100, y 50 and 1000 wide, Contacts opens at
// 610, 130.
QRect tool_window_default_rect(ListWindowKind kind, const QRect& owner) {
    const int right = owner.x() + owner.width();
    const int left = owner.x();
    const int top = owner.y();
    switch (kind) {
        case ListWindowKind::ChannelMenu:
            return QRect(right - 320, top + 120, 300, 360);
        case ListWindowKind::AdminMenu:
            return QRect(right - 320, top + 80, 300, 418);
        case ListWindowKind::Locks:
            return QRect(right - 320, top + 120, 300, 280);
        case ListWindowKind::ReadMe:
            return QRect(right - 340, top + 120, 300, 456);
        case ListWindowKind::Report:
            return QRect(right + 12, top, 568, 368);
        case ListWindowKind::Recall:
            return QRect(right - 340, top + 120, 300, 330);
        case ListWindowKind::DmRecall:
        case ListWindowKind::ThreadRecall:
            return QRect(right - 340, top + 80, 300, 330);
        case ListWindowKind::Snapshot:
            return QRect(right - 340, top + 120, 300, 260);
        case ListWindowKind::Contacts:
            return QRect(right - 490, top + 80, 464, 380);
        case ListWindowKind::Threads:
            return QRect(left + 80, top + 90, 410, 430);
        case ListWindowKind::DmList:
            return QRect(left + 80, top + 90, 390, 340);
        case ListWindowKind::Favourites:
            return QRect(right - 400, top + 80, 376, 440);
        case ListWindowKind::Present:
            return QRect(right - 430, top + 80, 400, 430);
        case ListWindowKind::AdminChannels:
        case ListWindowKind::Banned:
            return QRect(right - 420, top + 80, 380, 420);
        case ListWindowKind::Spend:
            return QRect(right - 500, top + 70, 500, 500);
        case ListWindowKind::SpendZoom:
            return QRect(left - 40, top + 16, 920, 580);
    }
    // Reached only for a kind the switch does not name; the null rect marks that there is no
    // default place.
    return {};
}

// A kind without a minimum gets a default QSize, which is invalid (-1 by -1) rather than zero, so
// test isValid() before applying it.
QSize tool_window_minimum(ListWindowKind kind) {
    switch (kind) {
        case ListWindowKind::Contacts:
            return QSize(420, 360);
        case ListWindowKind::Threads:
            return QSize(340, 280);
        case ListWindowKind::Favourites:
        case ListWindowKind::AdminChannels:
        case ListWindowKind::Banned:
            return QSize(320, 280);
        case ListWindowKind::DmList:
        case ListWindowKind::Spend:
        case ListWindowKind::SpendZoom:
            return QSize(200, 160);
        default:
            return {};
    }
}

// Puts the report window to the right of the reference, or to its left when the right side is
// short of room. With a virtual width of 1920, a reference at x 100 and 1000 wide gives x 1112;
// one at x 800 gives 228.
QPoint report_window_origin(const QRect& reference, int virtual_width) {
    const int right = reference.x() + reference.width();
    if (right + 572 > virtual_width)
        return QPoint(reference.x() - 572, reference.y());
    return QPoint(right + 12, reference.y());
}

std::optional<SlotKind> tool_window_slot(ListWindowKind kind) {
    switch (kind) {
        case ListWindowKind::Contacts:
            return SlotKind::Contacts;
        case ListWindowKind::Threads:
            return SlotKind::Threads;
        case ListWindowKind::DmList:
            return SlotKind::Msg;
        case ListWindowKind::Favourites:
            return SlotKind::ChannelList;
        default:
            return std::nullopt;
    }
}

// Edits the saved slot in place, so whatever reads the slot afterwards sees the raised size. Kinds
// without a slot and slots not marked valid are left alone.
void raise_saved_size(ListWindowKind kind) {
    const std::optional<SlotKind> slot_kind = tool_window_slot(kind);
    if (!slot_kind)
        return;
    WindowSlot& slot = layout_slot(*slot_kind);
    if (!slot.valid)
        return;
    // A side under its minimum jumps to the target, not to the minimum, and each side is judged
    // alone. For Threads, a saved 500 by 390 becomes 500 by 430, while a height of 410 stays.
    const auto raise = [&slot](int min_h, int to_h, int min_w, int to_w) {
        if (slot.height < min_h)
            slot.height = to_h;
        if (slot.width < min_w)
            slot.width = to_w;
    };
    switch (kind) {
        case ListWindowKind::Threads:
            raise(400, 430, 360, 410);
            break;
        case ListWindowKind::Favourites:
            raise(420, 440, 340, 376);
            break;
        case ListWindowKind::Contacts: {
            raise(360, 380, 420, 464);
            const QRect area = work_area_at(QPoint(slot.x, slot.y));
            if (area.isValid()) {
                // The cap to the work area comes first and the floor last, so the floor wins on a
                // small screen: an area 300 high still gives 380. It also lifts a height of 370,
                // which the raise above let through.
                slot.height = std::max(std::min(slot.height, area.height()), 380);
                slot.width = std::max(std::min(slot.width, area.width()), 464);
            }
            break;
        }
        // The direct-message list ends here: it has a slot, but its saved size is kept as it is.
        default:
            break;
    }
}

}  // namespace vn
