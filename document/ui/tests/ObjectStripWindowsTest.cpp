// The windows of the 3D object strip, the 3D template bar, the database link, "Paste Attributes" and the
// model preview: what the operator clicks and types reaches the element.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/ui/ObjectStrips.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "platform/testing/PtyPair.h"
#include "scene/Node.h"

namespace kesto {
namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "objectstrips";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Three vertices and one face, which is why the strip later reports one triangle.
const char* const kTriangle = "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n";

class ObjectStripWindows : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    path = (folder.Path() / "tri.obj").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // ReadObjFile opens the file.
    std::ofstream(path) << kTriangle;
    other = (folder.Path() / "other.obj").string();
    std::ofstream(other) << kTriangle;
    element = new CWavefrontPrimitive();
    element->TakeModel(ReadObjFile(path));
    element->modelPath = path;
    node = new CNode(element, nullptr, true);
    node->SetName("Logo");
  }
  // The node was made without a scene graph, so the fixture releases it itself.
  void TearDown() override { CNode::Release(node); }
  C3DObjectDialog::Services Services() {
    C3DObjectDialog::Services s;
    s.replaceModel = [this](CNode*, const std::string& file, bool, bool) {
      replaced.push_back(file);
      return true;
    };
    s.fileExists = [](const std::string& file) { return std::filesystem::is_regular_file(file); };
    s.showMessage = [this](const std::string& text) { messages.push_back(text); };
    return s;
  }
  // setText clears the edit's modified flag, so it is set again by hand to look like typing.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setModified(true);
  }
  static void Escape(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
  // Sends the focus-out directly, so the test does not depend on real window focus.
  void LeaveEdit(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }
  testing::ScratchFolder folder;
  std::string path, other;
  C3DObjectPrimitive* element = nullptr;
  CNode* node = nullptr;
  std::vector<std::string> replaced, messages;
};

TEST_F(ObjectStripWindows, TypedFileNamesApplyOnLeaveButNotAfterEscape) {
  ObjectPropertiesStrip strip(Services());
  EXPECT_EQ(strip.windowTitle(), "3D Object Properties");
  // isVisibleTo asks whether the box would show if the strip did, as the strip is still hidden
  // here.
  EXPECT_FALSE(strip.EmbedMaterialsBox()->isVisibleTo(&strip));
  strip.Model().SetElement(element);
  strip.Model().Refresh();
  strip.Model().ShowStrip();
  strip.ShowData();
  EXPECT_TRUE(strip.isVisible());
  EXPECT_EQ(strip.NameEdit()->text(), "Logo");
  EXPECT_EQ(strip.TrianglesText()->text(), "1 Triangles");
  EXPECT_TRUE(strip.SizeText()->text().startsWith("Size on Disk: "));
  EXPECT_EQ(strip.FileEdit()->text().toStdString(), path);
  // An existing file is replaced once, and a missing one gives one message and no replacement.
  // After Escape neither happens, whichever name was typed.
  struct Case {
    std::string typed;
    bool escape;
    size_t replacements, messages;
  } cases[] = {{other, false, 1, 0}, {path + ".gone", false, 0, 1}, {other, true, 0, 0}, {path + ".gone", true, 0, 0}};
  for (const Case& c : cases) {
    replaced.clear();
    messages.clear();
    // Escape hides the strip, so each case shows it afresh.
    strip.Model().ShowStrip();
    Type(strip.FileEdit(), QString::fromStdString(c.typed));
    if (c.escape) Escape(strip.FileEdit());
    // The focus leaves after Escape too, and that must not apply the abandoned text.
    LeaveEdit(strip.FileEdit());
    EXPECT_EQ(replaced.size(), c.replacements) << c.typed;
    EXPECT_EQ(messages.size(), c.messages) << c.typed;
    EXPECT_EQ(strip.isVisible(), !c.escape) << c.typed;
    // A refused or escaped name gives way to the element's own.
    if (c.replacements == 0) EXPECT_EQ(strip.FileEdit()->text().toStdString(), path) << c.typed;
  }
  // The check boxes write the element's embed flags.
  strip.Model().ShowStrip();
  strip.EmbedTexturesBox()->click();
  EXPECT_EQ(element->embedTextures, 1);
  // The first click switches geometry embedding off, so the box starts out ticked, unlike the
  // textures box.
  strip.EmbedGeometryBox()->click();
  EXPECT_EQ(element->embedGeometry, 0);
  EXPECT_FALSE(strip.EmbedGeometryBox()->isChecked());
}

TEST_F(ObjectStripWindows, TemplateBarChecksAndMessages) {
  auto* text = new C3DTemplate();
  CNode* textNode = new CNode(text, nullptr, true);
  C3DTemplateBarDialog::Services s;
  int dialogs = 0;
  // Plays the link dialog: fills in the source, table and column, and packs the link as enabled.
  // Returning true stands for OK.
  s.runDBLink = [&](C3DTemplateBarDialog&, C3DTemplateBarDialog::LinkData* data) {
    ++dialogs;
    data->dataSource = "S";
    data->tableName = "T";
    data->columnName = "C";
    data->packed = PackDBLinkSettings(1, 0, 0, 0);
    return true;
  };
  TemplateBarStrip bar(s);
  EXPECT_EQ(bar.windowTitle(), "3D Text Template");
  bar.Model().SetElement(text);
  bar.Model().Refresh();
  bar.ShowData();
  // The two update boxes move together: ticking either ticks both, and clearing the other one
  // clears both flags on the element.
  bar.ExternalUpdateBox()->click();
  EXPECT_TRUE(bar.IIUpdateBox()->isChecked());
  EXPECT_EQ(text->externalUpdate, 1);
  bar.IIUpdateBox()->click();
  EXPECT_FALSE(bar.ExternalUpdateBox()->isChecked());
  EXPECT_EQ(text->externalUpdate, 0);
  EXPECT_EQ(text->remoteUpdate, 0);
  bar.AnimateBox()->click();
  EXPECT_TRUE(text->IsAnimateMode());
  // Ticking the box runs the link dialog once, and the box stays ticked because the returned
  // settings are enabled.
  bar.LinkEnabledBox()->click();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(text->dataSource, "S");
  EXPECT_TRUE(bar.LinkEnabledBox()->isChecked());
  // 1209 writes what the bar holds; a message the bar does not know is not taken.
  text->tableName.clear();
  // The element's table name was just emptied, so "T" can only come back from the bar's own copy.
  EXPECT_TRUE(bar.HandleMessage(C3DTemplateBarDialog::kMsgWriteLink));
  EXPECT_EQ(text->tableName, "T");
  EXPECT_FALSE(bar.HandleMessage(1211));
  // Escape hides the bar.
  bar.Model().ShowBar();
  EXPECT_TRUE(bar.isVisible());
  Escape(&bar);
  EXPECT_FALSE(bar.isVisible());
  CNode::Release(textNode);
}

TEST_F(ObjectStripWindows, DBLinkDialogEditsTheLinkAndKeepsTheOtherFields) {
  C3DTemplateBarDialog bar;
  C3DTemplateBarDialog::LinkData data;
  data.dataSource = "Scores";
  data.linkInteger = 3;
  // Only the first packed setting has a box in this test; 7 and 9 are marks that must survive the
  // edit.
  data.packed = PackDBLinkSettings(0, 7, 0, 9);
  DBLinkDialog dialog(bar, data);
  EXPECT_EQ(dialog.SourceEdit()->text(), "Scores");
  EXPECT_EQ(dialog.RecordBox()->value(), 3);
  EXPECT_FALSE(dialog.EnabledBox()->isChecked());
  dialog.TableEdit()->setText("Teams");
  dialog.EnabledBox()->setChecked(true);
  const C3DTemplateBarDialog::LinkData out = dialog.Data();
  EXPECT_EQ(out.tableName, "Teams");
  // Each variable starts with a value other than the expected one, so a setting that is not
  // unpacked fails the test.
  uint8_t enabled = 0, b = 0, c = 1, d = 0;
  UnpackDBLinkSettings(out.packed, &enabled, &b, &c, &d);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 9);
}

// The limits are inclusive: 1000 passes, while 1001 and -3 are refused with one message each. A
// refused dialog does not end as accepted.
TEST_F(ObjectStripWindows, PasteAttributesRefusesAnOffsetOutOfRange) {
  struct Case {
    QString offset;
    bool maintain;
    bool accepted;
    uint32_t value;
  } cases[] = {{"1001", false, false, 0}, {"250", false, true, 250}, {"-3", false, false, 0}, {"1000", true, true, 1000}};
  for (const Case& c : cases) {
    AddTimelineOffset fields;
    std::vector<std::string> refused;
    // The last argument collects the refusal text, so no message box blocks the test.
    AddTimelineOffsetDialog dialog(fields, nullptr, [&](const std::string& m) { refused.push_back(m); });
    EXPECT_EQ(dialog.windowTitle(), "Paste Attributes");
    EXPECT_TRUE(dialog.ExtendBox()->isChecked());
    EXPECT_TRUE(dialog.KeepRelativeBox()->isChecked());
    EXPECT_FALSE(dialog.MaintainStartBox()->isChecked());
    EXPECT_TRUE(dialog.OffsetEdit()->isEnabled());
    dialog.OffsetEdit()->setText(c.offset);
    dialog.MaintainStartBox()->setChecked(c.maintain);
    // Keeping the current start disables the offset edit, yet its text is still read: the last
    // case expects both 1000 and the flag in the fields.
    EXPECT_EQ(dialog.OffsetEdit()->isEnabled(), !c.maintain);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.offset.toStdString();
    EXPECT_EQ(refused.size(), c.accepted ? 0u : 1u);
    if (c.accepted) {
      EXPECT_EQ(fields.offset, c.value);
      EXPECT_EQ(fields.maintainCurrentStart, c.maintain);
    } else {
      EXPECT_EQ(refused[0], "Please enter an integer between 0 and 1000.");
    }
  }
}

TEST_F(ObjectStripWindows, TheFileDialogPreviewsTheModelUnderThePointer) {
  ModelFileDialog dialog(QString::fromStdString(path));
  EXPECT_EQ(dialog.windowTitle(), "Select a 3D Object");
  ModelPreviewWidget* preview = dialog.Preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->size(), QSize(125, 125));
  preview->SetModelPath(QString::fromStdString(path));
  ASSERT_NE(preview->Preview(), nullptr);
  EXPECT_TRUE(preview->Preview()->HasModel());
  EXPECT_TRUE(preview->Timer().isActive());
  EXPECT_EQ(preview->Timer().interval(), 50);
  // The angle is static, shared by the previews. No event loop runs between the two readings, so
  // the timer cannot fire and the change comes from the painting that grab causes.
  const float before = C3DOpenGL::GetAngle();
  const QImage shown = preview->grab().toImage();
  EXPECT_FALSE(shown.isNull());
  EXPECT_NE(C3DOpenGL::GetAngle(), before);
  EXPECT_FALSE(preview->LastFrame().isNull());
  // A file without a model: the preview stays black.
  preview->SetModelPath(QString::fromStdString(path + ".missing"));
  // The same widget had a model a moment ago, so this also shows that a failed load drops the old
  // one.
  EXPECT_FALSE(preview->Preview()->HasModel());
  const QImage black = preview->grab().toImage();
  // One pixel near the middle of the 125 by 125 picture, where a model would be drawn.
  EXPECT_EQ(black.pixelColor(60, 60), QColor(Qt::black));
}

}  // namespace
}  // namespace kesto
