/*
 * Exercises the preference pages mostly as plain objects, without widgets: a test opens a page on
 * the frame or the preferences, changes its public values, calls Save and reads the result back
 * from where it was stored. Effects beyond the stored values go through one shared set of
 * callbacks, which tests fill with lambdas over their own locals, and questions to the user go to
 * a scripted prompt. Two tests build the whole sheet and work its real controls. The data-source
 * tests add real ODBC files, whose folder is fixed for the process, so the files are renewed for
 * each test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <fstream>

#include "app/MainFrame.h"
#include "app/PreferencePages.h"
#include "app/Preferences.h"
#include "app/tests/OffscreenApplication.h"
#include "app/tests/TestSupport.h"
#include "app/ui/PreferencesDlg.h"
#include "assets_db/DataSources.h"
#include "assets_db/odbc/Installer.h"
#include "assets_db/tests/OdbcSystemFolder.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The tests' system data sources lie in the process's folder, named before the first test runs.
const auto* const kOdbcSystemFolder = ::testing::AddGlobalTestEnvironment(new testing::OdbcSystemFolderEnvironment);

class PreferencePagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The prompt is installed before the frame is created, so a question asked during creation is
    // recorded instead of shown. It is lent as a pointer and taken out again in TearDown.
    SetPrompt(&m_prompt);
    m_frame = std::make_unique<CMainFrame>(m_folder.Path().string(), m_folder.Path() / "files");
    ASSERT_TRUE(m_frame->OnCreate(&m_host, false));
    // The callbacks are global and capture locals of a test by reference. They are cleared before
    // and after each test so that none is called once its locals are gone.
    GetPreferencePageServices() = {};
    // unixODBC keeps the system folder it read first for the whole process: one folder per process,
    // its files written afresh for every test.
    m_odbc = testing::OdbcSystemFolder();
    // Removing a file that does not exist is no error, but copy_file throws when its target
    // exists, so odbcinst.ini has to go before it is copied again.
    for (const char* file : {"odbc.ini", "user.ini", "odbcinst.ini", "assets.db"}) fs::remove(m_odbc / file);
    fs::copy_file("/etc/odbcinst.ini", m_odbc / "odbcinst.ini");
    ::setenv("ODBCINI", (m_odbc / "user.ini").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ODBCINI");
    // With an error code the removal does not throw, so the callbacks and the prompt below are
    // still reset when a file cannot be deleted.
    std::error_code error;
    for (const char* file : {"odbc.ini", "user.ini", "assets.db"}) fs::remove(m_odbc / file, error);
    GetPreferencePageServices() = {};
    SetPrompt(nullptr);
  }
  CPreferences& Prefs() { return *m_frame->GetPreferences(); }

  // Members are destroyed in reverse order, so the frame goes before the prompt, the host and the
  // folder it was given.
  testing::ConfigFolder m_folder;
  testing::FakeFrameHost m_host;
  ScriptedPrompt m_prompt;
  std::unique_ptr<CMainFrame> m_frame;
  fs::path m_odbc;
};

TEST_F(PreferencePagesTest, AnimationLengthIsLimitedToThirtyMinutes) {
  ASSERT_NEAR(m_frame->GetFramesPerSecond(), 29.97, 1e-3);
  // The rate is rounded to whole frames: 29.97 counts as 30, and 30 x 60 x 30 = 54000. At 25 it is
  // 25 x 1800 = 45000.
  EXPECT_EQ(AnimPrefsPg::LengthLimit(29.97), 54000);
  EXPECT_EQ(AnimPrefsPg::LengthLimit(25.0), 45000);
  {
    AnimPrefsPg page(m_frame.get());
    page.OnInitDialog();
    // The control shows the number of the last frame counted from 0, so it is one less than the
    // stored length.
    EXPECT_EQ(page.lengthValue, m_frame->GetDefaultAnimLength() - 1);
    page.lengthValue = 53999;  // the last frame of 30 minutes
    page.Save();
    EXPECT_TRUE(m_prompt.Asked().empty());
    EXPECT_EQ(m_frame->GetDefaultAnimLength(), 54000);
  }
  AnimPrefsPg page(m_frame.get());
  page.OnInitDialog();
  // Last frame 54000 means 54001 frames, one over the limit, so Save asks and stores 54000
  // instead.
  page.lengthValue = 54000;
  page.autoplay = true;
  page.Save();
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Maximum animation length is 30 minutes");
  EXPECT_EQ(page.lengthValue, 54000);  // the control shows the limit
  EXPECT_EQ(m_frame->GetDefaultAnimLength(), 54000);
  // The other values are still saved.
  EXPECT_EQ(m_frame->GetAutoplayOnRead(), 1);
}

TEST_F(PreferencePagesTest, RenderingModeNamesAndTheGlobalMode) {
  int global = 3;
  PreferencePageServices& s = GetPreferencePageServices();
  s.getRenderMode = [&] { return global; };
  s.setRenderMode = [&](int mode) { global = mode; };
  AnimPrefsPg page(m_frame.get());
  page.OnInitDialog();
  ASSERT_EQ(page.renderModes.size(), 3u);
  // The position in the list is not the mode's value: the third entry, at position 2, stands for
  // mode 4.
  EXPECT_EQ(page.renderModes[2], (std::pair<std::string, int>{"Fast/Fix Key", 4}));
  // A stored 3 reads as "Normal".
  ASSERT_GE(page.renderModeIndex, 0);
  EXPECT_EQ(page.renderModes[size_t(page.renderModeIndex)].first, "Normal");
  page.OnRenderModeChanged(1);
  // The new mode reaches the global setting at once; no Save is needed.
  EXPECT_EQ(global, 1);
  EXPECT_EQ(page.renderModes[size_t(page.renderModeIndex)].first, "Fast");
  // Without a main frame the controls run at 30 frames per second and nothing is saved.
  AnimPrefsPg alone(nullptr);
  alone.OnInitDialog();
  EXPECT_EQ(alone.lengthRate, 30.0);
  EXPECT_FALSE(alone.streamEnabled);
  // There is nothing to compare afterwards: the call only has to get through with a null frame.
  alone.Save();
}

TEST_F(PreferencePagesTest, TrueThreeDOrderingAsksFirst) {
  AnimPrefsPg page(m_frame.get());
  page.OnInitDialog();
  // Answers are given before the question is asked. Cancel must leave the option off and OK turn
  // it on, and only Save carries it to the frame.
  m_prompt.Answer(IDCANCEL);
  EXPECT_FALSE(page.OnTrue3DOrdering(true));
  EXPECT_FALSE(page.true3D);
  m_prompt.Answer(IDOK);
  EXPECT_TRUE(page.OnTrue3DOrdering(true));
  page.Save();
  EXPECT_EQ(m_frame->GetTrue3DOrdering(), 1);
}

TEST_F(PreferencePagesTest, ComplexScriptingCouplesItsTwoOptions) {
  std::map<std::string, int> switches;
  GetPreferencePageServices().setEngineSwitch = [&](const std::string& name, int value) { switches[name] = value; };
  DisplayPrefsPg page(&Prefs());
  page.OnInitDialog();
  EXPECT_FALSE(page.rtlEnabled);
  page.OnComplexScripting(true);
  EXPECT_TRUE(page.rtlEnabled && page.digitEnabled);
  // The choice is made while the option is enabled. Switching complex scripting off only disables
  // it, so after switching back on the saved value is still 1.
  page.digitSubstitution = true;
  page.OnComplexScripting(false);
  EXPECT_FALSE(page.rtlEnabled || page.digitEnabled);
  page.OnComplexScripting(true);
  ASSERT_TRUE(page.Save());
  EXPECT_EQ(Prefs().GetInt("COMPLEX SCRIPTING"), 1);
  EXPECT_EQ(Prefs().GetInt("DIGIT SUBSTITUTION"), 1);
  // Reading a name that was never sent would insert 0 into the map, so the 1 shows that Save
  // passed the switch on.
  EXPECT_EQ(switches["COMPLEX SCRIPTING"], 1);
  EXPECT_EQ(switches["DIGIT SUBSTITUTION"], 1);
  EXPECT_EQ(switches["CURSORSHAPE"], Prefs().GetInt("CURSORSHAPE"));
}

TEST_F(PreferencePagesTest, ReadNextRangeIsTheLoadersRange) {
  struct Case {
    long long value;
    // The cases sit on both sides of each limit: 0 and 10000000 are taken, -1 and 10000001
    // refused. Save and Validate must agree, where a value from Validate means a refusal.
    bool taken;
  } cases[] = {{-1, false}, {0, true}, {10000000, true}, {10000001, false}, {99999999, false}};
  for (const Case& c : cases) {
    DisplayPrefsPg page(&Prefs());
    page.readNextRange = c.value;
    EXPECT_EQ(page.Save(), c.taken) << c.value;
    EXPECT_EQ(page.Validate().has_value(), !c.taken) << c.value;
  }
}

TEST_F(PreferencePagesTest, ReadNextRangeTakenIsKeptAcrossLoads) {
  for (int value : {0, 10000000}) {
    DisplayPrefsPg page(&Prefs());
    page.readNextRange = value;
    ASSERT_TRUE(page.Save());
    ASSERT_TRUE(Prefs().Serialize(false));
    // A second object loads what the first one wrote: Serialize(false) stores and Serialize(true)
    // reads. Checking Prefs() itself would only show the value in memory.
    CPreferences next;
    next.Serialize(true);
    EXPECT_EQ(next.GetInt("READNEXTRANGE"), value);
  }
  DisplayPrefsPg page(&Prefs());
  page.readNextRange = 10000001;
  ASSERT_TRUE(page.Validate().has_value());
  EXPECT_EQ(*page.Validate(), "Please enter an integer between 0 and 10000000.");
}

TEST_F(PreferencePagesTest, TabWidthChangeReachesTheDocumentAndWidescreenEnablesTheTitle) {
  std::vector<int> applied;
  bool widescreen = false;
  PreferencePageServices& s = GetPreferencePageServices();
  s.applyGlobalTabSpacing = [&](int spacing) { applied.push_back(spacing); };
  s.canvasIsWidescreen = [&] { return widescreen; };
  DisplayPrefsPg page(&Prefs());
  // The page asks for the canvas format each time it becomes active, so changing the flag between
  // two calls is enough to enable the title option.
  page.OnSetActive();
  EXPECT_FALSE(page.title4x3Enabled);
  widescreen = true;
  page.OnSetActive();
  EXPECT_TRUE(page.title4x3Enabled);
  ASSERT_TRUE(page.Save());
  EXPECT_TRUE(applied.empty());  // unchanged width
  page.tabWidth = 250;
  ASSERT_TRUE(page.Save());
  EXPECT_EQ(applied, std::vector<int>{250});
  // A page without preferences starts with its fixed values and saves nothing.
  DisplayPrefsPg fixed(nullptr);
  EXPECT_TRUE(fixed.safeTitle && fixed.showCursor && fixed.textFrames && fixed.msgTracksSwap);
  EXPECT_FALSE(fixed.viewportLabels || fixed.disableUndo);
  EXPECT_EQ(fixed.tabWidth, 100);
  EXPECT_TRUE(fixed.Save());
}

TEST_F(PreferencePagesTest, AlignmentApplyRedrawsTheGridWithoutClosingTheSheet) {
  // Qt needs its application object before the first widget is made.
  testing::Application();
  int redraws = 0;
  GetPreferencePageServices().invalidateCanvas = [&] { ++redraws; };
  PreferencesDlg sheet(&Prefs(), m_frame.get());
  const QStringList captions = {"CG Preferences", "Spelling", "Paths",   "Animation Settings",
                                "Browser",        "Alignment", "Windows", "Coordinate System"};
  ASSERT_EQ(sheet.Pages()->count(), captions.size());
  for (int i = 0; i < captions.size(); ++i) EXPECT_EQ(sheet.Pages()->tabText(i), captions[i]);
  sheet.show();
  auto* apply = sheet.findChild<QPushButton*>("AlignmentApply");
  ASSERT_NE(apply, nullptr);
  sheet.Pages()->setCurrentIndex(5);
  const QList<QCheckBox*> boxes = sheet.Page(5)->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 4);
  boxes[0]->setChecked(true);  // snap X
  apply->click();
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(Prefs().GetInt("ALIGNMENTGRIDSNAPTOX"), 1);
  // Apply stores the whole page, so the untouched spacing is written too, with its starting value
  // of 10.
  EXPECT_EQ(Prefs().GetInt("ALIGNMENTGRIDXSPACING"), 10);

  // A refused read-next range keeps the sheet open on its page.
  sheet.Pages()->setCurrentIndex(6);
  // The field lies on the first page while the seventh is showing. The refusal must therefore also
  // bring page 0 forward, so that the user sees the value in question.
  sheet.findChild<QLineEdit*>("ReadNextRange")->setText("99999999");
  sheet.accept();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.Pages()->currentIndex(), 0);
  ASSERT_FALSE(m_prompt.Asked().empty());
  EXPECT_EQ(m_prompt.Asked().back().text, "Please enter an integer between 0 and 10000000.");
  sheet.findChild<QLineEdit*>("ReadNextRange")->setText("25");
  sheet.accept();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(Prefs().GetInt("READNEXTRANGE"), 25);
}

TEST_F(PreferencePagesTest, WindowsPageWritesItsChecks) {
  int copies = 0;
  GetPreferencePageServices().copyBasicWindowFlags = [&] { ++copies; };
  BasicWin page(&Prefs());
  page.Set("SCENEGRAPH", true);
  page.Set("NUMBERPAD ENTRY", true);
  page.statusBarOption = 2;
  page.Save();
  EXPECT_EQ(Prefs().GetInt("SCENEGRAPH"), 1);
  EXPECT_EQ(Prefs().GetInt("NUMBERPAD ENTRY"), 1);
  EXPECT_EQ(Prefs().GetInt("STATUS BAR OPTIONS"), 2);
  // The flags are copied once for the whole Save, not once for each changed check.
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(BasicWin::Checks().size(), 16u);
}

TEST_F(PreferencePagesTest, SpellingAndPathsPagesKeepTheirValues) {
  fs::create_directories(m_folder.Path() / "dict");
  for (const char* file : {"de_DE.aff", "de_DE.dic", "en_GB.aff", "en_GB.dic", "fr_FR.dic"})
    std::ofstream(m_folder.Path() / "dict" / file) << "x";
  // A language needs both its .aff and its .dic file: fr_FR has only the .dic and is left out.
  EXPECT_EQ(SpellingPrefsPg::Languages((m_folder.Path() / "dict").string()), (std::vector<std::string>{"de_DE", "en_GB"}));
  {
    SpellingPrefsPg page(&Prefs());
    EXPECT_EQ(page.language, "en_US");
    page.folder = (m_folder.Path() / "dict").string();
    page.language = "de_DE";
    page.Save();
  }
  SpellingPrefsPg again(&Prefs());
  EXPECT_EQ(again.language, "de_DE");

  PathsPrefsPg paths(&Prefs());
  ASSERT_FALSE(paths.rows.empty());
  EXPECT_EQ(paths.rows[0].type, CPreferences::AssetTypes()[0]);
  paths.rows[0].folder = "/srv/messages";
  paths.rows[0].enabled = true;
  paths.Save();
  EXPECT_EQ(Prefs().GetCustomPath(paths.rows[0].type), "/srv/messages");
  EXPECT_TRUE(Prefs().IsCustomPathEnabled(paths.rows[0].type));
}

// The data-source page over real unixODBC files in the test's folder and the SQLite driver.
class DataSourcePageTest : public PreferencePagesTest {
protected:
  void SetUp() override {
    PreferencePagesTest::SetUp();
    // Written after the base SetUp, which deletes odbc.ini. "Shared" is thus the one source the
    // page finds at first.
    std::ofstream(m_odbc / "odbc.ini") << "[Shared]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n";
  }
};

TEST_F(DataSourcePageTest, ListsAndAddsASqliteSource) {
  DSNPrefsPg page(&Prefs());
  ASSERT_EQ(page.Sources().size(), 1u);
  EXPECT_EQ(page.Sources()[0].name, "Shared");
  // No row selected: the font source stays.
  page.SetFontSource();
  EXPECT_EQ(page.fontDsn, "Browser");

  const std::string file = (m_odbc / "assets.db").string();
  std::string error;
  ASSERT_TRUE(CreateBlankDatabase(file, &error)) << error;
  // The blanks around the name are trimmed, so " Studio " is stored as "Studio", and the new
  // source becomes the selected row.
  ASSERT_TRUE(page.AddDataSource(" Studio ", file));
  ASSERT_EQ(page.Sources().size(), 2u);
  // Checked before the casts below, since a selection of -1 would turn into a huge index.
  ASSERT_GE(page.selected, 0);
  EXPECT_EQ(page.Sources()[size_t(page.selected)].name, "Studio");
  EXPECT_EQ(page.Sources()[size_t(page.selected)].driver, kSqliteDriverName);
  std::string path;
  EXPECT_TRUE(GetDSNDatabasePath("Studio", path));
  EXPECT_EQ(path, file);
  page.SetMessageSource();
  EXPECT_EQ(Prefs().GetString("MESSDSN"), "Studio");

  // A missing file is refused with the installer's text.
  std::string message;
  EXPECT_FALSE(page.AddDataSource("Other", (m_odbc / "none.db").string(), &message));
  EXPECT_EQ(message, std::string("Cannot configure data source!\n") + kFileNotFoundText);
  EXPECT_FALSE(page.AddDataSource("Bad;Name", file, &message));

  // The two refused additions left the selection on "Studio", so that is the source deleted and
  // "Shared" remains.
  EXPECT_TRUE(page.DeleteSelected());
  EXPECT_EQ(page.Sources().size(), 1u);
  EXPECT_FALSE(odbc::DataSourceExists("Studio", odbc::DsnScope::User));
}

TEST_F(DataSourcePageTest, SheetPageShowsTheSourcesAndFlags) {
  testing::Application();
  // Set before the sheet is built, because the check box is expected to show the stored value
  // without further action.
  Prefs().SetInt("AUTOBROWSERSAVE", 1);
  PreferencesDlg sheet(&Prefs(), m_frame.get());
  auto* list = sheet.findChild<QTreeWidget*>("DataSources");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Shared");
  list->setCurrentItem(list->topLevelItem(0));
  for (QPushButton* b : sheet.Page(4)->findChildren<QPushButton*>()) {
    // The button's text contains the & that marks its shortcut key, so the comparison has to
    // include it.
    if (b->text() == "Set &Font Source") b->click();
  }
  EXPECT_EQ(sheet.findChild<QLabel*>("FontSource")->text(), "Shared");
  // The click stores the source at once; the sheet is neither applied nor accepted.
  EXPECT_EQ(Prefs().GetString("FONTDSN"), "Shared");
  bool saveChecked = false;
  for (QCheckBox* b : sheet.Page(4)->findChildren<QCheckBox*>()) {
    if (b->text() == "File &Save adds to browser") saveChecked = b->isChecked();
  }
  EXPECT_TRUE(saveChecked);
}

}  // namespace
}  // namespace kesto
