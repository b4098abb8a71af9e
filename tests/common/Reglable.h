#pragma once

// A set whose fields a test may set and read directly, for the sets' and the main
// window's tests.

#include <string>
#include <vector>

#include "sets/Definition.h"

struct Reglable : TDefinition {
  using TDefinition::Compression;
  using TDefinition::CopierVerifier;
  using TDefinition::DelRestaure;
  using TDefinition::Destination;
  using TDefinition::Detruire;
  using TDefinition::DeuxSecondes;
  using TDefinition::Exclus;
  using TDefinition::Forcer;
  using TDefinition::Inclus;
  using TDefinition::Nom;
  using TDefinition::Reduit;
  using TDefinition::RepertoiresExclus;
  using TDefinition::ResetReadOnly;
  using TDefinition::Source;
  using TDefinition::SousRepertoires;
  using TDefinition::Synchronisation;
  using TDefinition::UneHeure;

  // The six texts in file order.
  std::vector<std::string> Textes() const { return {Nom, Source, Destination, Inclus, Exclus, RepertoiresExclus}; }
  // The eleven option bytes in the order of the fields.
  std::vector<int> Octets() const {
    return {SousRepertoires, Compression, CopierVerifier, Detruire, ResetReadOnly, Synchronisation,
            DelRestaure,     UneHeure,    DeuxSecondes,   Reduit,   Forcer};
  }
  void Octets(const std::vector<int>& v) {
    unsigned char* f[] = {&SousRepertoires, &Compression, &CopierVerifier, &Detruire, &ResetReadOnly, &Synchronisation,
                          &DelRestaure,     &UneHeure,    &DeuxSecondes,   &Reduit,   &Forcer};
    for (size_t i = 0; i < v.size() && i < 11; ++i) f[i][0] = static_cast<unsigned char>(v[i]);
  }
};

// The fields of any set, read through the same view.
inline const Reglable* Champs(const TDefinition* d) { return static_cast<const Reglable*>(d); }
