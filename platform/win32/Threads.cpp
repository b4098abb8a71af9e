#include "platform/win32/Threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace {

// A recursive mutex whose waits may time out, made of a plain mutex and a condition
// variable: ThreadSanitizer follows these, while the timed lock of the standard
// recursive mutex is a call it does not see, so that every unlock looked wrong to it.
class MutexObject {
 public:
  // Waits up to milliseconds (INFINITE: for ever); true once the calling thread owns it.
  bool Acquire(DWORD milliseconds) {
    DWORD me = GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(lock_);
    if (count_ > 0 && owner_ == me) {
      ++count_;
      return true;
    }
    auto free = [this] { return count_ == 0; };
    if (milliseconds == INFINITE) {
      released_.wait(lock, free);
    } else if (!released_.wait_for(lock, std::chrono::milliseconds(milliseconds), free)) {
      return false;
    }
    owner_ = me;
    count_ = 1;
    return true;
  }
  // False when the calling thread does not own it, as the system answers.
  bool Release() {
    std::lock_guard<std::mutex> lock(lock_);
    if (count_ == 0 || owner_ != GetCurrentThreadId()) return false;
    if (--count_ == 0) released_.notify_one();
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable released_;
  DWORD owner_ = 0;
  int count_ = 0;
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

namespace {

// The id is asked of the system once per thread; a forked child's one thread has a new id.
thread_local DWORD t_threadId = 0;
const int g_forgetIdInChild = pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });

}  // namespace

DWORD GetCurrentThreadId() {
  (void)g_forgetIdInChild;
  if (t_threadId == 0) t_threadId = static_cast<DWORD>(::syscall(SYS_gettid));
  return t_threadId;
}

bool IsPseudoHandle(HANDLE h) {
  auto value = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(h));
  return value >= -6 && value <= -1;
}

HANDLE CreateMutexA(void*, BOOL bInitialOwner, const char* lpName) {
  if (lpName != nullptr || g_failNextMutex.exchange(false)) return nullptr;
  auto m = std::make_shared<MutexObject>();
  if (bInitialOwner) m->Acquire(INFINITE);
  return NewHandle({m, nullptr});
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<MutexObject> m = Find(hHandle).mutex;
  if (!m) return WAIT_FAILED;
  return m->Acquire(dwMilliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  std::shared_ptr<MutexObject> m = Find(hMutex).mutex;
  return m && m->Release() ? 1 : 0;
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
