/*
 * Shows a CDBLinkDialog model as a Qt dialog; the model holds the values and makes the decisions.
 * A new data source or table goes to the model at once, which then updates its lists, and Show
 * redraws the whole window from it. Take carries the record number, the check boxes and the
 * decimals the other way, on Apply and on OK. While Show runs, m_showing keeps the widgets'
 * signals from being taken for input. Two functions run the window modally, one for a single link
 * held in the caller's variables and one in template mode.
 */
#include "assets_db/ui/DBLinkWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "assets_db/DBLinkDialog.h"

namespace kesto {
namespace {

// Clearing and filling emit currentIndexChanged, so this has to run while m_showing is set. Qt
// selects the first item added to an empty box by itself; the last line puts the model's selection
// in its place, where -1 means none.
void Fill(QComboBox* box, const CDBLinkDialog::Box& model) {
  box->clear();
  for (const std::string& item : model.items) box->addItem(QString::fromStdString(item));
  box->setCurrentIndex(model.selection);
}

// The model's lists reach the database; the operator sees a wait cursor meanwhile.
template <typename F>
void Waiting(F&& work) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  work();
  QGuiApplication::restoreOverrideCursor();
}

}  // namespace

DBLinkWindow::DBLinkWindow(CDBLinkDialog& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle("DB Link");
  auto* form = new QFormLayout(this);
  m_source = new QComboBox;
  m_table = new QComboBox;
  m_field = new QComboBox;
  m_record = new QLineEdit;
  // The upper limit is the largest int32_t, the type the record number is returned in. An empty
  // field can still reach Take, since the validator doesn't change what text() returns.
  m_record->setValidator(new QIntValidator(0, 0x7FFFFFFF, m_record));
  m_enable = new QCheckBox("&Enable");
  m_numeric = new QCheckBox("&Numeric");
  m_decimals = new QSpinBox;
  m_decimals->setRange(0, 10);
  m_decimals->setSingleStep(1);
  form->addRow("&Data Source", m_source);
  form->addRow("&Table", m_table);
  form->addRow("&Field", m_field);
  form->addRow("&Record", m_record);
  form->addRow(m_enable);
  form->addRow(m_numeric);
  form->addRow("Deci&mal Places", m_decimals);

  m_templateGroup = new QGroupBox("Tem&plate Number");
  auto* row = new QHBoxLayout(m_templateGroup);
  m_previous = new QPushButton("<");
  m_template = new QLineEdit;
  m_template->setReadOnly(true);
  m_template->setAlignment(Qt::AlignCenter);
  m_next = new QPushButton(">");
  row->addWidget(m_previous);
  row->addWidget(m_template);
  row->addWidget(m_next);
  form->addRow(m_templateGroup);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_apply = buttons->addButton("&Apply", QDialogButtonBox::ApplyRole);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &DBLinkWindow::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_apply, &QPushButton::clicked, this, [this] {
    Take();
    m_model.OnApply();
  });
  connect(m_previous, &QPushButton::clicked, this, [this] { Step(CDBLinkDialog::kLineUp); });
  connect(m_next, &QPushButton::clicked, this, [this] { Step(CDBLinkDialog::kLineDown); });

  connect(m_source, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (m_showing) return;
    // The model's handler takes no index, so the selection has to be stored before it is called.
    m_model.sources.selection = index;
    Waiting([this] { m_model.OnDataSourceChange(); });
    Show();
  });
  connect(m_table, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (m_showing) return;
    m_model.tables.selection = index;
    Waiting([this] { m_model.OnTableChange(); });
    Show();
  });
  // Nothing else in the window depends on the field, so the choice is stored without a redraw.
  connect(m_field, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!m_showing) m_model.fields.selection = index;
  });
  connect(m_numeric, &QCheckBox::toggled, this, [this](bool on) {
    // toggled is also emitted when Show sets the box from code.
    if (m_showing) return;
    m_model.numeric = on;
    m_model.OnNumeric();
    m_decimals->setEnabled(m_model.decimalsEnabled);
  });

  const bool templates = m_model.m_templateMode;
  m_templateGroup->setVisible(templates);
  m_apply->setVisible(templates);
  // The model is initialised here, inside the constructor, so its pointers and its mode must be
  // set before the window is created. Show needs all widgets in place and therefore comes last.
  Waiting([this] { m_model.OnInitDialog(); });
  Show();
}

void DBLinkWindow::Show() {
  m_showing = true;
  Fill(m_source, m_model.sources);
  Fill(m_table, m_model.tables);
  Fill(m_field, m_model.fields);
  m_record->setText(QString::fromStdString(m_model.recordText));
  m_enable->setChecked(m_model.enable);
  m_numeric->setChecked(m_model.numeric);
  m_numeric->setEnabled(m_model.numericEnabled);
  m_decimals->setValue(m_model.decimalPlaces);
  m_decimals->setEnabled(m_model.decimalsEnabled);
  m_template->setText(QString::number(m_model.templateNumber));
  m_showing = false;
}

void DBLinkWindow::Take() {
  m_model.recordText = m_record->text().toStdString();
  m_model.enable = m_enable->isChecked();
  m_model.numeric = m_numeric->isChecked();
  m_model.decimalPlaces = m_decimals->value();
}

void DBLinkWindow::Step(int code) {
  // One click is passed on as a scroll bar would do it: a line step, then the end of the scroll.
  // The redraw afterwards picks up the new template number.
  m_model.OnTemplateScroll(code, code == CDBLinkDialog::kLineUp ? 0 : 1);
  m_model.OnTemplateScroll(CDBLinkDialog::kEndScroll, 0);
  Show();
}

void DBLinkWindow::accept() {
  Take();
  // OnOK works on what Take has just stored. If it returns false the window stays open for the
  // user to correct the input.
  if (m_model.OnOK()) QDialog::accept();
}

bool RunDBLinkWindow(std::string& dataSource, std::string& table, std::string& field, int32_t& record,
                     int32_t& settings, bool numericNotAllowed, QWidget* parent) {
  CDBLinkDialog::Services services;
  services.showMessage = [parent](const std::string& text) {
    QMessageBox::information(parent, "Kesto", QString::fromStdString(text));
  };
  CDBLinkDialog model(std::move(services));
  // The model works on copies, so a cancelled window leaves the caller's variables as they were;
  // all five are written back together after OK.
  std::string source = dataSource, tableName = table, fieldName = field;
  int32_t recordNumber = record, word = settings;
  model.m_pDataSource = &source;
  model.m_pTable = &tableName;
  model.m_pField = &fieldName;
  model.m_pRecord = &recordNumber;
  model.m_pSettings = &word;
  model.m_numericNotAllowed = numericNotAllowed;
  DBLinkWindow window(model, parent);
  if (window.exec() != QDialog::Accepted) return false;
  dataSource = source, table = tableName, field = fieldName, record = recordNumber, settings = word;
  return true;
}

bool RunTemplateDBLinkWindow(CDBLinkDialog::Services services, QWidget* parent) {
  if (!services.showMessage)
    services.showMessage = [parent](const std::string& text) {
      QMessageBox::information(parent, "Kesto", QString::fromStdString(text));
    };
  // Copied out first, because services is moved from on the next line.
  std::function<void(CDBLinkDialog&)> rebind = services.rebind;
  CDBLinkDialog model(std::move(services));
  model.m_templateMode = true;
  // Runs on the very model the window will use, and before the window's constructor initialises
  // it.
  if (rebind) rebind(model);
  DBLinkWindow window(model, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace kesto
