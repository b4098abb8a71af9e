#include "platform/win32/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Disk.h"
#include "platform/win32/Shutdown.h"
#include "platform/win32/Threads.h"
#include "tests/common/Poll.h"
#include "tests/common/TestEnv.h"

namespace {

// A stand-in for a desktop tool: appends its arguments to a file.
std::string Recorder(const std::string& record) {
  std::string script = testenv::MakeDir("tool") + "/tool.sh";
  // The script joins its arguments with spaces and adds a newline, which is why the expected
  // records end in one.
  testenv::WriteFile(script, "#!/bin/sh\necho \"$@\" >> '" + record + "'\n");
  chmod(script.c_str(), 0700);
  return script;
}

// The tool may still be running when ShellExecuteA returns, so its record is polled for. On a
// timeout the result is empty and the caller's comparison fails.
std::string WaitForFile(const std::string& path) {
  testenv::PollUntil([&] { return !testenv::ReadFile(path).empty(); }, 4000);
  return testenv::ReadFile(path);
}

TEST(Shell, OpenAndPrintPassTheFileAsOneArgumentToTheirTool) {
  std::string dir = testenv::MakeDir("shell");
  // If a shell read this name unquoted, the semicolon would end the command and the record would
  // stop after "jour".
  std::string file = dir + "/journal du jour; echo x.txt";
  testenv::WriteFile(file, "log");
  setenv("TARNOVA_OPEN_COMMAND", Recorder(dir + "/open.txt").c_str(), 1);
  setenv("TARNOVA_PRINT_COMMAND", Recorder(dir + "/print.txt").c_str(), 1);
  // ShellExecuteA reports success by a value above 32; error codes lie at or below it.
  EXPECT_GT(ShellExecuteA(nullptr, "open", file.c_str(), "", "", SW_SHOW), 32);
  EXPECT_EQ(WaitForFile(dir + "/open.txt"), file + "\n");
  EXPECT_GT(ShellExecuteA(nullptr, "print", file.c_str(), "", "", SW_SHOW), 32);
  // The print tool gets "--" first, by convention the end of options, so a name starting with a
  // dash is still taken as a file.
  EXPECT_EQ(WaitForFile(dir + "/print.txt"), "-- " + file + "\n");
}

TEST(Shell, AMissingFileOrToolIsAFailure) {
  std::string dir = testenv::MakeDir("shell");
  testenv::WriteFile(dir + "/f.txt", "x");
  EXPECT_EQ(ShellExecuteA(nullptr, "open", (dir + "/absent.txt").c_str(), "", "", SW_SHOW), SE_ERR_FNF);
  setenv("TARNOVA_OPEN_COMMAND", "/no/such/tool", 1);
  EXPECT_EQ(ShellExecuteA(nullptr, "open", (dir + "/f.txt").c_str(), "", "", SW_SHOW), SE_ERR_NOASSOC);
  EXPECT_EQ(LastShellFailure().program, "/no/such/tool");
  EXPECT_EQ(LastShellFailure().error, ENOENT);
  setenv("TARNOVA_PRINT_COMMAND", dir.c_str(), 1);  // a folder: no program
  EXPECT_EQ(ShellExecuteA(nullptr, "print", (dir + "/f.txt").c_str(), "", "", SW_SHOW), SE_ERR_NOASSOC);
  EXPECT_EQ(LastShellFailure().program, dir);
  EXPECT_EQ(LastShellFailure().error, EACCES);
}

// A tool that starts and then fails: the watcher hands on its status and the first line
// of its message; waited for, the same comes back to the caller, and a signal that
// ended the tool is told apart from a status.
TEST(Shell, AToolThatFailsAfterItStartedIsHandedOnWithItsStatusAndFirstLine) {
  std::string dir = testenv::MakeDir("shell");
  std::string file = dir + "/f.txt";
  testenv::WriteFile(file, "x");
  std::string tool = dir + "/fails.sh";
  testenv::WriteFile(tool, "#!/bin/sh\necho \"no method for $1\" >&2\necho more >&2\nexit 3\n");
  chmod(tool.c_str(), 0700);
  setenv("TARNOVA_OPEN_COMMAND", tool.c_str(), 1);
  std::mutex m;
  std::vector<ShellEnd> ends;
  SetShellEndHandler([&](const ShellEnd& e) {
    std::lock_guard<std::mutex> lock(m);
    ends.push_back(e);
  });
  EXPECT_GT(ShellExecuteA(nullptr, "open", file.c_str(), "", "", SW_SHOW), 32);
  EXPECT_TRUE(testenv::PollUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return !ends.empty();
  }));
  {
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].program, tool);
    EXPECT_EQ(ends[0].file, file);
    EXPECT_EQ(ends[0].status, 3);
    EXPECT_EQ(ends[0].signal, 0);
    EXPECT_EQ(ends[0].message, "no method for " + file);
  }
  SetShellEndHandler(nullptr);

  ShellEnd end;
  setenv("TARNOVA_PRINT_COMMAND", tool.c_str(), 1);
  EXPECT_GT(ShellExecuteWait("print", file.c_str(), end), 32);
  EXPECT_TRUE(end.Failed());
  EXPECT_EQ(end.status, 3);
  EXPECT_EQ(end.message, "no method for --");
  testenv::WriteFile(tool, "#!/bin/sh\nkill -9 $$\n");
  EXPECT_GT(ShellExecuteWait("print", file.c_str(), end), 32);
  EXPECT_EQ(end.signal, 9);
  EXPECT_EQ(end.message, "");
  testenv::WriteFile(tool, "#!/bin/sh\nexit 0\n");
  EXPECT_GT(ShellExecuteWait("print", file.c_str(), end), 32);
  EXPECT_FALSE(end.Failed());
}

TEST(Shutdown, TheTokenIsTheProcesssOwnAndThePrivilegeNeedsNoChange) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES privileges;
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid));
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  TOKEN_PRIVILEGES previous;
  // Seven is a marker: the zero expected below can only come from the call writing to the
  // structure.
  previous.PrivilegeCount = 7;
  DWORD length = 0;
  // A stale error is planted because callers read GetLastError even after AdjustTokenPrivileges
  // returns true; success has to reset it to 0.
  SetLastError(5);
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE_, &privileges, sizeof previous, &previous, &length));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(previous.PrivilegeCount, 0u);
  // The token is no object of the handle table: closing it does nothing, twice too.
  EXPECT_TRUE(CloseHandle(token));
  EXPECT_TRUE(CloseHandle(token));
  EXPECT_EQ(WaitForSingleObject(token, 0), WAIT_FAILED);

  LUID luid;
  EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
  // A mutex is a valid handle of the wrong kind, which both token calls must refuse.
  HANDLE mutex = CreateMutexA(nullptr, 0, nullptr);
  EXPECT_FALSE(OpenProcessToken(mutex, TOKEN_QUERY, &token));
  EXPECT_FALSE(AdjustTokenPrivileges(mutex, FALSE_, &privileges, 0, nullptr, nullptr));
  EXPECT_NE(GetLastError(), 0u);
  CloseHandle(mutex);
}

TEST(Shutdown, RunsTheConfiguredCommandAndReportsItsFailure) {
  // The test environment's recorder, never a real shutdown.
  EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0));
  // The record is read without polling, so the command must have finished before ExitWindowsEx
  // returns.
  EXPECT_EQ(testenv::ReadFile(testenv::ShutdownRecord()), "shutdown \n");
  // "false" starts but exits with a nonzero status, while the next command can't start at all.
  // Both must be reported as failure.
  setenv("TARNOVA_SHUTDOWN_COMMAND", "false", 1);
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0));
  setenv("TARNOVA_SHUTDOWN_COMMAND", "/no/such/command --now", 1);
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0));
}

TEST(Disk, FreeSpaceOfTheFileSystemThatHoldsAFolder) {
  std::string dir = testenv::MakeDir("disk");
  int drive = DriveNumberOf(dir);
  // A path keeps its number when asked again, and a different path gets another one, even if it
  // doesn't exist. Only DiskFree then tells them apart, with -1 for a missing folder or an unknown
  // number.
  EXPECT_GE(drive, 1);
  EXPECT_EQ(DriveNumberOf(dir), drive);
  EXPECT_NE(DriveNumberOf(dir + "/other"), drive);
  EXPECT_GT(DiskFree(drive), 0);
  EXPECT_EQ(DiskFree(DriveNumberOf(dir + "/absent")), -1);
  EXPECT_EQ(DiskFree(0), -1);
  EXPECT_EQ(DiskFree(-5), -1);
  EXPECT_EQ(DiskFree(100000), -1);
}

}  // namespace
