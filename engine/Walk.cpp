#include "engine/Walk.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Chemins.h"
#include "engine/Compare.h"
#include "engine/console.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Beneath.h"
#include "platform/win32/Find.h"
#include "platform/win32/Io.h"

namespace {

constexpr DWORD AttributsGardes = FaReadOnly | FaHidden | FaSystem;

bool PointOuParent(const std::string& nom) { return nom == "." || nom == ".."; }

// How a listing of folders went: every folder listed, one that could not be appended
// left out, or the folder could not be read at all (said in red).
enum class Listage { Complet, Incomplet, Illisible };

template <typename Filtre>
Listage ListeDossiers(liste_fic& liste, const char* motif, Filtre garde) {
  Listage resultat = Listage::Complet;
  FindRecord r;
  for (int rc = FindFirstFolders(motif, 0x16, r); rc == 0; rc = FindNext(r)) {
    if (!(r.Attributes & FaDirectory) || PointOuParent(r.Name) || !garde(r.Name)) continue;
    if (!liste.ajoute(r)) resultat = Listage::Incomplet;
  }
  if (r.Unreadable) {
    std::string m(motif);
    repertoire_illisible(m.substr(0, m.rfind('/') + 1));
    return Listage::Illisible;
  }
  return resultat;
}

Listage ListeTous(liste_fic& liste, const char* motif) {
  return ListeDossiers(liste, motif, [](const std::string&) { return true; });
}

Listage ListeAbsents(liste_fic& liste, const char* motif, const liste_fic& autre) {
  std::unordered_set<std::string> noms;
  for (deffic* e = autre.premier(); e != nullptr; e = e->suivant) noms.insert(majuscules(e->nom));
  return ListeDossiers(liste, motif, [&](const std::string& nom) { return noms.count(majuscules(nom)) == 0; });
}

bool Motif(std::string& motif, const char* dossier) { return joint_chemin(motif, dossier, "*.*"); }

// The names of the list that differ only in letter case from another of it, each with
// all of its group. A listing comes in name order, where such names stand side by side.
std::unordered_map<deffic*, std::vector<std::string>> GroupesDeCasse(const liste_fic& liste) {
  std::unordered_map<deffic*, std::vector<std::string>> groupes;
  std::vector<deffic*> groupe;
  auto ferme = [&] {
    if (groupe.size() > 1) {
      std::vector<std::string> noms;
      for (deffic* e : groupe) noms.push_back(e->nom);
      for (deffic* e : groupe) groupes.emplace(e, noms);
    }
    groupe.clear();
  };
  for (deffic* e = liste.premier(); e != nullptr; e = e->suivant) {
    if (!groupe.empty() && !SameFolded(groupe.back()->nom, e->nom)) ferme();
    groupe.push_back(e);
  }
  ferme();
  return groupes;
}

}  // namespace

bool repertoire_exclu(const char* chemin, const char* repertoires_exclus) {
  std::string prefixe = majuscules(chemin);
  std::string liste(repertoires_exclus);
  for (std::size_t debut = 0; debut <= liste.size();) {
    std::size_t fin = liste.find(',', debut);
    if (fin == std::string::npos) fin = liste.size();
    std::string element = liste.substr(debut, fin - debut);
    if (!element.empty() && prefixe.compare(0, element.size(), majuscules(element)) == 0) return true;
    debut = fin + 1;
  }
  return false;
}

ContenuDossier::ContenuDossier(const char* dossier, const std::unordered_set<std::string>& noms) {
  std::vector<std::string> entrees;
  // A folder that is not there (a verify run makes none) holds nothing.
  lu_ = ListNames(dossier, entrees) || IoLastError() == IoNotFound || IoLastError() == IoPathNotFound;
  for (std::string& n : entrees) {
    if (noms.count(n) == 0) parCasse_.emplace(majuscules(n), n);
    casses_.emplace(majuscules(n), n);
    exact_.insert(std::move(n));
  }
}

std::vector<std::string> ContenuDossier::Casses(const std::string& nom) const {
  std::vector<std::string> autres;
  auto [debut, fin] = casses_.equal_range(majuscules(nom));
  for (auto it = debut; it != fin; ++it)
    if (it->second != nom) autres.push_back(it->second);
  std::sort(autres.begin(), autres.end());
  return autres;
}

bool ContenuDossier::Existe(const std::string& nom, bool& casse, std::string& trouve) {
  casse = false;
  if (exact_.count(nom) != 0) {
    trouve = nom;
    return true;
  }
  auto autre = parCasse_.find(majuscules(nom));
  if (autre == parCasse_.end()) return false;
  trouve = autre->second;
  casse = true;
  parCasse_.erase(autre);  // it now belongs to this name
  return true;
}

ContenuRepertoire contenu_repertoire(const char* dossier) {
  std::vector<std::string> noms;
  if (!ListNames(dossier, noms))
    return IoLastError() == IoNotFound ? ContenuRepertoire::Vide : ContenuRepertoire::Illisible;
  return noms.empty() ? ContenuRepertoire::Vide : ContenuRepertoire::NonVide;
}

namespace {

// The folder and the folders on its way up to the root, by device and inode.
std::vector<FileId> VersLaRacine(const std::string& chemin) {
  std::vector<FileId> ids;
  for (std::string c = chemin;;) {
    FileId id;
    if (GetFileId(c.c_str(), id)) ids.push_back(id);
    std::size_t slash = c.rfind('/');
    if (slash == std::string::npos || c == "/") return ids;
    c = slash == 0 ? std::string("/") : c.substr(0, slash);
  }
}

// The folder, or one of the folders on its way up to the root, is `dossier` itself. The
// text of two paths does not tell: a bind mount shows a folder at a second place.
bool SousLeDossier(const std::string& chemin, const FileId& dossier) {
  std::vector<FileId> ids = VersLaRacine(chemin);
  return std::find(ids.begin(), ids.end(), dossier) != ids.end();
}

// While a walk goes on: the two folders it was given and every folder that holds one.
// None of them can lie below either folder unless a mount shows it there: walked, it
// would copy a tree into itself; deleted as vanished, it would take the source with it.
struct Extremites {
  int profondeur = 0;
  std::vector<FileId> ids;
} extremites;

class Parcours {
 public:
  Parcours(const char* depuis, const char* vers) {
    if (extremites.profondeur++ != 0) return;
    exterieur_ = true;
    liens_ = liens_non_suivis();
    oublie_dernier_lien();
    garde_debut(depuis, vers);
    for (const char* c : {depuis, vers}) {
      std::vector<FileId> ids = VersLaRacine(CanonicalPath(c));
      extremites.ids.insert(extremites.ids.end(), ids.begin(), ids.end());
    }
    // From here every path below either side is reached from the side's own folder,
    // without following a link on the way: whoever may change the tree cannot send the
    // run outside it.
    IoSetLinkRefusedHook(&lien_non_suivi);
    for (const char* c : {depuis, vers}) {
      if (IoEnterTopFolder(c)) {
        entrees_.push_back(c);
      } else {
        // Another user's link on the way to it has been said as such.
        if (IoLastError() != IoLinkNotFollowed) repertoire_illisible(c);
        ouvert_ = false;
      }
    }
  }
  ~Parcours() {
    for (const char* c : entrees_) IoLeaveTopFolder(c);
    if (--extremites.profondeur != 0) return;
    extremites.ids.clear();
    garde_fin();
  }
  Parcours(const Parcours&) = delete;
  Parcours& operator=(const Parcours&) = delete;

  // Both sides could be opened.
  bool Ouvert() const { return ouvert_; }
  // The run as a whole met no link it refused to follow.
  bool SansLienRefuse() const { return !exterieur_ || liens_non_suivis() == liens_; }

 private:
  bool exterieur_ = false;
  bool ouvert_ = true;
  unsigned liens_ = 0;
  std::vector<const char*> entrees_;
};

// Said in red: the folder, met below an end of the walk, is an end or holds one.
bool TientUneExtremite(const std::string& dossier) {
  FileId id;
  if (extremites.ids.empty() || !GetFileId(dossier.c_str(), id) ||
      std::find(extremites.ids.begin(), extremites.ids.end(), id) == extremites.ids.end())
    return false;
  MainConsole.PrintColor(ConsoleRed,
                         Texte("répertoire qui montre la source ou la destination, non parcouru : %s\n",
                               "folder showing the source or the destination, not walked: %s\n"),
                         dossier.c_str());
  return true;
}

}  // namespace

bool repertoires_imbriques(const char* a, const char* b) {
  std::string ca = CanonicalPath(a), cb = CanonicalPath(b);
  FileId ia, ib;
  if (ca.empty() || cb.empty() || ca == cb || !GetFileId(ca.c_str(), ia) || !GetFileId(cb.c_str(), ib) || ia == ib)
    return false;
  auto dans = [](const std::string& dedans, const std::string& dossier) {
    return dossier == "/" || (dedans.size() > dossier.size() && dedans.compare(0, dossier.size(), dossier) == 0 &&
                              dedans[dossier.size()] == '/');
  };
  return dans(ca, cb) || dans(cb, ca) || SousLeDossier(ca, ib) || SousLeDossier(cb, ia);
}

bool traite_sous_repertoires(liste_fic& liste, const char* a, const char* b, const char* masque, const char* exclus,
                             const char* repertoires_exclus, bool sous_repertoires, bool sens) {
  TOptionsTravail& o = options_travail;
  if (liste.premier() == nullptr) return true;
  std::unordered_set<std::string> noms;
  for (deffic* f = liste.premier(); f != nullptr; f = f->suivant) noms.insert(f->nom);
  // What b holds, read once for the whole list rather than searched for each folder.
  ContenuDossier contenu(b, noms);
  if (!contenu.Lu()) {
    repertoire_illisible(b);
    return false;
  }
  bool resultat = true;
  // Folders of a that differ only in case, which b may not be able to hold side by side:
  // walked into one folder there, each would delete what the other put in it.
  std::unordered_map<deffic*, std::vector<std::string>> groupes = GroupesDeCasse(liste);
  std::unordered_set<std::string> faits;
  std::vector<std::string> dits;
  auto tient = [&](const std::string& nom) { return contenu.Tient(nom) || faits.count(nom) != 0; };
  for (deffic* f = liste.premier(); f != nullptr && !o.Stop; f = f->suivant) {
    std::string chemin, sousA, sousB;
    if (!joint_chemin(chemin, b, f->nom) || !joint_chemin(sousA, a, f->nom + "/") ||
        !joint_chemin(sousB, b, f->nom + "/")) {
      resultat = false;
      continue;
    }
    auto groupe = groupes.find(f);
    if (groupe != groupes.end() && casse_en_collision(b, groupe->second, tient, dits)) {
      resultat = false;
      continue;
    }
    // b holds two folders of other cases and none of this one's, where a could hold only
    // one of them (the originals of a restore from a case-blind stick): which of them
    // is a's cannot be told, and renamed and emptied to a's, one would lose what a never
    // held.
    std::vector<std::string> casses = contenu.Casses(f->nom);
    if (!contenu.Tient(f->nom) && casses.size() > 1) {
      std::vector<std::string> tous{f->nom};
      tous.insert(tous.end(), casses.begin(), casses.end());
      if (casse_intenable(a, tous, [&](const std::string& nom) { return noms.count(nom) != 0; })) {
        collision_dite(a, casses, dits, false);
        resultat = false;
        continue;
      }
    }
    bool casse = false;
    std::string trouve;
    bool existe = contenu.Existe(f->nom, casse, trouve);
    // b is written: what a link there points to lies outside the tree, and must not be
    // written or deleted through it.
    std::string lien;
    if (existe && joint_chemin(lien, b, trouve) && IsSymbolicLink(lien.c_str())) {
      lien_non_suivi(lien.c_str());
      resultat = false;
      continue;
    }
    if (TientUneExtremite(sousA) || (!lien.empty() && TientUneExtremite(lien))) {
      resultat = false;
      continue;
    }
    // A verify run changes nothing on either side: the files of a missing folder are
    // reported missing by the verification itself.
    bool verification = o.Action == 2;
    bool nouveau = !existe && !verification;
    if (nouveau) {
      if (!o.Reduit) MainConsole.Print("creation %s\n", chemin.c_str());
      MakeFolderLike(chemin.c_str(), sousA.c_str());
    } else if (existe && casse && !verification) {
      if (!o.Reduit) MainConsole.Print("~ %s\n", chemin.c_str());
      std::string ancien;
      if (joint_chemin(ancien, b, trouve)) RenamePath(ancien.c_str(), chemin.c_str());
    }
    // A folder the user narrowed since it was saved keeps no wider access in the backup.
    if (existe && !verification && o.Action == 0 && !o.Synchronisation)
      resultat = restreint_droits(chemin, f->mode, 0700u, o.Reduit) && resultat;
    // The name is b's now, made or renamed, as far as the folder can hold it.
    if (nouveau || (existe && casse && !verification)) faits.insert(f->nom);
    // Left as it is, a folder of another case is verified under its own name.
    if (verification && existe && casse && !joint_chemin(sousB, b, trouve + "/")) {
      resultat = false;
      continue;
    }
    resultat =
        traite_repertoire(sousA.c_str(), sousB.c_str(), masque, exclus, repertoires_exclus, sous_repertoires, sens) &&
        resultat;
    // Given once the folder is filled: here a read-only folder would refuse the copies
    // made into it.
    if (nouveau && !o.ResetReadOnly && (f->attributs & AttributsGardes) != 0 &&
        !SetFileAttributesA(chemin.c_str(), f->attributs))
      MainConsole.PrintColor(ConsoleRed,
                             Texte("maintient des attributs du catalogue %s impossible\n",
                                   "keep the catalog attributes %s not possible\n"),
                             chemin.c_str());
  }
  return resultat;
}

bool traite_repertoire(const char* depuis, const char* vers, const char* masque, const char* exclus,
                       const char* repertoires_exclus, bool sous_repertoires, bool sens) {
  TOptionsTravail& o = options_travail;
  if (repertoire_exclu(depuis, repertoires_exclus) || repertoire_exclu(vers, repertoires_exclus)) return true;
  Parcours parcours(depuis, vers);
  if (!parcours.Ouvert()) return false;
  if (o.Compression && !copies_compressees_disponibles(sens ? vers : depuis)) return false;
  bool resultat = true;
  liste_fic p, q;
  if (sous_repertoires) {
    std::string motifDe, motifVers;
    if (Motif(motifDe, depuis) && Motif(motifVers, vers)) {
      // A side that cannot be listed would pass for an empty one: everything of the
      // other side would then look vanished. Nothing of this pair is touched.
      Listage de = ListeTous(p, motifDe.c_str());
      // The folder was named by its parent's listing (or is the top folder the run was
      // started on): not found now, it has gone, and is no empty folder.
      if (de != Listage::Illisible && p.premier() == nullptr && dossier_disparu(depuis)) {
        repertoire_illisible(depuis);
        de = Listage::Illisible;
      }
      if (de == Listage::Illisible) {
        lecture_echouee();
        return false;
      }
      Listage absents = ListeAbsents(q, motifVers.c_str(), p);
      if (absents == Listage::Illisible) return false;
      resultat = de == Listage::Complet && absents == Listage::Complet && resultat;
      if (o.Synchronisation) {
        resultat =
            traite_sous_repertoires(q, vers, depuis, masque, exclus, repertoires_exclus, sous_repertoires, !sens) &&
            resultat;
      } else if (o.Detruire != 0 && q.premier() != nullptr && !suppressions_permises()) {
        resultat = false;
      } else if (o.Detruire != 0) {
        // A restore deletes among the originals only what the set saves.
        SelectionSet selection{masque, exclus, repertoires_exclus};
        const SelectionSet* choix = o.Action == 1 ? &selection : nullptr;
        for (deffic* f = q.premier(); f != nullptr && !o.Stop; f = f->suivant) {
          std::string chemin;
          if (joint_chemin(chemin, vers, f->nom)) resultat = detruit_arbre(chemin.c_str(), &o, choix) && resultat;
        }
      }
      resultat = traite_sous_repertoires(p, depuis, vers, masque, exclus, repertoires_exclus, sous_repertoires, sens) &&
                 resultat;
    } else {
      resultat = false;
    }
  }
  bool deCompresse = o.Compression && !sens;
  bool versCompresse = o.Compression && sens;
  resultat = compare_repertoire(depuis, deCompresse, vers, versCompresse, masque, exclus, &o) && resultat;
  if (o.Synchronisation)
    resultat = compare_repertoire(vers, versCompresse, depuis, deCompresse, masque, exclus, &o) && resultat;
  return parcours.SansLienRefuse() && resultat;
}

bool detruit_arbre(const char* dossier, TOptionsTravail* options, const SelectionSet* selection) {
  std::string motif, prefixe;
  if (!Motif(motif, dossier) || !joint_chemin(prefixe, dossier, "")) return false;
  if (prefixe.back() != '/') prefixe += '/';
  // An excluded folder is none of the set's: nothing in it is the set's to delete.
  if (selection != nullptr && repertoire_exclu(prefixe.c_str(), selection->repertoires_exclus)) return true;
  if (TientUneExtremite(prefixe)) return false;
  // Both listings come before any deletion: a folder that cannot be listed loses
  // nothing, neither its own files nor anything below it.
  liste_fic fichiers, dossiers;
  {
    FindRecord r;
    for (int rc = FindFirst(motif.c_str(), 6, r); rc == 0 && !options->Stop; rc = FindNext(r)) {
      if (r.Attributes & FaDirectory) continue;
      // As the comparison of a restore chooses: what the set saves, and never a
      // read-only, hidden or system original.
      if (selection != nullptr && (!PatternTakes(selection->masque, r.Name.c_str()) ||
                                   (*selection->exclus && masque_ok(r.Name.c_str(), selection->exclus)) ||
                                   (r.Attributes & AttributsGardes) != 0))
        continue;
      fichiers.ajoute(r);
    }
    if (r.Unreadable) {
      repertoire_illisible(prefixe);
      return false;
    }
  }
  if (ListeTous(dossiers, motif.c_str()) == Listage::Illisible) return false;
  bool resultat = true;
  if (!options->Stop) resultat = detruit_fichiers(fichiers, prefixe.c_str(), options);
  if (options->Detruire != 0) {
    for (deffic* d = dossiers.premier(); d != nullptr && !options->Stop; d = d->suivant) {
      std::string sous;
      if (joint_chemin(sous, prefixe, d->nom)) resultat = detruit_arbre(sous.c_str(), options, selection) && resultat;
    }
  }
  if (options->Detruire == 0) return resultat;
  // What the set does not save stays, and so does the folder that holds it.
  if (selection != nullptr && contenu_repertoire(dossier) != ContenuRepertoire::Vide) return resultat;
  if (options->Detruire == 0) return resultat;
  // A folder that could not be removed is said in red, but does not fail the run: a file
  // the user chose to keep leaves it in place.
  if (RemoveFolder(dossier)) {
    if (!options->Reduit) MainConsole.Print("-    %s\n", dossier);
    return resultat;
  }
  switch (IoLastError()) {
    case IoAccessDenied:
      MainConsole.PrintColor(ConsoleRed, Texte("rmdir:accès refusé %s\n", "rmdir:acces denied %s\n"), dossier);
      MainConsole.Print("current=%s\n", CurrentFolder().c_str());
      break;
    case IoNotFound:
      MainConsole.PrintColor(ConsoleRed, Texte("rmdir:non trouvé %s\n", "rmdir:not found %s\n"), dossier);
      break;
    default:
      MainConsole.PrintColor(ConsoleRed, Texte("destruction impossible de %s\n", "delete not possible on %s\n"),
                             dossier);
      break;
  }
  return resultat;
}
