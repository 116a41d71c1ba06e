#pragma once
// The view of "Configure Global GPIs": the inputs with a check box and their "File" cell, the enable
// switch, OK and Cancel. A double-click chooses a file; Return (or F2) edits the file cell in place
// instead of closing the dialog.

#include <QDialog>
#include <functional>

class QCheckBox;
class QTreeWidget;

namespace kesto {

class CGlobalGPIDlg;

class CGlobalGPIDlgView : public QDialog {
  Q_OBJECT
public:
  // Asks for an existing file: the title, the current file; empty when the operator cancels.
  using FileChooser = std::function<QString(const QString& title, const QString& current)>;

  CGlobalGPIDlgView(CGlobalGPIDlg& model, QWidget* parent);
  void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
  QTreeWidget* List() const { return m_list; }
  void accept() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ChooseFile(int item);
  void EditFile(int item);

  CGlobalGPIDlg& m_model;
  QTreeWidget* m_list = nullptr;
  QCheckBox* m_enable = nullptr;
  FileChooser m_chooser;
};

// Runs the dialog modally over its model; true on OK (the model has stored it).
bool RunGlobalGPIDialog(CGlobalGPIDlg& model, QWidget* parent);

}  // namespace kesto
