#pragma once

// The program's command line, as the class library gives it: ParamStr(0) is the
// program, ParamStr(1) to ParamStr(ParamCount()) its arguments.

#include <string>
#include <vector>

int ParamCount();
std::string ParamStr(int index);

// The arguments as the process was given them (what the application object leaves of
// them), kept as bytes: a file name need not be valid UTF-8, and a decoded one would
// name another file. Called by the application's initialisation.
void SetProcessArguments(int argc, const char* const* argv);

// Replaces the arguments the program sees (tests); the program name is kept.
void SetParamsForTesting(const std::vector<std::string>& args);

// The folder that holds the running program, without a final "/".
std::string ProgramFolder();

// The running program's own file, as the system names it (links resolved).
std::string ProgramFile();
