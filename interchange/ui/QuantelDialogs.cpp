/*
 * Runs the Quantel settings, export, search and import dialogs for models that hold the data and
 * the decisions. A run function copies the model's fields into widgets, connects buttons to
 * lambdas that copy the widgets back before calling the model, and returns IDOK or IDCANCEL from
 * the modal loop. The lambdas capture locals by reference, which works because exec() does not
 * return until the dialog is finished. InstallQuantelDialogs registers the functions with the
 * model classes and has to run before a model can reach them.
 */
#include "interchange/ui/QuantelDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSpinBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "interchange/QuantelImport.h"
#include "interchange/QuantelSettings.h"
#include "interchange/ui/ServerWait.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Adds a labelled line edit to the form. addRow makes the field the label's buddy, so the letter
// after "&" in the label becomes the key that moves the focus there. The parent owns the edit, and
// the object name lets it be found from outside.
QLineEdit* Edit(QWidget* parent, QFormLayout* form, const char* label, const std::string& text, const char* name) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  edit->setObjectName(name);
  form->addRow(label, edit);
  return edit;
}

int RunConfig(CQuantelConfig& config) {
  config.OnInitDialog();
  // The dialog lives on the stack and deletes its child widgets when the function returns, so
  // nothing allocated with it as parent needs a delete.
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("QuantelConfig");
  dialog.setWindowTitle(kQuantelConfigCaption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  QLineEdit* host = Edit(&dialog, form, "&Host Name", config.hostName, "HostName");
  QLineEdit* address = Edit(&dialog, form, "&IP Address", config.address, "IPAddress");
  layout->addLayout(form);
  auto* list = new QTreeWidget(&dialog);
  list->setObjectName("QuantelServers");
  list->setRootIsDecorated(false);
  list->setHeaderLabels({"Host Name", "IP Address"});
  list->header()->setSectionResizeMode(QHeaderView::Stretch);
  layout->addWidget(list);
  // Rows are added in the order of config.servers, so a row's index is also the server's index.
  // OnDelete and OnSelectRow are given that index, hence the refill after each change to the
  // servers.
  const auto fill = [&] {
    list->clear();
    for (const CQuantelConfig::Server& server : config.servers)
      list->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(server.host), QString::fromStdString(server.address)}));
  };
  fill();
  auto* rowButtons = new QHBoxLayout;
  auto* add = new QPushButton("&Add", &dialog);
  add->setObjectName("QuantelAdd");
  auto* remove = new QPushButton("&Delete", &dialog);
  remove->setObjectName("QuantelDelete");
  rowButtons->addWidget(add);
  rowButtons->addWidget(remove);
  layout->addLayout(rowButtons);
  auto* browser = new QCheckBox("Enable &Browser", &dialog);
  browser->setObjectName("EnableBrowser");
  browser->setChecked(config.browserEnabled);
  layout->addWidget(browser);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  // Copies the typed values into the config. It has to run before OnAdd and OnOK, which otherwise
  // would work with the values from before the user's edits.
  const auto take = [&] {
    config.hostName = host->text().toStdString();
    config.address = address->text().toStdString();
    config.browserEnabled = browser->isChecked();
  };
  // Shared by the Delete button and the Delete key. The list keeps its default single selection,
  // so the first selected row is the only one, and with none selected nothing happens.
  const auto removeSelected = [&] {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return;
    config.OnDelete(list->indexOfTopLevelItem(selected.front()));
    fill();
  };
  QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
    take();
    config.OnAdd();
    fill();
  });
  QObject::connect(remove, &QPushButton::clicked, &dialog, removeSelected);
  QObject::connect(list, &QTreeWidget::itemClicked, &dialog, [&](QTreeWidgetItem* item) {
    config.OnSelectRow(list->indexOfTopLevelItem(item));
    host->setText(QString::fromStdString(config.hostName));
    address->setText(QString::fromStdString(config.address));
  });
  // If OnOK reports failure, the user gets a warning and the dialog stays open with the input
  // intact, ready for another try or Cancel.
  const auto accept = [&] {
    take();
    if (!config.OnOK()) {
      AskUser("The Quantel settings could not be written", kQuantelConfigCaption, MB_OK | MB_ICONWARNING);
      return;
    }
    dialog.accept();
  };
  QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dialog, [&](QTreeWidgetItem* item) {
    // The edits must show the chosen server before accept() runs, because accept() reads them back
    // through take(); text left from before would replace the row's values.
    config.OnSelectRow(list->indexOfTopLevelItem(item));
    host->setText(QString::fromStdString(config.hostName));
    address->setText(QString::fromStdString(config.address));
    accept();
  });
  auto* deleteKey = new QAction(list);
  deleteKey->setShortcut(QKeySequence::Delete);
  // The shortcut works only while the list has the focus, so Delete in the two line edits still
  // erases characters.
  deleteKey->setShortcutContext(Qt::WidgetShortcut);
  list->addAction(deleteKey);
  QObject::connect(deleteKey, &QAction::triggered, &dialog, removeSelected);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int RunExport(CQuantelExportDlg& model) {
  model.OnInitDialog();
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("QuantelExport");
  dialog.setWindowTitle(kQuantelExportCaption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* top = new QFormLayout;
  QLineEdit* description = Edit(&dialog, top, "&Description", model.description, "Description");
  layout->addLayout(top);
  auto* local = new QGroupBox("Local Save", &dialog);
  auto* localForm = new QFormLayout(local);
  auto* localOn = new QCheckBox("En&able", local);
  localOn->setObjectName("LocalSave");
  localOn->setChecked(model.localSave);
  localForm->addRow(localOn);
  QLineEdit* file = Edit(local, localForm, "&File", model.filePath, "File");
  auto* browse = new QPushButton("&Browse", local);
  localForm->addRow(browse);
  layout->addWidget(local);
  auto* ftp = new QGroupBox("FTP Save", &dialog);
  auto* ftpForm = new QFormLayout(ftp);
  auto* ftpOn = new QCheckBox("&Enable", ftp);
  ftpOn->setObjectName("FtpSave");
  ftpOn->setChecked(model.ftpSave);
  ftpForm->addRow(ftpOn);
  QLineEdit* name = Edit(ftp, ftpForm, "File&name", model.pictureName, "PictureName");
  QLineEdit* address = Edit(ftp, ftpForm, "&IP Address", model.address, "IPAddress");
  QLineEdit* user = Edit(ftp, ftpForm, "&Username", model.userName, "Username");
  QLineEdit* password = Edit(ftp, ftpForm, "&Password", model.password, "Password");
  password->setEchoMode(QLineEdit::Password);
  QLineEdit* location = Edit(ftp, ftpForm, "&Location", model.location, "Location");
  layout->addWidget(ftp);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  // Greys out the fields of a save target that is switched off. Both check boxes call it on a
  // change, and the direct call below sets the first state, since toggled is not sent for the
  // values set earlier.
  const auto enable = [&] {
    file->setEnabled(localOn->isChecked());
    browse->setEnabled(localOn->isChecked());
    for (QLineEdit* edit : {name, address, user, password, location}) edit->setEnabled(ftpOn->isChecked());
  };
  enable();
  QObject::connect(localOn, &QCheckBox::toggled, &dialog, enable);
  QObject::connect(ftpOn, &QCheckBox::toggled, &dialog, enable);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
    const QString chosen = QFileDialog::getSaveFileName(&dialog, kQuantelExportCaption, file->text());
    // A cancelled file dialog returns an empty name, and the path entered before is then kept.
    if (!chosen.isEmpty()) file->setText(chosen);
  });
  // Writes every field to the model, those of a disabled group included. Path, address and
  // location lose surrounding spaces, while the names and the password are taken exactly as typed.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    model.description = description->text().toStdString();
    model.localSave = localOn->isChecked();
    model.filePath = file->text().trimmed().toStdString();
    model.ftpSave = ftpOn->isChecked();
    model.pictureName = name->text().toStdString();
    model.address = address->text().trimmed().toStdString();
    model.userName = user->text().toStdString();
    model.password = password->text().toStdString();
    model.location = location->text().trimmed().toStdString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A false result keeps the dialog open so the user can correct the input. The wait cursor is
    // taken off first, in either case.
    const bool closes = model.OnOK();
    QApplication::restoreOverrideCursor();
    if (closes) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int RunSearch(CFTPSearchDlg& model) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("QuantelSearch");
  dialog.setWindowTitle(kQuantelSearchCaption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  QLineEdit* author = Edit(&dialog, form, "&Author:", model.author, "Author");
  QLineEdit* title = Edit(&dialog, form, "&Title:", model.title, "Title");
  QLineEdit* category = Edit(&dialog, form, "&Category:", model.category, "Category");
  auto* dateOn = new QCheckBox(&dialog);
  dateOn->setObjectName("DateSet");
  auto* date = new QDateTimeEdit(&dialog);
  date->setObjectName("Date");
  date->setDisplayFormat("dddd, MMMM d, yyyy");
  // The latest date allowed is the moment the dialog opens; a later stored date is pulled back to
  // it by setDateTime. The range therefore has to be set before the value.
  date->setDateTimeRange(QDateTime::fromSecsSinceEpoch(0), QDateTime::currentDateTime());
  // A date of 0 means that none is stored, and the field then starts at the current time. A stored
  // 1000000000 would show the day in September 2001 that it stands for.
  date->setDateTime(QDateTime::fromSecsSinceEpoch(model.date > 0 ? model.date : std::time(nullptr)));
  dateOn->setChecked(model.dateSet);
  date->setEnabled(model.dateSet);
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(dateOn);
  dateRow->addWidget(date);
  form->addRow("&Date:", dateRow);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  // A button with the reset role neither accepts nor rejects, so the dialog stays open after
  // clearing.
  QPushButton* clear = buttons->addButton("C&lear", QDialogButtonBox::ResetRole);
  clear->setObjectName("SearchClear");
  layout->addWidget(buttons);
  QObject::connect(dateOn, &QCheckBox::toggled, date, &QWidget::setEnabled);
  QObject::connect(clear, &QPushButton::clicked, &dialog, [&] {
    model.OnClear();
    for (QLineEdit* edit : {author, title, category}) edit->clear();
    // Unchecking the box also disables the date field through the toggled connection; the date
    // shown in it stays.
    dateOn->setChecked(false);
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    model.author = author->text().toStdString();
    model.title = title->text().toStdString();
    model.category = category->text().toStdString();
    model.dateSet = dateOn->isChecked();
    // Stores 0 when the date is not to be used, which the next opening turns into the current time
    // again.
    model.date = model.dateSet ? std::time_t(date->dateTime().toSecsSinceEpoch()) : 0;
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int RunImport(CFTPImportDialog& model) {
  model.OnInitDialog();
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("QuantelImport");
  dialog.setWindowTitle(kQuantelImportCaption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  auto* host = new QComboBox(&dialog);
  host->setObjectName("HostName");
  host->setEditable(true);
  form->addRow("&Host Name", host);
  QLineEdit* user = Edit(&dialog, form, "&Username", model.userName, "Username");
  QLineEdit* password = Edit(&dialog, form, "Pass&word", model.password, "Password");
  password->setEchoMode(QLineEdit::Password);
  auto* connectButton = new QPushButton("&Connect", &dialog);
  connectButton->setObjectName("QuantelConnect");
  form->addRow(connectButton);
  auto* volumes = new QCheckBox("&Generate Volume List", &dialog);
  volumes->setObjectName("GenerateVolumeList");
  volumes->setChecked(model.generateVolumeList);
  form->addRow(volumes);
  auto* location = new QComboBox(&dialog);
  location->setObjectName("Location");
  form->addRow("Image &Location (Volume or Directory)", location);
  auto* type = new QComboBox(&dialog);
  type->setObjectName("ImageType");
  for (const std::string& t : model.imageTypes) type->addItem(QString::fromStdString(t));
  type->setCurrentIndex(model.imageType);
  form->addRow("Image T&ype", type);
  auto* search = new QPushButton("&Search...", &dialog);
  search->setObjectName("QuantelSearchButton");
  form->addRow(search);
  auto* listMax = new QSpinBox(&dialog);
  listMax->setObjectName("ListMax");
  // The range comes before the value because a spin box clamps to its present range, 0 to 99 by
  // default, and a larger stored value would be cut.
  listMax->setRange(CFTPImportDialog::kMinListMax, CFTPImportDialog::kMaxListMax);
  listMax->setValue(model.listMax);
  form->addRow("List &Max", listMax);
  layout->addLayout(form);
  auto* list = new QTreeWidget(&dialog);
  list->setObjectName("QuantelPictures");
  list->setRootIsDecorated(false);
  list->setHeaderLabels({"FID", "Title"});
  // Makes the list send customContextMenuRequested on a right click, which the header menu below
  // depends on.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(list);
  auto* pages = new QHBoxLayout;
  auto* next = new QPushButton("List &Next Set", &dialog);
  next->setObjectName("ListNext");
  auto* previous = new QPushButton("List &Prev Set", &dialog);
  previous->setObjectName("ListPrev");
  pages->addWidget(next);
  pages->addWidget(previous);
  layout->addLayout(pages);
  auto* thumbnail = new QCheckBox("Show &Thumbnail", &dialog);
  thumbnail->setObjectName("ShowThumbnail");
  thumbnail->setChecked(model.showThumbnail);
  layout->addWidget(thumbnail);
  auto* preview = new QLabel("Preview Window", &dialog);
  preview->setObjectName("Preview");
  preview->setMinimumSize(100, 80);
  preview->setAlignment(Qt::AlignCenter);
  layout->addWidget(preview);
  auto* status = new QLabel(&dialog);
  status->setObjectName("Status");
  layout->addWidget(status);
  auto* save = new QCheckBox("S&ave Settings on Exit", &dialog);
  save->setObjectName("SaveSettings");
  save->setChecked(model.saveSettings);
  layout->addWidget(save);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* import = buttons->addButton("&Import", QDialogButtonBox::AcceptRole);
  import->setObjectName("QuantelImportButton");
  buttons->addButton(QDialogButtonBox::Close);
  layout->addWidget(buttons);

  // True while show() refills the widgets. Clearing the list changes its current item and so calls
  // showThumbnail, which would read half-filled widgets back into the model and ask for a picture.
  bool filling = false;
  // Brings the model's state to the widgets after a server operation. Rows follow the order of
  // model.pictures, so that a row index can be passed to the model as a picture index.
  const auto show = [&] {
    filling = true;
    host->clear();
    for (const std::string& h : model.hosts) host->addItem(QString::fromStdString(h));
    host->setCurrentText(QString::fromStdString(model.hostText));
    location->clear();
    for (const std::string& l : model.locations) location->addItem(QString::fromStdString(l));
    // This combo box is not editable, so setCurrentText can choose only an entry that exists. With
    // the locations A and B and a stored location C, C is appended as a third entry and then
    // selected; without that the stored location would be lost at the next take().
    if (location->findText(QString::fromStdString(model.location)) < 0 && !model.location.empty())
      location->addItem(QString::fromStdString(model.location));
    location->setCurrentText(QString::fromStdString(model.location));
    volumes->setChecked(model.generateVolumeList);
    list->clear();
    for (const CFTPImportDialog::Row& row : model.pictures)
      list->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(row.fileId), QString::fromStdString(row.title)}));
    status->setText(QString::fromStdString(model.status));
    filling = false;
  };
  // Copies the widgets into the model and precedes each model operation started from this dialog.
  // The user name has to be compared before it is overwritten: a different name ends the
  // connection, so that the next operation does not go on under the old one.
  const auto take = [&] {
    model.OnHostChanged(host->currentText().trimmed().toStdString());
    if (user->text().toStdString() != model.userName) model.Disconnect();
    model.userName = user->text().toStdString();
    model.password = password->text().toStdString();
    model.generateVolumeList = volumes->isChecked();
    model.location = location->currentText().toStdString();
    model.imageType = type->currentIndex();
    model.listMax = listMax->value();
    model.showThumbnail = thumbnail->isChecked();
    model.saveSettings = save->isChecked();
  };
  // Frame for the operations that change the list: widgets to model, the work itself, model back
  // to widgets. The inner block destroys the ServerWait before the cursor is restored and show()
  // refills the list.
  const auto busy = [&](auto&& work) {
    take();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
      ServerWait wait(&dialog, "Waiting for the Quantel server...");
      work();
    }
    QApplication::restoreOverrideCursor();
    show();
  };
  show();
  QObject::connect(connectButton, &QPushButton::clicked, &dialog, [&] { busy([&] { model.OnConnect(); }); });
  QObject::connect(next, &QPushButton::clicked, &dialog, [&] { busy([&] { model.OnNextSet(); }); });
  QObject::connect(previous, &QPushButton::clicked, &dialog, [&] { busy([&] { model.OnPrevSet(); }); });
  // Passes the current input to the model first. Nothing is refilled here, as the handler does not
  // call show().
  QObject::connect(search, &QPushButton::clicked, &dialog, [&] {
    take();
    model.OnSearch();
  });
  // Runs when the current row changes and when the thumbnail box is toggled. The model gets the
  // row index, or -1 with no current row, and leaves the picture's path in thumbnailPath; an empty
  // path or a file that does not load brings back the placeholder text.
  const auto showThumbnail = [&] {
    if (filling) return;
    take();
    model.selected = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
      ServerWait wait(&dialog, "Waiting for the Quantel server...");
      model.ShowThumbnail();
    }
    QApplication::restoreOverrideCursor();
    QPixmap picture;
    if (!model.thumbnailPath.empty() && picture.load(QString::fromStdString(model.thumbnailPath))) {
      // Scaling fits the picture into the label without distortion: 200 x 100 in a label of 100 x
      // 80 becomes 100 x 50. The status line below reports the size before scaling, here 200 x
      // 100.
      preview->setPixmap(picture.scaled(preview->size(), Qt::KeepAspectRatio));
      model.status = std::to_string(picture.width()) + " x " + std::to_string(picture.height()) +
                     " thumbnail retrieved for " + model.pictures[size_t(model.selected)].fileId;
    } else {
      // Setting a text also removes the pixmap of the picture shown before.
      preview->setText("Preview Window");
    }
    status->setText(QString::fromStdString(model.status));
  };
  QObject::connect(list, &QTreeWidget::currentItemChanged, &dialog, showThumbnail);
  QObject::connect(thumbnail, &QCheckBox::toggled, &dialog, showThumbnail);
  QObject::connect(list, &QTreeWidget::customContextMenuRequested, &dialog, [&](const QPoint& at) {
    QTreeWidgetItem* item = list->itemAt(at);
    if (!item) return;
    take();
    std::vector<std::string> lines;
    {
      ServerWait wait(&dialog, "Waiting for the Quantel server...");
      lines = model.HeaderLines(list->indexOfTopLevelItem(item));
    }
    if (lines.empty()) return;
    QMenu menu(&dialog);
    // The entries are disabled because they only show the header's lines and have no action behind
    // them.
    for (const std::string& line : lines) menu.addAction(QString::fromStdString(line))->setEnabled(false);
    // The position arrives in the coordinates of the list's viewport, not of the list with its
    // header row, so the viewport has to convert it.
    menu.exec(list->viewport()->mapToGlobal(at));
  });
  // Imports the current row, or passes -1 if there is none. The dialog closes once OnOK returns,
  // and closing through accept() does not send rejected, so OnCancel is not run after an import.
  QObject::connect(import, &QPushButton::clicked, &dialog, [&] {
    take();
    model.selected = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
      ServerWait wait(&dialog, "Waiting for the Quantel server...");
      model.OnOK();
    }
    QApplication::restoreOverrideCursor();
    dialog.accept();
  });
  // The Close button has the reject role, so it arrives here as a rejection and ends in the
  // handler below.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // "Close", Escape and the window's close box all keep the settings.
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [&] {
    // The widgets still exist at this point, as the signal is sent before exec() returns; take()
    // gives OnCancel the last edits rather than those of the previous operation.
    take();
    model.OnCancel();
  });
  return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace

// The run functions are local to this file, so this registration is the way other code gets to
// them.
void InstallQuantelDialogs() {
  CQuantelConfig::SetRunner(RunConfig);
  CQuantelExportDlg::SetRunner(RunExport);
  CFTPSearchDlg::SetRunner(RunSearch);
  CFTPImportDialog::SetRunner(RunImport);
}

}  // namespace kesto
