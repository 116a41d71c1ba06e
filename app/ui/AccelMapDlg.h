#pragma once
// The "Accel Editor" dialog over an accelerator manager: the command list, the owner-drawn list of the
// selected command's keys (locked ones grey), the capture field and the Assign, Remove and Reset All
// buttons. The logic is CAccelDlgHelper's.

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>

#include "app/AccelDlgHelper.h"

class QLabel;
class QPushButton;

namespace kesto {

// The capture field: key messages go to the combination, the rest to the edit as usual.
class CKeyboardEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit CKeyboardEdit(QWidget* parent = nullptr);
  bool GetKey(uint16_t& key, bool& ctrl, bool& alt, bool& shift) const { return m_capture.GetKey(key, ctrl, alt, shift); }
  void ResetKey();
  KeyCapture& Capture() { return m_capture; }
  void ShowCapture() { setText(QString::fromStdString(m_capture.Text())); }

protected:
  bool event(QEvent* event) override;

private:
  KeyCapture m_capture;
};

// The key list: a locked key in grey text on the window colour, a selected one in highlight colours.
class CAccelListBox : public QListWidget {
  Q_OBJECT
public:
  explicit CAccelListBox(QWidget* parent = nullptr);
  void SetKeys(const std::vector<CAccelsOb*>& keys);
  bool IsLockedRow(int row) const;

  QColor m_highlight, m_highlightText, m_greyText, m_window;
};

class CAccelMapDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr int kTemplateId = 705;
  CAccelMapDlg(CAcceleratorManager* manager, QWidget* parent = nullptr);

  // Without a manager the dialog ends at once with Cancel.
  int exec() override;
  CAccelDlgHelper& Helper() { return m_helper; }

  QListWidget* CommandList() const { return m_commands; }
  CAccelListBox* KeyList() const { return m_keys; }
  CKeyboardEdit* CaptureField() const { return m_capture; }
  QLabel* AffectedTo() const { return m_affected; }
  QPushButton* AssignButton() const { return m_assign; }
  QPushButton* RemoveButton() const { return m_remove; }
  QPushButton* ResetAllButton() const { return m_resetAll; }

  void OnAssign();
  void OnRemove();
  void OnResetAll();

private:
  void ShowCommands();
  void ShowKeys();

  CAcceleratorManager* m_manager;
  CAccelDlgHelper m_helper;
  QListWidget* m_commands = nullptr;
  CAccelListBox* m_keys = nullptr;
  CKeyboardEdit* m_capture = nullptr;
  QLabel* m_affected = nullptr;
  QPushButton* m_assign = nullptr;
  QPushButton* m_remove = nullptr;
  QPushButton* m_resetAll = nullptr;
  bool m_filling = false;
};

}  // namespace kesto
