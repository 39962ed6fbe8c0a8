// The profile card: whose profile is shown, the card's size for the own and
// another user's profile, and the painter of the whole card (avatar, title,
// the own-profile rows, the five identity marks from the node's "nid").
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

namespace vn {

// The viewed handle: empty for the user's own profile.
QString& profile_viewed_handle();
// The handle shown: the viewed one, else the user's own (may be empty).
QString profile_shown_handle();

// The card's client height: 410 for another user, 588 for the own profile;
// the Close button's top is 60 above the bottom less 48 (362 or 540).
int profile_client_height(bool own);
int profile_close_button_top(bool own);

// The state of one identity mark: -1 no answer, 0 not verified, 1 verified.
int profile_identity_mark(int index);

// Paints the card into the client rectangle (avatar picture may be null).
void draw_profile_card(QPainter& painter, const QRect& client, const QImage* avatar);

// A tick (> 0), cross (0) or dash (< 0) in an s x s square at x, y.
void draw_check_mark(QPainter& painter, double x, double y, double s, int state);

}  // namespace vn
