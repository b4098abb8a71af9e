#include "platform/vcl/Classes.h"

#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/win32/Threads.h"

// ---------------------------------------------------------------- components

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // The list is read afresh on each pass because a child's destructor may delete a sibling, which
  // then takes itself off through Remove. Clearing owner_ first keeps the child from doing the
  // same.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    last->owner_ = nullptr;
    delete last;
  }
  if (owner_) owner_->Remove(this);
}

void TComponent::Remove(TComponent* c) {
  components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
}

// ---------------------------------------------------------------- strings

int TStrings::Add(const std::string& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
  int index = Add(s);
  SetObjects(index, object);
  return index;
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i)
    if (Get(i) == s) return i;
  return -1;
}

std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) text += Get(i) + "\r\n";
  return text;
}

void TStrings::Exchange(int index1, int index2) {
  if (index1 == index2) return;
  std::string text1 = Get(index1);
  TObject* object1 = Objects(index1);
  Put(index1, Get(index2));
  SetObjects(index1, Objects(index2));
  Put(index2, text1);
  SetObjects(index2, object1);
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // Saved before Delete, since Insert brings the text back without its object. newIndex counts in
  // the list after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  std::string text = Get(curIndex);
  TObject* object = Objects(curIndex);
  Delete(curIndex);
  Insert(newIndex, text);
  SetObjects(newIndex, object);
}

std::string TStringList::Get(int index) const { return items_.at(static_cast<size_t>(index)).text; }
void TStringList::Put(int index, const std::string& s) { items_.at(static_cast<size_t>(index)).text = s; }

void TStringList::Insert(int index, const std::string& s) {
  // An index equal to Count() is accepted and appends, which Add relies on.
  if (index < 0 || index > Count()) throw std::out_of_range("TStringList::Insert");
  items_.insert(items_.begin() + index, Item{s, nullptr});
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TStringList::Delete");
  items_.erase(items_.begin() + index);
}

TObject* TStringList::Objects(int index) const { return items_.at(static_cast<size_t>(index)).object; }
void TStringList::SetObjects(int index, TObject* object) { items_.at(static_cast<size_t>(index)).object = object; }

bool TStringList::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Clear();
  std::string line;
  // A line feed at the very end of the file adds no empty line: "a\r\nb\n" gives two items, "a"
  // and "b".
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Add(line);
  }
  return true;
}

// ---------------------------------------------------------------- synchronised calls

namespace {

// Set during static initialisation, which runs on the thread that starts the process.
const std::thread::id g_mainThread = std::this_thread::get_id();

struct PendingCall {
  const std::function<void()>* method;
  bool done = false;
  std::exception_ptr error;
  // Set with done, read by a worker that waits awake.
  std::atomic<bool> released{false};
};

using Clock = std::chrono::steady_clock;

std::mutex g_queueLock;
std::condition_variable g_queueDone;
std::deque<PendingCall*> g_queue;
std::function<void()> g_wakeup;
// When the main thread last finished a call (steady clock ticks; 0: never).
std::atomic<std::int64_t> g_lastCall{0};
// Calls queued so far: the main thread watches it while it waits awake for the next.
std::atomic<std::uint64_t> g_queued{0};
// Set while the main thread waits awake for a call: one queued then needs no wake-up.
bool g_awaiting = false;

// A thread that reports each step hands a call over, does a little work, hands over the
// next. Waking a sleeping thread takes longer than many such steps, so both sides stay
// awake a little while before they sleep, where another processor can run the worker
// meanwhile: the main thread after a call, for the next one, as long as the calls have
// been coming that close together (spinning when they come very close, else napping
// between looks, which costs far less processor time and still answers sooner than a
// wake-up); a worker, for its call to be run.
constexpr auto kMainSpin = std::chrono::microseconds(200);
constexpr auto kMainNaps = std::chrono::microseconds(1000);
constexpr auto kNap = std::chrono::microseconds(20);
constexpr auto kWorkerAwake = std::chrono::microseconds(100);
// The longest the main thread services calls in one go before its event loop runs
// again (paints, input, timers).
constexpr auto kLongestDrain = std::chrono::milliseconds(16);

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits awake until done() or the deadline; true when done() came first.
template <typename Done>
bool AwakeUntil(Clock::time_point deadline, Done done) {
  for (unsigned spins = 0;; ++spins) {
    if (done()) return true;
    if ((spins & 63) == 63 && Clock::now() >= deadline) return done();
    Relax();
  }
}

// The same, sleeping a nap between looks.
template <typename Done>
bool NappingUntil(Clock::time_point deadline, Done done) {
  // A nap is stretched by the thread's timer slack (50 µs unless set): the naps ask for
  // 1 µs, and the thread's own slack comes back for its other sleeps (the event loop's).
  int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  bool precise = slack >= 0 && ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0) == 0;
  bool arrived;
  while (!(arrived = done()) && Clock::now() < deadline) std::this_thread::sleep_for(kNap);
  if (!arrived) arrived = done();
  if (precise) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
  return arrived;
}

// The main thread's estimate of the gap between one call's end and the next call
// (microseconds, a running average of gaps counted at most twice the longest wait).
constexpr double kLongGap = 2.0 * kMainNaps.count();
double g_gapMicros = kLongGap;

void CountGap(double micros) { g_gapMicros = g_gapMicros * 0.75 + std::min(micros, kLongGap) * 0.25; }

// After a call, waits awake for the next one as the recent gaps say.
void AwaitNextCall(std::uint64_t seen) {
  auto came = [seen] { return g_queued.load(std::memory_order_acquire) != seen; };
  Clock::time_point start = Clock::now();
  bool spin = g_gapMicros < kMainSpin.count();
  bool arrived = spin ? AwakeUntil(start + kMainSpin, came) : NappingUntil(start + kMainNaps, came);
  CountGap(arrived ? std::chrono::duration<double, std::micro>(Clock::now() - start).count() : kLongGap);
}

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

bool SeveralProcessors() {
  thread_local const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Unknown: as if there were one, which costs only wake-ups.
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
  }();
  return several;
}

std::function<void()> SetSynchronizeWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  std::swap(g_wakeup, wakeup);
  return wakeup;
}

bool CheckSynchronize() {
  if (!IsMainThread()) return false;
  bool ran = false;
  const Clock::time_point began = Clock::now();
  for (;;) {
    PendingCall* call;
    {
      std::unique_lock<std::mutex> lock(g_queueLock);
      if (g_queue.empty() && ran && SeveralProcessors() && g_gapMicros < kMainNaps.count() &&
          Clock::now() - began < kLongestDrain) {
        g_awaiting = true;
        std::uint64_t seen = g_queued.load(std::memory_order_relaxed);
        lock.unlock();
        AwaitNextCall(seen);
        lock.lock();
        g_awaiting = false;
      }
      if (g_queue.empty()) break;
      call = g_queue.front();
      g_queue.pop_front();
    }
    if (!ran) {
      // A call that woke the main thread: its gap is the time since the last one ended.
      CountGap(SecondsSinceSynchronize() * 1e6);
    }
    try {
      (*call->method)();
    } catch (...) {
      call->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(g_queueLock);
      call->done = true;
      call->released.store(true, std::memory_order_release);
    }
    g_queueDone.notify_all();
    g_lastCall = Clock::now().time_since_epoch().count();
    ran = true;
  }
  return ran;
}

double SecondsSinceSynchronize() {
  std::int64_t last = g_lastCall.load();
  if (last == 0) return 1e9;
  std::int64_t now = Clock::now().time_since_epoch().count();
  return std::chrono::duration<double>(Clock::duration(now - last)).count();
}

void TThread::Synchronize(const std::function<void()>& method) {
  if (IsMainThread()) {
    method();
    return;
  }
  PendingCall call{&method, false, nullptr};
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    // The main thread drains the whole queue once woken: one wake-up per batch, none
    // while it is awake for the next call.
    if (g_queue.empty() && !g_awaiting) wakeup = g_wakeup;
    g_queue.push_back(&call);
    g_queued.fetch_add(1, std::memory_order_release);
  }
  if (wakeup) wakeup();
  // Released is the main thread's last touch of the call: once it is seen, the call
  // may go.
  if (!SeveralProcessors() ||
      !AwakeUntil(Clock::now() + kWorkerAwake, [&] { return call.released.load(std::memory_order_acquire); })) {
    std::unique_lock<std::mutex> lock(g_queueLock);
    g_queueDone.wait(lock, [&] { return call.done; });
  }
  if (call.error) std::rethrow_exception(call.error);
}

// ---------------------------------------------------------------- threads

struct TThread::State {
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
  std::thread thread;
};

TThread::TThread(bool createSuspended) : state_(std::make_shared<State>()), handle_(NewThreadHandle()) {
  if (!createSuspended) Resume();
}

TThread::~TThread() {
  // A thread freed on termination deletes itself from its own thread; nothing to join.
  if (state_->thread.joinable()) {
    if (state_->thread.get_id() == std::this_thread::get_id()) {
      state_->thread.detach();
    } else {
      // Comes before join because on the main thread it services the queue; join alone would block
      // for ever on a worker waiting in Synchronize.
      WaitFor();
      state_->thread.join();
    }
  }
  CloseHandle(handle_);
}

void TThread::Resume() {
  if (started_) return;
  started_ = true;
  // Held until the thread object is stored: a thread freed on termination detaches it
  // from its own side, which must not happen before it is there.
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->thread = std::thread(&TThread::Run, this, state_);
}

// Runs on the new thread. The state is taken by value so that its lock and condition survive
// "delete self"; after that only locals are used.
void TThread::Run(TThread* self, std::shared_ptr<State> state) {
  self->threadId_ = GetCurrentThreadId();
  try {
    self->Execute();
  } catch (...) {
    // The class library swallows an exception that escapes Execute; so do we.
  }
  try {
    self->DoTerminate();
  } catch (...) {
  }
  HANDLE handle = self->handle_;
  // Read after DoTerminate, so an OnTerminate handler can still change it.
  bool freeIt = self->freeOnTerminate_;
  if (freeIt) {
    {
      std::lock_guard<std::mutex> lock(state->lock);
      state->thread.detach();
    }
    delete self;
  }
  MarkThreadHandleEnded(handle);
  {
    std::lock_guard<std::mutex> lock(state->lock);
    state->finished = true;
  }
  state->ended.notify_all();
}

void TThread::DoTerminate() {
  // The thread waits here until the handler returns, so Finished() is still false inside the
  // handler.
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

bool TThread::Finished() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->finished;
}

void TThread::WaitFor() {
  if (!started_) return;
  std::shared_ptr<State> state = state_;
  std::unique_lock<std::mutex> lock(state->lock);
  while (!state->finished) {
    if (IsMainThread()) {
      // Released because a synchronised method may call Finished(), which takes this same lock.
      lock.unlock();
      CheckSynchronize();
      lock.lock();
      // The wait is short because a newly queued call does not signal ended; the main thread has
      // to come back and look at the queue.
      state->ended.wait_for(lock, std::chrono::milliseconds(5));
    } else {
      state->ended.wait(lock);
    }
  }
}
