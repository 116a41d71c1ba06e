// The Obel board mixer and effects: register 144 of the emulated Quon board written once per update on
// SD and HD boards, the output labels; the key-layer masks of the dissolve and the wipes read back from
// headless GL; the board field animations an effect compiles and plays on the emulated board.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "animation/BoardAnimation.h"
#include "devices/mixers/ObelEffect.h"
#include "devices/mixers/ObelMixer.h"
#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/testing/EglFixture.h"
#include "render_device/GL.h"
#include "render_device/QuonGL.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
namespace emu = quon_emulator;

// The emulated board with one board device file, the Obel mixer installed.
class ObelBoardTest : public testing::EglTest {
protected:
  // The order matters: the base fixture comes first, the emulator is reset before its function
  // table is loaded, and the mixer and animation installs come before a test makes its context. A
  // failed ASSERT here skips the rest of this method and the test body, but GoogleTest still runs
  // TearDown.
  void SetUp() override {
    EglTest::SetUp();
    emu::Reset();
    emu::SetVideoType(0);
    GL(1)->LoadFunctionTable();
    ASSERT_TRUE(static_cast<CQuonGL*>(GL(1))->Present()) << "the emulated board libraries were not loaded";
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder. Removing the folder first drops what an earlier process with the same id may have
    // left.
    folder = fs::temp_directory_path() / ("kesto-obel-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The pattern set next turns board number 0 into this file's name, so exactly one board has a
    // device file, the one MakeContext asks for.
    std::ofstream(folder / "obel0") << "board";
    gl::SetBoardDevicePattern((folder / "obel%d").string());
    InstallObelMixer(true);
    InstallBoardFillAnimation(true);
  }
  // The installs and the HD input setting outlive the fixture object, so they are put back here. A
  // test that leaves HD on, as the last round of the register test does, would otherwise change
  // the next test's board.
  void TearDown() override {
    InstallObelMixer(false);
    InstallBoardFillAnimation(false);
    emu::SetHighDefinitionInput(false);
    fs::remove_all(folder);
    GL(2);
    EglTest::TearDown();
  }
  std::unique_ptr<CQuonGLContext> MakeContext() {
    const int boards[] = {0};
    return std::make_unique<CQuonGLContext>(true, 1, boards);
  }
  // Filters a fresh snapshot of the emulator's journal down to writes of register 144. In a
  // journalled call args[1] is the register and args[2] the value, and the size check lets callers
  // read args[2] directly. Counts run from the last ClearJournal, so each step clears the journal
  // before it acts.
  std::vector<emu::Call> RegisterWrites() {
    std::vector<emu::Call> writes;
    for (emu::Call& call : emu::JournalOf("vlmSetQuarvRegister"))
      if (call.args.size() >= 3 && call.args[1] == 144) writes.push_back(call);
    return writes;
  }

  fs::path folder;
};

TEST_F(ObelBoardTest, ResetAndSwapsWriteTheRegisterOnceEach) {
  struct Case {
    bool hd;
    // Programme 1 with preview 2 shows as 0x40, and programme 2 with preview 1 as 0x08. On SD,
    // 0x20 is set while output 2 is on preview and 0x10 while output 1 is. The SD round therefore
    // goes 0x60, 0x28, 0x18, and the HD round, with neither output bit, goes 0x40, 0x08, 0x08.
    uint32_t afterReset, afterSwapSources, afterSwapOutputs;
    // Output sources after the output swap, where 0 is programme and 1 is preview. SD ends with
    // output 1 on preview and output 2 on programme; HD has both on programme.
    int out1, out2;
  };
  // Reset: programme 1, preview 2, output 2 on preview only on an SD board. SwapSources (mix) gives
  // programme 2, preview 1; SwapOutputs exchanges on SD and gives both the same source on HD.
  for (const Case& c : {Case{false, 0x60, 0x28, 0x18, 1, 0}, Case{true, 0x40, 0x08, 0x08, 0, 0}}) {
    // This has to precede MakeContext, because the mixer's reset runs while the context is made
    // and already writes a value that depends on it.
    emu::SetHighDefinitionInput(c.hd);
    emu::ClearJournal();
    auto context = MakeContext();
    auto* mixer = dynamic_cast<CObelMixer*>(context->Mixer());
    ASSERT_NE(mixer, nullptr);
    // ASSERT rather than EXPECT, since the following line indexes element 0 and must not run on an
    // empty list.
    ASSERT_EQ(RegisterWrites().size(), 1u) << "the reset writes once";
    EXPECT_EQ(RegisterWrites()[0].args[2], int64_t(c.afterReset)) << c.hd;
    EXPECT_EQ(mixer->GetOutputLabel(1), c.hd ? "Out 1 + Out 2" : "Out 1");
    EXPECT_EQ(mixer->GetOutputLabel(2), c.hd ? "" : "Out 2");

    emu::ClearJournal();
    EXPECT_TRUE(context->MixerSwapSources(true));
    ASSERT_EQ(RegisterWrites().size(), 1u);
    EXPECT_EQ(RegisterWrites()[0].args[2], int64_t(c.afterSwapSources)) << c.hd;
    EXPECT_EQ(mixer->GetProgramme(), 2);
    EXPECT_EQ(mixer->Preview(), 1);
    EXPECT_EQ(mixer->MixMode(), 0);
    EXPECT_TRUE(emu::JournalOf("vlmMixerControl").empty()) << "an update makes no single mixer call";

    emu::ClearJournal();
    EXPECT_TRUE(context->MixerSwapChannels());
    ASSERT_EQ(RegisterWrites().size(), 1u);
    EXPECT_EQ(RegisterWrites()[0].args[2], int64_t(c.afterSwapOutputs)) << c.hd;
    EXPECT_EQ(mixer->Output1Source(), c.out1);
    EXPECT_EQ(mixer->Output2Source(), c.out2);
  }
}

// One explicit update encloses several mixer changes. The register is read at the outermost begin,
// the changes gather in memory, and the outermost end writes the result back once.
TEST_F(ObelBoardTest, NestedUpdatesWriteOnceAtTheOutermostEndAndKeepForeignBits) {
  auto context = MakeContext();
  auto* mixer = dynamic_cast<CObelMixer*>(context->Mixer());
  ASSERT_NE(mixer, nullptr);
  // Bits this mixer does not own, and a mix mode of 3 in bits 9-10.
  GL(1)->SetQuarvRegister(context->GetContextHandle(), 144, 0x80000600, 1);
  // Drops the reset's traffic and the write that seeded the register, so the counts below cover
  // the update alone.
  emu::ClearJournal();
  mixer->BeginUpdate();
  mixer->SwapSources(false);
  mixer->SwapSourcesAndOutputs();
  mixer->SetMix(0, 4, 4);  // skipped on the board while the update is open
  EXPECT_TRUE(RegisterWrites().empty());
  mixer->EndUpdate();
  ASSERT_EQ(RegisterWrites().size(), 1u);
  // Bit 31 comes through from the seeded value, while the 0x600 in bits 9-10 is gone and the
  // written word has 3 in its two lowest bits. The two source swaps cancel out, which leaves 0x40,
  // programme 1 with preview 2, as after a reset. The whole word is 0x80000047.
  EXPECT_EQ(RegisterWrites()[0].args[2], int64_t(0x80000000u | 0x40 | 0x04 | 0x03));
  EXPECT_EQ(emu::JournalOf("vlmGetQuarvRegister").size(), 1u) << "read once at the outermost begin";
  EXPECT_TRUE(emu::JournalOf("vlmMixerControl").empty());
  EXPECT_EQ(mixer->GetOutputLabel(1), "Out 1 (Mix) + Out 2 (Mix)");

  // Outside an update the single call reaches the board and nothing is written.
  emu::ClearJournal();
  context->MixerSetTransition(2, 3, 0);
  EXPECT_EQ(emu::JournalOf("vlmMixerControl").size(), 1u);
  EXPECT_TRUE(RegisterWrites().empty());
  // The mixer's own state follows the single call too: the programme goes from 1 to 2 although
  // register 144 was not written.
  EXPECT_EQ(mixer->GetProgramme(), 2);
}

// ---- the shapes ----

class ObelShapeTest : public testing::EglTest {
protected:
  // With 96 x 64 pixels over a field 3 wide and 2 high, a pixel is a square of 1/32 each way. The
  // pixel wipe test also counts on both sides being multiples of 32.
  int Width() const override { return 96; }
  int Height() const override { return 64; }
  // The frame drawn at a progress, as white-or-not per pixel (bottom row first).
  std::vector<uint8_t> Draw(CObelEffect& effect, float progress) {
    // Hidden pixels must read as 0, so the frame is cleared to transparent black before the effect
    // draws. The result is the raw RGBA bytes, four per pixel; callers apply their own threshold.
    glViewport(0, 0, Width(), Height());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    effect.DrawFrame(progress, GL(2));
    glFinish();
    std::vector<uint8_t> rgba(size_t(Width() * Height() * 4));
    glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  // Pixels whose whiteness differs from the expected shape, away from the shape's edges.
  int Mismatches(const std::vector<uint8_t>& rgba, const std::function<bool(float, float)>& white) {
    // Each pixel centre is mapped to effect coordinates, X from -1.5 to 1.5 and Y from -1 to 1
    // upwards. Pixel 0 of a row, for example, lies at X = -1.484375. A pixel is compared only when
    // its four direct neighbours expect the same colour, which leaves out rounding at the edges.
    int wrong = 0;
    const float dx = 3.0f / float(Width()), dy = 2.0f / float(Height());
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) {
        const float X = -1.5f + dx * (float(x) + 0.5f), Y = -1.0f + dy * (float(y) + 0.5f);
        const bool expected = white(X, Y);
        // Pixels next to an edge of the shape may go either way.
        if (white(X - dx, Y) != expected || white(X + dx, Y) != expected || white(X, Y - dy) != expected ||
            white(X, Y + dy) != expected)
          continue;
        // The red byte alone decides, as the mask is expected to be black or white here.
        const bool shown = rgba[size_t((y * Width() + x) * 4)] > 127;
        wrong += shown != expected;
      }
    return wrong;
  }
};

struct ShapeCase {
  // Becomes the suffix of the test's name, so GoogleTest needs it to be unique within the suite
  // and made of letters, digits and underscores.
  const char* name;
  int32_t kind, direction;
  bool reverse;
  float progress;
  // Tells whether a point in effect coordinates should be white at this case's progress.
  // Mismatches also calls it for points one pixel outside the frame, so it has to answer there as
  // well.
  std::function<bool(float, float)> white;
};

class ObelShapes : public ObelShapeTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ObelShapes, KeyLayerMaskAtProgress) {
  const ShapeCase& c = GetParam();
  CObelEffectParams params;
  params.kind = c.kind;
  params.direction = c.direction;
  params.reverse = c.reverse;
  auto effect = CObelEffect::CreateObelEffect(&params);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(Mismatches(Draw(*effect, c.progress), c.white), 0);
}

// True when v lies in one of count strips whose centres are 2 * step apart, each reaching p * step
// to either side; at p = 1 neighbouring strips meet. With step 1/9 and first -8/9, nine strips
// fill -1 to 1. At p = 0.5 a strip is 1/9 high, about 3.6 pixels, so a much smaller progress would
// leave Mismatches nothing inside a strip to compare.
bool InBlind(float v, float p, float step, float first, int count) {
  for (int k = 0; k < count; ++k)
    if (std::fabs(v - (first + 2 * step * float(k))) < p * step) return true;
  return false;
}

INSTANTIATE_TEST_SUITE_P(
    Wipes, ObelShapes,
    ::testing::Values(
        ShapeCase{"SlideFromLeft", 3, 1, false, 0.5f, [](float x, float) { return x < 0; }},
        ShapeCase{"SlideFromRight", 3, 2, false, 0.25f, [](float x, float) { return x > 0.75f; }},
        ShapeCase{"SlideFromTop", 3, 3, false, 0.5f, [](float, float y) { return y > 0; }},
        ShapeCase{"SlideFromBottom", 3, 4, false, 0.25f, [](float, float y) { return y < -0.5f; }},
        ShapeCase{"SlideDefaultDirection", 3, 0, false, 0.5f, [](float x, float) { return x < 0; }},
        ShapeCase{"SplitVertical", 4, 1, false, 0.5f, [](float x, float) { return std::fabs(x) < 0.75f; }},
        ShapeCase{"SplitHorizontal", 4, 3, false, 0.5f, [](float, float y) { return std::fabs(y) < 0.5f; }},
        ShapeCase{"SplitReverse", 4, 2, true, 0.25f, [](float x, float) { return std::fabs(x) > 1.125f; }},
        ShapeCase{"BoxCentred", 5, 9, false, 0.5f,
                  [](float x, float y) { return std::fabs(x) < 0.75f && std::fabs(y) < 0.5f; }},
        ShapeCase{"BoxDefaultIsCentred", 5, 0, false, 0.5f,
                  [](float x, float y) { return std::fabs(x) < 0.75f && std::fabs(y) < 0.5f; }},
        ShapeCase{"BoxTopRight", 5, 5, false, 0.5f, [](float x, float y) { return x > 0 && y > 0; }},
        ShapeCase{"BoxTopLeft", 5, 6, false, 0.5f, [](float x, float y) { return x < 0 && y > 0; }},
        ShapeCase{"BoxBottomLeft", 5, 7, false, 0.5f, [](float x, float y) { return x < 0 && y < 0; }},
        ShapeCase{"BoxBottomRight", 5, 8, false, 0.5f, [](float x, float y) { return x > 0 && y < 0; }},
        ShapeCase{"BoxReverse", 5, 9, true, 0.75f,
                  [](float x, float y) { return !(std::fabs(x) < 0.375f && std::fabs(y) < 0.25f); }},
        ShapeCase{"BlindHorizontal", 6, 1, false, 0.5f,
                  [](float, float y) { return InBlind(y, 0.5f, 1.0f / 9.0f, 1.0f / 9.0f - 1.0f, 9); }},
        ShapeCase{"BlindVertical", 6, 3, false, 0.5f,
                  [](float x, float) { return InBlind(x, 0.5f, 1.0f / 8.0f, 1.0f / 8.0f - 1.5f, 12); }},
        ShapeCase{"BlindVerticalFull", 6, 4, false, 1.0f, [](float, float) { return true; }},
        ShapeCase{"BlindReverse", 6, 2, true, 0.5f,
                  [](float, float y) { return !InBlind(y, 0.5f, 1.0f / 9.0f, 1.0f / 9.0f - 1.0f, 9); }},
        ShapeCase{"SplitOutsideDirectionsDrawsNothing", 4, 7, false, 0.5f, [](float, float) { return false; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObelShapeTest, DissolveAndPixelWipe) {
  CObelEffectParams params;
  params.kind = CObelEffectParams::kDissolve;
  auto dissolve = CObelEffect::CreateObelEffect(&params);
  ASSERT_NE(dissolve, nullptr);
  const std::vector<uint8_t> grey = Draw(*dissolve, 0.5f);
  // Half of 255 is 127.5, hence 128 with a little tolerance. The loop visits every byte, so alpha
  // has to fade along with the colours.
  for (size_t i = 0; i < grey.size(); ++i) ASSERT_NEAR(grey[i], 128, 2) << i;

  params.kind = CObelEffectParams::kPixel;
  auto effect = CObelEffect::CreateObelEffect(&params);
  auto* pixels = dynamic_cast<CObelPixelWipe*>(effect.get());
  ASSERT_NE(pixels, nullptr);
  // One effect object is drawn at rising progress, so its mask carries on from the previous frame:
  // 768 cells are left, then 512, then 0.
  for (float p : {0.25f, 0.5f, 1.0f}) {
    const std::vector<uint8_t> frame = Draw(*effect, p);
    const size_t hidden = size_t((1.0f - p) * 1024.0f);
    EXPECT_EQ(pixels->CellsLeft(), hidden) << p;
    int revealed = 0;
    // The 128 mask entries hold 8 cells each, 1024 in all, and a set bit is a revealed cell.
    for (int i = 0; i < 128; ++i) revealed += std::popcount(unsigned(pixels->Mask()[i]));
    EXPECT_EQ(revealed, 1024 - int(hidden)) << p;
    // The 32 x 32 mask tiles the 96 x 64 frame exactly: the white share is the mask's.
    size_t white = 0;
    for (size_t i = 0; i < frame.size(); i += 4) white += frame[i] > 127;
    // The frame holds 3 x 2 copies of the mask, so each revealed cell shows as 6 white pixels. At
    // 0.25 that is 6 * 256 = 1536.
    EXPECT_EQ(white, size_t(6 * (1024 - hidden))) << p;
  }
}

TEST(ObelEffectCreate, KindsAndDefaultDirections) {
  struct Case {
    int32_t kind, direction, expected;
  };
  // A direction of 0 becomes 1 for kinds 3, 4 and 6, and 9 for kind 5, while the nonzero
  // directions given for kinds 3 and 5 stay. Kinds 2 and 7 end with direction 0 whatever was
  // asked.
  for (const Case& c : {Case{2, 5, 0}, Case{3, 0, 1}, Case{4, 0, 1}, Case{5, 0, 9}, Case{6, 0, 1}, Case{7, 3, 0},
                        Case{3, 2, 2}, Case{5, 6, 6}}) {
    CObelEffectParams params;
    params.kind = c.kind;
    params.direction = c.direction;
    auto effect = CObelEffect::CreateObelEffect(&params);
    ASSERT_NE(effect, nullptr) << c.kind;
    EXPECT_EQ(effect->Params().direction, c.expected) << c.kind;
    EXPECT_EQ(effect->Params().kind, c.kind);
  }
  // Values just outside the valid range of 2 to 7, and a negative one, give a null pointer, so
  // callers must test the result.
  for (int32_t kind : {0, 1, 8, -1}) {
    CObelEffectParams params;
    params.kind = kind;
    EXPECT_EQ(CObelEffect::CreateObelEffect(&params), nullptr) << kind;
  }
  EXPECT_EQ(CObelEffect::CreateObelEffect(nullptr), nullptr) << "the default record makes no effect";
}

// ---- compiled on the board ----

class RecordingSlide : public CObelSlideWipe {
public:
  using CObelSlideWipe::CObelSlideWipe;
  // Notes the progress before drawing as usual, which lets the test count how many frames Compile
  // really draws and at which steps.
  void DrawFrame(float progress, CGL* device) override {
    drawn.push_back(progress);
    CObelSlideWipe::DrawFrame(progress, device);
  }
  std::vector<float> drawn;
};

// Global because RecordError is a free function without a fixture to write to. It outlives a
// single test, so a test clears it before counting.
std::vector<std::pair<std::string, std::string>> g_errors;
void RecordError(const std::string& text, const std::string& caption) { g_errors.emplace_back(text, caption); }

TEST_F(ObelBoardTest, CompilesOneFieldPerStepPlusTwoCopiesOfTheLast) {
  auto context = MakeContext();
  // Current from the start, so that the only board play is the effect's own.
  ASSERT_TRUE(context->MakeCurrent(true));
  struct Case {
    int32_t duration, compiled, fields;
  };
  // A duration of 5 is rounded up to 6 and gives 6 + 2 = 8 fields; 4 stays and gives 6; 1 becomes
  // 2 and gives 4.
  for (const Case& c : {Case{5, 6, 8}, Case{4, 4, 6}, Case{1, 2, 4}}) {
    CObelEffectParams params;
    params.kind = CObelEffectParams::kSlide;
    params.direction = 1;
    params.duration = c.duration;
    params.key = 4;
    RecordingSlide effect(params);
    effect.SetBoardContext(context.get());
    ASSERT_TRUE(effect.Compile(nullptr));
    EXPECT_EQ(effect.Params().duration, c.compiled) << "an odd duration is made even";
    ASSERT_NE(effect.Animation(), nullptr);
    EXPECT_EQ(effect.Animation()->FieldCount(), c.fields);
    EXPECT_EQ(effect.Animation()->AllocatedFields(), c.compiled + 2);
    // The two extra fields cause no further drawing. For 6 steps the recorded progress runs from
    // 1/6 to 1.
    ASSERT_EQ(effect.drawn.size(), size_t(c.compiled));
    EXPECT_FLOAT_EQ(effect.drawn.front(), 1.0f / float(c.compiled));
    EXPECT_FLOAT_EQ(effect.drawn.back(), 1.0f) << "the last field is at full progress";
    const CVlmFieldList& fields = effect.Animation()->Fields();
    // The closing field refers to the same display list as the last drawn one, for 6 steps index 7
    // and index 5. The field checks have to stand before Run, which frees the animation.
    EXPECT_EQ(fields.At(fields.Size() - 1)->Pairs()[0].list, fields.At(size_t(c.compiled - 1))->Pairs()[0].list);
    EXPECT_EQ(fields.At(0)->Pairs()[0].key, 4u);

    emu::ClearJournal();
    EXPECT_TRUE(effect.Run(nullptr));
    EXPECT_EQ(emu::JournalOf("vlmAnimPlay").size(), 1u);
    EXPECT_GE(effect.WaitedFields(), c.fields) << "the board played every field";
    // A loose upper bound that catches a wait that goes on far too long: for 8 fields the count
    // must stay below 40.
    EXPECT_LT(effect.WaitedFields(), 4 * c.fields + 8);
    EXPECT_EQ(effect.Animation(), nullptr) << "freed after the run";
  }
}

TEST_F(ObelBoardTest, ACompileErrorGoesToThePromptAndLeavesNoAnimation) {
  auto context = MakeContext();
  g_errors.clear();
  // The poster is shared by all effects and is reset at the end of the test. The checks in between
  // are EXPECTs, so a failed one still reaches that reset, where an ASSERT would return early.
  CObelEffect::SetErrorPoster(&RecordError);
  CObelEffectParams params;
  params.kind = CObelEffectParams::kDissolve;
  params.duration = 0;  // no field to repeat
  auto effect = CObelEffect::CreateObelEffect(&params);
  effect->SetBoardContext(context.get());
  // Compile answers true even though it failed; the missing animation and the posted message are
  // what show the error. Run then returns false and adds no second message.
  EXPECT_TRUE(effect->Compile(nullptr));
  EXPECT_EQ(effect->Animation(), nullptr);
  EXPECT_FALSE(effect->Run(nullptr));
  EXPECT_EQ(g_errors, (std::vector<std::pair<std::string, std::string>>{{"Error during effect compile", "Compile Effect"}}));

  // Mode 1 compiles nothing and reports nothing.
  params.mode = 1;
  // A valid duration, so that the mode alone is what keeps this effect from compiling.
  params.duration = 4;
  auto mixOnly = CObelEffect::CreateObelEffect(&params);
  mixOnly->SetBoardContext(context.get());
  EXPECT_FALSE(mixOnly->Compile(nullptr));
  // The list was not cleared in between, so the one entry is still the message of the first
  // effect.
  EXPECT_EQ(g_errors.size(), 1u);
  CObelEffect::SetErrorPoster(nullptr);
}

}  // namespace
}  // namespace kesto
