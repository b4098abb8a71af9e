#pragma once

// File entries as the engine sees them on one side, their lists and shared free pool,
// the exclusion-mask matcher, the time-stamp equality and the bounded copy.

#include <cstdint>
#include <string>

#include "engine/Config.h"

struct FindRecord;

struct deffic {
  explicit deffic(bool compresse = false);

  // Fills the entry from a directory-search record. Set `compresse` first when the
  // record comes from a compressed side: the name is then read as a stored name.
  deffic& charge(const FindRecord& record);

  deffic* suivant = nullptr;
  std::uint16_t heure = 0;  // DOS time of the last write
  std::uint16_t date = 0;   // DOS date of the last write
  // Size of the plain file: on disk for a plain entry, from the stored name otherwise.
  std::int64_t taille = 0;
  // On-disk size of a stored compressed file.
  std::int64_t taille_stockee = 0;
  std::string nom;         // plain name
  std::string nom_stocke;  // on-disk name of a stored file, or the one a plain file would take
  std::uint32_t attributs = 0;
  std::uint32_t mode = 0;  // permission bits
  // Decisions of a folder comparison, then the stored-name flag.
  bool nouveau : 1;
  bool copier : 1;
  bool casse : 1;
  bool verifier : 1;
  bool compresse : 1;
};

// Singly linked list of entries taken from the free pool; destroying it gives them back.
class liste_fic {
 public:
  liste_fic() = default;
  ~liste_fic();
  liste_fic(const liste_fic&) = delete;
  liste_fic& operator=(const liste_fic&) = delete;

  // The listed folder is a compressed side: names of added entries are stored names.
  void compresse(bool compressee) { this->compressee = compressee; }
  // Appends one entry filled from the record; false (reported) when none can be had.
  bool ajoute(const FindRecord& record);
  deffic* premier() const { return tete; }
  deffic* dernier() const { return queue; }

  deffic* tete = nullptr;
  deffic* queue = nullptr;
  bool compressee = false;
};

// The free pool of entries, chained through `suivant`. It only grows.
extern deffic* fic_libres;

// The name matches one of the comma-separated exclusion masks.
bool masque_ok(const char* nom, const char* masques);

// Two DOS time stamps count as the same (one hour apart too, with UneHeure).
bool meme_heure(const TOptionsTravail* options, std::uint16_t dateA, std::uint16_t heureA, std::uint16_t dateB,
                std::uint16_t heureB);

// Test hook: the next `count` entry allocations fail.
void FailEntryAllocationsForTesting(int count);
