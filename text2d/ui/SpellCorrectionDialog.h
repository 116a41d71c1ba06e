#pragma once
// The spelling correction dialog over CSpellCorrectionDlg: the misspelt word, the suggestions, the
// "Change to" text, and "Change", "Ignore", "Add" and "Cancel".

#include <QDialog>

#include "text2d/SpellCheck.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kesto {

class CSpellCorrectionDialog : public QDialog {
  Q_OBJECT
public:
  CSpellCorrectionDialog(CSpellCorrectionDlg& model, ISpellChecker& checker, QWidget* parent = nullptr);

  CSpellCorrectionDlg::Answer Answer() const { return m_answer; }
  QLineEdit* ChangeEdit() const { return m_change; }
  QListWidget* SuggestionList() const { return m_list; }
  QPushButton* ChangeButton() const { return m_changeButton; }
  QPushButton* IgnoreButton() const { return m_ignore; }
  QPushButton* AddButton() const { return m_add; }
  QPushButton* CancelButton() const { return m_cancel; }

  // Runs the dialog modally and answers what the operator chose (closing it cancels).
  static CSpellCorrectionDlg::Answer Ask(CSpellCorrectionDlg& model, ISpellChecker& checker, QWidget* parent);

private:
  void Finish(CSpellCorrectionDlg::Answer answer);

  CSpellCorrectionDlg& m_model;
  ISpellChecker& m_checker;
  CSpellCorrectionDlg::Answer m_answer = CSpellCorrectionDlg::Answer::Cancel;
  QLineEdit* m_change = nullptr;
  QListWidget* m_list = nullptr;
  QPushButton* m_changeButton = nullptr;
  QPushButton* m_ignore = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace kesto
