#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/TestEnv.h"

namespace testenv {

namespace {

// An answer to a window that a case queued and that never came is not left to answer a
// window of the next case run in the same process.
class DropUnansweredWindows : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { modal::ForgetUnanswered(); }
};

}  // namespace

// Widgets need an application object; tests run on the offscreen platform.
void StartApplication(int& argc, char** argv) {
  Application->Initialize(argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new DropUnansweredWindows);
}

}  // namespace testenv
