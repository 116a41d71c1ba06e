/*
 * Shows a path in one of two ways: QLineEdit's own drawing while focused, and a shortened copy
 * painted here otherwise. The text itself stays whole, as only DisplayText shortens it. Drops pass
 * through FileEditDropPath, which the enter, move and drop handlers share so that they agree.
 */
#include "widgets/FileEdit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kesto {

// Removes characters from the end of the head until the result fits. With one unit per character
// and width 18, "/home/user/clip.mov" (19) keeps 6 characters of its head and becomes
// "/home/.../clip.mov".
std::string PathEllipsis(const std::string& path, int width, const std::function<int(const std::string&)>& measure) {
  if (measure(path) <= width) return path;
  const size_t separator = path.find_last_of("/\\");
  // The tail keeps its separator. A path without one is all tail and has no head to shorten.
  const std::string tail = separator == std::string::npos ? path : path.substr(separator);
  const std::string head = separator == std::string::npos ? std::string() : path.substr(0, separator);
  for (size_t keep = head.size(); keep > 0; --keep) {
    const std::string candidate = head.substr(0, keep) + "..." + tail;
    if (measure(candidate) <= width) return candidate;
  }
  // No part of the head fits; this last form isn't measured and can be wider than asked.
  return "..." + tail;
}

bool FileEditDropPath(const QList<QUrl>& urls, QString* path) {
  // Several files are refused as a whole, since the box holds one path.
  if (urls.size() != 1 || !urls.front().isLocalFile()) return false;
  const QString file = urls.front().toLocalFile();
  if (file.isEmpty() || size_t(file.size()) > kFileEditMaxPath) return false;
  // A null path only asks whether the drop would be taken, as the drag handlers do.
  if (path) *path = file;
  return true;
}

CFileEdit::CFileEdit(QWidget* parent) : QLineEdit(parent) { setAcceptDrops(true); }

QString CFileEdit::DisplayText() const {
  if (hasFocus()) return text();
  const QFontMetrics metrics(font());
  QStyleOptionFrame option;
  initStyleOption(&option);
  // The same rectangle as in paintEvent; change both together, or the text is shortened to a width
  // other than the one it is drawn in.
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(2, 0, -2, 0);
  const std::string shown = PathEllipsis(text().toStdString(), area.width(), [&metrics](const std::string& s) {
    return metrics.horizontalAdvance(QString::fromStdString(s));
  });
  return QString::fromStdString(shown);
}

void CFileEdit::paintEvent(QPaintEvent* event) {
  if (hasFocus()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QPalette& colours = palette();
  painter.fillRect(rect(), isReadOnly() ? colours.button() : colours.base());
  painter.setPen(isEnabled() ? colours.color(QPalette::ButtonText) : colours.color(QPalette::Disabled, QPalette::Text));
  painter.setFont(font());
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(2, 0, -2, 0);
  Qt::Alignment align = Qt::AlignVCenter;
  if (alignment() & Qt::AlignHCenter) align |= Qt::AlignHCenter;
  else if (alignment() & Qt::AlignRight) align |= Qt::AlignRight;
  else align |= Qt::AlignLeft;
  painter.drawText(area, int(align) | Qt::TextSingleLine, DisplayText());
}

void CFileEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The two ways of drawing differ, so each change of focus needs a repaint.
  update();
}

void CFileEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  update();
}

void CFileEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && FileEditDropPath(event->mimeData()->urls(), nullptr)) event->acceptProposedAction();
  else event->ignore();
}

void CFileEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls() && FileEditDropPath(event->mimeData()->urls(), nullptr)) event->acceptProposedAction();
  else event->ignore();
}

void CFileEdit::dropEvent(QDropEvent* event) {
  QString path;
  // Tested again here because this call also fetches the path.
  if (!event->mimeData()->hasUrls() || !FileEditDropPath(event->mimeData()->urls(), &path)) {
    event->ignore();
    return;
  }
  setText(path);
  event->acceptProposedAction();
  update();
}

}  // namespace kesto
