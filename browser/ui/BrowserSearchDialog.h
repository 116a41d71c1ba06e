#pragma once
// The modeless search dialog of a browser kind: a row per searchable column with its text and its
// "Can", "Must" and "Must Not" choices, the date row's Before, After and Between, and the buttons
// "&New Search", "Re&fine Search", "&Reset Search" and "&Close". It edits the document's criteria of
// the kind and runs the kind's reload; the document's open mark follows the dialog's life.

#include <QDialog>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kesto {

class CBrowserDoc;

class BrowserSearchDialog : public QDialog {
public:
  BrowserSearchDialog(CBrowserDoc& doc, int assetKind, QWidget* parent = nullptr);
  ~BrowserSearchDialog() override;

  int AssetKind() const { return m_kind; }
  QLineEdit* RowText(int row) const { return m_texts.at(size_t(row)); }
  QButtonGroup* RowChoice(int row) const { return m_choices.at(size_t(row)); }
  QLineEdit* SecondDate() const { return m_second; }
  void SetDateMode(int mode);
  // The buttons' work: Refine appends the rows' criteria and searches, New empties the list first,
  // Reset empties the list and the rows without searching.
  void RefineSearch();
  void NewSearch();
  void ResetSearch();

private:
  void ShowDateRange(bool on);

  CBrowserDoc& m_doc;
  int m_kind;
  std::vector<QLineEdit*> m_texts;
  std::vector<QButtonGroup*> m_choices;
  QLineEdit* m_second = nullptr;
  QLabel* m_and = nullptr;
  QButtonGroup* m_dateMode = nullptr;
};

}  // namespace kesto
