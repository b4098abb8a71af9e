#pragma once

// The shell's open and print verbs and the start of a program without waiting, over
// the desktop's tools: "open" runs xdg-open, "print" runs lp, "explore" opens a folder
// with xdg-open. Nothing goes through a command interpreter: the file is one argument.

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

constexpr int SW_SHOW = 5;
// Results at or below 32 are failures, as the shell reports them.
constexpr int SE_ERR_FNF = 2;       // the file does not exist
constexpr int SE_ERR_NOASSOC = 31;  // no tool to open or print it

// The program a verb starts: "print" runs TARNOVA_PRINT_COMMAND, else lp; the others
// TARNOVA_OPEN_COMMAND, else xdg-open (tests set both).
std::string ShellToolFor(const std::string& verb);

// Why the last ShellExecuteA of this thread that returned SE_ERR_NOASSOC failed: the
// program it could not start and the system's error number.
struct ShellFailure {
  std::string program;
  int error = 0;
};
ShellFailure LastShellFailure();

// How a tool that a verb started ended: its exit status, or the signal that ended it,
// and the first line it wrote on its standard error (the rest goes on to ours).
struct ShellEnd {
  std::string program;
  std::string file;
  int status = 0;
  int signal = 0;
  std::string message;
  // The wait was given up on (see ShellExecuteWait): how it ended is not known.
  bool abandoned = false;
  bool Failed() const { return status != 0 || signal != 0; }
};

// window is accepted for the caller's sake and not used. The tool is watched without
// waiting for it: when it ends with a failure, the handler given to SetShellEndHandler
// is called with how, on the thread that watched it.
int ShellExecuteA(void* window, const char* verb, const char* file, const char* parameters, const char* directory,
                  int show);
void SetShellEndHandler(std::function<void(const ShellEnd&)> handler);

// As ShellExecuteA, but waits for the tool and gives how it ended in end (the handler
// is not called): for the last step of a run, which must know whether it printed.
// abandon, when given, is asked about ten times a second: when it holds, the tool is
// sent SIGTERM and left, end.abandoned set, so that a tool that hangs cannot keep a
// program that was asked to end.
int ShellExecuteWait(const char* verb, const char* file, ShellEnd& end, const std::function<bool()>& abandon = {});

// Starts program (looked up in PATH) with args and returns at once; false when it
// could not be started, errno then saying why. The child is reaped in the background.
bool SpawnNoWait(const std::string& program, const std::vector<std::string>& args);

// Runs program with args, waits for it and returns its exit status (-1 when it could
// not be run or did not exit normally).
int SpawnWait(const std::string& program, const std::vector<std::string>& args);
