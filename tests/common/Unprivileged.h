#pragma once

// Cases whose outcome depends on permissions (an unreadable folder, a read-only one)
// must run as a user without privileges: root reads and writes through any mode, and
// the tests often run as root. Such a case runs its body in a child process that, when
// the tests run as root, takes the ids of nobody first; a user who is not root runs
// the body as itself.

#include <functional>
#include <string>

namespace testenv {

class Unprivileged {
 public:
  // Makes a folder under /tmp that the child can reach and write (mode 0777), inside
  // one of its own that also holds what the child is given to read.
  Unprivileged();
  // Removes the folders and everything the child left in them.
  ~Unprivileged();
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

  // The folder to work in, ending with "/".
  const std::string& Dir() const { return dir_; }

  // A copy, beside Dir(), of the file at path that the child may read and run (the
  // program under test, when the tree lies in a folder only root may enter); empty when
  // it cannot be made.
  std::string Reachable(const std::string& path);

  enum class Outcome { Answered, NoUnprivilegedUser, Died };
  // Runs body in the child; text receives what it returned, or, when the child could
  // not give up root (a case to skip) or died, what happened.
  Outcome Run(const std::function<std::string()>& body, std::string& text);

  // A child that runs body beside the test instead of before it: Start returns once
  // the body has called ready (its watches set), or the child has ended; the body's
  // own end is its only answer. Stop (or the destructor) kills it if it still runs.
  class Beside {
   public:
    Beside() = default;
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    ~Beside() { Stop(); }
    // True when the body had ended by itself, with status 0.
    bool Stop();

   private:
    friend class Unprivileged;
    int pid_ = -1;
  };
  Outcome Start(const std::function<void(const std::function<void()>& ready)>& body, Beside& child, std::string& text);

 private:
  // Forks a child that gives up root, then ends with what body answers, given the write
  // end of a pipe whose read end is given back. The child's pid, or -1 with text set.
  int Spawn(const std::function<int(int)>& body, int& readEnd, std::string& text);

  std::string root_;
  std::string dir_;
};

// A sanitizer's options (the value of ASAN_OPTIONS, LSAN_OPTIONS...) as a process run by
// another user can use them: a file they name (the leak suppressions) may lie in a
// clone only root may enter, so it is named by a readable copy in dir, called after
// variable. A file that cannot be copied stays named as it was.
std::string ReachableSanitizerOptions(const std::string& dir, const std::string& variable, const std::string& options);

}  // namespace testenv

// Runs body unprivileged in a test and puts its text in out; skips the case, with the
// reason, when this machine gives no unprivileged user.
#define TARNOVA_RUN_UNPRIVILEGED(runner, body, out)                           \
  do {                                                                        \
    auto outcome_ = (runner).Run((body), (out));                              \
    if (outcome_ == ::testenv::Unprivileged::Outcome::NoUnprivilegedUser)     \
      GTEST_SKIP() << "needs a user without privileges: " << (out);           \
    ASSERT_EQ(outcome_, ::testenv::Unprivileged::Outcome::Answered) << (out); \
  } while (false)
