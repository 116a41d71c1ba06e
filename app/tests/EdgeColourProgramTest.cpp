// The edge-border panel's "Edge Color" in the running program: the program's "Color Select" dialog
// comes up modally on the Edge palette page with the border's corners, a ramp answer colours each corner on its own, a solid
// answer all four with the dialog's transparency, and Cancel changes nothing.

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QSpinBox>

#include <memory>

#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramEdgeColour.h"
#include "canvas/MfcglView.h"
#include "gl_resources/effects/Glow2DWnd.h"
#include "gl_resources/effects/ui/GlowDlgWidget.h"
#include "gl_resources/effects/ui/ObjectEffectDialogs.h"
#include "properties/ColorDlg.h"
#include "properties/ui/ColorDlgWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "widgets/FillButton.h"

namespace kesto {
namespace {

using gl::CGlow2DWnd;

class EdgeColourProgramTest : public testing::RunningProgramTest {
protected:
  // A text window on the canvas carrying an edge border, and the border's panel as the effects page
  // makes it.
  void SetUp() override {
    StartProgram("kesto_edge_colour");
    CMfcglView* view = m_session->Canvas();
    CSceneGraph* graph = Channel()->GetSceneGraph();
    ASSERT_TRUE(view && graph && view->MakeCurrent());
    auto* window = new CWindow2D(CWindow2D::kText);
    ASSERT_TRUE(window->CreateEngineWindow(view, 400, 120));
    auto* node = new CNode(window, graph, true);
    node->SetName("Bordered");
    graph->AddNode(node, nullptr, -1, false);
    view->ReleaseCurrent(false);
    m_border = new CGlow2DWnd(window);
    window->AddObjectEffect(std::unique_ptr<CObjectEffect>(m_border));
    m_made = gl::MakeObjectEffectDialog(m_border, m_shell->GetMainWindow());
    m_panel = dynamic_cast<gl::CGlow2DWndDlgWidget*>(m_made.get());
    ASSERT_NE(m_panel, nullptr);
  }
  void TearDown() override {
    m_made.reset();
    RunningProgramTest::TearDown();
  }
  // Clicks "Edge Color" and answers the dialog with `answer` once it is up.
  void EditEdge(std::function<void(ColorDlgWidget&)> answer) {
    bool asked = false;
    testing::WhenModalOpens(kEdgeColourDialogName, [&asked, answer](QDialog* dialog) {
      asked = true;
      answer(*static_cast<ColorDlgWidget*>(dialog));
    });
    m_panel->EdgeButton()->click();
    EXPECT_TRUE(asked) << "the colour dialog did not come up";
  }
  static QRadioButton* Radio(ColorDlgWidget& dialog, const QString& text) {
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
      if (radio->text() == text) return radio;
    return nullptr;
  }
  void ExpectCorner(CGlow2DWnd::Corner corner, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(m_border->m_clrEdge[corner][0], r) << "corner " << corner;
    EXPECT_FLOAT_EQ(m_border->m_clrEdge[corner][1], g) << "corner " << corner;
    EXPECT_FLOAT_EQ(m_border->m_clrEdge[corner][2], b) << "corner " << corner;
    EXPECT_FLOAT_EQ(m_border->m_clrEdge[corner][3], a) << "corner " << corner;
  }

  CGlow2DWnd* m_border = nullptr;
  std::unique_ptr<QWidget> m_made;
  gl::CGlow2DWndDlgWidget* m_panel = nullptr;
};

TEST_F(EdgeColourProgramTest, ARampAnswerColoursEachCornerOnItsOwn) {
  m_border->m_clrEdge[CGlow2DWnd::TopRight][3] = 0.4f;  // a corner's own opacity survives the round trip
  m_panel->RefreshFromEffect();
  bool openedSolid = false;
  COLORREF openedBottomRight = 0;
  int openedPage = -1;
  EditEdge([&](ColorDlgWidget& dialog) {
    CColorDlg& state = dialog.State();
    openedSolid = state.bSolidMode;
    openedPage = state.Palettes() ? state.CurrentPage() : -1;
    openedBottomRight = state.anchors.m_Anchors[6].m_Color;
    ASSERT_NE(Radio(dialog, "Ra&mp"), nullptr);
    Radio(dialog, "Ra&mp")->click();
    state.SelectAnchor(3);  // bottom left
    dialog.Field(3)->setValue(0);
    dialog.Field(4)->setValue(255);
    dialog.Field(5)->setValue(0);
    dialog.Button("OK")->click();
  });
  EXPECT_TRUE(openedSolid);  // the border starts solid
  EXPECT_EQ(openedPage, kEdgePalettePage);  // the program's palettes, on the Edge page
  EXPECT_EQ(openedBottomRight, RGB(255, 255, 255));  // the border's corner, not the dialog's black
  EXPECT_EQ(m_border->m_bSolidEdge, 0);
  ExpectCorner(CGlow2DWnd::BottomLeft, 0, 1, 0, 1);
  ExpectCorner(CGlow2DWnd::TopLeft, 1, 1, 1, 1);
  ExpectCorner(CGlow2DWnd::BottomRight, 1, 1, 1, 1);
  ExpectCorner(CGlow2DWnd::TopRight, 1, 1, 1, int(0.4f * 255.0f) / 255.0f);
}

TEST_F(EdgeColourProgramTest, ASolidAnswerTakesAllFourCornersAndCancelNothing) {
  EditEdge([](ColorDlgWidget& dialog) {
    ASSERT_NE(Radio(dialog, "Solid &Color"), nullptr);
    Radio(dialog, "Solid &Color")->click();
    dialog.Field(3)->setValue(255);
    dialog.Field(4)->setValue(0);
    dialog.Field(5)->setValue(0);
    dialog.State().EditTransparency(20);
    dialog.Button("OK")->click();
  });
  EXPECT_EQ(m_border->m_bSolidEdge, 1);
  const float alpha = AlphaFromTransparency(20) / 255.0f;
  for (CGlow2DWnd::Corner corner : {CGlow2DWnd::BottomLeft, CGlow2DWnd::TopLeft, CGlow2DWnd::TopRight, CGlow2DWnd::BottomRight})
    ExpectCorner(corner, 1, 0, 0, alpha);
  EXPECT_EQ(m_panel->EdgeButton()->State().Color, RGB(255, 0, 0));

  EditEdge([](ColorDlgWidget& dialog) {
    dialog.Field(5)->setValue(255);
    dialog.Button("Cancel")->click();
  });
  ExpectCorner(CGlow2DWnd::TopLeft, 1, 0, 0, alpha);
}

}  // namespace
}  // namespace kesto
