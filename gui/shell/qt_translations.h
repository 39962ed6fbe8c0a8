// Qt's own texts (the standard buttons of the message boxes, the file
// dialogs) in the language the program's own texts are shown in, so that a
// box never mixes two languages.
#pragma once

#include <QLocale>

namespace vn {

// Installs Qt's catalogue for `locale` on the application, in place of one
// installed before; false, and Qt's English texts, when the system has no
// catalogue for it.
bool install_qt_translations(const QLocale& locale);

// The locale of the program's current language (ui_language()): Qt's
// catalogue for it, and the dates of Qt's file dialog.
QLocale ui_language_locale();

// The same for the program's current language (ui_language()): called at
// start-up once the settings are read, and whenever the language changes.
bool install_qt_translations_for_ui_language();

}  // namespace vn
