#pragma once
// The operator's mouse and keys on a canvas widget, delivered as Qt delivers them.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <string>

namespace kesto::testing {

// A left click at a fraction of the widget's width and height.
inline void ClickAt(QWidget* widget, double x, double y) {
  const QPoint at(int(widget->width() * x), int(widget->height() * y));
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

// Each character pressed and released as its key.
inline void TypeKeys(QWidget* widget, const std::string& text) {
  for (char ch : text) {
    const QChar c(ch);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &event);
    }
  }
}

}  // namespace kesto::testing
