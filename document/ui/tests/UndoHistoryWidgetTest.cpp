// The undo and redo history window over a real undo list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include "document/UndoList.h"
#include "document/ui/UndoHistoryWidget.h"

namespace kesto {
namespace {

// One application serves all the tests here and is never deleted; its static arguments stay valid
// as long as it does.
QApplication& HistoryApplication() {
  static int argc = 1;
  static char name[] = "history";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Both steps succeed without touching anything, so the list can move the event between its undo
// and redo sides with no document behind it.
class NamedHistoryEvent : public CUndoEvent {
public:
  explicit NamedHistoryEvent(std::string text) { SetText(std::move(text)); }
  bool Undo() override { return true; }
  bool Redo() override { return true; }
};

class UndoHistoryWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    HistoryApplication();
    for (const char* text : {"Added Title", "Deleted Logo", "Grouped Title Logo"}) list.Push(new NamedHistoryEvent(text));
    // Leaves two events to undo and one to redo, the starting point of both tests.
    ASSERT_TRUE(list.Undo());  // the grouping becomes redoable
  }
  static std::vector<std::string> Shown(const UndoHistoryWidget& widget) {
    std::vector<std::string> lines;
    for (int i = 0; i < widget.Lines()->count(); ++i) lines.push_back(widget.Lines()->item(i)->text().toStdString());
    return lines;
  }
  CUndoList list;
};

TEST_F(UndoHistoryWidgetTest, ShowsTheModelsLinesAndCountsTheStepsOfTheChosenLine) {
  UndoHistoryWidget undo(list, true);
  EXPECT_EQ(undo.windowTitle().toStdString(), "Undo List");
  EXPECT_EQ(undo.OkButton()->text().toStdString(), "Undo To");
  EXPECT_EQ(Shown(undo), (std::vector<std::string>{"Added Title", "Deleted Logo"}));
  EXPECT_EQ(undo.Lines()->currentRow(), 1);
  // The newest event is the last row and starts out chosen. The steps run from the chosen row
  // through the last: row 1 of two gives 1, and row 0 gives 2.
  EXPECT_EQ(undo.StepCount(), 1);
  undo.Lines()->setCurrentRow(0);
  EXPECT_EQ(undo.StepCount(), 2);

  UndoHistoryWidget redo(list, false);
  EXPECT_EQ(redo.windowTitle().toStdString(), "Redo List");
  EXPECT_EQ(Shown(redo), std::vector<std::string>{"Grouped Title Logo"});
  EXPECT_EQ(redo.StepCount(), 1);
}

TEST_F(UndoHistoryWidgetTest, AnEmptySideOffersNoStep) {
  // Redoing the only undone event empties the redo side, so the window has no line to choose.
  ASSERT_TRUE(list.Redo());
  UndoHistoryWidget redo(list, false);
  EXPECT_EQ(redo.Lines()->count(), 0);
  EXPECT_FALSE(redo.OkButton()->isEnabled());
  EXPECT_EQ(redo.StepCount(), 0);
}

}  // namespace
}  // namespace kesto
