// The program's squeezeback: every scene document has its manager over the squeezer library, Record
// Only's squeezeback settings become a message, and reading that message stores them again.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramSqueezeBack.h"
#include "boards/zirn/SqueezeBackSettings.h"
#include "boards/zirn/ZirnPanel.h"
#include "devices/squeezeback/SqueezeBackMgr.h"
#include "outside/squeezer/SqueezerEmulator.h"

namespace kesto {
namespace {

// Runs the whole program against an emulated squeezer library and checks the squeezeback from both
// ends. One test follows a single manager from the scene document to the channel and on to the
// effect that reaches the emulator's journal. The other fills the panel's records, writes them to
// a message, alters the panel and reads the message back. The emulator is reset before the program
// starts, so nothing start-up does to it is wiped.
class SqueezeBackProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    squeezer_emulator::Reset();
    StartProgram("kesto-squeezeback");
  }
};

TEST_F(SqueezeBackProgramTest, TheDocumentsManagerUsesTheProgramsSqueezer) {
  ASSERT_NE(MainSqueezer(), nullptr) << "the emulated library lies in the program's library folder";
  auto* mgr = dynamic_cast<CSqueezeBackMgr*>(Document().GetSqueezeBackMgr());
  ASSERT_NE(mgr, nullptr);
  EXPECT_TRUE(mgr->HasLibrary());
  EXPECT_TRUE(mgr->StartAtTimecode(-1));
  // A take on the channel reaches the same manager.
  ASSERT_NE(Channel(), nullptr);
  EXPECT_EQ(Channel()->GetSqueezeBackMgr(), mgr);
  ISqueezeBackMgr* held = Channel()->HoldSqueezeForTake();
  ASSERT_EQ(held, mgr);
  // Empties the journal after the start and the hold above, so the single send expected below can
  // only come from SendHeldSqueeze.
  squeezer_emulator::ClearJournal();
  CFrameBuffer::SendHeldSqueeze(held);
  ASSERT_EQ(squeezer_emulator::Sends().size(), 1u) << "the canvas's frame sends a blank effect";
  EXPECT_EQ(squeezer_emulator::Sends()[0].type, 3);
  EXPECT_FALSE(mgr->IsActive());
}

TEST_F(SqueezeBackProgramTest, RecordedSettingsReadBackFromTheMessage) {
  CZirnPanel* panel = m_frame->GetZirnPanel();
  ASSERT_NE(panel, nullptr);
  for (int board = 0; board < kSqueezeBoards; ++board)
    for (int effect = 0; effect < kSqueezeEffects; ++effect) {
      SqueezeRecord record;
      // The value encodes its slot: board 2, effect 3 holds 2 * 100 + 3 = 203, which is what the
      // read-back must find there.
      record.w[1] = board * 100 + effect;
      if (board == 0 && effect == 0) std::strcpy(record.names[2], "Split");
      ASSERT_TRUE(panel->WriteSqueezeRecord(board, effect, record));
    }
  panel->SqueezeGraphic(1).stored = 1;
  const std::string message = MessagePath(77);
  std::filesystem::create_directories(std::filesystem::path(message).parent_path());
  ASSERT_EQ(RecordSqueezeBackSettings(m_frame, message), RecordOutcome::Written);

  // The settings change; reading the message brings the recorded ones back.
  SqueezeRecord changed;
  changed.w[1] = -5;
  ASSERT_TRUE(panel->WriteSqueezeRecord(2, 3, changed));
  // Cleared after recording, so the 1 expected at the end has to come from the message.
  panel->SqueezeGraphic(1).stored = 0;
  EXPECT_NE(m_frame->OnReadMessage(-1, std::make_unique<std::string>(message)), 0);
  SqueezeRecord back;
  ASSERT_TRUE(panel->ReadSqueezeRecord(2, 3, back));
  EXPECT_EQ(back.w[1], 203);
  ASSERT_TRUE(panel->ReadSqueezeRecord(0, 0, back));
  EXPECT_STREQ(back.names[2], "Split");
  EXPECT_EQ(panel->SqueezeGraphic(1).stored, 1);
}

}  // namespace
}  // namespace kesto
