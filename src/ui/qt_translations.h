#pragma once

#include <QLocale>

class QTranslator;

namespace vant {

// Loads Qt's own translations (standard buttons, the print dialog) for the locale.
bool loadQtTranslations(QTranslator& translator, const QLocale& locale);

// The locale the program speaks in: the system's when it is Italian, Italian of Italy otherwise.
// The program has words in no other language, and a locale that names none (C, POSIX, C.UTF-8)
// would mix English month names and dialogs into its Italian.
QLocale programLocale(const QLocale& system);

// Makes programLocale of the system's locale the default one and loads Qt's translations for it
// into translator, which the caller installs; false when they are not there.
bool useProgramLanguage(QTranslator& translator);

} // namespace vant
