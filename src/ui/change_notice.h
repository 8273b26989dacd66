#pragma once

#include "core/error.h"

#include <QString>
#include <functional>
#include <optional>

namespace vant {

// Makes a change of the book. Returns the failure of one that the book has but the disk did not
// confirm, which must not be made again; every other failure is thrown.
std::optional<Error> unconfirmedChange(const std::function<void()>& change);

// What the user is told of a change: done, or done without the disk's confirmation.
QString changeNotice(const QString& done, const QString& doneUnconfirmed, const std::optional<Error>& unconfirmed);

} // namespace vant
