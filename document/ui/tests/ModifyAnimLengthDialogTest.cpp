// The "Modify Animation Length" window: it shows the scene's length, offers "Selected Objects Only"
// only with a selection, and OK hands the fields over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>

#include <memory>
#include <thread>

#include "document/ModifyAnimLength.h"
#include "document/TimelineDoc.h"
#include "document/ui/ModifyAnimLengthDialog.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// The arguments are static because QApplication refers to them for as long as it lives.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "modifyanimlength";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// The interface's defaults are enough here, so nothing is overridden.
class DialogHost : public ITimelineDocHost {};

class ModifyAnimLengthDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
    auto* node = new CNode(new CPrimitive(), doc->GetSceneGraph(), true);
    node->SetName("Only");
    doc->GetSceneGraph()->AddNode(node, nullptr, -1, true);
    node->SetInFrame(0, true);
    // Frames 0 to 74 inclusive make a length of 75, the value the length box is expected to open
    // with.
    node->SetOutFrame(74, false, false);
    only = node;
  }

  // Declared before the document so that it is destroyed after it, as the document is given its
  // address.
  DialogHost host;
  std::unique_ptr<CTimelineDoc> doc;
  CNode* only = nullptr;
};

TEST_F(ModifyAnimLengthDialogTest, OkHandsTheNewLengthOverAndTheChoiceNeedsASelection) {
  CModifyAnimLength fields(*doc);
  ModifyAnimLengthDialog dialog(fields);
  EXPECT_EQ(dialog.windowTitle(), "Modify Animation Length");
  EXPECT_EQ(dialog.LengthBox()->value(), 75);
  EXPECT_FALSE(dialog.SelectedOnlyBox()->isEnabled()) << "nothing is selected";
  dialog.LengthBox()->setValue(150);
  dialog.accept();
  // OK only copies the boxes into the fields; the scene changes in Apply. A length of 150 from
  // frame 0 then ends at frame 149.
  EXPECT_EQ(fields.length, 150);
  EXPECT_FALSE(fields.selectedOnly);
  ASSERT_TRUE(fields.Apply());
  EXPECT_EQ(only->GetOutFrame(), 149);

  // The fields and the dialog are built anew after the selection is made, and now the choice is
  // offered.
  doc->AddToSelection(only, nullptr);
  CModifyAnimLength selected(*doc);
  ModifyAnimLengthDialog second(selected);
  EXPECT_TRUE(second.SelectedOnlyBox()->isEnabled());
  second.SelectedOnlyBox()->setChecked(true);
  // The box was ticked, but reject leaves the fields as they were.
  second.reject();
  EXPECT_FALSE(selected.selectedOnly) << "Cancel keeps the fields";
}

}  // namespace
}  // namespace kesto
