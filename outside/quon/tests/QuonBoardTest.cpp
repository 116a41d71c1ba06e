// The board device over the emulated board: drawing, matrices, registers, video, field animations,
// the dual device and live-video textures, checked at the board side.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "outside/quon/QuonEmulator.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/testing/EglFixture.h"
#include "outside/quon/BoardEntries.h"
#include "render_device/DualGL.h"
#include "render_device/QuonGL.h"
#include "render_device/VTable.h"
#include "render_device/VideoTexture.h"

namespace {

namespace emu = quon_emulator;

// These tests drive the device classes over the emulated board and then look at what arrived
// there: the call journal, the swapped frames and the registers. BoardTest resets the emulator and
// makes a 32 by 24 board context current before the test body runs; LiveInputTest adds a
// live-video texture and FrameFolderTest a private settings folder. Fields advance only on
// request, on a wait or on a swap, so field counts can be checked exactly. Pixels are compared as
// words in host byte order, which on a little-endian machine puts red in the lowest byte.
uint32_t Pixel(const emu::Frame& frame, int x, int y) {
  uint32_t value = 0;
  std::memcpy(&value, frame.rgba.data() + (size_t(y) * frame.width + x) * 4, 4);
  return value;
}

// Only whole words are returned: the division drops up to three trailing bytes, so a test that
// cares about the exact record length checks the byte count as well.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

class BoardTest : public kesto::testing::EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    emu::Reset();
    // Set before the context is created, because a board context is made on the board's raster.
    emu::SetRasterSize(32, 24);
    // The cast relies on GL(1) being the board device; in these tests GL(3) is the dual device and
    // GL(2) is not the board.
    m_board = static_cast<CQuonGL*>(GL(1));
    ASSERT_TRUE(m_board && m_board->Present()) << "the emulated board libraries were not loaded";
    // Two plain ints stand as board handles; the tests use only their addresses.
    void* boards[2] = {&m_boardHandles[0], &m_boardHandles[1]};
    m_ctx = m_board->CreateContext(2, boards);
    ASSERT_NE(m_ctx, nullptr);
    ASSERT_TRUE(m_board->MakeCurrent(m_ctx, nullptr));
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a failed assertion in SetUp, so either pointer may still
    // be null here.
    if (m_board && m_ctx) m_board->DeleteContext(m_ctx);
    GL(2);
    EglTest::TearDown();
  }
  CQuonGL& B() { return *m_board; }

  CQuonGL* m_board = nullptr;
  void* m_ctx = nullptr;
  int m_boardHandles[2] = {};
};

TEST_F(BoardTest, DrawingThroughTheBoardDeviceLandsInTheBoardFrame) {
  CGL* gl = GL(1);
  gl->ClearColor(1, 0, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  gl->Ortho(0, 32, 0, 24, -1, 1);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  gl->Color3f(0, 0, 1);
  gl->Recti(0, 0, 16, 24);
  EXPECT_EQ(gl->GetError(), 0u);
  EXPECT_TRUE(gl->SwapBuffers(nullptr));
  ASSERT_EQ(emu::FrameCount(), 1u);
  const emu::Frame frame = emu::LastFrame();
  ASSERT_EQ(frame.width, 32);
  // The word reads alpha, blue, green, red from the top byte down, so 0xFFFF0000 is opaque blue.
  // Column 4 lies inside the rectangle, which covers columns 0 to 15, and column 28 outside it.
  EXPECT_EQ(Pixel(frame, 4, 10), 0xFFFF0000u);   // the blue rectangle
  EXPECT_EQ(Pixel(frame, 28, 10), 0xFF0000FFu);  // the red clear
  EXPECT_NE(Gl().ReadPixel(1, 1), 0xFF0000FFu);  // the window context was left alone
  EXPECT_EQ(emu::FieldClock(), 2u);              // one interlaced frame
}

TEST_F(BoardTest, LocalMatrixMirrorsTheBoardAndAnswersQueries) {
  B().MatrixMode(GL_MODELVIEW);
  B().LoadIdentity();
  B().Translatef(1, 2, 3);
  B().MatrixMode(GL_PROJECTION);
  B().LoadIdentity();
  B().Perspective(90, 1, 1, 10);
  GLdouble modelview[16] = {}, projection[16] = {};
  B().GetDoublev(GL_MODELVIEW_MATRIX, modelview);
  B().GetDoublev(GL_PROJECTION_MATRIX, projection);
  // OpenGL matrices are stored by column, so elements 12 to 14 hold the translation 1, 2, 3.
  EXPECT_DOUBLE_EQ(modelview[12], 1);
  EXPECT_DOUBLE_EQ(modelview[14], 3);
  // The first element is the cotangent of half the view angle over the aspect: cot(45 degrees) / 1
  // = 1. Element 11 is the -1 that makes w the negated eye depth.
  EXPECT_NEAR(projection[0], 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(projection[11], -1);
  // The local copy must not replace the board's matrix, so the calls have to appear in the journal
  // too.
  EXPECT_FALSE(emu::JournalOf("glTranslatef").empty());
  EXPECT_FALSE(emu::JournalOf("gluPerspective").empty());
}

TEST_F(BoardTest, ScheduledQuarvWriteSendsOneEscapeRecord) {
  tagRegData writes[2] = {{144, 7}, {145, 9}};
  B().ScheduleQuarvWrite(0, 2, writes);
  const auto escapes = emu::JournalOf("vlmObelEscape");
  ASSERT_EQ(escapes.size(), 1u);
  EXPECT_EQ(escapes[0].args[0], int64_t(reinterpret_cast<uintptr_t>(m_ctx)));
  // Seven words of four bytes: three words ahead of the data, then two for each of the two writes.
  EXPECT_EQ(escapes[0].bytes.size(), 28u);
  // After the leading 4 come the time 0 and the count 2, then register and value in pairs.
  EXPECT_EQ(Words(escapes[0].bytes), (std::vector<uint32_t>{4, 0, 2, 144, 7, 145, 9}));
  unsigned long value = 0;
  // A write scheduled for time 0 is already in force, with no field advanced.
  EXPECT_TRUE(B().GetQuarvRegister(m_ctx, 144, &value));
  EXPECT_EQ(value, 7u);

  // A write for a later time waits for the field clock.
  tagRegData later = {144, 11};
  B().ScheduleQuarvWrite(0x00000001, 1, &later);  // frame 1
  B().GetQuarvRegister(m_ctx, 144, &value);
  EXPECT_EQ(value, 7u);
  // Two fields make one interlaced frame, so the clock now reaches frame 1 and the waiting write
  // takes effect.
  emu::AdvanceFields(2);
  B().GetQuarvRegister(m_ctx, 144, &value);
  EXPECT_EQ(value, 11u);
}

TEST_F(BoardTest, KeyerAndShaperBitsReadBack) {
  // In the flags, 1 turns keyer 1 on and 2 leaves it alone; 4 and 8 do the same for keyer 2. A
  // keyer with neither bit is switched off. Keyer 1 is register bit 0x8 and keyer 2 bit
  // 0x40000000, read back as 1 and 2. With 0x1 in the register, flags 8 | 1 give 0x1 | 0x8 = 0x9,
  // so unrelated bits survive.
  struct Case {
    unsigned long csr;
    int flags;
    int keyers;
    unsigned long after;
  } cases[] = {
      {0x0, 5, 3, 0x40000008},         // both on
      {0x40000008, 2, 1, 0x8},         // keyer 1 left alone, keyer 2 cleared
      {0x40000008, 0, 0, 0x0},         // both off
      {0x1, 8 | 1, 1, 0x9},            // keyer 2 left alone
      {0x40000000, 4 | 2, 2, 0x40000000},
  };
  for (const Case& c : cases) {
    // Replaces the whole register, so no case inherits bits from the one before: the last case
    // would otherwise still carry the 0x9 left by the fourth.
    ASSERT_TRUE(B().VideoIOCSR(c.csr, vlmBitopSet));
    EXPECT_TRUE(B().VideoIOKeyerEnable(c.flags)) << c.flags;
    EXPECT_EQ(B().VideoIOKeyerEnable(), c.keyers) << c.flags;
    unsigned long csr = 0;
    EXPECT_TRUE(B().VideoIOCSR(&csr));
    EXPECT_EQ(csr, c.after) << c.flags;
  }
  EXPECT_TRUE(B().VideoIOShaperEnable(true));
  EXPECT_TRUE(B().VideoIOShaperEnable());
  EXPECT_TRUE(B().VideoIOShaperEnable(false));
  EXPECT_FALSE(B().VideoIOShaperEnable());
  int standard = -1;
  EXPECT_TRUE(B().VideoStandard(2));
  EXPECT_TRUE(B().VideoStandard(&standard));
  EXPECT_EQ(standard, 2);
  // A null result pointer is refused with false.
  EXPECT_FALSE(B().VideoStandard(static_cast<int*>(nullptr)));
}

TEST_F(BoardTest, VideoTypeDecidesRateAndScan) {
  // Type 9 is not one of the emulator's listed types; the device then falls back to 29.97 and
  // reports neither interlaced nor segmented. Type 4 is segmented but does not count as
  // interlaced.
  struct Case {
    int type;
    float rate;
    bool interlaced;
    bool segmented;
  } cases[] = {{0, 29.97f, true, false}, {1, 25.0f, true, false}, {2, 29.97f, false, false},
               {3, 29.97f, true, false}, {4, 24.0f, false, true},  {9, 29.97f, false, false}};
  for (const Case& c : cases) {
    emu::SetVideoType(c.type);
    EXPECT_EQ(B().GetVideoType(), c.type);
    EXPECT_FLOAT_EQ(B().GetFrameRate(), c.rate) << c.type;
    EXPECT_EQ(B().Interlaced(), c.interlaced) << c.type;
    EXPECT_EQ(B().SegmentFrame(), c.segmented) << c.type;
  }
}

TEST_F(BoardTest, FieldAnimationPlaysItsFieldsAndSignalsItsEnd) {
  // A manual-reset event, not signalled at first: once the animation ends it stays signalled, so a
  // later poll still sees it.
  kesto::HANDLE ended = kesto::CreateEventA(nullptr, TRUE, FALSE, "QuonTestAnimationEnd");
  ASSERT_NE(ended, nullptr);
  void* anim = B().CreateAnimation(m_ctx, 0);
  ASSERT_NE(anim, nullptr);
  unsigned addresses[2] = {0x1000, 0x2000};
  // The answer is the number of fields the animation now holds, hence 1 and then 2.
  EXPECT_EQ(B().AnimAddField(m_ctx, anim, 2, addresses, 7), 1);
  EXPECT_EQ(B().AnimAddField(m_ctx, anim, 2, addresses, 7), 2);
  // The erase frame counts as a third field, which is why two field steps do not yet end the
  // animation.
  EXPECT_TRUE(B().AnimAddEraseFrame(m_ctx, anim));
  const auto added = emu::JournalOf("vlmAnimAddField");
  ASSERT_EQ(added.size(), 2u);
  // Each address is preceded by the value 7 that was given once for the whole field.
  EXPECT_EQ(Words(added[0].bytes), (std::vector<uint32_t>{7, 0x1000, 7, 0x2000}));
  // The caller passes no values here; the device supplies the count 4 and the values 1 to 4.
  EXPECT_EQ(emu::JournalOf("vlmAnimAddEraseFrame")[0].args, (std::vector<int64_t>{
      int64_t(reinterpret_cast<uintptr_t>(m_ctx)), int64_t(reinterpret_cast<uintptr_t>(anim)), 4, 1, 2, 3, 4}));

  // The device itself refuses a missing play record, so nothing reaches the board's journal.
  EXPECT_FALSE(B().AnimPlay(m_ctx, anim, nullptr, nullptr));
  EXPECT_TRUE(emu::JournalOf("vlmAnimPlay").empty());
  kesto::render::board::PlayRecord record{};
  EXPECT_TRUE(B().AnimPlay(m_ctx, anim, &record, u"QuonTestAnimationEnd"));
  EXPECT_EQ(emu::JournalOf("vlmAnimPlay")[0].bytes.size(), 52u);
  emu::AdvanceFields(2);
  // A timeout of 0 only polls, so the test never blocks on an event that has not been signalled.
  EXPECT_EQ(kesto::WaitForSingleObject(ended, 0), WAIT_TIMEOUT);
  B().WaitForField(0, m_ctx);  // the third field
  EXPECT_EQ(kesto::WaitForSingleObject(ended, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(B().DeleteAnimation(m_ctx, anim));
  kesto::CloseHandle(ended);
}

TEST_F(BoardTest, TimecodeRoundTripsThroughTheBoard) {
  EXPECT_TRUE(B().SetTimeCode(m_ctx, 1, 2, 3, 4));
  unsigned char h = 0, m = 0, s = 0, f = 0;
  EXPECT_TRUE(B().GetTimeCode(m_ctx, &h, &m, &s, &f));
  EXPECT_EQ((std::vector<int>{h, m, s, f}), (std::vector<int>{1, 2, 3, 4}));
  // Two fields are one frame, which takes the frame number from 4 to 5.
  emu::AdvanceFields(2);
  EXPECT_TRUE(B().GetTimeCode(m_ctx, &h, &m, &s, &f));
  EXPECT_EQ(f, 5);
}

TEST_F(BoardTest, PlayRecordLoopsAndPalTimecodeRollsAtTwentyFiveFrames) {
  kesto::HANDLE ended = kesto::CreateEventA(nullptr, TRUE, FALSE, "QuonTestLoopEnd");
  void* anim = B().CreateAnimation(m_ctx, 0);
  unsigned address = 0x10;
  B().AnimAddField(m_ctx, anim, 1, &address, 1);
  B().AnimAddField(m_ctx, anim, 1, &address, 1);
  kesto::render::board::PlayRecord record{};
  // Two fields played twice make four field steps: after three the event must still be
  // unsignalled, and the fourth signals it.
  record.word[0] = 1;  // one further time round
  ASSERT_TRUE(B().AnimPlay(m_ctx, anim, &record, u"QuonTestLoopEnd"));
  emu::AdvanceFields(3);
  EXPECT_EQ(kesto::WaitForSingleObject(ended, 0), WAIT_TIMEOUT);
  emu::AdvanceFields(1);
  EXPECT_EQ(kesto::WaitForSingleObject(ended, 0), WAIT_OBJECT_0);
  kesto::CloseHandle(ended);

  emu::SetVideoType(1);
  // At 25 frames a second frame 24 is the last of its second, so one more frame gives second 1,
  // frame 0.
  ASSERT_TRUE(B().SetTimeCode(m_ctx, 0, 0, 0, 24));
  emu::AdvanceFields(2);
  // The values start at 9 so that an output the call fails to write shows up in the comparison.
  unsigned char h = 9, m = 9, s = 9, f = 9;
  ASSERT_TRUE(B().GetTimeCode(m_ctx, &h, &m, &s, &f));
  EXPECT_EQ((std::vector<int>{h, m, s, f}), (std::vector<int>{0, 0, 1, 0}));
}

TEST_F(BoardTest, BoardIdentityAndEngineState) {
  EXPECT_STREQ(B().Version(), "4.2.0 ");
  EXPECT_EQ(B().Build(), 113);
  // The second of the two handles passed to CreateContext is expected in slot 1.
  EXPECT_EQ(B().GetObelSlot(&m_boardHandles[1]), 1);
  EXPECT_TRUE(B().SetMultiObelMode(m_ctx, 1));
  EXPECT_TRUE(B().GetMultiObelMode(m_ctx));
  EXPECT_TRUE(B().MixerControl(m_ctx, 1, 2, 3, 4));
  EXPECT_FALSE(B().MixerControl(&m_boardHandles[0], 1, 2, 3, 4));  // not a board context
  EXPECT_TRUE(B().HasVideoInput());
  emu::SetVideoInput(false);
  EXPECT_FALSE(B().HasVideoInput());
  const GLdouble eq[4] = {1, 2, 3, 4};
  // OpenGL transforms a clip plane by the inverse modelview matrix when it is set; this fresh
  // context still has the identity there, so the values come back unchanged.
  B().ClipPlane(0x3002, eq);
  GLdouble out[4] = {};
  B().GetClipPlane(0x3002, out);
  EXPECT_EQ(out[3], 4.0);
}

TEST_F(BoardTest, TextureBeyondBoardMemorySetsTheTextureErrorOnce) {
  // Room for exactly one 16 by 16 RGBA picture: 1024 bytes fit, while the 64 by 64 picture needs
  // 16384 and fails.
  emu::SetTextureMemory(16 * 16 * 4);
  GLuint texture = 0;
  B().GenTextures(1, &texture);
  B().BindTexture(GL_TEXTURE_2D, texture);
  B().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_FALSE(B().GetTextureError());
  B().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_TRUE(B().GetTextureError());
  // Reading the error clears it, so the second query answers false.
  EXPECT_FALSE(B().GetTextureError());
  B().DeleteTextures(1, &texture);
}

TEST_F(BoardTest, FailedSwitchKeepsTheCurrentBoardContext) {
  // The address of a local int is a non-null pointer that is no board context.
  int bogus = 0;
  EXPECT_FALSE(B().MakeCurrent(&bogus, nullptr));
  EXPECT_EQ(B().GetCurrentContext(), m_ctx);
}

TEST_F(BoardTest, DualDeviceDrawsIntoWindowAndBoardTogether) {
  CGL* dual = GL(3);
  dual->ClearColor(0, 1, 0, 1);
  dual->Clear(GL_COLOR_BUFFER_BIT);
  dual->Finish();
  // The same opaque green reads differently on the two sides: the window read-back puts red in the
  // top byte and alpha in the lowest, the board frame the other way round.
  EXPECT_EQ(Gl().ReadPixel(2, 2), 0x00FF00FFu);  // red in the top byte
  EXPECT_TRUE(GL(1)->SwapBuffers(nullptr));
  EXPECT_EQ(Pixel(emu::LastFrame(), 2, 2), 0xFF00FF00u);
  // The dual device does not count as a board device, though its board member does; code that asks
  // IsQuon must query the member.
  EXPECT_FALSE(dual->IsQuon());
  EXPECT_TRUE(static_cast<CDualGL*>(dual)->QuonGL()->IsQuon());
  emu::ClearJournal();
  dual->DepthFunc(GL_LESS);  // not a dual call: reaches neither member
  EXPECT_TRUE(emu::JournalOf("glDepthFunc").empty());

  // Derived calls reach both members through the forwarded ones.
  dual->MatrixMode(GL_MODELVIEW);
  dual->LoadIdentity();
  dual->XRotatef(90);
  GLfloat window[16] = {}, board[16] = {};
  // Called directly, this reads the window context, while the next line asks the board device for
  // its own matrix.
  glGetFloatv(GL_MODELVIEW_MATRIX, window);
  GL(1)->GetFloatv(GL_MODELVIEW_MATRIX, board);
  // Element 6 of a rotation about x is the sine of the angle, and sin(90 degrees) is 1.
  EXPECT_NEAR(window[6], 1.0f, 1e-6);
  EXPECT_NEAR(board[6], 1.0f, 1e-6);
  // XRotatef reaches the board as a glRotatef call.
  EXPECT_FALSE(emu::JournalOf("glRotatef").empty());
}

TEST_F(BoardTest, DeferredTextureDeletesReachTheBoardWhenSwitchedOff) {
  GLuint names[3] = {};
  B().GenTextures(3, names);
  B().DeferDeleteTextures(true);
  B().DeleteTextures(3, names);
  // While deferral is on, the names are only held back and the board sees no delete.
  EXPECT_TRUE(emu::JournalOf("glDeleteTextures").empty());
  EXPECT_TRUE(B().IsTexture(names[0]) || names[0] != 0);
  B().DeferDeleteTextures(false);
  // Switching deferral off flushes the held names one call at a time, so three names give three
  // journal entries.
  EXPECT_EQ(emu::JournalOf("glDeleteTextures").size(), 3u);
  void* anim = B().CreateAnimation(m_ctx, 0);
  B().AnimDeleteFields(m_ctx, anim);
  const auto escapes = emu::JournalOf("vlmObelEscape");
  ASSERT_EQ(escapes.size(), 1u);
  // The record is a 1 followed by the low 32 bits of the animation handle.
  EXPECT_EQ(Words(escapes[0].bytes), (std::vector<uint32_t>{1, uint32_t(reinterpret_cast<uintptr_t>(anim))}));
}

TEST_F(BoardTest, TwoLiveVideoHandlesShareOneTexture) {
  CVideoTexture first, second;
  // A failed Create must not count as a reference: the count below is 2 after the two that
  // succeed.
  EXPECT_FALSE(first.Create(GL(2)));  // not the board device
  ASSERT_TRUE(first.Create(GL(1)));
  ASSERT_TRUE(second.Create(GL(1)));
  EXPECT_EQ(CVideoTexture::RefCount(), 2);
  const unsigned texture = CVideoTexture::TexID();
  EXPECT_NE(texture, 0u);
  EXPECT_TRUE(CVideoTexture::TransparencyEnable());
  // The second handle joins the texture that already streams, so the board is asked to start
  // streaming only once.
  EXPECT_EQ(emu::JournalOf("glVidTexImage2DVLM").size(), 1u);
  first.Release();
  EXPECT_EQ(CVideoTexture::RefCount(), 1);
  EXPECT_TRUE(GL(1)->IsTexture(texture));
  // The last release deletes the texture; the first one only lowered the count.
  second.Release();
  EXPECT_EQ(CVideoTexture::RefCount(), 0);
  EXPECT_FALSE(GL(1)->IsTexture(texture));
  // With a high-definition input the live texture is refused even on the board device.
  emu::SetHighDefinitionInput(true);
  CVideoTexture hd;
  EXPECT_FALSE(hd.Create(GL(1)));
}

TEST_F(BoardTest, FailedLiveVideoStartLeavesNoTextureBehind) {
  emu::SetTextureMemory(64);  // far too small for the live picture
  CVideoTexture handle;
  EXPECT_FALSE(handle.Create(GL(1)));
  EXPECT_FALSE(handle.Attached());
  EXPECT_EQ(CVideoTexture::RefCount(), 0);
  EXPECT_EQ(emu::JournalOf("glGenTextures").size(), 1u);
  // The texture name is generated before streaming is tried, so the failure path has to delete it
  // again: one generate, one delete.
  EXPECT_EQ(emu::JournalOf("glDeleteTextures").size(), 1u);
  // Zero lifts the limit, so the same handle can now succeed.
  emu::SetTextureMemory(0);
  EXPECT_TRUE(handle.Create(GL(1)));  // the next attempt on the context starts afresh
  EXPECT_EQ(CVideoTexture::RefCount(), 1);
}

// The live input as the video input/output control register selects and shapes it: read back through
// the texture handle and from the texture the board draws with, which the board keeps streaming.
class LiveInputTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The size is shared by all handles and must be set before Create, which starts the live
    // picture.
    CVideoTexture::Width(kW);
    CVideoTexture::Height(kH);
    ASSERT_TRUE(m_handle.Create(GL(1)));
  }
  void TearDown() override {
    // Released while the board context still exists, since the texture belongs to it; the base
    // TearDown deletes that context.
    m_handle.Release();
    CVideoTexture::Width(m_width);
    CVideoTexture::Height(m_height);
    BoardTest::TearDown();
  }
  // Reads through the handle, which gives the picture the register asks for now; Drawn reads the
  // texture itself, so the two can be checked separately.
  uint32_t ReadBack(int x, int y) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(m_handle.ReadPixels(GL(1), &pixels, &w, &h));
    EXPECT_EQ(w, kW);
    return At(pixels, x, y);
  }
  uint32_t Drawn(int x, int y) {
    std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
    B().BindTexture(GL_TEXTURE_2D, m_handle.Texture());
    B().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return At(pixels, x, y);
  }
  // A buffer shorter than one picture yields 0 instead of a read past its end.
  static uint32_t At(const std::vector<uint8_t>& pixels, int x, int y) {
    uint32_t value = 0;
    if (pixels.size() >= size_t(kW) * kH * 4) std::memcpy(&value, pixels.data() + (size_t(y) * kW + x) * 4, 4);
    return value;
  }
  // Eight bars across 32 pixels are 4 wide, so column 12 falls in bar 12 / 4 = 3, counted from 0.
  // The key covers columns 8 to 23 and rows 4 to 11.
  static constexpr int kW = 32, kH = 16;
  // (1, 1) lies in the first bar outside the key, (12, 8) in the fourth bar inside it.
  static constexpr int kOutX = 1, kOutY = 1, kInX = 12, kInY = 8;
  // Taken when the fixture is constructed, before SetUp changes the shared size, so that TearDown
  // can put it back.
  const int m_width = CVideoTexture::Width(), m_height = CVideoTexture::Height();
  CVideoTexture m_handle;
};

TEST_F(LiveInputTest, TheControlRegisterChoosesTheInputAndItsKeyAndShape) {
  // The grey at the inner point is the fourth of eight steps from white: 255 * 4 / 7 is about 146,
  // or 0x92. Outside the key a shaped colour is multiplied by 0, which gives black; its alpha
  // stays opaque unless key capture is set as well, hence 0xFF000000 for 0x90 and 0x00000000 for
  // 0x1890.
  struct Case {
    const char* what;
    unsigned long csr;
    uint32_t outside, inside;
  } cases[] = {
      {"input 0: colour bars", 0x0, 0xFFFFFFFF, 0xFF00FF00},
      {"input 1: the bars reversed", 0x1000, 0xFF000000, 0xFFFF00FF},
      {"input 2: grey steps", 0x2000, 0xFFFFFFFF, 0xFF929292},
      {"input 3: black", 0x3000, 0xFF000000, 0xFF000000},
      {"key capture: the key is the alpha", 0x800, 0x00FFFFFF, 0xFF00FF00},
      {"shaped: the fill is cut by the key", 0x90, 0xFF000000, 0xFF00FF00},
      {"input 1, keyed and shaped", 0x1890, 0x00000000, 0xFFFF00FF},
      {"other bits change nothing", 0x40000008, 0xFFFFFFFF, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    // Written on the thread whose context streams the texture, so the new picture is there at once
    // for both reads.
    ASSERT_TRUE(B().VideoIOCSR(c.csr, vlmBitopSet)) << c.what;
    EXPECT_EQ(ReadBack(kOutX, kOutY), c.outside) << c.what;
    EXPECT_EQ(ReadBack(kInX, kInY), c.inside) << c.what;
    EXPECT_EQ(Drawn(kOutX, kOutY), c.outside) << c.what << " (the streaming texture)";
    EXPECT_EQ(Drawn(kInX, kInY), c.inside) << c.what << " (the streaming texture)";
  }
}

TEST_F(LiveInputTest, ARegisterChangedAwayFromTheStreamingContextReachesItWhenItIsCurrentAgain) {
  int otherBoard = 0;
  void* boards[1] = {&otherBoard};
  void* other = B().CreateContext(1, boards);
  ASSERT_NE(other, nullptr);
  // Makes the streaming context non-current, so the register write that follows cannot update its
  // texture right away.
  ASSERT_TRUE(B().MakeCurrent(other, nullptr));
  ASSERT_TRUE(B().VideoIOCSR(0x1000, vlmBitopSet));
  // The switch back brings the texture up to date; without it the old bars would still be read.
  ASSERT_TRUE(B().MakeCurrent(m_ctx, nullptr));
  EXPECT_EQ(Drawn(kOutX, kOutY), 0xFF000000u);
  EXPECT_EQ(Drawn(kInX, kInY), 0xFFFF00FFu);
  B().DeleteContext(other);
}

TEST_F(LiveInputTest, TheSourceNumberGoesIntoTheRegisterBesideTheOtherBits) {
  // The source number is shared by all handles, so it is kept here and put back at the end.
  const int source = CVideoTexture::Source();
  ASSERT_TRUE(B().VideoIOCSR(0x3890, vlmBitopSet));
  CVideoTexture::Source(1);
  ASSERT_TRUE(CVideoTexture::SelectSource(GL(1)));
  unsigned long csr = 0;
  ASSERT_TRUE(B().VideoIOCSR(&csr));
  // Only bits 12 and 13 change: 0x3890 without 0x3000 is 0x890, and source 1 adds 0x1000.
  EXPECT_EQ(csr, 0x1890ul);
  EXPECT_EQ(ReadBack(kInX, kInY), 0xFFFF00FFu) << "the SD mixer's input";
  emu::ClearJournal();
  EXPECT_TRUE(CVideoTexture::SelectSource(GL(1)));
  EXPECT_TRUE(emu::JournalOf("vlmSetVideoIOCSR").empty()) << "an unchanged register is not written";
  CVideoTexture::Source(7);  // no such input: the register keeps its bits
  EXPECT_TRUE(CVideoTexture::SelectSource(GL(1)));
  ASSERT_TRUE(B().VideoIOCSR(&csr));
  EXPECT_EQ(csr, 0x1890ul);
  CVideoTexture::Source(source);
}

TEST(BoardTables, EntriesFollowTheLibraryExports) {
  GluVTable glu;  // the device holds the library already: shared, without a version
  ASSERT_TRUE(glu.LoadLibraryA("vlmglu.dll"));
  for (long i = 0; i < GluVTable::kCount; ++i) EXPECT_NE(glu[i], nullptr) << i;
  // An index outside 0 to kCount - 1 answers null instead of reading past the table.
  EXPECT_EQ(glu[-1], nullptr);
  EXPECT_EQ(glu[GluVTable::kCount], nullptr);
  EXPECT_STREQ(glu.Version(), "");
  // Loading into a table that is already loaded fails, but its entries stay usable.
  EXPECT_FALSE(glu.LoadLibraryA("vlmglu.dll"));
  EXPECT_NE(glu[0], nullptr);

  VlmVTable device;  // a device table over the video library finds none of its names
  ASSERT_TRUE(device.LoadLibraryA("Peltra.dll"));
  for (long i = 0; i < VlmVTable::kCount; ++i) EXPECT_EQ(device[i], nullptr) << i;
  EXPECT_FALSE(device.IsStdCall());
  VlmVideoVTable video;
  ASSERT_TRUE(video.LoadLibraryA("Peltra.dll"));
  EXPECT_TRUE(video.IsStdCall());
  EXPECT_NE(video[kVidSetRegister], nullptr);

  GlVTable gl;
  ASSERT_TRUE(gl.LoadLibraryA("vlmgl.dll"));
  // A leading "VTable_" is taken off before the lookup; the match is case-sensitive, so the
  // lower-case form finds nothing.
  EXPECT_EQ(gl.GetProcAddress("VTable_glEnable"), gl.GetProcAddress("glEnable"));
  EXPECT_NE(gl.GetProcAddress("glEnable"), nullptr);
  EXPECT_EQ(gl.GetProcAddress("vtable_glEnable"), nullptr);
  // Free empties the entries and makes the table loadable again, unlike the second load refused
  // above.
  EXPECT_TRUE(gl.Free());
  EXPECT_EQ(gl[1], nullptr);
  EXPECT_TRUE(gl.LoadLibraryA("vlmgl.dll"));
  EXPECT_NE(gl[1], nullptr);
}

}  // namespace

namespace {

// The settings live in a folder of the test's own, never the user's.
class FrameFolderTest : public BoardTest {
protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // settings.
    m_settings = std::filesystem::temp_directory_path() / ("kesto-quon-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_settings);
    // Redirected before the base SetUp, so the emulator's reset and the device already see the
    // test's folder.
    kesto::Registry::SetFolder(m_settings);
    BoardTest::SetUp();
  }
  void TearDown() override {
    ::unsetenv("KESTO_QUON_FRAMES");
    BoardTest::TearDown();
    // An empty path ends the redirection, and only then is the folder deleted.
    kesto::Registry::SetFolder({});
    std::filesystem::remove_all(m_settings);
  }
  std::filesystem::path m_settings;
};

// Each output frame is written as a PNG when the setting or the environment names a folder.
TEST_F(FrameFolderTest, SwappedFramesAreWrittenAsPngWhenAFolderIsNamed) {
  // The first pass names the folder by the environment alone and the second by the setting alone,
  // with the variable removed, so each way is proved by itself.
  for (const bool bySetting : {false, true}) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kesto-frames-" + std::to_string(::getpid()) + (bySetting ? "r" : "e"));
    // Clears what an earlier run may have left, so a stale picture cannot satisfy the check.
    std::filesystem::remove_all(folder);
    if (bySetting) {
      kesto::HKEY key = nullptr;
      ASSERT_EQ(kesto::RegCreateKeyEx(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonEmulator", &key), 0);
      kesto::RegSetString(key, "FrameFolder", folder.string());
      kesto::RegCloseKey(key);
      ::unsetenv("KESTO_QUON_FRAMES");
    } else {
      ::setenv("KESTO_QUON_FRAMES", folder.c_str(), 1);
    }
    // Starts the frame count again, so the swap in either pass writes frame-000001.png.
    emu::Reset();
    GL(1)->ClearColor(0, 0, 1, 1);
    GL(1)->Clear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(GL(1)->SwapBuffers(nullptr));
    std::ifstream png(folder / "frame-000001.png", std::ios::binary);
    ASSERT_TRUE(png) << folder;
    // Enough for the 8-byte PNG signature, the 8-byte header of the first chunk, and the width and
    // height of 4 bytes each.
    unsigned char head[24] = {};
    png.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_EQ(std::memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
    // PNG stores numbers with the high byte first, so bytes 19 and 23 are the low bytes of width
    // and height, enough for 32 and 24.
    EXPECT_EQ(head[19], 32);  // width
    EXPECT_EQ(head[23], 24);  // height
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
