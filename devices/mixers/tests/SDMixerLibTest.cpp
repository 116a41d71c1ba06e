// The SD mixer binding over the emulated mixer library: loading and its required entries, the input
// source fields with one pending value per register, the output, key-capture and shaping bits, the
// refusal codes and a library without its read or write entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "devices/mixers/SDMixerLib.h"
#include "outside/sdmixer/SDMixerEmulator.h"
#include "platform/DynamicLibrary.h"

namespace kesto {
namespace {

namespace e = sdmixer_emulator;

class SDMixerLibTest : public ::testing::Test {
protected:
  void SetUp() override {
    e::Reset();
    Use("");
  }
  void TearDown() override { DynamicLibrary::SetLibraryFolder({}); }
  // The library folder: the real build, or one of the variants that lack an entry.
  void Use(const std::string& variant) {
    std::filesystem::path folder = KESTO_SDMIXER_LIB_DIR;
    if (!variant.empty()) folder = folder / "sdmixer_variants" / variant;
    DynamicLibrary::SetLibraryFolder(folder);
  }
  size_t Writes() { return e::JournalOf("SDMixerWriteRegister").size(); }
  size_t Reads() { return e::JournalOf("SDMixerReadRegister").size(); }
};

TEST_F(SDMixerLibTest, LoadsOnceAndRefusesALibraryWithoutARequiredEntry) {
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load()) << mixer.LoadError();
  EXPECT_TRUE(mixer.Load());
  EXPECT_TRUE(mixer.HasReadEntry());

  Use("without_delete");
  CSDMixerLib broken;
  EXPECT_FALSE(broken.Load());
  EXPECT_FALSE(broken.IsLoaded());
  // Nothing stays bound: the wrappers answer 0 and reach no library.
  EXPECT_EQ(broken.SendEffects(1), 0);
  EXPECT_EQ(broken.SetInputSource(1, 1, true), 0);
  EXPECT_TRUE(e::Journal().empty());

  DynamicLibrary::SetLibraryFolder("/nonexistent-sdmixer-folder");
  CSDMixerLib missing;
  EXPECT_FALSE(missing.Load());
  EXPECT_FALSE(missing.LoadError().empty());
}

struct InputCase {
  const char* name;
  uint32_t reg44, reg48;
  int32_t input, source;
  uint32_t address, written;
};

class SDMixerInputSource : public SDMixerLibTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(SDMixerInputSource, ReplacesTheInputsFieldOfItsRegister) {
  const InputCase& c = GetParam();
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  e::SetRegister(44, c.reg44);
  e::SetRegister(48, c.reg48);
  EXPECT_EQ(mixer.SetInputSource(c.input, c.source, true), 0);
  EXPECT_EQ(e::Register(c.address), c.written);
  EXPECT_EQ(e::Register(c.address == 44 ? 48 : 44), c.address == 44 ? c.reg48 : c.reg44);
}

INSTANTIATE_TEST_SUITE_P(Fields, SDMixerInputSource,
                         ::testing::Values(InputCase{"Input2Source3", 0x01, 0, 2, 3, 44, 0x0D},
                                           InputCase{"Input1Source2", 0x0C, 0, 1, 2, 44, 0x0E},
                                           InputCase{"Input3KeepsOtherBits", 0xFF, 0xF0, 3, 1, 48, 0xF1},
                                           InputCase{"Input4Source0", 0, 0x0F, 4, 0, 48, 0x03}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SDMixerLibTest, APendingValueIsWrittenOnceByTheCommit) {
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  EXPECT_EQ(mixer.SetInputSource(1, 2, false), 0);
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(mixer.SetInputSource(2, 1, true), 0);
  EXPECT_EQ(e::Register(44), 0x06u);
  // One read (the first call) and one register write after the enable.
  EXPECT_EQ(Reads(), 1u);
  ASSERT_EQ(Writes(), 2u);
  EXPECT_EQ(e::JournalOf("SDMixerWriteRegister")[0].args, (std::vector<int64_t>{64, 8}));
  EXPECT_EQ(e::JournalOf("SDMixerWriteRegister")[1].args, (std::vector<int64_t>{44, 6}));
}

TEST_F(SDMixerLibTest, EachRegisterKeepsItsOwnPendingValue) {
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  e::SetRegister(44, 0x00);
  e::SetRegister(48, 0x30);
  // Input 1 waits on register 44; the commit of input 3 writes register 48 from its own value and
  // register 44 from its pending one, never the bits of one into the other.
  EXPECT_EQ(mixer.SetInputSource(1, 3, false), 0);
  EXPECT_EQ(mixer.SetInputSource(3, 2, true), 0);
  EXPECT_EQ(e::Register(48), 0x32u);
  EXPECT_EQ(e::Register(44), 0x03u);
  // Nothing pends after a commit: the next call reads the register again.
  e::ClearJournal();
  EXPECT_EQ(mixer.SetInputSource(2, 1, true), 0);
  EXPECT_EQ(Reads(), 1u);
  EXPECT_EQ(e::Register(44), 0x07u);
}

TEST_F(SDMixerLibTest, RefusesBadArgumentsWithoutTouchingTheBoard) {
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  for (auto [input, source] : {std::pair{0, 1}, {5, 1}, {1, -1}, {2, 4}})
    EXPECT_EQ(mixer.SetInputSource(input, source, true), CSDMixerLib::kBadArgument) << input << "," << source;
  EXPECT_EQ(mixer.SetOutputEnable(3, true), CSDMixerLib::kBadArgument);
  EXPECT_EQ(mixer.SetOutputEnable(-1, true), CSDMixerLib::kBadArgument);
  EXPECT_EQ(mixer.GetKeyCapture(nullptr), CSDMixerLib::kBadArgument);
  EXPECT_EQ(mixer.GetVideoShaping(nullptr), CSDMixerLib::kBadArgument);
  EXPECT_TRUE(e::Journal().empty());
}

TEST_F(SDMixerLibTest, OutputKeyCaptureAndShapingBits) {
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  e::SetRegister(0, 0x10);
  EXPECT_EQ(mixer.SetOutputEnable(0, true), 0);
  EXPECT_EQ(mixer.SetOutputEnable(2, true), 0);
  EXPECT_EQ(e::Register(0), 0x15u);
  EXPECT_EQ(mixer.SetOutputEnable(0, false), 0);
  EXPECT_EQ(mixer.SetKeyCapture(true), 0);
  EXPECT_EQ(e::Register(0), 0x1Cu);
  bool on = false;
  EXPECT_EQ(mixer.GetKeyCapture(&on), 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(mixer.SetKeyCapture(false), 0);
  EXPECT_EQ(mixer.GetKeyCapture(&on), 0);
  EXPECT_FALSE(on);

  EXPECT_EQ(mixer.SetVideoShaping(true), 0);
  EXPECT_EQ(e::Register(4), 0x08u);
  EXPECT_EQ(mixer.GetVideoShaping(&on), 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(e::Register(0), 0x14u);  // shaping leaves register 0 alone
}

TEST_F(SDMixerLibTest, ReadAndWriteFailuresComeBackAsTheirCodes) {
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  e::SetRegister(0, 0x01);
  e::FailNext("ReadRegister", 7);
  EXPECT_EQ(mixer.SetKeyCapture(true), 7);
  EXPECT_EQ(e::Register(0), 0x01u);
  EXPECT_EQ(Writes(), 0u);

  e::FailNext("WriteRegister", 9, 2);
  EXPECT_EQ(mixer.SetOutputEnable(1, true), 9);
  EXPECT_EQ(e::Register(0), 0x01u);

  // A read failure of a pending call is its answer, and the value still waits.
  e::FailNext("ReadRegister", 5);
  EXPECT_EQ(mixer.SetInputSource(1, 1, false), 5);
  EXPECT_EQ(mixer.SetInputSource(2, 2, true), 0);
  EXPECT_EQ(e::Register(44), 0x09u);

  // The board's own refusal: a write without the enable (here the enable write itself fails).
  e::FailNext("WriteRegister", 0, 1);  // the enable "succeeds" without reaching the board
  EXPECT_EQ(mixer.SetVideoShaping(true), 6);
}

TEST_F(SDMixerLibTest, WithoutTheReadEntryRegistersReadAsZero) {
  Use("without_read");
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  EXPECT_FALSE(mixer.HasReadEntry());
  e::SetRegister(0, 0x08);
  bool on = true;
  EXPECT_EQ(mixer.GetKeyCapture(&on), 0);
  EXPECT_FALSE(on);
  e::SetRegister(44, 0xF0);
  EXPECT_EQ(mixer.SetInputSource(2, 1, true), 0);
  EXPECT_EQ(e::Register(44), 0x04u);  // built from 0, not from the board's value
  uint32_t value = 5;
  EXPECT_EQ(mixer.ReadRegister(0, &value), 0);
  EXPECT_EQ(value, 5u);
}

TEST_F(SDMixerLibTest, WithoutTheWriteEntryNothingIsWritten) {
  Use("without_write");
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  EXPECT_FALSE(mixer.HasWriteEntry());
  EXPECT_EQ(mixer.SetInputSource(1, 3, true), 0);
  EXPECT_EQ(mixer.SetKeyCapture(true), 0);
  EXPECT_EQ(e::Register(44), 0u);
  EXPECT_EQ(e::Register(0), 0u);
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(Reads(), 2u);
}

TEST_F(SDMixerLibTest, EffectListWrappersReachTheLibraryAndKeepTheParameters) {
  CSDMixerLib mixer;
  ASSERT_TRUE(mixer.Load());
  uint32_t parameters[14] = {};
  for (uint32_t i = 0; i < 14; ++i) parameters[i] = i * 3;
  uint32_t handle = 0;
  ASSERT_EQ(mixer.CreateEffects(&handle, parameters), 0);
  EXPECT_EQ(mixer.LastEffectParameters()[13], 39u);
  ASSERT_EQ(mixer.AddEffect(handle, -1), 0);
  uint32_t fields[10] = {7};
  ASSERT_EQ(mixer.AddFields(handle, 0, 1, fields), 0);
  ASSERT_EQ(mixer.SendEffects(handle), 0);
  EXPECT_EQ(mixer.DeleteEffects(handle + 100), e::kBadHandle);
  const auto lists = e::Lists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].effects[0].fields[0][0], 7u);
  EXPECT_EQ(lists[0].sends, 1);
}

}  // namespace
}  // namespace kesto
