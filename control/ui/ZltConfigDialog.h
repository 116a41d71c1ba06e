#pragma once
// The "Zeltrin" settings dialog: shows a CZlt_Config and writes the operator's choices back to it.
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace kesto {

class CZlt_Config;

class ZltConfigDialog : public QDialog {
  Q_OBJECT
public:
  ZltConfigDialog(CZlt_Config& model, QWidget* parent = nullptr);

  // Runs the dialog on the model; true after OK.
  static bool Run(CZlt_Config& model, QWidget* parent);

  void accept() override;

private:
  void Load();
  void Store();
  void UpdateEnabling();

  CZlt_Config& m_model;
  QButtonGroup* m_serial = nullptr;
  QCheckBox* m_ignoreMachine = nullptr;
  QSpinBox* m_machine = nullptr;
  QCheckBox* m_recallKeys = nullptr;
  QButtonGroup* m_recallPort = nullptr;
  QCheckBox* m_telnet = nullptr;
  QCheckBox* m_unicode = nullptr;
  QCheckBox* m_embedded = nullptr;
  QCheckBox* m_transmitX = nullptr;
  QLineEdit* m_messageDirectory = nullptr;
  QLineEdit* m_telnetUser = nullptr;
  QLineEdit* m_telnetPassword = nullptr;
  QCheckBox* m_diagnostics = nullptr;
  QGroupBox* m_diagnosticsBox = nullptr;
  QLineEdit* m_receivedAt = nullptr;
  QLineEdit* m_received = nullptr;
  QLineEdit* m_sentAt = nullptr;
  QLineEdit* m_sent = nullptr;
};

}  // namespace kesto
