#include "ui/change_notice.h"

namespace vant {

std::optional<Error> unconfirmedChange(const std::function<void()>& change) {
    try {
        change();
    } catch (const Error& failure) {
        if (failure.kind() != Error::Kind::Unconfirmed)
            throw;
        return failure;
    }
    return std::nullopt;
}

QString changeNotice(const QString& done, const QString& doneUnconfirmed, const std::optional<Error>& unconfirmed) {
    if (!unconfirmed)
        return done;
    return QStringLiteral("%1\n\nErrore %2:\n\n%3")
        .arg(doneUnconfirmed)
        .arg(unconfirmed->number())
        .arg(unconfirmed->description());
}

} // namespace vant
