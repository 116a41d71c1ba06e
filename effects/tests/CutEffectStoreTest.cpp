// The default transitions the channel manager saves under "CutEffects" and loads into its channels.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "effects/ChannelCuts.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

// Stands in for a board channel without any board: InitBoard succeeds without looking at its
// arguments, and the kind reported is the one given at construction.
class StoreBoardChannel : public CFrameBuffer {
public:
  StoreBoardChannel(IChannelManager* manager, int32_t kind) : CFrameBuffer(manager), kind(kind) {}
  int32_t GetBoardKind() const override { return kind; }
  bool InitBoard(int32_t, const int32_t*, bool) override { return true; }
  int32_t kind;
};

// Matches the manager's channel factory, which passes the kind first, while the constructor takes
// the manager first.
std::unique_ptr<CFrameBuffer> MakeStoreBoardChannel(int32_t kind, IChannelManager* manager) {
  return std::make_unique<StoreBoardChannel>(manager, kind);
}

class StoreHost : public IChannelManagerHost {
public:
  // Hands out the address of its own member, so the host must outlive the managers that use it.
  // The fixture holds the host, and the managers are locals of the test bodies, which end earlier.
  ICutEffectStore* GetCutEffects() override { return &store; }
  CCutEffectStore store;
};

class CutEffectStoreFixture : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cut-store-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the string's
    // writable buffer.
    folder = mkdtemp(pattern.data());
    Registry::SetFolder(folder);
    SetPrompt(&prompt);
    CFrameBufferMgr::SetChannelFactory(&MakeStoreBoardChannel);
    // Stays set until TearDown, because MakeManager creates its channels later, inside the test
    // bodies.
    ChannelServices::SetCutTransitionsMaker(MakeChannelCutTransitions);
  }
  void TearDown() override {
    ChannelServices::SetCutTransitionsMaker(nullptr);
    CFrameBufferMgr::SetChannelFactory(nullptr);
    SetPrompt(nullptr);
    // Turns the registry away from the folder before the folder is deleted.
    Registry::SetFolder({});
    std::filesystem::remove_all(folder);
  }
  // A manager with channel 0 and one board channel.
  std::unique_ptr<CFrameBufferMgr> MakeManager() {
    auto manager = std::make_unique<CFrameBufferMgr>(&host);
    EXPECT_EQ(manager->CreateObelChannel(0, nullptr, false), 0);
    const int32_t devices[] = {0};
    const int32_t slot = 0;
    EXPECT_TRUE(manager->CreateChannel(kBoardKindTarq, 1, devices, false, &slot));
    manager->SetBoardCount(1);
    manager->SwitchCurrentChannel(1);
    return manager;
  }
  // Channel 1 is the board channel that MakeManager adds after channel 0. The cast gives null if
  // the channel holds some other kind of transitions.
  static CChannelCutTransitions* Cuts(CFrameBufferMgr& manager) {
    return dynamic_cast<CChannelCutTransitions*>(manager.GetChannel(1)->GetCutTransitions());
  }

  std::string folder;
  ScriptedPrompt prompt;
  StoreHost host;
};

// The inner block destroys the saving manager before the loading one is made, so the values can
// only return through the registry. In GetDefault, false is the cut-in and true the cut-out.
TEST_F(CutEffectStoreFixture, SavedDefaultsComeBackWithTheirParameters) {
  {
    std::unique_ptr<CFrameBufferMgr> saving = MakeManager();
    saving->GetChannel(1)->SetCutEffectIn("Push");
    saving->GetChannel(1)->SetCutEffectOut("Page Turn");
    CChannelCutTransitions* cuts = Cuts(*saving);
    ASSERT_NE(cuts, nullptr);
    cuts->GetDefault(false)->GetParams()->frames = 22;
    cuts->GetDefault(false)->GetParams()->direction = 2;
    cuts->GetDefault(true)->GetParams()->interpolation = 5;
    // The first argument gives the direction: false saves, true loads.
    saving->LoadCutEffects(false, 0);
  }
  std::unique_ptr<CFrameBufferMgr> loading = MakeManager();
  ASSERT_EQ(Cuts(*loading)->GetDefault(false), nullptr);
  loading->LoadCutEffects(true, -1);
  CChannelCutTransitions* cuts = Cuts(*loading);
  ASSERT_NE(cuts->GetDefault(false), nullptr);
  ASSERT_NE(cuts->GetDefault(true), nullptr);
  EXPECT_EQ(cuts->GetDefault(false)->GetName(), "Push");
  EXPECT_EQ(cuts->GetDefault(false)->GetFrames(), 22);
  EXPECT_EQ(cuts->GetDefault(false)->GetParams()->direction, 2);
  EXPECT_EQ(cuts->GetDefault(true)->GetName(), "Page Turn");
  EXPECT_EQ(cuts->GetDefault(true)->GetParams()->interpolation, 5);
}

TEST_F(CutEffectStoreFixture, ASavedNoneLeavesTheSlotEmpty) {
  {
    std::unique_ptr<CFrameBufferMgr> saving = MakeManager();
    saving->GetChannel(1)->SetCutEffectOut("Wipe");
    saving->LoadCutEffects(false, 0);
  }
  std::unique_ptr<CFrameBufferMgr> loading = MakeManager();
  // Fills the slot first, so the load has to clear it actively; a load that merely skipped a saved
  // None would leave Dissolve there and fail.
  loading->GetChannel(1)->SetCutEffectIn("Dissolve");
  loading->LoadCutEffects(true, -1);
  EXPECT_EQ(Cuts(*loading)->GetDefault(false), nullptr);
  ASSERT_NE(Cuts(*loading)->GetDefault(true), nullptr);
  EXPECT_EQ(Cuts(*loading)->GetDefault(true)->GetName(), "Wipe");
}

}  // namespace
}  // namespace kesto
