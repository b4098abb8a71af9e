#pragma once

// The runtime library's directory search: find first / find next over one folder with a
// pattern of the original system's wildcard rules and an attribute mask.
//
// Pattern: a folder path followed by a last component that may hold wildcards: "*" any
// run of characters, "?" one character, "*.*" every name; letters a to z match without
// regard to case, every other character exactly. A last component without wildcards
// names one entry: the entry of exactly that name when there is one, else the first
// whose name differs only in the case of a to z.
//
// Attribute mask: plain files always come; a hidden, system or folder entry comes only
// when the mask holds at least one of its hidden, system or folder bits.
//
// Entries come in name order, as NTFS lists a folder: letters a to z without regard to
// case, then by byte ("f346", "F399", "f40", "f5"), so that two runs over one tree
// list and log it alike.
//
// Entries that cannot be described (gone between listing and reading, a broken link),
// links to folders (which could make a walk loop) and links of another user than the
// one the program runs as (told to the link hook of Beneath.h) are passed over. A folder that
// cannot be read, or whose entries cannot be looked at, ends the search as a failure,
// never as an empty folder: see Unreadable.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

struct FindRecord {
  std::int64_t Size = 0;
  DWORD Attributes = 0;
  WORD Time = 0;           // DOS time of the last write
  WORD Date = 0;           // DOS date of the last write
  std::uint32_t Mode = 0;  // permission bits
  std::string Name;
  // Set when FindFirst or FindNext gave -1 because the folder could not be read (no
  // read or search permission, an I/O error). A folder that does not exist, or a path
  // whose folder is a file, is not unreadable: there is nothing in it to list.
  bool Unreadable = false;

  FindRecord() = default;
  FindRecord(const FindRecord&) = delete;
  FindRecord& operator=(const FindRecord&) = delete;
  FindRecord(FindRecord&& other) noexcept;
  ~FindRecord();
  // A copy of the entry's description, without the search.
  FindRecord Entry() const;

  // Search state, owned by FindFirst/FindNext/FindClose.
  struct Search;
  Search* search = nullptr;
};

// 0 and the first entry in the record, or -1 (nothing found, or the folder cannot be
// read) with the error number set. Any search still open in the record is closed first.
int FindFirst(const char* pattern, DWORD attributeMask, FindRecord& record);
// As FindFirst, for a listing that keeps only folders: entries whose directory type
// shows they are no folder may be passed over without being described. The caller still
// checks FaDirectory (a pattern without wildcards is looked up as by FindFirst).
int FindFirstFolders(const char* pattern, DWORD attributeMask, FindRecord& record);
// 0 and the next entry, or -1 at the end (the search is then closed).
int FindNext(FindRecord& record);
void FindClose(FindRecord& record);

// The names of a folder's entries, "." and ".." aside, in name order, without
// describing them; false when the folder cannot be read (a missing one included).
bool ListNames(const char* folder, std::vector<std::string>& names);

// The wildcard rule alone, on one name.
bool WildcardMatch(const char* pattern, const char* name);
// Whether a search whose last component is pattern takes the name: "*" and "*.*" take
// every name, other patterns go by the wildcard rule.
bool PatternTakes(const char* pattern, const char* name);
