#pragma once
// While a server call of an exchange dialog takes longer than half a second, a small window over it
// offers Cancel, which gives the call up; the rest of the program takes no input meanwhile. One
// object watches the calls made during its life.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

namespace kesto {

class ServerWait {
public:
  ServerWait(QWidget* parent, const QString& text);
  ~ServerWait();
  ServerWait(const ServerWait&) = delete;
  ServerWait& operator=(const ServerWait&) = delete;

private:
  bool Poll();

  QDialog m_window;
  QElapsedTimer m_clock;
  bool m_cancelled = false;
};

}  // namespace kesto
