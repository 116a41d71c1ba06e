#pragma once
// The modeless "Find/Replace" dialog: find and replace texts, "Match case" and "Match whole word only",
// and the Find Next, Replace, Replace All and Cancel buttons. Each button forwards one request to the
// CFindReplace it serves, as the system's find/replace dialog did.

#include <QDialog>

#include "text2d/FindReplace.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kesto {

class CFindReplaceDialog : public QDialog {
  Q_OBJECT
public:
  CFindReplaceDialog(CFindReplace& search, QWidget* parent = nullptr);
  ~CFindReplaceDialog() override;

  QLineEdit* FindEdit() const { return m_find; }
  QLineEdit* ReplaceEdit() const { return m_replace; }
  QCheckBox* MatchCaseBox() const { return m_matchCase; }
  QCheckBox* WholeWordBox() const { return m_wholeWord; }
  QPushButton* FindNextButton() const { return m_findNext; }
  QPushButton* ReplaceButton() const { return m_replaceOne; }
  QPushButton* ReplaceAllButton() const { return m_replaceAll; }
  // Forwards a request with the dialog's current texts and options.
  void Forward(CFindReplace::Request::Action action);

protected:
  void closeEvent(QCloseEvent* event) override;
  // Shown again after a close: the search has its dialog again.
  void showEvent(QShowEvent* event) override;

private:
  CFindReplace& m_search;
  QLineEdit* m_find = nullptr;
  QLineEdit* m_replace = nullptr;
  QCheckBox* m_matchCase = nullptr;
  QCheckBox* m_wholeWord = nullptr;
  QPushButton* m_findNext = nullptr;
  QPushButton* m_replaceOne = nullptr;
  QPushButton* m_replaceAll = nullptr;
  bool m_closed = false;
};

}  // namespace kesto
