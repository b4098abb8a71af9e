#pragma once

// The core of our class library: objects, components with owners, colours and font
// styles, string lists, threads and the queue of calls handed to the main thread.
//
// Properties follow one rule throughout platform/vcl: a property P is read with P()
// and written with SetP(value); sub-objects (Lines, Items, Font, SelAttributes) are
// pointers, as in the class library the program was designed on.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// Owned components are destroyed with their owner, last created first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const { return components_.at(static_cast<size_t>(i)); }

 private:
  void Remove(TComponent* c);
  TComponent* owner_;
  std::vector<TComponent*> components_;
  std::string name_;
};

// A point in a control's client coordinates.
struct TPoint {
  int X = 0;
  int Y = 0;
};

// Colours are Windows COLORREF values: 0x00BBGGRR.
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNavy = 0x800000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clWindowText = clBlack;

// A font-style set, one bit per style.
using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1 << 0;
constexpr TFontStyles fsItalic = 1 << 1;
constexpr TFontStyles fsUnderline = 1 << 2;
constexpr TFontStyles fsStrikeOut = 1 << 3;

// A list of strings, each with an optional object. Concrete lists (a memo's lines, a
// list box's items, a plain TStringList) supply the storage.
class TStrings : public TObject {
 public:
  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual TObject* Objects(int) const { return nullptr; }
  virtual void SetObjects(int, TObject*) {}

  std::string operator[](int index) const { return Get(index); }
  int Add(const std::string& s);
  int AddObject(const std::string& s, TObject* object);
  int IndexOf(const std::string& s) const;
  // The lines joined, each followed by "\r\n" as the class library writes them.
  std::string Text() const;
  // Swaps the texts and the objects of two items.
  void Exchange(int index1, int index2);
  // Takes the item (text and object) at curIndex out and puts it back at newIndex.
  void Move(int curIndex, int newIndex);
};

class TStringList : public TStrings {
 public:
  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { items_.clear(); }
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  // One line per line of the file; "\r\n" and "\n" both end a line.
  bool LoadFromFile(const std::string& path);

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  std::vector<Item> items_;
};

// True on the thread that started the process (the user-interface thread).
bool IsMainThread();

// Runs the calls that worker threads handed to the main thread, in the order they
// were made. Only the main thread services the queue; elsewhere it does nothing.
// Returns true when at least one call ran.
bool CheckSynchronize();

// How long ago the main thread last ran a call; very long when it never did. A timer
// waits for the calls a thread hands over one after another to settle before its
// event, so that a timer that looks for a thread's end does not find it a moment early.
double SecondsSinceSynchronize();

// True when the calling thread may run on more than one processor (its affinity, as
// taskset or a container's cpuset leave it), asked once per thread. Where it may not,
// a thread that waits awake for another keeps that other from running.
bool SeveralProcessors();

// Called when a call is queued into an empty queue, so that an event loop can wake up
// and service the queue. Returns the one it replaces.
std::function<void()> SetSynchronizeWakeup(std::function<void()> wakeup);

class TThread : public TObject {
 public:
  explicit TThread(bool createSuspended);
  // A thread that is not freed on termination must have ended, or is waited for here.
  ~TThread() override;

  void Resume();
  void Start() { Resume(); }
  void Terminate() { terminated_ = true; }
  // Waits for the thread to end; on the main thread it services synchronised calls
  // meanwhile, so a worker blocked in Synchronize cannot deadlock it.
  void WaitFor();

  bool FreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool v) { freeOnTerminate_ = v; }
  bool Finished() const;
  HANDLE Handle() const { return handle_; }
  DWORD ThreadID() const { return threadId_; }

  TNotifyEvent OnTerminate;

  // Runs method on the main thread and returns when it has run there. On the main
  // thread it runs at once. An exception thrown by method is re-thrown here.
  static void Synchronize(const std::function<void()>& method);

 protected:
  virtual void Execute() = 0;
  // Runs OnTerminate on the main thread.
  virtual void DoTerminate();
  bool Terminated() const { return terminated_; }

 private:
  struct State;
  static void Run(TThread* self, std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
  HANDLE handle_;
  // Written by the new thread, read by any.
  std::atomic<DWORD> threadId_{0};
  bool started_ = false;
  bool freeOnTerminate_ = false;
  std::atomic<bool> terminated_{false};
};
