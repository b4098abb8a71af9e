#pragma once

// The program's command line, as the class library gives it: ParamStr(0) is the
// program, ParamStr(1) to ParamStr(ParamCount()) its arguments.

#include <string>
#include <vector>

int ParamCount();
std::string ParamStr(int index);

// Replaces the arguments the program sees (tests); the program name is kept.
void SetParamsForTesting(const std::vector<std::string>& args);

// The folder that holds the running program, without a final "/".
std::string ProgramFolder();

// The running program's own file, as the system names it (links resolved).
std::string ProgramFile();
