#pragma once
// The thin Qt dialog over CVideoSettingsDlg: it shows the model's values and states and hands the
// operator's changes back to it.

#include <QDialog>

#include "devices/mixers/VideoSettingsDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace kesto {

class VideoSettingsWidget : public QDialog {
  Q_OBJECT
public:
  VideoSettingsWidget(CVideoSettingsDlg& model, QWidget* parent = nullptr);
  // Shows the dialog; true after OK, with the model's values read back.
  static bool Run(CVideoSettingsDlg& model, QWidget* parent = nullptr);

  void accept() override;

private:
  void Load();
  void Store();

  CVideoSettingsDlg& m_model;
  QCheckBox* m_keyCapture = nullptr;
  QCheckBox* m_shaping = nullptr;
  QLabel* m_sizeLabel = nullptr;
  QComboBox* m_size = nullptr;
  QComboBox* m_source = nullptr;
  QCheckBox* m_transparency = nullptr;
  QRadioButton* m_level601 = nullptr;
  QRadioButton* m_level709 = nullptr;
};

}  // namespace kesto
