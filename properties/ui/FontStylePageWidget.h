#pragma once
// The "Font" page on screen over CFontStylePage: the face and style boxes, "&2D"/"&3D", the size track
// bar and spin edit, aspect, kerning, space width, leading, the shears, the rotation spin edit and
// circular slider, the two filters, "&APPLY" and the font sample.

#include <QWidget>

namespace kesto {

class CCircularSlider;
class CFontStylePage;
class CSpinEdit;
class FontSampleWidget;

}  // namespace kesto

class QComboBox;
class QRadioButton;
class QSlider;

namespace kesto {

class FontStylePageWidget : public QWidget {
  Q_OBJECT
public:
  FontStylePageWidget(CFontStylePage& page, QWidget* parent = nullptr);
  ~FontStylePageWidget() override;

  void Refresh();
  FontSampleWidget* Sample() const { return m_sample; }
  QComboBox* FaceBox() const { return m_face; }
  QComboBox* StyleBox() const { return m_style; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  CFontStylePage& m_page;
  QComboBox* m_face = nullptr;
  QComboBox* m_style = nullptr;
  QRadioButton *m_2d = nullptr, *m_3d = nullptr;
  QSlider* m_sizeBar = nullptr;
  CSpinEdit *m_size = nullptr, *m_aspect = nullptr, *m_kerning = nullptr, *m_space = nullptr, *m_leading = nullptr;
  CSpinEdit *m_hShear = nullptr, *m_vShear = nullptr, *m_rotation = nullptr, *m_filterH = nullptr, *m_filterV = nullptr;
  CCircularSlider* m_slider = nullptr;
  FontSampleWidget* m_sample = nullptr;
  bool m_syncing = false;
};

class IFontStylePageHost;
// Registers the font page and its widget with the properties view (every view made afterwards).
// `program` (not owned) answers what the pages reach of the main window: its status text, the canvas
// view's text entry mode and flag, and message 1129.
void RegisterFontStylePage(bool on, IFontStylePageHost* program = nullptr);

}  // namespace kesto
