#pragma once
// A text that behaves like a link of a web page: link colours (visited after a successful open), underlined
// while the mouse is over it, a hand cursor, and a tooltip with its target. A click opens the target; a
// target that cannot be opened gives a warning with the reason.

#include <QLabel>
#include <QTimer>

#include <functional>
#include <string>

class QUrl;

namespace kesto {

class CHyperLink : public QLabel {
public:
  static constexpr QRgb kLinkColour = 0x0000EE, kVisitedColour = 0x551A8B, kHoverColour = 0xFF0000;
  static constexpr int kHoverTimerMs = 100;
  // Results of GotoURL: above 32 is success, else one of these codes.
  static constexpr int kOpened = 33, kNoAssociation = 31, kAccessDenied = 5;

  // Opens a URL given as one argument (never through a command line); true when opened.
  using Opener = std::function<bool(const QUrl& url)>;

  explicit CHyperLink(const QString& text = {}, QWidget* parent = nullptr);
  // The target; the text shows it when empty, and it is the text when it was empty.
  void SetURL(const QString& url);
  QString URL() const { return m_url; }
  // Opens a target: only http, https, mailto and file targets, through the opener.
  int GotoURL(const QString& url);
  // The warning's reason for a failure code.
  static std::string ErrorText(int code);
  static void SetOpener(Opener opener);  // an empty one restores the desktop's

  bool IsHovering() const { return m_hovering; }
  bool IsVisited() const { return m_visited; }
  QColor TextColour() const;

protected:
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void StartHover();
  void CheckHover();
  void ShowState();
  void AdjustSize();

  QRgb m_link = kLinkColour, m_visitedColour = kVisitedColour, m_hover = kHoverColour;
  bool m_hovering = false;
  bool m_visited = false;
  int m_underline = -1;  // -1 underline while hovering, 1 always
  bool m_adjustToFit = true;
  QString m_url;
  QTimer m_timer;
};

}  // namespace kesto
