// The colour dialog's own widgets in the running program: the ramp editor's anchor menu (tie, untie,
// remove a pair, copy and paste an anchor's colour), the ramp menu of the preview and the swatches
// (copy a ramp, paste it into an entry, which the font bar's list then shows), the checker edit's
// mode radios switching the canvas checkerboard, and the rules an opener's edit sets for the controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <string>
#include <vector>

#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramFontBar.h"
#include "canvas/MfcglView.h"
#include "platform/Profile.h"
#include "properties/ColorDlg.h"
#include "properties/FontDlgBar.h"
#include "properties/PaletteStore.h"
#include "properties/ui/ColorDlgWidget.h"

namespace kesto {
namespace {

class ColourDialogProgram : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-colour-dialog");
    m_window = m_shell->GetMainWindow();
    m_dialog = m_window->ColorDialog();
    ASSERT_NE(m_dialog, nullptr);
  }

  CColorDlg& State() { return m_dialog->State(); }

  // A right click at a point of the dialog, on the child there; the menu it opens gets `choice`
  // chosen (nothing when empty) and the texts it offered are returned.
  std::vector<std::string> RightClick(QPoint at, const std::string& choice) {
    std::vector<std::string> offered;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      timer.stop();
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        offered.push_back(action->text().toStdString());
        if (action->text().toStdString() == choice) chosen = action;
      }
      menu->close();
      if (chosen != nullptr) chosen->trigger();
    });
    timer.start(5);
    Click(at, Qt::RightButton);
    timer.stop();
    return offered;
  }

  void Click(QPoint at, Qt::MouseButton button) {
    QWidget* child = m_dialog->childAt(at);
    if (child == nullptr) child = m_dialog;
    const QPoint local = child->mapFrom(m_dialog, at);
    QMouseEvent press(QEvent::MouseButtonPress, local, child->mapToGlobal(local), button, button, Qt::NoModifier);
    QApplication::sendEvent(child, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, child->mapToGlobal(local), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(child, &release);
  }

  QRadioButton* Radio(const QString& text) {
    for (QRadioButton* radio : m_dialog->findChildren<QRadioButton*>())
      if (radio->text() == text) return radio;
    return nullptr;
  }

  MainWindow* m_window = nullptr;
  ColorDlgWidget* m_dialog = nullptr;
};

TEST_F(ColourDialogProgram, TheAnchorMenuTiesUntiesRemovesAndCopiesColours) {
  m_window->ShowColorDialog();
  Radio("Ra&mp")->click();
  ASSERT_FALSE(State().bSolidMode);
  State().SetColor(RGB(10, 200, 30), false);
  // A right click on the left band beside the preview adds a tied row pair there.
  const QPoint corner = m_dialog->AnchorPoint(0), bottom = m_dialog->AnchorPoint(3);
  RightClick(QPoint(corner.x(), (corner.y() + bottom.y()) / 2), "");
  ASSERT_TRUE(State().anchors.m_Anchors[1].m_Enabled) << "no pair was added";
  ASSERT_TRUE(State().anchors.m_Anchors[8].m_Enabled);
  EXPECT_TRUE(State().anchors.m_Anchors[1].m_Flag);

  struct MenuCase {
    int slot;
    std::string choice;
    std::vector<std::string> offered;
  };
  // A corner offers no removal; a tied edge anchor offers to untie.
  const std::vector<MenuCase> menus = {
      {9, "Copy anchor color", {"Tie color to buddy", "Copy anchor color", "Paste anchor color"}},
      {1, "Don't tie color to buddy", {"Don't tie color to buddy", "Remove anchor", "Copy anchor color", "Paste anchor color"}},
  };
  State().anchors.m_Anchors[9].m_Color = RGB(250, 5, 7);
  State().anchors.m_Anchors[9].m_Alpha = 128;
  for (const MenuCase& c : menus)
    EXPECT_EQ(RightClick(m_dialog->AnchorPoint(c.slot), c.choice), c.offered) << "slot " << c.slot;
  EXPECT_FALSE(State().anchors.m_Anchors[1].m_Flag);
  EXPECT_FALSE(State().anchors.m_Anchors[8].m_Flag);

  // The copied colour goes to the current anchor (chosen with a left click), not the clicked one.
  Click(m_dialog->AnchorPoint(3), Qt::LeftButton);
  ASSERT_EQ(State().nAnchor, 3);
  RightClick(m_dialog->AnchorPoint(0), "Paste anchor color");
  EXPECT_EQ(State().anchors.m_Anchors[3].m_Color, RGB(250, 5, 7));
  EXPECT_EQ(State().anchors.m_Anchors[3].m_Alpha, 128);
  EXPECT_EQ(State().Color(), RGB(250, 5, 7));
  EXPECT_EQ(m_dialog->Field(3)->value(), 250);

  // Removing the pair from its buddy takes both anchors; the ramp is plain again.
  Click(m_dialog->AnchorPoint(8), Qt::LeftButton);
  RightClick(m_dialog->AnchorPoint(8), "Remove anchor");
  EXPECT_FALSE(State().anchors.m_Anchors[1].m_Enabled);
  EXPECT_FALSE(State().anchors.m_Anchors[8].m_Enabled);
  EXPECT_EQ(State().nAnchor, 0);
  EXPECT_EQ(State().nDrawCase, 0);
}

TEST_F(ColourDialogProgram, ARampCopiedFromThePreviewPastesIntoAnEntryAndTheFontBarListShowsIt) {
  CFontDlgBar* bar = GetFontDlgBar();
  ASSERT_NE(bar, nullptr);
  // The font bar opens the dialog on the face page, linked to the style.
  bar->OpenColorDialog(false, 0, false);
  ASSERT_FALSE(State().bStandalone);
  ASSERT_EQ(State().CurrentPage(), 0);
  State().anchors.m_Anchors[0].m_Color = RGB(255, 0, 0);
  State().anchors.m_Anchors[6].m_Color = RGB(0, 0, 255);
  EXPECT_EQ(RightClick(m_dialog->PreviewPoint(), "Copy ramp"), (std::vector<std::string>{"Copy ramp", "Paste ramp"}));

  // The entry spin picks entry 5 without loading it; the paste goes there.
  m_dialog->findChild<QSpinBox*>("Entry")->setValue(5);
  PaletteStore& store = *State().Palettes();
  ASSERT_EQ(store.CurrentEntry(0), 5);
  auto* swatch = m_dialog->findChild<QWidget*>("Swatch9");
  ASSERT_NE(swatch, nullptr);
  RightClick(swatch->mapTo(m_dialog, swatch->rect().center()), "Paste ramp");
  ColorPaletteEntry pasted;
  ASSERT_TRUE(store.GetEntry(0, 5, pasted));
  EXPECT_FALSE(pasted.bSolidColor);
  EXPECT_EQ(pasted.anchors.m_Anchors[0].m_Color, RGB(255, 0, 0));
  EXPECT_EQ(pasted.anchors.m_Anchors[6].m_Color, RGB(0, 0, 255));
  EXPECT_TRUE(State().bRampFromPalette);
  // Item 6 of the face list (entry 5) is a ramp now.
  EXPECT_EQ(bar->Swatches(0).data[6], kSwatchRampData);

  // In solid mode the swatches offer no ramp menu.
  Radio("Solid &Color")->click();
  EXPECT_TRUE(RightClick(swatch->mapTo(m_dialog, swatch->rect().center()), "").empty());
}

// What the dialog keeps in the face page and hands back reaches the font bar's face list.
TEST_F(ColourDialogProgram, AddedAndAppliedColoursReturnToTheFontBarsFaceList) {
  CFontDlgBar* bar = GetFontDlgBar();
  ASSERT_NE(bar, nullptr);
  bar->OpenColorDialog(false, 1, false);  // palette mode on the face page
  PaletteStore& store = *State().Palettes();
  m_dialog->findChild<QSpinBox*>("Entry")->setValue(4);
  m_dialog->Field(3)->setValue(12);
  m_dialog->Field(4)->setValue(34);
  m_dialog->Field(5)->setValue(56);
  m_dialog->Button("Add To &Palette")->click();
  EXPECT_EQ(store.CurrentEntry(0), 5) << "the current entry moves on after an add";
  EXPECT_EQ(bar->Swatches(0).data[5], int32_t(RGB(12, 34, 56))) << "the list's item of entry 4 kept its colour";

  // A swatch picked unedited and applied shows as that list item, and the list's colour is the entry's.
  auto* swatch = m_dialog->findChild<QWidget*>("Swatch2");
  ASSERT_NE(swatch, nullptr);
  Click(swatch->mapTo(m_dialog, swatch->rect().center()), Qt::LeftButton);
  ColorPaletteEntry picked;
  ASSERT_TRUE(store.GetEntry(0, 2, picked));
  ASSERT_TRUE(picked.bSolidColor);
  m_dialog->Button("&Apply")->click();
  EXPECT_EQ(bar->Swatches(0).selected, 3);
  EXPECT_EQ(bar->FaceColor, picked.RGBcolor & 0xFFFFFF);

  // An edited colour goes to the list as its current (custom) colour.
  m_dialog->Field(3)->setValue(200);
  QApplication::processEvents();  // the sample shows the edited colour
  ASSERT_TRUE(State().bColorEdited);
  m_dialog->Button("&Apply")->click();
  EXPECT_EQ(bar->Swatches(0).selected, 0);
  EXPECT_EQ(GetRValue(bar->FaceColor), 200);
}

TEST_F(ColourDialogProgram, ACheckerEditsRadiosSwitchTheCanvasCheckerboardAndCancelRestoresIt) {
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas, nullptr);
  ASSERT_FALSE(canvas->IsCheckerBackground());
  canvas->OnToggleBackground(true);  // the background-colour command with Ctrl held
  ASSERT_TRUE(m_dialog->isVisible());
  ASSERT_TRUE(State().bCheckerMode);
  QRadioButton* checker = Radio("Chec&ker");
  ASSERT_NE(checker, nullptr);
  // The radios follow the saved flag (off: Solid Color); the transparency is not the canvas's to take.
  EXPECT_TRUE(Radio("Solid &Color")->isChecked());
  EXPECT_FALSE(m_dialog->findChild<QSpinBox*>("Transparency")->isEnabled());
  EXPECT_FALSE(m_dialog->findChild<QSlider*>("TransparencySlider")->isEnabled());

  checker->click();
  EXPECT_TRUE(canvas->IsCheckerBackground());
  EXPECT_EQ(GetProfileInt("Preference", "BGCOLOR_CHECKER", 0), 1);
  // The anchors do not answer in a checker edit.
  RightClick(m_dialog->AnchorPoint(0), "");
  EXPECT_EQ(RightClick(m_dialog->AnchorPoint(0), ""), std::vector<std::string>{});
  Radio("Solid &Color")->click();
  EXPECT_FALSE(canvas->IsCheckerBackground());
  checker->click();
  ASSERT_TRUE(canvas->IsCheckerBackground());
  m_dialog->Button("Cancel")->click();
  EXPECT_FALSE(canvas->IsCheckerBackground()) << "Cancel kept the checkerboard";
  EXPECT_EQ(GetProfileInt("Preference", "BGCOLOR_CHECKER", 1), 0);
}

TEST_F(ColourDialogProgram, AnOpenersEditSetsWhichControlsAnswer) {
  struct RuleCase {
    const char* what;
    bool preview, fillButton, checker;
    bool ramp, apply, transparency, solid;
  };
  int element = 0;  // a preview target stands for the surface page's element
  const RuleCase cases[] = {
      {"a plain edit", false, false, false, true, true, true, false},
      {"a surface colour preview", true, false, false, false, true, false, true},
      {"a fill button's ramp", true, true, false, true, false, true, false},
  };
  for (const RuleCase& c : cases) {
    m_dialog->hide();
    State().pPreviewTarget = c.preview ? &element : nullptr;
    State().bFillButtonEdit = c.fillButton;
    State().bCheckerMode = c.checker;
    State().bSolidMode = false;
    m_window->ShowColorDialog();
    EXPECT_EQ(Radio("Ra&mp")->isEnabled(), c.ramp) << c.what;
    EXPECT_EQ(m_dialog->Button("&Apply")->isEnabled(), c.apply) << c.what;
    EXPECT_EQ(m_dialog->findChild<QSpinBox*>("Transparency")->isEnabled(), c.transparency) << c.what;
    EXPECT_EQ(State().bSolidMode, c.solid) << c.what;
  }
  State().pPreviewTarget = nullptr;
  State().bFillButtonEdit = false;
}

// The palette dialog previewing an element's surface colour lets go of it and hides when the
// document deletes a node, so it never colours an element that is gone.
TEST_F(ColourDialogProgram, ADeletedNodeEndsTheDialogsPreview) {
  m_window->OpenProperties();
  CWindow2D* window = testing::SelectNewTextWindow(m_session->Canvas(), Document(), "Title");
  ASSERT_NE(window, nullptr);
  CNode* node = window->GetNode();
  ASSERT_NE(node, nullptr);
  const struct {
    const char* what;
    bool shown;
    bool keepsTarget;
  } cases[] = {{"a shown dialog", true, false}, {"a hidden dialog", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_dialog->hide();
    State().pPreviewTarget = window;
    if (c.shown) m_window->ShowColorDialog();
    ASSERT_EQ(m_dialog->isVisible(), c.shown);
    Document().NotifyViews(nullptr, kHintNodeDeleted, node);
    EXPECT_EQ(State().pPreviewTarget != nullptr, c.keepsTarget);
    EXPECT_FALSE(m_dialog->isVisible());
  }
  State().pPreviewTarget = nullptr;
}

}  // namespace
}  // namespace kesto
