// "Select Data Source" over fixture sources: only browser databases are listed, sorted by name with the
// first selected; the set buttons take the selected name; OK from the frame's command switches the
// window's sources.
#include "browser/ui/DataSourceSelectDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "assets_db/DataSources.h"
#include "assets_db/odbc/Installer.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Registers three data sources for each test: two blank browser databases and one whose file is
// plain text. Zulu is added before Fonts, so a list in order of registration would fail the
// sorting checks.
class DataSourceSelectTest : public testing::BrowserScratchTest {
protected:
  void SetUp() override {
    BrowserScratchTest::SetUp();
    for (const char* name : {"Zulu", "Fonts"}) AddBlankSource(name);
    // A source whose file is no browser database.
    const std::string other = (m_folder / "other.db").string();
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the source is registered.
    std::ofstream(other) << "not a database";
    std::string error;
    ASSERT_TRUE(odbc::WriteDataSource("Other", kSqliteDriverName, {{"Database", other}}, &error)) << error;
  }

};

TEST_F(DataSourceSelectTest, ListsBrowserDatabasesAndSetsTheSelectedSource) {
  DataSourceSelectDialog dialog("Fonts", "Fonts");
  QTreeWidget* list = dialog.List();
  // Asserted rather than expected, because the next lines use rows 0 and 1 without testing them
  // for null.
  ASSERT_EQ(list->topLevelItemCount(), 2) << "the foreign file is left out";
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Fonts");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "Zulu");
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  list->setCurrentItem(list->topLevelItem(1));
  dialog.SetMessageSource();
  std::string font, message;
  dialog.GetSources(font, message);
  EXPECT_EQ(font, "Fonts");
  EXPECT_EQ(message, "Zulu");
}

TEST_F(DataSourceSelectTest, DeleteRefusesTheDefaultAndSourcesInUseAndAsksBeforeTheFile) {
  std::string error;
  // Browser sorts ahead of the fixture's two, which gives the rows the test relies on: 0 Browser,
  // 1 Fonts, 2 Zulu.
  ASSERT_TRUE(CreateBlankDatabase((m_folder / "Browser.db").string(), &error)) << error;
  ASSERT_TRUE(RegisterDataSource("Browser", (m_folder / "Browser.db").string(), &error)) << error;
  DataSourceSelectDialog dialog("Fonts", "Fonts");
  QTreeWidget* list = dialog.List();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  list->setCurrentItem(list->topLevelItem(0));  // Browser
  EXPECT_EQ(dialog.DeleteSelectedDataSource(), -1);
  EXPECT_EQ(m_prompt.Asked().back().text, "Cannot delete Browser data source");

  // Answered No: nothing changes.
  list->setCurrentItem(list->topLevelItem(2));  // Zulu
  // Answers are queued before the call, since the prompts come up inside it. With two prompts the
  // queue order is the order of the questions.
  m_prompt.Answer(IDNO);
  EXPECT_EQ(dialog.DeleteSelectedDataSource(), 2);
  EXPECT_EQ(list->topLevelItemCount(), 3);
  EXPECT_TRUE(odbc::DataSourceExists("Zulu", odbc::DsnScope::User));
  // Yes to the source, No to its file: the source goes, the file stays, the last row is selected.
  m_prompt.Answer(IDYES);
  m_prompt.Answer(IDNO);
  EXPECT_EQ(dialog.DeleteSelectedDataSource(), 2);
  EXPECT_EQ(m_prompt.Asked().back().caption, "Confirm File Deletion");
  EXPECT_FALSE(odbc::DataSourceExists("Zulu", odbc::DsnScope::User));
  EXPECT_TRUE(fs::exists(m_folder / "Zulu.db"));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // Row 2 is gone, so the selection moves up to row 1, the last one left.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
}

TEST_F(DataSourceSelectTest, TheFramesCommandSwitchesTheChosenSources) {
  QMdiArea area;
  area.resize(600, 500);
  BrowserDocHost host;
  // Both sources start as Fonts, so the move to Zulu is a real change; the frame ignores a choice
  // equal to its present source.
  host.fontPreference = [] { return std::string("Fonts"); };
  host.messagePreference = [] { return std::string("Fonts"); };
  QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host));
  ASSERT_NE(window, nullptr);
  auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
  // No frame host is passed, so the command is enabled by the source dialog that OpenBrowserWindow
  // fills in.
  ASSERT_TRUE(frame->CommandEnabled(kCmdSelectDatabase));
  // OnCommand blocks in the modal dialog, so the clicks are queued first and run from the dialog's
  // own event loop.
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<DataSourceSelectDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->List()->setCurrentItem(dialog->List()->topLevelItem(1));
    dialog->SetFontSource();
    dialog->SetMessageSource();
    dialog->accept();
  });
  ASSERT_TRUE(frame->OnCommand(kCmdSelectDatabase));
  EXPECT_EQ(frame->Document().GetFontDSN(), "Zulu");
  EXPECT_EQ(frame->Document().GetMessageDSN(), "Zulu");
  // Nothing in the dialog names a picture source: pictures follow the message source.
  EXPECT_EQ(frame->Document().GetBitmapDSN(), "Zulu");
}

}  // namespace
}  // namespace kesto
