#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/AppSupport.h"
#include "tests/common/Poll.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TestEnv.h"
#include "tests/common/Unprivileged.h"

namespace {

using appsupport::LogFile;
using appsupport::RunTarnova;
using appsupport::Set;

// A folder to run in, with a source tree, an empty destination and a configuration
// of one set that saves the one into the other.
struct Unattended : ::testing::Test {
  std::string dir = testenv::MakeDir("run");
  std::string source = dir + "/source";
  std::string destination = dir + "/destination";
  std::string config = dir + "/demo.tnv";

  void SetUp() override {
    appsupport::MakeTree(source);
    std::filesystem::create_directories(destination);
  }
  void Configure(bool journal, bool journalRtf) {
    appsupport::WriteConfiguration(config, {new Set("Demo", source, destination)}, journal, journalRtf);
  }
};

TEST_F(Unattended, StartStopSavesWritesTheTextLogAndASecondRunOfTheDayAppendsToIt) {
  Configure(true, false);
  // The command word in any case.
  auto r = RunTarnova(dir, {config, "startstop", "nomessage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testenv::ReadFile(destination + "/a.txt"), "alpha\n");
  EXPECT_EQ(testenv::ReadFile(destination + "/sub/c.txt"), "charlie\n");
  std::string log = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_NE(log.find("Sauvegarde Demo de " + source + "/ vers " + destination + "/\n"), std::string::npos) << log;
  EXPECT_NE(log.find("+   "), std::string::npos) << log;
  EXPECT_NE(log.find("a.txt"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - std::string("Fin des sauvegardes\n").size()), "Fin des sauvegardes\n");
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_EQ(LogFile(dir, ".rtf"), "");  // the colour log is off

  std::string first = log;
  ASSERT_EQ(RunTarnova(dir, {config, "STARTSTOP"}).status, 0);
  std::string both = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_GT(both.size(), first.size());
}

TEST_F(Unattended, VerifStopAfterDamageReportsItAndExitsWithFailure) {
  Configure(true, true);
  ASSERT_EQ(RunTarnova(dir, {config, "StartStop", "nomessage"}).status, 0);
  std::filesystem::remove(destination + "/b.txt");
  std::filesystem::remove_all(dir + "/journaux");
  auto r = RunTarnova(dir, {config, "VerifStop", "nomessage"});
  EXPECT_EQ(r.status, 1);
  std::string log = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_NE(log.find("b.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("Fin des vérifications\n"), std::string::npos) << log;
  // "nomessage": no end-of-operation box, not even on standard error.
  EXPECT_EQ(r.err.find("Veuillez analyser"), std::string::npos) << r.err;
  // The colour log holds the end line in red.
  std::string rtf = testenv::ReadFile(LogFile(dir, ".rtf"));
  EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
}

TEST_F(Unattended, WithoutNomessageAFailureShowsTheEndBoxOnStandardError) {
  Configure(false, false);
  auto r = RunTarnova(dir, {config, "VerifStop"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Veuillez analyser les résultats: Opération terminée avec des messages"), std::string::npos)
      << r.err;
}

TEST_F(Unattended, AnOffscreenPlatformNamedByTheCallerNeverWaitsOnAWindow) {
  Configure(false, false);
  auto r = RunTarnova(dir, {config, "VerifStop"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Veuillez analyser les résultats: Opération terminée avec des messages"), std::string::npos)
      << r.err;
}

// What cron mails is what the run wrote: nothing, when all went well. The sanitizers'
// own summary is kept out of the way.
TEST_F(Unattended, ASuccessfulRunWritesNothingOnEitherStream) {
  Configure(true, true);
  std::string lsan = "LSAN_OPTIONS=print_suppressions=0";
  if (const char* v = std::getenv("LSAN_OPTIONS")) lsan = std::string("LSAN_OPTIONS=") + v + ":print_suppressions=0";
  for (std::vector<std::string> env :
       {std::vector<std::string>{}, std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"}}) {
    env.push_back("XDG_RUNTIME_DIR");
    env.push_back(lsan);
    auto r = RunTarnova(dir, {config, "StartStop"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(testenv::Exists(destination + "/a.txt"));
}

TEST_F(Unattended, WithNobodyToAskTheDeletionQuestionAnswersNo) {
  Set* set = new Set("Demo", source, destination);
  set->Detruit(2);
  appsupport::WriteConfiguration(config, {set}, false, false);
  testenv::WriteFile(destination + "/vieux.txt", "old");
  auto r = RunTarnova(dir, {config, "StartStop", "nomessage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testenv::Exists(destination + "/vieux.txt"));
  EXPECT_NE(r.err.find(destination + "/vieux.txt"), std::string::npos) << r.err;
  EXPECT_TRUE(testenv::Exists(destination + "/a.txt"));
}

// A nightly job whose disk is not mounted must not look fine: the other sets run, and
// the run ends with failure.
// A file name is bytes: one that is no valid UTF-8 (a legal name) is used as given,
// and remembered as given.
TEST_F(Unattended, AConfigurationWhoseNameIsNoUtf8IsUsedAsGiven) {
  const std::string latin = dir + "/caf\xe9.tnv";
  appsupport::WriteConfiguration(latin, {new Set("Demo", source, destination)}, true, false);
  auto r = RunTarnova(dir, {latin, "StartStop", "nomessage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testenv::ReadFile(destination + "/a.txt"), "alpha\n");
  std::string hive;
  for (const auto& e : std::filesystem::recursive_directory_iterator(testenv::Root() + "/registry"))
    if (e.is_regular_file()) hive += testenv::ReadFile(e.path().string());
  EXPECT_NE(hive.find("caf\xe9.tnv"), std::string::npos) << hive;
  // The next run finds it through the recent list.
  std::filesystem::remove_all(destination);
  std::filesystem::create_directories(destination);
  r = RunTarnova(dir, {latin, "StartStop", "nomessage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testenv::ReadFile(destination + "/a.txt"), "alpha\n");
}

// Programs that a scheduler starts at once each remember their configuration: none
// writes the recent list back over the entries the others stored meanwhile.
TEST_F(Unattended, ProgramsRunAtOnceKeepEachOthersRecentEntries) {
  constexpr int kPrograms = 6;
  std::vector<std::string> configs, streams;
  for (int i = 0; i < kPrograms; ++i) {
    const std::string own = dir + "/p" + std::to_string(i);
    std::filesystem::create_directories(own);
    configs.push_back(own + ".tnv");
    appsupport::WriteConfiguration(configs.back(), {new Set("Demo", source, own)}, false, false);
    streams.push_back(testenv::MakeDir("streams"));
  }
  std::vector<appsupport::ProcessResult> results(kPrograms);
  std::vector<std::thread> runs;
  for (int i = 0; i < kPrograms; ++i)
    runs.emplace_back([&, i] { results[i] = RunTarnova(dir, {configs[i], "StartStop", "nomessage"}, {}, streams[i]); });
  for (std::thread& run : runs) run.join();
  std::string hive;
  for (const auto& e : std::filesystem::recursive_directory_iterator(testenv::Root() + "/registry"))
    if (e.is_regular_file()) hive += testenv::ReadFile(e.path().string());
  for (int i = 0; i < kPrograms; ++i) {
    EXPECT_EQ(results[i].status, 0) << results[i].err;
    EXPECT_NE(hive.find("=\"" + configs[i] + "\"\n"), std::string::npos) << configs[i] << "\n" << hive;
  }
}

TEST_F(Unattended, ASetThatIsNotStartedEndsTheRunWithFailure) {
  appsupport::WriteConfiguration(
      config, {new Set("Demo", source, destination), new Set("Disque", source, dir + "/unmounted")}, true, false);
  auto r = RunTarnova(dir, {config, "StartStop", "nomessage"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(testenv::ReadFile(destination + "/a.txt"), "alpha\n");
  std::string log = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_NE(log.find("Sauvegarde Disque non lancée : répertoire destination inexistant\n"), std::string::npos) << log;
  EXPECT_FALSE(testenv::Exists(dir + "/unmounted"));
}

// A configuration named with a command word that cannot be read whole runs nothing,
// not even the most recent configuration, says which file and what is wrong, and is
// not remembered as a recent configuration.
struct Unreadable {
  const char* what;
  std::function<void(const std::string& path, const std::string& good)> make;
  const char* reason;
};

void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.what; }

class UnreadableConfiguration : public Unattended, public ::testing::WithParamInterface<Unreadable> {};

// The configuration of the fixture with one byte changed, at an offset from its start
// (from its end when negative).
std::function<void(const std::string&, const std::string&)> Changed(long at, char byte) {
  return [at, byte](const std::string& path, const std::string& good) {
    std::string damaged = good;
    damaged[static_cast<size_t>(at < 0 ? static_cast<long>(good.size()) + at : at)] = byte;
    testenv::WriteFile(path, damaged);
  };
}

TEST_P(UnreadableConfiguration, RunsNothingAndEndsWithFailure) {
  // The most recent configuration, which would save into destination, as the settings
  // hold it; its set deletes the backup copies whose source is gone.
  appsupport::WriteConfiguration(config, {&(new Set("Demo", source, destination))->Detruit(1)}, true, false);
  testenv::WriteFile(std::string(std::getenv("TARNOVA_REGISTRY_DIR")) + "/user.reg",
                     "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vintor\\Tarnova]\n"
                     "\"Emplacement0\"=\"" +
                         config + "\"\n\"TailleHistorique\"=dword:00000001\n");
  testenv::WriteFile(destination + "/kept.txt", "a backup copy whose source is gone\n");

  std::string named = dir + "/named.tnv";
  GetParam().make(named, testenv::ReadFile(config));
  auto r = RunTarnova(dir, {named, "StartStop", "nomessage"});
  EXPECT_EQ(r.status, 1);
  const std::string said =
      "impossible de lire la configuration " + named + " : " + GetParam().reason + " ; rien n'est lancé\n";
  EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
  EXPECT_EQ(testenv::ReadFile(LogFile(dir, ".txt")), said);
  EXPECT_TRUE(testenv::Exists(destination + "/kept.txt")) << "nothing was run";
  std::string hive;
  for (const auto& e : std::filesystem::recursive_directory_iterator(testenv::Root() + "/registry"))
    if (e.is_regular_file()) hive += testenv::ReadFile(e.path().string());
  EXPECT_NE(hive.find("demo.tnv"), std::string::npos) << hive;
  EXPECT_EQ(hive.find("named.tnv"), std::string::npos) << hive;
}

// The fixture's configuration: a header of 14 bytes, then one record whose texts are
// "Demo", the source, the destination, "*.*", "" and "", then its 11 option bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableConfiguration,
    ::testing::Values(
        Unreadable{"missing", [](const std::string&, const std::string&) {}, "non trouvé"},
        Unreadable{"truncated",
                   [](const std::string& path, const std::string& good) {
                     testenv::WriteFile(path, good.substr(0, good.size() - 5));
                   },
                   "sauvegarde 1 sur 1, options coupées par la fin du fichier"},
        Unreadable{
            "header only",
            [](const std::string& path, const std::string& good) { testenv::WriteFile(path, good.substr(0, 14)); },
            "le nombre de sauvegardes (1) ne tient pas dans le fichier"},
        Unreadable{"damaged leading byte", Changed(3, 0x41), "ce n'est pas une configuration"},
        Unreadable{"plain text",
                   [](const std::string& path, const std::string&) {
                     testenv::WriteFile(path, "a note that is no configuration\n");
                   },
                   "ce n'est pas une configuration"},
        Unreadable{"a pipe", [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); },
                   "ce n'est pas un fichier ordinaire"},
        Unreadable{"a folder",
                   [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); },
                   "ce n'est pas un fichier ordinaire"},
        // "*.*" becomes "*\0*", which would match nothing and delete every copy.
        Unreadable{"a NUL in the included mask",
                   [](const std::string& path, const std::string& good) {
                     std::string damaged = good;
                     damaged[damaged.find("\n*.*\n") + 2] = '\0';
                     testenv::WriteFile(path, damaged);
                   },
                   "sauvegarde 1 sur 1, fichiers inclus : contient un octet nul"},
        Unreadable{"an over-long excluded folders line",
                   [](const std::string& path, const std::string& good) {
                     std::string damaged = good;
                     damaged.insert(damaged.size() - 12, std::string(1100, 'x'));
                     testenv::WriteFile(path, damaged);
                   },
                   "sauvegarde 1 sur 1, répertoires exclus : plus de 1021 caractères"},
        Unreadable{"the version flipped to 1", Changed(4, 1), "des octets suivent la dernière sauvegarde"},
        Unreadable{"the count damaged to 0", Changed(10, 0), "des octets suivent la dernière sauvegarde"},
        Unreadable{"zeros past the header",
                   [](const std::string& path, const std::string& good) {
                     testenv::WriteFile(path, std::string(good.size(), '\0'));
                   },
                   "des octets suivent la dernière sauvegarde"}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

TEST_F(Unattended, RestaureStopBringsBackWhatTheSourceLost) {
  Configure(false, false);
  ASSERT_EQ(RunTarnova(dir, {config, "StartStop"}).status, 0);
  std::filesystem::remove(source + "/a.txt");
  std::filesystem::remove_all(source + "/sub");
  auto r = RunTarnova(dir, {config, "RestaureStop", "nomessage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testenv::ReadFile(source + "/a.txt"), "alpha\n");
  EXPECT_EQ(testenv::ReadFile(source + "/sub/c.txt"), "charlie\n");
}

TEST_F(Unattended, StartDownCallsTheShutdownCommandAfterItsWait) {
  Configure(false, false);
  auto r = RunTarnova(dir, {config, "StartDown", "nomessage"}, {"TARNOVA_SHUTDOWN_DELAY_MS=50"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testenv::Exists(destination + "/a.txt"));
  EXPECT_EQ(testenv::ReadFile(testenv::ShutdownRecord()), "shutdown \n");
}

TEST_F(Unattended, ARefusedShutdownIsSaidAndTheProgramStillEnds) {
  Configure(true, false);
  auto r = RunTarnova(dir, {config, "startdown"}, {"TARNOVA_SHUTDOWN_DELAY_MS=0", "TARNOVA_SHUTDOWN_COMMAND=false"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testenv::ReadFile(testenv::ShutdownRecord()), "");
  std::string log = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_EQ(log.substr(log.size() - std::string("exit refusé\n").size()), "exit refusé\n") << log;
}

TEST_F(Unattended, PrintHandsBothLogsToThePrintCommand) {
  Configure(true, true);
  std::string record = dir + "/printed.txt";
  std::string tool = dir + "/print.sh";
  testenv::WriteFile(tool, "#!/bin/sh\nshift\necho \"$1\" >> '" + record + "'\n");
  chmod(tool.c_str(), 0700);
  auto r = RunTarnova(dir, {config, "StartStop", "print"}, {"TARNOVA_PRINT_COMMAND=" + tool});
  EXPECT_EQ(r.status, 0) << r.err;
  // The printer is started without waiting: give it a moment to write.
  std::string printed;
  testenv::PollUntil([&] { return (printed = testenv::ReadFile(record)).find(".rtf") != std::string::npos; }, 2000);
  EXPECT_NE(printed.find("journaux/tnv"), std::string::npos) << printed;
  EXPECT_NE(printed.find(".txt\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(".rtf\n"), std::string::npos) << printed;
}

// Runs the automatic save of run/demo.tnv as the user without privileges, in run, its
// output files in streams: its status and its standard error. Skips the case where that
// user cannot be had or cannot reach the program.
void SaveAsNobody(testenv::Unprivileged& nobody, const std::string& run, const std::vector<std::string>& env,
                  const std::string& streams, int& status, std::string& err) {
  // The built program may lie where the unprivileged user cannot reach it.
  const std::string program = nobody.Reachable(std::string(TARNOVA_BINARY_DIR) + "/tarnova");
  if (program.empty()) GTEST_SKIP() << "the program cannot be copied where the unprivileged user reaches it";
  std::string out;
  TARNOVA_RUN_UNPRIVILEGED(
      nobody,
      [&] {
        auto r = RunTarnova(run, {run + "/demo.tnv", "StartStop", "nomessage"}, env, streams, program);
        return std::to_string(r.status) + "|" + r.err;
      },
      out);
  status = std::stoi(out.substr(0, out.find('|')));
  err = out.substr(out.find('|') + 1);
}

// Permissions decide this case: the settings folder belongs to root and the program runs
// as a user who may not write in it. The run goes on; the loss is said once, naming the
// file and the reason.
TEST(UnattendedUnprivileged, ASettingsFolderThatCannotBeWrittenIsNamedOnceWithTheReason) {
  testenv::Unprivileged nobody;
  const std::string run = nobody.Dir() + "run", registry = nobody.Dir() + "registry";
  const std::string streams = nobody.Dir() + "streams";
  for (const std::string& d : {run, run + "/destination", streams}) {
    std::filesystem::create_directories(d);
    chmod(d.c_str(), 0777);
  }
  std::filesystem::create_directories(registry);
  chmod(registry.c_str(), 0755);
  appsupport::MakeTree(run + "/source");
  appsupport::WriteConfiguration(run + "/demo.tnv", {new Set("Demo", run + "/source", run + "/destination")}, false,
                                 false);
  int status = -1;
  std::string err;
  SaveAsNobody(nobody, run, {"TARNOVA_REGISTRY_DIR=" + registry, "HOME=" + run}, streams, status, err);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(status, 0) << err;
  EXPECT_TRUE(testenv::Exists(run + "/destination/a.txt")) << err;
  size_t first = err.find(registry + "/user.reg");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(registry + "/user.reg", first + 1), std::string::npos) << "said once: " << err;
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
  EXPECT_EQ(err.find("Failed to set data"), std::string::npos) << err;
}

// The logs on a bad day: what cannot be written is said, once, and the run ends with
// failure; nothing blocks and nothing is half left.

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The names today's and tomorrow's text logs take, so that a case run at midnight holds.
std::vector<std::string> TextLogNames(const std::string& folder) {
  std::vector<std::string> names;
  std::time_t now = std::time(nullptr);
  for (std::time_t t : {now, now + 24 * 3600}) {
    std::tm local{};
    localtime_r(&t, &local);
    char n[64];
    std::snprintf(n, sizeof n, "/journaux/tnv%04d%02d%02d.txt", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    names.push_back(folder + n);
  }
  return names;
}

// Both logs on.
struct Logs : Unattended {
  void SetUp() override {
    Unattended::SetUp();
    Configure(true, true);
  }
};

// A pipe where the day's log goes would take the run's lines until it is full and then
// hold the run for good.
TEST_F(Logs, ATextLogThatIsNoRegularFileIsSaidAndPassedOver) {
  std::filesystem::create_directories(dir + "/journaux");
  for (const std::string& name : TextLogNames(dir)) ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  auto r = RunTarnova(dir, {config, "StartStop", "nomessage"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Count(r.err, "impossible d'ouvrir le journal " + dir + "/journaux/tnv"), 1u) << r.err;
  EXPECT_NE(r.err.find("ce n'est pas un fichier ordinaire"), std::string::npos) << r.err;
  EXPECT_TRUE(testenv::Exists(destination + "/a.txt")) << "the save itself ran";
  EXPECT_NE(LogFile(dir, ".rtf"), "") << "the colour log is written";
}

// The program started from a menu entry of a root install runs in a folder it may not
// write in: its logs are lost, and that is said.
TEST(LogsUnprivileged, LogsThatCannotBeWrittenInTheCurrentFolderAreSaidAndFailTheRun) {
  testenv::Unprivileged nobody;
  const std::string run = nobody.Dir() + "run", streams = nobody.Dir() + "streams";
  std::filesystem::create_directories(run + "/destination");
  std::filesystem::create_directories(streams);
  chmod(run.c_str(), 0755);
  chmod((run + "/destination").c_str(), 0777);
  chmod(streams.c_str(), 0777);
  appsupport::MakeTree(run + "/source");
  appsupport::WriteConfiguration(run + "/demo.tnv", {new Set("Demo", run + "/source", run + "/destination")}, true,
                                 true);
  int status = -1;
  std::string err;
  SaveAsNobody(nobody, run, {"HOME=" + streams, "TARNOVA_REGISTRY_DIR=" + streams}, streams, status, err);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(status, 1) << err;
  EXPECT_EQ(Count(err, "impossible d'ouvrir le journal " + run + "/journaux/tnv"), 1u) << err;
  EXPECT_EQ(Count(err, "impossible d'écrire le journal " + run + "/journaux/tnv"), 1u) << err;
  EXPECT_EQ(Count(err, "Permission denied"), 2u) << err;
  EXPECT_TRUE(testenv::Exists(run + "/destination/a.txt"));
}

TEST_F(Logs, AFullDiskUnderTheLogsIsSaidOnceForEachAndLeavesNoHalfColourLog) {
  // Enough lines to fill the small disk several times over.
  for (int i = 0; i < 300; ++i)
    testenv::WriteFile(source + "/many/a-file-with-a-long-name-to-fill-the-log-" + std::to_string(i) + ".txt", "x");
  std::filesystem::create_directories(dir + "/journaux");
  std::string out;
  if (!testenv::OnSmallDisk(
          dir + "/journaux",
          [&] {
            auto r = RunTarnova(dir, {config, "StartStop", "nomessage"});
            std::string rtf = LogFile(dir, ".rtf");
            return std::to_string(r.status) + "|" + (rtf.empty() ? "no rtf" : rtf) + "|" + r.err;
          },
          out)) {
    if (out.rfind("no private mount", 0) == 0) GTEST_SKIP() << out;
    FAIL() << out;
  }
  const std::string err = out.substr(out.find('|', out.find('|') + 1) + 1);
  EXPECT_EQ(out.substr(0, out.find('|')), "1") << out;
  EXPECT_NE(out.find("|no rtf|"), std::string::npos) << "the half-written colour log goes: " << out;
  EXPECT_EQ(Count(err, "impossible d'écrire le journal " + dir + "/journaux/tnv"), 2u) << err;
  EXPECT_EQ(Count(err, "il s'arrête ici"), 1u) << err;
  EXPECT_EQ(Count(err, "No space left on device"), 2u) << err;
  EXPECT_TRUE(testenv::Exists(destination + "/many/a-file-with-a-long-name-to-fill-the-log-299.txt"));
}

// A control character of a file name shows escaped, the same in both logs: an escape
// sequence never reaches the terminal of whoever prints the log, and a line feed in a
// name never makes two lines of one message.
TEST_F(Logs, ControlCharactersOfANameShowEscapedTheSameInBothLogs) {
  testenv::WriteFile(source + "/red\x1b[31m.txt", "r");
  testenv::WriteFile(source + "/two\nlines.txt", "t");
  auto r = RunTarnova(dir, {config, "StartStop", "nomessage"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = testenv::ReadFile(LogFile(dir, ".txt"));
  std::string rtf = testenv::ReadFile(LogFile(dir, ".rtf"));
  EXPECT_NE(text.find("/red\\x1b[31m.txt\n"), std::string::npos) << text;
  EXPECT_NE(text.find("/two\\nlines.txt\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  // The colour log doubles its backslashes, as rich text writes them.
  EXPECT_NE(rtf.find("/red\\\\x1b[31m.txt}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("/two\\\\nlines.txt}"), std::string::npos) << rtf;
}

}  // namespace
