// Still video capture from the video input of an emulated AJA Xena board: grabs into a 2D image on the
// timeline (the "Video Capture" node, reused), into the scene's background and into image files show
// the input's test pattern; the file types, the interval and the offsets are held to their limits and
// the offsets persist in the registry.
#include <Magick++.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "boards/BoardChannels.h"
#include "boards/aja/AjaBoardDiscovery.h"
#include "boards/aja/FrameBufferAja.h"
#include "boards/aja/HdCaptureInput.h"
#include "boards/tests/AjaFixture.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/TextureManager.h"
#include "media/DialogVideoCapture.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBufferMgr.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

class CaptureChannels : public IChannelManagerHost {
public:
  IChannelView* GetCanvasView() override { return &view; }
  IChannelMainFrame* GetMainFrame() override { return &frame; }
  channel_testing::FakeCanvasView view{64, 64};
  channel_testing::FakeMainFrame frame;
};

// Passes the board queries on to the real AJA discovery, so the manager finds the emulated board
// by the same code as the program does.
class CaptureDiscovery : public IBoardDiscoveryHost {
public:
  int32_t GetAjaBoardCount() override { return aja.GetAjaBoardCount(); }
  bool QueryAjaBoard(int32_t index, uint32_t* identity) override { return aja.QueryAjaBoard(index, identity); }
  CAjaBoardDiscovery aja;
};

// The canvas view the grabs go to: a scene of its own and the background it was given.
class SceneCanvas : public IVideoCaptureCanvas {
public:
  bool MakeCurrent(bool) override { return true; }
  CSceneGraph* GetScene() override { return &scene; }
  // Makes the node in the scene directly and keeps the placement values, which lets a test check
  // what the dialog asked for.
  CNode* AddNode(C2DObjectPrimitive* element, const std::string& name, double y, double xScale, double yScale) override {
    auto* node = new CNode(element, &scene, true);
    node->SetName(name);
    scene.AddNode(node, nullptr, -1, false);
    placement = {y, xScale, yScale};
    return node;
  }
  // Takes ownership: the element must come from new, and the one set before is deleted.
  void SetBackground(C2DObjectPrimitive* element) override { background.reset(element); }
  void Repaint() override { ++repaints; }
  CSceneGraph scene{false, nullptr};
  std::unique_ptr<C2DObjectPrimitive> background;
  std::array<double, 3> placement{};
  int repaints = 0;
};

class CaptureHost : public IVideoCaptureHost {
public:
  CFrameBufferMgr* GetChannelManager() override { return manager; }
  IVideoCaptureCanvas* GetCanvas(CFrameBuffer&) override { return &canvas; }
  bool GetViewAdjust() override { return viewAdjust; }
  // The program's HD capture input: the AJA board's, as the main frame finds it.
  bool HasHdCapture() override { return HasHdCaptureInput(); }
  // Hands the pixels over by move and fills frame only when the grab succeeds. flipRows asks the
  // dialog to turn the rows over; ShowsPattern then compares rows at the top, at a third of the
  // height and at the bottom.
  bool GrabHdCapture(HdFrame& frame) override {
    HdCaptureFrame grabbed;
    if (!GrabHdCaptureInput(grabbed)) return false;
    frame.pixels = std::move(grabbed.pixels);
    frame.width = grabbed.width;
    frame.height = grabbed.height;
    frame.flipRows = true;
    return true;
  }
  // Null until SetUp has built the manager, so a dialog must not be opened before that.
  CFrameBufferMgr* manager = nullptr;
  SceneCanvas canvas;
  bool viewAdjust = false;
};

class VideoCaptureTest : public AjaFixture {
protected:
  void SetUp() override {
    AjaFixture::SetUp();
    SetPrompt(&prompt);
    ASSERT_TRUE(channel_testing::DiscoverGL());
    // The emulated board must exist before DiscoverBoards runs, or no AJA channel is made and the
    // fixture stops at its own check.
    Boards(1, 8, true);
    boardChannels = std::make_unique<BoardChannels>();
    manager = std::make_unique<CFrameBufferMgr>(&channels, &discovery);
    // Channel 0 is the canvas's own; the boards' channels follow as FB1 and on.
    ASSERT_NE(manager->CreateChannel(kBoardKindBase, 0, nullptr, false, nullptr), nullptr);
    manager->DiscoverBoards();
    // Takes the first channel that is an AJA one and stops there. Numbers without such a channel
    // give null from the cast and are passed over.
    for (int32_t n = 0; n <= manager->GetHighestChannelNumber() && aja == nullptr; ++n)
      aja = dynamic_cast<CFrameBufferAja*>(manager->GetChannel(n).get());
    ASSERT_NE(aja, nullptr) << "no AJA channel was made for the board";
    // The dialog works on the current channel, so the AJA one is selected before any test opens
    // it.
    manager->SetCurrentChannel(aja->GetNumber(), false, false);
    host.manager = manager.get();
    scratch = MakeScratch("kesto-capture");
  }
  // Goes back through SetUp's steps: the manager with its channels is destroyed first, then the
  // board channels, and only then the GL contexts.
  void TearDown() override {
    manager.reset();
    boardChannels.reset();
    channel_testing::ReleaseContexts();
    SetPrompt(nullptr);
    // With an error code remove_all does not throw, so a failed clean-up can't keep the base
    // fixture from being torn down.
    std::error_code error;
    fs::remove_all(scratch, error);
    AjaFixture::TearDown();
  }
  // The dialog as it opens over the current (AJA) channel.
  std::unique_ptr<CDialogVideoCapture> Open() {
    // Calls the two handlers in the order a window would on opening, since no window is shown
    // here.
    auto dialog = std::make_unique<CDialogVideoCapture>(host);
    dialog->OnInitDialog();
    dialog->OnShowWindow();
    return dialog;
  }
  // Whether R, G, B, A rows of width w show the input pattern, moved by dx.
  static ::testing::AssertionResult ShowsPattern(const uint8_t* rgba, int32_t w, int32_t h, int32_t dx = 0) {
    // Samples nine points: the first row, the one at a third and the last, each at columns dx, w /
    // 2 and w - 1. For 720 x 486 with dx 0 these are rows 0, 162 and 485 and columns 0, 360 and
    // 719. The rows must be packed, w * 4 bytes apart, and dx must not exceed w / 2.
    for (int32_t y : {0, h / 3, h - 1})
      for (int32_t x : {dx, w / 2, w - 1}) {
        // Column x of the grab came from column x - dx of the input.
        const uint32_t bgra = ntv2_emulator::TestPatternPixel(x - dx, y, w);
        const uint8_t* p = rgba + (size_t(y) * size_t(w) + size_t(x)) * 4;
        // Puts the R, G, B bytes together as 0xRRGGBB, the order of the emulator's pixel value.
        // Alpha is masked off because this check is about colour alone.
        const uint32_t got = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
        if (got != (bgra & 0xFFFFFFu))
          return ::testing::AssertionFailure() << "pixel " << x << ", " << y << ": " << std::hex << got << " for " << bgra;
      }
    return ::testing::AssertionSuccess();
  }
  // Gives null when the element has no block or the block holds no picture, so callers check it
  // before reading.
  static const uint8_t* PixelsOf(const C2DObjectPrimitive& element) {
    return element.block != nullptr && element.block->HoldsPicture() ? element.block->data.data() : nullptr;
  }

  ScriptedPrompt prompt;
  CaptureChannels channels;
  CaptureDiscovery discovery;
  CaptureHost host;
  std::unique_ptr<BoardChannels> boardChannels;
  std::unique_ptr<CFrameBufferMgr> manager;
  // Points into a channel the manager keeps, so it must not be used once the manager is reset.
  CFrameBufferAja* aja = nullptr;
  fs::path scratch;
};

TEST_F(VideoCaptureTest, GrabsToTheTimelineTheBackgroundAndFilesShowTheInputPattern) {
  auto dialog = Open();
  ASSERT_EQ(dialog->Channel(), aja);
  ASSERT_FALSE(dialog->Sources.empty());
  EXPECT_EQ(dialog->Sources[size_t(dialog->SourceIndex)].text, "FB" + std::to_string(aja->GetNumber()) + " Vid In");
  // The size is read before the grab and serves as the reference for every copy checked below.
  const int32_t w = dialog->CaptureWidth, h = dialog->CaptureHeight;
  ASSERT_TRUE(dialog->OnCapture());

  ASSERT_TRUE(dialog->OnAddTimeline());
  CNode* node = host.canvas.scene.FindNodeByName("Video Capture");
  ASSERT_NE(node, nullptr);
  auto* image = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
  ASSERT_NE(image, nullptr);
  ASSERT_NE(PixelsOf(*image), nullptr);
  EXPECT_GE(image->block->width, w);
  // The pixel frame's rows are the texture's width apart.
  std::vector<uint8_t> rows;
  // Copies the grab out of a texture that may be wider. If a 720-pixel grab lay in a 1024-pixel
  // texture, row 1 would start at byte 4096 and 2880 bytes of it would be kept.
  for (int32_t y = 0; y < h; ++y)
    rows.insert(rows.end(), PixelsOf(*image) + size_t(y) * image->block->width * 4,
                PixelsOf(*image) + size_t(y) * image->block->width * 4 + size_t(w) * 4);
  EXPECT_TRUE(ShowsPattern(rows.data(), w, h));
  EXPECT_EQ(host.canvas.placement, (std::array<double, 3>{0.0, 1.0, 1.0}));

  ASSERT_TRUE(dialog->OnAddTimeline()) << "a second grab";
  EXPECT_EQ(host.canvas.scene.FindNodeByName("Video Capture"), node) << "the node's picture is replaced";
  // The element is the same object as before, so anything that points at it stays valid after
  // another grab.
  EXPECT_EQ(node->GetPrimitive(), image);

  ASSERT_TRUE(dialog->SetBackground());
  ASSERT_NE(host.canvas.background, nullptr);
  ASSERT_NE(PixelsOf(*host.canvas.background), nullptr);

  // The upper-case extension shows that the file type is matched without regard to case.
  for (const char* name : {"grab.tif", "grab.BMP"}) {
    const fs::path file = scratch / name;
    ASSERT_TRUE(dialog->SaveCapturedFrame(file.string())) << name;
    Magick::Image read(file.string());
    ASSERT_EQ(int32_t(read.columns()), w) << name;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    // Reads the file back as R, G, B, A bytes in packed rows, the layout ShowsPattern needs.
    read.write(0, 0, size_t(w), size_t(h), "RGBA", Magick::CharPixel, pixels.data());
    EXPECT_TRUE(ShowsPattern(pixels.data(), w, h)) << name;
  }
  // Nothing has been asked up to here, so the single message counted below belongs to the PNG.
  EXPECT_TRUE(prompt.Asked().empty());
  const fs::path png = scratch / "grab.png";
  EXPECT_FALSE(dialog->SaveCapturedFrame(png.string()));
  // The type is refused without leaving an empty file behind.
  EXPECT_FALSE(fs::exists(png));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Not a valid filetype");
}

TEST_F(VideoCaptureTest, APlainChannelGrabsFromTheHdCaptureInput) {
  CFrameBuffer* plain = manager->GetChannel(0).get();
  // Done before Open(), because the dialog builds its list of sources for the channel that is
  // current then.
  ASSERT_TRUE(manager->MakeCurrentChannel(plain, false));
  ASSERT_EQ(manager->GetCurrentChannel().get(), plain);
  auto dialog = Open();
  ASSERT_EQ(dialog->Sources.size(), 1u);
  EXPECT_EQ(dialog->Sources[0].text, "HD Capture");
  EXPECT_EQ(dialog->Sources[0].data, 7);
  EXPECT_EQ(dialog->SourceIndex, 0);
  EXPECT_EQ(dialog->Channel(), plain) << "the plain channel's canvas takes the grab";
  ASSERT_TRUE(dialog->OnCapture());
  ASSERT_TRUE(dialog->OnAddTimeline());
  CNode* node = host.canvas.scene.FindNodeByName("Video Capture");
  auto* image = node != nullptr ? dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive()) : nullptr;
  ASSERT_NE(image, nullptr);
  ASSERT_NE(PixelsOf(*image), nullptr);
  uint32_t w = 0, h = 0;
  // Asks the board for its frame size, so that the dialog's figures are checked against an
  // independent source.
  ASSERT_TRUE(CNTV2Status(0).GetFrameSize(&w, &h));
  EXPECT_EQ(dialog->CaptureWidth, int32_t(w)) << "the grab has the board's raster";
  EXPECT_EQ(dialog->CaptureHeight, int32_t(h));
  std::vector<uint8_t> rows;
  // Drops the texture's padding at the end of each row, as in the test above.
  for (uint32_t y = 0; y < h; ++y)
    rows.insert(rows.end(), PixelsOf(*image) + size_t(y) * image->block->width * 4,
                PixelsOf(*image) + size_t(y) * image->block->width * 4 + size_t(w) * 4);
  EXPECT_TRUE(ShowsPattern(rows.data(), int32_t(w), int32_t(h)));
  const fs::path file = scratch / "hd.tga";
  ASSERT_TRUE(dialog->SaveCapturedFrame(file.string()));
  EXPECT_TRUE(fs::exists(file));

  // Without the board kit's boards the plain channel offers no source and grabs nothing.
  ntv2_emulator::SetBoards(0);
  VEXenaConfig::ResetForTesting();
  // A second dialog is needed: the first filled its list while the board was still there.
  auto without = Open();
  EXPECT_TRUE(without->Sources.empty());
  EXPECT_FALSE(without->OnCapture());
}

TEST_F(VideoCaptureTest, TheIntervalAndTheOffsetsKeepToTheirLimits) {
  auto dialog = Open();
  struct Case {
    const char* typed;
    const char* shown;
  };
  // The interval is held to 1 to 120. Empty text and text that isn't a number count as the lower
  // limit. The last value doesn't fit in 32 bits and must still give 120, not some wrapped number.
  const Case cases[] = {{"0", "1"}, {"500", "120"}, {"37", "37"}, {"", "1"}, {"x9", "1"}, {"99999999999", "120"}};
  for (const Case& c : cases) EXPECT_EQ(dialog->OnIntervalEdited(c.typed), c.shown) << c.typed;

  // Each offset is held to -100 to 100 by itself, whatever the picture's size.
  dialog->SetOffsets(250, -300);
  EXPECT_EQ(dialog->XOffset, 100);
  EXPECT_EQ(dialog->YOffset, -100);

  // X = 10 moves the picture 10 pixels on and leaves a black, transparent band at x = 0 to 9.
  const int32_t w = 16, h = 2;
  // Starting from 0x7F in every byte, an alpha of 0 can come only from the band that was cleared.
  std::vector<uint8_t> pixels(size_t(w) * h * 4, 0x7F);
  CDialogVideoCapture::OffsetImage(pixels.data(), w, h, 10, 0);
  for (int32_t x = 0; x < w; ++x) EXPECT_EQ(pixels[size_t(x) * 4 + 3], x < 10 ? 0 : 0x7F) << x;
}

TEST_F(VideoCaptureTest, TheOffsetsMoveTheGrabAndStayForTheNextRun) {
  HKEY key = nullptr;
  // The key must not exist yet, or the zeros read below could be left over from an earlier run.
  ASSERT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, CDialogVideoCapture::kRegistryKey, &key), ERROR_SUCCESS);
  auto dialog = Open();
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, CDialogVideoCapture::kRegistryKey, &key), ERROR_SUCCESS)
      << "the first run makes the key";
  // Starts from 99 so that a read which stores nothing can't pass for the expected 0.
  DWORD x = 99, y = 99;
  EXPECT_EQ(RegGetDword(key, "XOffset", &x), ERROR_SUCCESS);
  EXPECT_EQ(RegGetDword(key, "YOffset", &y), ERROR_SUCCESS);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(y, 0u);
  RegCloseKey(key);

  dialog->SetOffsets(12, 0);
  ASSERT_TRUE(dialog->OnCapture());
  C2DObjectPrimitive element;
  ASSERT_TRUE(dialog->CaptureToElement(&element, false));
  const int32_t w = dialog->CaptureWidth;
  const uint8_t* pixels = PixelsOf(element);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[3], 0) << "the band the offset leaves is transparent";
  // Pixel 11 is the last of the 12-pixel band; its alpha is at byte 11 * 4 + 3 = 47.
  EXPECT_EQ(pixels[11 * 4 + 3], 0);
  // The picture moved 12 to the right, so its middle column shows the input 12 columns earlier:
  // 348 at column 360 when w is 720. Row 0 starts at byte 0 whatever the texture's width, so no
  // stride is needed.
  const uint32_t moved = ntv2_emulator::TestPatternPixel(w / 2 - 12, 0, w);
  const uint8_t* p = pixels + size_t(w / 2) * 4;
  EXPECT_EQ(uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16, moved & 0xFFFFFFu);

  // The first dialog is still open, so the offsets must have been stored before it closes.
  auto next = Open();
  EXPECT_EQ(next->XOffset, 12) << "the offsets last used";
  EXPECT_EQ(next->YOffset, 0);
}

}  // namespace
}  // namespace kesto::testing
