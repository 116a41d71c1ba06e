#pragma once
// The transition hot keys in the running program: an application-wide key filter that turns every key
// press reaching one of the program's windows into the keyboard hook's key data (the scan code from the
// X11 key code, the extended bit of the navigation block, the Alt context bit) and hands it to the
// hook procedure before any widget sees it; a key that fired a transition goes no further. The channel
// manager switches the filter on once it knows its channels and off when it goes.

#include <QObject>

#include "scene/KeyboardHook.h"

namespace kesto {

class HotKeyFilter : public QObject, public IKeyboardHookHost {
  Q_OBJECT
public:
  HotKeyFilter();
  ~HotKeyFilter() override;

  void InstallKeyboardHook() override;
  void RemoveKeyboardHook() override;
  bool IsInstalled() const { return m_installed; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool m_installed = false;
};

}  // namespace kesto
