#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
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

// The sanitizer's summary of its suppressions, which it writes on standard error at
// the end of every run of a sanitized build, kept out of what a case reads there.
std::string QuietLeakSummary() {
  const char* v = std::getenv("LSAN_OPTIONS");
  return std::string("LSAN_OPTIONS=") + (v ? std::string(v) + ":" : "") + "print_suppressions=0";
}

// A folder to run in, with a source tree, an empty destination and a configuration
// of one set that saves the one into the other.
struct Unattended : ::testing::Test {
  // Must stay the first member: the three paths below are built from it, and members are
  // initialised in declaration order.
  std::string dir = testenv::MakeDir("run");
  std::string source = dir + "/source";
  std::string destination = dir + "/destination";
  std::string config = dir + "/demo.tnv";

  // The destination has to exist beforehand, because a set whose destination folder is absent is
  // not started and makes the run fail.
  void SetUp() override {
    appsupport::MakeTree(source);
    std::filesystem::create_directories(destination);
  }
  // Call this before RunTarnova. The two flags are independent: journal turns on the .txt log,
  // journalRtf the .rtf one.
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
  // Two logs: midnight came between the runs, and each day has its own.
  if (LogFile(dir, ".txt").empty()) GTEST_SKIP() << "the day changed between the two runs";
  std::string both = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_GT(both.size(), first.size());
}

// One save, then the two other automatic runs on what it left.
TEST_F(Unattended, AfterASaveVerifStopReportsDamageAndRestaureStopBringsBackWhatTheSourceLost) {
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

  std::filesystem::copy_file(source + "/b.txt", destination + "/b.txt");
  std::filesystem::remove(source + "/a.txt");
  std::filesystem::remove_all(source + "/sub");
  r = RunTarnova(dir, {config, "RestaureStop", "nomessage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testenv::ReadFile(source + "/a.txt"), "alpha\n");
  EXPECT_EQ(testenv::ReadFile(source + "/sub/c.txt"), "charlie\n");
}

TEST_F(Unattended, WithoutNomessageAFailureShowsTheEndBoxOnStandardError) {
  Configure(false, false);
  // Nothing was saved beforehand, so the destination is empty and the verification is bound to
  // find differences.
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
  std::string lsan = QuietLeakSummary();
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
  // Built by hand rather than through Configure, since the deletion setting has to be changed
  // before the set is written.
  Set* set = new Set("Demo", source, destination);
  set->Detruit(2);
  appsupport::WriteConfiguration(config, {set}, false, false);
  // This file exists only in the destination, which makes it the candidate for deletion.
  testenv::WriteFile(destination + "/vieux.txt", "old");
  auto r = RunTarnova(dir, {config, "StartStop", "nomessage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testenv::Exists(destination + "/vieux.txt"));
  // The file is named on standard error even though "nomessage" was given.
  EXPECT_NE(r.err.find(destination + "/vieux.txt"), std::string::npos) << r.err;
  EXPECT_TRUE(testenv::Exists(destination + "/a.txt"));
}

// Started with its standard streams closed (a scheduler's "<&- >&- 2>&-"), the run still
// says nothing into its own files: the unattended deletion question's "no", written on
// standard error, neither stops the run nor reaches a log, and every set runs.
TEST_F(Unattended, ClosedStandardStreamsTakeNothingTheRunWrites) {
  std::string second = dir + "/second";
  appsupport::MakeTree(second + "/source");
  std::filesystem::create_directories(second + "/destination");
  Set* asking = new Set("Demo", source, destination);
  asking->Detruit(2);
  appsupport::WriteConfiguration(config, {asking, new Set("Second", second + "/source", second + "/destination")}, true,
                                 false);
  testenv::WriteFile(destination + "/vieux.txt", "old");
  auto r = RunTarnova(dir,
                      {"-c", "exec \"$0\" \"$@\" <&- >&- 2>&-", std::string(TARNOVA_BINARY_DIR) + "/tarnova", config,
                       "StartStop", "nomessage"},
                      {}, "", "/bin/sh");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(testenv::Exists(destination + "/vieux.txt"));
  EXPECT_EQ(testenv::ReadFile(second + "/destination/a.txt"), "alpha\n");
  std::string log = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_EQ(log.find("Stop"), std::string::npos) << log;
  EXPECT_EQ(log.find("n'existe plus"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - std::string("Fin des sauvegardes\n").size()), "Fin des sauvegardes\n") << log;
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

// A nightly job whose disk is not mounted must not look fine: the other sets run, and
// the run ends with failure.
TEST_F(Unattended, ASetThatIsNotStartedEndsTheRunWithFailure) {
  appsupport::WriteConfiguration(
      config, {new Set("Demo", source, destination), new Set("Disque", source, dir + "/unmounted")}, true, false);
  auto r = RunTarnova(dir, {config, "StartStop", "nomessage"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(testenv::ReadFile(destination + "/a.txt"), "alpha\n");
  std::string log = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_NE(log.find("Sauvegarde Disque non lancée : répertoire destination inexistant\n"), std::string::npos) << log;
  // The absent folder must not be created either: under an unmounted mount point, the copy would
  // land on the wrong disk.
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

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the structure.
void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds only GetParam. TestWithParam would bring in a second ::testing::Test
// base beside the fixture's.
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

TEST_F(Unattended, StartDownCallsTheShutdownCommandAfterItsWait) {
  Configure(false, false);
  auto r = RunTarnova(dir, {config, "StartDown", "nomessage"}, {"TARNOVA_SHUTDOWN_DELAY_MS=50"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testenv::Exists(destination + "/a.txt"));
  // Exact equality means the command was recorded once, not merely at least once.
  EXPECT_EQ(testenv::ReadFile(testenv::ShutdownRecord()), "shutdown \n");
}

// The colour log is written just before the wait that precedes the shutdown: a signal
// sent once it is whole comes during that wait, which it ends, and cancels the shutdown.
TEST_F(Unattended, AnEndSignalDuringStartDownsWaitCancelsTheShutdown) {
  Configure(true, true);
  auto r =
      RunTarnova(dir, {config, "StartDown", "nomessage"}, {"TARNOVA_SHUTDOWN_DELAY_MS=600000"}, "", "", [&](pid_t pid) {
        EXPECT_TRUE(testenv::PollUntil(
            [&] {
              std::string rtf = LogFile(dir, ".rtf");
              return !rtf.empty() && testenv::ReadFile(rtf).ends_with("}\n");
            },
            60000));
        ::kill(pid, SIGTERM);
      });
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(testenv::ReadFile(testenv::ShutdownRecord()), "");
}

TEST_F(Unattended, ARefusedShutdownIsSaidAndTheProgramStillEnds) {
  Configure(true, false);
  // The standard command "false" does nothing and exits with 1, which plays the refusal. The save
  // itself went well, so the status stays 0.
  auto r = RunTarnova(dir, {config, "startdown"}, {"TARNOVA_SHUTDOWN_DELAY_MS=0", "TARNOVA_SHUTDOWN_COMMAND=false"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testenv::ReadFile(testenv::ShutdownRecord()), "");
  std::string log = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_EQ(log.substr(log.size() - std::string("exit refusé\n").size()), "exit refusé\n") << log;
}

TEST_F(Unattended, PrintHandsBothLogsToThePrintCommandAndWaitsForIt) {
  Configure(true, true);
  std::string record = dir + "/printed.txt";
  std::string tool = dir + "/print.sh";
  testenv::WriteFile(tool, "#!/bin/sh\nshift\necho \"$1\" >> '" + record + "'\n");
  chmod(tool.c_str(), 0700);
  auto r = RunTarnova(dir, {config, "StartStop", "print"}, {"TARNOVA_PRINT_COMMAND=" + tool, QuietLeakSummary()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Printing is the run's last step: both are printed when the program has ended.
  std::string printed = testenv::ReadFile(record);
  EXPECT_NE(printed.find("journaux/tnv"), std::string::npos) << printed;
  EXPECT_NE(printed.find(".txt\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(".rtf\n"), std::string::npos) << printed;
}

// A printer command that fails (as lp does with no printer set up) and none at all on
// the PATH: said for each log, in red in the console and on standard error, with the
// command's status and first line or the system's reason, and the run fails.
struct FailedPrinting {
  const char* name;
  const char* tool;  // the script of the lp on the test's own PATH; null for none
  const char* said;
};
void PrintTo(const FailedPrinting& f, std::ostream* os) { *os << f.name; }
struct PrintingFails : Unattended, ::testing::WithParamInterface<FailedPrinting> {};

TEST_P(PrintingFails, IsSaidForEachLogAndFailsTheRun) {
  const FailedPrinting& c = GetParam();
  Configure(true, true);
  std::string bin = testenv::MakeDir("bin");
  if (c.tool) {
    testenv::WriteFile(bin + "/lp", c.tool);
    chmod((bin + "/lp").c_str(), 0700);
  }
  auto r = RunTarnova(dir, {config, "StartStop", "print"}, {"PATH=" + bin, "TARNOVA_PRINT_COMMAND"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::string txt = LogFile(dir, ".txt"), rtf = LogFile(dir, ".rtf");
  ASSERT_NE(txt, "");
  ASSERT_NE(rtf, "");
  for (const std::string& log : {txt, rtf}) {
    std::string line = "Impossible d'imprimer " + log.substr(dir.size() + 1) + " : lp " + c.said;
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  }
  // The text log was printed while it was still written: its own failure is in it.
  std::string log = testenv::ReadFile(txt);
  EXPECT_NE(log.find("Impossible d'imprimer journaux/tnv"), std::string::npos) << log;
  EXPECT_EQ(log.find("Impossible d'ouvrir"), std::string::npos) << log;
}

const FailedPrinting kFailedPrinting[] = {
    {"AnLpThatFails", "#!/bin/sh\necho 'lp: No destinations added.' >&2\nexit 1\n",
     "a échoué (status 1) : lp: No destinations added.\n"},
    {"NoLpOnThePath", nullptr, "n'a pas pu être lancé (No such file or directory)\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, PrintingFails, ::testing::ValuesIn(kFailedPrinting),
                         [](const auto& info) { return std::string(info.param.name); });

// A printer command that hangs does not keep a program asked to end: the signal gives
// the printing up (the command is sent SIGTERM), the colour log is not printed, and the
// run ends with status 1.
TEST_F(Unattended, AnEndSignalWhilePrintingGivesThePrintingUp) {
  Configure(true, true);
  std::string bin = testenv::MakeDir("bin");
  std::string started = dir + "/started", ended = dir + "/ended";
  testenv::WriteFile(bin + "/lp", "#!/bin/sh\ntrap 'kill $!; echo TERM >> " + ended +
                                      "; exit 143' TERM\necho \"$2\" >> " + started + "\nsleep 30 &\nwait $!\n");
  chmod((bin + "/lp").c_str(), 0700);
  auto r = RunTarnova(dir, {config, "StartStop", "print"}, {"PATH=" + bin + ":/usr/bin:/bin", "TARNOVA_PRINT_COMMAND"},
                      "", "", [&](pid_t pid) {
                        EXPECT_TRUE(testenv::PollUntil([&] { return testenv::Exists(started); }, 60000));
                        ::kill(pid, SIGTERM);
                      });
  EXPECT_EQ(r.status, 1) << r.err;
  ASSERT_TRUE(testenv::PollUntil([&] { return testenv::Exists(ended); }));
  EXPECT_EQ(testenv::ReadFile(ended), "TERM\n");
  std::string printed = testenv::ReadFile(started);
  EXPECT_NE(printed.find(".txt\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find(".rtf"), std::string::npos) << printed;
  std::string rtf = testenv::ReadFile(LogFile(dir, ".rtf"));
  EXPECT_EQ(rtf.substr(rtf.find_last_not_of('\n')), "}\n");
}

// Starts without a display that nobody sees: a start that would open the window, and
// one whose display cannot be reached, end at once with status 2 and say why; an
// automatic run with a display out of reach runs without a window and says so once.
TEST_F(Unattended, WithoutADisplayOnlyAnAutomaticRunStarts) {
  Configure(true, false);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {config}, {config, "start"}, {config, "nosuchword"}}) {
    auto r = RunTarnova(dir, args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("tarnova: the window needs a display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tarnova CONFIGURATION StartStop|VerifStop|RestaureStop|StartDown"), std::string::npos);
  }
  EXPECT_EQ(LogFile(dir, ".txt"), "");  // nothing ran
}

TEST_F(Unattended, ADisplayOutOfReachRunsAnAutomaticRunWithoutAWindowAndRefusesTheWindow) {
  Configure(true, false);
  // No server listens on display 97 of this machine: the socket is not there.
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X97"));
  auto r = RunTarnova(dir, {config, "StartStop", "nomessage"}, {"DISPLAY=:97", QuietLeakSummary()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "tarnova: cannot reach the display :97; the run goes on without a window\n");
  EXPECT_EQ(testenv::ReadFile(destination + "/a.txt"), "alpha\n");
  auto w = RunTarnova(dir, {config}, {"DISPLAY=:97", QuietLeakSummary()});
  EXPECT_EQ(w.status, 2) << w.err;
  EXPECT_EQ(w.err, "tarnova: cannot reach the display :97; the window cannot open\n");
  // A Wayland display alone is named as such.
  auto wayland =
      RunTarnova(dir, {config, "StartStop", "nomessage"}, {"WAYLAND_DISPLAY=wayland-97", QuietLeakSummary()});
  EXPECT_EQ(wayland.status, 0) << wayland.err;
  EXPECT_EQ(wayland.err, "tarnova: cannot reach the display wayland-97; the run goes on without a window\n");
}

// A signal that would end the program during the copy of a large file acts as Stop:
// the copy is abandoned and its temporary removed, the end line is red with "Stop",
// both logs are whole, and the program ends with status 1.
// The same in the window, with a run that the word "start" began and a person could
// follow (the window answered, as the suites answer it, on the offscreen platform).
struct Ending {
  const char* name;
  int signal;
  const char* word;
  std::vector<std::string> env;
  bool compressed = false;
  // A restore of the large file, from the destination into an empty source.
  bool restore = false;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
struct EndSignal : Unattended, ::testing::WithParamInterface<Ending> {};

TEST_P(EndSignal, DuringACopyActsAsStopAndEndsWithFailure) {
  const Ending& c = GetParam();
  const std::string& from = c.restore ? destination : source;
  const std::string& to = c.restore ? source : destination;
  std::filesystem::remove_all(source);
  std::filesystem::create_directories(source);
  {
    // Sparse: quick to make, while its copy writes every byte.
    int fd = ::open((from + "/big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{4} << 30), 0);
    ::close(fd);
  }
  auto* set = new Set("Demo", source, destination);
  if (c.compressed) set->Compresse();
  appsupport::WriteConfiguration(config, {set}, true, true);
  bool seen = false;
  auto r = RunTarnova(dir, {config, c.word, "nomessage"}, c.env, "", "", [&](pid_t pid) {
    // The copy's temporary beside its destination: the copy is under way.
    seen = testenv::PollUntil(
        [&] {
          for (const auto& e : std::filesystem::directory_iterator(to))
            if (e.path().filename() != "big.bin") return true;
          return false;
        },
        60000);
    ::kill(pid, c.signal);
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(r.status, 1) << r.err;
  // The copy was abandoned: neither its temporary nor a copy cut short is there.
  for (const auto& e : std::filesystem::directory_iterator(to)) ADD_FAILURE() << e.path();
  std::string log = testenv::ReadFile(LogFile(dir, ".txt"));
  EXPECT_NE(log.find("Stop\n"), std::string::npos) << log;
  for (const char* failure : {"erreur", "inexistant", "<>"})
    EXPECT_EQ(log.find(failure), std::string::npos) << "abandoned on purpose, not failed: " << log;
  const std::string end = c.restore ? "Fin des restauration\n" : "Fin des sauvegardes\n";
  EXPECT_EQ(log.substr(log.size() - end.size()), end) << log;
  std::string rtf = testenv::ReadFile(LogFile(dir, ".rtf"));
  EXPECT_NE(rtf.find("Stop"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.substr(rtf.find_last_not_of('\n')), "}\n");
}

const Ending kEndings[] = {
    {"Term", SIGTERM, "StartStop", {}},
    {"Int", SIGINT, "StartStop", {}},
    {"Hup", SIGHUP, "StartStop", {}},
    {"TermInTheWindow", SIGTERM, "start", {"QT_QPA_PLATFORM=offscreen", "TARNOVA_OFFSCREEN_ANSWERED=1"}},
    {"TermDuringACompressedCopy", SIGTERM, "StartStop", {}, true},
    {"TermDuringARestore", SIGTERM, "RestaureStop", {}, false, true},
};
INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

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
