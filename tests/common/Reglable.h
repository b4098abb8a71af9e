#pragma once

// A set whose fields a test may set and read directly, for the sets' and the main
// window's tests.

#include <memory>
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

  Reglable() = default;
  // A snapshot of any set's fields. Member pointers reach the fields of a set that is
  // not itself a Reglable.
  explicit Reglable(const TDefinition* d) {
    for (auto champ : {&Reglable::Nom, &Reglable::Source, &Reglable::Destination, &Reglable::Inclus, &Reglable::Exclus,
                       &Reglable::RepertoiresExclus})
      this->*champ = d->*champ;
    for (auto champ :
         {&Reglable::SousRepertoires, &Reglable::Compression, &Reglable::CopierVerifier, &Reglable::Detruire,
          &Reglable::ResetReadOnly, &Reglable::Synchronisation, &Reglable::DelRestaure, &Reglable::UneHeure,
          &Reglable::DeuxSecondes, &Reglable::Reduit, &Reglable::Forcer})
      this->*champ = d->*champ;
  }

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

// The fields of any set as they are now.
inline std::unique_ptr<const Reglable> Champs(const TDefinition* d) { return std::make_unique<const Reglable>(d); }
