// The operation reaches a window only through TFenetreOperation: its thread runs for a
// stand-in as it does for the main window. This suite links none of the main window's
// files, so an operation that reached for the window would not link.

#include "app/Operation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/OuiNonDial.h"
#include "app/batch.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/Threads.h"
#include "tests/app/AppSupport.h"
#include "tests/common/TestEnv.h"

namespace {

// Records, in order, what the operation asked of it; each call comes on the main thread.
class StandInWindow : public TFenetreOperation {
 public:
  explicit StandInWindow(std::vector<std::unique_ptr<appsupport::Set>> sets) : sets_(std::move(sets)) {}
  std::vector<std::string> calls;
  bool offMainThread = false;

  std::unique_ptr<TDefinition> SelectionneSet(int i, bool& fin) override {
    Note("SelectionneSet " + std::to_string(i));
    fin = i >= static_cast<int>(sets_.size());
    if (fin) return nullptr;
    const appsupport::Set* set = sets_[static_cast<size_t>(i)].get();
    return std::make_unique<TDefinition>(set, set->GetNom());
  }
  std::unique_ptr<TDefinition> CopieSelection() override {
    Note("CopieSelection");
    return nullptr;
  }
  void RemetProgression(bool) override { Note("RemetProgression"); }
  bool DemandeRestauration(const std::string& nom) override {
    Note("DemandeRestauration " + nom);
    return false;
  }
  void BoiteFin() override { Note("BoiteFin"); }
  int QuestionSuppression(const std::string& chemin) override {
    Note("QuestionSuppression " + chemin);
    return ReponseTous;
  }
  bool CopieForcee() override {
    Note("CopieForcee");
    return false;
  }
  void Occupe(bool occupe) override { Note(occupe ? "Occupe" : "Libre"); }
  void ChangeDisqueCible(int) override {}

 private:
  void Note(const std::string& call) {
    offMainThread = offMainThread || !IsMainThread();
    calls.push_back(call);
  }
  std::vector<std::unique_ptr<appsupport::Set>> sets_;
};

TEST(Operation, ARunWorksForTheWindowItIsGivenWithNoMainWindow) {
  std::string dir = testenv::MakeDir("run");
  appsupport::MakeTree(dir + "/source");
  std::filesystem::create_directories(dir + "/destination");
  std::vector<std::unique_ptr<appsupport::Set>> sets;
  sets.push_back(std::make_unique<appsupport::Set>("Un", dir + "/source", dir + "/destination"));
  StandInWindow window(std::move(sets));

  auto* batch = new Tbatch(window, true);  // freed when it ends
  HANDLE thread = batch->Handle();
  batch->OperationType = 1;
  batch->Start();
  ASSERT_TRUE(appsupport::ServeUntil([&] { return GetThreadPriority(thread) == THREAD_PRIORITY_ERROR_RETURN; }));

  EXPECT_EQ(testenv::ReadFile(dir + "/destination/sub/c.txt"), "charlie\n");
  EXPECT_EQ(window.calls, (std::vector<std::string>{"Occupe", "RemetProgression", "RemetProgression",
                                                    "SelectionneSet 0", "CopieForcee", "SelectionneSet 1", "Libre"}));
  EXPECT_FALSE(window.offMainThread);
}

TEST(Operation, TheDeletionQuestionIsTheWindowsItIsGiven) {
  StandInWindow window({});
  Tbatch batch(window, true);
  bool unattended = Application->Unattended();
  Application->SetUnattended(false);
  int answer = 0;
  std::thread worker([&] { answer = batch.Question("/data/gone.txt"); });
  ASSERT_TRUE(appsupport::ServeUntil([&] { return !window.calls.empty(); }));
  worker.join();
  Application->SetUnattended(unattended);
  EXPECT_EQ(answer, ReponseTous);
  EXPECT_EQ(window.calls, std::vector<std::string>{"QuestionSuppression /data/gone.txt"});
  EXPECT_FALSE(window.offMainThread);
}

}  // namespace
