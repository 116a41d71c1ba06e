// A squeezeback element in the running program: it takes its slot in the document's squeezeback manager,
// comes back from its saved message, and played on air on the memory channel it drives the emulated
// squeezer field by field with its own entry and slot words.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "devices/squeezeback/SqueezerLib.h"
#include "document/TimelineDoc.h"
#include "elements/SqueezeBackPrimitive.h"
#include "outside/squeezer/SqueezerEmulator.h"
#include "platform/MainFrameMessages.h"
#include "playout/FrameBuffer.h"

namespace kesto::testing {
namespace {

namespace emu = squeezer_emulator;

constexpr int32_t kMessageNumber = 4611;
constexpr int32_t kFrames = 40;

class SqueezeBackElementProgram : public OnAirProgramTest {
protected:
  void SetUp() override {
    emu::Reset();
    StartProgram("kesto-squeeze-element");
  }
  // A squeezeback of 200 x 100 pixels in the middle of the canvas scene, moving right over its frames.
  CSqueezeBackPrimitive* AddSqueeze() {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    if (graph == nullptr) return nullptr;
    auto* squeeze = new CSqueezeBackPrimitive(0, 0, 200, 100, 1);
    squeeze->SlotOn = 1;
    squeeze->SlotValue = 0.5f;
    squeeze->SlotOption = 7;
    auto* node = new CNode(squeeze, graph, true);
    node->SetName("Squeeze");
    if (graph->AddNode(node, nullptr, -1, false) < 0) return nullptr;
    squeeze->ResetTransformKeys();
    const int32_t in = node->GetInFrame();
    node->SetOutFrame(in + kFrames - 1, false, true);
    node->SetKey(XPosition, in, -1.0, ModeLinear, true);
    node->SetKey(XPosition, in + kFrames - 1, 1.0, ModeLinear, true);
    Document().NotifyViews(nullptr, kHintSelectNode, node);
    return squeeze;
  }
  CSqueezeBackPrimitive* FindSqueeze() {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CNode* node = graph ? graph->FindNodeByName("Squeeze Back Region 1") : nullptr;
    return node ? dynamic_cast<CSqueezeBackPrimitive*>(node->GetPrimitive()) : nullptr;
  }
};

TEST_F(SqueezeBackElementProgram, AStoredSqueezePlayedOnAirDrivesTheSqueezerFieldByField) {
  ASSERT_NE(MainSqueezer(), nullptr) << "the emulated library lies in the program's library folder";
  ISqueezeBackMgr* mgr = Document().GetSqueezeBackMgr();
  ASSERT_NE(mgr, nullptr);
  CSqueezeBackPrimitive* squeeze = AddSqueeze();
  ASSERT_NE(squeeze, nullptr);
  EXPECT_EQ(mgr->GetSlotElement(1), squeeze);
  EXPECT_EQ(mgr->GetSlotChannel(1), Channel()->GetChannelNumber());

  // Saved and read back into the emptied canvas, the element holds the slot again.
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kMessageNumber)));
  Channel()->PrepareNewScene(20);
  EXPECT_EQ(mgr->GetSlotElement(1), nullptr) << "the emptied scene let its slot go";
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kMessageNumber), 0), 1);
  squeeze = FindSqueeze();
  ASSERT_NE(squeeze, nullptr) << "the message's squeezeback did not come back under its slot's name";
  EXPECT_EQ(mgr->GetSlotElement(1), squeeze);
  EXPECT_EQ(squeeze->BaseSize[0], 200);
  EXPECT_EQ(squeeze->SlotValue, 0.5f);
  EXPECT_EQ(squeeze->SlotOption, 7);
  EXPECT_EQ(squeeze->GetOutFrame() - squeeze->GetInFrame() + 1, kFrames);

  // To air from the Output menu, then played from the canvas's keys.
  Channel()->SetCurrentFrame(0, false);
  QAction* send = MenuCommand(40053);
  ASSERT_NE(send, nullptr);
  const int64_t taken = Output().FrameCount();
  emu::ClearJournal();
  send->trigger();
  const OutputFrame still = WaitForFrame(taken, [](const OutputFrame& f) { return f.width > 0; });
  ASSERT_GT(still.width, 0);
  // The squeezer puts the video there: the output itself carries no picture of the region.
  size_t lit = 0;
  for (size_t i = 0; i + 3 < still.rgba.size(); i += 4) lit += (still.rgba[i] | still.rgba[i + 1] | still.rgba[i + 2]) != 0;
  EXPECT_EQ(lit, 0u) << "the output shows the canvas's colour bars";
  // The still alone already puts the squeeze on air, at the region's place in frame 0.
  const bool stillSent = WaitUntil(
      [] {
        QApplication::processEvents();
        for (const emu::Send& s : emu::Sends())
          if ((s.type == 1 || s.type == 3) && s.effect[0] == 1 && s.effect[1] == 200 && s.effect[2] == 100) return true;
        return false;
      },
      std::chrono::seconds(10));
  EXPECT_TRUE(stillSent) << "the still sent no squeeze; the squeezer heard " << emu::Sends().size() << " sends";
  EXPECT_TRUE(mgr->IsActive()) << "the still left the document's squeeze off air";
  emu::ClearJournal();
  FocusCanvas();
  PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);

  // Each field sends slot 1's entry: shown, 200 x 100, the crop in percent, and the element's slot words.
  std::set<int32_t> positions;
  std::vector<int32_t> order;
  auto squeezes = [&] {
    positions.clear();
    order.clear();
    for (const emu::Send& s : emu::Sends()) {
      if (s.type != 1 && s.type != 3) continue;
      const bool entry = s.effect[0] == 1 && s.effect[1] == 200 && s.effect[2] == 100 && s.effect[5] == 0 &&
                         s.effect[6] == 0 && s.effect[7] == 100 && s.effect[8] == 100;
      const bool words = s.slotWords[0] == 1 && s.slotWords[1] == FloatBits(0.5f) && s.slotWords[2] == 7;
      if (!entry || !words) continue;
      positions.insert(int32_t(s.effect[3]));
      order.push_back(int32_t(s.effect[3]));
    }
    return positions.size();
  };
  EXPECT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        return squeezes() >= 10;
      },
      std::chrono::seconds(60)))
      << "the squeezer heard " << emu::Sends().size() << " sends, " << positions.size()
      << " of them slot 1's entry at distinct places";
  // The picture moves right across the middle of the output, a step every field.
  EXPECT_GT(*positions.begin(), 150);
  EXPECT_LT(*positions.rbegin(), 570);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "a later field went back";
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

}  // namespace
}  // namespace kesto::testing
