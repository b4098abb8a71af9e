#include "platform/win32/Threads.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vcl/Classes.h"
#include "tests/common/Poll.h"

namespace {

class Worker : public TThread {
 public:
  // The thread is created suspended, so a test can attach OnTerminate or take the handle before
  // the body runs at Resume.
  explicit Worker(std::function<void()> body) : TThread(true), body_(std::move(body)) {}

 protected:
  void Execute() override { body_(); }

 private:
  std::function<void()> body_;
};

TEST(Synchronize, RunsOnTheMainThreadInOrderAndBlocksTheWorker) {
  // Needs no lock: the main thread appends while the worker is blocked in Synchronize, and the
  // worker reads the size only after that call returns.
  std::vector<int> order;
  std::atomic<int> afterCalls{0};
  Worker w([&] {
    for (int i = 0; i < 50; ++i) {
      TThread::Synchronize([&, i] {
        EXPECT_TRUE(IsMainThread());
        order.push_back(i);
      });
      // The call has run by the time Synchronize returns.
      EXPECT_EQ(static_cast<int>(order.size()), i + 1);
      ++afterCalls;
    }
  });
  w.Resume();
  // WaitFor must run the synchronized calls while it waits. A plain join would deadlock, with the
  // worker waiting for the main thread and the main thread for the worker.
  w.WaitFor();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(afterCalls, 50);
}

TEST(Synchronize, ExceptionReachesTheCaller) {
  bool caught = false;
  Worker w([&] {
    try {
      // The lambda throws on the main thread, yet the exception must surface in the worker that
      // called Synchronize, where the catch stands.
      TThread::Synchronize([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  w.Resume();
  w.WaitFor();
  EXPECT_TRUE(caught);
}

// The main thread sleeps until it is woken, as an event loop does. Whatever the gaps
// between a worker's calls (none, short enough for the main thread to spin for the
// next, to nap for it, too long for either; busy or asleep), each call either wakes it
// or finds it awake: none waits for a wake-up that never comes.
TEST(Synchronize, NoCallWaitsForAWakeUpThatNeverComes) {
  std::mutex lock;
  std::condition_variable wake;
  bool woken = false;
  auto previous = SetSynchronizeWakeup([&] {
    std::lock_guard<std::mutex> guard(lock);
    woken = true;
    wake.notify_one();
  });
  constexpr int kThreads = 3, kCalls = 300;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> finished{0};
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.push_back(std::make_unique<Worker>([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        auto gap = std::chrono::microseconds((i * 37 + t * 101) % 1500);
        if (gap.count() < 300) {
          for (auto until = std::chrono::steady_clock::now() + gap; std::chrono::steady_clock::now() < until;) {
          }
        } else {
          std::this_thread::sleep_for(gap);
        }
        TThread::Synchronize([&, t, i] { seen[t].push_back(i); });
      }
      ++finished;
    }));
  }
  for (auto& w : workers) w->Resume();
  bool stranded = false;
  while (finished < kThreads && !stranded) {
    std::unique_lock<std::mutex> guard(lock);
    stranded = !wake.wait_for(guard, std::chrono::seconds(5), [&] { return woken || finished == kThreads; });
    woken = false;
    guard.unlock();
    CheckSynchronize();
  }
  EXPECT_FALSE(stranded) << "a call waited five seconds for the main thread";
  for (auto& w : workers) w->WaitFor();  // serves what is left, so that a failure ends
  SetSynchronizeWakeup(previous);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kCalls)) << "thread " << t;
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen[t][i], i) << "thread " << t;
  }
}

// The processors counted are those the thread may run on: pinned to one, it is one,
// however many the machine has.
TEST(Synchronize, ProcessorsAreThoseOfTheThreadsAffinity) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mine)) allowed.push_back(cpu);
  auto countedWhenPinnedTo = [](std::vector<int> cpus) {
    bool several = true;
    std::thread([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int cpu : cpus) CPU_SET(cpu, &set);
      ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
      several = SeveralProcessors();
    }).join();
    return several;
  };
  EXPECT_FALSE(countedWhenPinnedTo({allowed[0]}));
  if (allowed.size() > 1) {
    EXPECT_TRUE(countedWhenPinnedTo({allowed[0], allowed[1]}));
  }
}

// The main thread naps between calls a few hundred microseconds apart with a timer slack
// of its own; the thread's slack is back for each call and once the calls are done.
TEST(Synchronize, TheMainThreadsTimerSlackComesBackAfterItsNaps) {
  if (!SeveralProcessors()) GTEST_SKIP() << "one processor: the main thread never naps";
  const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  constexpr unsigned long kOwn = 77000;
  ASSERT_EQ(prctl(PR_SET_TIMERSLACK, kOwn, 0, 0, 0), 0);
  std::vector<int> duringCalls;
  std::atomic<bool> finished{false};
  Worker w([&] {
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(400));
      TThread::Synchronize([&] { duringCalls.push_back(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)); });
    }
    finished = true;
  });
  w.Resume();
  while (!finished) CheckSynchronize();
  w.WaitFor();
  const int after = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(before), 0, 0, 0);
  EXPECT_EQ(after, static_cast<int>(kOwn));
  ASSERT_EQ(duringCalls.size(), 100u);
  for (int slack : duringCalls) EXPECT_EQ(slack, static_cast<int>(kOwn));
}

TEST(Thread, FreeOnTerminateDeletesItselfAndTheHandleReportsTheEnd) {
  // Static because a local struct can't use the automatic variables of the enclosing function.
  static std::atomic<bool> destroyed{false};
  struct SelfFreeing : TThread {
    SelfFreeing() : TThread(true) { SetFreeOnTerminate(true); }
    ~SelfFreeing() override { destroyed = true; }
    void Execute() override {}
  };
  auto* t = new SelfFreeing;
  // Taken before Resume: once the thread runs it may delete itself, and t must not be touched
  // again.
  HANDLE h = t->Handle();
  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_NORMAL);
  t->Resume();
  // The object can't be waited for with WaitFor since it deletes itself. The handle is polled
  // instead, and CheckSynchronize between tries serves calls meant for the main thread.
  testenv::PollUntil([h] { return GetThreadPriority(h) == THREAD_PRIORITY_ERROR_RETURN; }, [] { CheckSynchronize(); },
                     4000);
  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_TRUE(destroyed);
}

TEST(Thread, OnTerminateRunsOnTheMainThread) {
  bool ranOnMain = false;
  Worker w([] {});
  w.OnTerminate = [&](TObject*) { ranOnMain = IsMainThread(); };
  w.Resume();
  w.WaitFor();
  EXPECT_TRUE(ranOnMain);
}

TEST(Thread, ItsIdAndTheStopRequestCrossBetweenThreads) {
  std::atomic<DWORD> own{0};
  std::atomic<bool> sawStop{false};
  struct Polling : TThread {
    Polling(std::atomic<DWORD>& own, std::atomic<bool>& sawStop) : TThread(true), own_(own), sawStop_(sawStop) {}
    void Execute() override {
      // Stored before the loop, so the id is known by the time the stop request is seen.
      own_ = GetCurrentThreadId();
      while (!Terminated()) std::this_thread::yield();
      sawStop_ = true;
    }
    // These refer to locals of the test, which therefore has to wait for the thread before it
    // returns.
    std::atomic<DWORD>& own_;
    std::atomic<bool>& sawStop_;
  } t(own, sawStop);
  t.Resume();
  while (t.ThreadID() == 0) std::this_thread::yield();
  t.Terminate();
  t.WaitFor();
  EXPECT_EQ(t.ThreadID(), own.load());
  EXPECT_NE(t.ThreadID(), GetCurrentThreadId());
  EXPECT_TRUE(sawStop);
}

TEST(Mutex, RecursiveForItsOwnerAndTimesOutForOthers) {
  HANDLE m = CreateMutexA(nullptr, 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  // A second wait by the owner succeeds at once and must be matched by a second release. Two waits
  // allow two ReleaseMutex calls; the third, below, fails.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  DWORD other = 0;
  // Joining at once means the plain variable is read only after the other thread has written it.
  std::thread([&] { other = WaitForSingleObject(m, 20); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  BOOL releasedByOther = 1;
  std::thread([&] { releasedByOther = ReleaseMutex(m); }).join();
  EXPECT_FALSE(releasedByOther);  // only its owner releases it
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread([&] {
    other = WaitForSingleObject(m, 20);
    // Ownership belongs to the thread, so the release has to happen in the same lambda as the
    // wait.
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  CloseHandle(m);
  // Only unnamed mutexes can be created; a name gives a null handle.
  EXPECT_EQ(CreateMutexA(nullptr, 0, "named"), nullptr);
}

TEST(Handles, EachCallChecksItsKindAndAClosedHandleIsAnError) {
  HANDLE mutex = CreateMutexA(nullptr, 0, nullptr);
  Worker w([] {});
  // The worker is never resumed, yet its handle already exists and reports normal priority.
  HANDLE thread = w.Handle();
  int local = 0;
  HANDLE stray = &local;  // an address, never a handle
  // Only mutexes can be waited on here: a live thread handle fails just as a wrong one does.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
  EXPECT_FALSE(ReleaseMutex(thread));
  EXPECT_EQ(GetThreadPriority(mutex), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  for (HANDLE h : {stray, static_cast<HANDLE>(nullptr)}) {
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_FALSE(ReleaseMutex(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_ERROR_RETURN);
  }
  EXPECT_TRUE(CloseHandle(mutex));
  // A second close is an error for a mutex, as its handle is gone from the table after the first.
  EXPECT_FALSE(CloseHandle(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
  // A new object never takes the number of a closed one.
  HANDLE next = CreateMutexA(nullptr, 0, nullptr);
  EXPECT_NE(next, mutex);
  EXPECT_TRUE(CloseHandle(next));
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(-1)));  // the current process
}

TEST(ThreadId, DiffersBetweenThreads) {
  DWORD main = GetCurrentThreadId();
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(main, other);
  EXPECT_EQ(main, GetCurrentThreadId());
}

TEST(ThreadId, AForkedChildHasItsOwn) {
  DWORD parent = GetCurrentThreadId();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DWORD mine = GetCurrentThreadId();
    _exit(mine == static_cast<DWORD>(::syscall(SYS_gettid)) && mine != parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child kept its parent's id";
}

}  // namespace
