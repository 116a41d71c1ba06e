// The "2D Text Template" bar and the "Template Update" window in the running program: the bar follows
// the field under the caret, a change reaches the field through the canvas (message 1124), corrected
// spins leave the field alone, and the update window fills the fields of a scene with two text
// windows and a 3D template, a row break included.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/WindowCommands.h"
#include "assets_db/DataSources.h"
#include "assets_db/odbc/Odbc.h"
#include "assets_db/ui/DBLinkWindow.h"
#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/KeyRouting.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramTemplateBar.h"
#include "app/ui/ProgramTemplateUpdate.h"
#include "app/ui/ProgramTextWindowHosts.h"
#include "app/ui/QtShell.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/Background.h"
#include "interchange/MorventFontSet.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "properties/ColorDlg.h"
#include "properties/ui/ColorDlgWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/FontStyleSource.h"
#include "text2d/Window2D.h"
#include "text2d/ui/TemplateBarWindow.h"
#include "text2d/ui/TemplateUpdateForm.h"
#include "text2d/ui/VelmarRichEdit.h"

namespace kesto {
namespace {

class TemplateBarProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    // The data sources of the test stay in its folder.
    ::setenv("ODBCINI", (m_folder.Path() / "odbc.ini").c_str(), 1);
    StartProgram("kesto-template-bar");
  }
  void TearDown() override {
    testing::RunningProgramTest::TearDown();
    ::unsetenv("ODBCINI");
  }

  // A text window named `name` with one template field per entry of `fields` (its name and number).
  CWindow2D* AddWindow(const char* name, std::vector<std::pair<std::string, int>> fields) {
    CMfcglView* canvas = m_session->Canvas();
    CWindow2D* window = testing::SelectNewTextWindow(canvas, Document(), name);
    if (window == nullptr || !canvas->MakeCurrent()) return nullptr;
    CMyElementOL& elements = window->Engine().DLObject().Elements();
    for (size_t i = 0; i < fields.size(); ++i) {
      const LONG y = 60 * LONG(i);
      const int index = elements.AddRegion(RECT{0, y, 300, y + 40}, fields[i].second);
      elements.GetTextRegionPtr(index)->m_Name = fields[i].first;
      elements.GetTextRegionPtr(index)->m_nNumber = fields[i].second;
    }
    canvas->ReleaseCurrent(false);
    return window;
  }
  C3DTemplate* Add3DTemplate(const std::string& name) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    auto* characters = new C3DTemplate();
    auto* node = new CNode(characters, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    return characters;
  }
  static CLegacyRowBased* Field(CWindow2D* window, int index) {
    return window->Engine().DLObject().Elements().GetTextRegionPtr(index);
  }
};

TEST_F(TemplateBarProgramTest, TheBarFollowsTheFieldAndItsChangesReachIt) {
  CWindow2D* window = AddWindow("Score", {{"Home", 1}, {"Away", 2}});
  ASSERT_NE(window, nullptr);
  TemplateBarWindow* bar = GetTemplateBarWindow();
  ASSERT_NE(bar, nullptr) << "the program makes the bar with the canvas";
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas->SelectFirstTemplateRegion(window), nullptr);
  EXPECT_EQ(bar->Model().Controls().name, "Home") << "the bar shows the field under the caret";
  EXPECT_EQ(bar->Model().Controls().number, 1);

  // "Template Properties" on the canvas shows the bar; the main frame keeps the flag.
  canvas->OnCmdMsg(33232, CN_COMMAND, nullptr);
  EXPECT_TRUE(IsTemplateBarShown());
  EXPECT_EQ(m_frame->GetShowTemplateDlg(), 1);

  // Next moves the caret to the other field and the bar follows; Previous comes back.
  bar->Model().OnPrevNext(1, +1, false);
  EXPECT_EQ(bar->Model().Controls().name, "Away");
  bar->Model().OnPrevNext(0, 0, false);
  EXPECT_EQ(bar->Model().Controls().name, "Home");

  // Checking Numeric moves the justification to Right, and the field takes both.
  bar->Check(&TemplateFieldSettings::numeric)->click();
  CLegacyRowBased* home = Field(window, 1);
  EXPECT_TRUE(home->m_Settings.m_bNumericOnly);
  EXPECT_EQ(home->m_Settings.m_Justification, TemplateFieldSettings::kRight);

  // Another sender's 1124 without a text does not write the bar's settings into the field.
  bar->Model().Controls().priority = 77;
  m_hub->Send(canvas->Receiver(), CTemplateBarDialog::kMsgSettingsChanged, 0, 0);
  EXPECT_NE(home->m_Settings.m_Priority, 77);

  // A number out of range is corrected in the spin and not applied.
  bar->NumberSpin()->setValue(12000);
  EXPECT_EQ(bar->NumberSpin()->value(), 9999);
  EXPECT_EQ(home->m_nNumber, 1);
  bar->PrioritySpin()->setValue(5);
  EXPECT_EQ(home->m_Settings.m_Priority, 5);
  EXPECT_EQ(home->m_nNumber, 9999) << "the corrected number goes with the next change";

  bar->close();
  EXPECT_FALSE(IsTemplateBarShown());
  EXPECT_EQ(m_frame->GetShowTemplateDlg(), 0);

  // The View menu's "&Template Properties" toggles it too, and shows its state.
  QAction* toggle = nullptr;
  for (QAction* action : m_shell->GetMainWindow()->findChildren<QAction*>())
    if (action->text() == "&Template Properties" && action->isCheckable()) toggle = action;
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isChecked());
  toggle->trigger();
  EXPECT_TRUE(IsTemplateBarShown());
  EXPECT_TRUE(toggle->isChecked());
  toggle->trigger();
  EXPECT_FALSE(IsTemplateBarShown());
  EXPECT_FALSE(toggle->isChecked());
}

// Besides its settings a field keeps what the bar gives it: its default content lines, its auto follow
// and a font set in the bar, saved with the message and read back. "EN" gives the field the layout
// typed with and names its language; a second press leaves the field without one.
TEST_F(TemplateBarProgramTest, AFieldKeepsItsLinesAutoFollowFontAndLanguageInTheMessage) {
  CWindow2D* window = AddWindow("Score", {{"Home", 1}});
  ASSERT_NE(window, nullptr);
  TemplateBarWindow* bar = GetTemplateBarWindow();
  ASSERT_NE(bar, nullptr);
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas->SelectFirstTemplateRegion(window), nullptr);
  CTemplateBarDialog& model = bar->Model();
  for (const char* line : {"HOME TEAM", "VISITORS"}) {
    model.ComboText() = line;
    model.OnAddLine();
  }
  model.Controls().autoFollowAmount = 40;
  model.OnAutoFollow(true);
  LOGFONTA font = model.Controls().font;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Liberation Serif");
  font.lfHeight = -37;
  EFFPAR effects = model.Controls().effects;
  model.OnFontApplied(font, effects);
  CLegacyRowBased* home = Field(window, 1);
  ASSERT_NE(home->DefaultStyle(), nullptr);
  EXPECT_STREQ(home->DefaultStyle()->m_Font.lfFaceName, "Liberation Serif") << "the font goes to the field";

  KeyboardLayouts* layouts = ProgramKeyboardLayouts();
  ASSERT_NE(layouts, nullptr) << "the main window keeps the program's layouts";
  EXPECT_EQ(model.LanguageLabel(), "...");
  ASSERT_TRUE(layouts->Activate(0x40C));
  model.OnLanguage();
  EXPECT_EQ(model.LanguageLabel(), "FR");
  EXPECT_EQ(home->m_nInputLanguage, 0x40Cu);

  const std::string saved = (m_folder.Path() / "fields.kst").string();
  ASSERT_TRUE(Document().OnSaveDocument(saved));
  ASSERT_TRUE(Document().OnOpenDocument(saved)) << (m_prompt.Asked().empty() ? "" : m_prompt.Asked().front().text);
  CNode* node = Channel()->GetSceneGraph()->FindNodeByName("Score");
  ASSERT_NE(node, nullptr);
  auto* read = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  ASSERT_NE(read, nullptr);
  CLegacyRowBased* field = Field(read, 1);
  EXPECT_EQ(field->m_DefaultContent, (std::vector<std::string>{"HOME TEAM", "VISITORS"}));
  EXPECT_EQ(field->m_nAutoFollow, 40);
  EXPECT_EQ(field->m_nInputLanguage, 0x40Cu);
  ASSERT_NE(field->DefaultStyle(), nullptr);
  EXPECT_STREQ(field->DefaultStyle()->m_Font.lfFaceName, "Liberation Serif");
  EXPECT_EQ(field->DefaultStyle()->m_Font.lfHeight, -37);

  // The bar shows the read field's lines and auto follow when the caret enters it.
  ASSERT_NE(canvas->SelectFirstTemplateRegion(read), nullptr);
  EXPECT_EQ(model.DefaultLines(), (std::vector<std::string>{"HOME TEAM", "VISITORS"}));
  EXPECT_TRUE(model.Controls().autoFollow);
  EXPECT_EQ(model.Controls().autoFollowAmount, 40);
  EXPECT_EQ(model.LanguageLabel(), "FR");
  model.OnLanguage();
  EXPECT_EQ(model.LanguageLabel(), "...") << "a second press on the same layout clears the field's language";
  EXPECT_EQ(field->m_nInputLanguage, 0u);
}

TEST_F(TemplateBarProgramTest, TheUpdateWindowFillsTwoWindowsAndA3DTemplate) {
  CWindow2D* first = AddWindow("Home", {{"Team", 1}});
  CWindow2D* second = AddWindow("Away", {{"Score", 2}});
  C3DTemplate* characters = Add3DTemplate("Clock");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  MainWindow* main = m_shell->GetMainWindow();
  ASSERT_TRUE(SceneHasTemplateFields(*main));
  main->Commands().Execute(kTemplateUpdateCommand);
  TemplateUpdateForm* form = GetTemplateUpdateForm();
  ASSERT_NE(form, nullptr) << "the window command opens the view";
  ASSERT_EQ(form->Model().FieldCount(), 3);
  EXPECT_EQ(form->NameLabel(0)->text(), "Team");
  EXPECT_EQ(form->NumberLabel(1)->text(), "2");
  EXPECT_EQ(form->NameLabel(2)->text(), "Clock");
  EXPECT_FALSE(form->Edit(3)->isEnabled()) << "unused rows are read-only and disabled";

  const std::pair<int, std::u16string> typed[] = {
      {0, u"Lions"}, {1, u"3\x04" u"2"}, {2, u"12:00"}};
  for (const auto& [row, text] : typed) {
    CVelmarRichEdit* edit = form->Edit(row);
    edit->setFocus();
    edit->selectAll();
    edit->insertPlainText(QString::fromStdU16String(text));
  }
  form->ApplyButton()->click();
  EXPECT_EQ(Field(first, 1)->GetText(), u"Lions");
  EXPECT_EQ(Field(second, 1)->GetText(), u"3\r2") << "the row break comes back as a new row";
  EXPECT_EQ(characters->GetTextBstr(false), u"12:00");

  // A view too small for its rows hides the buttons and scrolls itself; a large one shows them.
  ASSERT_TRUE(form->isVisible());
  form->resize(140, 120);
  EXPECT_FALSE(form->ApplyButton()->isVisibleTo(form));
  EXPECT_FALSE(form->OkButton()->isVisibleTo(form));
  EXPECT_EQ(form->ViewArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  form->resize(1200, 1000);
  EXPECT_TRUE(form->ApplyButton()->isVisibleTo(form));
  EXPECT_TRUE(form->CancelButton()->isVisibleTo(form));
  EXPECT_EQ(form->ViewArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  form->CancelButton()->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GetTemplateUpdateForm(), nullptr) << "Cancel closes the view";
}

// "DB Link..." of the bar opens the link dialog in template mode on the field under the caret: "&Apply"
// gives the field its link, the template arrows step to the next field and show its number and link,
// and OK gives that field the link shown.
TEST_F(TemplateBarProgramTest, TheLinkDialogOfTheBarAppliesAndStepsThroughTheFields) {
  const std::string file = (m_folder.Path() / "scores.db").string();
  {
    odbc::Connection db;
    db.Open(ConnectTextForFile(file));
    db.Execute("CREATE TABLE \"Teams\" (\"Name\" VARCHAR(40), \"Goals\" INTEGER)");
  }
  std::string error;
  ASSERT_TRUE(RegisterDataSource("Scores", file, &error)) << error;
  CWindow2D* window = AddWindow("Score", {{"Home", 1}, {"Away", 2}});
  ASSERT_NE(window, nullptr);
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas->SelectFirstTemplateRegion(window), nullptr);
  canvas->OnCmdMsg(33232, CN_COMMAND, nullptr);  // "Template Properties"
  TemplateBarWindow* bar = GetTemplateBarWindow();
  ASSERT_NE(bar, nullptr);
  QPushButton* open = nullptr;
  for (QPushButton* button : bar->findChildren<QPushButton*>())
    if (button->text() == "DB Link...") open = button;
  ASSERT_NE(open, nullptr);

  struct Seen {
    bool templateMode = false;
    QString first, second;
  } seen;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<DBLinkWindow*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    seen.templateMode = dialog->ApplyButton()->isVisibleTo(dialog) && dialog->NextButton()->isVisibleTo(dialog);
    seen.first = dialog->TemplateEdit()->text();
    dialog->SourceBox()->setCurrentIndex(dialog->SourceBox()->findText("Scores"));
    dialog->TableBox()->setCurrentIndex(dialog->TableBox()->findText("Teams"));
    dialog->FieldBox()->setCurrentIndex(dialog->FieldBox()->findText("Name"));
    dialog->RecordEdit()->setText("3");
    dialog->EnableBox()->setChecked(true);
    dialog->ApplyButton()->click();
    dialog->NextButton()->click();
    seen.second = dialog->TemplateEdit()->text();
    dialog->FieldBox()->setCurrentIndex(dialog->FieldBox()->findText("Goals"));
    dialog->RecordEdit()->setText("5");
    dialog->EnableBox()->setChecked(true);
    dialog->accept();
  });
  open->click();
  EXPECT_TRUE(seen.templateMode) << "the bar opens the dialog with its template controls";
  EXPECT_EQ(seen.first, "1");
  EXPECT_EQ(seen.second, "2") << "the arrow steps to the next field";

  const CLegacyRowBased::DBLink& home = Field(window, 1)->m_DBLink;
  EXPECT_EQ(home.dataSource, "Scores");
  EXPECT_EQ(home.table, "Teams");
  EXPECT_EQ(home.field, "Name");
  EXPECT_EQ(home.recordNumber, 3);
  EXPECT_EQ(home.settings & 0xFF, 1);
  const CLegacyRowBased::DBLink& away = Field(window, 2)->m_DBLink;
  EXPECT_EQ(away.field, "Goals") << "OK gives the field stepped to its link";
  EXPECT_EQ(away.recordNumber, 5);
  EXPECT_EQ(away.settings & 0xFF, 1);
  EXPECT_EQ(bar->Model().Controls().name, "Away");
  EXPECT_TRUE(bar->Model().LinkChecked());
}

// The styles a browser would hold: one with the hot key "Alt + Shift + 2".
class HotKeyStyles : public IFontStyleSource {
public:
  bool FindByHotKey(const std::string& hotKey, FontStyleMatch& out) override {
    asked.push_back(hotKey);
    if (hotKey != "Alt + Shift + 2") return false;
    out.font.lfHeight = -33;
    return true;
  }
  bool FindByName(const std::string&, FontStyleMatch&) override { return false; }
  std::vector<std::string> asked;
};

TEST_F(TemplateBarProgramTest, DropsHotKeysAndTheMorventSampleReachTheBar) {
  CWindow2D* window = AddWindow("Title", {{"Line", 1}});
  ASSERT_NE(window, nullptr);
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas->SelectFirstTemplateRegion(window), nullptr);
  TemplateBarWindow* bar = GetTemplateBarWindow();
  ASSERT_NE(bar, nullptr);
  const ReceiverId receiver = GetTemplateBarReceiver();
  ASSERT_NE(receiver, 0u);

  // A picture dropped on the bar asks stretch or centre; the answer (1133) makes it the window's
  // background.
  const std::string path = (m_folder.Path() / "logo.png").string();
  QImage image(32, 24, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  const CTemplateBarDialog::DroppedPicture picture{path, false};
  EXPECT_EQ(m_hub->Send(receiver, CTemplateBarDialog::kMsgBrowserDrop, CTemplateBarDialog::kDropPicture,
                        LPARAM(&picture)),
            1);
  EXPECT_TRUE(bar->Model().HasPendingPicture());
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  m_hub->Send(receiver, CTemplateBarDialog::kMsgStretchOrCentre, 1, 0);
  auto* shown = dynamic_cast<C2DObjectPrimitive*>(window->GetBackgroundObject());
  ASSERT_NE(shown, nullptr) << "the dropped picture is the window's background";
  EXPECT_EQ(bar->Model().Preview().kind, CTemplateBarDialog::BackgroundPreview::kImage);
  EXPECT_FALSE(bar->BackgroundPreview()->pixmap().isNull());

  // A still the server cannot give is not taken (no server listens here).
  const CTemplateBarDialog::DroppedPicture still{"Missing still", true};
  EXPECT_EQ(m_hub->Send(receiver, CTemplateBarDialog::kMsgBrowserDrop, CTemplateBarDialog::kDropPicture,
                        LPARAM(&still)),
            0);
  EXPECT_FALSE(bar->Model().HasPendingPicture());

  // Alt + Shift + 2 typed in the bar applies that style's font, and the field takes it.
  IFontStyleSource* before = GetFontStyleSource();
  HotKeyStyles styles;
  SetFontStyleSource(&styles);
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_At, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("@"));
  QApplication::sendEvent(bar, &typed);
  QKeyEvent unknown(QEvent::KeyPress, Qt::Key_5, Qt::AltModifier, QStringLiteral("5"));
  QApplication::sendEvent(bar, &unknown);
  SetFontStyleSource(before);
  EXPECT_EQ(styles.asked, (std::vector<std::string>{"Alt + Shift + 2", "Alt + 5"}));
  EXPECT_EQ(bar->Model().Controls().font.lfHeight, -33);
  EXPECT_EQ(bar->Model().Settings().font.lfHeight, -33) << "the hot key's font is committed";

  // The Morvent translation's font set reaches the bar's sample, and its end clears it.
  ASSERT_TRUE(CMfcglView::s_setTemplateSampleFont) << "the bar installs the canvas's sample hook";
  CMorventFontSet set;
  CMfcglView::s_setTemplateSampleFont(&set);
  EXPECT_EQ(bar->Model().GetSampleFont(), &set.Fonts());
  CMfcglView::s_setTemplateSampleFont(nullptr);
  EXPECT_EQ(bar->Model().GetSampleFont(), nullptr);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// Set Current Color/Font in a template field sends the bar its refresh: the bar shows the field as the
// field holds it again, over what the bar held but had not sent.
TEST_F(TemplateBarProgramTest, SetColorFontInAFieldRefreshesTheBar) {
  CWindow2D* window = AddWindow("Score", {{"Home", 1}});
  ASSERT_NE(window, nullptr);
  TemplateBarWindow* bar = GetTemplateBarWindow();
  ASSERT_NE(bar, nullptr);
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas->SelectFirstTemplateRegion(window), nullptr);
  ASSERT_TRUE(window->Engine().DLObject().InTemplate());
  const int32_t held = Field(window, 1)->m_Settings.m_Priority;
  bar->Model().Controls().priority = held + 7;
  canvas->OnCmdMsg(CMfcglView::kCmdSetColorFont, CN_COMMAND, nullptr);
  EXPECT_EQ(bar->Model().Controls().priority, held);
  EXPECT_EQ(bar->Model().Controls().name, "Home");
}

// Tools, Background, Solid/Ramp Color on the window under the bar: the bar's preview shows the
// background as it draws, its alpha over black and a ramp's side anchors with it.
TEST_F(TemplateBarProgramTest, ThePreviewDrawsTheWindowsBackground) {
  CWindow2D* window = AddWindow("Score", {{"Home", 1}});
  ASSERT_NE(window, nullptr);
  TemplateBarWindow* bar = GetTemplateBarWindow();
  ASSERT_NE(bar, nullptr);
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas->SelectFirstTemplateRegion(window), nullptr);
  canvas->OnCmdMsg(33232, CN_COMMAND, nullptr);
  ASSERT_TRUE(IsTemplateBarShown());
  MainWindow* main = m_shell->GetMainWindow();
  CColorDlg* state = main->ColorDialogState();
  ASSERT_NE(state, nullptr);

  AnchorInformation blue;
  for (int corner : {0, 3, 6, 9}) blue.m_Anchors[corner] = Anchor{RGB(0, 0, 255), 255, 0.f, 0, 1, {}};
  struct Sample {
    double x;  // along the preview's width
    QColor colour;
  };
  struct Case {
    const char* what;
    std::function<void()> choose;
    int32_t mode;
    std::vector<Sample> samples;
  } cases[] = {
      {"solid red, half transparent",
       [&] {
         state->SetColorOrRamp(RGB(255, 0, 0), 255, nullptr);
         state->EditTransparency(50);
       },
       0,
       {{0.1, QColor(128, 0, 0)}, {0.9, QColor(128, 0, 0)}}},
      {"blue corners split by a red column",
       [&] {
         state->SetColorOrRamp(RGB(0, 0, 255), 255, &blue);
         ASSERT_TRUE(state->AddColumnPairA(0.5f, RGB(255, 0, 0), 255, false, RGB(255, 0, 0), 255, false));
         ASSERT_EQ(state->nDrawCase, dcVertical);
       },
       1,
       {{0.0, QColor(0, 0, 255)}, {0.25, QColor(128, 0, 128)}, {0.5, QColor(255, 0, 0)}, {1.0, QColor(0, 0, 255)}}},
  };
  for (const Case& c : cases) {
    main->Commands().Execute(33258);
    c.choose();
    main->ColorDialog()->onApply();
    main->ColorDialog()->hide();
    auto* background = dynamic_cast<CBackground*>(window->GetBackgroundObject());
    ASSERT_NE(background, nullptr) << c.what;
    ASSERT_EQ(background->mode, c.mode) << c.what;
    const int32_t kind = background->drawingKind;
    // The caret coming back to the field brings the bar up to date.
    ASSERT_NE(canvas->SelectFirstTemplateRegion(window), nullptr);
    const QImage shown = bar->BackgroundPreview()->pixmap().toImage();
    ASSERT_FALSE(shown.isNull()) << c.what;
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
      shown.save(QString("%1/template-bar-preview-%2.png").arg(keep).arg(c.mode));
    EXPECT_EQ(background->drawingKind, kind) << "the preview is not one of the window's draws";
    const int y = shown.height() / 2;
    for (const Sample& sample : c.samples) {
      const int x = std::clamp(int(sample.x * shown.width()), 0, shown.width() - 1);
      const QColor got = shown.pixelColor(x, y);
      const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
      EXPECT_TRUE(near(got.red(), sample.colour.red()) && near(got.green(), sample.colour.green()) &&
                  near(got.blue(), sample.colour.blue()) && got.alpha() == 255)
          << c.what << " at " << sample.x << ": " << got.name().toStdString() << " for "
          << sample.colour.name().toStdString() << " (" << shown.width() << "x" << shown.height() << ")";
    }
  }
}

}  // namespace
}  // namespace kesto
