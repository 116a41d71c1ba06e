// The "2D Object Template" window: the fields it shows of the selected 2D image, the script line each edit
// echoes to the macro recorder, the database link, the file name and the window itself.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <fstream>

#include "app/tests/OffscreenApplication.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "properties/2DObjectDialog.h"
#include "properties/ui/2DObjectDialogWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// Collects the lines it is handed whether or not recording is on; the flag is merely what the
// dialog sees when it asks. A test can therefore tell lines that depend on recording from lines
// that do not.
class Lines : public IMacroRecorder {
public:
  bool IsMacroRecording() const override { return recording; }
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  bool recording = false;
  std::vector<std::string> lines;
};

// Builds the expected line for one property, for example
// ActiveCanvas.Scene.Element("Logo").Element(0).EmbedImageData = "false". Nothing is escaped here,
// so a caller passes quotation marks already doubled.
std::string FlagLine(const std::string& node, const std::string& property, const std::string& value) {
  return "ActiveCanvas.Scene.Element(\"" + node + "\").Element(0)." + property + " = \"" + value + "\"";
}

class ObjectDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's own thread is registered as the UI thread before the document is created.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    SetMacroRecorder(&recorder);
    doc = std::make_unique<CTimelineDoc>();
    // The fixture keeps plain pointers to the image and its node and deletes neither; they are for
    // use only while the document lives.
    image = new C2DObjectPrimitive();
    image->imageWidth = 720;
    image->imageHeight = 486;
    image->sourceWidth = 1440;
    image->sourceHeight = 972;
    image->bytesPerPixel = 4;
    image->imagePath = "/nowhere/logo.png";
    image->SetPixelAspect(1.25);
    node = new CNode(image, doc->GetSceneGraph(), true);
    node->SetName("Logo");
    doc->GetSceneGraph()->AddNode(node, nullptr, -1, false);
    doc->SetCurrentNode(node, nullptr);
  }
  void TearDown() override {
    // The recorder is a member of the fixture but is registered globally, so it is unregistered
    // before the document goes and before the member itself is destroyed.
    SetMacroRecorder(nullptr);
    doc.reset();
  }
  // Replaces the dialog's surroundings with functions that write to the fixture's members. They
  // capture the fixture, so a dialog made from them must not outlive the test. Only the file check
  // touches the real file system.
  C2DObjectDialog::Services Services() {
    C2DObjectDialog::Services s;
    s.fileExists = [](const std::string& path) { return std::filesystem::is_regular_file(path); };
    s.dropImage = [this](CNode* target, const std::string& path) { drops.emplace_back(target, path); };
    s.notify = [this](uint32_t hint, CNode* target) { hints.emplace_back(hint, target); };
    s.showPreference = [this] { return preference; };
    s.setShowPreference = [this](bool on) { preference = on; };
    s.showWindow = [this](bool show) { windowShown = show; };
    s.runDBLink = [this](C2DObjectDialog::Link& link) {
      // An empty answer plays the operator cancelling, and the link passed in stays unchanged.
      if (!linkAnswer) return false;
      link = *linkAnswer;
      return true;
    };
    return s;
  }

  Lines recorder;
  std::unique_ptr<CTimelineDoc> doc;
  C2DObjectPrimitive* image = nullptr;
  CNode* node = nullptr;
  std::vector<std::pair<CNode*, std::string>> drops;
  std::vector<std::pair<uint32_t, CNode*>> hints;
  bool preference = true;
  bool windowShown = false;
  std::optional<C2DObjectDialog::Link> linkAnswer;
};

TEST_F(ObjectDialogTest, RefreshShowsTheElementsSizesFormatAndMissingFile) {
  C2DObjectDialog dialog(Services());
  // The two numbers are evaluated scales: 720 * 0.5 gives the scaled width 360 and 486 * 2 the
  // height 972. Four bytes per pixel read as 32 bits, and the picture's path does not exist, hence
  // the missing file.
  dialog.ShowObjectDialog(doc.get(), node, 0.5, 2.0);
  EXPECT_EQ(dialog.actualWidth, "720");
  EXPECT_EQ(dialog.actualHeight, "486");
  EXPECT_EQ(dialog.bitmapWidth, "1440");
  EXPECT_EQ(dialog.bitmapHeight, "972");
  EXPECT_EQ(dialog.type, "32-bits");
  EXPECT_EQ(dialog.scaledWidth, "360.000000");
  EXPECT_EQ(dialog.scaledHeight, "972.000000");
  EXPECT_EQ(dialog.pixelAspect, "1.250");
  EXPECT_EQ(dialog.name, "Logo");
  EXPECT_TRUE(dialog.fileMissing);
  EXPECT_TRUE(dialog.embed);
  EXPECT_TRUE(windowShown);  // the preference is on

  // Without evaluated values the scaled size is the actual one.
  dialog.ShowObjectDialog(doc.get(), node);
  EXPECT_EQ(dialog.scaledWidth, "720.000000");
}

TEST_F(ObjectDialogTest, ASelectionOfAnotherElementHidesTheWindowAndThePreferenceKeepsItHidden) {
  C2DObjectDialog dialog(Services());
  dialog.ShowObjectDialog(doc.get(), node);
  ASSERT_TRUE(dialog.IsVisible());
  dialog.ShowObjectDialog(doc.get(), nullptr);
  EXPECT_FALSE(dialog.IsVisible());
  EXPECT_FALSE(windowShown);

  dialog.ShowObjectDialog(doc.get(), node);
  // Closing writes false through setShowPreference, and the next ShowObjectDialog reads it back,
  // so the same node that opened the window before no longer does.
  dialog.OnCancel();  // the close box turns the preference off
  EXPECT_FALSE(preference);
  dialog.ShowObjectDialog(doc.get(), node);
  EXPECT_FALSE(dialog.IsVisible());
}

// Ext. Update cannot stay on without Zlt Update: switching Ext. on brings Zlt on with it, and
// switching Zlt off takes Ext. down. In both cases the Zlt line comes first, and a flag that
// already has the needed value echoes no line.
TEST_F(ObjectDialogTest, UpdateFlagClicksEchoTheirLinesInOrder) {
  struct Case {
    const char* what;
    bool zltBefore, extBefore;
    bool clickZlt, checked;
    std::vector<std::string> lines;
    bool zltAfter, extAfter;
  } cases[] = {
      {"Ext. Update on while Zlt Update is off", false, false, false, true,
       {FlagLine("Logo", "ZltUpdateEnable", "true"), FlagLine("Logo", "ExternalUpdateEnable", "true")}, true, true},
      {"Ext. Update on while Zlt Update is on", true, false, false, true,
       {FlagLine("Logo", "ExternalUpdateEnable", "true")}, true, true},
      {"Zlt Update off while Ext. Update is on", true, true, true, false,
       {FlagLine("Logo", "ZltUpdateEnable", "false"), FlagLine("Logo", "ExternalUpdateEnable", "false")}, false,
       false},
      {"Zlt Update on", false, false, true, true, {FlagLine("Logo", "ZltUpdateEnable", "true")}, true, false},
  };
  for (const Case& c : cases) {
    // The flags are set on the element before a fresh dialog shows it, so no row inherits state
    // from the one before.
    image->remoteUpdate = c.zltBefore;
    image->externalUpdate = c.extBefore;
    C2DObjectDialog dialog(Services());
    dialog.ShowObjectDialog(doc.get(), node);
    // Clearing after the dialog is shown leaves just the lines of the click to compare.
    recorder.lines.clear();
    if (c.clickZlt)
      dialog.OnZltUpdateClicked(c.checked);
    else
      dialog.OnExtUpdateClicked(c.checked);
    EXPECT_EQ(recorder.lines, c.lines) << c.what;
    EXPECT_EQ(image->remoteUpdate != 0, c.zltAfter) << c.what;
    EXPECT_EQ(image->externalUpdate != 0, c.extAfter) << c.what;
  }
}

TEST_F(ObjectDialogTest, EmbedAndRenameReachTheElementAndTheDocument) {
  C2DObjectDialog dialog(Services());
  // The element's own name differs from the node's on purpose: the dialog and the script lines
  // must use the node's name, and a rename must leave this one alone.
  image->SetName("{element-key}");
  dialog.ShowObjectDialog(doc.get(), node);
  EXPECT_EQ(dialog.name, "Logo");
  dialog.OnEmbedClicked(false);
  EXPECT_EQ(image->embedImageData, 0);
  // Recording is off here, yet the line is expected: flag edits echo regardless, unlike the
  // database link.
  EXPECT_EQ(recorder.lines, std::vector<std::string>{FlagLine("Logo", "EmbedImageData", "false")});
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints.back(), std::make_pair(uint32_t(kHintSelectNode), node));
  EXPECT_FALSE(dialog.CompressEnabled());

  // A name with a quotation mark: doubled inside the script line.
  dialog.OnRename(std::string("Say \"Hi\"") + std::string(200, 'x'));
  // The name handed in has 8 + 200 = 208 characters and is cut to the limit.
  EXPECT_EQ(node->GetName().size(), C2DObjectDialog::kNameLimit);
  EXPECT_EQ(image->GetName(false), "{element-key}");  // the key of the element's properties stays
  EXPECT_EQ(hints.back(), std::make_pair(uint32_t(kHintContent), node));
  // A short name follows so that the whole script line, with its doubled quotation marks, can be
  // compared.
  dialog.OnRename("Say \"Hi\"");
  recorder.lines.clear();
  dialog.OnEmbedClicked(true);
  EXPECT_EQ(recorder.lines, std::vector<std::string>{FlagLine("Say \"\"Hi\"\"", "EmbedImageData", "true")});
}

TEST_F(ObjectDialogTest, DatabaseLinkLinesOnlyWhileRecording) {
  linkAnswer = C2DObjectDialog::Link{"Browser", "Pictures", "Path", 7, 0x101};
  C2DObjectDialog dialog(Services());
  dialog.ShowObjectDialog(doc.get(), node);
  dialog.OnDBLink();
  // The link reaches the element even though recording is off; only the script lines are withheld.
  EXPECT_EQ(image->dbDataSource, "Browser");
  EXPECT_EQ(image->dbRecordNumber, 7);
  EXPECT_TRUE(recorder.lines.empty());

  recorder.recording = true;
  dialog.OnDBLink();
  // The link is written as a block whose lines each carry their own line break, while the flag
  // lines have none.
  const std::vector<std::string> expected{
      "With ActiveCanvas.Scene.Element(\"Logo\").Element(0).DBLink\n", "\t.Enabled 1\n",
      "\t.DataSource \"Browser\"\n", "\t.Table \"Pictures\"\n", "\t.Field \"Path\"\n", "\t.RecordNumber 7\n",
      "End With\n"};
  EXPECT_EQ(recorder.lines, expected);

  // Cancel changes nothing.
  linkAnswer.reset();
  recorder.lines.clear();
  // Recording is still on, so the empty list shows that cancelling stops the echo, and the table
  // name shows that the earlier link survives.
  dialog.OnDBLink();
  EXPECT_TRUE(recorder.lines.empty());
  EXPECT_EQ(image->dbTable, "Pictures");
}

TEST_F(ObjectDialogTest, AFileNameIsAppliedOnlyWhenItExists) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "object-dialog";
  std::filesystem::create_directories(folder);
  const std::string picture = (folder / "still.png").string();
  // The content is no real picture; existence is all that the file check asks, and the drop is
  // only noted by the fixture.
  std::ofstream(picture) << "x";
  C2DObjectDialog dialog(Services());
  dialog.ShowObjectDialog(doc.get(), node);

  dialog.fileName = "/nowhere/else.png";
  // A missing file causes no drop, and the field returns to the element's own path.
  dialog.OnFileEditDone("/nowhere/else.png", true);
  EXPECT_TRUE(drops.empty());
  EXPECT_EQ(dialog.fileName, "/nowhere/logo.png");

  dialog.OnFileEditDone(picture, true);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], std::make_pair(node, picture));
  dialog.OnFileEditDone(picture, false);  // unmodified: nothing
  EXPECT_EQ(drops.size(), 1u);
}

TEST_F(ObjectDialogTest, TheWindowEchoesItsCheckBoxesAndLimitsTheName) {
  // Qt needs an application object before the first widget is constructed.
  testing::Application();
  C2DObjectDialogWidget window(Services());
  window.Model().ShowObjectDialog(doc.get(), node);
  // The model is filled first and then copied into the widgets, so the checks below see what the
  // operator would.
  window.ShowData();
  EXPECT_EQ(window.TypeEdit()->text(), "32-bits");
  // The label is tested relative to its window, which works even when the window itself is not on
  // screen.
  EXPECT_TRUE(window.FileMissingText()->isVisibleTo(&window));
  EXPECT_EQ(window.NameEdit()->maxLength(), 128);
  recorder.lines.clear();
  // One click on Ext. Update must also tick the Zlt Update box, and the two lines are those of
  // both flags.
  window.ExtUpdateBox()->click();
  EXPECT_TRUE(window.ZltUpdateBox()->isChecked());
  EXPECT_EQ(recorder.lines.size(), 2u);
  // Embedding starts switched on, so the click turns it off and the last line reads "false".
  window.EmbedBox()->click();
  EXPECT_EQ(recorder.lines.back(), FlagLine("Logo", "EmbedImageData", "false"));
}

TEST(ObjectDialogPlacement, MovesUpOnlyWhenBelowTheStatusBar) {
  // The result is the distance to move up, 900 - 880 = 20; a window that ends above the bar gets
  // 0, not a negative distance.
  EXPECT_EQ(C2DObjectDialog::RaiseAboveStatusBar(900, 880), 20);
  EXPECT_EQ(C2DObjectDialog::RaiseAboveStatusBar(800, 880), 0);
}

}  // namespace
}  // namespace kesto
