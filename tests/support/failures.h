#pragma once

#include "core/error.h"

#include <functional>
#include <optional>

namespace vant::test {

// The Error that a call throws, if any.
inline std::optional<Error> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace vant::test
