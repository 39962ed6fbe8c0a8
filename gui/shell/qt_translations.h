// Qt's own texts (the standard buttons of the message boxes, the file
// dialogs) in the language of the desktop, as the system's own dialogs are
// shown in the language of the user's session.
#pragma once

#include <QLocale>

namespace vn {

// Installs Qt's catalogue for `locale` on the application, in place of one
// installed before; false, and Qt's English texts, when the system has no
// catalogue for it.
bool install_qt_translations(const QLocale& locale);

}  // namespace vn
