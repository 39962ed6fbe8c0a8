// Message text as page HTML: the escaper used for every text that enters a
// page, the URL finder, the body renderer (anchors and mention spans), the
// own-handle mention test and the element ids of preview slots. Pure text work.
#pragma once

#include <QString>
#include <QStringList>

namespace vn {

// & < > " and ' as entities; every other character unchanged.
QString html_escape(const QString& text);

// The http and https addresses of a text, each as written, in order.
QStringList find_urls(const QString& text);

// The own handle as mentions compare it: every leading '@' and '$' removed,
// lower-cased; empty while no handle is known.
QString own_handle_mention_form(const QString& own_handle);

// The body HTML of a message, with mentions of own_handle marked "me".
QString render_body_html_for(const QString& text, const QString& own_handle);
// The same for the user's own handle as the shell holds it.
QString render_body_html(const QString& text);

// True when the text mentions the handle (an '@' not after a handle
// character, then the handle's characters, case ignored).
bool mentions_handle(const QString& text, const QString& own_handle);
// The same for the user's own handle.
bool mentions_own_handle(const QString& text);

// "u", the key with every character that is not a letter or digit as "_",
// "_" and the index: the element id of a message's preview slot.
QString unfurl_slot_id(const QString& key, int index);

}  // namespace vn
