// The OpenGL base view, its frame and the canvas frame, driven through fake windows and a fake main
// frame. The window-context cases draw into memory surfaces of the headless EGL.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "canvas/ChildFrame.h"
#include "canvas/FBFrame.h"
#include "canvas/FBView.h"
#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Wgl.h"
#include "playout/FrameBuffer.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto {
namespace {

// Stands in for the application's main frame: tests set the plain fields before the call under
// test and read the vectors afterwards. The answers come straight from the fields, so changing one
// mid-test changes what the frames are told from then on.
class FakeMainFrame : public ICanvasMainFrame {
public:
  VideoFormat GetVideoFormat() const override { return format; }
  bool GetLockCanvas() const override { return locked; }
  bool GetFullSceneAntialias() const override { return antialias; }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  bool EnableBarDocking() const override { return docking; }
  // The name is recorded before the answer is given, so a test can see that a layout was asked for
  // even when none is saved.
  bool LoadBarDockState(const std::string& name) override {
    askedLayouts.push_back(name);
    return hasSavedLayout;
  }
  // Only one id has a text. The empty string for the others lets a test tell a text fetched here
  // from one the frame supplies itself.
  std::string GetMessageString(UINT id) const override { return id == 33340 ? "Run plug-in" : ""; }
  void UnregisterTimeWindow(const void* frame) override { unregistered.push_back(frame); }

  // Width, height, pixel aspect as a decimal, and frame rate, in that order.
  VideoFormat format{1920, 1080, 0.9, 25.0f};
  bool locked = false;
  bool antialias = false;
  bool docking = true;
  bool hasSavedLayout = false;
  std::vector<std::string> statusTexts;
  std::vector<std::string> askedLayouts;
  std::vector<const void*> unregistered;
};

// Installs a main frame for one test: views copy the application's main window when they are made.
class MainFrameScope {
public:
  // Sets both globals, so the frame passed in must outlive this object: declare the main frame
  // first and the scope after it.
  explicit MainFrameScope(ICanvasMainFrame* frame) {
    canvas::SetApplicationMainWindow(frame);
    canvas::SetMainFrame(frame);
  }
  // Clears both globals, since later tests in the same process expect to start with no main frame.
  ~MainFrameScope() {
    canvas::SetApplicationMainWindow(nullptr);
    canvas::SetMainFrame(nullptr);
  }
};

// A window whose drawing surface is a memory DC of its client size (or none, to make creation fail).
class FakeViewWindow : public IViewWindow {
public:
  // The rectangle starts at 0,0, so right and bottom are the width and height. AcquireDC relies on
  // that when it sizes the memory DC.
  FakeViewWindow(int width, int height) : client{0, 0, width, height} {}
  // Frees the DCs a view has not handed back, for instance when a test ends early. Those already
  // returned have left the list, so none is released twice.
  ~FakeViewWindow() override {
    for (void* dc : dcs) kesto::ReleaseDC(dc);
  }
  bool Exists() const override { return exists; }
  RECT ClientRect() const override { return client; }
  // Hands out a new DC on each call. Null means either that the test asked for failure or that the
  // memory DC could not be made, and a null is not put in the list.
  void* AcquireDC() override {
    if (!givesDc) return nullptr;
    void* dc = kesto::CreateMemoryDC(int(client.right), int(client.bottom));
    if (dc) dcs.push_back(dc);
    return dc;
  }
  // Takes the DC off the list before freeing it, which is what lets a test check for an empty list
  // to prove that everything came back.
  void ReleaseDC(void* dc) override {
    std::erase(dcs, dc);
    // The namespace is needed here: a bare ReleaseDC would name this member function and call
    // itself without end.
    kesto::ReleaseDC(dc);
  }
  void Present() override { ++presents; }
  void Invalidate() override { ++invalidations; }
  RECT DesktopWorkArea() const override { return workArea; }

  RECT client;
  // The fitting limits follow from this size: 5/8 of 1280 gives 800 for the width and 3/4 of 1000
  // gives 750 for the height.
  RECT workArea{0, 0, 1280, 1000};
  bool exists = true;
  bool givesDc = true;
  int presents = 0;
  int invalidations = 0;
  std::vector<void*> dcs;
};

// Records what a frame asks of its native window and carries none of it out. A recorded resize
// changes neither the width here nor the client area of any view window.
class FakeFrameWindow : public IChildFrameWindow {
public:
  void SetTitle(const std::string& text) override { title = text; }
  void ResizeClient(int32_t width, int32_t height) override { resizes.push_back(SIZE{width, height}); }
  void UpdateNow() override { ++updates; }
  void DestroyWindow() override { ++destroyed; }
  void DisableCloseItem() override { closeDisabled = true; }
  int32_t Width() const override { return width; }
  void DefaultSysCommand(UINT command) override { defaultCommands.push_back(command); }
  void BarsChanged() override { ++barChanges; }
  void LoadBarState(const std::string& name) override { loadedStates.push_back(name); }

  std::string title;
  std::vector<SIZE> resizes;
  int updates = 0;
  int destroyed = 0;
  bool closeDisabled = false;
  // Returned as it stands by Width(), so a test that calls OnSize has to set this as well to keep
  // the two in agreement.
  int32_t width = 1000;
  std::vector<UINT> defaultCommands;
  int barChanges = 0;
  std::vector<std::string> loadedStates;
};

// Plays the preview clone, which a view titles along with its frame.
class FakeTitled : public ITitledWindow {
public:
  void SetTitle(const std::string& text) override { title = text; }
  std::string title;
};

// The canvas as the frames see it: a canvas view that records macro commands.
class FakeCanvasView : public CFBView, public IMacroCommandRecorder {
public:
  // This answer sets it apart from a plain CFBView, for which the child frame leaves its message
  // number button alone.
  bool IsCanvasView() const override { return true; }
  void RecordMacroCommand(UINT id, int32_t a, int32_t b) override { recorded.push_back({id, a, b}); }
  struct Record {
    UINT id;
    int32_t a, b;
  };
  std::vector<Record> recorded;
};

// The scene hooks seen from outside.
class HookedView : public CFBView {
public:
  bool dependsOnRaster = true;
  int adapted = 0;

protected:
  bool SceneDependsOnRaster(CSceneGraph*) override { return dependsOnRaster; }
  void SceneAdaptToRaster(CSceneGraph*, const SceneRaster&) override { ++adapted; }
};

// Builds a raster with square pixels and 29.97 frames per second unless told otherwise; fields not
// set here keep the defaults of SceneRaster.
SceneRaster Raster(int32_t width, int32_t height, int32_t num = 1, int32_t den = 1, float rate = 29.97f) {
  SceneRaster raster;
  raster.width = width;
  raster.height = height;
  raster.aspectNum = num;
  raster.aspectDen = den;
  raster.frameRate = rate;
  return raster;
}

// ---- the default raster ----

TEST(FBViewRasterTest, DefaultAspectsBecomeDecimalFractions) {
  struct Case {
    double aspect;
    int32_t numerator, denominator;
  };
  // The fraction has as many decimals as the value needs, five at most, and is not reduced: 1.2
  // stays 12/10. The fifth decimal is rounded, so 0.123456789 becomes 12346/100000 and 1.000004
  // falls back to 1/1.
  const Case cases[] = {
      {0.9, 9, 10},          {1.067, 1067, 1000},   {1.0, 1, 1},         {4.0 / 3.0, 133333, 100000},
      {1.2, 12, 10},         {1.422, 1422, 1000},   {1.0667, 10667, 10000}, {1.000004, 1, 1},
      {0.123456789, 12346, 100000},
  };
  for (const Case& c : cases) {
    int32_t numerator = 0, denominator = 0;
    AspectToDecimalFraction(c.aspect, &numerator, &denominator);
    EXPECT_EQ(numerator, c.numerator) << c.aspect;
    EXPECT_EQ(denominator, c.denominator) << c.aspect;
  }
}

TEST(FBViewRasterTest, DefaultRasterIsAThirdOfTheMainFramesFormat) {
  {
    // This view is made before the scope below, so it has no main frame to ask and must fall back
    // to an empty raster with square pixels.
    CFBView view;
    const SceneRaster none = view.GetDefaultRaster();
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(none.aspectNum, 1);
    EXPECT_EQ(none.aspectDen, 1);
    EXPECT_EQ(none.word1, 0);
    EXPECT_EQ(none.word2, 0);
    EXPECT_FLOAT_EQ(none.frameRate, 29.97f);
  }
  FakeMainFrame mainFrame;
  mainFrame.format = VideoFormat{1920, 1080, 1.067, 25.0f};
  MainFrameScope scope(&mainFrame);
  CFBView view;
  const SceneRaster raster = view.GetDefaultRaster();
  // 1920 / 3 = 640 and 1080 / 3 = 360, while the aspect 1.067 becomes 1067/1000 and the frame rate
  // is taken over undivided.
  EXPECT_EQ(raster.width, 640);
  EXPECT_EQ(raster.height, 360);
  EXPECT_EQ(raster.aspectNum, 1067);
  EXPECT_EQ(raster.aspectDen, 1000);
  EXPECT_FLOAT_EQ(raster.frameRate, 25.0f);
}

TEST(FBViewRasterTest, CreatingAViewPublishesTheApplicationsMainFrame) {
  FakeMainFrame mainFrame;
  // MainFrameScope would set both globals at once and hide the effect. Here the main frame starts
  // out null, so only the making of the view can have filled it in.
  canvas::SetMainFrame(nullptr);
  canvas::SetApplicationMainWindow(&mainFrame);
  EXPECT_EQ(canvas::MainFrame(), nullptr);
  CFBView view;
  EXPECT_EQ(canvas::MainFrame(), &mainFrame);
  // With no scope object in this test, both globals are cleared by hand before the local main
  // frame goes away.
  canvas::SetApplicationMainWindow(nullptr);
  canvas::SetMainFrame(nullptr);
}

// ---- fitting the view ----

struct FitCase {
  SceneRaster raster;
  bool fit;
  // A divisor, not a factor: the shown size is the size in square pixels divided by it, so 2.4
  // turns 1920 into 800.
  float scale;
  int32_t width, height;
};

TEST(FBViewRasterTest, ApplyRasterFitsTheViewAndItsFrameIntoTheWorkArea) {
  // The larger of the two overshoots sets the scale. For 1920x1080 it is 1920 / 800 = 2.4, and
  // 1080 / 2.4 = 450. For 600x900 the height decides: 900 / 750 = 1.2, and 600 / 1.2 = 500. At
  // 640x480 neither limit is passed, so the scale stays 1 and nothing is enlarged. With 9/10
  // pixels 720 first becomes 648.
  const FitCase cases[] = {
      {Raster(1920, 1080), true, 2.4f, 800, 450},       // wider than 5/8 of 1280
      {Raster(600, 900), true, 1.2f, 500, 750},         // taller than 3/4 of 1000
      {Raster(640, 480), true, 1.0f, 640, 480},         // fits as it is
      {Raster(720, 486, 9, 10), true, 1.0f, 648, 486},  // square pixels first
      {Raster(1920, 1080), false, 1.0f, 1920, 1080},    // no fit: full size, frame untouched
  };
  for (const FitCase& c : cases) {
    FakeViewWindow window(100, 100);
    window.givesDc = false;  // no GL: the view still sizes itself and its frame
    FakeFrameWindow frameWindow;
    CFBFrame frame;
    ASSERT_TRUE(frame.Create(&frameWindow));
    CFBView view;
    view.SetParentFrame(&frame);
    // Creation reports failure, yet the view has to keep the window: the raster applied next still
    // invalidates it, as the last check of the loop shows.
    EXPECT_EQ(view.OnCreate(&window), -1);
    EXPECT_TRUE(view.ApplyRaster(c.raster, true, c.fit));
    EXPECT_FLOAT_EQ(view.GetScale(), c.scale) << c.raster.width << "x" << c.raster.height;
    EXPECT_EQ(view.GetViewSize().cx, c.width);
    EXPECT_EQ(view.GetViewSize().cy, c.height);
    // The aspect stays that of the raster's own pixels, 0.9 for 9/10, although the size above is
    // already in square pixels.
    EXPECT_DOUBLE_EQ(view.GetAspect(), double(c.raster.aspectNum) / c.raster.aspectDen);
    if (c.fit) {
      ASSERT_EQ(frameWindow.resizes.size(), 1u);
      EXPECT_EQ(frameWindow.resizes[0].cx, c.width);
      EXPECT_EQ(frameWindow.resizes[0].cy, c.height);
      EXPECT_EQ(frameWindow.updates, 1);  // redraw: the frame is updated at once
    } else {
      EXPECT_TRUE(frameWindow.resizes.empty());
    }
    EXPECT_GT(window.invalidations, 0);
  }
}

TEST(FBViewRasterTest, ResetRasterGivesTheRasterToTheChannel) {
  FakeMainFrame mainFrame;
  mainFrame.format = VideoFormat{1920, 1080, 1.0, 25.0f};
  MainFrameScope scope(&mainFrame);
  // Declared before the view and so destroyed after it, because a view that goes away still
  // reaches into its channel to detach itself.
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  CFBView view;
  view.AttachChannel(channel.get());
  EXPECT_TRUE(view.ResetRaster(true));
  const SceneRaster taken = channel->GetRaster();
  EXPECT_EQ(taken.width, 640);
  EXPECT_EQ(taken.height, 360);
  EXPECT_FLOAT_EQ(taken.frameRate, 25.0f);

  // With false the channel gets a raster of 1x1 in place of the default one, so it never ends up
  // with an empty raster here.
  EXPECT_TRUE(view.ResetRaster(false));
  EXPECT_EQ(channel->GetRaster().width, 1);
  EXPECT_EQ(channel->GetRaster().height, 1);
}

TEST(FBViewRasterTest, RelayoutResetsTheRasterOnlyWithAContext) {
  FakeFrameWindow frameWindow;
  CFBFrame frame;
  frame.Create(&frameWindow);
  CFBView view;
  view.SetParentFrame(&frame);
  // The return value is 1 with and without a context, so it tells nothing about whether a layout
  // took place. The untouched frame does.
  EXPECT_EQ(view.Relayout(0, 0), 1);
  EXPECT_TRUE(frameWindow.resizes.empty());
}

// ---- palettes ----

TEST(FBViewPaletteTest, PaletteFormatsGetASpreadOfEveryChannel) {
  PIXELFORMATDESCRIPTOR pfd;
  // An 8-bit format split 3-3-2: in a palette index, bits 0 to 2 are red, bits 3 to 5 green and
  // bits 6 and 7 blue. That makes 1 << 8 = 256 entries.
  pfd.dwFlags = PFD_NEED_PALETTE;
  pfd.cColorBits = 8;
  pfd.cRedBits = 3;
  pfd.cRedShift = 0;
  pfd.cGreenBits = 3;
  pfd.cGreenShift = 3;
  pfd.cBlueBits = 2;
  pfd.cBlueShift = 6;
  const CPalette palette = BuildLogicalPalette(pfd);
  ASSERT_EQ(palette.entries.size(), 256u);
  EXPECT_EQ(palette.version, 0x300);
  const PaletteEntry& white = palette.entries[255];
  EXPECT_EQ(white.red, 255);
  EXPECT_EQ(white.green, 255);
  EXPECT_EQ(white.blue, 255);
  // Index 7 is binary 00000111: all red bits set and no green ones.
  EXPECT_EQ(palette.entries[7].red, 255);
  EXPECT_EQ(palette.entries[7].green, 0);
  // Each channel is stretched to 0..255 by its own maximum. Three red bits reach 7, so 3 becomes 3
  // * 255 / 7 = 109. Two blue bits reach 3, so index 128, with blue 2, becomes 170.
  EXPECT_EQ(palette.entries[3].red, 3 * 255 / 7);
  EXPECT_EQ(palette.entries[128].blue, 2 * 255 / 3);
  EXPECT_EQ(palette.entries[128].flags, 0);

  // A 24-bit format without the palette flag yields an empty palette, the state that the palette
  // messages test for.
  pfd.dwFlags = 0;
  pfd.cColorBits = 24;
  EXPECT_TRUE(BuildLogicalPalette(pfd).IsEmpty());
}

// A view whose pixel format needed a palette.
class PaletteView : public CFBView {
public:
  // Fills the protected members directly, so the palette paths can be tested without OnCreate and
  // without GL. Four colour bits, one red, one green and two blue, give 1 << 4 = 16 entries.
  explicit PaletteView(IViewWindow* window) {
    PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PFD_NEED_PALETTE;
    pfd.cColorBits = 4;
    pfd.cRedBits = pfd.cGreenBits = 1;
    pfd.cBlueBits = 2;
    pfd.cGreenShift = 1;
    pfd.cBlueShift = 2;
    m_Palette = BuildLogicalPalette(pfd);
    m_pWindow = window;
  }
};

TEST(FBViewPaletteTest, PaletteMessagesRealizeThePaletteOnlyWhenThereIsOne) {
  FakeViewWindow window(8, 8);
  window.givesDc = false;
  PaletteView view(&window);
  // The result is the number of entries realized, 16 for this view. The plain view below answers
  // -1 because it has no palette.
  EXPECT_EQ(view.OnQueryNewPalette(), 16);
  EXPECT_TRUE(view.GetPalette().selected);
  EXPECT_EQ(window.invalidations, 1);
  EXPECT_FALSE(view.OnPaletteChanged(&view));  // its own change needs nothing
  // A change made by some other window does call for realizing the palette again, so the answer is
  // true.
  EXPECT_TRUE(view.OnPaletteChanged(&window));

  CFBView plain;
  EXPECT_EQ(plain.OnQueryNewPalette(), -1);
  EXPECT_FALSE(plain.OnPaletteChanged(&window));
}

// ---- channels ----

TEST(FBViewChannelTest, AttachingTitlesTheFrameAndThePreviewClone) {
  std::unique_ptr<CFrameBuffer> first = CFrameBuffer::CreateObject();
  std::unique_ptr<CFrameBuffer> second = CFrameBuffer::CreateObject();
  FakeFrameWindow frameWindow;
  CFBFrame frame;
  frame.Create(&frameWindow);
  FakeTitled clone;
  // Held by pointer so that the view can be destroyed in the middle of the test while both
  // channels are still there to be asked.
  auto view = std::make_unique<CFBView>();
  view->SetParentFrame(&frame);
  view->SetPreviewClone(&clone);

  // Attaching sets both titles at once; no call to OnUpdateFrameTitle is needed for the caption to
  // show.
  view->AttachChannel(first.get());
  EXPECT_EQ(first->GetView(), view.get());
  EXPECT_EQ(frameWindow.title, first->GetCaption());
  EXPECT_EQ(clone.title, first->GetCaption());

  // The channel left behind forgets the view, so that it never draws into a view that is gone.
  view->AttachChannel(second.get());
  EXPECT_EQ(first->GetView(), nullptr);
  EXPECT_EQ(second->GetView(), view.get());
  // Destroying the view must clear the channel's pointer to it, without a CloseView beforehand.
  view.reset();
  EXPECT_EQ(second->GetView(), nullptr);
}

TEST(FBViewChannelTest, CloseViewDetachesAndDestroysTheFrame) {
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  FakeFrameWindow frameWindow;
  CFBFrame frame;
  frame.Create(&frameWindow);
  CFBView view;
  view.SetParentFrame(&frame);
  view.AttachChannel(channel.get());
  view.CloseView();
  // Both ends of the link are cleared: the channel no longer knows the view, and the view no
  // longer knows the channel.
  EXPECT_EQ(channel->GetView(), nullptr);
  EXPECT_EQ(view.GetFrameBuffer(), nullptr);
  EXPECT_EQ(frameWindow.destroyed, 1);
  EXPECT_FALSE(view.DrawChannel(nullptr, CFBView::kFullRedraw));  // a view without a channel draws nothing
}

TEST(FBViewChannelTest, AViewDoesNotDetachAChannelShowingAnotherView) {
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  CFBView first;
  CFBView second;
  first.AttachChannel(channel.get());
  // Turns only the channel's side of the link: the first view was attached to this channel and has
  // not been told that another view took over. Its CloseView must therefore compare the channel's
  // view with itself before detaching.
  channel->AttachView(&second);
  first.CloseView();
  EXPECT_EQ(channel->GetView(), &second);
  // The channel is declared first and outlives both views, so its pointer is cleared here before
  // they are destroyed.
  channel->AttachView(nullptr);
}

// ---- window context ----

class FBViewContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetGLExtensionSource({});
    // The writer captures this fixture, so it must be taken out again in TearDown before the
    // fixture is destroyed.
    kesto::gl::SetLogWriter([this](const std::string& text, const std::string& category, int level) {
      logs.push_back({text, category, level});
      return true;
    });
  }
  void TearDown() override {
    kesto::gl::SetLogWriter(nullptr);
    // A current context belongs to the thread, and the tests share one thread. Left current, it
    // would show up in the next test.
    kesto::wglMakeCurrent(nullptr, nullptr);
    kesto::render::ForgetThreadContext();
  }
  struct Line {
    std::string text, category;
    int level;
  };
  std::vector<Line> logs;
};

TEST_F(FBViewContextTest, CreationMakesAWindowContextAndLogsTheRenderer) {
  FakeViewWindow window(64, 48);
  CFBView view;
  ASSERT_EQ(view.OnCreate(&window), 0);
  ASSERT_NE(view.GetWindowContext(), nullptr);
  EXPECT_TRUE(view.GetWindowContext()->IsValid(0));
  EXPECT_NE(view.GetDC(), nullptr);
  EXPECT_TRUE(GLDiscoveryHasRun());
  EXPECT_TRUE(view.GetPalette().IsEmpty());  // EGL formats are true colour
  EXPECT_FALSE(view.GetWindowContext()->IsCurrent());  // released: it was not current before
  // Exactly one line, so creation must not log the renderer twice or add messages of its own.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].text.rfind("OpenGL initialized ", 0), 0u) << logs[0].text;
  EXPECT_NE(logs[0].text.find("(pbuf="), std::string::npos);
  EXPECT_EQ(logs[0].category, "SplashScreen");
  EXPECT_EQ(logs[0].level, 1);
  // Called while the window still exists, since the context has to return its DC through it.
  view.OnDestroy();
  EXPECT_EQ(view.GetWindowContext(), nullptr);
  EXPECT_TRUE(window.dcs.empty());  // the context gave its DC back while the window existed
}

TEST_F(FBViewContextTest, CreationFailsWithoutADrawingSurface) {
  FakeViewWindow window(64, 48);
  window.givesDc = false;
  CFBView view;
  EXPECT_EQ(view.OnCreate(&window), -1);
  EXPECT_EQ(view.GetWindowContext(), nullptr);
  EXPECT_TRUE(logs.empty());
  // Without a context this fails quietly, so callers must check the result before they issue GL
  // calls.
  EXPECT_FALSE(view.MakeCurrent());

  FakeViewWindow gone(64, 48);
  // This window would give a DC, so the failure can only come from its not existing.
  gone.exists = false;
  CFBView other;
  EXPECT_EQ(other.OnCreate(&gone), -1);
}

TEST_F(FBViewContextTest, AppliedRasterReachesTheContextInSquarePixels) {
  FakeViewWindow window(64, 48);
  CFBView view;
  ASSERT_EQ(view.OnCreate(&window), 0);
  view.ApplyRaster(Raster(1920, 1080, 9, 10, 25.0f), false, true);
  CViewGLContext* context = view.GetWindowContext();
  const VideoResolution resolution = context->GetResolution();
  // 1920 * 9 / 10 = 1728, after which the pixels count as square and the aspect becomes 1/1. The
  // resolution is the full size, before any fitting.
  EXPECT_EQ(resolution.width, 1728);
  EXPECT_EQ(resolution.height, 1080);
  EXPECT_EQ(resolution.parNumerator, 1);
  EXPECT_EQ(resolution.parDenominator, 1);
  // The drawing size is the fitted one: 1728 / 800 = 2.16 is the scale, and 1080 / 2.16 = 500. No
  // frame is attached, so the fit does not depend on having one.
  EXPECT_EQ(context->DrawingSize().cx, 800);
  EXPECT_EQ(context->DrawingSize().cy, 500);
  EXPECT_FLOAT_EQ(context->DrawingRate(), 25.0f);
  // Applying the raster must leave the context as it found it, which here is not current.
  EXPECT_FALSE(context->IsCurrent());
}

TEST_F(FBViewContextTest, RelayoutWithAContextFitsTheDefaultRaster) {
  FakeMainFrame mainFrame;
  mainFrame.format = VideoFormat{1920, 1080, 1.0, 25.0f};
  MainFrameScope scope(&mainFrame);
  FakeViewWindow window(64, 48);
  FakeFrameWindow frameWindow;
  CFBFrame frame;
  frame.Create(&frameWindow);
  CFBView view;
  view.SetParentFrame(&frame);
  ASSERT_EQ(view.OnCreate(&window), 0);
  EXPECT_EQ(view.Relayout(0, 0), 1);
  ASSERT_EQ(frameWindow.resizes.size(), 1u);
  // A third of the main frame's format, which is below the limits of 800x750 and so is not scaled
  // down.
  EXPECT_EQ(frameWindow.resizes[0].cx, 640);
  EXPECT_EQ(frameWindow.resizes[0].cy, 360);
  view.OnInitialUpdate();  // relayout again, then the viewport of the client
  EXPECT_EQ(frameWindow.resizes.size(), 2u);
  ASSERT_TRUE(view.MakeCurrent());
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The viewport follows the client rectangle, still 64x48 because the fake frame only notes the
  // resize to 640x360.
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 48);
  view.ReleaseCurrent(false);
}

TEST_F(FBViewContextTest, SizingSetsTheViewportAndSwappingPresents) {
  FakeViewWindow window(64, 48);
  CFBView view;
  ASSERT_EQ(view.OnCreate(&window), 0);
  view.OnSize(0, 32, 24);
  ASSERT_TRUE(view.MakeCurrent());
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 32);
  EXPECT_EQ(viewport[3], 24);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(view.SwapBuffers());
  EXPECT_EQ(window.presents, 1);
  uint8_t pixel[4] = {};
  // Read after the swap and with the context still current. Component 1 is green, the only colour
  // channel set by the clear.
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[1], 255);
  view.ReleaseCurrent(false);
  // Zero sizes leave the viewport alone.
  view.OnSize(0, 0, 24);
  ASSERT_TRUE(view.MakeCurrent());
  glGetIntegerv(GL_VIEWPORT, viewport);
  // One zero dimension is enough for the call to be ignored: the width is still 32 from the first
  // OnSize, though the height passed was valid.
  EXPECT_EQ(viewport[2], 32);
  view.ReleaseCurrent(false);
}

// ---- CFBFrame ----

TEST(FBFrameTest, CreationKeepsTheAspectAndTakesTheDocumentTitleBitAway) {
  CFBFrame frame;
  FrameCreateParams params;
  params.cx = 800;
  params.cy = 450;
  // The 0x8000 bit must be gone afterwards, and the other style bits must come through unchanged.
  params.style = 0x00CF8000;
  EXPECT_TRUE(frame.PreCreateWindow(params));
  // Taken from the requested size, 800 / 450, so cx and cy have to be filled in before
  // PreCreateWindow is called.
  EXPECT_DOUBLE_EQ(frame.m_Aspect, 800.0 / 450.0);
  EXPECT_EQ(params.style, 0x00CF0000u);
  EXPECT_EQ(params.classStyle, CFBFrame::kCsParentDc | CFBFrame::kCsDblClks | CFBFrame::kCsHRedraw |
                                   CFBFrame::kCsVRedraw);
  EXPECT_EQ(params.iconResource, 145);
  EXPECT_TRUE(params.arrowCursor);
  EXPECT_FALSE(params.backgroundBrush);

  // A null window is refused without spoiling the frame, which can still be created with a real
  // one afterwards.
  EXPECT_FALSE(frame.Create(nullptr));
  FakeFrameWindow window;
  EXPECT_TRUE(frame.Create(&window));
  EXPECT_TRUE(window.closeDisabled);
}

TEST(FBFrameTest, TheSystemMenuCannotCloseTheFrame) {
  FakeFrameWindow window;
  CFBFrame frame;
  frame.Create(&window);
  // False means the command was swallowed. It must not reach the window's default handling either,
  // which the list below confirms.
  EXPECT_FALSE(frame.OnSysCommand(CFBFrame::kScClose));
  EXPECT_TRUE(frame.OnSysCommand(CFBFrame::kScMove));
  EXPECT_TRUE(frame.OnSysCommand(CFBFrame::kScMaximize));
  EXPECT_EQ(window.defaultCommands, (std::vector<UINT>{CFBFrame::kScMove, CFBFrame::kScMaximize}));
}

TEST(FBFrameTest, TheTitleIsTheChannelsCaptionOrUntitled) {
  FakeFrameWindow window;
  CFBFrame frame;
  frame.Create(&window);
  frame.OnUpdateFrameTitle(true);
  EXPECT_EQ(window.title, "Untitled");
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  CFBView view;
  frame.SetActiveView(&view);
  frame.OnUpdateFrameTitle(true);
  // A view without a channel counts the same as no view at all.
  EXPECT_EQ(window.title, "Untitled");
  view.AttachChannel(channel.get());
  frame.OnUpdateFrameTitle(true);
  EXPECT_EQ(window.title, channel->GetCaption());
}

// ---- CChildFrame ----

class ChildFrameTest : public ::testing::Test {
protected:
  // The active view is in place before any test creates the frame, as the canvas-only behaviour
  // depends on it.
  void SetUp() override { frame.SetActiveView(&canvas); }
  // Kept out of SetUp so that a test can change the main frame or install actions first. A failed
  // ASSERT in here ends only this helper, not the test that called it.
  void Create() {
    FrameCreateParams params;
    params.cx = 800;
    params.cy = 600;
    ASSERT_TRUE(frame.PreCreateWindow(params));
    ASSERT_TRUE(frame.Create(&window));
  }

  // The order of these members matters. The scope comes before the canvas, which copies the main
  // window when it is made. The frame comes last and so is destroyed first, while the main frame
  // it unregisters from and the window it uses still exist.
  FakeMainFrame mainFrame;
  MainFrameScope scope{&mainFrame};
  FakeFrameWindow window;
  FakeCanvasView canvas;
  CChildFrame frame;
};

TEST_F(ChildFrameTest, CreationDocksTheBarsAtTheBottom) {
  Create();
  CTransportCtrl* transport = frame.GetTransportBar();
  CMessageNumber* number = frame.GetMessageNumberBar();
  CViewAngleCtrl* angles = frame.GetViewAngleBar();
  CReadEffectsDlg* effects = frame.GetEffectsBar();
  ASSERT_TRUE(transport && number && angles && effects);

  // Transport, message number and view angles share the first row, left to right.
  EXPECT_EQ(transport->GetRow(), 0);
  EXPECT_EQ(number->GetRow(), 0);
  EXPECT_EQ(angles->GetRow(), 0);
  EXPECT_EQ(number->left, transport->left + transport->width);
  EXPECT_EQ(angles->left, number->left + number->width);

  EXPECT_EQ(angles->GetId(), 33082u);
  EXPECT_EQ(angles->barStyle, 0x8274u);
  EXPECT_EQ(angles->buttonSize.cx, 26);
  EXPECT_EQ(angles->buttonSize.cy, 22);
  EXPECT_EQ(angles->text, "Reset Scroll Position");
  // One bitmap per button, in button order; the last one differs from the other five.
  EXPECT_EQ(angles->bitmaps, (std::vector<UINT>{218, 218, 218, 218, 218, 279}));
  ASSERT_EQ(angles->buttons.size(), 6u);
  EXPECT_EQ(angles->buttons[0].command, 1661u);
  EXPECT_TRUE(angles->buttons[0].indeterminate);
  const UINT views[] = {33040, 33044, 33046, 33042, 33043};
  // Button 0 is the reset button, so the views start at index 1. They form a check group in which
  // only the first, 33040, starts pressed.
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(angles->buttons[i + 1].command, views[i]);
    EXPECT_TRUE(angles->buttons[i + 1].checkGroup);
    EXPECT_EQ(angles->buttons[i + 1].pressed, i == 0);
  }

  // The effects bar waits hidden in the row below, with the transport bar's edges.
  EXPECT_EQ(effects->GetRow(), 1);
  EXPECT_FALSE(effects->IsVisible());
  EXPECT_EQ(effects->left, transport->left);
  EXPECT_EQ(effects->width, transport->width);

  EXPECT_TRUE(window.closeDisabled);
  EXPECT_EQ(mainFrame.askedLayouts, (std::vector<std::string>{"ChildToolBar"}));
  EXPECT_TRUE(window.loadedStates.empty());  // no saved layout
  EXPECT_GT(window.barChanges, 0);
}

TEST_F(ChildFrameTest, ASavedLayoutIsLoadedAndUndockableToolbarsFloat) {
  // Both fields are read during creation, so they are set before Create().
  mainFrame.hasSavedLayout = true;
  mainFrame.docking = false;
  Create();
  EXPECT_EQ(window.loadedStates, (std::vector<std::string>{"ChildToolBar"}));
  EXPECT_FALSE(frame.GetViewAngleBar()->IsDocked());
}

TEST_F(ChildFrameTest, ALockedCanvasRefusesSizingAndMoving) {
  Create();
  // Set after creation on purpose: the frame has to ask for the lock at each command and not
  // remember an earlier answer.
  mainFrame.locked = true;
  // The system uses the low four bits of a system command for itself, so a caption drag arrives as
  // the move command with 2 added. Comparing without masking those bits would let such a drag
  // through.
  const UINT refused[] = {CFBFrame::kScSize, CFBFrame::kScMove, CFBFrame::kScMinimize, CFBFrame::kScMaximize,
                          CFBFrame::kScMove | 0x2 /* caption drag */, CFBFrame::kScSize | 0x8 /* corner */};
  for (UINT command : refused) EXPECT_FALSE(frame.OnSysCommand(command)) << std::hex << command;
  EXPECT_TRUE(window.defaultCommands.empty());
  // Each refused command reports to the status bar once, so there are as many texts as commands.
  ASSERT_EQ(mainFrame.statusTexts.size(), std::size(refused));
  EXPECT_EQ(mainFrame.statusTexts[0], "Size and Position of Canvas are Locked");

  EXPECT_TRUE(frame.OnSysCommand(0xF120));  // restore passes
  // Closing is refused whether or not the canvas is locked.
  EXPECT_FALSE(frame.OnSysCommand(CFBFrame::kScClose));

  mainFrame.locked = false;
  mainFrame.statusTexts.clear();
  EXPECT_TRUE(frame.OnSysCommand(CFBFrame::kScMove));
  EXPECT_TRUE(mainFrame.statusTexts.empty());
}

TEST_F(ChildFrameTest, TheMessageNumberButtonShrinksWithTheFreeRowWidth) {
  Create();
  CTransportCtrl* transport = frame.GetTransportBar();
  CViewAngleCtrl* angles = frame.GetViewAngleBar();
  transport->width = 150;
  angles->width = 170;
  struct Case {
    int32_t frameWidth;
    int32_t button;
  };
  // Free width = frame - 150 - 170; at least 173 keeps 157, else free - 16.
  const Case cases[] = {{1000, 157}, {493, 157}, {492, 156}, {400, 64}, {320, 0}};
  for (const Case& c : cases) {
    window.width = c.frameWidth;
    frame.OnSize(0, c.frameWidth, 600);
    EXPECT_EQ(frame.GetMessageNumberBar()->buttonSize.cx, c.button) << c.frameWidth;
    EXPECT_EQ(frame.GetMessageNumberBar()->buttonSize.cy, 22);
  }
  // Bars of another row, hidden bars and a non-canvas view do not count.
  angles->Show(false);
  window.width = 300;
  frame.OnSize(0, 300, 600);
  // Only the transport bar counts now: 300 - 150 = 150, less 16 is 134. Had the hidden bar been
  // counted, the free width would be negative and the button 0.
  EXPECT_EQ(frame.GetMessageNumberBar()->buttonSize.cx, 134);
  CFBView output;
  frame.SetActiveView(&output);
  window.width = 200;
  frame.OnSize(0, 200, 600);
  // With a canvas view the width of 200 would give 200 - 150 - 16 = 34. The old value shows that
  // the button was not resized at all.
  EXPECT_EQ(frame.GetMessageNumberBar()->buttonSize.cx, 134);
}

class RecordingTransport : public ITransportActions {
public:
  void GoToBeginning() override { calls.push_back("beginning"); }
  void GoToEnd() override { calls.push_back("end"); }
  void FastForward() override { calls.push_back("ff"); }
  void FastReverse() override { calls.push_back("fr"); }
  void NextFrame() override { calls.push_back("next"); }
  void PreviousFrame() override { calls.push_back("previous"); }
  std::vector<std::string> calls;
};

// The list of files can be changed between two refreshes, which is how a test makes an effect
// disappear.
class RecordingEffects : public IEffectsBarActions {
public:
  std::vector<std::string> ListEffectFiles() override { return files; }
  void PlayEffect(const std::string& effect) override { played.push_back(effect); }
  std::vector<std::string> files{"Wipe.efx", "Fade.efx"};
  std::vector<std::string> played;
};

TEST_F(ChildFrameTest, TransportCommandsGoToTheBarAndStepsAreRecorded) {
  RecordingTransport transport;
  // Installed before the bars exist, so the frame has to pass the actions on to the transport bar
  // when it is created.
  frame.SetTransportActions(&transport);
  Create();
  struct Case {
    UINT id;
    const char* call;
    bool recorded;
  };
  // The jumps to the beginning and the end play but leave no macro record, while the four stepping
  // commands do both.
  const Case cases[] = {{32910, "beginning", false}, {32908, "end", false},     {32907, "ff", true},
                        {32911, "fr", true},         {32906, "next", true},     {32912, "previous", true}};
  for (const Case& c : cases) {
    canvas.recorded.clear();
    transport.calls.clear();
    EXPECT_TRUE(frame.OnCommand(c.id));
    EXPECT_EQ(transport.calls, (std::vector<std::string>{c.call}));
    // Must be an ASSERT, because the checks below index the first record.
    ASSERT_EQ(canvas.recorded.size(), c.recorded ? 1u : 0u) << c.id;
    if (c.recorded) {
      EXPECT_EQ(canvas.recorded[0].id, c.id);
      EXPECT_EQ(canvas.recorded[0].a, 0);
      EXPECT_EQ(canvas.recorded[0].b, 0);
    }
  }
  EXPECT_FALSE(frame.OnCommand(33040));  // the view-angle buttons belong to the canvas
}

TEST_F(ChildFrameTest, TakePlaysTheSelectedEffectAfterARefresh) {
  RecordingEffects effects;
  frame.SetEffectsActions(&effects);
  Create();
  // True means that the command was handled, not that something played; with nothing selected it
  // does nothing.
  EXPECT_TRUE(frame.OnCommand(CChildFrame::kCmdTake));
  EXPECT_TRUE(effects.played.empty());  // nothing listed yet
  frame.RefreshEffectsBar();
  ASSERT_EQ(frame.GetEffectsBar()->Effects().size(), 2u);
  // Index 1 is Fade.efx in the order the files were listed.
  frame.GetEffectsBar()->Select(1);
  frame.OnCommand(CChildFrame::kCmdTake);
  EXPECT_EQ(effects.played, (std::vector<std::string>{"Fade.efx"}));
  // One file is left, so the selected index 1 no longer exists and the selection has to fall back
  // to -1, not slide to another effect.
  effects.files = {"Wipe.efx"};
  frame.RefreshEffectsBar();
  EXPECT_EQ(frame.GetEffectsBar()->Selected(), -1);  // the selection went with its file
}

TEST_F(ChildFrameTest, BarsAreShownAndHiddenById) {
  Create();
  // The bar starts hidden and each call flips it, so the first shows it and the second hides it.
  // An id that belongs to no bar is left unhandled.
  EXPECT_TRUE(frame.OnBarCheck(CReadEffectsDlg::kBarId));
  EXPECT_TRUE(frame.GetEffectsBar()->IsVisible());
  EXPECT_TRUE(frame.OnBarCheck(CReadEffectsDlg::kBarId));
  EXPECT_FALSE(frame.GetEffectsBar()->IsVisible());
  EXPECT_FALSE(frame.OnBarCheck(12345));
}

TEST_F(ChildFrameTest, MenuTextsOfPluginsComeFromTheMainFrame) {
  EXPECT_EQ(frame.GetMessageString(33340), "Run plug-in");
  EXPECT_EQ(frame.GetMessageString(33341), "");
  // The fake main frame has no text for this id, so the words must come from the frame's own side.
  EXPECT_EQ(frame.GetMessageString(32906), "Go to next frame");
  EXPECT_EQ(frame.GetMessageString(2036), "Press to play this effect to air");
}

class SecondCaptionFrame : public CChildFrame {
public:
  // Overrides the hook from which the frame takes the second half of its title, so a test can
  // switch it on and off.
  std::string GetSecondCaption(CFrameBuffer*) const override { return second; }
  std::string second;
};

TEST_F(ChildFrameTest, TheCanvasTitleIsTheChannelCaptionAndItsSecondCaption) {
  SecondCaptionFrame titled;
  FakeFrameWindow titledWindow;
  titled.Create(&titledWindow);
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  titled.SetActiveView(&canvas);
  titled.OnUpdateFrameTitle(true);
  // Unlike CFBFrame, this frame shows an empty title here and not "Untitled".
  EXPECT_EQ(titledWindow.title, "");  // no document, no channel
  canvas.AttachChannel(channel.get());
  titled.OnUpdateFrameTitle(true);
  EXPECT_EQ(titledWindow.title, channel->GetCaption());
  titled.second = "Board 2";
  titled.OnUpdateFrameTitle(true);
  // The joining word appears only when there is a second caption; with an empty one the title was
  // the plain channel caption.
  EXPECT_EQ(titledWindow.title, channel->GetCaption() + " on Board 2");
  // The canvas belongs to the fixture and outlives this local channel, so it has to let go of it
  // before the channel is destroyed.
  canvas.AttachChannel(nullptr);
}

TEST_F(ChildFrameTest, DestructionLeavesTheTimeDisplay) {
  auto child = std::make_unique<CChildFrame>();
  // Taken while the frame is alive and later used only for comparison, never to reach the object.
  const void* address = child.get();
  child.reset();
  // One entry only: the fixture's own frame is still alive at this point.
  EXPECT_EQ(mainFrame.unregistered, (std::vector<const void*>{address}));
}

TEST(ChildFrameMetricsTest, CreationReadsTheSystemMetrics) {
  CChildFrame frame;
  FrameCreateParams params;
  params.cx = 4;
  params.cy = 3;
  // Neither a native window nor a main frame is needed for this step, so the metrics can be read
  // before creation.
  frame.PreCreateWindow(params);
  EXPECT_GT(frame.Metrics().captionHeight, 0);
  EXPECT_GT(frame.Metrics().vScrollWidth, 0);
  EXPECT_DOUBLE_EQ(frame.m_Aspect, 4.0 / 3.0);
}

TEST(TransportCtrlTest, ThePlayButtonRedrawsOnlyWhenItsStateChanges) {
  CTransportCtrl bar;
  // The bar starts in state 0, so setting 0 is no change and costs no redraw.
  bar.SetPlayButtonState(0);
  EXPECT_EQ(bar.Redraws(), 0);
  bar.SetPlayButtonState(2);
  bar.SetPlayButtonState(2);
  EXPECT_EQ(bar.GetPlayButtonState(), 2);
  EXPECT_EQ(bar.Redraws(), 1);
  // A value out of range is ignored and the last valid state stays.
  bar.SetPlayButtonState(7);  // not a state
  EXPECT_EQ(bar.GetPlayButtonState(), 2);
}

}  // namespace
}  // namespace kesto
