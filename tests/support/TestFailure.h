// Makes what a test helper saw go wrong (a helper process that crashed, or would not stop) a
// failure of the test that is running.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace parklane::test {

inline void FailTest(const std::string& what) {
    ADD_FAILURE() << what;
}

} // namespace parklane::test
