/*
 * Builds a search form from the columns of one asset kind, fills it from the criteria the document
 * already holds, and turns the rows back into criteria when a search is asked for. m_texts and
 * m_choices grow in step, so index i in both is the same column, and the row structs exchanged
 * with the criteria functions use that index too. A new search empties the criteria and then takes
 * the same path as a refined one: read the widgets, have the criteria appended, show the texts
 * again and run the search.
 */
#include "browser/ui/BrowserSearchDialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "browser/BrowserDoc.h"
#include "browser/BrowserSearch.h"
#include "platform/Prompt.h"

namespace kesto {

BrowserSearchDialog::BrowserSearchDialog(CBrowserDoc& doc, int assetKind, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_kind(assetKind) {
  setObjectName("BrowserSearch");
  setWindowTitle(SearchCaptionOf(assetKind));
  setModal(false);
  // Closing deletes the dialog, so it has to be created with new, and a pointer kept elsewhere is
  // dead after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Can\nContain", this), 0, 2);
  grid->addWidget(new QLabel("Must\nContain", this), 0, 3);
  grid->addWidget(new QLabel("Must Not\nContain", this), 0, 4);
  const std::vector<SearchField>& fields = SearchFieldsOf(assetKind);
  int line = 1;
  for (const SearchField& field : fields) {
    grid->addWidget(new QLabel(QString::fromLatin1(field.column), this), line, 0);
    auto* text = new QLineEdit(this);
    grid->addWidget(text, line, 1);
    // Without a group per row, all radio buttons under this parent would exclude each other and
    // only one row could hold a choice.
    auto* group = new QButtonGroup(this);
    for (int c = 0; c < 3; ++c) {
      auto* radio = new QRadioButton(this);
      // The button id is the choice stored in a row: 0 for Can, 1 for Must, 2 for Must Not,
      // standing in grid columns 2 to 4.
      group->addButton(radio, c);
      grid->addWidget(radio, line, 2 + c);
    }
    m_texts.push_back(text);
    m_choices.push_back(group);
    ++line;
  }
  // The date row's range.
  auto* dates = new QHBoxLayout;
  m_dateMode = new QButtonGroup(this);
  const bool tavisk = assetKind == kAssetTaviskStills || assetKind == kAssetTaviskClips;
  const char* labels[] = {tavisk ? "Before" : "&Before", "&After", "Bet&ween"};
  for (int m = 0; m < 3; ++m) {
    auto* radio = new QRadioButton(labels[m], this);
    m_dateMode->addButton(radio, m);
    dates->addWidget(radio);
  }
  m_and = new QLabel("And", this);
  m_second = new QLineEdit(this);
  dates->addWidget(m_and);
  dates->addWidget(m_second);
  grid->addLayout(dates, line++, 1, 1, 4);
  // idClicked comes from a user's click, not from setChecked, which is why SetDateMode calls
  // ShowDateRange itself.
  connect(m_dateMode, &QButtonGroup::idClicked, this, [this](int mode) { ShowDateRange(mode == kDateBetween); });

  auto* buttons = new QHBoxLayout;
  const struct {
    const char* text;
    void (BrowserSearchDialog::*run)();
  } commands[] = {{"&New Search", &BrowserSearchDialog::NewSearch},
                  {"Re&fine Search", &BrowserSearchDialog::RefineSearch},
                  {"&Reset Search", &BrowserSearchDialog::ResetSearch}};
  for (const auto& c : commands) {
    auto* button = new QPushButton(c.text, this);
    connect(button, &QPushButton::clicked, this, c.run);
    buttons->addWidget(button);
  }
  auto* close = new QPushButton("&Close", this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(close);
  grid->addLayout(buttons, line, 0, 1, 5);

  // The criteria already in the list.
  std::vector<SearchRow> rows;
  int mode = kDateBefore;
  std::string second;
  // The rows that come back index the widgets directly, so there may be no more of them than
  // fields, and each choice must be an id from 0 to 2, as button() gives null for others.
  ShowSearchCriteria(assetKind, SearchCriteriaOf(doc, assetKind), rows, mode, second);
  for (size_t i = 0; i < rows.size(); ++i) {
    m_choices[i]->button(rows[i].choice)->setChecked(true);
    m_texts[i]->setText(QString::fromStdString(rows[i].text));
  }
  m_second->setText(QString::fromStdString(second));
  SetDateMode(mode);
}

// The document is told from here, so it must outlive the dialog.
BrowserSearchDialog::~BrowserSearchDialog() { m_doc.SearchDialogClosed(); }

void BrowserSearchDialog::SetDateMode(int mode) {
  // A mode without a button leaves the checked one as it was; the second date is then hidden, as
  // for every mode but Between.
  if (QAbstractButton* button = m_dateMode->button(mode)) button->setChecked(true);
  ShowDateRange(mode == kDateBetween);
}

void BrowserSearchDialog::ShowDateRange(bool on) {
  m_and->setVisible(on);
  m_second->setVisible(on);
}

void BrowserSearchDialog::RefineSearch() {
  std::vector<SearchRow> rows(m_texts.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // checkedId() is -1 when no button of the group is checked; such a row counts as 0, Can.
    rows[i].choice = std::max(0, m_choices[i]->checkedId());
    rows[i].text = m_texts[i]->text().toStdString();
  }
  std::string second = m_second->text().toStdString();
  const int mode = std::max(0, m_dateMode->checkedId());
  CBrowserSearchCriteria& criteria = SearchCriteriaOf(m_doc, m_kind);
  // A false result means a date could not be read: no search runs and the typed texts stay in the
  // widgets to be corrected.
  if (!AppendSearchCriteria(m_kind, rows, mode, second, criteria)) {
    AskUser("Invalid Date", "", MB_OK | MB_ICONWARNING);
    return;
  }
  // The checked dates are shown as they were read.
  for (size_t i = 0; i < rows.size(); ++i) m_texts[i]->setText(QString::fromStdString(rows[i].text));
  m_second->setText(QString::fromStdString(second));
  RunBrowserSearch(m_doc, m_kind);
}

void BrowserSearchDialog::NewSearch() {
  // RefineSearch only appends, so the list has to be emptied first for the rows to become the
  // whole search.
  SearchCriteriaOf(m_doc, m_kind).RemoveAll();
  RefineSearch();
}

void BrowserSearchDialog::ResetSearch() {
  SearchCriteriaOf(m_doc, m_kind).RemoveAll();
  for (size_t i = 0; i < m_texts.size(); ++i) {
    // The group is exclusive, so checking Can also unchecks the row's other two buttons.
    m_choices[i]->button(0)->setChecked(true);
    m_texts[i]->clear();
  }
}

}  // namespace kesto
