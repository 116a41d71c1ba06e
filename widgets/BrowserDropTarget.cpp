/*
 * Turns a widget into a drop target through an event filter, so the widget needs no drag handlers
 * of its own. Register installs the filter; eventFilter then tests each drag with Accepts, and a
 * drop that passes is unpacked into a record for the handler. Kinds are added separately and
 * outlast Revoke.
 */
#include "widgets/BrowserDropTarget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace kesto {

CBrowserDropTarget::CBrowserDropTarget() = default;

CBrowserDropTarget::~CBrowserDropTarget() { Revoke(); }

QString CBrowserDropTarget::MimeType(int kind) { return QStringLiteral("application/x-kesto-asset-%1").arg(kind); }

QMimeData* CBrowserDropTarget::MakeMimeData(const AssetDropRecord& record) {
  auto* data = new QMimeData;
  data->setData(MimeType(record.kind), QByteArray::fromStdString(record.name + "\n" + record.location));
  return data;
}

// Kinds are tried in ascending order, as the set is sorted, and data without a newline is passed
// over. The record is written only on a match: "a\n/b" gives name "a" and location "/b".
bool CBrowserDropTarget::Accepts(const QMimeData* data, AssetDropRecord* record) const {
  if (!data) return false;
  for (int kind : m_kinds) {
    const QString type = MimeType(kind);
    if (!data->hasFormat(type)) continue;
    const QByteArray bytes = data->data(type);
    const int newline = bytes.indexOf('\n');
    if (newline < 0) continue;
    if (record) {
      record->kind = kind;
      record->name = bytes.left(newline).toStdString();
      record->location = bytes.mid(newline + 1).toStdString();
    }
    return true;
  }
  return false;
}

bool CBrowserDropTarget::Register(QWidget* widget, DropHandler told) {
  if (!widget) return false;
  // Lets go of an earlier widget first, so one target never filters two.
  Revoke();
  m_widget = widget;
  m_told = std::move(told);
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
  // Forgets a widget that dies first; otherwise Revoke would call into a deleted object.
  connect(widget, &QObject::destroyed, this, [this] { m_widget = nullptr; });
  return true;
}

void CBrowserDropTarget::Revoke() {
  if (!m_widget) return;
  m_widget->removeEventFilter(this);
  m_widget->setAcceptDrops(false);
  disconnect(m_widget, nullptr, this, nullptr);
  m_widget = nullptr;
}

bool CBrowserDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_widget) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (Accepts(drag->mimeData())) drag->acceptProposedAction();
      else drag->ignore();
      // Returning true keeps the event from the widget's own handlers, which could change the
      // answer.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      AssetDropRecord record;
      if (!Accepts(drop->mimeData(), &record)) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      if (m_told) m_told(record);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace kesto
