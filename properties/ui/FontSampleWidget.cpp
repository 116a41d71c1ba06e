/*
 * Paints the font sample that the model renders, and hands presses and drops on to others.
 * RenderSample stores the font and effects, lets the model draw its bitmap for the current widget
 * size, loads a bitmap font's picture if the model shows one, and schedules a repaint. PaintSample
 * then only reads that state, so a change shows after the next RenderSample call. On-screen
 * painting and the offscreen Painted share PaintSample.
 */
#include "properties/ui/FontSampleWidget.h"

#include <QApplication>
#include <QInputMethod>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <strings.h>

#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/KeyboardLayout.h"
#include "widgets/BrowserDropTarget.h"

namespace kesto {
namespace {

// A COLORREF keeps red in the low byte, the reverse of Qt's packed colours, so the channels are
// moved one by one: pure red (255, 0, 0) becomes 0x0000FF. Alpha is dropped.
COLORREF ColourRef(const QColor& c) { return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue())); }
QColor Colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

FontSampleWidget::FontSampleWidget(QWidget* parent) : QFrame(parent) {
  setObjectName("FontSample");
  setMinimumSize(120, 90);
  setFrameShape(QFrame::StyledPanel);
  m_model.BackgroundColor = ColourRef(palette().button().color());
  // Seeded from the model so that the two getters return its working values even before the first
  // RenderSample.
  m_lastEffects = m_model.WorkingEffects();
  m_lastFont = m_model.WorkingFont();
  setMouseTracking(true);
  // The keyboard's input language, as the primary language of a Windows keyboard layout.
  m_model.keyboardLanguage = [] {
    // Languages outside this list are reported as 0x09, English.
    switch (QGuiApplication::inputMethod()->locale().language()) {
      case QLocale::Chinese: return 0x04;
      case QLocale::Japanese: return 0x11;
      case QLocale::Korean: return 0x12;
      case QLocale::Russian: return 0x19;
      case QLocale::German: return 0x07;
      case QLocale::French: return 0x0C;
      default: return 0x09;
    }
  };
  // The characters on the keys of "A" and "a" under the input language's keyboard layout.
  m_model.charToKey = [](int character) {
    // Only the part before the underscore is kept, so "de_DE" selects the layout for "de".
    const QString language = QGuiApplication::inputMethod()->locale().name().section('_', 0, 0);
    return int(CharacterOnKey(LayoutForLanguage(language.toStdString()), character));
  };
  m_drop = std::make_unique<CBrowserDropTarget>();
  m_drop->AddFormat(3);
  // The callback is tested at drop time, so the owner may set it after construction or clear it
  // later.
  m_drop->Register(this, [this](const AssetDropRecord& record) {
    if (onAssetDropped) onAssetDropped(record);
  });
}

// Defined here because the header only forward-declares CBrowserDropTarget, which the unique_ptr
// needs complete to delete.
FontSampleWidget::~FontSampleWidget() = default;

// The caller's text is not used; the model gets a null text instead.
void FontSampleWidget::RenderSample(const LOGFONTA& font, const EFFPAR& effects, const std::string*) {
  m_lastFont = font;
  m_lastEffects = effects;
  const RECT client{0, 0, width(), height()};
  m_model.RenderSample(font, effects, nullptr, client);
  setToolTip(QString::fromStdString(m_model.SampleCaption()));
  if (m_model.ShowsBitmapFont()) LoadBitmapFontPicture();
  update();
}

void FontSampleWidget::LoadBitmapFontPicture() {
  BitmapFontRecord* font = m_model.WorkingEffects().GetBitmapFontPointer();
  const std::string path = font ? font->PathAndFile(65) : std::string();
  // Without m_triedPath the first call with an empty path would match the empty stored path and
  // skip the fallback picture. A failed load is remembered too, and paths that differ only in case
  // count as the same.
  if (m_triedPath && strcasecmp(path.c_str(), m_fontPicturePath.c_str()) == 0) return;
  m_triedPath = true;
  m_fontPicturePath = path;
  m_fontPicture = path.empty() ? QImage() : QImage(QString::fromStdString(path));
  if (m_fontPicture.isNull() && programFolder) {
    std::string folder = programFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    m_fontPicture = QImage(QString::fromStdString(folder + "rgba.bmp"));
  }
}

void FontSampleWidget::PaintSample(QPainter& painter) {
  const RECT& r = m_model.DrawRect();
  const QRect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (!area.isEmpty()) painter.fillRect(area, Colour(m_model.BackgroundColor));
  if (m_model.ShowsBitmapFont()) {
    if (m_fontPicture.isNull()) return;
    // Fits the whole picture inside the area without distortion: a 64 by 32 picture in a 120 by 90
    // area becomes 120 by 60.
    const QSize fitted = m_fontPicture.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), m_fontPicture);
    return;
  }
  if (m_model.ShowsMorventFont()) return;
  const SampleBitmap* bitmap = m_model.Bitmap();
  if (!bitmap || area.isEmpty()) return;
  // This QImage wraps the model's pixels without copying them, four bytes each, so the bitmap must
  // stay alive until drawing ends.
  const QImage image(reinterpret_cast<const uchar*>(bitmap->Bits()), bitmap->Width(), bitmap->Height(), bitmap->Width() * 4,
                     QImage::Format_RGB32);
  painter.save();
  painter.setClipRect(area);
  painter.drawImage(QPoint(0, 0), image, area);
  painter.restore();
  painter.setPen(QPen(Qt::red, 1));
  painter.drawLine(r.left + 5, m_model.CapLineY(), r.left - 5, m_model.CapLineY());
  painter.drawLine(r.left + 5, m_model.BaselineY() - 2, r.left - 5, m_model.BaselineY() - 2);
  if (m_model.FaceNotFound()) {
    // The diagonal ends at the shorter side, at (90, 90) for 120 by 90. When the sides differ by
    // at most 3 it stops 3 pixels earlier, so 100 by 98 ends at (95, 95).
    int m = std::min(int(r.right), int(r.bottom));
    if (std::abs(int(r.right) - int(r.bottom)) <= 3) m -= 3;
    painter.setPen(QPen(Qt::red, 3));
    painter.drawLine(3, 3, m, m);
  }
}

void FontSampleWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Colour(m_model.BackgroundColor));
  PaintSample(painter);
}

QImage FontSampleWidget::Painted() {
  QImage image(size(), QImage::Format_RGB32);
  QPainter painter(&image);
  // A new QImage holds undefined pixels, so the whole of it is filled before the sample is drawn.
  painter.fillRect(rect(), Colour(m_model.BackgroundColor));
  PaintSample(painter);
  return image;
}

void FontSampleWidget::mousePressEvent(QMouseEvent* event) {
  // The parent gets a copy of the press with the position in its own coordinates. Other buttons,
  // or a sample without a parent, take the normal QFrame path.
  if (event->button() == Qt::LeftButton && parentWidget()) {
    QMouseEvent forwarded(event->type(), parentWidget()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers());
    QApplication::sendEvent(parentWidget(), &forwarded);
    return;
  }
  QFrame::mousePressEvent(event);
}

}  // namespace kesto
