#pragma once
// The colour button: an owner-drawn push button whose face and caption colours the program chooses,
// with a second (hot) pair while the pointer is over it and a third pair when it is disabled.
// CColorControl keeps the colours; CColorButton draws them. Qt's enter and leave events tell the
// button that the pointer came and went.

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>

#include "platform/WinTypes.h"

namespace kesto {

class CColorControl {
public:
  virtual ~CColorControl() = default;

  // Stores the four colours and makes both brushes from the two backgrounds.
  void SetColors(COLORREF text, COLORREF background, COLORREF hotText, COLORREF hotBackground);
  void SetDisabledColors(COLORREF text, COLORREF background);

  COLORREF GetTextColor() const { return m_text; }
  COLORREF GetBackgroundColor() const { return m_background; }
  COLORREF GetHotTextColor() const { return m_hotText; }
  COLORREF GetHotBackgroundColor() const { return m_hotBackground; }
  COLORREF GetDisabledTextColor() const { return m_disabledText; }
  COLORREF GetDisabledBackgroundColor() const { return m_disabledBackground; }
  // The face brushes: white until SetColors.
  COLORREF GetBackgroundBrush() const { return m_backgroundBrush; }
  COLORREF GetHotBrush() const { return m_hotBrush; }
  bool IsHot() const { return m_hot != 0; }

protected:
  COLORREF m_text = 0;
  COLORREF m_background = 0xFFFFFF;
  COLORREF m_disabledText = 0x808080;
  COLORREF m_disabledBackground = 0xC0C0C0;
  COLORREF m_hotText = 0;
  COLORREF m_hotBackground = 0xFFFFFF;
  int m_timerId = 1;
  int m_timerPeriod = 10;
  int m_hot = 0;
  COLORREF m_backgroundBrush = 0xFFFFFF;
  COLORREF m_hotBrush = 0xFFFFFF;
};

class CColorButton : public QPushButton, public CColorControl {
public:
  explicit CColorButton(const QString& caption = {}, QWidget* parent = nullptr);

  // A new caption font of that character height (pixels) and face ("Arial" without one).
  void SetFont(int height, const QString& face = {});
  const QFont& GetCaptionFont() const { return m_captionFont; }
  // Not 0: a pressed button is a solid black rectangle inset by this width.
  void SetPressedFrameWidth(int width) { m_pressedFrameWidth = width; update(); }
  int GetPressedFrameWidth() const { return m_pressedFrameWidth; }
  void SetForcedPressed(bool on) { m_forcedPressed = on; update(); }
  bool IsForcedPressed() const { return m_forcedPressed; }
  // The pointer is over the button (Qt's enter and leave events set it).
  void SetHot(bool hot);
  // The rectangle the caption is centred in, for the current state.
  QRect CaptionRect() const;

  static QColor ToQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Draws the face and caption (the derived dynamic button draws the same way).
  virtual void DrawItem(QPainter& painter);
  bool IsPressed() const { return isDown() || m_forcedPressed; }

private:
  int m_pressedFrameWidth = 0;
  bool m_forcedPressed = false;
  QFont m_captionFont;
};

}  // namespace kesto
