#pragma once
// The shared entry and progress dialogs: a number within a range, and a progress bar with a line of text.

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;

namespace kesto {

class CSpinEdit;

// A value, a minimum, a maximum and a title; DoModal answers 1 (IDOK) with Value() the entry, or 2.
class CNumericEntryDlg : public QDialog {
public:
  CNumericEntryDlg(int value, int minimum, int maximum, const std::string& title, QWidget* parent = nullptr);
  int DoModal();
  int Value() const { return m_value; }
  CSpinEdit* Edit() const { return m_edit; }

private:
  int m_value;
  CSpinEdit* m_edit;
};

// A modeless progress window: a progress control and a text control, both gone with the dialog.
class CProgressDlg : public QDialog {
public:
  explicit CProgressDlg(const std::string& title, QWidget* parent = nullptr);
  void SetRange(int minimum, int maximum);
  void SetPos(int position);
  void SetText(const std::string& text);
  int Pos() const;
  QString Text() const;

private:
  QProgressBar* m_progress;
  QLabel* m_text;
};

// Makes a window that paints its whole area itself skip the erase of its background.
void PaintsWholeArea(QWidget* widget);

}  // namespace kesto
