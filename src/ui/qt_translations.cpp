#include "ui/qt_translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace vant {

bool loadQtTranslations(QTranslator& translator, const QLocale& locale) {
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace vant
