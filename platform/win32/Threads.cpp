#include "platform/win32/Threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct MutexObject {
  std::recursive_timed_mutex mutex;
};

struct ThreadRecord {
  std::atomic<bool> running{true};
};

std::atomic<bool> g_failNextMutex{false};

// Thread records live as long as the process, like kernel handles nobody closes;
// keeping them reachable here lets the query tell an ended thread from a bad handle.
std::mutex g_threadsLock;
std::set<ThreadRecord*>& ThreadRecords() {
  static auto* records = new std::set<ThreadRecord*>;
  return *records;
}

}  // namespace

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

HANDLE CreateMutexA(void*, BOOL bInitialOwner, const char* lpName) {
  if (lpName != nullptr || g_failNextMutex.exchange(false)) return nullptr;
  auto* m = new MutexObject;
  if (bInitialOwner) m->mutex.lock();
  return m;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  if (hHandle == nullptr) return WAIT_FAILED;
  auto* m = static_cast<MutexObject*>(hHandle);
  if (dwMilliseconds == INFINITE) {
    m->mutex.lock();
    return WAIT_OBJECT_0;
  }
  return m->mutex.try_lock_for(std::chrono::milliseconds(dwMilliseconds)) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  if (hMutex == nullptr) return 0;
  static_cast<MutexObject*>(hMutex)->mutex.unlock();
  return 1;
}

BOOL CloseHandle(HANDLE hObject) {
  if (hObject == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(g_threadsLock);
    if (ThreadRecords().count(static_cast<ThreadRecord*>(hObject))) return 1;  // thread handles stay
  }
  delete static_cast<MutexObject*>(hObject);
  return 1;
}

HANDLE NewThreadHandle() {
  auto* r = new ThreadRecord;
  std::lock_guard<std::mutex> lock(g_threadsLock);
  ThreadRecords().insert(r);
  return r;
}

void MarkThreadHandleEnded(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_threadsLock);
  auto* r = static_cast<ThreadRecord*>(h);
  if (ThreadRecords().count(r)) r->running = false;
}

int GetThreadPriority(HANDLE hThread) {
  std::lock_guard<std::mutex> lock(g_threadsLock);
  auto* r = static_cast<ThreadRecord*>(hThread);
  if (!ThreadRecords().count(r) || !r->running) return THREAD_PRIORITY_ERROR_RETURN;
  return THREAD_PRIORITY_NORMAL;
}

void FailNextCreateMutexForTesting() { g_failNextMutex = true; }
