#include "engine/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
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

namespace {

// A name's control characters, escaped; a line feed at its end stays when the name ends
// the message.
std::string Echappe(const char* texte, bool finDuMessage) {
  // What the runtime's own formatting prints for a missing text.
  if (texte == nullptr) return "(null)";
  std::string out;
  for (const char* p = texte; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7f) {
      out += *p;
    } else if (c == '\n' && finDuMessage && p[1] == '\0') {
      out += '\n';
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

template <typename T>
void Ajoute(std::string& out, const std::string& spec, T value) {
  int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return;
  std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, spec.c_str(), value);
  out.resize(at + static_cast<std::size_t>(n));
}

// The runtime's formatted output, one conversion at a time, so that each text given for
// %s can be escaped first.
std::string Formate(const char* fmt, va_list args) {
  std::string out;
  for (const char* p = fmt; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    std::string spec = "%";
    ++p;
    while (*p && std::strchr("-+ #0'", *p)) spec += *p++;
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        spec += *p++;
      }
      if (*p == '*') {
        spec += std::to_string(va_arg(args, int));
        ++p;
      }
      while (*p >= '0' && *p <= '9') spec += *p++;
    }
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
    char conversion = *p;
    if (conversion == '\0') break;
    ++p;
    spec += length;
    spec += conversion;
    switch (conversion) {
      case '%':
        out += '%';
        break;
      case 's':
        Ajoute(out, spec, Echappe(va_arg(args, const char*), *p == '\0').c_str());
        break;
      case 'c':
        Ajoute(out, spec, va_arg(args, int));
        break;
      case 'd':
      case 'i':
        if (length == "l")
          Ajoute(out, spec, va_arg(args, long));
        else if (length == "ll" || length == "q" || length == "j")
          Ajoute(out, spec, va_arg(args, long long));
        else if (length == "z" || length == "t")
          Ajoute(out, spec, va_arg(args, std::ptrdiff_t));
        else
          Ajoute(out, spec, va_arg(args, int));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (length == "l")
          Ajoute(out, spec, va_arg(args, unsigned long));
        else if (length == "ll" || length == "q" || length == "j")
          Ajoute(out, spec, va_arg(args, unsigned long long));
        else if (length == "z" || length == "t")
          Ajoute(out, spec, va_arg(args, std::size_t));
        else
          Ajoute(out, spec, va_arg(args, unsigned));
        break;
      case 'p':
        Ajoute(out, spec, va_arg(args, void*));
        break;
      case 'n':
        va_arg(args, int*);
        break;
      default:
        if (length == "L")
          Ajoute(out, spec, va_arg(args, long double));
        else
          Ajoute(out, spec, va_arg(args, double));
    }
  }
  return out;
}

}  // namespace

int TConsole::Format(const TColor* color, const TFontStyles* style, const char* fmt, va_list args) {
  ConsoleMessage message;
  message.Next = nullptr;
  message.Color = color ? *color : 0;
  message.Style = style ? *style : 0;
  message.OwnColor = color == nullptr;
  message.OwnStyle = style == nullptr;
  std::string entier = Formate(fmt, args);
  int n = static_cast<int>(entier.size());
  if (entier.size() >= sizeof message.Text) {
    Raccourcit(message.Text, sizeof message.Text, entier);
  } else {
    std::memcpy(message.Text, entier.c_str(), entier.size() + 1);
  }
  Route(&message);
  ReportLogFailure();
  return n < static_cast<int>(sizeof message.Text) ? n : static_cast<int>(sizeof message.Text) - 1;
}

void TConsole::ReportLogFailure() {
  int error = PendingLogError.exchange(0);
  if (error != 0 && LogFailed) LogFailed(error);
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
  while (length > 0) {
    ssize_t n = ::write(LogHandle, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The log ends here: what follows would leave a hole in it. Said once, by the
      // printing thread once the lock is released.
      PendingLogError = n < 0 ? errno : EIO;
      LogHandle = NoLog;
      return;
    }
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
  std::string withEnd = std::string(line) + "\r\n";
  WriteLog(withEnd.data(), withEnd.size());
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
  ReportLogFailure();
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
