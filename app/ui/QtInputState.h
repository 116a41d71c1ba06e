#pragma once
// The keyboard state from Qt: the modifier keys as the window system has them now, Escape and Space as
// the last key events left them. Every key event of the application also goes to the installed key
// watchers (the hot-key capture) with its Windows virtual key and scan-code word.

#include <QObject>

#include <atomic>

#include "platform/InputState.h"

namespace kesto {

class QtInputState : public QObject, public InputState {
  Q_OBJECT
public:
  QtInputState();
  ~QtInputState() override;
  bool IsKeyDown(int virtualKey) const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::atomic<bool> m_escape{false};
  std::atomic<bool> m_space{false};
  std::atomic<int> m_modifiers{0};
};

// The Windows virtual key of a Qt key (0 when it has none).
int VirtualKeyFromQt(int key);

}  // namespace kesto
