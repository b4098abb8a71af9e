#pragma once

// The run options of the operation in progress and the language flag. Both are read
// and written directly by the engine, the sets and the operation bodies.

#include <atomic>
#include <cstdint>

struct TOptionsTravail {
  std::uint8_t Detruire;          // 0 never, 1 always, 2 confirm
  std::uint8_t Action;            // 0 save, 1 restore, 2 verify
  std::uint8_t CopierVerifier;    // compare each copy with its source
  std::uint8_t Synchronisation;   // two-way set
  std::uint8_t Compression;       // the destination holds compressed copies
  std::uint8_t Comparer;          // always 1 during a run
  std::uint8_t IgnorerExtension;  // always 0 during a run
  std::uint8_t ResetReadOnly;     // clear the attributes of copies
  std::uint8_t Trace;             // always 0 during a run
  std::uint8_t Reduit;            // reduced display
  std::uint8_t Journal;           // daily text log
  std::uint8_t JournalRtf;        // rich-text log
  std::uint8_t UneHeure;          // a shift of exactly one hour counts as equal
  std::uint8_t DeuxSecondes;      // carried with the set; no comparison reads it
  std::uint8_t Forcer;            // copy even over a newer destination
  // Written by the main thread (Stop button) while the worker polls it: StopApresFichier
  // ends the run after the file in hand, StopImmediat abandons that file too.
  std::atomic<std::uint8_t> Stop;
};
static_assert(sizeof(TOptionsTravail) == 16, "the run options are one 16-byte block");

extern TOptionsTravail options_travail;

constexpr std::uint8_t StopApresFichier = 1;
constexpr std::uint8_t StopImmediat = 2;

// French when true. Written on the main thread, read by the worker as it formats.
extern std::atomic<bool> Francais;

// The French or the English text, by the language flag at the moment of the call.
inline const char* Texte(const char* francais, const char* anglais) { return Francais ? francais : anglais; }
