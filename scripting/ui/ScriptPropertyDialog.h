#pragma once
// "Custom Property Editor": the modal dialog in which a custom property whose value is script text is
// edited with the script edit control.

#include <string>

#include <QDialog>

#include "scripting/ScriptPropertyEdit.h"

namespace kesto {

class ScriptEditView;

class ScriptPropertyDialog : public QDialog {
  Q_OBJECT

public:
  ScriptPropertyDialog(const std::string& text, QWidget* parent = nullptr);

  ScriptEditView& Editor() { return *m_editor; }
  // The text given, or the edited text once OK was pressed.
  const std::string& Text() const { return m_edit.Text(); }

  void accept() override;
  void reject() override;

private:
  ScriptPropertyEdit m_edit;
  ScriptEditView* m_editor = nullptr;
};

// Opens the dialog on text; true and text replaced by the edited text after OK, false and text
// untouched after Cancel.
bool EditScriptProperty(QWidget* parent, std::string& text);

}  // namespace kesto
