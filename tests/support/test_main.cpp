// The test programs' main: GoogleTest's own, with the test listing that
// CTest reads in LF line ends on every system.
#include <gtest/gtest.h>

#include "support/process.h"

int main(int argc, char** argv) {
    kelvorn::test::use_line_feeds_on_standard_output();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
