#pragma once
// The window of the built-in custom-property editor: a resizable dialog around a two-column grid
// ("Property", "Value") with OK, Apply and Cancel. Display names are read-only; choice cells edit in a
// drop-down list, check boxes toggle and script cells open the script property editor on a
// double click. Everything it shows and stores comes from the dialog model.

#include <QDialog>

#include "scripting/CustomPropertyContextDialog.h"

class QTableWidget;

namespace kesto {

class CustomPropertyDialogView : public QDialog {
  Q_OBJECT

public:
  CustomPropertyDialogView(CPrimitive* element, int32_t commandId, QWidget* parent = nullptr);

  CCustomPropertyContextDialog& Model() { return m_model; }
  QTableWidget& Grid() { return *m_grid; }
  // Opens the model; false when it ended at once (nothing to show).
  bool Open();
  // The grid's edit of a value cell (a double click): toggles, opens the script editor or edits in place.
  void EditValueCell(int gridRow);
  // The script editor the script cells open; the script property dialog unless replaced.
  void SetScriptEditor(CCustomPropertyContextDialog::ScriptEditor editor) { m_scriptEditor = std::move(editor); }

  void accept() override;
  void reject() override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class CustomPropertyComboDelegate;
  void Refill();
  void StretchColumns();
  void Commit(int gridRow, const QString& text);

  CCustomPropertyContextDialog m_model;
  CCustomPropertyContextDialog::ScriptEditor m_scriptEditor;
  QTableWidget* m_grid = nullptr;
  bool m_filling = false;
};

// The program's built-in editor from now on (the registry's dialog runner), modal over parent.
void InstallCustomPropertyDialog(QWidget* parent);
void RemoveCustomPropertyDialog();

}  // namespace kesto
