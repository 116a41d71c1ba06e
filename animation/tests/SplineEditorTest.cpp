// The path editor control as the spline editor reaches it (its dispatch, the wrapper and the shape
// driver), the spline editor's model (shapes in order and reversed, other kinds, an empty path) and its
// Qt view under the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include "animation/PathEditor.h"
#include "animation/TypeOnCurveDlg.h"
#include "animation/ui/TypeOnCurveView.h"
#include "platform/Prompt.h"
#include "widgets/PathEditorControl.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

// Makes the one QApplication that the widget tests share. The qApp check turns later calls into
// no-ops, and the object is not deleted, so it lasts until the process ends.
void EnsureApplication() {
  // QApplication takes argc by reference and requires argc and argv to live as long as it does, so
  // these are static rather than locals of a call that returns.
  static int argc = 1;
  static char name[] = "kesto_animation_tests";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
}

// A shape object of another kind, as a newer control might hand out.
class OddShape : public DispatchObject {
public:
  Variant Kind(const DispatchArgs&) { return Variant(int32_t(7)); }

protected:
  const DispatchTable& Table() const override {
    // The table is a function-local static: it is built on the first call and shared by each
    // OddShape made afterwards.
    static const DispatchTable table = MemberList<OddShape>().Method("Kind", {}, VT_I4, &OddShape::Kind).Build();
    return table;
  }
};

// A control whose every shape is of another kind, built on the real one.
class OddControl : public DispatchObject {
public:
  Variant Count(const DispatchArgs&) { return Variant(int32_t(2)); }
  Variant Shape(const DispatchArgs&) { return Variant::AttachDispatch(new OddShape); }
  Variant Add(const DispatchArgs&) { return Variant::Bool(true); }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<OddControl>()
                                           .Method("GetShapeCount", {}, VT_I4, &OddControl::Count)
                                           .Method("GetShape", {VT_I4}, VT_DISPATCH, &OddControl::Shape)
                                           .Method("AddArc", {}, VT_BOOL, &OddControl::Add)
                                           .Method("AddNode", {}, VT_BOOL, &OddControl::Add)
                                           .Build();
    return table;
  }
};

class SplineEditor : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

// Puts shapes in through the wrapper and reads them back through the shape driver, so a wrong
// argument order on either side shows. The values are distinct for this reason: for the arc, 1 is
// the x centre, 5 the spiral and 7 the end.
TEST_F(SplineEditor, WrapperPutsAndReadsShapesThroughTheControlsDispatch) {
  CPathEditorControl control;
  CPathEditor editor(control.Dispatch());
  EXPECT_EQ(editor.GetShapeCount(), 0);
  EXPECT_TRUE(editor.AddArc(1, 2, 3, 4, 5, 6, 7));
  EXPECT_TRUE(editor.AddNode(8, 9, 10, 11, 12));
  EXPECT_EQ(editor.GetShapeCount(), 2);
  // Two shapes give the valid indices 0 and 1. The index just past the end and a negative one both
  // come back as null.
  EXPECT_EQ(editor.GetShape(2), nullptr);
  EXPECT_EQ(editor.GetShape(-1), nullptr);
  auto arc = editor.GetShape(0);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->GetKind(), 4);
  EXPECT_FLOAT_EQ(arc->GetXCenter(), 1);
  EXPECT_FLOAT_EQ(arc->GetSpiral(), 5);
  EXPECT_FLOAT_EQ(arc->GetEnd(), 7);
  // Each of the eleven member names must have resolved to an id of at least 1 on the live shape
  // object.
  for (size_t i = 0; i < 11; ++i) EXPECT_GE(arc->MemberId(i), 1) << CPathShapeDriver::kMemberNames[i];
  auto node = editor.GetShape(1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetKind(), 5);
  EXPECT_FLOAT_EQ(node->GetHeadExtent(), 10);
  EXPECT_FLOAT_EQ(node->GetTailExtent(), 11);
  EXPECT_FLOAT_EQ(node->GetRotation(), 12);

  // Member ids by name.
  DISPID id = 77;
  EXPECT_FALSE(GetDispIdByName(nullptr, "Kind", id));
  // A failed lookup leaves the caller's id untouched, which is why it starts from the recognisable
  // 77.
  EXPECT_EQ(id, 77);
  EXPECT_FALSE(GetDispIdByName(arc->Dispatch(), "Colour", id));
  // Names match without regard to case: "rotation" finds the same id the driver holds at index 10,
  // the last of its eleven names.
  EXPECT_TRUE(GetDispIdByName(arc->Dispatch(), "rotation", id));
  EXPECT_EQ(id, arc->MemberId(10));
  // A call the object cannot answer raises the dispatch exception.
  CPathEditor missing;
  EXPECT_THROW(missing.GetShapeCount(), DispatchException);
}

// The x centres identify the shapes. From 0, 5, 9, Move(2, 0) gives 9, 0, 5; Reverse gives 5, 0,
// 9; Remove(0) leaves 0, 9.
TEST_F(SplineEditor, ModelOrdersAndReversesTheShapes) {
  CPathEditorModel model;
  model.AddArc(0, 0, 10, 1, 0, 0, 90);
  model.AddNode(5, 5, 1, 1, 0);
  model.AddArc(9, 9, 3, 1, 0, 0, 45);
  EXPECT_TRUE(model.Move(2, 0));
  EXPECT_FLOAT_EQ(model.At(0).xCenter, 9);
  EXPECT_FLOAT_EQ(model.At(1).xCenter, 0);
  // With three shapes the last target position is 2, so a move to 3 is refused. Had it been
  // carried out, the order after Reverse would differ.
  EXPECT_FALSE(model.Move(0, 3));
  model.Reverse();
  EXPECT_EQ(model.At(0).kind, PathEditorShape::kNode);
  EXPECT_FLOAT_EQ(model.At(2).xCenter, 9);
  EXPECT_TRUE(model.Remove(0));
  EXPECT_FALSE(model.Remove(5));
  EXPECT_EQ(model.Count(), 2u);
  // Hits on an arc's outline and on a node's centre.
  EXPECT_EQ(model.HitTest(10, 0, 0.5f), 0);
  EXPECT_EQ(model.HitTest(200, 200, 0.5f), -1);
}

// Runs the same three shapes through OK twice, forward and reversed, then loads stored operations
// into a new control to check the opposite direction of the conversion.
TEST_F(SplineEditor, OkFillsTheDescriptionInOrderOrReversed) {
  for (int reverse : {0, 1}) {
    CFxData description;
    description.AddQuadraticOp(1, 2, 3, 0, 1);  // replaced by the editor's shapes
    CPathEditorControl control;
    CTypeOnCurveDlg dialog(&description, CPathEditor(control.Dispatch()));
    dialog.OnInitDialog();
    EXPECT_EQ(control.Model().Count(), 0u) << "curves of kinds 0 to 3 are not shown";
    control.Model().AddArc(1, 0, 10, 1, 0, 0, 90);     // A
    control.Model().AddNode(2, 0, 3, 4, 270);          // B
    control.Model().AddArc(3, 0, 10, 1, 2, 90, 0);     // C
    dialog.m_reverse = reverse;
    ASSERT_EQ(dialog.OnOK(), CTypeOnCurveDlg::kClosedOk);
    ASSERT_EQ(description.OpCount(), 3u);
    // The x values name the shapes. A has 1 and C has 3, so the forward order starts with 1 and
    // ends with 3, and the reversed order swaps them.
    const float first = reverse ? 3 : 1, last = reverse ? 1 : 3;
    // An arc keeps its x centre in p[0], whereas a node keeps its x in start, so the field to
    // compare depends on the kind.
    EXPECT_FLOAT_EQ(description.FxOpAt(0)->Kind() == CFxOp::kNode ? description.FxOpAt(0)->start
                                                                   : description.FxOpAt(0)->p[0],
                    first);
    EXPECT_FLOAT_EQ(description.FxOpAt(2)->p[0], last);
    // B is the middle one of three, so it sits at index 1 in both orders. A node operation holds x
    // in start, rotation in p[1], head extent in p[2] and tail extent in p[3].
    const CFxOp& node = *description.FxOpAt(1);
    EXPECT_EQ(node.Kind(), CFxOp::kNode);
    EXPECT_FLOAT_EQ(node.start, 2);
    EXPECT_FLOAT_EQ(node.p[1], 270);
    EXPECT_FLOAT_EQ(node.p[2], 3);
    EXPECT_FLOAT_EQ(node.p[3], 4);
    // Each shape keeps its own direction.
    EXPECT_FLOAT_EQ(description.FxOpAt(reverse ? 0 : 2)->start, 90);
  }
  // The description's arcs and nodes come back into a fresh control.
  CFxData stored;
  stored.AddArcOp(1, 2, 3, 4, 5, 6, 7);
  stored.AddNodeOp(8, 9, 10, 11, 12);
  CPathEditorControl control;
  CTypeOnCurveDlg dialog(&stored, CPathEditor(control.Dispatch()));
  dialog.OnInitDialog();
  ASSERT_EQ(control.Model().Count(), 2u);
  EXPECT_FLOAT_EQ(control.Model().At(1).xCenter, 8);
  EXPECT_FLOAT_EQ(control.Model().At(1).rotation, 12);
  EXPECT_FLOAT_EQ(control.Model().At(1).headExtent, 10);
}

TEST_F(SplineEditor, EmptyPathStaysOpenAndOtherKindsAddNothing) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  CFxData description;
  CPathEditorControl control;
  CTypeOnCurveDlg dialog(&description, CPathEditor(control.Dispatch()));
  EXPECT_EQ(dialog.OnOK(), CTypeOnCurveDlg::kStayOpen);
  EXPECT_EQ(description.OpCount(), 0u);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "No path was entered!");

  auto* odd = new OddControl;
  CTypeOnCurveDlg other(&description, CPathEditor(odd));
  // The dialog's wrapper goes on using the control after this, so it must hold a reference of its
  // own; this one is the creator's.
  odd->Release();
  // The control reports two shapes, so the path does not count as empty and OK closes. Neither
  // shape is an arc or a node, hence no operation is added.
  EXPECT_EQ(other.OnOK(), CTypeOnCurveDlg::kClosedOk);
  EXPECT_EQ(description.OpCount(), 0u);
  // The prompt is a local object, so the global hook is cleared before it goes out of scope.
  SetPrompt(nullptr);

  // Text from the control: at most 1,023 characters, code 5 becomes a carriage return.
  dialog.SetTextFromControl(std::u16string(u"a\x05") + std::u16string(2000, u'x'));
  // The input is 2 + 2000 = 2002 characters long and is cut to 1,023.
  EXPECT_EQ(dialog.m_text.size(), 1023u);
  EXPECT_EQ(dialog.m_text[1], u'\r');
  dialog.OnOptionChanged(1);
  EXPECT_FALSE(dialog.TimecodeEnabled());
  dialog.OnOptionChanged(0);
  EXPECT_TRUE(dialog.TimecodeEnabled());
}

TEST_F(SplineEditor, ViewShowsTheModelAndAcceptsOnlyAPath) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  CFxData description;
  description.AddArcOp(100, 100, 50, 1, 0, 0, 90);
  // The wrapper is empty here; the view brings its own control, reached below through
  // PathEditor().
  CTypeOnCurveDlg model(&description, CPathEditor());
  model.m_option = 1;
  model.m_fadeIn = 300;
  {
    CTypeOnCurveView view(model);
    EXPECT_EQ(view.windowTitle(), "Spline Editor");
    EXPECT_EQ(view.PathEditor()->Model().Count(), 1u);
    EXPECT_EQ(view.TextEdit()->text(), "Testing Type on a Curve");
    EXPECT_EQ(view.FadeIn()->value(), 300);
    EXPECT_EQ(view.FadeIn()->maximum(), 2000);
    EXPECT_FALSE(view.Timecode()->isEnabled()) << "animating: the frame is not used";
    view.ShowTextAt()->click();
    EXPECT_TRUE(view.Timecode()->isEnabled());
    view.Animate()->click();
    EXPECT_FALSE(view.Timecode()->isEnabled());

    view.PathEditor()->Model().Clear();
    view.accept();
    // Rejected is also the result a QDialog starts with, so this shows just that accept() did not
    // go through. The count of prompts below shows that the empty path was noticed.
    EXPECT_EQ(view.result(), QDialog::Rejected) << "no path: the dialog stays open";
    EXPECT_EQ(prompt.Asked().size(), 1u);

    view.PathEditor()->Model().AddNode(10, 20, 0, 0, 0);
    view.PathEditor()->Model().AddNode(60, 20, 0, 0, 0);
    view.TextEdit()->setText("Curved");
    view.Reverse()->click();
    view.Baseline()->setValue(-7.5);
    view.accept();
    EXPECT_EQ(view.result(), QDialog::Accepted);
  }
  SetPrompt(nullptr);
  ASSERT_EQ(description.OpCount(), 2u);
  // The nodes were added at x 10 and then 60. Reverse was clicked before accepting, so 60 comes
  // first, and the arc loaded at the start is gone.
  EXPECT_FLOAT_EQ(description.FxOpAt(0)->start, 60);
  EXPECT_EQ(model.m_text, u"Curved");
  EXPECT_EQ(model.m_reverse, 1);
  EXPECT_FLOAT_EQ(model.m_baselineOffset, -7.5f);
  // Animate was the last of the two radios clicked, so the option is back at 1.
  EXPECT_EQ(model.m_option, 1);
  std::string face;
  int height = 0;
  EXPECT_TRUE(CTypeOnCurveDlg::LoadFont(&face, &height)) << "the font is remembered under \"Spline Editor\"";
  EXPECT_GT(height, 0);
}

}  // namespace
}  // namespace kesto
