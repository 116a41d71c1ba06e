// The running program's Quantel settings and export against a loopback FTP still store
// (python3-pyftpdlib): the server list kept, the canvas written as a ".vpb" picture on disk and sent
// as the store's next picture, with and without the local copy.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

#include "app/tests/RunningProgram.h"
#include "scene/SceneGraph.h"
#include "interchange/QuantelFTPFile.h"
#include "platform/Profile.h"
#include "platform/testing/FtpServer.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

// Drives the settings, export and import dialogs of the running program and checks what reaches
// the profile, the local disk and a loopback store. The dialogs are modal, so a case first gives
// WhenModalOpens the steps to run inside the dialog and then triggers the action, which returns
// once the dialog has closed. The store serves a folder on this disk, so the test prepares and
// reads its files directly. Files are read whole as bytes; one that cannot be opened reads as an
// empty string, so emptiness is checked before contents.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class QuantelExchangeProgram : public RunningProgramTest {
protected:
  // Finds an action by its object name. The main window exists only after StartProgram, and an
  // unknown name gives null, so callers check the result first.
  QAction* Action(const char* name) { return m_shell->GetMainWindow()->findChild<QAction*>(name); }
  // The name must belong to a line edit in this dialog, because the result is used without a
  // check.
  static void Type(QDialog* dialog, const char* name, const std::string& text) {
    dialog->findChild<QLineEdit*>(name)->setText(QString::fromStdString(text));
  }
  // Clicks the real button, so the dialog's own checks run and may keep it open.
  static void Ok(QDialog* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
  // The default text tells a missing key apart from one stored empty.
  static std::string Setting(const char* name) { return GetProfileString("Quantel", name, "(none)"); }
};

TEST_F(QuantelExchangeProgram, TheServerListIsKeptAndRewrittenWhole) {
  StartProgram("kesto-quantel-settings");
  QAction* settings = Action("QuantelInterface");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->text(), "&Quantel Interface");
  // Registered before the trigger below, which does not return until the dialog is closed.
  WhenModalOpens("QuantelConfig", [](QDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Configure Quantel Interface");
    for (const auto& [host, address] : {std::pair{"Studio", "127.0.0.1:2121"}, std::pair{"Backup", "10.0.0.2"}}) {
      Type(dialog, "HostName", host);
      Type(dialog, "IPAddress", address);
      // Each click adds the typed pair as a row; the edits keep their text, so the last pair typed
      // is also what they hold on OK.
      dialog->findChild<QPushButton*>("QuantelAdd")->click();
    }
    dialog->findChild<QCheckBox*>("EnableBrowser")->setChecked(true);
    Ok(dialog);
  });
  settings->trigger();
  // Rows are stored under two-digit numbers from 00 in list order, and the plain key without a
  // number holds the edit.
  EXPECT_EQ(Setting("Hostname00"), "Studio");
  EXPECT_EQ(Setting("IPAddress00"), "127.0.0.1:2121");
  EXPECT_EQ(Setting("Hostname01"), "Backup");
  EXPECT_EQ(Setting("Hostname"), "Backup") << "the edits";
  EXPECT_EQ(GetProfileInt("Quantel", "EnableBrowser", 0), 1);

  // Opened again it shows the list; the first row deleted, the second moves up.
  WhenModalOpens("QuantelConfig", [](QDialog* dialog) {
    auto* list = dialog->findChild<QTreeWidget*>("QuantelServers");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(0));
    // In a tree widget the current row and the selected rows are separate, so both are set before
    // deleting.
    list->topLevelItem(0)->setSelected(true);
    dialog->findChild<QPushButton*>("QuantelDelete")->click();
    EXPECT_EQ(list->topLevelItemCount(), 1);
    Ok(dialog);
  });
  settings->trigger();
  EXPECT_EQ(Setting("Hostname00"), "Backup");
  // With one row left, the keys numbered 01 have to be removed; left behind, they would come back
  // as a second server.
  EXPECT_EQ(Setting("Hostname01"), "(none)") << "every old row is gone";
  EXPECT_EQ(Setting("IPAddress01"), "(none)");
}

TEST_F(QuantelExchangeProgram, TheCanvasGoesToDiskAndToTheStore) {
  const fs::path root = m_folder.Path() / "store";
  // The folder stands for volume 0, the Location typed into the dialog below.
  fs::create_directories(root / "0 Main");
  FtpServer server(root);
  // Port 0 means that the server did not start, and the case is skipped rather than failed.
  if (server.Port() == 0) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  StartProgram("kesto-quantel-export");
  QAction* send = Action("ExportToQuantel");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->text(), "Export to Q&uantel");
  const fs::path local = m_folder.Path() / "out";
  fs::create_directories(local);
  const std::string address = "127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    bool keepLocal;
    const char* name;
    const char* remote;
  };
  // The first round sends 0.1.0 to an empty volume. The second finds that picture there and must
  // take the next number, 0.2.0, this time without the local copy.
  for (const Case& c : {Case{true, "Headline", "0.1.0"}, Case{false, "Weather map", "0.2.0"}}) {
    SCOPED_TRACE(c.name);
    bool shown = false;
    WhenModalOpens("QuantelExport", [&](QDialog* dialog) {
      shown = true;
      EXPECT_EQ(dialog->windowTitle(), "Quantel Export");
      dialog->findChild<QCheckBox*>("LocalSave")->setChecked(c.keepLocal);
      dialog->findChild<QCheckBox*>("FtpSave")->setChecked(true);
      // Typed without an extension; the export adds ".vpb", as the file read back below shows.
      Type(dialog, "File", (local / "still").string());
      Type(dialog, "Description", "Evening");
      Type(dialog, "PictureName", c.name);
      Type(dialog, "IPAddress", address);
      Type(dialog, "Username", server.User());
      Type(dialog, "Password", server.Password());
      Type(dialog, "Location", "0");
      Ok(dialog);
    });
    send->trigger();
    // If the dialog never opened, its steps would not have run, and the checks below would blame
    // the wrong thing.
    ASSERT_TRUE(shown);
    // No box is expected during an export; any that appeared is reported with its text.
    for (const auto& q : m_prompt.Asked()) ADD_FAILURE() << q.caption << ": " << q.text;
    const std::string sent = ReadAll(root / "0 Main" / (std::string(c.remote) + ".vpb"));
    ASSERT_FALSE(sent.empty()) << "the picture on the store";
    // The description and title travel in a separate ".hdr" file next to the picture.
    const QuantelHeaderInfo header = ReadQuantelHeader(ReadAll(root / "0 Main" / (std::string(c.remote) + ".hdr")));
    EXPECT_EQ(header.description, "Evening");
    EXPECT_EQ(header.title, c.name);
    EXPECT_EQ(m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(),
              "Animation exported to " + std::string(c.name) + "\n");
    if (c.keepLocal) {
      // Both files are compared byte for byte. The second round skips this, because a file left by
      // the first would still be there.
      EXPECT_EQ(ReadAll(local / "still.vpb"), sent) << "the same picture on disk";
    }
  }
  EXPECT_EQ(Setting("MessageNumber"), "Weather map");
  EXPECT_EQ(Setting("IPAddress"), address);
  EXPECT_EQ(Setting("Password"), "(none)") << "the password is never stored";

  // A name the store cannot take keeps the dialog open.
  WhenModalOpens("QuantelExport", [](QDialog* dialog) {
    // The colon is what is refused; the space in "Weather map" went through above.
    Type(dialog, "PictureName", "News: late");
    Ok(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // OK has left the dialog open, so it is closed here to let the trigger return.
    dialog->reject();
  });
  send->trigger();
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Invalid character in filename");

  // The picture sent comes back into the canvas as an image element.
  CSceneGraph* scene = Document().GetSceneGraph();
  // Counted beforehand, since the canvas may already hold elements; only the increase is checked.
  const size_t before = scene->GetNodeCount();
  bool imported = false;
  WhenModalOpens("QuantelImport", [&](QDialog* dialog) {
    dialog->findChild<QComboBox*>("HostName")->setCurrentText(QString::fromStdString(address));
    Type(dialog, "Username", server.User());
    Type(dialog, "Password", server.Password());
    // The click connects before it returns, so the next steps can use the volume list without
    // waiting.
    dialog->findChild<QPushButton*>("QuantelConnect")->click();
    dialog->findChild<QComboBox*>("Location")->setCurrentText("0 Main");
    dialog->findChild<QPushButton*>("ListNext")->click();
    auto* list = dialog->findChild<QTreeWidget*>("QuantelPictures");
    // One row for each of the two exports above.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(0));
    dialog->findChild<QPushButton*>("QuantelImportButton")->click();
    imported = !dialog->isVisible();
    // A failed import leaves the dialog open; without this the trigger would never return.
    if (!imported) dialog->reject();
  });
  Action("ImportFromQuantel")->trigger();
  EXPECT_TRUE(imported) << "the import closes the dialog";
  // Starts at 1 because entry 0 is the refused name from the export dialog.
  for (size_t i = 1; i < m_prompt.Asked().size(); ++i) ADD_FAILURE() << m_prompt.Asked()[i].caption << ": " << m_prompt.Asked()[i].text;
  EXPECT_EQ(scene->GetNodeCount(), before + 1);
}

TEST_F(QuantelExchangeProgram, TheImportDialogListsVolumesPagesThumbnailsAndKeepsItsSettings) {
  const fs::path root = m_folder.Path() / "store";
  fs::create_directories(root / "0 Main");
  const fs::path sport = root / "1 Sport";
  fs::create_directories(sport);
  // Five pictures at two to a page give more than one full page, so paging can be followed in both
  // directions.
  for (int i = 1; i <= 5; ++i) {
    QuantelHeaderInfo h;
    h.title = "Goal " + std::to_string(i);
    h.width = 720;
    h.height = 576;
    h.volume = 1;
    h.owner = "Sport desk";
    const std::string id = "1." + std::to_string(i) + ".0";
    // Header, picture and thumbnail share one id and differ only in extension. Each temporary
    // stream closes at the end of its statement, so the files are complete before the server
    // starts.
    std::ofstream(sport / (id + ".hdr"), std::ios::binary) << WriteQuantelHeader(h);
    std::ofstream(sport / (id + ".vpb"), std::ios::binary) << "picture";
    QImage thumbnail(100, 75, QImage::Format_RGB32);
    thumbnail.fill(QColor(0, 200, 0));
    thumbnail.save(QString::fromStdString((sport / (id + ".bmp")).string()), "BMP");
  }
  FtpServer server(root);
  if (server.Port() == 0) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  StartProgram("kesto-quantel-import");
  QAction* import = Action("ImportFromQuantel");
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->text(), "Import from &Quantel");
  const std::string address = "127.0.0.1:" + std::to_string(server.Port());
  bool shown = false;
  WhenModalOpens("QuantelImport", [&](QDialog* dialog) {
    shown = true;
    EXPECT_EQ(dialog->windowTitle(), "Quantel Import");
    auto* status = dialog->findChild<QLabel*>("Status");
    EXPECT_TRUE(dialog->findChild<QCheckBox*>("GenerateVolumeList")->isChecked()) << "no volume saved yet";
    dialog->findChild<QComboBox*>("HostName")->setCurrentText(QString::fromStdString(address));
    Type(dialog, "Username", server.User());
    Type(dialog, "Password", server.Password());
    dialog->findChild<QPushButton*>("QuantelConnect")->click();
    EXPECT_EQ(status->text().toStdString(), "Connected to " + address);
    auto* location = dialog->findChild<QComboBox*>("Location");
    ASSERT_EQ(location->count(), 2);
    EXPECT_EQ(location->itemText(1).toStdString(), "1 Sport");
    // The box clears itself once the list has been fetched.
    EXPECT_FALSE(dialog->findChild<QCheckBox*>("GenerateVolumeList")->isChecked());
    location->setCurrentIndex(1);
    dialog->findChild<QSpinBox*>("ListMax")->setValue(2);
    auto* list = dialog->findChild<QTreeWidget*>("QuantelPictures");
    struct Page {
      const char* button;
      std::vector<std::string> ids;
    };
    // Forward gives pictures 1 and 2, then 3 and 4; back gives 1 and 2 again, and a further step
    // back stays on that first page.
    for (const Page& page : {Page{"ListNext", {"1.1.0", "1.2.0"}}, Page{"ListNext", {"1.3.0", "1.4.0"}},
                             Page{"ListPrev", {"1.1.0", "1.2.0"}}, Page{"ListPrev", {"1.1.0", "1.2.0"}}}) {
      dialog->findChild<QPushButton*>(page.button)->click();
      std::vector<std::string> ids;
      for (int i = 0; i < list->topLevelItemCount(); ++i) ids.push_back(list->topLevelItem(i)->text(0).toStdString());
      EXPECT_EQ(ids, page.ids) << page.button;
    }
    // Column 0 holds the id and column 1 the title taken from the header file.
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "Goal 2");
    dialog->findChild<QCheckBox*>("ShowThumbnail")->setChecked(true);
    // With thumbnails switched on, changing the current row is enough to fetch the picture for it.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(status->text().toStdString(), "100 x 75 thumbnail retrieved for 1.2.0");
    const QPixmap preview = dialog->findChild<QLabel*>("Preview")->pixmap();
    ASSERT_FALSE(preview.isNull());
    // The thumbnail was filled with green 200; the middle pixel is read so that scaling at the
    // edges does not matter.
    EXPECT_EQ(preview.toImage().pixelColor(preview.width() / 2, preview.height() / 2).green(), 200);
    dialog->reject();
  });
  import->trigger();
  ASSERT_TRUE(shown);
  for (const auto& q : m_prompt.Asked()) ADD_FAILURE() << q.caption << ": " << q.text;
  // Closed with "Save Settings on Exit", the store and the volume are kept.
  EXPECT_EQ(Setting("FTPFolder"), "1 Sport");
  // The volume is saved as a number as well as by folder name; the default of -1 rules out a
  // missing key.
  EXPECT_EQ(GetProfileInt("Quantel\\Search", "Volume", -1), 1);
  EXPECT_EQ(GetProfileString("Quantel\\Search", "ImageType", ""), "Quantel Pictures");

  // A store that is not there is said so.
  WhenModalOpens("QuantelImport", [&](QDialog* dialog) {
    EXPECT_FALSE(dialog->findChild<QCheckBox*>("GenerateVolumeList")->isChecked()) << "volume 1 was saved";
    dialog->findChild<QComboBox*>("HostName")->setCurrentText("127.0.0.1:1");
    dialog->findChild<QPushButton*>("QuantelConnect")->click();
    // The failure shows twice: in the status line here, and as the one box checked after the
    // dialog closes.
    EXPECT_EQ(dialog->findChild<QLabel*>("Status")->text().toStdString(), "Cannot connect to 127.0.0.1:1");
    dialog->reject();
  });
  import->trigger();
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].caption, "Connect Failed!");
}

}  // namespace
}  // namespace kesto::testing
