/*
 * Puts a modeless dialog over a model that owns the folder list and the font report. A user action
 * goes to the model first, and ShowModel then refills both widgets from it, so the window keeps no
 * list of its own. While the window exists, a message hub receiver answers requests for the
 * selected folder from the same model. The constructor wires the widgets and the receiver before
 * it opens the model and shows it.
 */
#include "browser/ui/MorventFontBrowseWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

namespace kesto {

MorventFontBrowseWidget::MorventFontBrowseWidget(ReceiverId owner, QWidget* parent)
    : QDialog(parent), m_model(owner) {
  setWindowTitle(CMorventFontBrowseDialog::kCaption);
  setModal(false);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(7, 3, 7, 3);
  layout->addWidget(new QLabel("&Font Directory", this), 0, 0);
  m_folders = new QComboBox(this);
  m_folders->setEditable(true);
  layout->addWidget(m_folders, 0, 1);
  auto* browse = new QPushButton("&Browse...", this);
  auto* refresh = new QPushButton("&Refresh List", this);
  layout->addWidget(browse, 0, 2);
  layout->addWidget(refresh, 0, 3);
  m_report = new QTreeWidget(this);
  m_report->setRootIsDecorated(false);
  m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
  QStringList columns;
  for (const char* column : CMorventFontListCtrl::kColumns) columns << column;
  m_report->setHeaderLabels(columns);
  for (int i = 0; i < 3; ++i) m_report->setColumnWidth(i, CMorventFontListCtrl::kColumnWidths[i]);
  // A tree view's header does not take clicks by default, and without this sectionClicked would
  // not be emitted.
  m_report->header()->setSectionsClickable(true);
  // The report sits outside the layout: it follows the dialog's size by its own rule.
  layout->setRowStretch(1, 1);
  // With no widget in it the row would shrink to nothing. The minimum keeps 120 pixels between the
  // folder box and the buttons for the report.
  layout->setRowMinimumHeight(1, 120);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons, 2, 0, 1, 4);

  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(refresh, &QPushButton::clicked, this, [this] {
    if (!m_folders->currentText().isEmpty()) AddFolder(m_folders->currentText(), false);
  });
  // The signal comes from the user's choice, not from code, so ShowModel can refill the box
  // without starting AddFolder again.
  connect(m_folders, &QComboBox::activated, this, [this](int index) { AddFolder(m_folders->itemText(index), false); });
  connect(m_report->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    m_model.Report().OnColumnClick(column);
    ShowModel();
  });
  // ShowModel adds the rows in the model's order, so an item's top-level index is also the model's
  // row number.
  connect(m_report, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { (void)m_model.ChooseRow(m_report->indexOfTopLevelItem(item)); });
  // Both buttons just close the window. QDialog treats closing a visible dialog as a reject, which
  // emits finished, and that closes the model.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(this, &QDialog::finished, this, [this] { m_model.Close(); });

  // Without a hub the window still works; m_receiver then stays 0, which the destructor tests.
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("Browse For Morvent Fonts");
    hub->SetHandler(m_receiver, kMsgMorventFontFolder,
                    [this](Message& m) { return m_model.OnGetFolder(m.block.Get<std::string>()); });
  }
  m_model.Open();
  ShowModel();
}

// The handler captures this, so the receiver must go before the object does. Close runs here too,
// for a window destroyed without having finished.
MorventFontBrowseWidget::~MorventFontBrowseWidget() {
  if (MessageHub* hub = GetMessageHub(); hub && m_receiver) hub->RemoveReceiver(m_receiver);
  m_model.Close();
}

// The grid does not manage the report, so its size is set again on each resize. ReportSize works
// from the dialog's full size; the corner stays at 7, 30.
void MorventFontBrowseWidget::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  int width = 0, height = 0;
  CMorventFontBrowseDialog::ReportSize(this->width(), this->height(), width, height);
  m_report->setGeometry(7, 30, width, height);
}

// The selected folder is set after the fill because clear also empties the edit text. The box is
// editable, so the text shows even if it matches no entry.
void MorventFontBrowseWidget::ShowModel() {
  m_folders->clear();
  for (const std::string& folder : m_model.Folders()) m_folders->addItem(QString::fromStdString(folder));
  m_folders->setCurrentText(QString::fromStdString(m_model.SelectedFolder()));
  m_report->clear();
  for (const CMorventFontListCtrl::Row& row : m_model.Report().Rows())
    m_report->addTopLevelItem(new QTreeWidgetItem(
        QStringList{QString::fromStdString(row.fileName), QString::fromStdString(row.name1),
                    QString::fromStdString(row.name2)}));
}

// An empty string from the model means success. On an error the widgets are left as they were, so
// the user can correct the typed text.
void MorventFontBrowseWidget::AddFolder(const QString& folder, bool browsed) {
  const std::string error = m_model.AddFolder(folder.toStdString(), browsed);
  if (!error.empty()) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
    return;
  }
  ShowModel();
}

// The user picks a file, but only its directory is added: choosing /fonts/a.dat adds /fonts. The
// picker starts in the typed folder if that exists, otherwise at Qt's default place. Cancelling
// gives an empty name and changes nothing.
void MorventFontBrowseWidget::Browse() {
  const QString start = QFileInfo(m_folders->currentText()).isDir() ? m_folders->currentText() : QString();
  const QString file = QFileDialog::getOpenFileName(this, CMorventFontBrowseDialog::kBrowseCaption, start, "*.*");
  if (file.isEmpty()) return;
  AddFolder(QFileInfo(file).absolutePath(), true);
}

}  // namespace kesto
