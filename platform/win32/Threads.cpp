#include "platform/win32/Threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct MutexObject {
  std::recursive_timed_mutex mutex;
};

struct ThreadRecord {
  std::atomic<bool> running{true};
};

// Every handle is a number looked up here, never an address: a handle of the wrong
// kind, a closed one or one never given is an error, as the system answers it. Numbers
// are not reused, so a stale handle cannot name a newer object.
struct HandleEntry {
  std::shared_ptr<MutexObject> mutex;
  std::shared_ptr<ThreadRecord> thread;
};

std::mutex g_handlesLock;
std::uintptr_t g_nextHandle = 0x100;

std::map<std::uintptr_t, HandleEntry>& Handles() {
  static auto* handles = new std::map<std::uintptr_t, HandleEntry>;
  return *handles;
}

HANDLE NewHandle(HandleEntry entry) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  std::uintptr_t value = g_nextHandle;
  g_nextHandle += 4;
  Handles().emplace(value, std::move(entry));
  return reinterpret_cast<HANDLE>(value);
}

HandleEntry Find(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  auto it = Handles().find(reinterpret_cast<std::uintptr_t>(h));
  return it == Handles().end() ? HandleEntry{} : it->second;
}

std::atomic<bool> g_failNextMutex{false};

}  // namespace

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

bool IsPseudoHandle(HANDLE h) {
  auto value = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(h));
  return value >= -6 && value <= -1;
}

HANDLE CreateMutexA(void*, BOOL bInitialOwner, const char* lpName) {
  if (lpName != nullptr || g_failNextMutex.exchange(false)) return nullptr;
  auto m = std::make_shared<MutexObject>();
  if (bInitialOwner) m->mutex.lock();
  return NewHandle({m, nullptr});
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<MutexObject> m = Find(hHandle).mutex;
  if (!m) return WAIT_FAILED;
  if (dwMilliseconds == INFINITE) {
    m->mutex.lock();
    return WAIT_OBJECT_0;
  }
  return m->mutex.try_lock_for(std::chrono::milliseconds(dwMilliseconds)) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  std::shared_ptr<MutexObject> m = Find(hMutex).mutex;
  if (!m) return 0;
  m->mutex.unlock();
  return 1;
}

BOOL CloseHandle(HANDLE hObject) {
  if (IsPseudoHandle(hObject)) return 1;
  std::lock_guard<std::mutex> lock(g_handlesLock);
  // A mutex being waited on stays alive for its waiter.
  return Handles().erase(reinterpret_cast<std::uintptr_t>(hObject)) ? 1 : 0;
}

HANDLE NewThreadHandle() { return NewHandle({nullptr, std::make_shared<ThreadRecord>()}); }

void MarkThreadHandleEnded(HANDLE h) {
  if (std::shared_ptr<ThreadRecord> r = Find(h).thread) r->running = false;
}

int GetThreadPriority(HANDLE hThread) {
  std::shared_ptr<ThreadRecord> r = Find(hThread).thread;
  if (!r || !r->running) return THREAD_PRIORITY_ERROR_RETURN;
  return THREAD_PRIORITY_NORMAL;
}

void FailNextCreateMutexForTesting() { g_failNextMutex = true; }
