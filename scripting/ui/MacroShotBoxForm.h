#pragma once
// The macro shot box window: the list of macros with their hot keys and files, the seven buttons, the
// Description, Script and Globals tabs, the row menu, renaming, the split between list and tabs, and
// its place kept between runs. Its dialogs: the save dialog, the save-status question, the hot-key
// and icon dialog and the macro error box.

#include <QDialog>
#include <QKeySequenceEdit>
#include <QToolButton>

#include "widgets/ImageButton.h"
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "scripting/MacroFileDialogModel.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ShotBoxWindowState.h"
#include "scripting/ui/ShotBoxProgram.h"

class QFileDialog;
class QComboBox;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kesto {

// The hot-key code of a Qt key and modifiers; 0 for a key without a code.
uint32_t QtKeyToHotKeyCode(int key, Qt::KeyboardModifiers modifiers);

// A key-sequence edit that tells its panel of every change.
class CMacroHotKeyCtrl : public QKeySequenceEdit {
  Q_OBJECT
public:
  explicit CMacroHotKeyCtrl(QWidget* parent = nullptr);
  uint32_t HotKey() const;
  void SetHotKey(uint32_t code);

signals:
  void HotKeyChanged();

protected:
  void keyReleaseEvent(QKeyEvent* event) override;
};

// The Record button; its companion shows pushed while it is held.
class CRecordButton : public CImageButton {
  Q_OBJECT
public:
  using CImageButton::CImageButton;
  void SetCompanion(QAbstractButton* companion) { m_companion = companion; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QAbstractButton* m_companion = nullptr;
};

// "Save Macros To": the program's file dialog with the auto-execute statement, the save-globals and
// reset boxes and a note line below it.
class CMacroFileDialog : public QDialog {
  Q_OBJECT
public:
  CMacroFileDialog(MacroSaveRequest& request, std::vector<std::string> noQuestion, const std::string& note,
                   QWidget* parent = nullptr);
  QFileDialog* Files() const { return m_files; }
  QComboBox* AutoExecute() const { return m_autoExecute; }
  QCheckBox* ResetBox() const { return m_reset; }
  const CMacroFileDialogModel& Model() const { return m_model; }
  // Tests answer the replace question here; without it the program's box asks.
  std::function<bool(const std::string&)> askReplace;

private:
  void FilterChosen(const QString& filter);
  void FileChosen(const QString& path);

  MacroSaveRequest& m_request;
  CMacroFileDialogModel m_model;
  QFileDialog* m_files;
  QComboBox* m_autoExecute;
  QCheckBox* m_globals;
  QCheckBox* m_reset;
};

// "Macro Status": Yes, No or Cancel for one document's changed macros.
class CMacroSaveStatusDlg : public QDialog {
  Q_OBJECT
public:
  CMacroSaveStatusDlg(const std::string& text, const std::vector<SaveStatusLine>& lines, QWidget* parent = nullptr);
  // 1 Yes, 0 No, -1 Cancel.
  int Answer() const { return m_answer; }

private:
  int m_answer = -1;
};

// "Macros": a failed macro's error with "Shot Box" (100) and "Source Code" (101).
class CMacroSourceDlg : public QDialog {
  Q_OBJECT
public:
  explicit CMacroSourceDlg(const std::string& text, QWidget* parent = nullptr);
};

// "Macro Short Cuts": the selected macro's hot key and icon.
class CMacroShortCuts : public QDialog {
  Q_OBJECT
public:
  CMacroShortCuts(uint32_t hotKey, int icon, QWidget* parent = nullptr);
  uint32_t HotKey() const { return m_hotKey->HotKey(); }
  int Icon() const { return m_icon; }

private:
  CMacroHotKeyCtrl* m_hotKey;
  int m_icon;
};

class CMacroShotBoxForm : public QWidget, public ShotBoxHotKeys {
  Q_OBJECT
public:
  static constexpr int kTemplateListWidth = 150;

  CMacroShotBoxForm(HotKeyService& keys, QWidget* parent = nullptr);
  ~CMacroShotBoxForm() override;
  void SetModel(CMacroShotBox* model);

  // ---- the window side of the shot box ----
  void RowsChanged() override;
  void FieldsChanged() override;
  void RecordingChanged(bool on) override;
  void StartTimer(int id, int milliseconds) override;
  void StopTimer(int id) override;
  bool ChooseSaveTarget(MacroSaveRequest& request, bool& failed) override;
  int AskSaveStatus(const std::string& text, const std::vector<SaveStatusLine>& lines) override;
  void ShowError(const std::string& text) override;
  bool PostRefresh(CScriptEditorDoc* document) override;
  void SetRedraw(bool on) override;
  int ShowMacroError(const std::string& text, ShotBoxEntry* entry) override;
  void ShowScriptLine(int line) override;
  void ShowSourceLine(CScriptEditorDoc& document, int line) override;

  void UpdateButtons();
  static constexpr int kDescriptionTab = 0, kScriptTab = 1, kGlobalsTab = 2;
  void ShowTab(int tab, bool focus);
  void SetListWidth(int width);
  int ListWidth() const { return m_listWidth; }
  // The row's name after label editing: false with the box's text when refused.
  bool RenameRow(int row, const std::string& name, std::string& refusal);
  // Stale macro documents reload once the queue is through.
  void PostReloadStale();
  // The position request: the kept place applied (restoreFirst: with the layout held meanwhile).
  void ApplyStoredPosition(bool restoreFirst);
  int32_t SaveState() const;
  int32_t RestoreState();

  QTreeWidget* List() const { return m_list; }
  QPlainTextEdit* ScriptEdit() const { return m_script; }
  QToolButton* Button(const char* name) const;
  QTabWidget* Tabs() const { return m_tabs; }

  // Tests answer the dialogs here; without them the windows ask.
  std::function<bool(MacroSaveRequest&)> chooseSaveTarget;
  std::function<int(const std::string&, const std::vector<SaveStatusLine>&)> askSaveStatus;
  std::function<void(const std::string&)> showBox;
  // The macro error dialog's answer (kErrorShotBox, kErrorSourceCode or 0); without it the dialog asks.
  std::function<int(const std::string&)> answerMacroError;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QToolButton* AddButton(const char* name, const char* tip);
  void Relayout();
  void ShowRowMenu(const QPoint& at);
  void RowChosen();
  void RunRow(int row);
  void Box(const std::string& text);
  int SelectedRow() const;

  CMacroShotBox* m_model = nullptr;
  QTreeWidget* m_list;
  QTabWidget* m_tabs;
  QPlainTextEdit* m_description;
  QPlainTextEdit* m_script;
  QPlainTextEdit* m_globals;
  std::map<std::string, QToolButton*> m_buttons;
  std::map<int, QTimer*> m_timers;
  int m_listWidth = 0;
  bool m_dragging = false;
  bool m_filling = false;
};

}  // namespace kesto
