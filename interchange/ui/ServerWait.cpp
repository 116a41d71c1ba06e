/*
 * Shows a Cancel window from within a running server call: the constructor registers Poll as the
 * call watch, the destructor clears it, and a true from Poll asks for the call to be given up.
 */
#include "interchange/ui/ServerWait.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interchange/ServerCallWatch.h"

namespace kesto {

ServerWait::ServerWait(QWidget* parent, const QString& text) : m_window(parent) {
  m_window.setObjectName("ServerWait");
  m_window.setWindowTitle(text);
  m_window.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&m_window);
  layout->addWidget(new QLabel(text, &m_window));
  auto* cancel = new QPushButton("Cancel", &m_window);
  cancel->setObjectName("ServerWaitCancel");
  layout->addWidget(cancel);
  QObject::connect(cancel, &QPushButton::clicked, [this] { m_cancelled = true; });
  QObject::connect(&m_window, &QDialog::rejected, [this] { m_cancelled = true; });
  m_clock.start();
  SetServerCallWatch([this] { return Poll(); });
}

ServerWait::~ServerWait() { SetServerCallWatch({}); }

bool ServerWait::Poll() {
  if (!m_window.isVisible() && !m_cancelled && m_clock.elapsed() > 500) {
    // Drops the caller's wait cursor so Cancel gets a normal pointer; Qt ignores the caller's
    // later restore on an empty stack.
    QApplication::restoreOverrideCursor();
    m_window.show();
  }
  if (m_window.isVisible()) QApplication::processEvents();
  return m_cancelled;
}

}  // namespace kesto
