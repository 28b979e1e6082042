#pragma once

#include <cstdio>
#include <cstdlib>

namespace larkspen::fuzz {

// What a target asserts must hold in every build type: NDEBUG turns
// assert() off, and a broken promise that goes unreported finds nothing.
[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, what);
  std::abort();
}

}  // namespace larkspen::fuzz

#define FUZZ_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : ::larkspen::fuzz::fail(__FILE__, __LINE__, #condition))
