#pragma once
// The "Video Input Settings" dialog of the canvas: the thin Qt view over CVideoInputSettingsDlg. It
// shows the model's values; OK hands the operator's choices back to the model (the caller applies them
// with OnOK), Cancel leaves the model as it was.

#include <QDialog>

#include "canvas/VideoInputSettingsDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace kesto {

class VideoInputSettingsView : public QDialog {
public:
  explicit VideoInputSettingsView(CVideoInputSettingsDlg& model, QWidget* parent = nullptr);
  void accept() override;

  QComboBox* Source() const { return m_source; }
  QComboBox* Size() const { return m_size; }
  QCheckBox* KeyCapture() const { return m_keyCapture; }
  QCheckBox* Shaping() const { return m_shaping; }
  QCheckBox* Transparency() const { return m_transparency; }
  QRadioButton* Level709() const { return m_level709; }

private:
  CVideoInputSettingsDlg& m_model;
  QComboBox* m_source = nullptr;
  QLabel* m_sizeLabel = nullptr;
  QComboBox* m_size = nullptr;
  QCheckBox* m_keyCapture = nullptr;
  QCheckBox* m_shaping = nullptr;
  QCheckBox* m_transparency = nullptr;
  QRadioButton* m_level601 = nullptr;
  QRadioButton* m_level709 = nullptr;
};

// Runs the dialog modally over a model filled by OnInitDialog; true on OK.
bool RunVideoInputSettingsView(QWidget* parent, CVideoInputSettingsDlg& model);

}  // namespace kesto
