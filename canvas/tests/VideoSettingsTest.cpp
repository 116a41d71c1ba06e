// The canvas's live-video input: the "Video Input Settings" dialog over the process-wide live-video
// settings (its fill, OK and Cancel), and the shaper, key-capture and source bits the view switches on
// the emulated Quon board, only through the board context of one of the channels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/VideoInputSettingsDlg.h"
#include "canvas/tests/CanvasFixture.h"
#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "outside/quon/QuonEmulator.h"
#include "playout/ChannelHooks.h"
#include "render_device/QuonGL.h"
#include "render_device/VideoTexture.h"

namespace kesto::canvas_testing {
namespace {

namespace emu = quon_emulator;
namespace fs = std::filesystem;

// Tests the dialog on its own first, then the whole path from the menu command to the emulated
// board. In the fixture tests a runner stands in for the modal dialog: it records the dialog as
// filled, applies the test's edit and answers OK or Cancel. Results are read in three places: the
// static CVideoTexture settings, the board's control word through Csr, and pixels of a live
// texture through LivePixel. Because the settings are static, they outlast a test, so every test
// here runs under a SettingsGuard.
constexpr UINT kVideoSettings = 33254;

// Keeps the process-wide live-video settings a test changes and puts them back.
struct LiveVideoSettings {
  // Constructing the object takes the snapshot, through the overloads without an argument; Restore
  // uses the overloads that take a value.
  LiveVideoSettings()
      : source(CVideoTexture::Source()), width(CVideoTexture::Width()), height(CVideoTexture::Height()),
        key(CVideoTexture::KeyEnable()), shape(CVideoTexture::ShapeEnable()), obel(CVideoTexture::ObelShapeEnable()),
        transparency(CVideoTexture::TransparencyEnable()) {}
  void Restore() const {
    CVideoTexture::Source(source);
    CVideoTexture::Width(width);
    CVideoTexture::Height(height);
    CVideoTexture::KeyEnable(key);
    CVideoTexture::ShapeEnable(shape);
    CVideoTexture::ObelShapeEnable(obel);
    CVideoTexture::TransparencyEnable(transparency);
  }
  // Compares all seven fields, which lets the Cancel test check every setting in one step.
  bool operator==(const LiveVideoSettings&) const = default;
  int source, width, height;
  bool key, shape, obel, transparency;
};

// The saved member is filled when the guard is constructed, so the guard must be declared before
// the test changes a setting. The destructor also runs when a fatal assertion leaves the test
// early.
struct SettingsGuard {
  ~SettingsGuard() { saved.Restore(); }
  LiveVideoSettings saved;
};

TEST(VideoInputSettingsModel, TheSizeItemFollowsTheTextureWidthAndOkKeepsAnUnlistedSize) {
  SettingsGuard guard;
  struct Case {
    int width;
    int item;
    int afterOk;
  } cases[] = {{128, 0, 128}, {256, 1, 256}, {512, 2, 512}, {1024, -1, 1024}, {64, -1, 64}};
  for (const Case& c : cases) {
    CVideoTexture::Width(c.width);
    // A height of half the width shows whether OK wrote a size: 256 x 128 is listed and becomes
    // 256 x 256, while 1024 x 512 has item -1 and stays as it is.
    CVideoTexture::Height(c.width / 2);
    CVideoInputSettingsDlg dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.sizeIndex, c.item) << c.width;
    EXPECT_TRUE(dialog.sizeEnabled) << "no live-video texture is in use";
    dialog.OnOK();
    EXPECT_EQ(CVideoTexture::Width(), c.afterOk) << c.width;
    EXPECT_EQ(CVideoTexture::Height(), c.item < 0 ? c.width / 2 : c.afterOk) << "the list's sizes are square";
  }
}

TEST(VideoInputSettingsModel, OkWritesTheChoicesAndGivesTheGraphicsEngineShapingBackUnchanged) {
  SettingsGuard guard;
  CVideoTexture::Source(0);
  CVideoTexture::Width(512);
  CVideoTexture::KeyEnable(true);
  CVideoTexture::ShapeEnable(false);
  CVideoTexture::ObelShapeEnable(false);
  CVideoTexture::TransparencyEnable(true);
  CVideoInputSettingsDlg dialog;
  // Fills the dialog's fields from the static settings, so those must be set before this call.
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.sourceIndex, 0);
  EXPECT_TRUE(dialog.keyCapture) << "an OK that changes nothing must not switch key capture off";
  EXPECT_FALSE(dialog.videoShaping);
  EXPECT_TRUE(dialog.transparency);

  dialog.sourceIndex = 2;
  dialog.sizeIndex = 0;
  dialog.keyCapture = false;
  dialog.videoShaping = true;
  dialog.transparency = false;
  dialog.keyLevel = 1;
  dialog.OnOK();
  EXPECT_EQ(CVideoTexture::Source(), 2);
  EXPECT_EQ(CVideoTexture::Width(), 128);
  EXPECT_EQ(CVideoTexture::Height(), 128);
  EXPECT_FALSE(CVideoTexture::KeyEnable());
  EXPECT_TRUE(CVideoTexture::ShapeEnable());
  // The dialog was given this as false and must leave it so, even though video shaping was
  // switched on.
  EXPECT_FALSE(CVideoTexture::ObelShapeEnable());
  EXPECT_FALSE(CVideoTexture::TransparencyEnable());

  // A source the list does not offer (none chosen) keeps the source.
  dialog.sourceIndex = -1;
  // The same dialog is confirmed again without a new fill, so only the missing source choice
  // differs from the first OK.
  dialog.OnOK();
  EXPECT_EQ(CVideoTexture::Source(), 2);
}

// Board device files for the board contexts, in a folder of the test's own.
class BoardFiles {
public:
  // The process id and test name keep tests that run at the same time out of each other's folders.
  // Whatever an earlier run left there is removed first. Two files are made because the channel
  // uses board 0 and one test opens a stray context on board 1; the board number replaces %d in
  // the pattern.
  BoardFiles()
      : m_folder(fs::temp_directory_path() /
                 ("kesto-canvas-boards-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    for (int number : {0, 1}) std::ofstream(m_folder / ("obel" + std::to_string(number))) << "board";
    gl::SetBoardDevicePattern((m_folder / "obel%d").string());
  }
  ~BoardFiles() { fs::remove_all(m_folder); }

private:
  fs::path m_folder;
};

// Channels get a board context on emulated board 0.
class EmulatedBoardMaker : public ChannelServices::IBoardContextMaker {
public:
  // Ignores the requested channel and boards, so every context made through it is on board 0.
  std::unique_ptr<CQuonGLContext> Make(CFrameBuffer*, int32_t, const int32_t*) override {
    const int boards[] = {0};
    return std::make_unique<CQuonGLContext>(true, 1, boards);
  }
};

// Makes a plain CFrameBuffer, which can take a board context through InitBoard, in place of the
// memory channel the fixture normally creates.
std::unique_ptr<CFrameBuffer> MakeBaseChannel(int32_t, IChannelManager* manager) {
  return std::make_unique<CFrameBuffer>(manager);
}

// Adds a second channel with a board context to the canvas fixture and hands that context to the
// view. The static hooks it sets point into the fixture object, so TearDown must take them out
// again before the object goes.
class VideoSettingsTest : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    emu::Reset();
    emu::SetRasterSize(64, 48);
    // The function table has to be loaded before Present can tell whether the emulated libraries
    // were found.
    GL(1)->LoadFunctionTable();
    ASSERT_TRUE(static_cast<CQuonGL*>(GL(1))->Present()) << "the emulated board libraries were not loaded";
    // The device files and the maker must be in place before InitBoard asks for a board context.
    m_files = std::make_unique<BoardFiles>();
    ChannelServices::SetBoardContextMaker(&m_maker);
    // The factory is swapped for this one CreateChannel call only; later channels are memory
    // channels again.
    CFrameBufferMgr::SetChannelFactory(&MakeBaseChannel);
    CFrameBufferMgr::ChannelPtr made = document->GetChannelManager()->CreateChannel(kBoardKindTarq, 0, nullptr, false);
    CFrameBufferMgr::SetChannelFactory(&MakeMemoryChannel);
    ASSERT_TRUE(made && made->InitBoard(0, nullptr, false));
    channel = made.get();
    document->GetChannelManager()->SwitchCurrentChannel(channel->GetNumber());
    board = channel->GetBoardContext();
    ASSERT_TRUE(board && board->GetContextHandle());
    view->SetBoardContext(board);
    CMfcglView::SetVideoSettingsRunner([this](CVideoInputSettingsDlg& dialog) {
      // Stores a copy before the edit, so shown holds what the user would have seen, not what the
      // test entered.
      shown.push_back(dialog);
      if (edit) edit(dialog);
      return ok;
    });
    // Gives every test the same start: source 0, no key capture or shaping, 256 x 256. The guard
    // member took its snapshot when the fixture was constructed, before these writes.
    CVideoTexture::Source(0);
    CVideoTexture::KeyEnable(false);
    CVideoTexture::ShapeEnable(false);
    CVideoTexture::Width(kTextureSide);
    CVideoTexture::Height(kTextureSide);
  }
  void TearDown() override {
    // The runner captures this, so it must not outlive the fixture.
    CMfcglView::SetVideoSettingsRunner({});
    // The texture and the view's pointer go first, while the channel that owns the board context
    // still exists.
    live.reset();
    if (view) view->SetBoardContext(nullptr);
    // The canvas was shown on the board channel too; it lets go of it before the canvas goes.
    if (document && channel && channel->GetView() == view.get()) channel->AttachView(nullptr);
    CanvasFixture::TearDown();
    ChannelServices::SetBoardContextMaker(nullptr);
    // The device files stay until the canvas and its channels have been torn down.
    m_files.reset();
    GL(2);
    guard.saved.Restore();
  }

  // Reads the control word without making a board context current, so a call to it does not
  // disturb the journal checks on vlmMakeCurrent.
  unsigned long Csr() {
    unsigned long csr = 0;
    EXPECT_TRUE(GL(1)->VideoIOCSR(&csr));
    GL(2);
    return csr;
  }
  // A live-video texture in use on the channel's board context, which is released again after.
  void StartLiveVideo() {
    // The texture is created with the board context current, and the context is released
    // afterwards so that the tests can check who makes it current.
    ASSERT_TRUE(board->MakeCurrent(true));
    live = std::make_unique<CVideoTexture>();
    ASSERT_TRUE(live->Create(GL(1)));
    board->MakeCurrent(false);
    GL(2);
  }
  // The live picture of the texture in use at a pixel, read back with the board context current.
  uint32_t LivePixel(int x, int y) {
    EXPECT_TRUE(board->MakeCurrent(true));
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(live->ReadPixels(GL(1), &pixels, &w, &h));
    board->MakeCurrent(false);
    GL(2);
    uint32_t value = 0;
    // A pixel outside the picture gives 0. Inside, four bytes are taken at (y * w + x) * 4: for
    // (10, 20) in a 256-wide picture that is 20520. The alpha ends up in the top byte.
    if (x < w && y < h) std::memcpy(&value, pixels.data() + (size_t(y) * w + x) * 4, 4);
    return value;
  }
  // True means the view handled the command, which it also does when the dialog is cancelled.
  bool Run(UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr); }

  static constexpr int kTextureSide = 256;
  SettingsGuard guard;
  std::unique_ptr<BoardFiles> m_files;
  EmulatedBoardMaker m_maker;
  CFrameBuffer* channel = nullptr;
  CQuonGLContext* board = nullptr;
  std::unique_ptr<CVideoTexture> live;
  std::vector<CVideoInputSettingsDlg> shown;
  std::function<void(CVideoInputSettingsDlg&)> edit;
  // The runner's answer: true stands for OK, false for Cancel.
  bool ok = true;
};

TEST_F(VideoSettingsTest, OkSendsTheSourceToTheBoardAndTheLiveTextureShowsThatInput) {
  CreateCanvas();
  StartLiveVideo();
  // Point (10, 20) of the 256-pixel texture lies in its first bar, outside the key.
  ASSERT_EQ(LivePixel(10, 20), 0xFFFFFFFFu) << "the video I/O input: colour bars";
  const int invalidations = window->invalidations;
  edit = [](CVideoInputSettingsDlg& dialog) { dialog.sourceIndex = 1; };
  ASSERT_TRUE(Run(kVideoSettings));
  EXPECT_EQ(CVideoTexture::Source(), 1);
  // Masked to the source bits, because the word holds the key and shaper bits too.
  EXPECT_EQ(Csr() & CVideoTexture::kCsrSourceMask, 0x1000ul);
  EXPECT_EQ(LivePixel(10, 20), 0xFF000000u) << "the SD mixer's input: the bars reversed";
  EXPECT_GT(window->invalidations, invalidations);
  EXPECT_FALSE(board->IsCurrent()) << "the board context is released after the dialog";

  // The elements switch key capture and shaping through the view; the live picture follows.
  ASSERT_TRUE(view->SetVideoIOFlag(true));
  // Only the alpha is compared, since it alone decides whether the pixel is clear.
  EXPECT_EQ(LivePixel(10, 20) >> 24, 0u) << "key captured: clear outside the key";
  ASSERT_TRUE(view->SetVideoShaper(true));
  // Key capture goes off while shaping stays on, so the next two pixels show shaping by itself.
  ASSERT_TRUE(view->SetVideoIOFlag(false));
  EXPECT_EQ(LivePixel(10, 20), 0xFF000000u) << "shaped: black outside the key";
  EXPECT_EQ(LivePixel(128, 128), 0xFF00FF00u) << "inside the key the fill shows (the fifth bar, reversed)";
}

TEST_F(VideoSettingsTest, WithALiveTextureInUseOkKeepsItsSize) {
  CreateCanvas();
  StartLiveVideo();
  // Item 0 would mean 128, so the size checks below fail if OK takes over the edited item.
  edit = [](CVideoInputSettingsDlg& dialog) { dialog.sizeIndex = 0; };
  ASSERT_TRUE(Run(kVideoSettings));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].sizeEnabled) << "the size box is not usable while a texture is in use";
  EXPECT_EQ(shown[0].sizeIndex, 1) << "256 wide";
  EXPECT_EQ(CVideoTexture::Width(), kTextureSide);
  EXPECT_EQ(CVideoTexture::Height(), kTextureSide);
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  // The context stays current until the end of the test, because reading, freeing and creating
  // textures all happen in between.
  ASSERT_TRUE(board->MakeCurrent(true));
  EXPECT_TRUE(live->ReadPixels(GL(1), &pixels, &w, &h));
  EXPECT_EQ(w, kTextureSide);
  EXPECT_EQ(h, kTextureSide);
  // The next texture, once none is in use, still takes the size the dialog kept.
  live.reset();
  CVideoTexture next;
  ASSERT_TRUE(next.Create(GL(1)));
  EXPECT_EQ(CVideoTexture::Width(), kTextureSide);
  // Released by hand while the context is still current; the object itself lives on until the test
  // returns.
  next.Release();
  board->MakeCurrent(false);
  GL(2);
}

TEST_F(VideoSettingsTest, CancelChangesNothing) {
  CreateCanvas();
  StartLiveVideo();
  // Taken after the live texture exists, so that only the dialog could cause a difference.
  const LiveVideoSettings before;
  const unsigned long csr = Csr();
  const int invalidations = window->invalidations;
  // Each edit differs from what SetUp left, so a value that slipped through on Cancel would show
  // up in the comparison.
  edit = [](CVideoInputSettingsDlg& dialog) {
    dialog.sourceIndex = 2;
    dialog.sizeIndex = 0;
    dialog.keyCapture = true;
    dialog.videoShaping = true;
    dialog.transparency = !dialog.transparency;
  };
  ok = false;
  ASSERT_TRUE(Run(kVideoSettings));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(LiveVideoSettings() == before);
  EXPECT_EQ(Csr(), csr);
  EXPECT_EQ(window->invalidations, invalidations);
  EXPECT_EQ(LivePixel(10, 20), 0xFFFFFFFFu);
}

TEST_F(VideoSettingsTest, TheBoardBitsGoOnlyToAChannelsBoardContext) {
  const int boards[] = {1};
  CQuonGLContext stray(true, 1, boards);  // a board context no channel owns
  ASSERT_TRUE(stray.GetContextHandle());
  struct Case {
    const char* what;
    CQuonGLContext* context;
    bool switched;
  } cases[] = {{"the channel's", board, true}, {"no channel's", &stray, false}, {"none", nullptr, false}};
  // The case with no context comes last, which also means the view no longer points to stray when
  // that local object is destroyed.
  for (const Case& c : cases) {
    view->SetBoardContext(c.context);
    // Sets the whole word, clearing what the case before left: the first one ends at 0x98, yet the
    // second expects exactly 0x8.
    ASSERT_TRUE(GL(1)->VideoIOCSR(0x8ul, vlmBitopSet));
    GL(2);
    emu::ClearJournal();
    EXPECT_EQ(view->SetVideoIOFlag(true), c.switched) << c.what;
    EXPECT_EQ(view->SetVideoShaper(true), c.switched) << c.what;
    EXPECT_EQ(view->SelectVideoSource(), c.switched) << c.what;
    // Key capture and shaping add 0x890 to the 0x8 already there, giving 0x898. Source 0 adds no
    // bit.
    EXPECT_EQ(Csr(), c.switched ? 0x898ul : 0x8ul) << c.what << ": the other bits are kept";
    if (!c.switched) {
      EXPECT_TRUE(emu::JournalOf("vlmSetVideoIOCSR").empty()) << c.what;
      EXPECT_TRUE(emu::JournalOf("vlmMakeCurrent").empty()) << c.what;
      continue;
    }
    EXPECT_FALSE(board->IsCurrent()) << "made current for the call and released after it";
    ASSERT_TRUE(view->SetVideoIOFlag(false));
    // Switching key capture off takes away only 0x800, so 0x898 becomes 0x98.
    EXPECT_EQ(Csr(), 0x98ul);
  }
}

TEST_F(VideoSettingsTest, ABusyChannelOrACurrentContextIsNotSwitchedAround) {
  channel->SetHeldByView(true);
  emu::ClearJournal();
  EXPECT_TRUE(view->SetVideoIOFlag(true));
  EXPECT_TRUE(emu::JournalOf("vlmMakeCurrent").empty()) << "a busy channel's context is left as it is";
  channel->SetHeldByView(false);

  ASSERT_TRUE(board->MakeCurrent(true));
  // Cleared after the test's own MakeCurrent, so that only switches made by the view are counted.
  emu::ClearJournal();
  EXPECT_TRUE(view->SetVideoShaper(true));
  EXPECT_TRUE(emu::JournalOf("vlmMakeCurrent").empty());
  EXPECT_TRUE(board->IsCurrent()) << "a context that was current stays current";
  board->MakeCurrent(false);
  GL(2);
  // Both calls reached the board, the one on the busy channel and the one on the context that was
  // already current.
  EXPECT_EQ(Csr(), 0x890ul);
}

}  // namespace
}  // namespace kesto::canvas_testing
