#pragma once

#include <QLocale>

class QTranslator;

namespace vant {

// Loads Qt's own translations (standard buttons, the print dialog) for the locale.
bool loadQtTranslations(QTranslator& translator, const QLocale& locale);

} // namespace vant
