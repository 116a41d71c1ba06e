// The squeezeback panel's and designer's own rules, on a Zirn panel whose settings live in a scratch
// messages folder and with no squeeze board (486 lines, sends dropped).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "boards/zirn/ZirnPanel.h"
#include "devices/squeezeback/ui/DialogSabrSqueezeBack.h"
#include "devices/squeezeback/ui/DialogSabrSqueezeBackDesigner.h"
#include "platform/Prompt.h"

#include <unistd.h>

namespace kesto {
namespace {

// Points the Zirn panel at the test's scratch folder, where the settings and message files then
// land.
class FolderHost : public IZirnPanelHost {
public:
  explicit FolderHost(std::string folder) : m_folder(std::move(folder)) {}
  std::string MessagesDirectory() override { return m_folder; }

private:
  std::string m_folder;
};

// The designer runs what the test says and closes with OK.
class DesignerHost : public ISqueezePanelHost {
public:
  // Runs between the designer's init and its OK; left empty, the designer is just opened and
  // accepted.
  std::function<void(CDialogSabrSqueezeBackDesigner&)> edit;
  bool RunDesigner(CDialogSabrSqueezeBackDesigner& designer) override {
    designer.OnInitDialog();
    if (edit) edit(designer);
    designer.OnOK();
    return true;
  }
};

// The process id and test name keep parallel runs apart. The extra "messages" level leaves a
// parent folder that also belongs to the test, so a file saved as "../Outside" can be looked for
// there and is removed with the rest.
std::filesystem::path TestFolder() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                 ("squeezepanel-" + std::to_string(::getpid()) + "-" + test->name()) / "messages";
  std::filesystem::remove_all(folder.parent_path());
  std::filesystem::create_directories(folder);
  return folder;
}

class SqueezeBackPanelTest : public ::testing::Test {
protected:
  SqueezeBackPanelTest() : m_folder(TestFolder()), m_host(m_folder.string()), m_zirn(&m_host) { SetPrompt(&m_prompt); }
  ~SqueezeBackPanelTest() override {
    // Unhooks the prompt before m_prompt is destroyed, so no pointer to it stays installed.
    SetPrompt(nullptr);
    std::filesystem::remove_all(m_folder.parent_path());
  }
  std::filesystem::path Folder() const { return m_folder; }

  // Declaration order matters: m_host is built from m_folder, and m_zirn takes the address of
  // m_host.
  std::filesystem::path m_folder;
  ScriptedPrompt m_prompt;
  FolderHost m_host;
  CZirnPanel m_zirn;
  DesignerHost m_designerHost;
};

TEST_F(SqueezeBackPanelTest, EditsSurviveEffectAndTabChangesAndReachTheSettingsFile) {
  CDialogSabrSqueezeBack panel(&m_zirn, &m_designerHost);
  panel.OnInitDialog();
  panel.Edits().video[0].startWidth = 300;
  panel.Edits().video[1].frames = 12;
  panel.Edits().names[2] = "Over the shoulder";
  panel.SelectTab(1);  // the edit of tab 0 is kept, not dropped
  // The two videos use neighbouring record entries: the start width of video 0 is in w[13], the
  // frames of video 1 are in w[10], next to w[9] for video 0.
  EXPECT_EQ(panel.Record(0, 0).w[13], 300);
  EXPECT_EQ(panel.Record(0, 0).w[10], 12);
  EXPECT_EQ(panel.Edits().video[0].startWidth, 0) << "tab 1 shows its own record";
  panel.Edits().video[0].endX = -40;
  // Changing the effect also stores the pending edit, here into tab 1's record for effect 0.
  panel.SelectEffect(4);
  EXPECT_EQ(panel.Record(1, 0).w[5], -40);
  panel.SelectTab(0);
  panel.SelectEffect(0);
  EXPECT_EQ(panel.Edits().video[0].startWidth, 300);
  EXPECT_EQ(panel.Edits().names[2], "Over the shoulder");
  // Video 1 has 12 frames, so its slider ends one lower, at 11.
  EXPECT_EQ(panel.SliderMax(1), 11);

  ASSERT_TRUE(panel.SaveAllEffects());
  // A new panel must find the saved values again; it gets no designer host because it never opens
  // the designer.
  CDialogSabrSqueezeBack again(&m_zirn, nullptr);
  again.OnInitDialog();
  EXPECT_EQ(again.Record(0, 0).w[13], 300);
  EXPECT_EQ(again.Record(1, 0).w[5], -40);
  EXPECT_EQ(again.Edits().names[2], "Over the shoulder");
}

TEST_F(SqueezeBackPanelTest, ClipboardsSwapAndClear) {
  CDialogSabrSqueezeBack panel(&m_zirn, nullptr);
  panel.OnInitDialog();
  SqueezeVideoEdits& a = panel.Edits().video[0];
  a.startX = 10, a.startY = 20, a.startWidth = 360, a.startHeight = 243, a.clipTop = 3, a.on = true;
  // False copies the start rectangle; the true given to the paste below aims it at the end.
  panel.CopyStartEnd(false);
  EXPECT_EQ(panel.CopyStatus(), "Start Copied");
  panel.SelectEffect(1);
  panel.PasteStartEnd(true);
  // The empty start takes the pasted end too, with 30 frames.
  const SqueezeRecord& pasted = panel.Record(0, 1);
  EXPECT_EQ(pasted.w[3], 360);
  EXPECT_EQ(pasted.w[1], 243);
  EXPECT_EQ(pasted.w[13], 360);
  EXPECT_EQ(pasted.w[9], 30);
  EXPECT_EQ(pasted.w[25], 3);

  // Both ends hold x 10 after the paste. With the end moved to 99, the swap must leave start x at
  // 99 and end x at 10.
  panel.Edits().video[0].endX = 99;
  panel.SwapStartEnd();
  EXPECT_EQ(panel.Record(0, 1).w[15], 99);
  EXPECT_EQ(panel.Record(0, 1).w[5], 10);

  panel.CopyRecord();
  panel.SelectEffect(2);
  panel.PasteRecord();
  EXPECT_EQ(panel.Record(0, 2).w[15], 99);
  panel.Edits().names[2] = "gone";
  panel.ClearEffect();
  EXPECT_EQ(panel.Record(0, 2).w[15], 0);
  // A cleared record is not all zeros: w[41] goes back to -1.
  EXPECT_EQ(panel.Record(0, 2).w[41], -1);
  EXPECT_TRUE(panel.Edits().names[2].empty());
}

TEST_F(SqueezeBackPanelTest, FirstDesignOfAnEffectStartsFromTheDefaultRectangles) {
  CDialogSabrSqueezeBack panel(&m_zirn, &m_designerHost);
  panel.OnInitDialog();
  panel.SelectEffect(3);
  // No edit is set, so the designer is closed with OK straight away and the record shows its
  // defaults alone.
  panel.OpenDesigner(false);
  const SqueezeRecord& r = panel.Record(0, 3);
  // A 216 x 145 at 0, 0; B 216 x 145 at 432, 145; 15 frames; the end takes the start.
  EXPECT_EQ((std::array<int, 4>{r.w[13], r.w[11], r.w[15], r.w[17]}), (std::array<int, 4>{216, 145, 0, 0}));
  EXPECT_EQ((std::array<int, 4>{r.w[14], r.w[12], r.w[16], r.w[18]}), (std::array<int, 4>{216, 145, 432, 145}));
  EXPECT_EQ(r.w[9], 15);
  EXPECT_EQ(r.w[22], 1);
  EXPECT_EQ(r.w[3], 216);
  // FireSqueezeEffect reads w[45] to decide whether a tab takes part in the effect.
  EXPECT_EQ(r.w[45], 1);
  EXPECT_EQ(r.startSet, 1);
  EXPECT_EQ(r.endSet, 1);
  EXPECT_EQ(panel.IndicatorState(), CDialogSabrSqueezeBack::kFiredIn);

  // Start -> End -> Start without OK leaves both ends written.
  m_designerHost.edit = [](CDialogSabrSqueezeBackDesigner& designer) {
    designer.SetX(0, 100);
    designer.SwitchTo(true);
    designer.SetX(0, 200);
    designer.SwitchTo(false);
  };
  panel.OpenDesigner(false);
  EXPECT_EQ(panel.Record(0, 3).w[15], 100);
  EXPECT_EQ(panel.Record(0, 3).w[5], 200);
}

TEST_F(SqueezeBackPanelTest, DesignerLockAspectAnchorsAndJustifyOnAnNtscBoard) {
  CDialogSabrSqueezeBack panel(&m_zirn, nullptr);
  panel.OnInitDialog();
  CDialogSabrSqueezeBackDesigner designer(&panel, false);
  designer.OnInitDialog();
  ASSERT_EQ(designer.Lines(), 486);
  // The lock ties the size to the 720 x 486 picture: 360 is half the width, so the height becomes
  // 243, and the other way round.
  designer.SetWidth(0, 360);
  EXPECT_EQ(designer.GetVideo(0).height, 243);
  designer.SetHeight(0, 243);
  EXPECT_EQ(designer.GetVideo(0).width, 360);

  // The centre anchor: y moves a quarter of the growth, whole steps carried, a full 1.0 included.
  designer.SetLockAspect(1, false);
  designer.SetAnchor(1, CDialogSabrSqueezeBackDesigner::kUL, false);
  designer.SetHeight(1, 100);
  designer.SetY(1, 50);
  // The set-up calls above may leave a fraction behind, so the steps are compared against this
  // value.
  const float before = designer.CarryY();
  struct Step {
    int height, y;
    float carry;
  };
  // Growth is taken from the previous height: 100 to 103 carries 0.75, 104 completes 1.0 and moves
  // y to 49, 105 carries 0.25, and 109 adds 1.0, which gives y 48 with 0.25 left.
  const Step steps[] = {{103, 50, 0.75f}, {104, 49, 0.0f}, {105, 49, 0.25f}, {109, 48, 0.25f}};
  for (const Step& step : steps) {
    designer.SetHeight(1, step.height);
    EXPECT_EQ(designer.GetVideo(1).y, step.y) << step.height;
    EXPECT_FLOAT_EQ(designer.CarryY() - before, step.carry) << step.height;
  }
  // UR moves x by the whole growth.
  designer.SetAnchor(1, CDialogSabrSqueezeBackDesigner::kUR, true);
  designer.SetWidth(1, 200);
  designer.SetX(1, 0);
  designer.SetWidth(1, 210);
  EXPECT_EQ(designer.GetVideo(1).x, -10);

  designer.SetWidth(1, 216);
  designer.SetClip(1, 3, 0);
  designer.JustifyVideo(1, CDialogSabrSqueezeBackDesigner::kRight);
  // 720 - 216 = 504 puts the right edge of the video on the right edge of the picture.
  EXPECT_EQ(designer.GetVideo(1).x, 504);
  designer.SetClip(1, 0, 900);
  EXPECT_EQ(designer.GetVideo(1).clipTop, 485) << "the clips follow the board's lines";
}

TEST_F(SqueezeBackPanelTest, MessageNamesStayPlainAndTheMessageRoundTrips) {
  CDialogSabrSqueezeBack panel(&m_zirn, nullptr);
  panel.OnInitDialog();
  panel.SetMsgText("Intro.kst");
  EXPECT_TRUE(panel.Edits().msg.empty()) << "a point empties the text";
  // The names are written straight into the edits, past SetMsgText, so SaveFsqMsg has to refuse
  // them itself.
  for (const char* name : {"../Outside", "sub/Intro", "..\\Intro", ".."}) {
    panel.Edits().msg = name;
    EXPECT_FALSE(panel.SaveFsqMsg()) << name;
  }
  panel.Edits().video[0].startX = 77;
  panel.Edits().names[0] = "Opening";
  panel.StoreEffect();
  panel.Edits().msg = "Intro";
  ASSERT_TRUE(panel.SaveFsqMsg());
  ASSERT_TRUE(std::filesystem::exists(Folder() / "Intro"));
  EXPECT_FALSE(std::filesystem::exists(Folder().parent_path() / "Outside"));

  CDialogSabrSqueezeBack loaded(&m_zirn, nullptr);
  // This panel never ran OnInitDialog, so the 77 below has to come from the message. The load
  // returns 0 on success and 1 on refusal.
  EXPECT_EQ(loaded.LoadSqueezeMessage((Folder() / "Intro").string()), 0);
  EXPECT_EQ(loaded.Record(0, 0).w[15], 77);
  // The load stored the records in the settings file too.
  CDialogSabrSqueezeBack reread(&m_zirn, nullptr);
  reread.OnInitDialog();
  EXPECT_EQ(reread.Edits().names[0], "Opening");
  // A file cut short is refused whole.
  std::filesystem::resize_file(Folder() / "Intro", 1000);
  EXPECT_EQ(loaded.LoadSqueezeMessage((Folder() / "Intro").string()), 1);
}

}  // namespace
}  // namespace kesto
