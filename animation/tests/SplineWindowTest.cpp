// The spline window: its values when made, its record (round trip, no description, a skipped entry,
// the show-at frame, a newer version), the editing round trip (accepted, cancelled, failing) and its
// characters drawn along an arc through EGL, blinking; the keyboard layout around the editor, the Zirn
// panel's and the mode flags' say on the path guide and the time, and the field-drawing state.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "animation/SplineCommandView.h"
#include "animation/SplineWindow.h"
#include "animation/ui/SplineWindowHost.h"
#include "animation/ui/TypeOnCurveView.h"
#include "canvas/MfcglView.h"
#include "scene/Node.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"

namespace kesto {
namespace {

// Serializes the window into memory and returns the bytes. The archive is flushed and destroyed
// before the stream is read, so nothing is left in its buffer.
std::vector<uint8_t> Store(CSplineWindow& window) {
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    window.Serialize(ar);
    ar.Flush();
  }
  return stream.Bytes();
}

void Load(CSplineWindow& window, const std::vector<uint8_t>& bytes) {
  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  window.Serialize(ar);
}

// Overwrites four bytes with v, lowest byte first: 1000000 is 0x000F4240 and becomes 40 42 0F 00.
// Shifting the unsigned value keeps negative numbers well defined. The caller must keep at + 4
// within the vector.
void PutWord(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

TEST(SplineWindow, NewWindowHoldsTheDefaults) {
  CSplineWindow window;
  EXPECT_EQ(window.GetTypeId(), TypeSplineWindow);
  EXPECT_EQ(window.GetWindowKind(), CWindow2D::kSpline);
  EXPECT_EQ(window.m_text, u"Testing Type on a Curve");
  EXPECT_EQ(window.m_animate, 1);
  EXPECT_EQ(window.m_fadeOut, 2000);
  EXPECT_EQ(window.m_fadeIn, 2000);
  EXPECT_FLOAT_EQ(window.m_baselineOffset, 25.0f);
  EXPECT_EQ(window.m_showAtFrame, -1);
  EXPECT_EQ(window.Description(), nullptr);
  EXPECT_EQ(window.MotionPath(), nullptr);
  // Without a motion path the call returns false, here with null arguments.
  EXPECT_FALSE(window.DrawSplineCharacters(nullptr, nullptr, 10, 0));
  ASSERT_TRUE(RegisterSplineWindowElement());
  std::unique_ptr<CPrimitive> made(CreateElement(TypeSplineWindow));
  EXPECT_NE(CSplineWindow::AsSplineWindow(made.get()), nullptr);
}

TEST(SplineWindow, RecordRoundTripKeepsThePathOpByOp) {
  CSplineWindow window;
  auto d = std::make_unique<CFxData>();
  d->AddArcOp(100, 80, 40, 0.5f, 10, 180, 360);
  // The default join applies to operations added after it is set. The arc above keeps the curved
  // join, while the node below gets the straight one, as the checks after loading show.
  d->m_defaultJoin = CFxOp::kJoinStraight;
  // An operation of another class is stored as -1 and skipped when read.
  d->AddOp(std::make_unique<CXxOp>(3));
  d->AddNodeOp(300, 90, 12, 14, 270);
  window.SetDescription(std::move(d));
  window.m_fadeOut = 30;
  window.m_fadeIn = 40;
  window.m_baselineOffset = -12.5f;
  window.m_animate = 0;
  window.m_showAtFrame = 44;
  // The path has to exist before storing: a window without one writes its fade lengths as 0, and
  // the 30 and 40 expected below would be lost.
  ASSERT_EQ(window.RebuildMotionPath(), kCompileOk);
  const std::vector<uint8_t> bytes = Store(window);

  CSplineWindow back;
  Load(back, bytes);
  EXPECT_EQ(back.m_loaded, 1);
  ASSERT_NE(back.Description(), nullptr);
  ASSERT_EQ(back.Description()->OpCount(), 2u);
  const CFxOp& arc = *back.Description()->FxOpAt(0);
  EXPECT_EQ(arc.Kind(), CFxOp::kArc);
  EXPECT_FLOAT_EQ(arc.p[3], 0.5f);
  EXPECT_FLOAT_EQ(arc.end, 360);
  EXPECT_EQ(arc.join, CFxOp::kJoinCurved);
  const CFxOp& node = *back.Description()->FxOpAt(1);
  EXPECT_EQ(node.Kind(), CFxOp::kNode);
  EXPECT_FLOAT_EQ(node.start, 300);
  EXPECT_FLOAT_EQ(node.p[1], 270);
  EXPECT_FLOAT_EQ(node.p[3], 14);
  EXPECT_EQ(node.join, CFxOp::kJoinStraight);
  EXPECT_FLOAT_EQ(back.m_baselineOffset, -12.5f);
  EXPECT_EQ(back.m_animate, 0);
  EXPECT_EQ(back.m_showAtFrame, 44);
  EXPECT_EQ(back.m_fadeOut, 30);
  EXPECT_EQ(back.m_fadeIn, 40);
  ASSERT_NE(back.MotionPath(), nullptr);
  EXPECT_EQ(back.MotionPath()->PointCount(), window.MotionPath()->PointCount());
  // The first record holds three operation entries, one of them just the word -1. The loaded
  // window has two operations, so storing it again takes four bytes less.
  EXPECT_EQ(Store(back).size(), Store(window).size() - 4) << "the skipped entry's word is gone";
}

// Checks the record of a window without a path, then damages single words of it. The offsets count
// back from the end, so they do not depend on the length of what is stored before them.
TEST(SplineWindow, RecordWithoutPathAndShowAtFrame) {
  CSplineWindow window;
  const std::vector<uint8_t> animated = Store(window);
  window.m_animate = 0;
  window.m_showAtFrame = -5;
  std::vector<uint8_t> still = Store(window);
  EXPECT_EQ(still.size(), animated.size() + 4) << "only a still window carries its frame";
  // No motion path: the fade lengths are written 0.
  EXPECT_EQ(std::vector<uint8_t>(animated.end() - 8, animated.end()), std::vector<uint8_t>(8, 0));

  CSplineWindow back;
  // The window starts with a description so that loading a record without one has something to
  // remove.
  back.SetDescription(std::make_unique<CFxData>());
  Load(back, still);
  EXPECT_EQ(back.m_showAtFrame, 0) << "a negative frame reads back as 0";
  EXPECT_EQ(back.Description(), nullptr);
  EXPECT_EQ(back.MotionPath(), nullptr);

  // Version 2 is a newer record: the archive's bad-schema error.
  PutWord(still, still.size() - 28, 2);
  CSplineWindow newer;
  try {
    Load(newer, still);
    ADD_FAILURE() << "a newer record was read";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::badSchema);
  }
  // An operation count past the data is refused too.
  std::vector<uint8_t> counted = animated;
  // The count claims a million operations while only a few bytes follow it. Loading must end in an
  // ArchiveException rather than go on with such a count.
  PutWord(counted, counted.size() - 20, 1000000);
  CSplineWindow bad;
  EXPECT_THROW(Load(bad, counted), ArchiveException);
}

// Answers the editor from a function.
class ScriptedRunner : public ISplineEditorRunner {
public:
  // Registers itself as the editor runner for as long as it lives. There is one runner slot: a
  // second runner replaces the first, and destroying either one empties the slot.
  explicit ScriptedRunner(std::function<int(CTypeOnCurveDlg&)> answer) : m_answer(std::move(answer)) {
    CSplineWindow::SetEditorRunner(this);
  }
  ~ScriptedRunner() override { CSplineWindow::SetEditorRunner(nullptr); }
  int Run(CTypeOnCurveDlg& dialog) override {
    // Counted before the answer runs, so a call that ends in an exception is counted too.
    ++runs;
    return m_answer(dialog);
  }
  int runs = 0;

private:
  std::function<int(CTypeOnCurveDlg&)> m_answer;
};

// Builds a window with a quarter circle of radius 50, from 0 to 90 degrees. The path is compiled
// after the description is set, so tests can compare both pointers before and after an edit.
std::unique_ptr<CSplineWindow> WindowWithArc() {
  auto window = std::make_unique<CSplineWindow>();
  auto d = std::make_unique<CFxData>();
  d->AddArcOp(0, 0, 50, 1, 0, 0, 90);
  window->SetDescription(std::move(d));
  window->RebuildMotionPath();
  return window;
}

// Follows each value through the dialog and back. The runner replaces the arc by two nodes and
// changes the settings, and IDOK makes the window take them over and compile a new path.
TEST(SplineWindow, EditingRoundTripTakesTheDialogsValues) {
  auto window = WindowWithArc();
  ScriptedRunner runner([](CTypeOnCurveDlg& dialog) {
    EXPECT_EQ(dialog.Description()->OpCount(), 1u) << "the editor works on a copy";
    // The dialog's option is the window's m_animate, 1 by default. The window's default frame of
    // -1 is handed to the dialog as 0.
    EXPECT_EQ(dialog.m_option, 1);
    EXPECT_EQ(dialog.m_showAtFrame, 0);
    dialog.Description()->Clear();
    dialog.Description()->AddNodeOp(0, 0, 0, 0, 0);
    dialog.Description()->AddNodeOp(20, 0, 0, 0, 0);
    dialog.m_text = u"Along";
    dialog.m_option = 0;
    dialog.m_showAtFrame = 12;
    dialog.m_fadeIn = 5;
    dialog.m_fadeOut = 6;
    dialog.m_baselineOffset = 3;
    return IDOK;
  });
  const CFxData* before = window->Description();
  ASSERT_TRUE(window->ModifySpline());
  EXPECT_NE(window->Description(), before);
  ASSERT_EQ(window->Description()->OpCount(), 2u);
  EXPECT_EQ(window->m_text, u"Along");
  // The text must reach the engine's own object as well as m_text, since that object holds the
  // characters that are laid out and drawn.
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"Along");
  EXPECT_EQ(window->m_animate, 0);
  EXPECT_EQ(window->m_showAtFrame, 12);
  EXPECT_EQ(window->m_fadeIn, 5);
  ASSERT_NE(window->MotionPath(), nullptr);
  EXPECT_EQ(window->MotionPath()->m_fadeOut, 6);
  EXPECT_FLOAT_EQ(window->MotionPath()->m_baselineOffset, 3);
  // The nodes stand 20 units apart. At a tenth of a unit per point, the step used in the arc
  // drawing test below, a straight line between them gives about 200 points.
  EXPECT_GT(window->MotionPath()->PointCount(), 100);
}

// Both runners change the dialog before giving up, one by returning IDCANCEL and the other by
// throwing. The pointers saved here must still match at the end, so neither the description nor
// the path may be replaced.
TEST(SplineWindow, CancelledOrFailingEditKeepsThePreviousState) {
  auto window = WindowWithArc();
  const CFxData* description = window->Description();
  const CMotionPath* path = window->MotionPath();
  {
    ScriptedRunner cancel([](CTypeOnCurveDlg& dialog) {
      dialog.Description()->Clear();
      dialog.m_text = u"changed";
      return IDCANCEL;
    });
    EXPECT_FALSE(window->ModifySpline());
  }
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  {
    // The return type is spelled out because the body has no return statement. It would otherwise
    // be deduced as void, which does not convert to a function returning int.
    ScriptedRunner failing([](CTypeOnCurveDlg& dialog) -> int {
      dialog.Description()->Clear();
      dialog.m_fadeIn = 1;
      throw std::runtime_error("the control went away");
    });
    EXPECT_FALSE(window->ModifySpline());
    EXPECT_EQ(failing.runs, 1);
  }
  SetPrompt(nullptr);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, CSplineWindow::kEditorErrorText);
  EXPECT_EQ(window->Description(), description);
  EXPECT_EQ(window->Description()->OpCount(), 1u);
  EXPECT_EQ(window->MotionPath(), path);
  EXPECT_EQ(window->m_text, u"Testing Type on a Curve");
  EXPECT_EQ(window->m_fadeIn, 2000);
  // Without a runner the editor is cancelled.
  EXPECT_FALSE(window->ModifySpline());
}

// While animating, a frame counts as two, and the second argument adds to that: its bit of value 2
// adds one and its bit of value 1 adds two. So frame 10 with 3 gives 20 + 1 + 2 = 23. A still
// window ignores the argument.
TEST(SplineWindow, TimeValueCountsFieldsAndPasses) {
  CSplineWindow window;
  EXPECT_EQ(window.TimeValue(10, 0), 20);
  EXPECT_EQ(window.TimeValue(10, 2), 21);
  EXPECT_EQ(window.TimeValue(10, 1), 22);
  EXPECT_EQ(window.TimeValue(10, 3), 23);
  window.m_animate = 0;
  EXPECT_EQ(window.TimeValue(10, 1), 20);
}

TEST(SplineWindow, BlinkCountdownsTurnThePhaseAfterEachDuration) {
  struct Case {
    const char* name;
    uint32_t hidden, shown;
    const char* phases;  // S shown, H hidden, draw by draw from a new cell
  };
  // Two zero durations mean no blinking. If just one of them is zero, that phase still takes a
  // single draw: 0 hidden and 2 shown gives SSH, and 3 hidden and 0 shown gives SHHH.
  for (const Case& c : {Case{"none", 0, 0, "SSSSSS"}, Case{"three shown, two hidden", 2, 3, "SSSHHSSSHH"},
                        Case{"one and one", 1, 1, "SHSHSH"}, Case{"no hidden time", 0, 2, "SSHSSH"},
                        Case{"no shown time", 3, 0, "SHHHSHHH"}}) {
    CSplineWindow::CellBlink cell;
    // The low ten bits hold the hidden duration and the next ten the shown one. Two hidden and
    // three shown is 2 + 3 * 1024 = 3074.
    cell.word = c.hidden | (c.shown << 10);
    cell.countdown = int(c.shown);
    std::string seen;
    for (size_t i = 0; c.phases[i]; ++i) {
      // The phase is noted before the cell advances, so the first letter is the state of a new
      // cell.
      seen += cell.shown ? 'S' : 'H';
      CSplineWindow::AdvanceBlink(cell);
    }
    EXPECT_EQ(seen, c.phases) << c.name;
  }
  // Bits above 19 are no duration.
  CSplineWindow::CellBlink cell;
  // Bits 20 to 31 are set on top of the durations 1 and 1. If they leaked into the shown duration,
  // the cell would not turn hidden with a countdown of 1 after a single step.
  cell.word = 0xFFF00000u | 1u | (1u << 10);
  cell.countdown = 1;
  CSplineWindow::AdvanceBlink(cell);
  EXPECT_FALSE(cell.shown);
  EXPECT_EQ(cell.countdown, 1);
}

// The state is looked up by layout and glyph. The word gives one hidden draw and two shown, so two
// steps hide the glyph in one layout while the other has not begun counting.
TEST(SplineWindow, EachLayoutKeepsItsOwnBlinkAndANewWordStartsAgain) {
  CSplineWindow window;
  CMyCharObj glyph(u'A', 7, nullptr);
  glyph.m_blinkWord = 1u | (2u << 10);
  CSplineWindow::CellBlink& host = window.BlinkState(false, glyph);
  EXPECT_TRUE(host.shown);
  EXPECT_EQ(host.countdown, 2);
  CSplineWindow::AdvanceBlink(host);
  CSplineWindow::AdvanceBlink(host);
  EXPECT_FALSE(window.BlinkState(false, glyph).shown);
  EXPECT_TRUE(window.BlinkState(true, glyph).shown) << "the board's layout counts apart";
  // The glyph is hidden at this point. A different word must discard that state and start shown
  // again with the new countdown of 4.
  glyph.m_blinkWord = 5u | (4u << 10);
  const CSplineWindow::CellBlink& again = window.BlinkState(false, glyph);
  EXPECT_TRUE(again.shown);
  EXPECT_EQ(again.countdown, 4);
}

TEST(SplineWindow, FieldDrawingTimesThePathInFieldsAndFollowsTheDrawnField) {
  CSplineWindow window;
  window.m_loaded = 1;
  auto d = std::make_unique<CFxData>();
  d->AddQuadraticOp(0, 0, 0, 0, 19.95f);
  window.SetDescription(std::move(d));
  ASSERT_EQ(window.RebuildMotionPath(), kCompileOk);
  window.SetFrameValues(nullptr);
  const float frames = window.MotionPath()->m_speed;
  // With a speed of 0 the comparison with half the speed below would hold without proving
  // anything.
  ASSERT_GT(frames, 0.0f);
  EXPECT_FLOAT_EQ(window.MotionPath()->m_duration, CSplineWindow::kDefaultDuration);
  struct Case {
    int field;
    bool fieldDrawing;
  };
  // Each field value is followed by a 0, so the state has to be switched off again as well as on.
  // Fields 1 and 2 halve the speed and double the duration, which keeps their product the same.
  for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, true}, Case{0, false}}) {
    window.RenderAt(nullptr, 0, c.field);
    EXPECT_EQ(window.IsFieldDrawing(), c.fieldDrawing) << c.field;
    window.SetFrameValues(nullptr);
    EXPECT_FLOAT_EQ(window.MotionPath()->m_speed, c.fieldDrawing ? frames / 2 : frames) << c.field;
    EXPECT_FLOAT_EQ(window.MotionPath()->m_duration,
                    c.fieldDrawing ? 2 * CSplineWindow::kDefaultDuration : CSplineWindow::kDefaultDuration)
        << c.field;
  }
}

TEST(SplineWindow, TheProgramsHostAnswersFromItsModeFlagsAndPanel) {
  InstallSplineWindowHost(true);
  CProgramSplineHost* host = ProgramSplineHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(&CSplineWindow::SplineHost(), host);
  EXPECT_FALSE(host->ZirnPanel().present) << "the program has no Zirn panel until one publishes its flags";
  struct Case {
    bool first, second, permits;
  };
  // The four combinations amount to "not first, or second": the guide is refused in the single
  // case where the first flag is set without the second.
  for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}, Case{false, true, true}}) {
    host->SetModeFlags(c.first, c.second);
    EXPECT_EQ(host->ModeFlagsPermitPathGuide(), c.permits) << c.first << c.second;
  }
  ISplineWindowHost::ZirnPanelFlags panel;
  panel.present = panel.active = panel.doubleRate = true;
  host->SetZirnPanel(panel);
  const ISplineWindowHost::ZirnPanelFlags read = host->ZirnPanel();
  EXPECT_TRUE(read.present && read.active && read.doubleRate);
  EXPECT_FALSE(read.fields);
  InstallSplineWindowHost(false);
  EXPECT_EQ(ProgramSplineHost(), nullptr);
  // The pointer is compared by address and not followed, because the host it named has been
  // uninstalled.
  EXPECT_NE(&CSplineWindow::SplineHost(), host);
  // Installed again it starts from a machine without a panel and with clear flags.
  InstallSplineWindowHost(true);
  EXPECT_FALSE(ProgramSplineHost()->ZirnPanel().present);
  EXPECT_TRUE(ProgramSplineHost()->ModeFlagsPermitPathGuide());
  InstallSplineWindowHost(false);
}

// The thread's keyboard layout as the text windows see it, and the layouts activated.
class LayoutHosts : public ITextWindowHost, public ITextWindowExtrasHost {
public:
  // Takes both host slots of the text windows, and the destructor empties them. In the tests it is
  // declared first and therefore destroyed last, after the windows and dialogs that ask it for the
  // layout.
  LayoutHosts() {
    CWindow2D::SetHost(this);
    CWindow2D::SetExtrasHost(this);
  }
  ~LayoutHosts() override {
    CWindow2D::SetHost(nullptr);
    CWindow2D::SetExtrasHost(nullptr);
  }
  unsigned KeyboardLayout() const override { return layout; }
  // Records the request and also makes it the current layout, so a later KeyboardLayout() answers
  // as if the switch had really happened.
  void ActivateKeyboardLayout(unsigned l) override {
    activated.push_back(l);
    layout = l;
  }
  unsigned layout = 0x409;
  std::vector<unsigned> activated;
};

TEST(SplineWindow, TheEditorKeepsTheKeyboardLayoutItFound) {
  LayoutHosts hosts;
  hosts.layout = 0x419;
  auto window = WindowWithArc();
  // The operator switches to another language inside the editor and cancels.
  ScriptedRunner switching([&](CTypeOnCurveDlg& dialog) {
    EXPECT_EQ(dialog.KeyboardLayout(), 0x419u);
    hosts.layout = 0x407;
    return IDCANCEL;
  });
  EXPECT_FALSE(window->ModifySpline());
  // Exactly one activation: the window puts back the layout it found before the editor ran, not
  // the 0x407 left behind by the dialog.
  EXPECT_EQ(hosts.activated, (std::vector<unsigned>{0x419}));
  EXPECT_EQ(hosts.layout, 0x419u);
  // An editor that leaves the layout alone activates nothing afterwards.
  hosts.activated.clear();
  // This runner takes the slot from the one above, which is still alive. The layout is the same
  // before and after it runs, so there is nothing to restore.
  ScriptedRunner still([](CTypeOnCurveDlg&) { return IDCANCEL; });
  EXPECT_FALSE(window->ModifySpline());
  EXPECT_TRUE(hosts.activated.empty());
}

TEST(SplineWindow, TheEditorDialogActivatesItsLayoutAndEndHomeDeleteAskForItAgain) {
  LayoutHosts hosts;
  hosts.layout = 0x411;
  CFxData description;
  CTypeOnCurveDlg dialog(&description, CPathEditor());
  // The layout changes between making the dialog and initializing it. The dialog must therefore
  // have kept 0x411 from its construction instead of asking again.
  hosts.layout = 0x409;
  dialog.OnInitDialog();
  EXPECT_EQ(hosts.activated, (std::vector<unsigned>{0x411})) << "the layout the dialog was made with";
  hosts.activated.clear();
  struct Case {
    int key;
    bool asks;
  };
  // 0x23, 0x24 and 0x2E are the virtual-key codes of End, Home and Delete. The letter A and the
  // left arrow, 0x25, show that other keys leave the layout alone.
  for (const Case& c : {Case{0x23, true}, Case{0x24, true}, Case{0x2E, true}, Case{'A', false}, Case{0x25, false}}) {
    hosts.activated.clear();
    EXPECT_EQ(dialog.OnKeyDown(c.key), c.asks) << c.key;
    EXPECT_EQ(hosts.activated, c.asks ? std::vector<unsigned>{0x411} : std::vector<unsigned>{}) << c.key;
  }
  dialog.OnInputLanguageChangeRequest(0x40C);
  EXPECT_EQ(hosts.layout, 0x40Cu);
}

// The Zirn panel and the application's mode flags as a test sets them.
class PanelHost : public ISplineWindowHost {
public:
  PanelHost() { CSplineWindow::SetSplineHost(this); }
  ~PanelHost() override { CSplineWindow::SetSplineHost(nullptr); }
  ZirnPanelFlags ZirnPanel() const override { return flags; }
  bool ModeFlagsPermitPathGuide() const override { return permit; }
  ZirnPanelFlags flags;
  bool permit = true;
};

class SplineCanvas : public testing::HostDeviceTest {
protected:
  static constexpr int kW = 240, kH = 160;
  int Width() const override { return kW; }
  int Height() const override { return kH; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    // The video format is shared by all primitives, so the current one is saved here and put back
    // in TearDown, where later tests would otherwise inherit this small raster.
    CPrimitive().GetVideoFormat(&saved);
    SceneRaster raster = saved;
    raster.width = kW;
    raster.height = kH;
    // Square pixels keep a circle round on the target, which the distance check on the arch relies
    // on.
    raster.aspectNum = raster.aspectDen = 1;
    CPrimitive::KeepVideoFormat(raster);
  }
  void TearDown() override {
    CPrimitive::KeepVideoFormat(saved);
    HostDeviceTest::TearDown();
  }
  // Draws the window once on a cleared target; the lit pixels (x, y from the top).
  std::vector<std::pair<int, int>> Draw(CSplineWindow& window) {
    FrameValues v{};
    v[XScale] = v[YScale] = v[ZScale] = 1;
    host->Viewport(0, 0, kW, kH);
    host->ClearColor(0, 0, 0, 0);
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    // Bottom is kH and top is 0, so one unit is one pixel and y grows downwards from the top left
    // corner.
    host->Ortho(0, kW, kH, 0, -10, 10);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    // The frame values go in before drawing because they also set the path's speed, from which the
    // position of the text follows.
    window.SetFrameValues(&v);
    window.Draw(&v, nullptr, 0);
    host->Finish();
    std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
    ::glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<std::pair<int, int>> lit;
    for (int row = 0; row < kH; ++row)
      for (int col = 0; col < kW; ++col) {
        const uint8_t* p = &pixels[size_t(row * kW + col) * 4];
        // A threshold of 60 on the sum of the three colours drops nearly black pixels. OpenGL
        // returns the bottom row first, so row 0 becomes y = 159.
        if (p[0] + p[1] + p[2] > 60) lit.push_back({col, kH - 1 - row});
      }
    return lit;
  }
  SceneRaster saved;
};

TEST_F(SplineCanvas, CharactersRunAlongAnArc) {
  CSplineWindow window;
  LOGFONTA font{};
  font.lfHeight = -30;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  window.Engine().m_DefaultFont = font;
  window.Engine().m_DefaultEff.m_NumEdges = 0;
  window.Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
  window.m_loaded = 1;  // no editor on creation
  ASSERT_TRUE(window.CreateEngineWindow(nullptr, 200, 60));
  window.Engine().DLObject().SetWideText(u"HHH");
  // Brings the text's layout up to date before TextExtent() and the row entries are read.
  window.Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
  window.m_pathGuide = 0;

  // Without a path nothing is drawn.
  EXPECT_TRUE(Draw(window).empty());

  // An arch of radius 60 round (120, 100) in the window's pixels.
  auto d = std::make_unique<CFxData>();
  // The angles run from 180 to 360 degrees, and with y pointing down that is the upper half: from
  // (60, 100) over (120, 40) to (180, 100).
  d->AddArcOp(120, 100, 60, 1, 0, 180, 360);
  window.SetDescription(std::move(d));
  window.m_fadeIn = window.m_fadeOut = 0;
  ASSERT_EQ(window.RebuildMotionPath(), kCompileOk);
  // Stand the text still at the frame that brings it half way along the path.
  window.SetFrameValues(nullptr);
  const RECT extent = window.TextExtent();
  ASSERT_GT(extent.right - extent.left, 20);
  const CMotionPath& path = *window.MotionPath();
  FrameValues v{};
  v[XScale] = v[YScale] = v[ZScale] = 1;
  window.SetFrameValues(&v);
  // The text travels its own width plus the length of the path, at 0.1 unit per point, and half of
  // that centres it. With a width of 80 on this arch of about 188 units, that is (80 + 188) / 2 =
  // 134.
  const double along = (extent.right - extent.left + path.PointCount() * 0.1) / 2;
  window.m_animate = 0;
  // A still window counts two time units per frame, so the distance is divided by twice the speed.
  // At a speed of 0.5, a distance of 134 needs frame 134.
  window.m_showAtFrame = int(std::lround(along / (2 * path.m_speed)));

  const std::vector<std::pair<int, int>> lit = Draw(window);
  ASSERT_GT(lit.size(), 60u);
  int off = 0;
  for (const auto& [x, y] : lit) {
    const double r = std::hypot(x - 120.0, y - 100.0);
    // The band round the radius of 60 is wide because the letters have a height of their own and
    // their baseline stands 25 off the path by default.
    if (r < 15 || r > 100) ++off;
  }
  EXPECT_EQ(off, 0) << "every lit pixel stands near the arch";
  // The guide adds the path's line, and leaves the thread's drawing device as it was.
  window.m_pathGuide = 1;
  // Drawing the guide uses a device too, so the thread's current one is remembered to check that
  // it is put back.
  CGL* device = render::CurrentThreadState().device;
  EXPECT_GT(Draw(window).size(), lit.size());
  EXPECT_EQ(render::CurrentThreadState().device, device);

  PanelHost panel;
  EXPECT_TRUE(window.ShowsPathGuide(host));
  // An active Zirn panel or the mode flags hide the guide.
  panel.flags.present = panel.flags.active = true;
  EXPECT_FALSE(window.ShowsPathGuide(host));
  EXPECT_EQ(Draw(window), lit);
  panel.flags.active = false;
  panel.permit = false;
  EXPECT_FALSE(window.ShowsPathGuide(host));
  panel.permit = true;
  window.m_pathGuide = 0;
  // A panel running at double rate gives the path twice the time: the text stands where twice the
  // frame puts it.
  const int half = window.m_showAtFrame / 2;
  // Halving drops the remainder, so the frame is set to an even number first: 135 gives a half of
  // 67 and a frame of 134. Twice the half then hits exactly the same time.
  window.m_showAtFrame = 2 * half;
  const std::vector<std::pair<int, int>> plain = Draw(window);
  ASSERT_GT(plain.size(), 60u);
  window.m_showAtFrame = half;
  // Without the double rate, half the frame must look different; otherwise the equality below
  // would prove nothing.
  ASSERT_NE(Draw(window), plain);
  panel.flags.active = panel.flags.doubleRate = true;
  EXPECT_EQ(Draw(window), plain);
  panel.flags = {};
  window.m_showAtFrame = 2 * half;

  // Characters that blink one draw shown, one hidden: the text shows, goes and comes back; a character
  // that does not blink stays.
  std::vector<CMyElementObj*> glyphs;
  for (const CLegacyRow& row : window.Engine().DLObject().Elements().GetTextRegionPtr(0)->Rows())
    for (const CLegacyRowEntry& e : row.Entries())
      if (e.m_Element && e.m_Element->GetKind() == CMyElementObj::kCharacter && e.m_Element->GetCode() == u'H')
        glyphs.push_back(e.m_Element.get());
  ASSERT_EQ(glyphs.size(), 3u);
  // One hidden draw and one shown. The new word restarts each glyph in the shown phase, and each
  // Draw() moves it on by one, hence the sequence full, empty, full.
  for (CMyElementObj* g : glyphs) g->m_blinkWord = 1u | (1u << 10);
  EXPECT_EQ(Draw(window), plain);
  EXPECT_TRUE(Draw(window).empty());
  EXPECT_EQ(Draw(window), plain);
  glyphs[1]->m_blinkWord = 0;
  // The outer two letters are due to be hidden in this draw, so what remains lit is the middle H
  // alone. On the next draw they are back and the picture is complete.
  const std::vector<std::pair<int, int>> middle = Draw(window);
  EXPECT_FALSE(middle.empty());
  EXPECT_LT(middle.size(), plain.size());
  EXPECT_EQ(Draw(window), plain);

  // Drawn for a field, the window leaves the guide out.
  window.m_pathGuide = 1;
  EXPECT_TRUE(window.ShowsPathGuide(host));
  window.SetFieldDrawing(true);
  EXPECT_FALSE(window.ShowsPathGuide(host));
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// Sends the command through the view's routing twice, first to ask for its state and then to run
// it. The state query is handled even with nothing selected, and then reports the command as
// disabled.
TEST(SplineWindow, CanvasCommandOpensTheSelectedSplineWindowsEditor) {
  auto view = std::make_unique<CMfcglView>();
  InstallSplineCommands(view->SplineCommands());
  CCmdUI state(CSplineWindow::kCmdModifySpline);
  ASSERT_TRUE(view->OnCmdMsg(CSplineWindow::kCmdModifySpline, CN_UPDATE_COMMAND_UI, &state));
  EXPECT_FALSE(state.enabled) << "no spline window is selected";

  auto* window = new CSplineWindow();
  CNode* node = new CNode(window, nullptr, true);
  // This reference belongs to the test and keeps the node alive until the Release at the end,
  // after the view is gone.
  node->AddRef();
  view->RememberCurrentNode(node);
  CCmdUI selected(CSplineWindow::kCmdModifySpline);
  ASSERT_TRUE(view->OnCmdMsg(CSplineWindow::kCmdModifySpline, CN_UPDATE_COMMAND_UI, &selected));
  EXPECT_TRUE(selected.enabled);
  int runs = 0;
  // Counts its calls and cancels each time, so the test sees that the editor was opened while the
  // window keeps its values.
  class Counting : public ISplineEditorRunner {
  public:
    explicit Counting(int& runs) : m_runs(runs) {}
    int Run(CTypeOnCurveDlg&) override {
      ++m_runs;
      return IDCANCEL;
    }
    int& m_runs;
  } runner(runs);
  CSplineWindow::SetEditorRunner(&runner);
  EXPECT_TRUE(view->OnCmdMsg(CSplineWindow::kCmdModifySpline, CN_COMMAND, nullptr));
  CSplineWindow::SetEditorRunner(nullptr);
  EXPECT_EQ(runs, 1);
  // The view forgets the node before it is destroyed, and the test drops its own reference last.
  view->RememberCurrentNode(nullptr);
  view.reset();
  CNode::Release(node);
}

}  // namespace
}  // namespace kesto
