// Qt's catalogues come with the system (Debian's qt6-translations-l10n); one
// translator is kept for the life of the program.
#include "gui/shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include "gui/shell/ui_texts.h"

namespace vn {

bool install_qt_translations(const QLocale& locale) {
    static QTranslator* installed = nullptr;  // lives as long as the application
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    // "qt" names the catalogue that pulls in those of every Qt module.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    if (!QCoreApplication::installTranslator(translator.get()))
        return false;
    installed = translator.release();
    return true;
}

QLocale ui_language_locale() {
    // The language codes are those Qt's catalogues are named by; Portuguese
    // and Chinese take the country Qt's locale gives them (Brazil, China).
    return QLocale(QString::fromLatin1(ui_language_entry(ui_language()).code));
}

bool install_qt_translations_for_ui_language() {
    return install_qt_translations(ui_language_locale());
}

}  // namespace vn
