#include "engine/Compare.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/Chemins.h"
#include "engine/File.h"
#include "engine/Services.h"
#include "engine/console.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Find.h"
#include "platform/win32/Io.h"

namespace {

constexpr const char* MethodeCompression = "gzip -9";
constexpr DWORD AttributsProteges = FaReadOnly | FaHidden | FaSystem;

bool Verification(const TOptionsTravail* o) { return o->Action == 2; }

// Of two stored copies of one name, a is the later one; copies of one stamp are told
// apart by their names, so that every run takes the same one.
bool PlusRecente(const deffic& a, const deffic& b) {
  if (a.date != b.date) return a.date > b.date;
  if (a.heure != b.heure) return a.heure > b.heure;
  return a.nom_stocke > b.nom_stocke;
}

// The include mask as the listing of a compressed side needs it: report.doc lists as
// report@*.doc, since the stored names carry the size before the extension.
std::string MasqueStocke(const std::string& masque) {
  std::size_t point = masque.rfind('.');
  std::string base = masque.substr(0, point);
  std::string extension = point == std::string::npos ? std::string() : masque.substr(point);
  if (!base.empty() && base.back() == '*') return masque;
  if (base.empty()) return extension;
  return base + "@*" + extension;
}

// Source entries by name, so that each destination file finds its source without a
// walk through the whole list. Among names that differ only in letter case (which a
// Linux folder can hold) a destination file takes its own name first, then the first
// source entry in list order that has no destination file of its own name and has not
// been taken by another; outside those cases this is the first match in list order.
class IndexSource {
 public:
  IndexSource(const liste_fic& source, const std::unordered_set<std::string>& nomsDestination)
      : source_(source), nomsDestination_(nomsDestination) {
    for (deffic* e = source.premier(); e != nullptr; e = e->suivant) exact_.emplace(e->nom, e);
  }

  deffic* Trouve(const std::string& nom) {
    auto exact = exact_.find(nom);
    if (exact != exact_.end()) return exact->second;
    // Built at the first name without an exact match: most folders never need it.
    if (!parCasseFait_) {
      for (deffic* e = source_.premier(); e != nullptr; e = e->suivant) parCasse_[majuscules(e->nom)].push_back(e);
      parCasseFait_ = true;
    }
    auto groupe = parCasse_.find(majuscules(nom));
    if (groupe == parCasse_.end()) return nullptr;
    for (deffic* e : groupe->second) {
      if (nomsDestination_.count(e->nom) == 0 && pris_.insert(e).second) return e;
    }
    return nullptr;
  }

 private:
  const liste_fic& source_;
  const std::unordered_set<std::string>& nomsDestination_;
  std::unordered_map<std::string, deffic*> exact_;
  bool parCasseFait_ = false;
  std::unordered_map<std::string, std::vector<deffic*>> parCasse_;
  std::unordered_set<deffic*> pris_;
};

struct Comparaison {
  Comparaison(const char* de, bool deCompresse, const char* vers, bool versCompresse, TOptionsTravail* o)
      : de(de), deCompresse(deCompresse), vers(vers), versCompresse(versCompresse), o(o) {
    source.compresse(deCompresse);
    suppression.compresse(versCompresse);
    perimes.compresse(versCompresse);
  }

  const char* de;
  bool deCompresse;
  const char* vers;
  bool versCompresse;
  TOptionsTravail* o;
  bool resultat = true;
  bool illisible = false;  // a listing failed: nothing is to be deleted or copied
  bool copies = false;     // something was written into `vers`
  liste_fic source, suppression, perimes;
  // The on-disk name of the destination file of a source entry whose letter case differs.
  std::unordered_map<deffic*, std::string> ancienNom;
  // The stale stored copies of each source entry, and the destination names the copies
  // of this folder write: a stale copy goes only once its replacement is in place, and
  // never when it bears a name a copy writes (that copy replaces it, or keeps it when it
  // fails). Otherwise a failed copy would leave the file with no stored copy at all.
  std::unordered_multimap<deffic*, deffic*> perimesDe;
  std::unordered_set<std::string> nomsEcrits;
  // The names the source files take in `vers`, and the leftover temporary files there.
  std::unordered_set<std::string> nomsSource;
  std::vector<std::string> restes;
  // The on-disk names of the stored copies of each source entry other than the latest.
  std::unordered_multimap<deffic*, std::string> autresCopiesDe;
  std::size_t nomMax = 0;  // of the destination's file system, once a stored name asks
  // Source entries whose names differ only in letter case, each with its group; then
  // the on-disk names of `vers`, as listed and as written since, and the groups said.
  std::unordered_map<deffic*, std::vector<deffic*>> groupes;
  std::unordered_set<std::string> surDisque;
  std::vector<std::string> collisionsDites;
  // The source entries by their names in capitals, made at the first file of `vers` that
  // no source entry took.
  std::unordered_multimap<std::string, deffic*> sourceParCasse;

  // A listing comes in name order, where such names stand side by side; the stored
  // names of a compressed side are put in that order first.
  void NoteGroupes() {
    std::vector<deffic*> ordre;
    for (deffic* e = source.premier(); e != nullptr; e = e->suivant) ordre.push_back(e);
    if (deCompresse)
      std::stable_sort(ordre.begin(), ordre.end(),
                       [](const deffic* a, const deffic* b) { return majuscules(a->nom) < majuscules(b->nom); });
    for (std::size_t debut = 0, fin; debut < ordre.size(); debut = fin) {
      for (fin = debut + 1; fin < ordre.size() && SameFolded(ordre[debut]->nom, ordre[fin]->nom);) ++fin;
      if (fin - debut < 2) continue;
      std::vector<deffic*> groupe(ordre.begin() + static_cast<std::ptrdiff_t>(debut),
                                  ordre.begin() + static_cast<std::ptrdiff_t>(fin));
      for (deffic* e : groupe) groupes.emplace(e, groupe);
    }
  }

  // The entry is one of names that differ only in case, which `vers` cannot hold side by
  // side: it is neither copied, nor renamed, nor verified against another's copy.
  bool EnCollision(deffic& e) {
    auto groupe = groupes.find(&e);
    if (groupe == groupes.end()) return false;
    std::vector<std::string> noms;
    for (const deffic* m : groupe->second)
      if (SameFolded(NomDestination(*m), NomDestination(e))) noms.push_back(NomDestination(*m));
    if (noms.size() < 2) return false;
    return casse_en_collision(
        vers, noms, [this](const std::string& nom) { return surDisque.count(nom) != 0; }, collisionsDites);
  }

  // A file of `vers` that no source entry took, whose name differs only in case from a
  // source entry's: when `de` cannot hold the two side by side (it answers for this name
  // under the other), the file is the one of the pair that `de` could never hold (the
  // originals of a restore from a case-blind stick), not one deleted since, and it stays.
  bool PartenaireIntenable(const std::string& nom) {
    // A compressed side is asked for a stored copy's own name in the other case.
    auto surDe = [this](const deffic* e) { return deCompresse ? e->nom_stocke : e->nom; };
    if (sourceParCasse.empty())
      for (deffic* e = source.premier(); e != nullptr; e = e->suivant) sourceParCasse.emplace(majuscules(e->nom), e);
    auto [debut, fin] = sourceParCasse.equal_range(majuscules(nom));
    for (auto it = debut; it != fin; ++it) {
      deffic* e = it->second;
      if (e->nom == nom) continue;
      std::string disque = surDe(e);
      std::string autre = deCompresse ? disque : nom;
      if (deCompresse)
        for (char& c : autre) c = AsciiUpper(c) == c ? AsciiLower(c) : AsciiUpper(c);
      auto tient = [&](const std::string& n) {
        for (const deffic* s = source.premier(); s != nullptr; s = s->suivant)
          if (surDe(s) == n) return true;
        return false;
      };
      if (autre == disque || !casse_intenable(de, {disque, autre}, tient)) return false;
      collision_dite(de, {e->nom, nom}, collisionsDites, false);
      return true;
    }
    return false;
  }

  void ListeSource(const std::string& masque, const char* exclusions) {
    std::string motif;
    if (!joint_chemin(motif, de, masque)) {
      resultat = false;
      return;
    }
    // A name of the temporary files this program builds its copies under is never
    // copied, from whichever side: a killed run leaves its partial copy under such a
    // name, in the backup as in the originals, and it would be restored or saved as a
    // file of the user's. (Stored names never look like one.)
    FindRecord r;
    for (int rc = FindFirst(motif.c_str(), 6, r); rc == 0 && !o->Stop; rc = FindNext(r)) {
      if ((r.Attributes & FaDirectory) || IsTemporaryName(r.Name)) continue;
      if (*exclusions && masque_ok(r.Name.c_str(), exclusions)) continue;
      if (!source.ajoute(r)) {
        resultat = false;
        continue;
      }
      deffic* e = source.dernier();
      e->copier = !Verification(o);
      e->nouveau = e->copier;
      e->verifier = Verification(o) || o->CopierVerifier;
    }
    // The folder a parent's listing named, or the top folder the run was started on: one
    // that can no longer be found has gone (a stick pulled), it is not empty.
    if (r.Unreadable || (source.premier() == nullptr && dossier_disparu(de))) {
      Illisible(de);
      lecture_echouee();
    }
    if (deCompresse) GardeLesPlusRecentes();
  }

  void Illisible(const char* dossier) {
    repertoire_illisible(dossier);
    illisible = true;
    resultat = false;
  }

  // Several stored copies of one name (a crash between putting a new copy in place and
  // removing the old one, or an old copy that could not be removed): the latest-dated
  // is the file, the others are left out of the list.
  void GardeLesPlusRecentes() {
    std::unordered_map<std::string, deffic*> retenues;
    std::size_t nombre = 0;
    for (deffic* e = source.premier(); e != nullptr; e = e->suivant, ++nombre) {
      auto [place, premiere] = retenues.emplace(e->nom, e);
      if (!premiere && PlusRecente(*e, *place->second)) place->second = e;
    }
    if (retenues.size() == nombre) return;
    deffic* precedent = nullptr;
    for (deffic* e = source.tete; e != nullptr;) {
      deffic* suivant = e->suivant;
      if (retenues[e->nom] == e) {
        precedent = e;
      } else {
        (precedent ? precedent->suivant : source.tete) = suivant;
        if (source.queue == e) source.queue = precedent;
        e->suivant = fic_libres;
        fic_libres = e;
      }
      e = suivant;
    }
  }

  void ListeDestination(const std::string& masque, const char* exclusions) {
    std::string motif;
    if (!joint_chemin(motif, vers, o->Synchronisation ? masque : std::string("*.*"))) {
      resultat = false;
      return;
    }
    // The whole listing first: which names the destination holds decides, between
    // names that differ only in case, which source each file belongs to.
    std::vector<FindRecord> fichiers;
    // A restore writes into the user's originals: a file there that the set does not
    // save is no file of the backup's, neither replaced nor deleted.
    bool selectionne = o->Action == 1 && !o->Synchronisation;
    FindRecord r;
    for (int rc = FindFirst(motif.c_str(), 6, r); rc == 0 && !o->Stop; rc = FindNext(r)) {
      if ((r.Attributes & FaDirectory) || Reste(r.Name)) continue;
      if (!groupes.empty()) surDisque.insert(r.Name);
      if (selectionne && !PatternTakes(masque.c_str(), r.Name.c_str())) continue;
      fichiers.push_back(r.Entry());
    }
    if (r.Unreadable) {
      Illisible(vers);
      return;
    }
    std::vector<deffic> entrees;
    entrees.reserve(fichiers.size());
    std::unordered_set<std::string> noms;
    bool filtre = (o->Synchronisation || o->Action == 1) && *exclusions;
    for (const FindRecord& f : fichiers) {
      entrees.emplace_back(versCompresse);
      entrees.back().charge(f);
      if (!filtre || !masque_ok(f.Name.c_str(), exclusions)) noms.insert(entrees.back().nom);
    }
    IndexSource index(source, noms);
    // On a compressed side one name may have several stored copies; each source entry
    // is decided against the latest of them, once the whole listing is known.
    std::vector<deffic*> ordre;
    std::unordered_map<deffic*, std::vector<std::size_t>> copies;
    std::unordered_map<std::string, deffic*> trouvees;  // copies of one name go to one entry
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
      const FindRecord& f = fichiers[i];
      const deffic& d = entrees[i];
      if (filtre && masque_ok(f.Name.c_str(), exclusions)) continue;
      auto deja = versCompresse ? trouvees.find(d.nom) : trouvees.end();
      if (deffic* e = deja != trouvees.end() ? deja->second : index.Trouve(d.nom)) {
        if (!versCompresse) {
          Apparie(*e, f, d);
          continue;
        }
        trouvees.emplace(d.nom, e);
        std::vector<std::size_t>& siennes = copies[e];
        if (siennes.empty()) ordre.push_back(e);
        siennes.push_back(i);
      } else if (o->Detruire != 0 && (f.Attributes & AttributsProteges) == 0 && !o->Synchronisation) {
        if (PartenaireIntenable(d.nom)) {
          resultat = false;
          continue;
        }
        if (!suppression.ajoute(f)) resultat = false;
      }
    }
    for (deffic* e : ordre) {
      const std::vector<std::size_t>& siennes = copies[e];
      std::size_t retenue = siennes.front();
      for (std::size_t i : siennes)
        if (PlusRecente(entrees[i], entrees[retenue])) retenue = i;
      Apparie(*e, fichiers[retenue], entrees[retenue]);
      for (std::size_t i : siennes)
        if (i != retenue) autresCopiesDe.emplace(e, fichiers[i].Name);
    }
  }

  // The destination file d (found as f) is the one of source entry e.
  void Apparie(deffic& e, const FindRecord& f, const deffic& d) {
    Decide(e, d);
    std::string copie;
    if (!e.copier && o->Action == 0 && !o->Synchronisation && (d.mode & ~(e.mode | 0200u) & 07777u) != 0 &&
        joint_chemin(copie, vers, f.Name))
      resultat = restreint_droits(copie, e.mode, 0200u, o->Reduit) && resultat;
    // A file that is not copied is verified under its own on-disk name.
    if (f.Name != NomDestination(e))
      ancienNom[&e] = f.Name;
    else
      ancienNom.erase(&e);
    // Only a compressed side holds stored copies: on a plain one (the originals of a
    // restore) a file of such a name is the user's own.
    if (e.copier && versCompresse) {
      if (perimes.ajoute(f))
        perimesDe.emplace(&e, perimes.dernier());
      else
        resultat = false;
    }
  }

  void Decide(deffic& e, const deffic& d) {
    e.nouveau = false;
    e.casse = e.nom != d.nom;
    if (meme_heure(o, e.date, e.heure, d.date, d.heure)) {
      if (e.taille == d.taille) {
        if (!e.casse) {
          e.copier = false;
          e.verifier = Verification(o);
        }
        return;
      }
      // A restore cannot tell which of the two is right, and the written side is the
      // user's original: it stays, and the run says why it failed even when reduced.
      bool restauration = o->Action == 1;
      if (!o->Reduit || restauration)
        MainConsole.PrintColor(ConsoleRed, Texte("erreur taille %s%s\n", "size error %s%s\n"), vers, e.nom.c_str());
      if (o->Synchronisation || restauration) {
        e.copier = false;
        resultat = false;
      }
      // Known to differ: a comparison would only say it again.
      if (restauration) e.verifier = false;
      // A verification that finds a copy of another size has found a bad copy.
      if (Verification(o)) resultat = false;
    } else if (e.date < d.date) {
      if (!o->Synchronisation) {
        MainConsole.PrintColor(ConsoleRed, Texte("fichier %s%s +récent ", "file %s%s +recent "), vers, e.nom.c_str());
        MainConsole.PrintDate("source=", e.date);
        MainConsole.PrintDate("dest=", d.date);
        MainConsole.Print("\n");
        resultat = false;
      }
      e.copier = e.copier && o->Forcer;
    } else if (e.date == d.date && e.heure < d.heure) {
      if (!o->Synchronisation) {
        MainConsole.Print("fichier %s%s +récent", vers, e.nom.c_str());
        MainConsole.PrintTime("source=", e.heure);
        MainConsole.PrintTime("dest=", d.heure);
        MainConsole.Print("\n");
        resultat = false;
      }
      e.copier = e.copier && o->Forcer;
    }
  }

  const std::string& NomDestination(const deffic& e) const { return versCompresse ? e.nom_stocke : e.nom; }

  // A file the run writes into `vers` is made under a temporary name first: one left by
  // an interrupted copy is no file of the user's, neither matched nor deleted, and a
  // run that writes `vers` removes it, whichever side that is (both in a
  // synchronisation, the originals in a restore). A file of that name that a source
  // file copies to is its copy.
  bool Reste(const std::string& nom) {
    if (!IsTemporaryName(nom)) return false;
    if (nomsSource.empty())
      for (deffic* e = source.premier(); e != nullptr; e = e->suivant) nomsSource.insert(NomDestination(*e));
    if (nomsSource.count(nom) != 0) return false;
    if (!Verification(o)) restes.push_back(nom);
    return true;
  }

  // Each said, reduced display or not, so that a file of the user's that bore such a
  // name never goes without a word.
  void RetireRestes() {
    for (const std::string& nom : restes) {
      std::string chemin;
      if (joint_chemin(chemin, vers, nom) && UnlinkFile(chemin.c_str()))
        MainConsole.Print(
            Texte("reste d'une copie interrompue supprimé : %s\n", "leftover of an interrupted copy removed: %s\n"),
            chemin.c_str());
    }
  }

  void NoteNomsEcrits() {
    for (deffic* e = source.premier(); e != nullptr; e = e->suivant)
      if (e->copier) nomsEcrits.insert(NomDestination(*e));
  }

  // Once the entry's current copy is in place. On a compressed destination a copy that
  // stays is said, with the system's reason: it would be one more copy of the name.
  void RetirePerimes(deffic& e) {
    auto retire = [this](const std::string& nom) {
      std::string chemin;
      if (nomsEcrits.count(nom) != 0 || !joint_chemin(chemin, vers, nom)) return;
      if (UnlinkFile(chemin.c_str()) || !versCompresse || IoLastError() == IoNotFound) return;
      destruction_impossible(chemin);
      resultat = false;
    };
    auto [debut, fin] = perimesDe.equal_range(&e);
    for (auto it = debut; it != fin; ++it) retire(it->second->nom_stocke);
    // A save leaves one stored copy per name; a verification only reads.
    if (o->Action != 0) return;
    auto [autres, finAutres] = autresCopiesDe.equal_range(&e);
    for (auto it = autres; it != finAutres; ++it) retire(it->second);
  }

  // True when the entry's stale stored copies may go: it was not to be copied, or its
  // copy is in place.
  bool Copie(deffic& e) {
    std::string destination, depuis;
    if ((versCompresse && !NomStockable(e.nom_stocke)) || !joint_chemin(destination, vers, NomDestination(e)) ||
        !joint_chemin(depuis, de, e.compresse ? e.nom_stocke : e.nom)) {
      resultat = false;
      return false;
    }
    if ((e.copier || e.verifier) && EnCollision(e)) {
      resultat = false;
      return false;
    }
    if (DialMain != nullptr) {
      std::uint64_t taille = static_cast<std::uint64_t>(e.taille);
      DialMain->AjouteOctets(o->Synchronisation ? taille / 2 : taille);
    }
    bool enPlace = true;
    // The name is written now: where it stands it is the folder's own.
    if (e.copier && !groupes.empty()) surDisque.insert(NomDestination(e));
    if (e.copier) {
      if (!o->Reduit) {
        const char* marque = e.nouveau ? "+   %s\n" : e.casse ? "~   %s\n" : "=   %s\n";
        MainConsole.Print(marque, destination.c_str());
      }
      bool copie;
      if (e.compresse && !versCompresse) {
        // A plain target of another case is another file here: give it the copy's case
        // first, so the restore replaces it instead of writing beside it.
        if (e.casse) RenommeCasse(e, destination);
        copie = CopiesCompressees->DecompressFile(MethodeCompression, depuis.c_str(), destination.c_str(), &e);
        if (o->ResetReadOnly) SetFileAttributesA(destination.c_str(), 0);
      } else if (versCompresse) {
        copie = CopiesCompressees->CompressFile(MethodeCompression, depuis.c_str(), destination.c_str(), &e);
      } else {
        if (e.casse) RenommeCasse(e, destination);
        copie = CopyFileDated(depuis.c_str(), destination.c_str(), &e);
        if (o->ResetReadOnly) SetFileAttributesA(destination.c_str(), 0);
      }
      resultat = copie && resultat;
      enPlace = copie;
      copies = true;
      // Abandoned for an end signal: there is nothing to verify, and the run's "Stop"
      // says why the file is not there.
      if (!copie && o->Stop >= StopImmediat) return enPlace;
    }
    if (e.verifier && (!o->Synchronisation || e.copier)) {
      // Not copied, a destination file of another case keeps its own name.
      auto ancien = ancienNom.find(&e);
      if (!e.copier && ancien != ancienNom.end() && !joint_chemin(destination, vers, ancien->second)) {
        resultat = false;
        return enPlace;
      }
      bool egal = o->Compression && CopiesCompressees != nullptr
                      ? CopiesCompressees->CompareCompressed(MethodeCompression, depuis.c_str(), destination.c_str(),
                                                             &e, versCompresse)
                      : CompareFiles(depuis.c_str(), destination.c_str(), destination.c_str());
      resultat = egal && resultat;
    }
    return enPlace;
  }

  // A stored name longer than the destination's file system holds (the size makes a
  // long name longer) is refused as a path too long is, and said so.
  bool NomStockable(const std::string& nom) {
    if (nomMax == 0) nomMax = IoMaxName(vers);
    if (nom.size() <= nomMax) return true;
    MainConsole.PrintColor(ConsoleRed, Texte("nom trop long, ignoré : %s%s\n", "name too long, skipped: %s%s\n"), vers,
                           nom.c_str());
    return false;
  }

  // The destination file takes the source's letter case. The rename never replaces a
  // file: when it cannot be made, the copy simply writes the source's name.
  void RenommeCasse(deffic& e, const std::string& destination) {
    auto ancien = ancienNom.find(&e);
    std::string chemin;
    if (ancien == ancienNom.end() || !joint_chemin(chemin, vers, ancien->second)) return;
    RenamePath(chemin.c_str(), destination.c_str());
  }
};

}  // namespace

namespace {

struct Garde {
  std::vector<std::pair<std::string, FileId>> sommets;
  bool arretees = false;  // deletions stopped for the rest of the walk
  bool dit = false;
} garde;

}  // namespace

void garde_debut(const char* depuis, const char* vers) {
  garde = Garde();
  OublieDatesNonGardees();
  for (const char* sommet : {depuis, vers}) {
    FileId id;
    if (GetFileId(sommet, id)) garde.sommets.emplace_back(sommet, id);
  }
}

void garde_fin() { garde = Garde(); }

void lecture_echouee() { garde.arretees = true; }

bool suppressions_permises() {
  if (!garde.arretees) {
    for (const auto& [sommet, id] : garde.sommets) {
      FileId maintenant;
      if (GetFileId(sommet.c_str(), maintenant) && maintenant == id) continue;
      MainConsole.PrintColor(ConsoleRed,
                             Texte("le répertoire %s n'est plus celui du début du travail\n",
                                   "the folder %s is no longer the one the run started on\n"),
                             sommet.c_str());
      garde.arretees = true;
      break;
    }
  }
  if (!garde.arretees) return true;
  if (!garde.dit)
    MainConsole.PrintColor(ConsoleRed, "%s",
                           Texte("un côté a manqué en lecture : plus rien n'est supprimé jusqu'à la fin du travail\n",
                                 "a side failed to read: nothing more is deleted until the end of the run\n"));
  garde.dit = true;
  return false;
}

bool copies_compressees_disponibles(const char* dossier) {
  if (CopiesCompressees != nullptr) return true;
  MainConsole.PrintColor(
      ConsoleRed, Texte("copies compressées non prises en charge : %s\n", "compressed copies not supported: %s\n"),
      dossier);
  return false;
}

bool compare_repertoire(const char* de, bool deCompresse, const char* vers, bool versCompresse, const char* masque,
                        const char* exclusions, TOptionsTravail* options) {
  if ((deCompresse || versCompresse) && !copies_compressees_disponibles(versCompresse ? vers : de)) return false;
  Comparaison c(de, deCompresse, vers, versCompresse, options);
  std::string masqueListe = masque;
  std::string stocke = options->Compression ? MasqueStocke(masqueListe) : masqueListe;
  c.ListeSource(deCompresse ? stocke : masqueListe, exclusions);
  c.NoteGroupes();
  if (!c.illisible) c.ListeDestination(versCompresse ? stocke : masqueListe, exclusions);
  if (c.illisible) return false;
  if (!options->Stop) c.resultat = detruit_fichiers(c.suppression, vers, options) && c.resultat;
  if (!options->Stop) c.RetireRestes();
  c.NoteNomsEcrits();
  for (deffic* e = c.source.premier(); e != nullptr && !options->Stop; e = e->suivant)
    if (c.Copie(*e)) c.RetirePerimes(*e);
  // Each copy committed its data; the names it gave are committed once for the folder.
  if (c.copies) CommitFolder(vers);
  return c.resultat;
}

bool detruit_fichiers(liste_fic& liste, const char* dossier, TOptionsTravail* options) {
  bool resultat = true;
  if (options->Detruire == 0 || liste.premier() == nullptr) return resultat;
  if (!suppressions_permises()) return false;
  for (deffic* e = liste.premier(); e != nullptr; e = e->suivant) {
    std::string chemin;
    if (!joint_chemin(chemin, dossier, e->compresse ? e->nom_stocke : e->nom)) continue;
    int reponse = ReponseNon;
    if (options->Detruire == 1)
      reponse = ReponseOui;
    else if (options->Detruire == 2)
      reponse = BatchEnCours != nullptr ? BatchEnCours->Question(chemin.c_str()) : ReponseNon;
    if (reponse == ReponseTous) options->Detruire = 1;
    if (reponse == ReponseAucun) options->Detruire = 0;
    if (reponse != ReponseOui && reponse != ReponseTous) continue;
    if (UnlinkFile(chemin.c_str())) {
      if (!options->Reduit) MainConsole.Print("-   %s\n", chemin.c_str());
      continue;
    }
    destruction_impossible(chemin);
    resultat = false;
  }
  return resultat;
}
