#include "engine/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "platform/win32/Threads.h"

TConsole MainConsole;
TThreadSlots ThreadSlots{};
HANDLE ConsoleMutex = nullptr;

namespace {
// The slots change on the workers, at their start and end, while a print on another
// worker looks its own up: the next run may register while the last one unregisters.
std::mutex g_slotsLock;
}  // namespace

TConsole::TConsole() { Init(); }

void TConsole::Init() {
  Control = nullptr;
  LineOpen = false;
  Frozen = false;
  LogHandle = NoLog;
  OwnerThreadId = GetCurrentThreadId();
  QueueHead = nullptr;
  QueueTail = nullptr;
}

TConsole::~TConsole() {
  // With no control left, unfreezing only discards the queue.
  Control = nullptr;
  if (Frozen) Unfreeze();
}

void TConsole::AttachOutput(TTextOutput* output) {
  Control = output;
  // A line left open on the previous control is not one of this one's.
  LineOpen = false;
}

void TConsole::AttachLog(int handle) {
  Lock();
  LogHandle = handle;
  Unlock();
}

void TConsole::DetachLog() {
  Lock();
  LogHandle = NoLog;
  Unlock();
}

bool TConsole::EnableThreads() {
  if (ConsoleMutex == nullptr) ConsoleMutex = CreateMutexA(nullptr, 0, nullptr);
  return ConsoleMutex != nullptr;
}

// ---------------------------------------------------------------- printing

TColor TConsole::ControlColor() const { return Control ? Control->FontColor() : 0; }
TFontStyles TConsole::ControlStyle() const { return Control ? Control->FontStyle() : 0; }

namespace {

// A UTF-8 character is never cut in two: a cut lands on the first byte of one.
bool SuiteUtf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A text too long for a message keeps its beginning and its end around "…": so it keeps
// its line end, and a long path still shows the name it ends with.
void Raccourcit(char* texte, std::size_t place, const std::string& entier) {
  static const char coupure[] = "\xE2\x80\xA6";  // …
  std::size_t reste = place - 1 - (sizeof coupure - 1);
  std::size_t debut = reste / 2;
  std::size_t fin = entier.size() - (reste - debut);
  while (debut > 0 && SuiteUtf8(entier[debut])) --debut;
  while (fin < entier.size() && SuiteUtf8(entier[fin])) ++fin;
  std::string court = entier.substr(0, debut) + coupure + entier.substr(fin);
  std::memcpy(texte, court.c_str(), court.size() + 1);
}

}  // namespace

int TConsole::Format(const TColor* color, const TFontStyles* style, const char* fmt, va_list args) {
  ConsoleMessage message;
  message.Next = nullptr;
  message.Color = color ? *color : 0;
  message.Style = style ? *style : 0;
  message.OwnColor = color == nullptr;
  message.OwnStyle = style == nullptr;
  va_list encore;
  va_copy(encore, args);
  int n = std::vsnprintf(message.Text, sizeof message.Text, fmt, args);
  if (n < 0) {
    message.Text[0] = '\0';
    n = 0;
  } else if (n >= static_cast<int>(sizeof message.Text)) {
    std::string entier(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(entier.data(), entier.size(), fmt, encore);
    entier.resize(static_cast<std::size_t>(n));
    Raccourcit(message.Text, sizeof message.Text, entier);
  }
  va_end(encore);
  Route(&message);
  return n < static_cast<int>(sizeof message.Text) ? n : static_cast<int>(sizeof message.Text) - 1;
}

int TConsole::Print(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = Format(nullptr, nullptr, fmt, args);
  va_end(args);
  return n;
}

int TConsole::PrintColor(TColor color, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const TFontStyles plain = 0;
  int n = Format(&color, &plain, fmt, args);
  va_end(args);
  return n;
}

int TConsole::PrintColorStyle(TColor color, TFontStyles style, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = Format(&color, &style, fmt, args);
  va_end(args);
  return n;
}

int TConsole::PrintStyle(TFontStyles style, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = Format(nullptr, &style, fmt, args);
  va_end(args);
  return n;
}

int TConsole::PrintDate(const char* label, WORD date) {
  return Print("%s %d/%d/%d ", label, date & 0x1F, (date >> 5) & 0x0F, (date >> 9) + 1980);
}

int TConsole::PrintTime(const char* label, WORD time) {
  return Print("%s %d:%d:%d ", label, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

// ---------------------------------------------------------------- routing and locking

void TConsole::Route(ConsoleMessage* message) {
  Lock();
  if (GetCurrentThreadId() == OwnerThreadId) {
    Output(message);
  } else {
    TThreadConsole* thread = nullptr;
    {
      std::lock_guard<std::mutex> slots(g_slotsLock);
      int slot = FindThread();
      if (slot >= 0) thread = ThreadSlots.Threads[slot];
    }
    // Only this thread frees its own slot, so the object outlives the relay.
    if (thread) {
      thread->PendingConsole = this;
      thread->PendingMessage = message;
      thread->RelayOutput();
    }
  }
  Unlock();
}

void TConsole::Lock() {
  for (;;) {
    DWORD wait = INFINITE;
    if (GetCurrentThreadId() == OwnerThreadId) {
      // A worker may hold the mutex while it waits for us to write its message.
      CheckSynchronize();
      wait = 100;
    }
    if (ConsoleMutex == nullptr) return;
    if (WaitForSingleObject(ConsoleMutex, wait) != WAIT_TIMEOUT) return;
  }
}

void TConsole::Unlock() {
  if (ConsoleMutex != nullptr) ReleaseMutex(ConsoleMutex);
}

void TConsole::Output(ConsoleMessage* message) {
  if (message->OwnColor) message->Color = ControlColor();
  if (message->OwnStyle) message->Style = ControlStyle();
  message->OwnColor = message->OwnStyle = false;
  if (!Frozen) {
    WriteAttributed(message->Color, message->Style, message->Text);
    return;
  }
  size_t length = std::strlen(message->Text);
  auto* copy = static_cast<ConsoleMessage*>(std::malloc(offsetof(ConsoleMessage, Text) + length + 1));
  if (copy == nullptr) return;
  copy->Next = nullptr;
  copy->Color = message->Color;
  copy->Style = message->Style;
  copy->OwnColor = copy->OwnStyle = false;
  std::memcpy(copy->Text, message->Text, length + 1);
  if (QueueTail) {
    QueueTail->Next = copy;
  } else {
    QueueHead = copy;
  }
  QueueTail = copy;
}

// ---------------------------------------------------------------- writing

void TConsole::WriteAttributed(TColor color, TFontStyles style, char* text) {
  if (Control == nullptr) return;
  if (TStrings* lines = Control->Lines()) {
    Append(lines, text);
    return;
  }
  // Rich text: the output sets the attributes for this text alone.
  Control->Write(color, style, text);
  WriteLog(text, std::strlen(text));
  try {
    Control->ShowCaret();
  } catch (...) {
  }
}

void TConsole::WriteLog(const char* bytes, size_t length) {
  if (LogHandle < 0) return;
  // A failed log write changes nothing else.
  while (length > 0) {
    ssize_t n = ::write(LogHandle, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// A memo's text: one piece per line feed; a leading carriage return replaces the open line.
void TConsole::Append(TStrings* lines, char* text) {
  char* piece = text;
  for (;;) {
    char* feed = std::strchr(piece, '\n');
    if (feed) *feed = '\0';
    if (*piece == '\r') {
      ++piece;
      if (LineOpen) {
        lines->Delete(lines->Count() - 1);
        LineOpen = false;
      }
    }
    if (LineOpen) {
      int last = lines->Count() - 1;
      lines->Put(last, lines->Get(last) + piece);
    } else {
      AddLine(lines, piece);
    }
    LineOpen = feed == nullptr;
    if (feed == nullptr || feed[1] == '\0') break;
    piece = feed + 1;
  }
}

void TConsole::AddLine(TStrings* lines, const char* line) {
  for (;;) {
    int before = lines->Count();
    lines->Add(line);
    if (lines->Count() > before || before == 0) break;
    lines->Delete(0);
  }
  WriteLog(line, std::strlen(line));
  WriteLog("\r\n", 2);
}

// ---------------------------------------------------------------- queue and control

void TConsole::Freeze() {
  Lock();
  if (!Frozen) {
    Frozen = true;
    QueueHead = nullptr;
    QueueTail = nullptr;
  }
  Unlock();
}

void TConsole::Unfreeze() {
  Lock();
  if (Frozen) {
    ConsoleMessage* m = QueueHead;
    while (m) {
      ConsoleMessage* next = m->Next;
      WriteAttributed(m->Color, m->Style, m->Text);
      std::free(m);
      m = next;
    }
    QueueHead = nullptr;
    QueueTail = nullptr;
    Frozen = false;
  }
  Unlock();
}

void TConsole::Clear() {
  Lock();
  if (Control) Control->Clear();
  Unlock();
}

// ---------------------------------------------------------------- worker threads

int TConsole::FindThread() {
  DWORD me = GetCurrentThreadId();
  for (int i = 0; i < ThreadSlots.Count; ++i)
    if (ThreadSlots.Ids[i] == me) return i;
  return -1;
}

int TConsole::RegisterThread(TThreadConsole* thread) {
  std::lock_guard<std::mutex> slots(g_slotsLock);
  int slot = FindThread();
  if (slot < 0) {
    for (int i = 0; i < ThreadSlots.Count; ++i) {
      if (ThreadSlots.Threads[i] == nullptr) {
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) {
    if (ThreadSlots.Count >= ThreadSlotCount) return -1;  // full: this thread stays unregistered
    slot = ThreadSlots.Count++;
  }
  ThreadSlots.Threads[slot] = thread;
  ThreadSlots.Ids[slot] = GetCurrentThreadId();
  return slot;
}

int TConsole::UnregisterThread() {
  std::lock_guard<std::mutex> slots(g_slotsLock);
  int slot = FindThread();
  if (slot >= 0) ThreadSlots.Threads[slot] = nullptr;
  return slot;
}

void TThreadConsole::RelayOutput() {
  Synchronize([this] { RelayOutputSync(); });
}

void TThreadConsole::RelayOutputSync() { PendingConsole->Output(PendingMessage); }
