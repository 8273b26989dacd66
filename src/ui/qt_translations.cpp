#include "ui/qt_translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace vant {

bool loadQtTranslations(QTranslator& translator, const QLocale& locale) {
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QLocale programLocale(const QLocale& system) {
    if (system.language() == QLocale::Italian)
        return system;
    return QLocale(QLocale::Italian, QLocale::Italy);
}

bool useProgramLanguage(QTranslator& translator) {
    const QLocale locale = programLocale(QLocale::system());
    QLocale::setDefault(locale);
    return loadQtTranslations(translator, locale);
}

} // namespace vant
