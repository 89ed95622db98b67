#pragma once

#include <functional>

#include "platform/RuntimeError.h"

namespace kv::test {

// The error number an operation raised; 0 when it raised none.
inline int errorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

} // namespace kv::test
