#pragma once
// The window of the "Record Only:" dialog: one radio per record kind, the options of "Message, With
// Options" (preview frame as timecode, embedded macro) and the plug-in labels. It edits a
// CCtrlRecordDlg and leaves the result in it; the keypad minus key (the record key) acts as OK.

#include <QDialog>
#include <map>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

namespace kesto {

class CCtrlRecordDlg;
class CTimeCode;

class RecordDialogView : public QDialog {
  Q_OBJECT
public:
  // macros: the macro names of the combo box with their full texts.
  RecordDialogView(CCtrlRecordDlg& model, std::vector<std::pair<std::string, std::string>> macros,
                   QWidget* parent = nullptr);

  QRadioButton* KindButton(int32_t kind) const;
  QWidget* Control(int32_t id) const;
  QLabel* PluginLabel(int32_t slot) const;
  void accept() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SyncFromModel();
  void EnableOptions(bool on);

  CCtrlRecordDlg& m_model;
  std::vector<std::pair<std::string, std::string>> m_macros;
  std::map<int32_t, QRadioButton*> m_kinds;
  std::map<int32_t, QWidget*> m_controls;
  std::vector<QLabel*> m_pluginLabels;
  QCheckBox* m_preview = nullptr;
  QCheckBox* m_embedded = nullptr;
  QCheckBox* m_nameOnly = nullptr;
  QRadioButton* m_end = nullptr;
  QRadioButton* m_specific = nullptr;
  CTimeCode* m_timecode = nullptr;
  QComboBox* m_macroCombo = nullptr;
  QPlainTextEdit* m_macroText = nullptr;
  bool m_syncing = false;
};

}  // namespace kesto
