#pragma once
// The face and edge page ("2D Kelpa") on screen over CEffectsStylePage: the component list with add,
// cut, copy and paste, the direction spin edit and circular slider, the edge types, edge size,
// transparency and blur with their track bars, the fill button with "Colo&r" and "B&itmap",
// "&APPLY" and the font sample.

#include <QWidget>

class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kesto {

class CCircularSlider;
class CEffectsStylePage;
class CFillButton;
class CSpinEdit;
class FontSampleWidget;

class EffectsStylePageWidget : public QWidget {
  Q_OBJECT
public:
  EffectsStylePageWidget(CEffectsStylePage& page, QWidget* parent = nullptr);
  ~EffectsStylePageWidget() override;

  void Refresh();
  CFillButton* FillButton() const { return m_fill; }
  QListWidget* Components() const { return m_components; }
  FontSampleWidget* Sample() const { return m_sample; }
  // While set, a file the fill button takes is the answer to the page's own request.
  void SetPicking(bool on) { m_picking = on; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  CEffectsStylePage& m_page;
  QListWidget* m_components = nullptr;
  QPushButton *m_add = nullptr, *m_cut = nullptr, *m_copy = nullptr, *m_paste = nullptr;
  CSpinEdit *m_direction = nullptr, *m_size = nullptr, *m_transparency = nullptr, *m_blur = nullptr;
  CCircularSlider* m_slider = nullptr;
  QSlider *m_sizeBar = nullptr, *m_transparencyBar = nullptr, *m_blurBar = nullptr;
  QRadioButton* m_types[4] = {};
  QRadioButton *m_colour = nullptr, *m_bitmap = nullptr;
  QGroupBox* m_fillBox = nullptr;
  CFillButton* m_fill = nullptr;
  FontSampleWidget* m_sample = nullptr;
  bool m_syncing = false;
  bool m_picking = false;
};

}  // namespace kesto
