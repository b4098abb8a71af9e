#pragma once

// The output console through which every message of the program is written: to one
// memo or rich-edit control, in colour and style, copied to an attached log, held back
// while frozen, and relayed from registered worker threads to the main thread.

#include <atomic>
#include <cstdarg>
#include <cstddef>

#include "platform/vcl/Classes.h"
#include "platform/vcl/TextOutput.h"
#include "platform/win32/Types.h"

constexpr TColor ConsoleRed = 255;
constexpr TColor ConsoleGreen = 0x8000;

struct ConsoleMessage {
  ConsoleMessage* Next;
  TColor Color;
  TFontStyles Style;
  // Set for a message that takes the control's own font colour or style: those are
  // read where the message is written, on the console's thread, never on a worker.
  bool OwnColor;
  bool OwnStyle;
  char Text[2000];  // at most 1999 characters and the terminating NUL
};

class TThreadConsole;

class TConsole {
 public:
  TConsole();
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  void Init();
  // The console writes to a control only through its output, so it needs no widget:
  // the rich edit and the memo hand theirs over here.
  template <typename RichEdit>
  void AttachRichEdit(RichEdit* edit) {
    AttachOutput(edit ? edit->Output() : nullptr);
  }
  template <typename Memo>
  void AttachMemo(Memo* memo) {
    AttachOutput(memo ? memo->Output() : nullptr);
  }
  void AttachRichEdit(std::nullptr_t) { AttachOutput(nullptr); }
  void AttachMemo(std::nullptr_t) { AttachOutput(nullptr); }
  // A rich-text output, or one with lines (a memo); null detaches.
  void AttachOutput(TTextOutput* output);
  // The console never opens or closes the log; its owner does. A worker changes it
  // at each set while the main thread writes relayed messages to it: under the lock.
  // Any descriptor is a log, 0 included (a program started with standard input
  // closed gets 0 for the first file it opens); NoLog, or any negative value, is none.
  static constexpr int NoLog = -1;
  void AttachLog(int handle);
  void DetachLog();
  // Each message reaches the log in one write, so that the lines of several programs
  // appending to one log interleave whole. The first write to an attached log that
  // fails detaches it and is handed, with the system's error number, to the handler:
  // once, on the thread that printed, after the console's lock is released, so that
  // the handler may print.
  using LogFailureHandler = void (*)(int error);
  void OnLogFailure(LogFailureHandler handler) { LogFailed = handler; }
  bool EnableThreads();

  // Each returns the number of characters formatted (at most 1999: a longer text keeps
  // its beginning and its end around "…"). A control character in a text given for %s
  // (a file name) is shown escaped, \x1b, \n, \r, \t, so that a name neither drives the
  // terminal of whoever prints the log nor makes two lines of one message; a line feed
  // that ends the whole message stays one.
  int Print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int PrintColor(TColor color, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  int PrintColorStyle(TColor color, TFontStyles style, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
  int PrintStyle(TFontStyles style, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  int PrintDate(const char* label, WORD date);
  int PrintTime(const char* label, WORD time);

  void Freeze();
  void Unfreeze();
  void Clear();

  // Worker registration, for the calling thread. Register returns the slot, or -1 when
  // all slots are taken (that thread's output is then dropped).
  int RegisterThread(TThreadConsole* thread);
  int UnregisterThread();

  // Writes or queues one message; runs on the owner thread.
  void Output(ConsoleMessage* message);

  TTextOutput* AttachedControl() const { return Control; }

 private:
  // A null colour or style: the control's own.
  int Format(const TColor* color, const TFontStyles* style, const char* fmt, va_list args);
  void Route(ConsoleMessage* message);
  void Lock();
  void Unlock();
  void WriteAttributed(TColor color, TFontStyles style, char* text);
  void Append(TStrings* lines, char* text);
  void AddLine(TStrings* lines, const char* line);
  void WriteLog(const char* bytes, size_t length);
  // Hands a log failure met under the lock to the handler; called once the lock is
  // released.
  void ReportLogFailure();
  int FindThread();
  TColor ControlColor() const;
  TFontStyles ControlStyle() const;

  TTextOutput* Control;
  bool LineOpen;
  bool Frozen;
  int LogHandle;
  LogFailureHandler LogFailed = nullptr;
  // The error of a failed log write not yet handed to the handler, 0 for none.
  std::atomic<int> PendingLogError{0};
  DWORD OwnerThreadId;
  ConsoleMessage* QueueHead;
  ConsoleMessage* QueueTail;
};

extern TConsole MainConsole;

constexpr int ThreadSlotCount = 300;
struct TThreadSlots {
  DWORD Ids[ThreadSlotCount];
  TThreadConsole* Threads[ThreadSlotCount];
  int Count;
};
extern TThreadSlots ThreadSlots;
extern HANDLE ConsoleMutex;

// Base of the worker threads whose output must reach a console.
class TThreadConsole : public TThread {
 public:
  explicit TThreadConsole(bool createSuspended) : TThread(createSuspended) {}
  TConsole* PendingConsole = nullptr;
  ConsoleMessage* PendingMessage = nullptr;
  // Hands the pending message to the main thread and returns once it is written.
  void RelayOutput();
  void RelayOutputSync();
};
