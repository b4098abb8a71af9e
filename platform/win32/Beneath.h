#pragma once

// Paths resolved below a run's top folders without following a link.
//
// A tree that another user may change can have any folder of it swapped for a link
// between two calls, so a path checked once and used again by its text may lead outside
// the tree. While a top folder is registered, every path of the file layer that lies
// below it is resolved from a handle of that folder, opened once when the run starts
// (links above it are the user's set-up and stay allowed), with openat2's
// RESOLVE_NO_SYMLINKS (or, on a kernel without it, one component at a time with
// O_NOFOLLOW); the last name is then acted on relative to the handle of its folder.
// A link met on the way fails the call with ELOOP, and the refusal is told to the hook.
// A path below no registered top folder is used as it stands.

#include <memory>
#include <string>

// Registers the top folder of a side for the calls of this thread; false with the error
// number set when it cannot be opened. Registrations nest: each is undone once.
bool IoEnterTopFolder(const char* path);
void IoLeaveTopFolder(const char* path);
// The path is a registered top folder that its text no longer names (a stick pulled,
// a folder swapped): it is listed no more.
bool IoTopFolderMoved(const char* path);

// Called with the path as the caller gave it when a link was met below a top folder and
// not followed (a link of another user's that a listing passed over included).
void IoSetLinkRefusedHook(void (*hook)(const char* path));
void IoLinkRefused(const char* path);

// The folders resolved lately are kept, by their path below the top folder, for the
// calls that follow in them (a comparison works in two folders, file after file): a
// handle keeps naming the folder it was opened on, whatever is swapped at its path
// since. A change of the run's own to folders (made, removed, renamed) forgets them.
void IoForgetResolvedFolders();

// Opens with flags what a link's target names, relative to the link's folder, following
// the links on its way only when they are the running user's or root's. -1 with the
// error number set (ELOOP for a link of another user's).
int OpenLinkTarget(int folder, const char* target, int flags);

// For tests: resolve one component at a time, as on a kernel without openat2.
void IoResolveByComponentsForTesting(bool byComponents);

// The folder holding a path's last name, as a handle, and that name. Below a top folder
// the handle is a folder of that tree reached without a link; elsewhere it is AT_FDCWD
// and the name is the whole path.
class PathPlace {
 public:
  PathPlace() = default;
  PathPlace(const PathPlace&) = delete;
  PathPlace& operator=(const PathPlace&) = delete;
  ~PathPlace();

  // False with the error number set (ELOOP for a link on the way, said to the hook).
  bool Resolve(const char* path);
  int Folder() const { return folder_; }
  const char* Name() const { return name_.c_str(); }
  // The path lies below a registered top folder.
  bool Beneath() const { return beneath_; }
  const std::string& Path() const { return path_; }
  // Sets the error number and, for a link (ELOOP) below a top folder, tells the hook.
  bool Fail(int posixError) const;

 private:
  int folder_ = -100;  // AT_FDCWD
  std::shared_ptr<const struct ResolvedFolder> held_;
  bool beneath_ = false;
  std::string name_;
  std::string path_;
};

// Opens the path itself (a folder to list or commit, a file to look at) with flags;
// below a top folder without following any link, the last one included. -1 with the
// error number set.
int OpenBeneath(const char* path, int flags);

// The calls of a file written beside the one it replaces, all through the handle of the
// target's folder: the new file (its name relative to that handle given back), the
// rename over the target and the removal of the new file.
int FileCreateTemporaryBeside(const PathPlace& target, std::string& name, bool ownerOnly);
bool ReplaceFromBeside(const PathPlace& target, const std::string& name);
bool UnlinkBeside(const PathPlace& target, const std::string& name);
