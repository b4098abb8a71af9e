#include "tests/common/TestEnv.h"

namespace testenv {

// Suites without widgets run without an application: the main thread serves the
// synchronised calls itself, as the code under test does when it waits.
void StartApplication(int&, char**) {}

}  // namespace testenv
