/*
 * Builds a modal window from the texts and rows the model supplies, and keeps nothing beyond the
 * widgets themselves. Clicks on the expand button and on the grid's buttons go to the model, and
 * the grid's visibility is then read back from it. The lambdas hold the model and the dialog by
 * reference, which works because exec blocks until the window closes.
 */
#include "app/ui/AboutDialog.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AboutBox.h"
#include "widgets/HyperLink.h"

namespace kesto {

void RunAboutDialog(QWidget* parent, CAboutDlg& model) {
  QDialog dialog(parent);
  dialog.setObjectName("AboutDialog");
  dialog.setWindowTitle("About Kesto");
  auto* layout = new QVBoxLayout(&dialog);
  auto* title = new QLabel(QString::fromStdString(model.Title()), &dialog);
  title->setObjectName("title");
  layout->addWidget(title);
  auto* version = new QLabel(QString::fromStdString(model.VersionText()), &dialog);
  version->setObjectName("version");
  layout->addWidget(version);
  // A read-only line edit, unlike a plain label, lets the user select and copy the path.
  auto* folder = new QLineEdit(QString::fromStdString(model.Folder()), &dialog);
  folder->setObjectName("folder");
  folder->setReadOnly(true);
  layout->addWidget(folder);
  // The program's folder opens in the desktop's file manager.
  auto* folderLink = new CHyperLink("Open the program folder", &dialog);
  folderLink->setObjectName("folderLink");
  folderLink->SetURL(QUrl::fromLocalFile(QString::fromStdString(model.Folder())).toString());
  layout->addWidget(folderLink);
  layout->addWidget(new QLabel("Real-time broadcast graphics by Velmar.", &dialog));

  auto* row = new QHBoxLayout;
  auto* keiflets = new QPushButton("&KEIFlets...", &dialog);
  keiflets->setObjectName("keiflets");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  row->addWidget(keiflets);
  row->addStretch();
  row->addWidget(buttons);
  layout->addLayout(row);

  // The header is the grid's fixed row; the data rows follow it.
  auto* grid = new QTableWidget(model.RowCount() - 1, CAboutDlg::kColumns, &dialog);
  grid->setObjectName("grid");
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  QStringList headers;
  for (int column = 0; column < CAboutDlg::kColumns; ++column)
    headers << QString::fromStdString(model.CellText(0, column));
  grid->setHorizontalHeaderLabels(headers);
  // Model row 0 is already used for the headers, so model row r fills grid row r - 1: with
  // RowCount() 4 the grid has 3 rows, and model row 3 goes to grid row 2.
  for (int r = 1; r < model.RowCount(); ++r) {
    for (int column = 0; column < 2; ++column)
      grid->setItem(r - 1, column, new QTableWidgetItem(QString::fromStdString(model.CellText(r, column))));
    auto* about = new QPushButton(QString::fromLatin1(CAboutDlg::kButtonText), grid);
    // r is captured by value because the loop goes on changing it; the model gets its own row
    // number, not the grid's.
    QObject::connect(about, &QPushButton::clicked, &dialog, [&model, r] { model.OnGridClick(r, 2); });
    grid->setCellWidget(r - 1, 2, about);
  }
  grid->resizeColumnsToContents();
  // The widths are measured after the resize to contents, so this must stay below it.
  const std::vector<int> widths =
      CAboutDlg::ColumnWidths(grid->columnWidth(0), grid->columnWidth(1), grid->columnWidth(2));
  // No column gets narrower than 40 pixels: a computed 25 becomes 40, while 120 stays.
  for (int column = 0; column < CAboutDlg::kColumns; ++column) grid->setColumnWidth(column, std::max(widths[size_t(column)], 40));
  layout->addWidget(grid);
  grid->setVisible(model.IsExpanded());
  QObject::connect(keiflets, &QPushButton::clicked, &dialog, [&dialog, &model, grid] {
    model.OnKeiFletsButton();
    grid->setVisible(model.IsExpanded());
    // Hiding the grid does not shrink the window by itself.
    dialog.adjustSize();
  });
  dialog.exec();
}

}  // namespace kesto
