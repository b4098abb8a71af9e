#include "resources/Version.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/Version.h"
#include "tests/common/TestEnv.h"

namespace {

struct Attendu {
  std::string productVersion, fileVersion, productName, fileDescription, companyName, legalCopyright, legalTrademarks;
};

void Compare(const TVersion& v, const Attendu& a) {
  EXPECT_EQ(v.ProductVersion, a.productVersion);
  EXPECT_EQ(v.FileVersion, a.fileVersion);
  EXPECT_EQ(v.ProductName, a.productName);
  EXPECT_EQ(v.FileDescription, a.fileDescription);
  EXPECT_EQ(v.CompanyName, a.companyName);
  EXPECT_EQ(v.LegalCopyright, a.legalCopyright);
  EXPECT_EQ(v.LegalTrademarks, a.legalTrademarks);
}

const Attendu Programme = {TARNOVA_VERSION,
                           TARNOVA_VERSION,
                           "Tarnova",
                           "Sauvegarde et Synchronisation de disque",
                           "Vintor",
                           "© 2026 Vintor",
                           "Tarnova est une marque de Vintor"};

TEST(TVersion, TheBuiltProgramCarriesItsTexts) {
  TVersion v;
  v.Lire(std::string(TARNOVA_BINARY_DIR) + "/tarnova");
  ASSERT_NE(v.Donnees, nullptr);
  Compare(v, Programme);
  EXPECT_STREQ(v.NomBase, "tarnova");
}

TEST(TVersion, WithoutAPathItReadsTheRunningProgram) {
  // The suite carries the program's block; a run through PATH names no folder.
  TVersion v;
  // Lire is not called here, so construction alone must have filled the fields.
  Compare(v, Programme);
}

// A file written by the test: its name as the program is named, and its block.
struct Cas {
  const char* description;
  std::string nom;
  std::vector<VersionText> textes;  // no block when empty
  Attendu attendu;
};

void PrintTo(const Cas& c, std::ostream* os) { *os << c.description; }

class VersionFichier : public ::testing::TestWithParam<Cas> {};

TEST_P(VersionFichier, TextsAndBaseName) {
  const Cas& c = GetParam();
  std::string dir = testenv::MakeDir("version");
  // Lire gets the bare relative name below, so the new folder has to be the working folder.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // Split in two because a hex escape takes in every hex digit after it, and the E would become
  // part of the number.
  std::string contenu =
      "\x7f"
      "ELF du programme";
  if (!c.textes.empty()) contenu += VersionImageBytes(c.textes);
  testenv::WriteFile(dir + "/" + c.nom, contenu);
  TVersion v;
  v.Lire(c.nom);
  Compare(v, c.attendu);
  // Donnees follows the presence of a block, not the use of its texts: the en.bin row expects it
  // non-null although none of its texts is taken.
  EXPECT_EQ(v.Donnees == nullptr, c.textes.empty());
}

constexpr const char* PV = "\\StringFileInfo\\040C04E4\\ProductVersion";
constexpr const char* FV = "\\StringFileInfo\\040C04E4\\FileVersion";
constexpr const char* PN = "\\StringFileInfo\\040C04E4\\ProductName";
constexpr const char* FD = "\\StringFileInfo\\040C04E4\\FileDescription";

// An absent or empty ProductName gives way to the file's name, without folders and cut at its
// first dot: x.y.z gives x. A missing FileVersion takes the ProductVersion, but not the reverse:
// FileVersion 1 alone leaves ProductVersion empty.
const Cas Cas_[] = {
    // A name written for the other system is one file name here, backslashes and all.
    {"backslashes_cut_at_the_first_dot", "C:\\Prog\\outil.old.exe", {}, {"", "", "outil", "", "", "", ""}},
    {"forward_slashes", "dir/app.exe", {}, {"", "", "app", "", "", "", ""}},
    {"bare_name", "outil", {}, {"", "", "outil", "", "", "", ""}},
    {"product_version_only_stands_for_the_file_version",
     "v.bin",
     {{PV, "3.1"}, {PN, "Produit"}},
     {"3.1", "3.1", "Produit", "", "", "", ""}},
    {"neither_version", "w.bin", {{FD, "Outil"}}, {"", "", "w", "Outil", "", "", ""}},
    {"an_empty_product_name_gives_the_base_name", "x.y.z", {{PN, ""}, {FV, "1"}}, {"", "1", "x", "", "", "", ""}},
    {"another_language_is_not_read",
     "en.bin",
     {{"\\StringFileInfo\\040904E4\\ProductName", "Tool"}, {"\\StringFileInfo\\040904E4\\FileVersion", "9"}},
     {"", "", "en", "", "", "", ""}},
};

INSTANTIATE_TEST_SUITE_P(Fichiers, VersionFichier, ::testing::ValuesIn(Cas_),
                         [](const auto& info) { return std::string(info.param.description); });

TEST(TVersion, ASecondReadingLeavesNothingOfTheFirst) {
  std::string dir = testenv::MakeDir("version");
  testenv::WriteFile(dir + "/a", VersionImageBytes(std::vector<VersionText>{{PN, "A"}, {FD, "Premier"}}));
  testenv::WriteFile(dir + "/b", "rien");
  TVersion v;
  v.Lire(dir + "/a");
  EXPECT_STREQ(v.FileDescription, "Premier");
  v.Lire(dir + "/b");
  // File b has no block, so Premier must be gone and the product name comes from the file's name.
  Compare(v, {"", "", "b", "", "", "", ""});
  EXPECT_EQ(v.Donnees, nullptr);
}

}  // namespace
