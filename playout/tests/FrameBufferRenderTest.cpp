// Rendering through a channel on headless GL: a scene into a pixel buffer (canvas context and the
// off-screen context), fields through the stencil, drawing into the view, and the memory channel.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "ChannelFakes.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "platform/Prompt.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBufferMemory.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto::channel_testing {
namespace {

// Renders small scenes through a channel on headless GL and checks single pixels of the result, so
// a mistake in context choice, orientation, byte order or field masking shows up as a wrong
// colour. In the RenderTest cases the fixture supplies the manager and a 64 by 64 canvas view; a
// test then makes its channel, puts in a scene of one quad, makes a context current and renders.
// The memory channel cases build their own channel on the same manager and read frames back from
// its queue. The field cases use a bare channel and draw on the host device themselves.
constexpr int kSize = 64;

// Packs the four bytes of a pixel with the first one highest, so RGBA data reads as 0xRRGGBBAA.
// Rows are taken as tightly packed, and row 0 is the bottom line of a GL read-back: width 64, x 8,
// y 32 gives byte (32 * 64 + 8) * 4 = 8224. Nothing checks x and y against the buffer.
uint32_t PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
  // The casts come before the shifts because a uint8_t promotes to signed int, where 0xFF << 24
  // does not fit.
  return uint32_t(rgba[at]) << 24 | uint32_t(rgba[at + 1]) << 16 | uint32_t(rgba[at + 2]) << 8 | rgba[at + 3];
}

class RenderTest : public ::testing::Test {
protected:
  // A failed ASSERT here skips the test body but TearDown still runs, so TearDown has to cope with
  // a missing view or channel.
  void SetUp() override {
    SetPrompt(&prompt);
    ASSERT_TRUE(DiscoverGL());
    view = std::make_unique<FakeCanvasView>(kSize, kSize);
    ASSERT_NE(view->context->GetContextHandle(), nullptr);
    manager.canvas = view.get();
    // The first channel made on this manager takes number 1, so this makes it the current one.
    manager.current = 1;
  }
  // The channel goes first because it is attached to the view by raw pointer. The prompt is
  // cleared because it is a member of the fixture and would otherwise stay registered after its
  // end.
  void TearDown() override {
    channel.reset();
    ReleaseContexts();
    view.reset();
    SetPrompt(nullptr);
  }
  // The memory channel tests do not call this and leave the member null, so they cannot use
  // Render().
  void MakeChannel() {
    channel = std::make_unique<CFrameBuffer>(&manager);
    channel->AttachView(view.get());
  }
  // Needs a context to be current already, and a channel from MakeChannel(). The pixels come back
  // even when the render fails, so a test looks at the rendered member first.
  std::vector<uint8_t> Render(int32_t format = kPixelFormatRGBA) {
    // The fill value differs from the colours expected below: a pixel that was never written reads
    // 0xEEEEEEEE and cannot pass for a cleared 0x00000000.
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0xEE);
    RenderBufferRequest request;
    request.width = kSize;
    request.height = kSize;
    request.pixels = pixels.data();
    request.pixelFormat = format;
    rendered = channel->RenderToBuffer(request);
    return pixels;
  }

  ScriptedPrompt prompt;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBuffer> channel;
  bool rendered = false;
};

TEST_F(RenderTest, RenderToBufferReadsTheScenesQuadInTheCanvasContext) {
  MakeChannel();
  // The four numbers are two opposite corners in a space from -1 to 1. The right edge at 0 falls
  // on column 32 of 64, so column 8 lies in the quad and column 56 outside it.
  QuadElement* quad = PutQuadScene(*channel, 0xFF0000, "quad", -1, -1, 0, 1);  // left half, red
  ASSERT_TRUE(view->MakeContextCurrent(true));
  const std::vector<uint8_t> pixels = Render();
  ASSERT_TRUE(rendered);
  EXPECT_EQ(PixelAt(pixels, kSize, 8, 32), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(pixels, kSize, 56, 32), 0x00000000u);
  ASSERT_EQ(quad->renders.size(), 1u);
  EXPECT_EQ(quad->renders[0], std::make_pair(0, 0));
  // The view holds the channel only while it renders into the buffer; the hold has to be gone when
  // the call returns.
  EXPECT_FALSE(channel->IsHeldByView());
}

TEST_F(RenderTest, RenderToBufferReadsInTheRequestedPixelFormat) {
  MakeChannel();
  PutQuadScene(*channel, 0x0000FF);
  ASSERT_TRUE(view->MakeContextCurrent(true));
  EXPECT_EQ(PixelAt(Render(kPixelFormatRGBA), kSize, 32, 32), 0x0000FFFFu);
  // The same blue pixel is stored as FF 00 00 FF in BGRA order, which PixelAt packs to 0xFF0000FF;
  // in RGBA order it is 00 00 FF FF.
  EXPECT_EQ(PixelAt(Render(kPixelFormatBGRA), kSize, 32, 32), 0xFF0000FFu);
}

TEST_F(RenderTest, RenderToBufferRefusesAnEmptySizeOrNoTarget) {
  MakeChannel();
  PutQuadScene(*channel, 0xFF0000);
  RenderBufferRequest request;
  request.height = kSize;
  std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
  request.pixels = pixels.data();
  ASSERT_TRUE(view->MakeContextCurrent(true));
  EXPECT_FALSE(channel->RenderToBuffer(request));  // width 0
  // The width is valid from here on, so with no context current the second refusal can only come
  // from the missing target.
  view->MakeContextCurrent(false);
  request.width = kSize;
  EXPECT_FALSE(channel->RenderToBuffer(request));  // neither the canvas nor an off-screen context
}

TEST_F(RenderTest, RenderToBufferDrawsInTheOffscreenContextAtItsSize) {
  MakeChannel();
  PutQuadScene(*channel, 0x00FF00, "quad", -1, -1, 1, 0);  // bottom half, green
  ASSERT_TRUE(channel->CreateNonDisplayContext(SceneRaster{kSize, kSize, 1, 1, 0, 0, 30.0f}, false));
  ASSERT_TRUE(channel->IsContextValid());
  // Creating the off-screen context also tells the view the size of the capture target.
  EXPECT_EQ(view->captureTargets.back(), std::make_pair(kSize, kSize));
  CPBufferContext* offscreen = channel->GetNonDisplayContext(false);
  ASSERT_NE(offscreen, nullptr);
  // Which context is current decides where RenderToBuffer draws, so the off-screen one is made
  // current in place of the canvas.
  ASSERT_TRUE(offscreen->MakeCurrent(true));
  const std::vector<uint8_t> pixels = Render();
  ASSERT_TRUE(rendered);
  // Row 0 is the bottom line, so y 8 lies in the green lower half and y 56 in the cleared upper
  // half.
  EXPECT_EQ(PixelAt(pixels, kSize, 32, 8), 0x00FF00FFu);
  EXPECT_EQ(PixelAt(pixels, kSize, 32, 56), 0x00000000u);
  EXPECT_FALSE(channel->IsRenderingToBuffer());
  const SceneRaster raster = channel->GetOffscreenRaster();
  EXPECT_EQ(raster.width, kSize);
  EXPECT_EQ(raster.height, kSize);
}

TEST_F(RenderTest, OffscreenContextsRefuseBadRastersAndStandards) {
  MakeChannel();
  EXPECT_FALSE(channel->AcquireNonDisplayContext(4, false));
  // A refused acquire leaves no half-made context behind.
  EXPECT_EQ(channel->GetNonDisplayContext(false), nullptr);
  ASSERT_TRUE(channel->CreateNonDisplayContext(SceneRaster{kSize, kSize, 1, 1, 0, 0, 30.0f}, false));
  // Kept to compare identity: a refused raster must leave the existing context in place, not
  // replace it with an equal one.
  CPBufferContext* before = channel->GetNonDisplayContext(false);
  EXPECT_FALSE(channel->CreateNonDisplayContext(SceneRaster{0, kSize, 1, 1, 0, 0, 30.0f}, false));
  EXPECT_EQ(channel->GetNonDisplayContext(false), before);
  // The same raster keeps the context; a locked context stays and the call fails.
  EXPECT_TRUE(channel->CreateNonDisplayContext(SceneRaster{kSize, kSize, 1, 1, 0, 0, 30.0f}, false));
  EXPECT_EQ(channel->GetNonDisplayContext(false), before);
  ASSERT_TRUE(before->LockContext());
  // This raster is valid and differs from the present one, so the refusal here comes from the
  // lock.
  EXPECT_FALSE(channel->CreateNonDisplayContext(SceneRaster{32, 32, 1, 1, 0, 0, 30.0f}, false));
  EXPECT_EQ(channel->GetNonDisplayContext(false), before);
  before->UnlockContext();
  channel->ReleaseNonDisplayContext();
  EXPECT_FALSE(channel->IsContextValid());
}

TEST_F(RenderTest, DrawToWindowDrawsTheCanvasSceneUnlessThePreviewHasIt) {
  MakeChannel();
  PutQuadScene(*channel, 0xFFFFFF);
  // A playing preview has the scene, and drawing to the window is refused until it stops.
  channel->SetPreviewPlaying(true);
  EXPECT_FALSE(channel->DrawToWindow(2, nullptr));
  channel->SetPreviewPlaying(false);
  ASSERT_TRUE(channel->DrawToWindow(2, nullptr));
  EXPECT_FALSE(channel->IsHeldByView());
  // ReadPixels reads from whichever context is current, so the canvas context is made current
  // before the check.
  ASSERT_TRUE(view->MakeContextCurrent(true));
  uint32_t pixel = 0;
  GL(-1)->ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  EXPECT_EQ(pixel, 0xFFFFFFFFu);
}

TEST_F(RenderTest, TheCanvasColourShowsBehindTheSceneOnScreenOnly) {
  MakeChannel();
  PutQuadScene(*channel, 0xFF0000, "quad", -1, -1, 0, 1);  // left half, red
  view->showsCanvasColour = true;
  ASSERT_TRUE(channel->DrawToWindow(2, nullptr));
  ASSERT_TRUE(view->MakeContextCurrent(true));
  std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
  GL(-1)->ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(PixelAt(pixels, kSize, 8, 32), 0xFF0000FFu);
  // Column 56 is outside the quad, so the blue seen here is the canvas colour; the same pixel
  // rendered into a buffer is 0.
  EXPECT_EQ(PixelAt(pixels, kSize, 56, 32), 0x0000FFFFu);
  // Into a buffer the view holds the channel: no canvas colour.
  EXPECT_EQ(PixelAt(Render(), kSize, 56, 32), 0x00000000u);
}

TEST_F(RenderTest, MemoryChannelQueuesRenderedFramesAndWritesThemWhenAsked) {
  auto memory = std::make_unique<CFrameBufferMemory>(&manager, 2);
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "kesto-memory-frames";
  // Files left by an earlier run would satisfy or break the existence checks below.
  std::filesystem::remove_all(folder);
  memory->SetFrameFolder(folder);
  ASSERT_TRUE(memory->SetVideoStandard(0));
  ASSERT_TRUE(memory->InitBoard(0, nullptr, false));
  EXPECT_TRUE(memory->IsBoardInterfaceReady());
  QuadElement* quad = PutQuadScene(*memory, 0xFF0000, "quad", -1, -1, 0, 1);  // left half, red
  // False means that the play goes on; true would end it. Frames 5 and 6 fill both slots of the
  // queue.
  EXPECT_FALSE(memory->RenderFrameToBoard(5, true));
  EXPECT_FALSE(memory->RenderFrameToBoard(6, true));

  CMemorySrc* source = memory->GetMemorySource();
  ASSERT_NE(source, nullptr);
  std::unique_ptr<CCaptureFrameItem> first = source->TakeFrame(false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->frame, 5);
  // Copies the 720 by 486 picture into a byte vector for PixelAt, before the item is moved back to
  // the source. The quad ends at column 360, so column 100 is red and column 620 clear.
  std::vector<uint8_t> rgba(reinterpret_cast<uint8_t*>(first->pixels.data()),
                            reinterpret_cast<uint8_t*>(first->pixels.data()) + size_t(720) * 486 * 4);
  EXPECT_EQ(PixelAt(rgba, 720, 100, 240), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(rgba, 720, 620, 240), 0x00000000u);
  // Handing the item back gives the channel a slot again for frame 7 further down.
  source->ReturnFrame(std::move(first));
  EXPECT_EQ(source->TakeFrame(false)->frame, 6);
  EXPECT_EQ(memory->GetRenderedCount(), 2);

  // The files are written by the writer's thread; the second frame shows the same picture and writes none.
  ASSERT_NE(memory->GetFrameWriter(), nullptr);
  // Waits for the writer's thread; without it the file checks would race with the writing.
  memory->GetFrameWriter()->Flush();
  std::ifstream file(folder / "frame-000001.png", std::ios::binary);
  ASSERT_TRUE(file.good());
  char signature[8] = {};
  file.read(signature, 8);
  // A PNG file starts with one non-text byte, followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  EXPECT_FALSE(std::filesystem::exists(folder / "frame-000002.png"));
  quad->rgb = 0x00FF00;
  EXPECT_FALSE(memory->RenderFrameToBoard(7, true));
  memory->GetFrameWriter()->Flush();
  // The file number follows the rendered frames and not the written ones: the unchanged second
  // frame used up number 2, so the third gets 000003 while Written() is 2.
  EXPECT_TRUE(std::filesystem::exists(folder / "frame-000003.png")) << "a changed frame was not written";
  EXPECT_EQ(memory->GetFrameWriter()->Written(), 2);
  // The channel with its frame writer goes before the folder it writes to.
  memory.reset();
  std::filesystem::remove_all(folder);
}

TEST_F(RenderTest, MemoryChannelEndsThePlayWhenAbortedWithoutFreeSlots) {
  auto memory = std::make_unique<CFrameBufferMemory>(&manager, 1);
  ASSERT_TRUE(memory->InitBoard(0, nullptr, false));
  PutQuadScene(*memory, 0xFF0000);
  EXPECT_FALSE(memory->RenderFrameToBoard(0, true));
  memory->SetAbort(true);
  // True tells the caller to end the play. The aborted frame is not queued, so the count stays at
  // 1.
  EXPECT_TRUE(memory->RenderFrameToBoard(1, true));  // the only slot is queued, nobody takes it
  EXPECT_EQ(memory->GetMemorySource()->GetFrameCount(), 1);
}

// Fields on the plain headless context: the stencil lets every second line through.
struct FieldCase {
  // The expected lines are counted from the bottom, as ReadPixels returns them.
  int32_t field;
  int32_t flags;
  bool evenLines;  // lines 0, 2, ... are drawn
  bool oddLines;
};

class FieldSetup : public kesto::testing::HostDeviceTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldSetup, LetsAlternateLinesThrough) {
  const FieldCase& c = GetParam();
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  host->ClearColor(0, 0, 0, 0);
  host->Clear(GL_COLOR_BUFFER_BIT);
  // The stencil has to be set up before the quad is drawn, since it masks only later drawing.
  channel->SetupField(c.field, Width(), Height(), c.flags);
  host->Color4f(1, 1, 1, 1);
  // The quad covers the whole viewport, so a line that stays 0 was held back by the stencil and
  // not missed by the geometry.
  host->Begin(GL_QUADS);
  host->Vertex2f(-1, -1);
  host->Vertex2f(1, -1);
  host->Vertex2f(1, 1);
  host->Vertex2f(-1, 1);
  host->End();
  std::vector<uint8_t> pixels(size_t(Width()) * size_t(Height()) * 4);
  host->ReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  for (int y = 0; y < Height(); ++y) {
    const bool expected = (y % 2 == 0) ? c.evenLines : c.oddLines;
    EXPECT_EQ(PixelAt(pixels, Width(), 10, y), expected ? 0xFFFFFFFFu : 0u) << "line " << y;
  }
}

// With flags 0, field 1 draws the odd lines and field 2 the even ones. Flag 2 swaps them, flag 1
// leaves field 1 as it was, and flag 4 lets field 2 draw every line.
INSTANTIATE_TEST_SUITE_P(Fields, FieldSetup,
                         ::testing::Values(FieldCase{1, 0, false, true}, FieldCase{2, 0, true, false},
                                           FieldCase{1, 2, true, false}, FieldCase{2, 2, false, true},
                                           FieldCase{1, 1, false, true}, FieldCase{2, 4, true, true}));

}  // namespace
}  // namespace kesto::channel_testing
