// The application's key filter with real widgets off-screen: keys sent to a focused control either stay
// with it, reach the canvas window, or are swallowed, as the routing rules say.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "app/tests/OffscreenApplication.h"
#include "app/ui/KeyRouter.h"

namespace kesto::testing {
namespace {

// Stands in for the canvas window and counts the key presses that get through the filter. The
// handler does not call the base class, so the event stays accepted.
class RecordingCanvas : public QWidget {
public:
  int keys = 0;
  int lastKey = 0;

protected:
  void keyPressEvent(QKeyEvent* event) override {
    ++keys;
    lastKey = event->key();
  }
};

// Builds one widget for each kind of key target. The hooks read the fixture's fields at the moment
// of a key press, so a test can change numberpadEntry, cueing, quickKey or templateField between
// two presses without a new router.
class KeyRouterProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is created.
    Application();
    canvas = std::make_unique<RecordingCanvas>();
    window = std::make_unique<QWidget>();
    // Belongs to its parent widget, as the button, the combo box and the other edit do. The plain
    // pointers must not be deleted here.
    edit = new QLineEdit(window.get());
    button = new QPushButton("OK", window.get());
    dialog = std::make_unique<QDialog>();
    combo = new QComboBox(dialog.get());
    combo->addItem("one");
    ime = std::make_unique<QWidget>();
    // The title is what sets this window apart from the ordinary one; the copy test depends on it.
    ime->setWindowTitle("IME Input");
    imeEdit = new QLineEdit(ime.get());
    KeyRouter::Hooks hooks;
    hooks.canvas = [this] { return canvas.get(); };
    hooks.activateCanvasFrame = [this] { ++activations; };
    // Knows just two accelerators, Ctrl+C and F2. Other keys give no command, so they can reach
    // the canvas only by another rule.
    hooks.accelerator = [this](const QKeyEvent& key) -> std::optional<int> {
      if (key.key() == Qt::Key_C && (key.modifiers() & Qt::ControlModifier)) return 57634;
      if (key.key() == Qt::Key_F2) return quickKey;
      return std::nullopt;
    };
    hooks.numberpadEntry = [this] { return numberpadEntry; };
    hooks.hasChannelManager = [] { return true; };
    hooks.channelBusyWithoutOutput = [this] { return cueing; };
    // templateField is null until a test sets it, so at first no widget counts as part of the
    // template bar.
    hooks.inTemplateBar = [this](QWidget* w) { return w == templateField; };
    hooks.frameKeyDown = [this](QWidget*, int vk, bool extended) { frameKeys.push_back({vk, extended}); };
    router = std::make_unique<KeyRouter>(std::move(hooks));
  }

  // sendEvent delivers at once and passes the application's event filters first, so the counters
  // can be checked right after it. This also allows the event to live on the stack.
  void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &event);
  }

  std::unique_ptr<RecordingCanvas> canvas;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<QDialog> dialog;
  std::unique_ptr<QWidget> ime;
  QLineEdit* edit = nullptr;
  QLineEdit* imeEdit = nullptr;
  QPushButton* button = nullptr;
  QComboBox* combo = nullptr;
  QWidget* templateField = nullptr;
  std::unique_ptr<KeyRouter> router;
  int activations = 0;
  int quickKey = 33012;
  bool numberpadEntry = false;
  bool cueing = false;
  std::vector<std::pair<int, bool>> frameKeys;
};

TEST_F(KeyRouterProgramTest, KeypadDigitsFollowNumLock) {
  Press(edit, Qt::Key_5, Qt::KeypadModifier, "5");
  EXPECT_EQ(canvas->keys, 1) << "keypad 5 with NUM LOCK reaches the canvas";
  EXPECT_EQ(canvas->lastKey, Qt::Key_5);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(router->RoutedCount(), 1);
  EXPECT_TRUE(router->KeyDownFlag());
  // NUM LOCK off: the keypad 5 arrives as Clear and is translated at once, never routed.
  Press(edit, Qt::Key_Clear, Qt::KeypadModifier);
  EXPECT_EQ(canvas->keys, 1);
  EXPECT_FALSE(router->NumLock());
  // The frame hook is told of keys even when the canvas does not get them.
  ASSERT_FALSE(frameKeys.empty());
  EXPECT_EQ(frameKeys.back().first, kVkNumpad0 + 5) << "the frame still sees the keypad digit";
}

TEST_F(KeyRouterProgramTest, KeypadEnterAndNumberpadEntry) {
  Press(edit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(canvas->keys, 1);
  // From here the count must stay at 1: neither the keypad Enter nor the main Enter may add to it.
  numberpadEntry = true;
  Press(edit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(canvas->keys, 1) << "the field asks for characters under NUMBERPAD ENTRY";
  Press(edit, Qt::Key_Return);
  EXPECT_EQ(canvas->keys, 1) << "the main Enter key stays";
  ASSERT_FALSE(frameKeys.empty());
  EXPECT_EQ(frameKeys.back(), std::make_pair(kVkReturn, false));
}

// The same key and command take different ways, depending only on the window the edit field is in.
TEST_F(KeyRouterProgramTest, CopyStaysInEditsButLeavesTheImeWindow) {
  edit->setText("abc");
  edit->selectAll();
  Press(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(canvas->keys, 0);
  Press(imeEdit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(canvas->keys, 1);
  EXPECT_EQ(canvas->lastKey, Qt::Key_C);
}

TEST_F(KeyRouterProgramTest, CueingChannelSwallowsLetters) {
  cueing = true;
  Press(edit, Qt::Key_Q, {}, "q");
  // Swallowed means that neither side sees the key: the field stays empty and the canvas count
  // stays 0.
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(canvas->keys, 0);
  // The canvas itself is held too.
  Press(canvas.get(), Qt::Key_Q, {}, "q");
  EXPECT_EQ(canvas->keys, 0);
  // Shows that the hold follows the hook's answer: the same two presses arrive as soon as it turns
  // false.
  cueing = false;
  Press(edit, Qt::Key_Q, {}, "q");
  EXPECT_EQ(edit->text(), "q");
  Press(canvas.get(), Qt::Key_Q, {}, "q");
  EXPECT_EQ(canvas->keys, 1);
}

TEST_F(KeyRouterProgramTest, EscapeStaysInADialogsComboBox) {
  Press(combo, Qt::Key_Escape);
  EXPECT_EQ(canvas->keys, 0);
  Press(combo, Qt::Key_F2);
  EXPECT_EQ(canvas->keys, 1) << "an accelerator from a combo box goes to the canvas";
}

TEST_F(KeyRouterProgramTest, QuickKeysStayInTheTemplateBar) {
  templateField = edit;
  Press(edit, Qt::Key_F2);
  EXPECT_EQ(canvas->keys, 0);
  // 33012 is a quick key command and stays with the field. 40000 is not, so the same F2 leaves the
  // template bar.
  quickKey = 40000;
  Press(edit, Qt::Key_F2);
  EXPECT_EQ(canvas->keys, 1);
  // A button is an edit-like target for accelerators.
  Press(button, Qt::Key_F2);
  EXPECT_EQ(canvas->keys, 2);
}

}  // namespace
}  // namespace kesto::testing
