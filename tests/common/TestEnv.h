#pragma once

#include <string>

namespace testenv {

// The fresh folder that stands in for HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, the
// registry hives and TEMP. Each test case has its own, whether the cases run in one
// process or one process each.
const std::string& Root();

// A new empty folder under Root(), unique within the process.
std::string MakeDir(const std::string& hint = "dir");

// Writes bytes to a file, creating the folders above it.
void WriteFile(const std::string& path, const std::string& bytes);

// The whole content of a file, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);

bool Exists(const std::string& path);

// How many descriptors the process has open: the same before and after a call that
// leaks none.
int OpenDescriptors();

// The file where the shutdown recorder appends one line per call.
std::string ShutdownRecord();

// A description made fit to name a parameterised test case (letters, digits, '_').
std::string CaseName(const std::string& description);
// The same for a name or a wildcard pattern, its marks spelt out: "*.t?t" gives
// "StarDottAnyt", "" gives "empty".
std::string PatternName(const std::string& pattern);

// Sets up the environment, the time zone Europe/Paris included; called once by the
// test main before anything else.
void Isolate();

// Creates the application object in the suites that use widgets, and nothing in the
// others, which must link no widget library; called once by the test main.
void StartApplication(int& argc, char** argv);

// Around each test case (the test main's listener): a fresh Root() with the variables
// pointing into it, then the case's root removed and every environment variable as it
// was before the case, so that no case sees what an earlier one left behind.
void BeginCase();
void EndCase();

// Removes the process's root; called once by the test main at exit.
void Cleanup();

}  // namespace testenv
