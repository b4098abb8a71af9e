#include <gtest/gtest.h>

#include "tests/common/TestEnv.h"

namespace {

// Each case starts from what a process of its own would have.
class FreshEnvironment : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { testenv::BeginCase(); }
  void OnTestEnd(const ::testing::TestInfo&) override { testenv::EndCase(); }
};

}  // namespace

int main(int argc, char** argv) {
  testenv::Isolate();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEnvironment);
  testenv::StartApplication(argc, argv);
  int rc = RUN_ALL_TESTS();
  testenv::Cleanup();
  return rc;
}
