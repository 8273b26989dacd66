#include "app/error_report.h"

namespace vant {

void showError(MessageBoxes& messages, const DbError& error) {
    messages.show(QStringLiteral("Errore %1:\n\n%2").arg(error.number()).arg(error.description()),
                  QString::fromLatin1(errorTitle));
}

} // namespace vant
