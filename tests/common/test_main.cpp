#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "tests/common/TestEnv.h"

int main(int argc, char** argv) {
  testenv::Isolate();
  ::testing::InitGoogleTest(&argc, argv);
  // Widgets need an application object; tests run on the offscreen platform.
  Application->Initialize(argc, argv);
  int rc = RUN_ALL_TESTS();
  testenv::Cleanup();
  return rc;
}
