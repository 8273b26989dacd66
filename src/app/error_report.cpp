#include "app/error_report.h"

#include <new>

namespace vant {

void showError(MessageBoxes& messages, const DbError& error) {
    messages.show(QStringLiteral("Errore %1:\n\n%2").arg(error.number()).arg(error.description()),
                  QString::fromLatin1(errorTitle));
}

DbError asDbError(const std::exception& error) {
    if (const auto* known = dynamic_cast<const DbError*>(&error))
        return *known;
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return DbError(error_number::outOfMemory, QStringLiteral("Memoria esaurita."));
    return DbError(error_number::internal,
                   QStringLiteral("Errore interno: %1").arg(QString::fromLocal8Bit(error.what())));
}

} // namespace vant
