/*
 * Shows one GPI at a time from a page model it owns. The constructor builds the controls, lets the
 * model initialise from the manager, fills the selector from its entries and copies the model's
 * fields into the controls. Each user action first runs ReadControls, so the model has the current
 * edits before its handler is called; a change of GPI then runs WriteControls to show the newly
 * selected one. The m_writing flag separates changes made by WriteControls from those made by the
 * user.
 */
#include "control/ui/QuonSabrGPIPageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "control/QuonSabrGPIPage.h"

namespace kesto {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CQuonSabrGPIPageView::CQuonSabrGPIPageView(CDialogSabrGpioMgr* manager, QWidget* parent)
    : QWidget(parent), m_page(std::make_unique<CQuonSabrGPIPage>()) {
  setWindowTitle(CQuonSabrGPIPage::kTitle);
  setObjectName("CQuonSabrGPIPage");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  m_gpi = new QComboBox(this);
  m_gpi->setObjectName("gpi");
  form->addRow(new QLabel("&GPI", this), m_gpi);
  m_descriptionLabel = new QLabel("Desc&ription", this);
  m_description = new QLineEdit(this);
  m_description->setObjectName("description");
  m_descriptionLabel->setBuddy(m_description);
  form->addRow(m_descriptionLabel, m_description);
  m_directionLabel = new QLabel("&Direction", this);
  m_direction = new QComboBox(this);
  m_direction->setObjectName("direction");
  m_directionLabel->setBuddy(m_direction);
  for (const std::string& item : CQuonSabrGPIPage::Directions()) m_direction->addItem(Q(item));
  form->addRow(m_directionLabel, m_direction);
  m_pulseLabel = new QLabel("Output &Pulse Width (ms)", this);
  m_pulseWidth = new QLineEdit(this);
  m_pulseWidth->setObjectName("pulseWidth");
  // The validator limits typing to 0 through 2147483647. It does not stop an empty field or text
  // set from code, so the model receives a string that may be empty.
  m_pulseWidth->setValidator(new QIntValidator(0, 0x7FFFFFFF, m_pulseWidth));
  m_pulseLabel->setBuddy(m_pulseWidth);
  form->addRow(m_pulseLabel, m_pulseWidth);

  // The level and the allocated flag are kept but not offered.
  m_levelGroup = new QGroupBox("Active &Level", this);
  auto* levelLayout = new QVBoxLayout(m_levelGroup);
  m_polarity = new QComboBox(m_levelGroup);
  for (const std::string& item : CQuonSabrGPIPage::Polarities()) m_polarity->addItem(Q(item));
  levelLayout->addWidget(m_polarity);
  m_levelGroup->hide();
  m_allocated = new QCheckBox("GPI &Allocated:", this);
  m_allocated->hide();

  m_deviceName = new QLabel(this);
  m_deviceName->setObjectName("deviceName");
  form->addRow(new QLabel("From Board", this), m_deviceName);
  m_gpiNumber = new QLabel(this);
  m_gpiNumber->setObjectName("gpiNumber");
  form->addRow(new QLabel("GPIO Number", this), m_gpiNumber);

  auto* assignmentGroup = new QGroupBox("Current Assignment", this);
  auto* assignmentLayout = new QVBoxLayout(assignmentGroup);
  m_assignment = new QLineEdit(assignmentGroup);
  m_assignment->setObjectName("assignment");
  m_assignment->setReadOnly(true);
  assignmentLayout->addWidget(m_assignment);
  layout->addWidget(assignmentGroup);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_test = new QPushButton("&Test", this);
  m_test->setObjectName("test");
  buttons->addWidget(m_test);
  layout->addLayout(buttons);
  layout->addStretch();

  // Entries is read only after OnInitDialog.
  m_page->OnInitDialog(manager);
  for (const CQuonSabrGPIPage::Entry& entry : m_page->Entries()) m_gpi->addItem(Q(entry.text));
  WriteControls();

  // Connected after the lists are filled: adding the first item to an empty combo box makes it
  // current and emits this signal, which would reach the handlers too early.
  connect(m_gpi, &QComboBox::currentIndexChanged, this, &CQuonSabrGPIPageView::OnSelChangeGpi);
  connect(m_direction, &QComboBox::currentIndexChanged, this, [this](int) { OnSelChangeDirection(); });
  connect(m_test, &QPushButton::clicked, this, &CQuonSabrGPIPageView::OnTest);
  // The enclosing dialog is looked up once, so the parent must already be inside it at
  // construction. With no parent, or a window that is not a QDialog, no connection is made and OK
  // does not reach Accept.
  if (auto* sheet = qobject_cast<QDialog*>(parent != nullptr ? parent->window() : nullptr)) {
    connect(sheet, &QDialog::accepted, this, &CQuonSabrGPIPageView::Accept);
  }
}

// Defined here because the unique_ptr needs the complete page class to delete it, and this file
// includes it.
CQuonSabrGPIPageView::~CQuonSabrGPIPageView() = default;

// The selected GPI is not read here; it reaches the model as the index passed to OnSelChangeGpi.
void CQuonSabrGPIPageView::ReadControls() {
  CQuonSabrGPIPage& page = *m_page;
  page.m_description = m_description->text().toStdString();
  page.m_direction = m_direction->currentIndex();
  page.m_pulseWidth = m_pulseWidth->text().toStdString();
  // The hidden level and allocated controls are read as well, which carries the values that
  // WriteControls put there back to the model.
  page.m_polarity = m_polarity->currentIndex();
  page.m_allocated = m_allocated->isChecked() ? 1 : 0;
}

void CQuonSabrGPIPageView::WriteControls() {
  const CQuonSabrGPIPage& page = *m_page;
  // Setting a combo box emits its change signal. Without the flag, setting the direction would run
  // ReadControls while the pulse width still showed the previous GPI, and that old value would
  // overwrite the page's new one.
  m_writing = true;
  // With no entries and a selection of 0, the test 0 < 0 fails and the selector is left alone.
  if (page.m_selected < m_gpi->count()) m_gpi->setCurrentIndex(page.m_selected);
  m_description->setText(Q(page.m_description));
  m_direction->setCurrentIndex(page.m_direction);
  m_pulseWidth->setText(Q(page.m_pulseWidth));
  m_polarity->setCurrentIndex(page.m_polarity);
  m_allocated->setChecked(page.m_allocated != 0);
  m_deviceName->setText(Q(page.m_deviceName));
  m_gpiNumber->setText(Q(page.m_gpiNumber));
  m_assignment->setText(Q(page.m_assignment));
  m_descriptionLabel->setVisible(page.m_showDescription);
  m_description->setVisible(page.m_showDescription);
  m_directionLabel->setVisible(page.m_showDirection);
  m_direction->setVisible(page.m_showDirection);
  m_pulseLabel->setVisible(page.m_showPulseWidth);
  m_pulseWidth->setVisible(page.m_showPulseWidth);
  m_writing = false;
}

void CQuonSabrGPIPageView::OnSelChangeGpi(int index) {
  if (m_writing) return;
  // The fields still show the GPI being left, so its edits must go to the page before the page
  // hears of the new index.
  ReadControls();
  m_page->OnSelChangeGpi(index);
  WriteControls();
}

void CQuonSabrGPIPageView::OnSelChangeDirection() {
  if (m_writing) return;
  ReadControls();
  m_page->OnSelChangeDirection();
}

void CQuonSabrGPIPageView::OnTest() {
  // Hands over unsaved edits first, so that the page's test starts from what is on screen.
  ReadControls();
  m_page->OnTest();
}

// Runs when the enclosing dialog is accepted; nothing is connected to a cancel.
void CQuonSabrGPIPageView::Accept() {
  ReadControls();
  m_page->OnOK();
}

}  // namespace kesto
