#pragma once
// How many times a stress test runs: a bounded number in CI, any number asked for by hand.

#include <cstdlib>

namespace testsupport {

// The whole positive number in the environment variable `name`, or `inCi` without one.
inline int StressRuns(const char* name, int inCi) {
    const char* value = std::getenv(name);
    const int asked = value ? std::atoi(value) : 0;
    return asked > 0 ? asked : inCi;
}

} // namespace testsupport
