/*
 * Drives CCopyDlg through its event handlers with no screen, against a mounted disk image on the
 * source side and a temporary host folder on the target side. A headless window runs the code of a
 * test inside the modal call and lends out a scripted status window, and a scripted prompt answers
 * questions and records them. Tests that need both panes begin with OpenBothDrives, then click,
 * sort, drag or copy, and read the outcome from list rows, tree items, edit texts and the host
 * folder.
 */
#include "disk_copy/CopyDlg.h"
#include "disk_copy/tests/FenwaFixture.h"
#include "platform/Prompt.h"

#include <functional>

namespace kesto::fenwa::testing {
namespace {

namespace fs = std::filesystem;

// The dialog's window without a screen: counts redraws and hands out a scripted status window.
class HeadlessDialogWindow : public CopyDialogWindow {
public:
  // Returns as soon as the callback is done, so a test can act while the dialog counts as open and
  // needs no event loop.
  void RunModal() override {
    if (whileOpen) whileOpen();
  }
  void ControlsChanged() override { ++redraws; }
  // Lends the same member window each time; it stays owned by this object, and the two counters
  // show how often it was asked for and given back.
  CopyStatusWindow* CreateStatusWindow() override {
    ++statusWindows;
    return &status;
  }
  void DestroyStatusWindow() override { ++statusWindowsGone; }

  std::function<void()> whileOpen;
  ScriptedStatusWindow status;
  int redraws = 0;
  int statusWindows = 0;
  int statusWindowsGone = 0;
};

std::vector<std::string> Column(const CFileListCtrl& list, int column) {
  std::vector<std::string> texts;
  for (const ListRow& row : list.Rows()) texts.push_back(row.texts[size_t(column)]);
  return texts;
}

TreeItem ChildNamed(const FolderTree& tree, TreeItem parent, const std::string& name) {
  for (TreeItem child : tree.Children(parent))
    if (tree.Text(child) == name) return child;
  return kNoItem;
}

// Gives each test its own runtime folder and host tree. The runtime folder matters because the
// dialog guard lives there: with the session's own folder, a copy dialog open elsewhere would make
// the guard test fail.
class CopyDialogTest : public FenwaTest {
protected:
  void SetUp() override {
    FenwaTest::SetUp();
    char pattern[] = "/tmp/fenwa-runtime-XXXXXX";
    // mkdtemp replaces the XXXXXX inside pattern and returns that same array, so it has to be a
    // writable local and not a literal.
    m_runtime = ::mkdtemp(pattern);
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    m_host = m_folder / "host";
    fs::create_directories(m_host / "a");
    fs::create_directories(m_host / "b" / "deep");
    m_dialog.m_pWindow = &m_window;
    SetPrompt(&m_messages);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code error;
    fs::remove_all(m_runtime, error);
    FenwaTest::TearDown();
  }

  // Root: DIR (X, Y.TXT and SUB with IN), GONE (Z) unless left out, the file TOP.
  PhileImageWriter Disk(bool withGone) const {
    PhileImageWriter writer(1024);
    const uint16_t dir = writer.AddDirectory(PhileImageWriter::kRoot, "DIR");
    writer.AddFile(dir, "X", PhileImageWriter::Pattern(2047, 1));
    writer.AddFile(dir, "Y.TXT", PhileImageWriter::Pattern(10, 2));
    const uint16_t sub = writer.AddDirectory(dir, "SUB");
    writer.AddFile(sub, "IN", {7});
    // Without GONE the image is the same disk after a folder was deleted; the refresh test swaps
    // it in.
    if (withGone) {
      const uint16_t gone = writer.AddDirectory(PhileImageWriter::kRoot, "GONE");
      writer.AddFile(gone, "Z", {1, 2});
    }
    writer.AddFile(PhileImageWriter::kRoot, "TOP", PhileImageWriter::Pattern(1024, 3));
    return writer;
  }

  // Both drives chosen: A: on the left, the host folder on the right.
  void OpenBothDrives() {
    // The image is mounted first, because the source drive list is expected to name it right after
    // OnInitDialog. An ASSERT that fails here leaves this helper but not the calling test.
    m_image = Mount(Disk(true));
    m_dialog.OnInitDialog({m_host.string()});
    ASSERT_EQ(m_dialog.m_sourceDrives.items, std::vector<std::string>{"A:"});
    m_dialog.OnSelchangeSourceDrive(0);
    m_dialog.OnSelchangeTargetDrive(0);
    ASSERT_NE(m_dialog.m_sourceTree.Root(), kNoItem);
    ASSERT_NE(m_dialog.m_targetTree.Root(), kNoItem);
  }

  // A user's click on a source tree item.
  void ClickSource(TreeItem item) {
    // The click call is what makes the selection count as the user's: SelectSourceItem on its own
    // moves the selection and loads no list.
    m_dialog.OnClickSourceTree();
    m_dialog.SelectSourceItem(item);
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& question : m_messages.Asked()) texts.push_back(question.text);
    return texts;
  }

  fs::path m_runtime;
  fs::path m_host;
  fs::path m_image;
  HeadlessDialogWindow m_window;
  ScriptedPrompt m_messages;
  CCopyDlg m_dialog;
};

TEST_F(CopyDialogTest, OneDialogAtATimeUntilTheHolderIsDestroyed) {
  auto first = std::make_unique<CCopyDlg>();
  HeadlessDialogWindow window;
  first->m_pWindow = &window;
  // Starts as true, so the check below also fails if the callback never ran.
  bool secondOpened = true;
  window.whileOpen = [&] {
    CCopyDlg second;
    second.m_pWindow = &window;
    secondOpened = second.OpenDialog(nullptr);
  };
  EXPECT_TRUE(first->OpenDialog(nullptr));
  EXPECT_FALSE(secondOpened);
  EXPECT_TRUE(first->HoldsGuard());
  // Cleared because third uses the same window, and its modal run would otherwise create another
  // dialog in the middle.
  window.whileOpen = nullptr;
  // The same object again, after its dialog closed: it still holds the guard.
  EXPECT_FALSE(first->OpenDialog(nullptr));
  CCopyDlg third;
  third.m_pWindow = &window;
  EXPECT_FALSE(third.OpenDialog(nullptr));
  // Destroying the holder releases the guard; closing its dialog did not.
  first.reset();
  EXPECT_TRUE(third.OpenDialog(nullptr));
  EXPECT_EQ(fs::path(CCopyDlg::GuardPath()).parent_path(), m_runtime);
  EXPECT_EQ(third.GetOpenFileNameA(), "");
}

// Sizes from 1024 up are whole K rounded down: 2047 / 1024 gives 1K. There is no larger unit, so 5
// << 20 bytes, 5242880, show as 5120K. A folder shows no size.
TEST_F(CopyDialogTest, SizeTextsAndFirstOrderOfTheLists) {
  const std::vector<std::pair<uint32_t, std::string>> sizes = {
      {0, "0"}, {1023, "1023"}, {1024, "1K"}, {2047, "1K"}, {2048, "2K"}, {5u << 20, "5120K"}};
  for (const auto& [size, text] : sizes) EXPECT_EQ(CCopyDlg::SizeText(size, false), text) << size;
  EXPECT_EQ(CCopyDlg::SizeText(4096, true), "");

  OpenBothDrives();
  // Folders first, then files, each by name; the file name field names the root.
  EXPECT_EQ(Column(m_dialog.m_sourceList, 0), (std::vector<std::string>{"DIR", "GONE", "TOP"}));
  EXPECT_EQ(Column(m_dialog.m_sourceList, 1), (std::vector<std::string>{"", "", "1K"}));
  EXPECT_EQ(Column(m_dialog.m_sourceList, 4), (std::vector<std::string>{"Normal", "Normal", "Normal"}));
  EXPECT_EQ(m_dialog.m_fileNameEdit.text, "A:\\*");
  // The target list begins with the up-one-level row.
  ASSERT_EQ(m_dialog.m_targetList.Rows().size(), 3u);
  EXPECT_EQ(m_dialog.m_targetList.Rows()[0].image, kIconUpOneLevel);
  EXPECT_EQ(Column(m_dialog.m_targetList, 0), (std::vector<std::string>{"", "a", "b"}));
  // Host folders in the tree with one level below them.
  const TreeItem b = ChildNamed(m_dialog.m_targetTree, m_dialog.m_targetTree.Root(), "b");
  ASSERT_NE(b, kNoItem);
  EXPECT_NE(ChildNamed(m_dialog.m_targetTree, b, "deep"), kNoItem);
  EXPECT_EQ(m_dialog.m_targetTree.Path(b), (m_host / "b").string());
}

// Checks each column in both directions on unsorted rows; those without a size are the folders.
// Ascending keeps folders ahead of files, and descending turns the groups round as well, so files
// come first.
TEST_F(CopyDialogTest, EachColumnSortsBothWaysWithTheGroupsKept) {
  auto row = [](std::string name, std::string size, std::string date, std::string time, std::string type) {
    ListRow r;
    r.texts = {name, size, date, time, type};
    return r;
  };
  const std::vector<ListRow> rows = {
      row("b", "", "01/02/2021", "10:00:00", "Normal"),       row("A", "", "12/31/2020", "09:00:00", "System"),
      row("f1", "999", "02/01/2021", "08:00:00", "Normal"),   row("F2", "12K", "01/02/2021", "09:30:00", "System"),
      row("f3", "5", "11/15/2019", "23:59:59", "Normal"),
  };
  struct Case {
    int column;
    std::vector<std::string> ascending;  // Name texts, folders then files
  };
  // Name order puts capitals first, hence F2 before f1. Dates go by year first, so 11/15/2019
  // precedes 01/02/2021 although its text is larger. The Time column uses the date too: f3 at
  // 23:59:59 still leads.
  const std::vector<Case> cases = {
      {0, {"A", "b", "F2", "f1", "f3"}},
      {1, {"A", "b", "f3", "f1", "F2"}},  // 12K after 999; folders by name
      {2, {"A", "b", "f3", "F2", "f1"}},  // date and time together
      {3, {"A", "b", "f3", "F2", "f1"}},
      {4, {"b", "A", "f1", "f3", "F2"}},
  };
  for (const Case& c : cases) {
    // Builds the descending order from the ascending one: files reversed, then folders reversed.
    // For column 0 that is f3, f1, F2, b, A.
    std::vector<std::string> descending(c.ascending.begin() + 2, c.ascending.end());
    std::reverse(descending.begin(), descending.end());
    std::vector<std::string> folders(c.ascending.begin(), c.ascending.begin() + 2);
    std::reverse(folders.begin(), folders.end());
    descending.insert(descending.end(), folders.begin(), folders.end());
    // A stable sort, not a plain reversal: f1 and f3 are both Normal and stay in that order, where
    // reversing would give f3, f1.
    if (c.column == 4) descending = {"F2", "f1", "f3", "A", "b"};  // equal keys keep their order

    m_dialog.m_sourceList.DeleteAllItems();
    for (const ListRow& r : rows) m_dialog.m_sourceList.InsertRow(r);
    // The first click on a header sorts descending, the next ascending, and so on.
    m_dialog.OnColumnClick(kSourceListId, c.column);
    const auto first = Column(m_dialog.m_sourceList, 0);
    m_dialog.OnColumnClick(kSourceListId, c.column);
    const auto second = Column(m_dialog.m_sourceList, 0);
    EXPECT_EQ(first, descending) << "column " << c.column;
    EXPECT_EQ(second, c.ascending) << "column " << c.column;
    EXPECT_EQ(m_dialog.m_nSourceSortColumn, c.column);
  }
  // Rows whose dates cannot be read stay where they are.
  std::vector<ListRow> unreadable = {row("x", "1", "??", "", "Normal"), row("y", "1", "01/01/2020", "00:00:00", "")};
  CCopyDlg::SortRows(unreadable, 2, false);
  EXPECT_EQ(unreadable[0].texts[0], "x");
}

TEST_F(CopyDialogTest, TreesExpandAndTheFileNameFollowsTheSelection) {
  OpenBothDrives();
  FolderTree& tree = m_dialog.m_sourceTree;
  const TreeItem drive = tree.Root();
  // Before the first expansion the drive holds placeholders of its top folders.
  EXPECT_EQ(tree.Children(drive).size(), 2u);
  m_dialog.ExpandSourceItem(drive, true);
  const TreeItem dir = ChildNamed(tree, drive, "DIR");
  ASSERT_NE(dir, kNoItem);
  EXPECT_NE(ChildNamed(tree, dir, "SUB"), kNoItem);  // each top folder with its own subfolders
  EXPECT_EQ(tree.Image(dir), kIconFolderClosed);

  // Selection changes the dialog makes itself load nothing; a click does.
  m_dialog.SelectSourceItem(dir);
  EXPECT_EQ(Column(m_dialog.m_sourceList, 0), (std::vector<std::string>{"DIR", "GONE", "TOP"}));
  m_dialog.SelectSourceItem(drive);
  ClickSource(dir);
  EXPECT_EQ(Column(m_dialog.m_sourceList, 0), (std::vector<std::string>{"SUB", "X", "Y.TXT"}));
  EXPECT_EQ(m_dialog.m_fileNameEdit.text, "A:\\DIR");

  // Rows 1 and 2 are X and Y.TXT, as SUB holds row 0. The field gets the folder path and then the
  // names, each followed by a semicolon.
  m_dialog.m_sourceList.SelectOnly({1, 2});
  m_dialog.OnItemchangedSourceList();
  EXPECT_EQ(m_dialog.m_fileNameEdit.text, "A:\\DIR\\X;Y.TXT;");
  m_dialog.m_sourceList.SelectOnly({});
  m_dialog.OnItemchangedSourceList();
  EXPECT_EQ(m_dialog.m_fileNameEdit.text, "A:\\DIR");

  // A folder without subfolders has no children after expanding and shows its files.
  const TreeItem sub = ChildNamed(tree, dir, "SUB");
  // Expanding loads the list as well, with no click before it.
  m_dialog.ExpandSourceItem(sub, true);
  EXPECT_TRUE(tree.Children(sub).empty());
  EXPECT_EQ(Column(m_dialog.m_sourceList, 0), (std::vector<std::string>{"IN"}));
  EXPECT_EQ(m_dialog.m_fileNameEdit.text, "A:\\DIR\\SUB");
}

TEST_F(CopyDialogTest, RefreshAfterTheSelectedFolderVanishedListsTheRoot) {
  OpenBothDrives();
  FolderTree& tree = m_dialog.m_sourceTree;
  m_dialog.ExpandSourceItem(tree.Root(), true);
  ClickSource(ChildNamed(tree, tree.Root(), "GONE"));
  ASSERT_EQ(Column(m_dialog.m_sourceList, 0), std::vector<std::string>{"Z"});

  // Rewrites the image file while the volume stays open. The refresh has to read the medium again;
  // blocks kept in the volume's cache would still show GONE.
  Disk(false).WriteTo(m_image);
  m_dialog.OnF5();
  EXPECT_EQ(Column(m_dialog.m_sourceList, 0), (std::vector<std::string>{"DIR", "TOP"}));
  EXPECT_EQ(m_dialog.m_fileNameEdit.text, "A:\\*");
  EXPECT_EQ(m_dialog.m_strFileName, "A:");
  EXPECT_EQ(ChildNamed(tree, tree.Root(), "GONE"), kNoItem);
  EXPECT_NE(ChildNamed(tree, tree.Root(), "DIR"), kNoItem);
}

TEST_F(CopyDialogTest, CopyButtonCopiesAndTheRefreshKeepsThePlace) {
  OpenBothDrives();
  FolderTree& target = m_dialog.m_targetTree;
  const TreeItem b = ChildNamed(target, target.Root(), "b");
  m_dialog.SelectTargetItem(b);
  EXPECT_EQ(m_dialog.m_targetPathEdit.text, (m_host / "b").string());
  EXPECT_EQ(Column(m_dialog.m_targetList, 0), (std::vector<std::string>{"", "deep"}));
  // The list was sorted by Name descending once; the refresh keeps that order.
  m_dialog.m_fileNameEdit.text = "  A:\\DIR\\X;Y.TXT  ";
  m_dialog.OnOK();

  EXPECT_EQ(ReadHostFile(m_host / "b" / "X"), PhileImageWriter::Pattern(2047, 1));
  EXPECT_TRUE(fs::exists(m_host / "b" / "Y.TXT"));
  // The copy did happen, as the files above show; the flag is cleared again before OnOK returns.
  EXPECT_FALSE(g_bCopiedSomething);
  // The refresh may rebuild the tree and its items, so the place is compared by path and not with
  // the earlier item b.
  const TreeItem again = target.Selected();
  ASSERT_NE(again, kNoItem);
  EXPECT_EQ(target.Path(again), (m_host / "b").string());
  EXPECT_EQ(m_dialog.m_targetPathEdit.text, (m_host / "b").string());
  const auto names = Column(m_dialog.m_targetList, 0);
  EXPECT_EQ(names.size(), 4u);
  EXPECT_NE(std::find(names.begin(), names.end(), "X"), names.end());
  EXPECT_NE(ChildNamed(target, again, "deep"), kNoItem);
  // The status window came and went; the controls are enabled again.
  EXPECT_EQ(m_window.statusWindows, 1);
  EXPECT_EQ(m_window.statusWindowsGone, 1);
  EXPECT_FALSE(g_statusDlg.HasWindow());
  EXPECT_TRUE(m_dialog.m_bCopyEnabled);
  EXPECT_TRUE(m_dialog.m_sourceTree.m_bEnabled);
}

// OnSelchangeTargetDrive is left out, so no target path is set. Nothing is copied, yet
// DestroyStatusWindow is still called once, so a window must expect that call on this way out too.
TEST_F(CopyDialogTest, CopyWithoutTargetPathAsksForOne) {
  Mount(Disk(true));
  m_dialog.OnInitDialog({m_host.string()});
  m_dialog.OnSelchangeSourceDrive(0);
  m_dialog.OnOK();
  ASSERT_EQ(m_messages.Asked().size(), 1u);
  EXPECT_EQ(m_messages.Asked()[0].text, "Select a valid target path and then copy files");
  EXPECT_EQ(m_messages.Asked()[0].caption, "Invalid Path");
  EXPECT_FALSE(g_statusDlg.HasWindow());
  EXPECT_EQ(m_window.statusWindowsGone, 1);
  EXPECT_TRUE(fs::is_empty(m_host / "a"));
}

TEST_F(CopyDialogTest, DroppingAFolderCopiesItBelowTheTargetAfterTheQuestion) {
  OpenBothDrives();
  FolderTree& source = m_dialog.m_sourceTree;
  FolderTree& target = m_dialog.m_targetTree;
  m_dialog.ExpandSourceItem(source.Root(), true);
  const TreeItem dir = ChildNamed(source, source.Root(), "DIR");
  const TreeItem a = ChildNamed(target, target.Root(), "a");

  // No: nothing copied, both trees back where they were.
  m_messages.Answer(IDNO);
  m_dialog.OnBegindragSourceTree(dir);
  EXPECT_TRUE(m_dialog.IsDragging());
  m_dialog.OnDragOver(DropPlace::kTargetTree, a);
  EXPECT_EQ(target.DropHighlight(), a);
  m_dialog.OnLButtonUp(DropPlace::kTargetTree, a);
  ASSERT_EQ(m_messages.Asked().size(), 1u);
  EXPECT_EQ(m_messages.Asked()[0].text,
            "Are you sure you want to copy the selected files or directories\nTo: " + (m_host / "a").string() + "?");
  EXPECT_EQ(m_messages.Asked()[0].caption, "Confirm Mouse Operation");
  EXPECT_EQ(m_messages.Asked()[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_TRUE(fs::is_empty(m_host / "a"));
  EXPECT_FALSE(m_dialog.IsDragging());
  EXPECT_EQ(target.Selected(), target.Root());

  // Yes: DIR's contents arrive in a/DIR, and the target pane is read again.
  m_messages.Answer(IDYES);
  // With a selected, its list is on show and the refresh after the copy can be seen there as the
  // new DIR row.
  m_dialog.SelectTargetItem(a);
  m_dialog.OnBegindragSourceTree(dir);
  m_dialog.OnLButtonUp(DropPlace::kTargetTree, a);
  EXPECT_EQ(HostTree(m_host / "a"), (std::vector<std::string>{"DIR", "DIR/SUB", "DIR/SUB/IN", "DIR/X", "DIR/Y.TXT"}));
  EXPECT_EQ(Column(m_dialog.m_targetList, 0), (std::vector<std::string>{"", "DIR"}));
  EXPECT_FALSE(g_statusDlg.HasWindow());
  EXPECT_TRUE(m_dialog.m_bCopyEnabled);

  // Dropping back on the dragged folder or outside both trees asks nothing.
  m_dialog.OnBegindragSourceTree(dir);
  m_dialog.OnLButtonUp(DropPlace::kSourceTree, dir);
  m_dialog.OnBegindragSourceTree(dir);
  m_dialog.OnLButtonUp(DropPlace::kElsewhere, kNoItem);
  EXPECT_EQ(m_messages.Asked().size(), 2u);
}

TEST_F(CopyDialogTest, DroppingListedFilesAndTheDriveOnTheEmptyArea) {
  OpenBothDrives();
  FolderTree& source = m_dialog.m_sourceTree;
  m_dialog.ExpandSourceItem(source.Root(), true);
  ClickSource(ChildNamed(source, source.Root(), "DIR"));
  // Rows are SUB, X and Y.TXT, so row 2 alone is dragged and X must not arrive.
  m_dialog.m_sourceList.SelectOnly({2});  // Y.TXT
  m_messages.Answer(IDYES);
  m_dialog.OnBegindragSourceList();
  // The empty area of the target tree stands for the drive's root.
  m_dialog.OnLButtonUp(DropPlace::kTargetTree, kNoItem);
  EXPECT_TRUE(fs::exists(m_host / "Y.TXT"));
  EXPECT_FALSE(fs::exists(m_host / "X"));

  // The drive item copies the whole disk into the target folder itself.
  const TreeItem b = ChildNamed(m_dialog.m_targetTree, m_dialog.m_targetTree.Root(), "b");
  m_messages.Answer(IDYES);
  // A dragged folder arrives under its own name, but the drive has none to give: TOP, DIR and GONE
  // land directly in b.
  m_dialog.OnBegindragSourceTree(source.Root());
  m_dialog.OnLButtonUp(DropPlace::kTargetTree, b);
  EXPECT_TRUE(fs::exists(m_host / "b" / "TOP"));
  EXPECT_TRUE(fs::exists(m_host / "b" / "DIR" / "SUB" / "IN"));
  EXPECT_TRUE(fs::exists(m_host / "b" / "GONE" / "Z"));
}

TEST_F(CopyDialogTest, DriveChoicesThatFailOrRepeatChangeNothing) {
  OpenBothDrives();
  const size_t items = m_dialog.m_sourceTree.Count();
  m_dialog.OnSelchangeSourceDrive(0);  // the drive already shown
  EXPECT_EQ(m_dialog.m_sourceTree.Count(), items);
  EXPECT_TRUE(m_messages.Asked().empty());

  // A folder that does not exist, at index 1 behind the host folder. Choosing it gives an error
  // message and the selection goes back to 0, so box and tree keep showing the same folder.
  m_dialog.m_targetDrives.items.push_back((m_folder / "missing").string());
  m_dialog.OnDropdownTargetDrive();
  m_dialog.OnSelchangeTargetDrive(1);
  ASSERT_EQ(m_messages.Asked().size(), 1u);
  EXPECT_EQ(m_messages.Asked()[0].caption, "Error");
  EXPECT_EQ(m_dialog.m_targetDrives.selection, 0);
  EXPECT_EQ(m_dialog.m_targetTree.Text(m_dialog.m_targetTree.Root()), m_host.string());
}

}  // namespace
}  // namespace kesto::fenwa::testing
