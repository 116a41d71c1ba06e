/*
 * Builds the event form over a model it owns and moves values between the two in bulk: ShowModel
 * fills the controls, TakeControls reads them back. The constructor loads the settings, creates
 * the controls, hooks up the model's callbacks and then shows the model. Typed text reaches the
 * model only through TakeControls, which runs before Timeline Add and before the settings are
 * saved in the destructor. The transport choice and the render switch are written to the model at
 * once.
 */
#include "control/ui/ITVEventWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kesto {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QLineEdit* edit) { return edit->text().toStdString(); }
}  // namespace

ITVEventWindow::ITVEventWindow(IITVEventShell* shell, QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<CITVEventView>()) {
  setObjectName("ITVEventWindow");
  setWindowTitle("ITV Event Control");
  m_model->SetShell(shell);
  m_model->LoadSettings();
  auto* layout = new QVBoxLayout(this);

  auto* target = new QGroupBox("Event Target", this);
  auto* targetForm = new QFormLayout(target);
  m_ip = new QLineEdit(target);
  m_port = new QLineEdit(target);
  targetForm->addRow("IP Address", m_ip);
  targetForm->addRow("Port Number", m_port);
  layout->addWidget(target);

  auto* transports = new QHBoxLayout;
  // Radio buttons exclude each other within one parent widget. This pair belongs to the window,
  // Web and TV to the first form, Package and Trigger to the second, so the three choices stay
  // independent; giving them a common parent would merge them.
  m_transportA = new QRadioButton("Transport A", this);
  m_transportB = new QRadioButton("Transport B", this);
  transports->addWidget(m_transportA);
  transports->addWidget(m_transportB);
  layout->addLayout(transports);

  m_forms = new QStackedWidget(this);
  auto* formA = new QWidget(m_forms);
  auto* a = new QFormLayout(formA);
  m_linkUrl = new QLineEdit(formA);
  m_linkType = new QComboBox(formA);
  // No items are added here, so the box works as a text field. It must stay editable for
  // setCurrentText in ShowModel to display a type that is not in the list.
  m_linkType->setEditable(true);
  m_displayName = new QLineEdit(formA);
  m_scriptA = new QLineEdit(formA);
  m_web = new QRadioButton("Web", formA);
  m_tv = new QRadioButton("TV", formA);
  auto* viewAs = new QHBoxLayout;
  viewAs->addWidget(m_web);
  viewAs->addWidget(m_tv);
  m_expiresDate = new QLineEdit(formA);
  m_expires = new QCheckBox("Expires:", formA);
  // Hidden and not placed in the form, but ShowModel and TakeControls still use it, so the stored
  // flag survives a round trip.
  m_expires->hide();
  m_sendSoap = new QCheckBox("Send Soap", formA);
  m_sendSoap->setVisible(CITVEventView::IsSoapEnabled());
  a->addRow("Link URL:", m_linkUrl);
  a->addRow("Link Type:", m_linkType);
  a->addRow("Display Name:", m_displayName);
  a->addRow("Script Trigger:", m_scriptA);
  a->addRow("View As:", viewAs);
  a->addRow("Expires:", m_expiresDate);
  a->addRow(m_sendSoap);
  auto* formB = new QWidget(m_forms);
  auto* b = new QFormLayout(formB);
  m_htmlBase = new QLineEdit(formB);
  m_imageBase = new QLineEdit(formB);
  m_basePage = new QLineEdit(formB);
  auto* browse = new QPushButton("...", formB);
  auto* pageRow = new QHBoxLayout;
  pageRow->addWidget(m_basePage, 1);
  pageRow->addWidget(browse);
  m_scriptB = new QLineEdit(formB);
  m_package = new QRadioButton("Package", formB);
  m_trigger = new QRadioButton("Trigger", formB);
  auto* kind = new QHBoxLayout;
  kind->addWidget(m_package);
  kind->addWidget(m_trigger);
  b->addRow("HTML File Base:", m_htmlBase);
  b->addRow("Image File Base:", m_imageBase);
  b->addRow("Base Page:", pageRow);
  b->addRow("Script Trigger:", m_scriptB);
  b->addRow(kind);
  // The order of the pages is the meaning of transportIndex: 0 is Transport A, 1 is Transport B.
  m_forms->addWidget(formA);
  m_forms->addWidget(formB);
  layout->addWidget(m_forms);

  m_pause = new QCheckBox("Pause", this);
  m_lock = new QCheckBox("Lock", this);
  m_onlyRender = new QCheckBox("Only Render ITV", this);
  auto* add = new QPushButton("Timeline Add", this);
  add->setObjectName("TimelineAdd");
  for (QWidget* w : std::initializer_list<QWidget*>{m_pause, m_lock, m_onlyRender, add}) layout->addWidget(w);
  m_status = new QLabel(this);
  m_status->setWordWrap(true);
  m_status->setStyleSheet("color: #c00000");
  layout->addWidget(m_status);
  layout->addStretch(1);

  // The clicked signal comes from the user only, so the setChecked calls in ShowTransport do not
  // lead back here.
  connect(m_transportA, &QRadioButton::clicked, this, [this] { ShowTransport(0); });
  connect(m_transportB, &QRadioButton::clicked, this, [this] { ShowTransport(1); });
  // Unlike clicked, toggled also fires when ShowModel sets the box; it then merely writes the
  // shown state back as 0 or 1.
  connect(m_onlyRender, &QCheckBox::toggled, this, [this](bool on) { m_model->onlyRender = on ? 1 : 0; });
  connect(add, &QPushButton::clicked, this, [this] {
    // Without this the model would add an event made of the values from the last transfer instead
    // of those on screen.
    TakeControls();
    m_model->TimelineAdd();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QString(), m_basePage->text(),
                                                      "HTML Files (*.htm);;All Files (*)");
    if (!file.isEmpty()) m_basePage->setText(file);
  });
  // Set only after the controls exist, because ShowModel writes to nearly all of them.
  m_model->SetControlsChanged([this] { ShowModel(); });
  m_model->SetStatusChanged([this] { m_status->setText(Q(m_model->status)); });
  ShowModel();
}

ITVEventWindow::~ITVEventWindow() {
  // The child widgets are still alive here, since the QWidget base deletes them after this body.
  // What was typed is therefore saved even if Timeline Add was not pressed.
  TakeControls();
  m_model->SaveSettings();
}

// Keeps the model, the visible form and the radio buttons in step; both a click and ShowModel come
// through here.
void ITVEventWindow::ShowTransport(int index) {
  m_model->transportIndex = index;
  m_forms->setCurrentIndex(index);
  (index == 0 ? m_transportA : m_transportB)->setChecked(true);
}

// Overwrites whatever was typed but not yet taken with TakeControls.
void ITVEventWindow::ShowModel() {
  const CITVEventView& m = *m_model;
  m_ip->setText(Q(m.targetIp));
  m_port->setText(Q(m.targetPort));
  ShowTransport(m.transportIndex);
  m_pause->setChecked(m.pause != 0);
  m_lock->setChecked(m.lock != 0);
  m_onlyRender->setChecked(m.onlyRender != 0);
  m_linkUrl->setText(Q(m.transA.linkUrl));
  m_linkType->setCurrentText(Q(m.transA.linkType));
  m_displayName->setText(Q(m.transA.displayName));
  m_scriptA->setText(Q(m.transA.scriptTrigger));
  (m.transA.viewAs == 1 ? m_tv : m_web)->setChecked(true);
  m_expiresDate->setText(Q(m.transA.expirationDate));
  m_expires->setChecked(m.transA.expires != 0);
  m_sendSoap->setChecked(m.transA.sendSoap != 0);
  m_htmlBase->setText(Q(m.transB.htmlFileBase));
  m_imageBase->setText(Q(m.transB.imageFileBase));
  m_basePage->setText(Q(m.transB.basePage));
  m_scriptB->setText(Q(m.transB.scriptTrigger));
  (m.transB.eventType == 1 ? m_trigger : m_package)->setChecked(true);
  m_status->setText(Q(m.status));
}

void ITVEventWindow::TakeControls() {
  CITVEventView& m = *m_model;
  // Blanks around a pasted address are dropped; the other texts are taken as typed.
  m.targetIp = m_ip->text().trimmed().toStdString();
  m.targetPort = S(m_port);
  // The visible form decides the transport, which is why ShowTransport has to switch the page
  // together with the buttons.
  m.transportIndex = m_forms->currentIndex();
  m.pause = m_pause->isChecked() ? 1 : 0;
  m.lock = m_lock->isChecked() ? 1 : 0;
  m.onlyRender = m_onlyRender->isChecked() ? 1 : 0;
  m.transA.linkUrl = S(m_linkUrl);
  m.transA.linkType = m_linkType->currentText().toStdString();
  m.transA.displayName = S(m_displayName);
  m.transA.scriptTrigger = S(m_scriptA);
  // Mirrors ShowModel, where 1 selects TV and other values select Web. A stored 2 is thus shown as
  // Web and comes back as 0; eventType below behaves alike with Trigger as 1.
  m.transA.viewAs = m_tv->isChecked() ? 1 : 0;
  m.transA.expirationDate = S(m_expiresDate);
  m.transA.expires = m_expires->isChecked() ? 1 : 0;
  m.transA.sendSoap = m_sendSoap->isChecked() ? 1 : 0;
  m.transB.htmlFileBase = S(m_htmlBase);
  m.transB.imageFileBase = S(m_imageBase);
  m.transB.basePage = S(m_basePage);
  m.transB.scriptTrigger = S(m_scriptB);
  m.transB.eventType = m_trigger->isChecked() ? 1 : 0;
}

void ITVEventWindow::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape do not close the form.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    // Keys that a child control leaves unused arrive here. Accepting them stops them from
    // travelling on to a parent that might act on them.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kesto
