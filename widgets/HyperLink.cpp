#include "widgets/HyperLink.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

#include "platform/Prompt.h"

namespace kesto {

namespace {

CHyperLink::Opener& OpenerSlot() {
  static CHyperLink::Opener opener;
  return opener;
}

}  // namespace

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
  m_timer.setInterval(kHoverTimerMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { CheckHover(); });
  if (m_url.isEmpty()) m_url = text;
  setToolTip(m_url);
  ShowState();
}

void CHyperLink::SetOpener(Opener opener) { OpenerSlot() = std::move(opener); }

void CHyperLink::SetURL(const QString& url) {
  m_url = url;
  if (text().isEmpty()) setText(url);
  setToolTip(m_url);
  AdjustSize();
}

QColor CHyperLink::TextColour() const {
  return QColor::fromRgb(m_hovering ? m_hover : m_visited ? m_visitedColour : m_link);
}

void CHyperLink::ShowState() {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, TextColour());
  setPalette(colours);
  QFont face = font();
  face.setUnderline(m_underline == 1 || (m_underline == -1 && m_hovering));
  setFont(face);
  update();
}

void CHyperLink::AdjustSize() {
  if (!m_adjustToFit) return;
  QFont underlined = font();
  underlined.setUnderline(true);
  const QSize text = QFontMetrics(underlined).size(Qt::TextSingleLine, this->text());
  setMinimumSize(text);
  if (!parentWidget() || !parentWidget()->layout()) resize(text);
}

void CHyperLink::showEvent(QShowEvent* event) {
  AdjustSize();
  QLabel::showEvent(event);
}

void CHyperLink::StartHover() {
  if (m_hovering) return;
  m_hovering = true;
  ShowState();
  m_timer.start();
}

void CHyperLink::enterEvent(QEnterEvent* event) {
  StartHover();
  QLabel::enterEvent(event);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event) {
  StartHover();
  QLabel::mouseMoveEvent(event);
}

void CHyperLink::CheckHover() {
  if (rect().contains(mapFromGlobal(QCursor::pos())) && underMouse()) return;
  m_hovering = false;
  m_timer.stop();
  ShowState();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  m_hovering = false;
  m_timer.stop();
  const int result = GotoURL(m_url);
  m_visited = result > 32;
  ShowState();
  if (m_visited) return;
  QApplication::beep();
  AskUser("Unable to open hyperlink:\n\n" + ErrorText(result), "Kesto", MB_OK | MB_ICONWARNING);
}

int CHyperLink::GotoURL(const QString& url) {
  const QUrl target = QUrl::fromUserInput(url);
  const QString scheme = target.scheme().toLower();
  // Only web, mail and file targets open, and always as one argument, never as a shell command.
  if (!target.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "file"))
    return kAccessDenied;
  const Opener& opener = OpenerSlot();
  const bool opened = opener ? opener(target) : QDesktopServices::openUrl(target);
  return opened ? kOpened : kNoAssociation;
}

std::string CHyperLink::ErrorText(int code) {
  switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30:
      return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown Error (%d) occurred.", code);
      return text;
    }
  }
}

}  // namespace kesto
