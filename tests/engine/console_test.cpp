#include "engine/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Threads.h"
#include "tests/common/TestEnv.h"
#include "tests/common/TextCapture.h"

namespace {

using testenv::LineCapture;
using testenv::RichCapture;

// A log file the console writes to, read back by the test.
class LogFile {
 public:
  LogFile() : path_(testenv::MakeDir("log") + "/log.txt") {
    fd_ = ::open(path_.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
  }
  ~LogFile() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string Bytes() const { return testenv::ReadFile(path_); }

 private:
  std::string path_;
  int fd_;
};

// Created suspended, so nothing runs until Resume. A slot of -2 means registration was never
// tried, whereas -1 is the console's refusal.
class Worker : public TThreadConsole {
 public:
  Worker(TConsole& console, std::function<void()> body, bool registerIt = true)
      : TThreadConsole(true), console_(console), body_(std::move(body)), register_(registerIt) {}
  int slot = -2;

 protected:
  void Execute() override {
    // Registration has to happen on the worker itself, because the console recognises the calling
    // thread by it; UnregisterThread takes no argument for the same reason.
    if (register_) slot = console_.RegisterThread(this);
    body_();
    if (register_) console_.UnregisterThread();
  }

 private:
  TConsole& console_;
  std::function<void()> body_;
  bool register_;
};

// Returns after the thread has ended, so the caller can check the output at once and the captured
// references stay valid throughout.
void RunWorker(TConsole& console, std::function<void()> body, bool registerIt = true) {
  Worker w(console, std::move(body), registerIt);
  w.Resume();
  w.WaitFor();
}

TEST(ConsoleRichEdit, EachMessageTakesItsColourAndStyleOrThePanesOwn) {
  RichCapture edit;
  edit.fontColor = 0x123456;
  edit.fontStyle = fsItalic;
  TConsole console;
  console.AttachOutput(&edit);

  console.Print("plain ");
  console.PrintColor(ConsoleRed, "red ");
  console.PrintColorStyle(ConsoleGreen, fsUnderline, "green\n");
  console.PrintStyle(fsUnderline, "under");

  EXPECT_EQ(edit.Text(), "plain red green\nunder");
  struct Expect {
    size_t pos;
    TColor color;
    TFontStyles style;
  } cases[] = {
      {0, 0x123456, fsItalic}, {6, ConsoleRed, 0}, {10, ConsoleGreen, fsUnderline}, {16, 0x123456, fsUnderline}};
  for (const auto& c : cases) {
    EXPECT_EQ(edit.ColorAt(c.pos), c.color) << "at " << c.pos;
    EXPECT_EQ(edit.StyleAt(c.pos), c.style) << "at " << c.pos;
  }
  // Each text is brought into view.
  EXPECT_EQ(edit.caretShown, 4);
}

TEST(ConsoleRichEdit, AControlThatThrowsWhenShowingTheCaretStillGetsTheTextAndTheLog) {
  RichCapture edit;
  // Showing the caret comes after the text is added, and its exception must not keep the message
  // from the log.
  edit.throwOnCaret = true;
  LogFile log;
  TConsole console;
  console.AttachOutput(&edit);
  console.AttachLog(log.fd());
  console.Print("kept\n");
  EXPECT_EQ(edit.Text(), "kept\n");
  EXPECT_EQ(log.Bytes(), "kept\n");
}

TEST(ConsoleRichEdit, LogGetsTheTextsOwnBytes) {
  RichCapture edit;
  LogFile log;
  TConsole console;
  console.AttachOutput(&edit);
  console.AttachLog(log.fd());
  // With a rich-text control the log receives each piece as it is printed, with a bare "\n"; the
  // memo's log works by lines and writes "\r\n".
  console.Print("abc");
  console.Print("def\n");
  console.DetachLog();
  console.Print("not logged\n");
  EXPECT_EQ(log.Bytes(), "abcdef\n");
}

TEST(ConsoleRichEdit, ALogOnDescriptorZeroIsWritten) {
  // A program started with standard input closed gets 0 for the first file it opens.
  int input = ::dup(0);
  ::close(0);
  {
    // The inner block closes descriptor 0 through LogFile before standard input is put back on it.
    RichCapture edit;
    LogFile log;
    // The system hands out the lowest free descriptor, so the log gets 0. The console therefore
    // cannot use 0 to mean that no log is attached.
    ASSERT_EQ(log.fd(), 0);
    TConsole console;
    console.AttachOutput(&edit);
    console.AttachLog(log.fd());
    console.Print("logged\n");
    console.DetachLog();
    console.Print("not logged\n");
    EXPECT_EQ(log.Bytes(), "logged\n");
  }
  // dup returned -1 if standard input was already closed, and then there is nothing to put back.
  if (input >= 0) {
    ::dup2(input, 0);
    ::close(input);
  }
}

TEST(ConsoleMemo, LineRulesAndTheirLogBytes) {
  LineCapture memo;
  LogFile log;
  TConsole console;
  console.AttachOutput(&memo);
  console.AttachLog(log.fd());

  // A text without a line end already makes a line and is logged at once with its own line end.
  // "def" then extends that line in the memo, which the log does not follow.
  console.Print("abc");
  ASSERT_EQ(memo.Lines()->Count(), 1);
  console.Print("def\n");
  ASSERT_EQ(memo.Lines()->Count(), 1);
  EXPECT_EQ(memo.Lines()->Get(0), "abcdef");
  EXPECT_EQ(log.Bytes(), "abc\r\n");  // nothing for the continuation

  console.Print("ghi");
  // The memo replaces "ghi", but the log keeps it and gains "xyz" as a further line.
  console.Print("\rxyz");  // replaces the open line
  ASSERT_EQ(memo.Lines()->Count(), 2);
  EXPECT_EQ(memo.Lines()->Get(1), "xyz");

  console.Print("\n");  // ends the open line without adding one
  console.Print("one\ntwo\n");
  ASSERT_EQ(memo.Lines()->Count(), 4);
  EXPECT_EQ(memo.Lines()->Get(2), "one");
  EXPECT_EQ(memo.Lines()->Get(3), "two");
  console.Print("%s", "");  // an empty text opens an empty line
  EXPECT_EQ(memo.Lines()->Count(), 5);
  // One logged line for each text that started or replaced a line: the "\n" alone added nothing,
  // and the empty text gave the last "\r\n".
  EXPECT_EQ(log.Bytes(), "abc\r\nghi\r\nxyz\r\none\r\ntwo\r\n\r\n");
}

TEST(ConsoleMemo, AFullMemoDropsItsOldestLines) {
  LineCapture memo(20);  // room for five lines of two characters and their line ends
  TConsole console;
  console.AttachOutput(&memo);
  // Each line takes 4 characters with its line end, so five fill the 20 and the sixth pushes "l1"
  // out.
  for (const char* line : {"l1\n", "l2\n", "l3\n", "l4\n", "l5\n", "l6\n"}) console.Print("%s", line);
  ASSERT_EQ(memo.Lines()->Count(), 5);
  EXPECT_EQ(memo.Lines()->Get(0), "l2");
  EXPECT_EQ(memo.Lines()->Get(4), "l6");
}

TEST(Console, DateAndTimeWords) {
  LineCapture memo;
  TConsole console;
  console.AttachOutput(&memo);
  // Packed in the DOS format: years since 1980, month and day in the date, and seconds halved in
  // the time, so 8 seconds are stored as 4. The words come out as day, month and year without
  // leading zeros, each call ending in a space and not in a line end, which keeps both on one
  // line.
  WORD date = static_cast<WORD>(((2007 - 1980) << 9) | (3 << 5) | 5);
  WORD time = static_cast<WORD>((10 << 11) | (5 << 5) | (8 / 2));
  console.PrintDate("le", date);
  console.PrintTime("a", time);
  EXPECT_EQ(memo.Lines()->Get(0), "le 5/3/2007 a 10:5:8 ");
}

TEST(Console, MessagesBeforeAnyControlAreLostWithTheirLogCopy) {
  LogFile log;
  TConsole console;
  console.AttachLog(log.fd());
  // The log is attached, but without an output the message goes nowhere, and it is not held back
  // for later either.
  console.Print("lost\n");
  LineCapture memo;
  console.AttachOutput(&memo);
  console.Print("kept\n");
  EXPECT_EQ(memo.Lines()->Count(), 1);
  EXPECT_EQ(log.Bytes(), "kept\r\n");
}

// A text longer than a message keeps its beginning and its end around "…", its line
// end with it, so the messages after it still start lines of their own.
TEST(Console, LongTextKeepsItsBeginningAndItsEnd) {
  LineCapture memo;
  TConsole console;
  console.AttachOutput(&memo);
  std::string big = "<" + std::string(5000, 'x') + ">";
  // The count is that of the shortened text: 998 bytes of beginning, 3 for the "…", 997 of end and
  // the line end make 1999.
  EXPECT_EQ(console.Print("%s\n", big.c_str()), 1999);
  console.Print("next\n");
  ASSERT_EQ(memo.Lines()->Count(), 2);
  std::string cut = memo.Lines()->Get(0);
  EXPECT_EQ(cut, "<" + std::string(997, 'x') + "\xE2\x80\xA6" + std::string(996, 'x') + ">");
  EXPECT_EQ(memo.Lines()->Get(1), "next");
}

TEST(Console, ALongTextIsCutOnlyBetweenCharactersAndLoggedAsShown) {
  RichCapture edit;
  LogFile log;
  TConsole console;
  console.AttachOutput(&edit);
  console.AttachLog(log.fd());
  std::string accents;
  for (int i = 0; i < 1500; ++i) accents += "\xC3\xA9";  // é, two bytes each
  console.PrintColor(ConsoleRed, "%s\n", accents.c_str());
  console.Print("next\n");
  std::string text = log.Bytes();
  ASSERT_EQ(text.substr(text.size() - 6), "\nnext\n");
  // Removes the five bytes of "next\n" and leaves the shortened message with its line end. One
  // byte of the end's share goes to that line end, and the odd 997 left would split an "é", so 996
  // are kept.
  std::string cut = text.substr(0, text.size() - 5);
  EXPECT_LE(cut.size(), 1999u);
  // 998 bytes begin, then 996 bytes and the line end: no "é" is cut in two.
  EXPECT_TRUE(cut == accents.substr(0, 998) + "\xE2\x80\xA6" + accents.substr(accents.size() - 996) + "\n");
  EXPECT_TRUE(edit.Text() == cut + "next\n");
}

TEST(ConsoleFreeze, QueuedMessagesAppearAtUnfreezeInTheirColourAfterClear) {
  RichCapture edit;
  LogFile log;
  TConsole console;
  console.AttachOutput(&edit);
  console.AttachLog(log.fd());
  console.Print("before\n");
  console.Freeze();
  console.PrintColor(ConsoleRed, "held\n");
  // The worker finishes although the console is frozen, so printing queues the message and does
  // not wait for Unfreeze.
  RunWorker(console, [&] { console.PrintColorStyle(ConsoleGreen, fsUnderline, "worker\n"); });
  EXPECT_EQ(edit.Text(), "before\n");
  EXPECT_EQ(log.Bytes(), "before\n");
  // Clears what is shown but not what is queued, and the log keeps "before".
  console.Clear();
  EXPECT_EQ(edit.Text(), "");
  console.Unfreeze();
  EXPECT_EQ(edit.Text(), "held\nworker\n");
  EXPECT_EQ(edit.ColorAt(0), ConsoleRed);
  // "held\n" fills positions 0 to 4, so the worker's text starts at 5 with its own colour and
  // style.
  EXPECT_EQ(edit.ColorAt(5), ConsoleGreen);
  EXPECT_EQ(edit.StyleAt(5), fsUnderline);
  EXPECT_EQ(log.Bytes(), "before\nheld\nworker\n");
}

TEST(ConsoleFreeze, DestroyingAFrozenConsoleWritesNothing) {
  LineCapture memo;
  LogFile log;
  {
    // The console is destroyed at the end of this block while still frozen, and its queue goes
    // with it.
    TConsole console;
    console.AttachOutput(&memo);
    console.AttachLog(log.fd());
    console.Freeze();
    console.Print("queued\n");
  }
  EXPECT_EQ(memo.Lines()->Count(), 0);
  EXPECT_EQ(log.Bytes(), "");
}

TEST(ConsoleThreads, WorkerAndMainThreadPrintingTogetherKeepEveryMessageWhole) {
  LineCapture memo;
  TConsole console;
  console.AttachOutput(&memo);
  ASSERT_TRUE(console.EnableThreads());
  ASSERT_TRUE(console.EnableThreads());  // a second call finds the mutex
  constexpr int kRounds = 300;
  Worker w(console, [&] {
    for (int i = 0; i < kRounds; ++i) console.PrintColor(ConsoleRed, "worker %d\n", i);
  });
  w.Resume();
  for (int i = 0; i < kRounds; ++i) console.Print("main %d\n", i);
  w.WaitFor();
  ASSERT_EQ(memo.Lines()->Count(), 2 * kRounds);
  // The two threads may interleave in any way, but each line must be the next one expected from
  // one of them. A torn, lost or swapped message therefore fails at its own line.
  int nextWorker = 0, nextMain = 0;
  for (int i = 0; i < memo.Lines()->Count(); ++i) {
    std::string line = memo.Lines()->Get(i);
    if (line == "worker " + std::to_string(nextWorker)) {
      ++nextWorker;
    } else {
      ASSERT_EQ(line, "main " + std::to_string(nextMain)) << "line " << i;
      ++nextMain;
    }
  }
  EXPECT_EQ(nextWorker, kRounds);
  EXPECT_EQ(nextMain, kRounds);
}

// The pane belongs to the main thread, which may change its font at any time: a
// worker's message that takes the pane's own colour or style gets it where it is
// written, on the main thread, and the worker never reads the pane.
TEST(ConsoleThreads, AWorkersMessageTakesThePanesOwnFontOnTheMainThread) {
  struct MainThreadPane : RichCapture {
    mutable std::atomic<int> readElsewhere{0};
    TColor FontColor() const override {
      if (!IsMainThread()) ++readElsewhere;
      return RichCapture::FontColor();
    }
    TFontStyles FontStyle() const override {
      if (!IsMainThread()) ++readElsewhere;
      return RichCapture::FontStyle();
    }
  } edit;
  constexpr TColor kFirst = 0x123456, kSecond = 0x654321;
  edit.fontColor = kFirst;
  edit.fontStyle = fsItalic;
  TConsole console;
  console.AttachOutput(&edit);
  ASSERT_TRUE(console.EnableThreads());
  constexpr int kRounds = 200;
  Worker w(console, [&] {
    for (int i = 0; i < kRounds; ++i) {
      console.Print("own\n");
      console.PrintStyle(fsBold, "bold\n");
    }
  });
  w.Resume();
  for (int i = 0; !w.Finished(); ++i) {
    edit.fontColor = i % 2 ? kFirst : kSecond;
    CheckSynchronize();
  }
  w.WaitFor();
  EXPECT_EQ(edit.readElsewhere, 0);
  auto lines = edit.ColouredLines();
  ASSERT_EQ(lines.size(), 2u * kRounds);
  for (size_t i = 0, at = 0; i < lines.size(); at += lines[i].first.size() + 1, ++i) {
    EXPECT_EQ(lines[i].first, i % 2 ? "bold" : "own") << "line " << i;
    EXPECT_TRUE(lines[i].second == kFirst || lines[i].second == kSecond) << "line " << i;
    EXPECT_EQ(edit.StyleAt(at), i % 2 ? fsBold : fsItalic) << "line " << i;
  }
}

TEST(ConsoleThreads, AWorkerSwitchingTheLogWhileTheMainThreadPrintsLogsWholeLines) {
  LineCapture memo;
  LogFile log;
  TConsole console;
  console.AttachOutput(&memo);
  ASSERT_TRUE(console.EnableThreads());
  constexpr int kRounds = 40;
  Worker w(console, [&] {
    for (int i = 0; i < kRounds; ++i) {
      // Main-thread lines reach the log only when they fall between attaching and detaching, so
      // their number is open. Each worker line is printed with the log attached and must be there,
      // in order.
      console.AttachLog(log.fd());
      console.Print("worker %d\n", i);
      console.DetachLog();
    }
  });
  w.Resume();
  for (int i = 0; i < kRounds; ++i) console.Print("main %d\n", i);
  w.WaitFor();
  std::string bytes = log.Bytes();
  int worker = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << bytes.substr(start);
    std::string line = bytes.substr(start, end - start);
    if (line.rfind("worker ", 0) == 0) {
      EXPECT_EQ(line, "worker " + std::to_string(worker++));
    } else {
      EXPECT_EQ(line.rfind("main ", 0), 0u) << line;
    }
    // Skips the two characters of the line end.
    start = end + 2;
  }
  EXPECT_EQ(worker, kRounds);
}

TEST(ConsoleThreads, AnUnregisteredThreadIsDroppedAndSlotsAreReused) {
  LineCapture memo;
  TConsole console;
  console.AttachOutput(&memo);
  console.EnableThreads();
  RunWorker(
      console, [&] { console.Print("dropped\n"); }, false);
  EXPECT_EQ(memo.Lines()->Count(), 0);

  int countBefore = ThreadSlots.Count;
  Worker first(console, [&] { console.Print("first\n"); });
  first.Resume();
  first.WaitFor();
  Worker second(console, [&] { console.Print("second\n"); });
  second.Resume();
  second.WaitFor();
  EXPECT_EQ(first.slot, second.slot);
  EXPECT_LE(ThreadSlots.Count, countBefore + 1);
  ASSERT_EQ(memo.Lines()->Count(), 2);
  EXPECT_EQ(memo.Lines()->Get(1), "second");
}

// A run as the operation thread has it: it leaves its slot, then says on the main
// thread that it has ended, and the next one starts at that instant.
TEST(ConsoleThreads, RunsStartedTheInstantTheLastOneEndsShareOneSlot) {
  LineCapture memo;
  TConsole console;
  console.AttachOutput(&memo);
  ASSERT_TRUE(console.EnableThreads());
  struct Run : TThreadConsole {
    Run(TConsole& console, int n, bool& ended) : TThreadConsole(true), console_(console), n_(n), ended_(ended) {}
    void Execute() override {
      console_.RegisterThread(this);
      console_.Print("run %d\n", n_);
      console_.UnregisterThread();
      // The lambda runs on the main thread inside CheckSynchronize, so ended_ is written and read
      // by one thread and needs no lock. It comes after UnregisterThread, so the slot is free
      // before the next run can start.
      Synchronize([this] { ended_ = true; });
    }
    TConsole& console_;
    int n_;
    bool& ended_;
  };
  constexpr int kRuns = 100;
  int taken = -1;
  std::unique_ptr<Run> last;
  for (int i = 0; i < kRuns; ++i) {
    bool ended = false;
    auto run = std::make_unique<Run>(console, i, ended);
    run->Resume();
    // The last thread is still on its way out while this one registers.
    if (last) last->WaitFor();
    last.reset();
    while (!ended) CheckSynchronize();
    // The first run sets the count that all later ones must keep. A slot given up late would make
    // the next registration take another and raise it.
    if (taken < 0) taken = ThreadSlots.Count;
    EXPECT_EQ(ThreadSlots.Count, taken) << "run " << i;
    // Kept alive so that its thread can still be ending while the next one registers, which is the
    // overlap under test.
    last = std::move(run);
  }
  last->WaitFor();
  last.reset();
  ASSERT_EQ(memo.Lines()->Count(), kRuns);
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(memo.Lines()->Get(i), "run " + std::to_string(i));
}

TEST(ConsoleThreads, ARegistrationPastTheLastSlotIsRefused) {
  LineCapture memo;
  TConsole console;
  console.AttachOutput(&memo);
  // The table is shared by the whole process, so it is copied here and put back at the end for the
  // tests that follow.
  TThreadSlots saved = ThreadSlots;
  for (int i = 0; i < ThreadSlotCount; ++i) {
    ThreadSlots.Ids[i] = 0xFFFF0000u + static_cast<DWORD>(i);  // taken by threads that are not us
    ThreadSlots.Threads[i] = reinterpret_cast<TThreadConsole*>(&memo);
  }
  ThreadSlots.Count = ThreadSlotCount;
  Worker w(console, [&] { console.Print("refused\n"); });
  w.Resume();
  w.WaitFor();
  // The worker's body still runs after the refusal, but its message is dropped like that of any
  // unregistered thread.
  EXPECT_EQ(w.slot, -1);
  EXPECT_EQ(ThreadSlots.Count, ThreadSlotCount);
  EXPECT_EQ(memo.Lines()->Count(), 0);
  ThreadSlots = saved;
}

TEST(ConsoleThreads, PrintingGoesOnWithoutALockWhenTheMutexCannotBeMade) {
  // An existing mutex would simply be found again, so the forced failure would never be met.
  if (ConsoleMutex != nullptr) GTEST_SKIP() << "the mutex already exists in this process";
  FailNextCreateMutexForTesting();
  LineCapture memo;
  TConsole console;
  console.AttachOutput(&memo);
  EXPECT_FALSE(console.EnableThreads());
  // Without the mutex there is no lock, yet a registered worker's message must still reach the
  // memo.
  RunWorker(console, [&] { console.Print("still relayed\n"); });
  EXPECT_EQ(memo.Lines()->Get(0), "still relayed");
}

// A name's control characters would drive the terminal of whoever prints the log, or
// make two lines of one message: the pane and the log show them escaped, alike.
TEST(ConsoleNames, ControlCharactersOfANameShowEscapedInThePaneAndTheLog) {
  RichCapture edit;
  LogFile log;
  TConsole console;
  console.AttachOutput(&edit);
  console.AttachLog(log.fd());
  console.Print("+   %s\n", "red\x1b[31m\nline\r\ttab\x7f\x01.txt");
  console.PrintColor(ConsoleRed, "%s", "end of the program's own line\n");
  console.Print("%5s|%-4s|%.3s|%d %ld %x %c %%\n", "a\n", "b", "abcdef", -3, 40L, 255u, 'q');
  // A missing text prints as the runtime prints it, never dereferenced. Read through a
  // volatile, so that the optimiser does not warn of the null it is given on purpose.
  const char* volatile missing = nullptr;
  console.Print("[%s]\n", missing);
  const std::string expected =
      "+   red\\x1b[31m\\nline\\r\\ttab\\x7f\\x01.txt\n"
      "end of the program's own line\n"
      "  a\\n|b   |abc|-3 40 ff q %\n"
      "[(null)]\n";
  EXPECT_EQ(edit.Text(), expected);
  EXPECT_EQ(log.Bytes(), expected);
}

std::vector<int> g_logFailures;
void RecordLogFailure(int error) { g_logFailures.push_back(error); }

// A full disk under the log: said once, with the system's reason, and the log is not
// written to again (what follows would leave a hole in it).
TEST(ConsoleLog, TheFirstFailedWriteIsHandedOnOnceAndEndsTheCopy) {
  int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  g_logFailures.clear();
  RichCapture edit;
  TConsole console;
  console.AttachOutput(&edit);
  console.OnLogFailure(RecordLogFailure);
  console.AttachLog(full);
  console.Print("first\n");
  console.Print("second\n");
  EXPECT_EQ(g_logFailures, std::vector<int>{ENOSPC});
  EXPECT_EQ(edit.Text(), "first\nsecond\n") << "the pane has everything";
  ::close(full);
}

// The memo's line and its end go in one write, so that two programs appending to one
// log never split a line: a socket of records shows each write apart.
TEST(ConsoleLog, AMemoLineAndItsEndGoInOneWrite) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  LineCapture memo;
  TConsole console;
  console.AttachOutput(&memo);
  console.AttachLog(pair[1]);
  console.Print("one\ntwo\n");
  ::close(pair[1]);
  std::vector<std::string> writes;
  char buffer[64];
  for (ssize_t n; (n = ::read(pair[0], buffer, sizeof buffer)) > 0;)
    writes.emplace_back(buffer, static_cast<size_t>(n));
  ::close(pair[0]);
  EXPECT_EQ(writes, (std::vector<std::string>{"one\r\n", "two\r\n"}));
}

}  // namespace
