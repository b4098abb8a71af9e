#include "engine/deffic.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/console.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Find.h"

deffic* fic_libres = nullptr;

namespace {

int g_failAllocations = 0;

deffic* NouvelleEntree(bool compresse) {
  if (g_failAllocations > 0) {
    --g_failAllocations;
    return nullptr;
  }
  return new (std::nothrow) deffic(compresse);
}

int Hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::int64_t LitHexa(const char* p) {
  std::uint64_t value = 0;
  constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Saturates instead of overflowing: once another digit would pass the int64 maximum, value
  // sticks there. Reading stops at the first character that is not a hex digit, so no digits gives
  // 0.
  for (int d; (d = Hexa(*p)) >= 0; ++p) value = value > (limit >> 4) ? limit : (value << 4) | unsigned(d);
  return static_cast<std::int64_t>(value);
}

std::string EnHexa(std::uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  char buffer[17];
  int i = 16;
  buffer[i] = '\0';
  do {
    buffer[--i] = digits[value & 15];
    value >>= 4;
  } while (value != 0);
  return std::string(buffer + i);
}

// One mask, from m up to "," or the end of the text.
bool UnMasque(const char* nom, const char* m) {
  const char* dernierPoint = std::strrchr(nom, '.');
  const char* p = nom;
  bool pointVu = false;
  for (;; ++m) {
    switch (*m) {
      case '*':
        if (pointVu) return true;
        // Before the dot, "*" jumps to the name's last dot, or to its end if that dot is absent or
        // already passed by a "?". So "*.txt" on "a.b.txt" resumes at ".txt".
        p = (dernierPoint != nullptr && dernierPoint >= p) ? dernierPoint : nom + std::strlen(nom);
        break;
      case '\0':
      case ',':
        return *p == '\0';
      case '.':
        // A dot in the mask matches the last dot of the name and no other: "a.*" refuses "a.b.c",
        // and a name without a dot fails here.
        if (p != dernierPoint) return false;
        pointVu = true;
        ++p;
        break;
      case '?':
        if (*p == '\0') return false;
        ++p;
        break;
      default:
        if (*p == '\0' || AsciiUpper(*p) != AsciiUpper(*m)) return false;
        ++p;
        break;
    }
  }
}

bool DateValide(std::uint16_t date) {
  static const int jours[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int jour = date & 31, mois = (date >> 5) & 15, annee = (date >> 9) + 1980;
  // The month must be checked before it indexes jours; a zero date stops here.
  if (mois < 1 || mois > 12 || jour < 1) return false;
  bool bissextile = (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0;
  return jour <= jours[mois - 1] + (mois == 2 && bissextile ? 1 : 0);
}

// Days since a fixed origin in the Gregorian calendar.
long NumeroJour(std::uint16_t date) {
  long y = (date >> 9) + 1980, m = (date >> 5) & 15, d = date & 31;
  // Years are counted from March, which puts the leap day last: 29 February 2024 gives day 8765 of
  // its era and 1 March gives 8766.
  y -= m <= 2;
  long era = y / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// The plain name and size that a stored name was written from. The writer puts "@" and
// the size in hexadecimal just before the extension (the part from the last "."), so
// they are read back from there: the extension of the stored name is the plain name's,
// and the "@" is the last one before it. False when the name is not of that form.
bool LitNomEcrit(const std::string& name, std::string& nom, std::int64_t& taille) {
  std::size_t point = name.rfind('.');
  std::size_t finBase = point == std::string::npos ? name.size() : point;
  std::size_t arobase = finBase == 0 ? std::string::npos : name.rfind('@', finBase - 1);
  if (arobase == std::string::npos || arobase + 1 == finBase) return false;
  for (std::size_t i = arobase + 1; i < finBase; ++i)
    if (Hexa(name[i]) < 0) return false;
  nom = name.substr(0, arobase) + name.substr(finBase);
  taille = LitHexa(name.c_str() + arobase + 1);
  return true;
}

}  // namespace

deffic::deffic(bool compresse) : nouveau(false), copier(false), casse(false), verifier(true), compresse(compresse) {}

deffic& deffic::charge(const FindRecord& record) {
  suivant = nullptr;
  const std::string& name = record.Name;
  std::size_t arobase = compresse ? name.rfind('@') : std::string::npos;
  std::size_t point = name.rfind('.');
  std::string extension = point == std::string::npos ? std::string() : name.substr(point);
  if (arobase != std::string::npos) {
    // A name that no copy wrote keeps the plain reading: up to its last "@", then its
    // extension, with the size that follows that "@".
    if (!LitNomEcrit(name, nom, taille)) {
      nom = name.substr(0, arobase) + extension;
      taille = LitHexa(name.c_str() + arobase + 1);
    }
    nom_stocke = name;
    taille_stockee = record.Size;
  } else {
    compresse = false;
    nom = name;
    taille = record.Size;
    nom_stocke = name.substr(0, point) + "@" + EnHexa(static_cast<std::uint64_t>(taille)) + extension;
  }
  date = record.Date;
  heure = record.Time;
  attributs = record.Attributes;
  mode = record.Mode;
  nouveau = copier = casse = false;
  verifier = true;
  return *this;
}

liste_fic::~liste_fic() {
  if (tete != nullptr) {
    // Splices the whole chain in one step, whatever its length; the tail must be linked before the
    // pool's head moves.
    queue->suivant = fic_libres;
    fic_libres = tete;
  }
  tete = queue = nullptr;
}

bool liste_fic::ajoute(const FindRecord& record) {
  if (fic_libres == nullptr) {
    fic_libres = NouvelleEntree(compressee);
    if (fic_libres == nullptr) {
      MainConsole.PrintColor(ConsoleRed, "memoire insuffisante\n");
      return false;
    }
  }
  deffic* entree = fic_libres;
  // Taken off the pool before suivant is cleared below, or the remaining free nodes would be lost.
  fic_libres = entree->suivant;
  if (queue != nullptr)
    queue->suivant = entree;
  else
    tete = entree;
  queue = entree;
  entree->suivant = nullptr;
  // Set again before charge, which reads it and clears it for a name without "@".
  entree->compresse = compressee;
  entree->charge(record);
  return true;
}

bool masque_ok(const char* nom, const char* masques) {
  for (const char* m = masques;;) {
    if (UnMasque(nom, m)) return true;
    const char* virgule = std::strchr(m, ',');
    if (virgule == nullptr) return false;
    m = virgule + 1;
  }
}

bool meme_heure(const TOptionsTravail* options, std::uint16_t dateA, std::uint16_t heureA, std::uint16_t dateB,
                std::uint16_t heureB) {
  // Minutes and two-second units must agree exactly; the tolerance covers whole hours.
  if ((heureA & 0x7FF) != (heureB & 0x7FF)) return false;
  int dh = (heureA >> 11) - (heureB >> 11);
  bool uneHeure = options->UneHeure != 0;
  if (dateA == dateB) return dh == 0 || (uneHeure && (dh == 1 || dh == -1));
  if (!uneHeure || !DateValide(dateA) || !DateValide(dateB)) return false;
  long dd = NumeroJour(dateA) - NumeroJour(dateB);
  // One hour apart across midnight: 00:30 against 23:30 the day before gives dd 1 and dh -23.
  return (dd == 1 && dh == -23) || (dd == -1 && dh == 23);
}

// The count is used up by new allocations only; an entry reused from the pool still succeeds.
void FailEntryAllocationsForTesting(int count) { g_failAllocations = count; }
