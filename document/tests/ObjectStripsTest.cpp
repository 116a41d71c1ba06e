// The 3D object strip, the 3D template bar, the strips following the selection, the model replacement,
// the "Paste Attributes" range and the spinning model preview on an off-screen surface.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/3DObjectDialog.h"
#include "document/3DOpenGL.h"
#include "document/3DTemplateBarDialog.h"
#include "document/AddTimelineOffset.h"
#include "document/ObjectStripsView.h"
#include "document/SceneWindowDocking.h"
#include "document/TimelineDoc.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "gl_resources/contexts/GLSurface.h"
#include "platform/testing/EglFixture.h"
#include "platform/testing/PtyPair.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

// The smallest useful OBJ text: three vertices and one face, whose indices count from 1.
const char* const kTriangle = "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0 0.5 0\nf 1 2 3\n";

// Binary mode keeps the line ends as they are in the text. The stream is a temporary that closes
// at the end of its statement, so the file is complete when the path is returned.
std::string Write(const ScratchFolder& folder, const std::string& name, const std::string& text) {
  const std::string path = (folder.Path() / name).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A model element of the file (read without preparing buffers: no context is needed).
C3DObjectPrimitive* ModelOf(const std::string& path) {
  // The caller takes over the raw pointer and either places it in a node or wraps it in a
  // unique_ptr.
  auto* element = new CWavefrontPrimitive();
  element->TakeModel(ReadObjFile(path));
  // The model was handed over by itself, so its path is recorded separately; the strip shows this
  // path as the file text.
  element->modelPath = path;
  return element;
}

TEST(ObjectStripSizes, SizeOnDiskPicksItsUnit) {
  // Units are powers of 1000, and a limit belongs to the smaller unit: 1000 is still printed in
  // bytes and 1000000 as 1000.00 KB, while 1000001 becomes 1.00 MB. MB is the largest unit used
  // here, and the last value is too big for a signed 32-bit integer.
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {2500000, "Size on Disk: 2.50 MB"}, {2500, "Size on Disk: 2.50 KB"},   {999, "Size on Disk: 999.00 Bytes"},
      {1000, "Size on Disk: 1000.00 Bytes"}, {1000000, "Size on Disk: 1000.00 KB"}, {1000001, "Size on Disk: 1.00 MB"},
      {0, "Size on Disk: 0.00 Bytes"},     {3000000000LL, "Size on Disk: 3000.00 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(C3DObjectDialog::SizeText(c.bytes), c.text) << c.bytes;
}

TEST(PasteAttributesRange, OffsetIsAWholeNumberFromZeroToAThousand) {
  // Blanks around the number are allowed, other characters are not: 1e3 is refused even though it
  // would equal 1000. The text of twenty nines exceeds 64 bits and must give no value instead of
  // wrapping round into the range.
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {{"0", 0u},           {"1000", 1000u}, {" 12 ", 12u},     {"1001", std::nullopt},
               {"-1", std::nullopt}, {"", std::nullopt}, {"1e3", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(AddTimelineOffset::ParseOffset(c.text), c.value) << c.text;
  EXPECT_EQ(AddTimelineOffset::RangeMessage(), "Please enter an integer between 0 and 1000.");
  AddTimelineOffset fields;
  EXPECT_TRUE(fields.IsOffsetEnabled());
  // Keeping the current start leaves nothing for an offset to do, so the field is switched off.
  fields.maintainCurrentStart = true;
  EXPECT_FALSE(fields.IsOffsetEnabled());
}

TEST(DBLinkSettings, FourByteFieldsRoundTrip) {
  // 0xF4 has its top bit set, so it would come back altered, or spill into other fields, if a byte
  // were widened with its sign.
  const int32_t packed = PackDBLinkSettings(1, 0x22, 0x33, 0xF4);
  uint8_t a = 0, b = 0, c = 0, d = 0;
  UnpackDBLinkSettings(packed, &a, &b, &c, &d);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0x22);
  EXPECT_EQ(c, 0x33);
  EXPECT_EQ(d, 0xF4);
  EXPECT_EQ(PackDBLinkSettings(0, 0, 0, 0), 0);
}

// A document with a scene of two models, a plain element and three 3D templates.
class ObjectStripsTest : public ::testing::Test {
protected:
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>();
    graph = doc->GetSceneGraph();
    const std::string path = Write(folder, "tri.obj", kTriangle);
    model = ModelOf(path);
    modelNode = Add(model, "Logo");
    other = ModelOf(path);
    Add(other, "Second Logo");
    plainNode = Add(new CPrimitive(), "Plain");
    // The order of adding matters: the template positions 1 to 3 and the walk from one template to
    // the next follow it.
    for (int i = 0; i < 3; ++i) {
      auto* t = new C3DTemplate();
      templates.push_back(t);
      templateNodes.push_back(Add(t, "Text " + std::to_string(i)));
    }
    ObjectServices();
    bar.SetServices(BarServices());
  }
  // The scene takes over the node and its element. The pointers kept by the tests are for looking
  // only and become invalid when the node is removed.
  CNode* Add(CPrimitive* element, const std::string& name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    return node;
  }
  // Connects the strip to recorders instead of the application. The replacement only notes the
  // node and path and reports success, so no model is exchanged. Reading and moving the window go
  // through the same rectangle, so a move made by the strip shows in its next read.
  void ObjectServices() {
    C3DObjectDialog::Services s;
    s.replaceModel = [this](CNode* node, const std::string& path, bool, bool) {
      replaced.push_back({node, path});
      return true;
    };
    // A real check on disk, so a test needs one path that exists and one that doesn't.
    s.fileExists = [](const std::string& path) { return std::filesystem::is_regular_file(path); };
    s.showMessage = [this](const std::string& text) { messages.push_back(text); };
    s.notifyNode = [this](CNode* node) { notified.push_back(node); };
    s.setShowFlag = [this](bool on) { showObject = on; };
    s.showWindow = [this](bool show) { objectWindowShown = show; };
    s.windowRect = [this] { return objectRect; };
    s.moveWindow = [this](const RECT& r) { objectRect = r; };
    strip.SetServices(std::move(s));
  }
  C3DTemplateBarDialog::Services BarServices() {
    C3DTemplateBarDialog::Services s;
    s.activeGraph = [this] { return graph; };
    // Plays the database-link dialog. Without a prepared answer it acts as Cancel and leaves the
    // data alone; with one it fills the data and acts as OK. Both kinds of run are counted.
    s.runDBLink = [this](C3DTemplateBarDialog&, C3DTemplateBarDialog::LinkData* data) {
      ++dbLinkRuns;
      if (!dbLinkAnswer) return false;
      *data = *dbLinkAnswer;
      return true;
    };
    s.setShowFlag = [this](bool on) { showTemplate = on; };
    return s;
  }
  // The view gets functions and not values, so a test can switch a flag after the view was made.
  // The setShowFlag services write the same two members, so closing a strip is visible here too.
  CObjectStripsView::Flags Flags() {
    CObjectStripsView::Flags f;
    f.showObject = [this] { return showObject; };
    f.showTemplate = [this] { return showTemplate; };
    return f;
  }

  ScratchFolder folder;
  std::unique_ptr<CTimelineDoc> doc;
  // This and the node and element pointers below refer to objects in the document's scene and are
  // valid only as long as they stay there.
  CSceneGraph* graph = nullptr;
  C3DObjectPrimitive* model = nullptr;
  C3DObjectPrimitive* other = nullptr;
  CNode* modelNode = nullptr;
  CNode* plainNode = nullptr;
  std::vector<C3DTemplate*> templates;
  std::vector<CNode*> templateNodes;
  // Declared after doc and so destroyed before it, which means that the strips are gone before the
  // elements they point to.
  C3DObjectDialog strip;
  C3DTemplateBarDialog bar;
  std::vector<std::pair<CNode*, std::string>> replaced;
  std::vector<std::string> messages;
  std::vector<CNode*> notified;
  bool showObject = true, showTemplate = true, objectWindowShown = false;
  RECT objectRect{10, 20, 310, 120};
  int dbLinkRuns = 0;
  std::optional<C3DTemplateBarDialog::LinkData> dbLinkAnswer;
};

TEST_F(ObjectStripsTest, RefreshShowsTheElementsDataAndEmbedChecksWriteIt) {
  strip.SetElement(model);
  strip.Refresh();
  EXPECT_EQ(strip.NameText(), "Logo");
  EXPECT_EQ(strip.TrianglesText(), "1 Triangles");
  EXPECT_EQ(strip.FileText(), model->modelPath);
  // Compared with the element's own figure passed through the same formatting, so the test doesn't
  // fix a number of bytes.
  EXPECT_EQ(strip.SizeOnDiskText(), C3DObjectDialog::SizeText(model->GetMemorySize()));
  EXPECT_TRUE(strip.EmbedGeometry());
  EXPECT_FALSE(strip.EmbedTextures());
  // The rows build on one another: a click changes its own flag and leaves the others, so the
  // textures flag set in the second row is still 1 in the last. A click also reports the element's
  // node exactly once.
  struct Case {
    int32_t control;
    bool checked;
    uint8_t geometry, textures;
  } cases[] = {{C3DObjectDialog::kEmbedGeometry, false, 0, 0},
               {C3DObjectDialog::kEmbedTextures, true, 0, 1},
               {C3DObjectDialog::kEmbedGeometry, true, 1, 1},
               {C3DObjectDialog::kEmbedMaterials, false, 1, 1}};
  for (const Case& c : cases) {
    notified.clear();
    strip.OnEmbedCheck(c.control, c.checked);
    EXPECT_EQ(model->embedGeometry, c.geometry) << c.control;
    EXPECT_EQ(model->embedTextures, c.textures) << c.control;
    EXPECT_EQ(notified, std::vector<CNode*>{modelNode}) << c.control;
  }
  EXPECT_FALSE(strip.EmbedMaterials());
  EXPECT_EQ(model->embedMaterials, 0) << "the hidden materials box is the element's flag";
  // The flag comes back with the element.
  strip.SetElement(model);
  strip.Refresh();
  EXPECT_FALSE(strip.EmbedMaterials());
  // Changed on the element without telling the strip, so the box can follow only if Refresh reads
  // the flag again.
  model->embedMaterials = 1;
  strip.Refresh();
  EXPECT_TRUE(strip.EmbedMaterials());
  // Without an element the commands do nothing.
  strip.SetElement(nullptr);
  notified.clear();
  strip.OnEmbedCheck(C3DObjectDialog::kEmbedGeometry, false);
  EXPECT_TRUE(notified.empty());
}

TEST_F(ObjectStripsTest, LeavingTheFileEditReplacesOnlyAModifiedExistingFile) {
  const std::string existing = Write(folder, "other.obj", kTriangle);
  const std::string missing = (folder.Path() / "gone.obj").string();
  // A replacement takes place only when the text was modified, the file exists and no Escape came
  // first. A missing file gives a message instead, and an unmodified text does nothing at all.
  struct Case {
    std::string text;
    bool modified, escapeFirst;
    size_t replacements;
    std::string message;
  } cases[] = {
      {existing, true, false, 1, ""},
      {missing, true, false, 0, missing + " not found."},
      {existing, false, false, 0, ""},
      {missing, true, true, 0, ""},  // Escape: neither a replacement nor the message
      {existing, true, true, 0, ""},
  };
  for (const Case& c : cases) {
    replaced.clear();
    messages.clear();
    // Brings the strip back to a known state for the row, since a row with Escape leaves it
    // hidden.
    strip.SetElement(model);
    strip.Refresh();
    strip.ShowStrip();
    // Closing the strip can still make the edit lose the focus, so the leave arrives after the
    // cancel and must be ignored, even for a modified text.
    if (c.escapeFirst) {
      strip.OnEscapeKey();
      strip.OnCancel();
    }
    strip.OnFileEditLeave(c.text, c.modified);
    EXPECT_EQ(replaced.size(), c.replacements) << c.text;
    if (c.replacements) {
      EXPECT_EQ(replaced[0].first, modelNode);
      EXPECT_EQ(replaced[0].second, existing);
      // The mark is cleared by a successful replacement, so leaving the edit again wouldn't import
      // the same file twice.
      EXPECT_FALSE(strip.IsFileModified());
    }
    EXPECT_EQ(messages.empty() ? std::string() : messages[0], c.message) << c.text;
    // After the message, the edit shows the element's path again and not the missing file.
    if (!c.message.empty()) EXPECT_EQ(strip.FileText(), model->modelPath);
  }
}

TEST_F(ObjectStripsTest, HideSavesThePlacementAndShowRespectsTheEmbeddedShell) {
  strip.SetElement(model);
  strip.ShowStrip();
  EXPECT_TRUE(objectWindowShown);
  // Plays a move by the user while the strip is open; the placement has to be taken when the strip
  // is hidden, not when it was shown.
  objectRect = RECT{40, 50, 340, 150};
  strip.OnCancel();
  EXPECT_FALSE(objectWindowShown);
  EXPECT_FALSE(showObject);
  EXPECT_EQ(strip.Placement().rect.left, 40);
  // An unrelated rectangle, so that a left edge of 40 can come only from the saved placement.
  objectRect = RECT{0, 0, 1, 1};
  strip.ShowStrip();
  EXPECT_EQ(objectRect.left, 40);  // the saved placement comes back
  EXPECT_TRUE(strip.ApplyOnLeave());
  strip.HideStrip();
  // The status bar's top edge: the strip's bottom lies on it, its height kept.
  strip.PlaceOnStatusBar(700);
  EXPECT_EQ(objectRect.bottom, 700);
  // The restored rectangle ran from 50 to 150, so with its bottom at 700 the top lies at 600.
  EXPECT_EQ(objectRect.bottom - objectRect.top, 100);
  // With the first flag off, both windows show. With it on, the object strip also needs the third
  // flag, while the template bar doesn't; the second flag hides both, even when the third is on.
  struct Case {
    ShellDisplayFlags flags;
    bool objectShows, barShows;
  } cases[] = {{{false, false, false}, true, true},
               {{true, false, true}, true, true},
               {{true, false, false}, false, true},
               {{true, true, true}, false, false}};
  for (const Case& c : cases) {
    // Just two services are set, so showing has to work with the others empty.
    C3DObjectDialog::Services s;
    bool shown = false;
    s.showWindow = [&](bool show) { shown = show; };
    s.displayFlags = [&] { return c.flags; };
    C3DObjectDialog dialog(s);
    dialog.ShowStrip();
    EXPECT_EQ(shown, c.objectShows);
    C3DTemplateBarDialog::Services b;
    bool barShown = false;
    b.showWindow = [&](bool show) { barShown = show; };
    b.displayFlags = [&] { return c.flags; };
    C3DTemplateBarDialog templateBar(b);
    templateBar.ShowBar();
    EXPECT_EQ(barShown, c.barShows);
  }
}

TEST_F(ObjectStripsTest, TheStripsFollowTheSelection) {
  CObjectStripsView view(doc.get(), strip, bar, Flags());
  // The object strip needs a model as the selected element and its own flag; the template bar
  // needs a template. A plain element hides both. The steps run on one view, so they also cover
  // the change from one strip to the other.
  struct Step {
    CNode* selected;
    bool showObjectFlag;
    bool objectVisible, barVisible;
  } steps[] = {
      {modelNode, true, true, false}, {plainNode, true, false, false}, {modelNode, false, false, false},
      {templateNodes[1], true, false, true}, {modelNode, true, true, false},
  };
  for (const Step& s : steps) {
    showObject = s.showObjectFlag;
    doc->NotifyViews(nullptr, kHintSelectNode, s.selected);
    EXPECT_EQ(strip.IsVisible(), s.objectVisible) << s.selected->GetName();
    EXPECT_EQ(bar.IsVisible(), s.barVisible) << s.selected->GetName();
  }
  EXPECT_EQ(strip.GetElement(), model);
  EXPECT_EQ(strip.NameText(), "Logo");
  // The model was selected last, yet the bar still holds the template from the step before: hiding
  // it doesn't clear its element.
  EXPECT_EQ(bar.GetElement(), templates[1]);
  // The node about to be deleted lets its element go from the strip.
  doc->NotifyViews(nullptr, kHintNodeDeleted, modelNode);
  // The node still exists at this point. The strip has to let go on the hint, because after the
  // deletion its pointer would lead to freed memory.
  EXPECT_EQ(strip.GetElement(), nullptr);
  EXPECT_FALSE(strip.IsVisible());
  // A template element that left its node is dropped on the next hint.
  doc->NotifyViews(nullptr, kHintSelectNode, templateNodes[2]);
  EXPECT_EQ(bar.GetElement(), templates[2]);
  graph->RemoveNode(templateNodes[2], true, false);  // the scene frees the node and its element
  // This hint carries no node, so it doesn't tell the view which element has gone.
  doc->NotifyViews(nullptr, kHintRefreshAll, nullptr);
  EXPECT_EQ(bar.GetElement(), nullptr);
}

TEST_F(ObjectStripsTest, TheStripsReadTheirElementAgainOnItsUpdateHints) {
  CObjectStripsView view(doc.get(), strip, bar, Flags());
  doc->NotifyViews(nullptr, kHintSelectNode, modelNode);
  ASSERT_EQ(strip.NameText(), "Logo");
  // The name contains the hint, so the second turn can't pass with the text left by the first.
  for (uint32_t hint : {kHintContent, kHintTiming}) {
    const std::string name = "Logo " + std::to_string(hint);
    modelNode->SetName(name);
    // The hint for another node also shows that SetName alone doesn't reach the strip; the text
    // changes with the hint for its own node.
    doc->NotifyViews(nullptr, hint, plainNode);  // another node's: unchanged
    EXPECT_NE(strip.NameText(), name);
    doc->NotifyViews(nullptr, hint, modelNode);
    EXPECT_EQ(strip.NameText(), name) << hint;
  }
  // The current node replaced by a template: the bar follows it, the strip hides.
  doc->NotifyViews(nullptr, kHintNodeAdded, templateNodes[0]);
  EXPECT_EQ(bar.GetElement(), templates[0]);
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_FALSE(strip.IsVisible());
}

TEST_F(ObjectStripsTest, TemplateCommandShowsTheBarOnlyOverATemplate) {
  CObjectStripsView view(doc.get(), strip, bar, Flags());
  // The command goes by the document's selection, so asking for the bar over a plain element must
  // leave it hidden.
  doc->SelectNode(plainNode, true, false, false, nullptr);
  view.OnShowTemplateCommand(true);
  EXPECT_FALSE(bar.IsVisible());
  doc->SelectNode(templateNodes[0], true, false, false, nullptr);
  view.OnShowTemplateCommand(true);
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_EQ(bar.GetElement(), templates[0]);
  // Turning the command off hides the bar although a template is still selected.
  view.OnShowTemplateCommand(false);
  EXPECT_FALSE(bar.IsVisible());
}

TEST_F(ObjectStripsTest, UpdateChecksAreCoupled) {
  bar.SetElement(templates[0]);
  bar.Refresh();
  // External Update requires IIUpdate: setting External sets both, and clearing IIUpdate clears
  // both. The opposite clicks affect one box only, so IIUpdate can be on by itself. Each row
  // starts from the state left by the one above, so their order matters.
  struct Case {
    bool iiUpdateClick;  // true: a click on IIUpdate, false: on External Update
    bool checked;
    bool iiUpdate, external;
  } cases[] = {{false, true, true, true}, {true, false, false, false}, {true, true, true, false},
               {false, true, true, true}, {false, false, true, false}};
  for (const Case& c : cases) {
    if (c.iiUpdateClick)
      bar.OnIIUpdate(c.checked);
    else
      bar.OnExternalUpdate(c.checked);
    EXPECT_EQ(bar.IIUpdate(), c.iiUpdate);
    EXPECT_EQ(bar.ExternalUpdate(), c.external);
    // The state behind the IIUpdate box is the element's remoteUpdate field.
    EXPECT_EQ(templates[0]->remoteUpdate != 0, c.iiUpdate);
    EXPECT_EQ(templates[0]->externalUpdate != 0, c.external);
  }
  bar.OnAnimateElements(true);
  EXPECT_TRUE(templates[0]->IsAnimateMode());
  // The box is read back from the template, which shows that the mode was stored there.
  bar.Refresh();
  EXPECT_TRUE(bar.AnimateElements());
}

TEST_F(ObjectStripsTest, LinkEnabledWritesACompleteLinkAndOpensTheDialogOtherwise) {
  bar.SetElement(templates[0]);
  bar.Refresh();
  // No strings yet: the database-link dialog comes up; Cancel writes nothing.
  bar.OnLinkEnabled(true);
  // The dialog ran and was cancelled, since no answer has been prepared yet; the settings keep
  // their initial 0.
  EXPECT_EQ(dbLinkRuns, 1);
  EXPECT_EQ(templates[0]->linkSettings, 0);
  // OK with a link: everything goes to the element.
  C3DTemplateBarDialog::LinkData answer;
  answer.dataSource = "Scores";
  answer.tableName = "Teams";
  answer.columnName = "Name";
  answer.linkInteger = 4;
  // The first field is the enabled state. The 2 in the third serves as a marker that has to
  // survive switching the link off.
  answer.packed = PackDBLinkSettings(1, 0, 2, 0);
  dbLinkAnswer = answer;
  bar.OnLinkEnabled(true);
  EXPECT_EQ(dbLinkRuns, 2);
  EXPECT_EQ(templates[0]->dataSource, "Scores");
  EXPECT_EQ(templates[0]->columnName, "Name");
  EXPECT_EQ(templates[0]->recordNumber, 4);
  EXPECT_TRUE(bar.LinkEnabled());
  // Clearing it, and setting it again with all three strings, needs no dialog; other fields stay.
  bar.OnLinkEnabled(false);
  // Both start at the opposite of what is expected, so an unpack that wrote nothing would fail the
  // checks. Fields that aren't wanted are passed as null and skipped.
  uint8_t enabled = 1, c = 0;
  UnpackDBLinkSettings(templates[0]->linkSettings, &enabled, nullptr, &c, nullptr);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(c, 2);
  bar.OnLinkEnabled(true);
  EXPECT_EQ(dbLinkRuns, 2);
  UnpackDBLinkSettings(templates[0]->linkSettings, &enabled, nullptr, nullptr, nullptr);
  EXPECT_EQ(enabled, 1);
}

TEST_F(ObjectStripsTest, NextTemplateWrapsAndPositionsCount) {
  bar.SetElement(templates[1]);
  // Setting an element doesn't work out its position: it reads -1 until the bar has walked the
  // scene, and positions count from 1.
  EXPECT_EQ(bar.GetTemplatePosition(), -1);
  EXPECT_EQ(bar.ComputeTemplatePosition(), 2);
  bar.SetElement(templates[2]);
  EXPECT_EQ(bar.ComputeTemplatePosition(), 3);  // the last one counts like the others
  // From the last template the walk starts again at the first.
  ASSERT_TRUE(bar.NextTemplate());
  EXPECT_EQ(bar.GetElement(), templates[0]);
  EXPECT_EQ(bar.GetTemplatePosition(), 1);
  ASSERT_TRUE(bar.NextTemplate());
  EXPECT_EQ(bar.GetElement(), templates[1]);
  // Starts at a value that neither call below gives, so both results must have been written.
  int32_t ordinal = -1;
  EXPECT_EQ(NextNodeOfType(*graph, C3DTemplateBarDialog::kTemplateTypeId, nullptr, &ordinal), templateNodes[0]);
  EXPECT_EQ(ordinal, 1);
  EXPECT_EQ(NextNodeOfType(*graph, 99, nullptr, &ordinal), nullptr);
  // A search without a match resets the count to 0 instead of leaving the 1 from the call before.
  EXPECT_EQ(ordinal, 0);
  // A single template: the walk comes back to it.
  graph->RemoveNode(templateNodes[0], true, false);
  graph->RemoveNode(templateNodes[1], true, false);
  // The bar was still on templates[1], which has just been removed, so it has to be given the
  // remaining template before the walk.
  bar.SetElement(templates[2]);
  ASSERT_TRUE(bar.NextTemplate());
  EXPECT_EQ(bar.GetElement(), templates[2]);
}

// ---- with a context: the replacement and the preview ----

class ModelContextTest : public EglTest {
protected:
  ScratchFolder folder;
};

// An OBJ model of one triangle per group, each group with a material of its own.
std::string GroupsModel(const ScratchFolder& folder, const std::string& name, int groups) {
  // The library is named without a folder, so it has to lie beside the model, and it is written
  // first. The groups share the same three vertices. Material names begin with the model's name,
  // so those of two files can be told apart, as old0 and new0.
  std::string mtl, obj = "mtllib " + name + ".mtl\nv -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0 0.5 0\n";
  for (int g = 0; g < groups; ++g) {
    const std::string material = name + std::to_string(g);
    mtl += "newmtl " + material + "\nKd 0.5 0.5 0.5\n";
    obj += "g part" + std::to_string(g) + "\nusemtl " + material + "\nf 1 2 3\n";
  }
  Write(folder, name + ".mtl", mtl);
  return Write(folder, name + ".obj", obj);
}

// Follows the group's material index to its unit and gives null when the index is out of range, so
// a test can assert on it. The group number itself isn't checked and has to be valid.
const SurfaceLayer* UnitOfGroup(const WavefrontModel& model, int group) {
  const int u = model.groups[size_t(group)]->material;
  return u >= 0 && u < model.NumMaterials() ? model.materials[size_t(u)].get() : nullptr;
}

TEST_F(ModelContextTest, AReplacementWithMoreGroupsKeepsTheUnitsGroupByGroupAndAddsDefaults) {
  const std::string first = GroupsModel(folder, "old", 3);
  const std::string bigger = GroupsModel(folder, "new", 5);
  std::unique_ptr<C3DObjectPrimitive> element(ModelOf(first));
  ASSERT_NE(element->GetModel(), nullptr);
  // Read from the model instead of assuming the 3 groups asked for, and read before the
  // replacement puts another model into the element.
  const int o = element->GetModel()->NumGroups();
  // Each old group's unit marked with a red of its own.
  for (int g = 0; g < o; ++g) const_cast<SurfaceLayer*>(UnitOfGroup(*element->GetModel(), g))->diffuse[0] = 0.1f * float(g + 1);
  std::string message;
  // The fourth argument asks for the old units to be kept; the same file is loaded further down
  // with it set to false.
  ASSERT_TRUE(ReplaceModelFromFile(*element, bigger, false, true, [&](const std::string& t) { message = t; }));
  EXPECT_EQ(message, "");
  const WavefrontModel& now = *element->GetModel();
  EXPECT_EQ(element->modelPath, bigger);
  ASSERT_GT(now.NumGroups(), o);
  // Default units are numbered from 1 in the order of the added groups, whatever the group's own
  // index, so the first added group gets Default 1.
  int defaults = 0;
  for (int g = 0; g < now.NumGroups(); ++g) {
    const SurfaceLayer* unit = UnitOfGroup(now, g);
    ASSERT_NE(unit, nullptr) << g;
    if (g < o) {
      // The marks run 0.1, 0.2, 0.3 from group 0 on, so this shows both that the units are the old
      // ones and that they kept their order.
      EXPECT_FLOAT_EQ(unit->diffuse[0], 0.1f * float(g + 1)) << "group " << g << " keeps its unit";
    } else {
      EXPECT_EQ(unit->name, "Default " + std::to_string(++defaults)) << g;
    }
  }
  EXPECT_EQ(defaults, now.NumGroups() - o);
  // The layer counts run parallel to the materials, so adding default units has to lengthen both
  // lists.
  EXPECT_EQ(now.layerCounts.size(), now.materials.size());

  // Without keeping, the new file's own units; a file that cannot be read leaves the model as it was.
  std::unique_ptr<C3DObjectPrimitive> plain(ModelOf(first));
  ASSERT_TRUE(ReplaceModelFromFile(*plain, bigger, false, false, nullptr));
  // The group is looked up by name, because its place in the list isn't assumed.
  for (int g = 0; g < plain->GetModel()->NumGroups(); ++g)
    if (plain->GetModel()->groups[size_t(g)]->name == "part0") EXPECT_EQ(UnitOfGroup(*plain->GetModel(), g)->name, "new0");
  const std::string missing = (folder.Path() / "none.obj").string();
  // Keeping is asked for here, so a failed read must not leave the element with a half-finished
  // mixture: path and group count stay those of the last good import.
  ASSERT_FALSE(ReplaceModelFromFile(*plain, missing, false, true, [&](const std::string& t) { message = t; }));
  EXPECT_EQ(message, "Failed to import " + missing);
  EXPECT_EQ(plain->modelPath, bigger);
  EXPECT_EQ(plain->GetModel()->NumGroups(), now.NumGroups());
}

TEST_F(ModelContextTest, AReplacementReadsAnObjectFile) {
  std::unique_ptr<C3DObjectPrimitive> saved(ModelOf(GroupsModel(folder, "kept", 2)));
  const std::string file = (folder.Path() / "kept.3do").string();
  ASSERT_TRUE(saved->Save3DObjectFile(file));
  // The target starts with fewer groups than the saved model, so equal counts afterwards show that
  // the object file was really read.
  std::unique_ptr<C3DObjectPrimitive> element(ModelOf(GroupsModel(folder, "one", 1)));
  ASSERT_TRUE(ReplaceModelFromFile(*element, file, false, false, nullptr));
  EXPECT_EQ(element->GetModel()->NumGroups(), saved->GetModel()->NumGroups());
  EXPECT_EQ(element->modelPath, file);
}

TEST_F(ModelContextTest, AGroupBecomesAModelOfItsOwn) {
  std::unique_ptr<C3DObjectPrimitive> element(ModelOf(GroupsModel(folder, "parts", 2)));
  const WavefrontModel& model = *element->GetModel();
  const int last = model.NumGroups() - 1;
  ModelPtr single = ModelFromGroup(model, *model.groups[size_t(last)]);
  ASSERT_EQ(single->NumGroups(), 1);
  ASSERT_EQ(single->NumMaterials(), 1);
  // The source's material index would be wrong in a model with a single material, so it is
  // renumbered to 0; the name ties the unit to its origin.
  EXPECT_EQ(single->groups[0]->material, 0);
  EXPECT_EQ(single->materials[0]->name, UnitOfGroup(model, last)->name);
  EXPECT_EQ(single->numtriangles, model.groups[size_t(last)]->numtriangles);
  EXPECT_EQ(single->numvertices, 3 * single->numtriangles) << "no vertex is shared";
  // The first corner is the source's first vertex, at element 0.
  const int32_t v = model.triangles[size_t(model.groups[size_t(last)]->triangles[0])].vindices[0];
  // Vertex indices count from 0 here and a vertex takes three floats, so vertex v starts at v * 3.
  EXPECT_FLOAT_EQ(single->vertices[0], model.vertices[size_t(v) * 3]);
}

TEST(ModelPreviewSchedule, TurnsAboutYThenXThenZAndStartsAgain) {
  // The angle is static and shared by all previews, so an earlier test may have left it anywhere.
  C3DOpenGL::SetAngle(0.0f);
  // A tick adds 5 degrees and an axis gets 360 of them, its upper limit included: tick 72 gives
  // 360, still about Y, and tick 73 gives 365, the first about X. Tick 215 gives 1075; the next
  // would reach 1080 and goes back to 0 and Y instead.
  struct Mark {
    int tick;
    C3DOpenGL::Axis axis;
    float angle;
  } marks[] = {{1, C3DOpenGL::Axis::Y, 5.0f},    {72, C3DOpenGL::Axis::Y, 360.0f}, {73, C3DOpenGL::Axis::X, 365.0f},
               {144, C3DOpenGL::Axis::X, 720.0f}, {145, C3DOpenGL::Axis::Z, 725.0f}, {215, C3DOpenGL::Axis::Z, 1075.0f},
               {216, C3DOpenGL::Axis::Y, 0.0f},   {217, C3DOpenGL::Axis::Y, 5.0f}};
  int tick = 0;
  for (const Mark& m : marks) {
    float angle = C3DOpenGL::GetAngle();
    // The count carries on from the row before, so the ticks in the table have to rise.
    while (tick < m.tick) {
      angle = C3DOpenGL::AdvanceAngle();
      ++tick;
    }
    EXPECT_FLOAT_EQ(angle, m.angle) << m.tick;
    EXPECT_EQ(C3DOpenGL::AxisFor(angle), m.axis) << m.tick;
  }
}

TEST(ModelPreview, DrawsTheModelOnAnOffscreenSurfaceAndNothingWithoutOne) {
  ScratchFolder folder;
  // Two triangles form a square from -1 to 1 around the origin, so the centre of the picture is
  // covered.
  const std::string path = Write(folder, "big.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3\nf 1 3 4\n");
  struct Case {
    std::string path;
    bool draws;
  } cases[] = {{path, true}, {(folder.Path() / "missing.obj").string(), false}, {"", false}};
  for (const Case& c : cases) {
    CPbufferSurface surface(C3DOpenGL::kPreviewSize, C3DOpenGL::kPreviewSize);
    surface.Resize(C3DOpenGL::kPreviewSize, C3DOpenGL::kPreviewSize);
    C3DOpenGL preview(c.path);
    std::vector<std::string> messages;
    // Creation succeeds without a message even when the model can't be read; the difference shows
    // in HasModel and in the result of OnPaint.
    ASSERT_EQ(preview.OnCreate(&surface, nullptr, [&](const std::string& t) { messages.push_back(t); }), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(preview.HasModel(), c.draws) << c.path;
    // Set again for each row, because a successful paint moves the shared angle on.
    C3DOpenGL::SetAngle(0.0f);
    EXPECT_EQ(preview.OnPaint(), c.draws) << c.path;
    // Nothing was painted, so there is no picture to look at.
    if (!c.draws) continue;
    // Painting itself takes one step of 5 degrees.
    EXPECT_FLOAT_EQ(C3DOpenGL::GetAngle(), 5.0f);
    const SurfaceImage image = surface.LatestImage();
    ASSERT_FALSE(image.IsEmpty());
    // The model at the centre, the black clear colour in a corner.
    const auto pixel = [&](int x, int y) { return &image.rgba[size_t(y * image.width + x) * 4]; };
    const uint8_t* centre = pixel(image.width / 2, image.height / 2);
    const uint8_t* corner = pixel(0, 0);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    // A low threshold on the sum of the three colours: it asks for something visibly drawn and not
    // for a particular shade.
    EXPECT_GT(centre[0] + centre[1] + centre[2], 60);
    int counted = 0;
    preview.OnTimer([&] { ++counted; });
    EXPECT_EQ(counted, 1);
  }
}

}  // namespace
}  // namespace kesto::testing

namespace kesto::testing {
namespace {

TEST(SceneWindowDocking, NeighboursFollowWithoutEchoes) {
  // Indexed by the Window values in the order tree, graph, timeline, like the presence flags and
  // the expected rectangles below.
  RECT rects[3] = {{0, 0, 200, 400}, {500, 100, 800, 300}, {900, 50, 1500, 250}};
  bool present[3] = {true, true, true};
  std::vector<int> moves;
  // The callbacks need the very object that is constructed with them, so they reach it through
  // this pointer. It is null until the constructor has returned, so no move may happen before
  // then.
  CSceneWindowDocking* self = nullptr;
  CSceneWindowDocking docking(CSceneWindowDocking::Services{
      [&](CSceneWindowDocking::Window w, RECT* r) {
        // False stands for a window that is missing or minimised, and the rectangle is left as it
        // was.
        if (!present[w]) return false;
        *r = rects[w];
        return true;
      },
      [&](CSceneWindowDocking::Window w, const RECT& r) {
        rects[w] = r;
        moves.push_back(w);
        self->OnMoved(w);  // the window system reports the move back: suspended
      }});
  self = &docking;
  // Rectangles carry over from row to row. In the second, the graph is at 400 to 700: the tree
  // keeps its width of 200 and goes to 200 to 400, the timeline keeps 600 and goes to 700 to 1300,
  // and both take the graph's top 30 and bottom 330. Docking goes one step only: in the first row
  // the graph moves, but the timeline doesn't follow it.
  struct Case {
    CSceneWindowDocking::Window moved;
    RECT newRect;
    bool treePresent, graphPresent, timelinePresent;
    RECT tree, graph, timeline;
    // Moves made by the docking itself, without the one that started it; an echo that wasn't held
    // back would raise this number.
    size_t moveCount;
  } cases[] = {
      // The tree moves: the graph comes to its right edge with the tree's height, its own width.
      {CSceneWindowDocking::Tree, {10, 20, 210, 520}, true, true, true,
       {10, 20, 210, 520}, {210, 20, 510, 520}, {900, 50, 1500, 250}, 1},
      // The graph moves: the timeline to its right, the tree to its left.
      {CSceneWindowDocking::Graph, {400, 30, 700, 330}, true, true, true,
       {200, 30, 400, 330}, {400, 30, 700, 330}, {700, 30, 1300, 330}, 2},
      // The timeline's own moves dock nothing; a missing neighbour is left out.
      {CSceneWindowDocking::Timeline, {0, 0, 10, 10}, true, true, true,
       {200, 30, 400, 330}, {400, 30, 700, 330}, {0, 0, 10, 10}, 0},
      {CSceneWindowDocking::Graph, {100, 0, 400, 100}, true, true, false,
       {-100, 0, 100, 100}, {100, 0, 400, 100}, {0, 0, 10, 10}, 1},
      // A window that is not there (or minimised) docks nothing.
      {CSceneWindowDocking::Tree, {0, 0, 50, 50}, false, true, true,
       {0, 0, 50, 50}, {100, 0, 400, 100}, {0, 0, 10, 10}, 0},
  };
  for (const Case& c : cases) {
    present[0] = c.treePresent;
    present[1] = c.graphPresent;
    present[2] = c.timelinePresent;
    // The window is already at its new place when the move is reported, so the rectangle has to be
    // set before OnMoved reads it.
    rects[c.moved] = c.newRect;
    moves.clear();
    docking.OnMoved(c.moved);
    EXPECT_EQ(moves.size(), c.moveCount) << c.moved;
    const RECT* expected[3] = {&c.tree, &c.graph, &c.timeline};
    for (int w = 0; w < 3; ++w) {
      EXPECT_EQ(rects[w].left, expected[w]->left) << c.moved << " window " << w;
      EXPECT_EQ(rects[w].top, expected[w]->top) << c.moved << " window " << w;
      EXPECT_EQ(rects[w].right, expected[w]->right) << c.moved << " window " << w;
      EXPECT_EQ(rects[w].bottom, expected[w]->bottom) << c.moved << " window " << w;
    }
    // The suspension has to end with the round, even when nothing was docked, or the next move
    // would be ignored.
    EXPECT_FALSE(docking.IsDocking());
  }
}

}  // namespace
}  // namespace kesto::testing
