// Browsing a Morvent machine's folders: the session, the lazily listed trees and their selection,
// against a real FTP server on loopback.
#include "interchange/FtpBrowseTree.h"

#include <gtest/gtest.h>

#include "interchange/FtpBrowse.h"
#include "interchange/tests/MorventMachine.h"

namespace kesto {
namespace {

std::vector<std::string> Texts(const std::vector<FtpTreeItem*>& items) {
  std::vector<std::string> texts;
  for (const FtpTreeItem* item : items) texts.push_back(item->text);
  return texts;
}

std::vector<std::string> SelectedTexts(const CTreeCtrlEx& tree) {
  std::vector<std::string> texts;
  for (FtpTreeItem* item = tree.GetFirstSelectedItem(); item; item = tree.GetNextSelectedItem(item))
    texts.push_back(item->text);
  return texts;
}

FtpTreeItem* Child(FtpTreeItem* item, const std::string& text) {
  for (const auto& child : item->children)
    if (child->text == text) return child.get();
  return nullptr;
}

using Strings = std::vector<std::string>;

TEST(MessageNumberNameTest, DigitsWithOrWithoutADotAndTheThumbnailSuffix) {
  const struct {
    const char* name;
    bool number;
  } cases[] = {{"12345678", true}, {".12345678", true}, {"12345678.TN", true}, {".0042.TN", true}, {"0", true},
               {"1234a", false},   {"", false},         {".", false},          {"..0042", false},   {".TN", false},
               {"42.tn", false},   {"4 2", false},      {"-42", false}};
  for (const auto& c : cases) EXPECT_EQ(IsMessageNumberName(c.name), c.number) << c.name;
}

TEST(RemoteNameTest, NamesThatCouldLeaveTheFolderAreRefused) {
  const struct {
    std::string name;
    bool safe;
  } cases[] = {{".0042", true},  {"MSGS", true},     {"a b", true},         {"..", false}, {".", false},
               {"", false},      {"x/../..", false}, {"..\\boot.ini", false}, {"a\nb", false},
               {std::string(255, 'n'), true},        {std::string(256, 'n'), false}};
  for (const auto& c : cases) EXPECT_EQ(IsSafeRemoteName(c.name), c.safe) << c.name;
}

class FtpBrowseTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_machine.Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
    m_connection = m_machine.Connect();
    ASSERT_NE(m_connection, nullptr);
  }
  testing::MorventMachine m_machine;
  std::unique_ptr<FtpSession> m_connection;
};

TEST_F(FtpBrowseTest, TheSessionRefusesAWrongLoginWithoutNamingThePassword) {
  CInternetSessionWithCallback session;
  EXPECT_EQ(session.Agent(), "KestoFTP");
  const std::string wrong = "Wr0ng-" + m_machine.server->Password();
  EXPECT_EQ(session.GetFtpConnection(m_machine.Address(), m_machine.server->User(), wrong, true), nullptr);
  EXPECT_FALSE(session.LastError().empty());
  EXPECT_EQ(session.LastError().find(wrong), std::string::npos);
  EXPECT_EQ(session.GetFtpConnection("127.0.0.1:notaport", "u", "p", true), nullptr);
  // Active transfers: the server connects back for the listing.
  auto active = m_machine.Connect(false);
  ASSERT_NE(active, nullptr);
  std::vector<FtpEntry> entries;
  ASSERT_TRUE(active->ListFolder("C/MSGS/IN", &entries)) << active->LastError();
  EXPECT_EQ(entries.size(), 5u);
}

TEST_F(FtpBrowseTest, TheTreeFillsOneLevelPerExpansionAndOpensTheStartPath) {
  CFTPTreeCtrl tree;
  int changes = 0;
  tree.onChanged = [&] { ++changes; };
  tree.Fill(m_connection.get(), "C/MSGS/IN", false);
  EXPECT_EQ(tree.Root()->text, "C/");
  EXPECT_TRUE(tree.LinesAtRoot());
  // Root, C's two folders of which MSGS is open, MSGS's two of which IN is open (no files shown).
  EXPECT_EQ(Texts(tree.VisibleItems()), (Strings{"C/", "FONTS", "MSGS", "IN", "OLD"}));
  ASSERT_NE(tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree.ServerPath(tree.GetSelectedItem()), "C/MSGS/IN");
  EXPECT_GT(changes, 0);
  // A folder not opened yet holds only the placeholder.
  FtpTreeItem* fonts = Child(tree.Root(), "FONTS");
  ASSERT_EQ(fonts->children.size(), 1u);
  EXPECT_EQ(fonts->children[0]->text, "1");

  // A drive letter of the start path names the root; a start path that does not exist opens as far as it matches.
  tree.Fill(m_connection.get(), "D/MSGS/NOWHERE", false);
  EXPECT_EQ(tree.Root()->text, "D/");
  EXPECT_FALSE(tree.LinesAtRoot());  // no folder D on the machine
  tree.Fill(m_connection.get(), "C/MSGS/NOWHERE", false);
  EXPECT_EQ(tree.ServerPath(tree.GetSelectedItem()), "C/MSGS");
}

TEST_F(FtpBrowseTest, CollapsingListsAgainAndFilesShowOnlyWithShowFilesAndCannotBeSelected) {
  CFTPTreeCtrl tree;
  tree.Fill(m_connection.get(), "C/MSGS", true);
  FtpTreeItem* msgs = Child(tree.Root(), "MSGS");
  FtpTreeItem* in = Child(msgs, "IN");
  ASSERT_NE(in, nullptr);
  tree.Expand(in);
  EXPECT_EQ(Texts(tree.VisibleItems()),
            (Strings{"C/", "FONTS", "MSGS", "IN", ".0041", ".0041.TN", ".0044", ".12345678", "README", "OLD"}));
  FtpTreeItem* file = Child(in, ".0044");
  ASSERT_TRUE(file->IsFile());
  EXPECT_FALSE(tree.SelectItem(file));
  EXPECT_EQ(tree.GetSelectedItem(), msgs);

  // A file that arrives is seen at the next collapse, which lists the folder afresh.
  m_machine.Put("C/MSGS/OLD/.0008");
  FtpTreeItem* old = Child(msgs, "OLD");
  tree.Expand(old);
  ASSERT_EQ(old->children.size(), 2u);
  m_machine.Put("C/MSGS/OLD/.0009");
  tree.Collapse(msgs);
  EXPECT_FALSE(msgs->expanded);
  tree.Expand(msgs);
  tree.Expand(Child(msgs, "OLD"));
  EXPECT_EQ(Child(msgs, "OLD")->children.size(), 3u);

  tree.Fill(m_connection.get(), "C/MSGS/IN/.0044", false);
  EXPECT_EQ(Texts(tree.VisibleItems()), (Strings{"C/", "FONTS", "MSGS", "IN", "OLD"}));
  // With files shown, a start path ending at a file stops there, bold, and the folder stays selected.
  tree.Fill(m_connection.get(), "C/MSGS/IN/.0044", true);
  FtpTreeItem* shown = Child(Child(Child(tree.Root(), "MSGS"), "IN"), ".0044");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->bold);
  EXPECT_EQ(tree.GetSelectedItem()->text, "IN");
}

TEST_F(FtpBrowseTest, ControlAndShiftSelectLikeAList) {
  CTreeCtrlEx tree;
  std::vector<std::string> notices;
  tree.onSelChanging = [&](FtpTreeItem* item) { notices.push_back("changing " + item->text); };
  tree.onSelChanged = [&](FtpTreeItem* item, FtpTreeItem*) { notices.push_back("changed " + item->text); };
  tree.InitFtpTree(m_connection.get(), "C/MSGS/IN", true, {});
  FtpTreeItem* in = tree.Caret();
  ASSERT_EQ(in->text, "IN");
  auto item = [&](const char* name) { return Child(in, name); };

  tree.LeftButtonDown(item(".0041"), {5, 5}, false, false);
  tree.LeftButtonUp();
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0041"}));
  tree.LeftButtonDown(item(".0044"), {5, 40}, false, true);
  tree.LeftButtonUp();
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0041", ".0044"}));
  EXPECT_EQ(tree.Caret()->text, ".0044");
  // Ctrl on a selected item unselects it (at release: the press may start a drag) and leaves the caret.
  tree.LeftButtonDown(item(".0041"), {5, 5}, false, true);
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0041", ".0044"}));
  tree.LeftButtonUp();
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0044"}));
  EXPECT_EQ(tree.Caret()->text, ".0044");
  EXPECT_EQ(notices, (Strings{"changed .0041", "changing .0044", "changed .0044", "changing .0041", "changed .0041"}));

  // Shift selects from the anchor (the first plain click) to the item.
  tree.LeftButtonDown(item(".12345678"), {5, 60}, true, false);
  tree.LeftButtonUp();
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0041", ".0041.TN", ".0044", ".12345678"}));
  // A plain click starts again.
  tree.LeftButtonDown(item("README"), {5, 70}, false, false);
  EXPECT_EQ(SelectedTexts(tree), (Strings{"README"}));
  EXPECT_EQ(tree.Anchor(), item("README"));
}

TEST_F(FtpBrowseTest, ShiftWithNoAnchorStartsAtTheCaretAndKeysExtendAndShrink) {
  CTreeCtrlEx tree;
  std::vector<CTreeCtrlEx::Key> keys;
  tree.onKeyDown = [&](CTreeCtrlEx::Key key) { keys.push_back(key); };
  tree.InitFtpTree(m_connection.get(), "C/MSGS/IN", true, {});
  FtpTreeItem* in = tree.Caret();
  ASSERT_EQ(tree.Anchor(), nullptr);
  tree.LeftButtonDown(Child(in, ".0041.TN"), {1, 1}, true, false);
  tree.LeftButtonUp();
  EXPECT_EQ(SelectedTexts(tree), (Strings{"IN", ".0041", ".0041.TN"}));

  // Down moves the caret and drops a multiple selection; Shift+Down extends, Shift+Up shrinks again.
  tree.KeyDown(CTreeCtrlEx::Key::Down, false);
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0044"}));
  tree.KeyDown(CTreeCtrlEx::Key::Down, true);
  tree.KeyDown(CTreeCtrlEx::Key::Down, true);
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0044", ".12345678", "README"}));
  tree.KeyDown(CTreeCtrlEx::Key::Up, true);
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0044", ".12345678"}));
  EXPECT_EQ(tree.Anchor()->text, ".0044");
  EXPECT_EQ(keys.size(), 3u);
  // Shift+Page Up runs from the anchor to a page up, which then anchors.
  tree.KeyDown(CTreeCtrlEx::Key::PageUp, true, 3);
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0041", ".0041.TN", ".0044"}));
  EXPECT_EQ(tree.Anchor()->text, ".0041");
}

TEST_F(FtpBrowseTest, DraggingASelectedItemKeepsTheSelectionAndCollapsingUnselectsInside) {
  CTreeCtrlEx tree;
  FtpTreeItem* dragged = nullptr;
  tree.onBeginDrag = [&](FtpTreeItem* item, CTreeCtrlEx::Point) { dragged = item; };
  tree.InitFtpTree(m_connection.get(), "C/MSGS/IN", true, {".0041", ".0044"});
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0041", ".0044"}));
  FtpTreeItem* in = tree.Caret()->parent;
  tree.LeftButtonDown(Child(in, ".0041"), {10, 10}, false, false);
  tree.MouseMove({12, 11}, 4);
  EXPECT_EQ(dragged, nullptr);
  tree.MouseMove({10, 20}, 4);
  ASSERT_NE(dragged, nullptr);
  EXPECT_EQ(dragged->text, ".0041");
  tree.LeftButtonUp();
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0041", ".0044"}));
  // A right click keeps a multiple selection.
  tree.RightButtonDown(Child(in, "README"));
  EXPECT_EQ(SelectedTexts(tree), (Strings{".0041", ".0044"}));

  tree.Collapse(in->parent);
  EXPECT_TRUE(SelectedTexts(tree).empty());
  EXPECT_NE(tree.Caret(), nullptr);  // the caret moved up to the collapsed folder
  EXPECT_TRUE(tree.Contains(tree.Caret()));
  // Without Show Files only folders appear.
  tree.InitFtpTree(m_connection.get(), "C/MSGS/IN", false, {});
  EXPECT_TRUE(tree.Caret()->children.empty());
}

}  // namespace
}  // namespace kesto
