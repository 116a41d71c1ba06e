#include "app/tests/OffscreenApplication.h"
#include "disk_copy/CopyDlg.h"
#include "disk_copy/Fenwa.h"
#include "disk_copy/tests/FenwaFixture.h"
#include "disk_copy/ui/CopyDialogWidget.h"
#include "platform/Prompt.h"

#include <memory>

#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace kesto::fenwa::testing {
namespace {

namespace fs = std::filesystem;

// Stands for the dialog's window where only the guard matters: "shows" it by running `whileOpen`.
class GuardOnlyWindow : public CopyDialogWindow {
public:
  void RunModal() override {
    if (whileOpen) whileOpen();
  }
  void ControlsChanged() override {}
  CopyStatusWindow* CreateStatusWindow() override { return nullptr; }
  void DestroyStatusWindow() override {}
  std::function<void()> whileOpen;
};

QTreeWidgetItem* ChildItem(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

QStringList ListNames(QTreeWidget* list) {
  QStringList names;
  for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
  return names;
}

class CopyDialogWidgetTest : public FenwaTest {
protected:
  void SetUp() override {
    kesto::testing::Application();
    FenwaTest::SetUp();
    char pattern[] = "/tmp/fenwa-ui-runtime-XXXXXX";
    m_runtime = ::mkdtemp(pattern);
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    m_host = m_folder / "host";
    fs::create_directories(m_host / "a");
    SetPrompt(&m_messages);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code error;
    fs::remove_all(m_runtime, error);
    FenwaTest::TearDown();
  }

  // The demo, started with this test's session folder and the off-screen platform.
  void StartDemo(QProcess& demo) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_runtime.string()));
    demo.setProcessEnvironment(environment);
    demo.start(FENWA_DEMO_PATH, {});
    ASSERT_TRUE(demo.waitForStarted(10000));
  }

  // A widget over a dialog whose drives are the test image and the host folder, both chosen.
  void OpenWidget() {
    PhileImageWriter writer(1024);
    const uint16_t dir = writer.AddDirectory(PhileImageWriter::kRoot, "DIR");
    writer.AddFile(dir, "X", PhileImageWriter::Pattern(3000, 4));
    writer.AddFile(PhileImageWriter::kRoot, "TOP", {1});
    Mount(writer);
    m_widget = std::make_unique<CopyDialogWidget>(m_dialog);
    m_dialog.OnInitDialog({m_host.string()});
    m_widget->show();
    m_widget->Sync();
    emit m_widget->SourceDrives()->activated(0);
    emit m_widget->TargetDrives()->activated(0);
    QCoreApplication::processEvents();
    m_widget->TargetTree()->topLevelItem(0)->setExpanded(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_widget->SourceTree()->topLevelItemCount(), 1);
    ASSERT_EQ(m_widget->TargetTree()->topLevelItemCount(), 1);
  }

  // Sends a drop of `data` onto the target tree item (or its empty area) and lets the copy run. The drop
  // owns `data`, as a finished drag does.
  bool DropOnTarget(QMimeData* data, QTreeWidgetItem* item) {
    std::unique_ptr<QMimeData> owned(data);
    QTreeWidget* tree = m_widget->TargetTree();
    const QPoint at = item ? tree->visualItemRect(item).center() : QPoint(5, tree->viewport()->height() - 5);
    // As a drag arrives: enter, move, drop.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }

  fs::path m_runtime;
  fs::path m_host;
  ScriptedPrompt m_messages;
  CCopyDlg m_dialog;
  std::unique_ptr<CopyDialogWidget> m_widget;
};

TEST_F(CopyDialogWidgetTest, AnotherProcessIsRefusedUntilTheHolderDies) {
  // While this process shows its dialog, the demo is refused at once.
  int refusedStatus = -1;
  {
    CCopyDlg holder;
    GuardOnlyWindow window;
    holder.m_pWindow = &window;
    window.whileOpen = [&] {
      QProcess demo;
      StartDemo(demo);
      ASSERT_TRUE(demo.waitForFinished(20000));
      refusedStatus = demo.exitCode();
    };
    EXPECT_TRUE(holder.OpenDialog(nullptr));
  }
  EXPECT_EQ(refusedStatus, 2);

  // The demo holds the guard: this process is refused; once the demo is killed the guard is free.
  QProcess demo;
  StartDemo(demo);
  QByteArray output;
  while (!output.contains("Copy dialog open") && demo.waitForReadyRead(20000)) output += demo.readAllStandardOutput();
  ASSERT_TRUE(output.contains("Copy dialog open")) << output.toStdString();
  GuardOnlyWindow window;
  {
    CCopyDlg refused;
    refused.m_pWindow = &window;
    EXPECT_FALSE(refused.OpenDialog(nullptr));
  }
  demo.kill();
  ASSERT_TRUE(demo.waitForFinished(10000));
  CCopyDlg after;
  after.m_pWindow = &window;
  EXPECT_TRUE(after.OpenDialog(nullptr));
}

TEST_F(CopyDialogWidgetTest, ColumnWidthsStayWithinBoundsWhileABorderIsDragged) {
  CCopyDlg dialog;
  CopyDialogWidget widget(dialog);
  const std::vector<std::pair<int, int>> cases = {{10, 30}, {400, 250}, {120, 120}, {30, 30}, {250, 250}, {29, 30}};
  for (auto [list, model] : {std::pair{widget.SourceList(), &dialog.m_sourceList},
                             std::pair{widget.TargetList(), &dialog.m_targetList}}) {
    EXPECT_EQ(list->header()->sectionSize(0), 100);
    EXPECT_EQ(list->header()->sectionSize(4), 48);
    for (auto [width, expected] : cases) {
      list->header()->resizeSection(2, width);
      EXPECT_EQ(list->header()->sectionSize(2), expected) << width;
      EXPECT_EQ(model->ColumnWidth(2), expected) << width;
    }
  }
  // The handler itself, for a width that reaches it unclamped.
  EXPECT_EQ(dialog.m_sourceList.OnTrack(1, 10), 30);
  EXPECT_EQ(dialog.m_sourceList.OnTrack(1, 400), 250);
}

TEST_F(CopyDialogWidgetTest, DragOfAFolderOntoATargetFolderCopiesBelowIt) {
  OpenWidget();
  QTreeWidgetItem* drive = m_widget->SourceTree()->topLevelItem(0);
  drive->setExpanded(true);
  QCoreApplication::processEvents();
  drive = m_widget->SourceTree()->topLevelItem(0);
  QTreeWidgetItem* dir = ChildItem(drive, "DIR");
  ASSERT_NE(dir, nullptr);
  QTreeWidgetItem* a = ChildItem(m_widget->TargetTree()->topLevelItem(0), "a");
  ASSERT_NE(a, nullptr);

  // No: nothing copied.
  m_messages.Answer(IDNO);
  EXPECT_TRUE(DropOnTarget(m_widget->BeginDrag(CopyDialogWidget::ItemId(dir)), a));
  ASSERT_EQ(m_messages.Asked().size(), 1u);
  EXPECT_EQ(m_messages.Asked()[0].caption, "Confirm Mouse Operation");
  EXPECT_NE(m_messages.Asked()[0].text.find("To: " + (m_host / "a").string() + "?"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(m_host / "a"));

  // Yes: the folder arrives below the target folder, and the target pane is read again.
  m_messages.Answer(IDYES);
  drive = m_widget->SourceTree()->topLevelItem(0);
  dir = ChildItem(drive, "DIR");
  a = ChildItem(m_widget->TargetTree()->topLevelItem(0), "a");
  ASSERT_TRUE(dir && a);
  m_widget->TargetTree()->setCurrentItem(a);
  QCoreApplication::processEvents();
  // Every change rebuilds the views: look the items up again.
  a = ChildItem(m_widget->TargetTree()->topLevelItem(0), "a");
  dir = ChildItem(m_widget->SourceTree()->topLevelItem(0), "DIR");
  ASSERT_TRUE(dir && a);
  EXPECT_TRUE(DropOnTarget(m_widget->BeginDrag(CopyDialogWidget::ItemId(dir)), a));
  EXPECT_EQ(ReadHostFile(m_host / "a" / "DIR" / "X"), PhileImageWriter::Pattern(3000, 4));
  EXPECT_EQ(ListNames(m_widget->TargetList()), (QStringList{"", "DIR"}));
  EXPECT_TRUE(m_widget->CopyButton()->isEnabled());
  EXPECT_FALSE(g_statusDlg.HasWindow());
}

TEST_F(CopyDialogWidgetTest, DropsFromAnywhereElseAreRefused) {
  OpenWidget();
  QTreeWidgetItem* drive = m_widget->SourceTree()->topLevelItem(0);
  // Data of another dialog (its own token) while this one drags, and data without any drag under way.
  QMimeData* ours = m_widget->BeginDrag(CopyDialogWidget::ItemId(drive));
  auto* foreign = new QMimeData;
  foreign->setData("application/x-kesto-fenwa-drag", "{00000000-0000-0000-0000-000000000000}\n1");
  EXPECT_FALSE(DropOnTarget(foreign, nullptr));
  EXPECT_FALSE(m_widget->AcceptsDrag(ours, m_widget->TargetList()));  // not from the source pane
  m_dialog.OnLButtonUp(DropPlace::kElsewhere, kNoItem);
  EXPECT_FALSE(m_widget->AcceptsDrag(ours, nullptr));  // the drag is over
  delete ours;
  EXPECT_TRUE(m_messages.Asked().empty());
  EXPECT_TRUE(fs::is_empty(m_host / "a"));
}

TEST_F(CopyDialogWidgetTest, CopyButtonCopiesTheSelectedFiles) {
  OpenWidget();
  QTreeWidget* list = m_widget->SourceList();
  ASSERT_EQ(ListNames(list), (QStringList{"DIR", "TOP"}));
  list->topLevelItem(1)->setSelected(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_widget->FileNameEdit()->text(), "A:\\TOP;");
  m_widget->CopyButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(ReadHostFile(m_host / "TOP"), std::vector<uint8_t>{1});
  EXPECT_EQ(ListNames(m_widget->TargetList()), (QStringList{"", "a", "TOP"}));
  EXPECT_EQ(m_widget->TargetPathEdit()->text().toStdString(), m_host.string());
}

}  // namespace
}  // namespace kesto::fenwa::testing
