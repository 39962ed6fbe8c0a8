// What the drawn buttons of a window show of their texts.
#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

#include "gui/dialogs/button_painters.h"
#include "gui/dialogs/owner_button.h"

namespace vn::test {

// The tool-look buttons of the window whose text the painter would shorten
// with an ellipsis: the text, in the font the paint uses, is wider than the
// face it is centred in. Those buttons have fixed sizes made for the button
// font.
inline QStringList tool_buttons_shortened(const QWidget* window) {
    QStringList shortened;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const OwnerButtonState state = owner_button_state(button);
        if (state.text.isEmpty() ||
            select_button_look(state.id, state.tool_parent) != ButtonLook::Tool) {
            continue;
        }
        const QRect face = button_face_rect(button->rect(), button_shadow_depth(state), false);
        if (QFontMetrics(state.font).horizontalAdvance(state.text.left(63)) > face.width())
            shortened.append(state.text);
    }
    return shortened;
}

}  // namespace vn::test
