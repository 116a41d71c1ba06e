#pragma once
// "Playlist Configuration" on screen: the GPI combos with their descriptions, the take key edit that
// catches the next key while it has the focus, the default line, the cue-clip box and the scroll
// offset slider in lines or percent. It shows its model and passes every change to it.

#include <QDialog>

#include "playlist/PlayListConfig.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace kesto {

class PlayListConfigView : public QDialog {
public:
  PlayListConfigView(CPlayListConfig& model, QWidget* parent = nullptr);
  ~PlayListConfigView() override;

  QComboBox* GpiCombo(CPlayListConfig::Gpi which) const { return m_combos[which]; }
  QLabel* GpiLabel(CPlayListConfig::Gpi which) const { return m_labels[which]; }
  QLineEdit* KeyEdit() const { return m_keyEdit; }
  QCheckBox* CtrlBox() const { return m_ctrl; }
  QCheckBox* AltBox() const { return m_alt; }
  QCheckBox* ShiftBox() const { return m_shift; }
  QSlider* Slider() const { return m_slider; }
  QLineEdit* OffsetEdit() const { return m_offset; }
  QRadioButton* PercentButton() const { return m_percent; }
  QRadioButton* LinesButton() const { return m_lines; }
  // A key the key edit caught (the program's key watcher, or a test).
  void OnKeyEditKey(const KeyEvent& key, bool ctrlDown, bool altDown, bool shiftDown);

  void accept() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  class KeyWatcher;
  void ShowKey();
  void ShowOffset();
  void ShowGpiLabels();

  CPlayListConfig& m_model;
  QComboBox* m_combos[3] = {};
  QLabel* m_labels[3] = {};
  QLabel* m_captions[3] = {};
  QLineEdit* m_keyEdit = nullptr;
  QCheckBox* m_ctrl = nullptr;
  QCheckBox* m_alt = nullptr;
  QCheckBox* m_shift = nullptr;
  QCheckBox* m_cueClip = nullptr;
  QCheckBox* m_autoPreview = nullptr;
  QCheckBox* m_enablePreview = nullptr;
  QSlider* m_slider = nullptr;
  QLineEdit* m_offset = nullptr;
  QRadioButton* m_lines = nullptr;
  QRadioButton* m_percent = nullptr;
  KeyWatcher* m_watcher = nullptr;
};

// Runs the dialog modally over the parent; true for OK.
bool RunPlayListConfig(CPlayListConfig& model, QWidget* parent);

}  // namespace kesto
