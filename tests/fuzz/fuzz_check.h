// What a fuzz target asserts: a broken promise ends the run at once, so that
// the fuzzer records the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kelvorn::fuzz {

inline void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

}  // namespace kelvorn::fuzz
