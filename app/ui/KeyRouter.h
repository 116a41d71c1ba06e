#pragma once
// The application's key filter: every key event of the program passes here before its widget sees it.
// Keys that belong to the canvas go to the canvas window (edit controls keep their own keys), keys are
// held back while the current channel cues, and the keypad follows NUM LOCK. The rules are those of
// app/KeyRouting; this class tells them what the focused widget is.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "app/KeyRouting.h"

class QKeyEvent;
class QPoint;
class QWidget;

namespace kesto {

class KeyRouter : public QObject {
  Q_OBJECT
public:
  struct Hooks {
    std::function<QWidget*()> canvas;  // the active scene document's canvas window, or null
    std::function<void()> activateCanvasFrame;
    std::function<std::optional<int>(const QKeyEvent&)> accelerator;  // the application's accelerator command
    std::function<bool()> numberpadEntry;
    std::function<bool()> hasChannelManager;
    std::function<bool()> channelBusyWithoutOutput;
    std::function<bool(QWidget*)> inTemplateBar;
    std::function<bool(QWidget*)> inPlaylistFrame;
    std::function<void()> closeWarningWindow;
    // The main frame's own look at a key that was not taken (its keypad shortcuts); it consumes nothing.
    std::function<void(QWidget* target, int virtualKey, bool extended)> frameKeyDown;
    // A right-click on a control bar (toolbar or status bar) at the screen point.
    std::function<void(QWidget* bar, const QPoint& global)> barContextMenu;
    // A menu key (Alt with a key) arrived: the frame switches to the US-English layout for it.
    std::function<void()> menuKey;
    // While menu keys keep to US English: whether the menu key or accelerator of that US-English key
    // (Alt held) was found and run.
    std::function<bool()> menuKeysOnEnglish;
    std::function<bool(int usKey, Qt::KeyboardModifiers modifiers)> runMenuKey;
    // A key of the numeric keypad's command keys (/ * - + Enter) whose menu command the frame ran: X11's
    // key map gives Qt's shortcuts no keypad keys of their own, so the frame matches them itself.
    std::function<bool(QWidget* target, const QKeyEvent& key)> keypadCommand;
    // A key press releases a pause that waits for one (the "Release Key Pause" preference says on which
    // channels); true when a pause let go, and the key is then used up.
    std::function<bool()> releaseKeyPause;
  };

  explicit KeyRouter(Hooks hooks);
  ~KeyRouter() override;

  // What the rules are told about a key aimed at `target`.
  KeyRouteQuery Describe(QWidget* target, const QKeyEvent& key);
  static KeyTargetKind TargetKind(const QWidget* target);
  // The key's Windows virtual key with the keypad told apart (VK_NUMPAD0.., VK_MULTIPLY..), and the NUM
  // LOCK state the keypad key shows (none when the key does not tell).
  static int VirtualKey(const QKeyEvent& key, std::optional<bool>* numLock = nullptr);
  bool NumLock() const { return m_numLock; }
  void SetNumLock(bool on) { m_numLock = on; }
  // The key-down flag: set by a key press that passed, cleared by other key events.
  bool KeyDownFlag() const { return m_keyDown; }
  int RoutedCount() const { return m_routed; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool RouteToCanvas(QWidget* canvas, QKeyEvent& key);
  bool MenuKeyOnEnglish(QKeyEvent* key);

  Hooks m_hooks;
  bool m_numLock = true;
  bool m_keyDown = false;
  bool m_sending = false;
  int m_routed = 0;
  int m_swallowKey = 0;  // the key press whose menu key already ran on its US-English key
};

}  // namespace kesto
