// Test entry: every internal-error report throws ZorInternalError, so tests
// can assert on the condition text and the code under test must not leak.
#include <gtest/gtest.h>

#include "zordev/host/host_msg.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  MSG_INTERNAL_ERROR::set_handler(throwing_report_handler());
  return RUN_ALL_TESTS();
}
