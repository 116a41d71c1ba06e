#pragma once
// Program-wide hot keys: a registered key runs its action wherever the operator presses it in one of
// the program's windows (a modal box included), and the key goes no further. The macro engine takes
// Escape this way while a macro runs.

#include <functional>
#include <map>

#include <QObject>

namespace kesto {

class HotKeyService : public QObject {
  Q_OBJECT

public:
  HotKeyService();
  ~HotKeyService() override;
  HotKeyService(const HotKeyService&) = delete;
  HotKeyService& operator=(const HotKeyService&) = delete;

  // False when the id, or the key with those modifiers, is taken already.
  bool Register(int id, int key, Qt::KeyboardModifiers modifiers, std::function<void()> action);
  void Unregister(int id);
  bool IsRegistered(int id) const { return m_keys.count(id) != 0; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct HotKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::function<void()> action;
  };
  std::map<int, HotKey> m_keys;
  bool m_filtering = false;
};

}  // namespace kesto
