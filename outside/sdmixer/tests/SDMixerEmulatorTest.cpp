// The emulated SD mixer board: the write enable that clears itself, the busy bit of a sent list, the
// effect lists and injected failures.
#include <gtest/gtest.h>

#include "outside/sdmixer/SDMixerEmulator.h"

namespace e = sdmixer_emulator;

namespace {

class SDMixerEmulatorTest : public ::testing::Test {
protected:
  // The emulator's registers, lists and armed failures outlive a single test, so each test starts
  // from a reset.
  void SetUp() override { e::Reset(); }
};

TEST_F(SDMixerEmulatorTest, WritesNeedTheEnableWhichClearsItself) {
  EXPECT_EQ(e::WriteRegister(0, 5), e::kWriteDisabled);
  EXPECT_EQ(e::Register(0), 0u);
  EXPECT_EQ(e::WriteRegister(64, 8), e::kOk);
  EXPECT_EQ(e::WriteRegister(0, 5), e::kOk);
  EXPECT_EQ(e::Register(0), 5u);
  // The write just before used up the enable, so this one is refused and the register keeps 5.
  EXPECT_EQ(e::WriteRegister(0, 7), e::kWriteDisabled);
  EXPECT_EQ(e::Register(0), 5u);
  uint32_t value = 0;
  // Address 3 is not a multiple of four, and 256 is one word past the last address, 252.
  EXPECT_EQ(e::ReadRegister(3, &value), e::kBadRegister);
  EXPECT_EQ(e::ReadRegister(256, &value), e::kBadRegister);
  EXPECT_EQ(e::ReadRegister(0, nullptr), e::kBadArgument);
}

TEST_F(SDMixerEmulatorTest, EffectListsKeepTheirFieldsAndASentListIsBusyForAFewReads) {
  uint32_t parameters[14] = {};
  parameters[0] = 11;
  parameters[13] = 99;
  uint32_t handle = 0;
  ASSERT_EQ(e::CreateEffects(&handle, parameters), e::kOk);
  // The parameters merely serve as a non-null buffer of more than ten words, so the refusal comes
  // from the missing effect.
  EXPECT_EQ(e::AddFields(handle, 0, 1, parameters), e::kBadArgument);  // no effect yet
  ASSERT_EQ(e::AddEffect(handle, -1), e::kOk);
  uint32_t fields[20] = {};
  fields[0] = 1;
  // Word 10 opens the second ten-word field, read back below as fields[1][0].
  fields[10] = 2;
  ASSERT_EQ(e::AddFields(handle, 0, 2, fields), e::kOk);
  ASSERT_EQ(e::SendEffects(handle), e::kOk);
  uint32_t status = 0;
  ASSERT_EQ(e::ReadRegister(84, &status), e::kOk);
  EXPECT_TRUE(status & 2);
  ASSERT_EQ(e::ReadRegister(84, &status), e::kOk);
  EXPECT_TRUE(status & 2);
  // Two reads match kBusyReads, so the third is the first to find the bit clear.
  ASSERT_EQ(e::ReadRegister(84, &status), e::kOk);
  EXPECT_FALSE(status & 2);

  const std::vector<e::EffectList> lists = e::Lists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].parameters[0], 11u);
  EXPECT_EQ(lists[0].parameters[13], 99u);
  ASSERT_EQ(lists[0].effects.size(), 1u);
  ASSERT_EQ(lists[0].effects[0].fields.size(), 2u);
  EXPECT_EQ(lists[0].effects[0].fields[1][0], 2u);
  EXPECT_EQ(lists[0].sends, 1);
  EXPECT_EQ(e::DeleteEffects(handle), e::kOk);
  EXPECT_EQ(e::SendEffects(handle), e::kBadHandle);
}

TEST_F(SDMixerEmulatorTest, AnInjectedFailureAnswersItsCodeAndChangesNothing) {
  e::SetRegister(0, 3);
  e::FailNext("ReadRegister", 9, 2);
  uint32_t value = 0;
  EXPECT_EQ(e::ReadRegister(0, &value), 9);
  EXPECT_EQ(e::ReadRegister(0, &value), 9);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(e::ReadRegister(0, &value), e::kOk);
  EXPECT_EQ(value, 3u);
  // Failed calls are journalled too: two failures and one success make three. The journal uses the
  // full entry name, while FailNext takes it without the prefix.
  EXPECT_EQ(e::JournalOf("SDMixerReadRegister").size(), 3u);
}

}  // namespace
