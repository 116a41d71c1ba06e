#pragma once
// The "Video Mixer Control" window: a thin Qt form over CSDMixerView. Every change of a control is
// gathered into the view's settings and applied; the view's values are then shown again (levels move
// together when their layers share a source).

#include <QWidget>
#include <array>

#include "devices/mixers/SDMixerView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace kesto {

class CEditWithSlider;
class CSliderWithEdit;

class SDMixerWidget : public QWidget {
  Q_OBJECT
public:
  explicit SDMixerWidget(QWidget* parent = nullptr);
  CSDMixerView& View() { return m_view; }
  CSDMixerDoc& Document() { return m_doc; }
  // Fills the source lists and shows the settings for the canvas's frame.
  void Initialise(int32_t frame);
  // Shows the view's values in the controls.
  void Load();
  // Message 1191: the element's settings (or the panel's own) shown and applied.
  void OnShowElementMessage(LPARAM element);

private:
  void Store();
  void Changed();
  void OnSettings();
  void OnSave();
  void OnRecall();

  CSDMixerView m_view;
  CSDMixerDoc m_doc{m_view};
  struct Layer {
    QCheckBox* on = nullptr;
    QComboBox* source = nullptr;
    CSliderWithEdit* level = nullptr;
    CEditWithSlider* levelEdit = nullptr;
    QLabel* outputs = nullptr;
  };
  std::array<Layer, 3> m_layers;
  QComboBox* m_from = nullptr;
  QComboBox* m_to = nullptr;
  QComboBox* m_curve = nullptr;
  QSpinBox* m_frames = nullptr;
  QSlider* m_time = nullptr;
  QRadioButton* m_live = nullptr;
  QRadioButton* m_transition = nullptr;
  QRadioButton* m_cut = nullptr;
  QRadioButton* m_keyBoard = nullptr;
  QRadioButton* m_keyMixer = nullptr;
  QCheckBox* m_takeOnRecall = nullptr;
  bool m_loading = false;
};

}  // namespace kesto
