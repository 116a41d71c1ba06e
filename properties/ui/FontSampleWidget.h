#pragma once
// The font sample frame on screen (control 1581 of the style pages): paints the sample bitmap of its
// CFontSample with the two red marker lines and, for a face the system replaced, the red diagonal; for
// a record that links a bitmap font, the font's picture of "A" (or "rgba.bmp" of the program folder).
// Font assets dropped on it go to its owner (message 2028), a left press goes to the parent, and its
// tooltip is the sample's caption.

#include <QFrame>
#include <QImage>

#include <functional>
#include <memory>
#include <string>

#include "properties/FontSample.h"
#include "properties/StyleDoc.h"

namespace kesto {

class CBrowserDropTarget;
struct AssetDropRecord;

class FontSampleWidget : public QFrame, public IFontSample {
  Q_OBJECT
public:
  explicit FontSampleWidget(QWidget* parent = nullptr);
  ~FontSampleWidget() override;

  CFontSample& Model() { return m_model; }
  // The folder "rgba.bmp" is read from when a bitmap font's picture cannot be.
  std::function<std::string()> programFolder;
  // A font asset dropped on the sample (message 2028 to the page).
  std::function<void(const AssetDropRecord&)> onAssetDropped;

  // ---- IFontSample ----
  void RenderSample(const LOGFONTA& font, const EFFPAR& effects, const std::string* text) override;
  const LOGFONTA& GetSampleFont() const override { return m_lastFont; }
  const EFFPAR& GetSampleEffects() const override { return m_lastEffects; }
  void Invalidate() override { update(); }

  // The whole frame as painted.
  QImage Painted();
  // The bitmap-font picture shown (null when none), and the path it was read from.
  const QImage& BitmapFontPicture() const { return m_fontPicture; }
  const std::string& BitmapFontPath() const { return m_fontPicturePath; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void PaintSample(QPainter& painter);
  void LoadBitmapFontPicture();

  CFontSample m_model;
  LOGFONTA m_lastFont{};
  EFFPAR m_lastEffects;
  QImage m_fontPicture;
  std::string m_fontPicturePath;
  bool m_triedPath = false;
  std::unique_ptr<CBrowserDropTarget> m_drop;
};

}  // namespace kesto
