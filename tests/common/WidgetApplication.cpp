#include "platform/vcl/Forms.h"
#include "tests/common/TestEnv.h"

namespace testenv {

// Widgets need an application object; tests run on the offscreen platform.
void StartApplication(int& argc, char** argv) { Application->Initialize(argc, argv); }

}  // namespace testenv
