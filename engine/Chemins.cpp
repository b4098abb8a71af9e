#include "engine/Chemins.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "engine/Compare.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Beneath.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Io.h"

std::string raison_echec() {
  switch (IoLastError()) {
    case IoAccessDenied:
      return Texte("accès refusé", "access denied");
    case IoNotFound:
    case IoPathNotFound:
      return Texte("non trouvé", "not found");
    case IoDiskFull:
      return Texte("disque plein", "disk full");
    case IoNameTooLong:
      return Texte("nom trop long", "name too long");
    case IoNotEmpty:
      return Texte("répertoire non vide", "folder not empty");
    case IoNoMemory:
      return Texte("mémoire insuffisante", "out of memory");
    case IoLinkNotFollowed:
      return Texte("lien symbolique non suivi", "symbolic link not followed");
    default:
      return SystemErrorText(IoLastErrno(), Francais);
  }
}

void rouge_chemin(const char* francais, const char* anglais, const char* chemin) {
  MainConsole.PrintColor(ConsoleRed, Texte(francais, anglais), chemin);
}

void rouge_raison(const char* francais, const char* anglais, const char* chemin) {
  MainConsole.PrintColor(ConsoleRed, Texte(francais, anglais), chemin, raison_echec().c_str());
}

void destruction_impossible(const std::string& chemin) {
  MainConsole.PrintColor(ConsoleRed, Texte("destruction impossible de %s : %s\n", "delete not possible on %s: %s\n"),
                         chemin.c_str(), raison_echec().c_str());
}

void repertoire_illisible(const std::string& dossier) {
  MainConsole.PrintColor(ConsoleRed,
                         Texte("impossible de lire le répertoire %s : %s\n", "unable to read the folder %s: %s\n"),
                         dossier.c_str(), raison_echec().c_str());
}

namespace {

std::atomic<unsigned> LiensNonSuivis{0};
thread_local std::string DernierLien;

std::string SansSeparateurFinal(const char* chemin) {
  std::string c(chemin);
  while (c.size() > 1 && c.back() == '/') c.pop_back();
  return c;
}

}  // namespace

void lien_non_suivi(const char* chemin) {
  ++LiensNonSuivis;
  std::string c = SansSeparateurFinal(chemin);
  if (c == DernierLien) return;
  DernierLien = c;
  MainConsole.PrintColor(ConsoleRed, Texte("lien symbolique non suivi : %s\n", "symbolic link not followed: %s\n"),
                         chemin);
}

bool restreint_droits(const std::string& copie, std::uint32_t source, std::uint32_t garde, bool reduit) {
  bool restreint = false;
  if (!NarrowPermissions(copie.c_str(), source | garde, restreint)) {
    // A copy that a failed rename left under another name is narrowed at the next run.
    if (IoLastError() == IoNotFound) return true;
    rouge_raison("impossible de restreindre les droits de %s : %s\n", "unable to narrow the permissions of %s: %s\n",
                 copie.c_str());
    return false;
  }
  if (restreint && !reduit)
    MainConsole.Print(Texte("droits restreints %s\n", "permissions narrowed %s\n"), copie.c_str());
  return true;
}

unsigned liens_non_suivis() { return LiensNonSuivis.load(); }

void oublie_dernier_lien() { DernierLien.clear(); }

bool dossier_disparu(const char* dossier) {
  // Its path leads elsewhere now: said, and nothing more is deleted.
  if (IoTopFolderMoved(dossier)) {
    suppressions_permises();
    IoSetErrno(ENOENT);
    return true;
  }
  DWORD attributs = GetFileAttributesA(dossier);
  if (attributs == FaInvalid) return IoLastError() == IoNotFound || IoLastError() == IoPathNotFound;
  if (attributs & FaDirectory) return false;
  IoSetErrno(ENOTDIR);
  return true;
}

bool casse_intenable(const std::string& dossier, const std::vector<std::string>& noms,
                     const std::function<bool(const std::string&)>& tient) {
  std::vector<FileId> ids;
  bool collision = false;
  for (const std::string& nom : noms) {
    std::string chemin;
    FileId id;
    if (!joint_chemin(chemin, dossier, nom) || !GetFileId(chemin.c_str(), id)) continue;
    if (!tient(nom) || std::find(ids.begin(), ids.end(), id) != ids.end()) collision = true;
    ids.push_back(id);
  }
  return collision;
}

bool casse_en_collision(const std::string& dossier, const std::vector<std::string>& noms,
                        const std::function<bool(const std::string&)>& tient, std::vector<std::string>& dits) {
  if (!casse_intenable(dossier, noms, tient)) return false;
  collision_dite(dossier, noms, dits, true);
  return true;
}

void collision_dite(const std::string& dossier, const std::vector<std::string>& noms, std::vector<std::string>& dits,
                    bool copie) {
  std::string cle = majuscules(noms.front());
  if (std::find(dits.begin(), dits.end(), cle) != dits.end()) return;
  dits.push_back(cle);
  std::string liste;
  for (const std::string& nom : noms) liste += (liste.empty() ? "" : Texte(" et ", " and ")) + nom;
  const char* texte =
      copie ? Texte("noms qui ne diffèrent que par la casse, que %s ne peut tenir ensemble, non copiés : %s\n",
                    "names that differ only in letter case, which %s cannot hold side by side, not copied: %s\n")
            : Texte("noms qui ne diffèrent que par la casse, que %s ne peut tenir ensemble, non supprimés : %s\n",
                    "names that differ only in letter case, which %s cannot hold side by side, not deleted: %s\n");
  MainConsole.PrintColor(ConsoleRed, texte, dossier.c_str(), liste.c_str());
}

std::string majuscules(const std::string& nom) { return AsciiUpperText(nom); }

bool joint_chemin(std::string& chemin, const std::string& dossier, const std::string& nom) {
  bool separe = dossier.empty() || dossier.back() == '/';
  std::size_t longueur = dossier.size() + (separe ? 0 : 1) + nom.size();
  if (longueur > IoMaxPath) {
    MainConsole.PrintColor(ConsoleRed, Texte("chemin trop long, ignoré : %s%s%s\n", "path too long, skipped: %s%s%s\n"),
                           dossier.c_str(), separe ? "" : "/", nom.c_str());
    return false;
  }
  chemin.reserve(longueur);
  chemin = dossier;
  if (!separe) chemin += '/';
  chemin += nom;
  return true;
}
