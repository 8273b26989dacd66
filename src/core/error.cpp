#include "core/error.h"

#include <new>

namespace vant {

Error Error::from(const std::exception& failure) {
    if (const auto* known = dynamic_cast<const Error*>(&failure))
        return *known;
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return Error(ErrorNumber::outOfMemory, QStringLiteral("Memoria esaurita."));
    return Error(ErrorNumber::internal,
                 QStringLiteral("Errore interno: %1").arg(QString::fromLocal8Bit(failure.what())));
}

} // namespace vant
