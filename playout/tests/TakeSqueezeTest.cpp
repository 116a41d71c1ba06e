// A board take's calls into the squeezeback manager of the channel's document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChannelFakes.h"
#include "playout/FrameBuffer.h"
#include "scene/SqueezeBack.h"

namespace kesto::channel_testing {
namespace {

// Runs the three steps of a take, hold, send and start, against a fake manager that logs its calls
// as text, so comparing one vector checks both which calls were made and in what order. The
// channel reaches the fake through its manager's document, which lets the test withdraw the
// library flag or the document itself. The test carries the held pointer from step to step, so a
// null hold has to pass through the later steps as well.
class RecordingSqueeze : public ISqueezeBackMgr {
public:
  CPrimitive* GetSlotElement(int32_t) const override { return nullptr; }
  void SetSlotElement(int32_t, CPrimitive*) override {}
  int32_t GetSlotChannel(int32_t) const override { return -1; }
  void SetSlotChannel(int32_t, int32_t) override {}
  void ClearPendingSqueeze() override {}
  void ReleaseSqueeze(int32_t, bool) override {}
  // This query is not logged, so asking it still leaves calls empty.
  bool HasLibrary() const override { return library; }
  void SetActive(bool on) override { calls.push_back(on ? "active 1" : "active 0"); }
  void SendForCurrentFrame(bool fromEdit) override { calls.push_back(fromEdit ? "send edit" : "send take"); }
  // True tells a start that reached the manager from the false of a null hold.
  bool StartAtTimecode(int32_t timecode) override {
    calls.push_back("start " + std::to_string(timecode));
    return true;
  }
  bool library = true;
  std::vector<std::string> calls;
};

class SqueezeDocument : public FakeDocument {
public:
  ISqueezeBackMgr* GetSqueezeBackMgr() const override { return squeeze; }
  ISqueezeBackMgr* squeeze = nullptr;
};

TEST(TakeSqueeze, BoardTakeHoldsSendsAndStartsTheDocumentsSqueeze) {
  RecordingSqueeze squeeze;
  SqueezeDocument doc;
  doc.squeeze = &squeeze;
  FakeManager manager;
  manager.document = &doc;
  CFrameBuffer channel(&manager);
  EXPECT_EQ(channel.GetSqueezeBackMgr(), &squeeze);

  ISqueezeBackMgr* held = channel.HoldSqueezeForTake();
  ASSERT_EQ(held, &squeeze);
  CFrameBuffer::SendHeldSqueeze(held);
  EXPECT_TRUE(CFrameBuffer::StartHeldSqueeze(held, -1));
  // "send take" means SendForCurrentFrame was given false; "start -1" shows the timecode arriving
  // unchanged.
  EXPECT_EQ(squeeze.calls, (std::vector<std::string>{"active 0", "active 1", "send take", "start -1"}));

  // Without a squeezer the take leaves the manager alone.
  squeeze.calls.clear();
  squeeze.library = false;
  held = channel.HoldSqueezeForTake();
  EXPECT_EQ(held, nullptr);
  // Both later steps must accept a null hold: the send does nothing and the start answers false.
  CFrameBuffer::SendHeldSqueeze(held);
  EXPECT_FALSE(CFrameBuffer::StartHeldSqueeze(held, -1));
  EXPECT_TRUE(squeeze.calls.empty());

  manager.document = nullptr;
  EXPECT_EQ(channel.HoldSqueezeForTake(), nullptr);
}

}  // namespace
}  // namespace kesto::channel_testing
