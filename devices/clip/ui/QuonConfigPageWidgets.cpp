/*
 * Puts two configuration pages on screen, each a thin view over a model that holds the values and
 * the rules. The constructors build the controls, let the model initialise itself, connect the
 * signals and then call Refresh. A user's action goes to the model first, and where it can change
 * what other controls show, Refresh copies the whole state back. The handlers use signals that Qt
 * sends for user actions only, so the values Refresh sets do not come back as edits.
 */
#include "devices/clip/ui/QuonConfigPageWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractItemView>
#include <QSignalBlocker>
#include <functional>

#include "widgets/ChoiceCombo.h"

namespace kesto {
namespace {

// Drops the port list after the model has rebuilt it.
class PortCombo : public QComboBox {
public:
  PortCombo(CQuonDevice& model, std::function<void()> refresh, QWidget* parent)
      : QComboBox(parent), m_model(model), m_refresh(std::move(refresh)) {}
  // The order matters: the model rebuilds its ports, the callback copies them into this box, and
  // only then does the base class open the list. Opening it first would show the old ports.
  void showPopup() override {
    m_model.DropDownPorts();
    m_refresh();
    QComboBox::showPopup();
  }

private:
  CQuonDevice& m_model;
  std::function<void()> m_refresh;
};

}  // namespace

CQuonDeviceWidget::CQuonDeviceWidget(CQuonDevice& model, QWidget* parent) : QWidget(parent), m_model(model) {
  setWindowTitle("Device Control");
  auto* form = new QFormLayout(this);
  // The callback runs only when the list is opened, so it may refer to controls that are created
  // further down.
  port = new PortCombo(m_model, [this] { Refresh(); }, this);
  port->view()->setMinimumWidth(300);
  form->addRow("Port", port);
  form->addRow("Protocol", protocol = new QComboBox(this));
  form->addRow("Baud", baud = new QComboBox(this));
  form->addRow("Data Bits", dataBits = new QComboBox(this));
  form->addRow("Stop Bits", stopBits = new QComboBox(this));
  form->addRow("Parity", parity = new QComboBox(this));
  form->addRow("Interface", interfaceText = new QLineEdit(this));
  interfaceText->setReadOnly(true);
  auto* roles = new QHBoxLayout;
  roles->addWidget(master = new QRadioButton("&Master", this));
  roles->addWidget(slave = new QRadioButton("&Slave", this));
  form->addRow(roles);
  form->addRow("Pre-&Roll Time \n     (frames)", preRoll = new QLineEdit(this));
  form->addRow(allocated = new QCheckBox("Port &Allocated:", this));
  form->addRow("Description", description = new QLineEdit(this));
  description->setMaxLength(30);

  // The model must be initialised before the Refresh at the end, which reads its lists and values.
  m_model.OnInitDialog();
  connect(port, &QComboBox::activated, this, [this](int i) {
    m_model.SelectPort(i);
    Refresh();
  });
  // Connects a box to one model setter and refreshes afterwards, because a choice may alter other
  // lists or values of the model. The setter is captured by value, as it is called long after this
  // constructor has returned.
  auto choice = [this](QComboBox* box, auto set) {
    connect(box, &QComboBox::activated, this, [this, set](int i) {
      set(i);
      Refresh();
    });
  };
  choice(protocol, [this](int i) { m_model.ChooseProtocol(i); });
  choice(baud, [this](int i) { m_model.ChooseBaud(i); });
  choice(dataBits, [this](int i) { m_model.ChooseDataBits(i); });
  choice(stopBits, [this](int i) { m_model.ChooseStopBits(i); });
  choice(parity, [this](int i) { m_model.ChooseParity(i); });
  // The text fields do not refresh after an edit: Refresh would set the text again in the middle
  // of typing and move the cursor to its end.
  connect(preRoll, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.EditPreRoll(t.toStdString()); });
  connect(description, &QLineEdit::textEdited, this,
          [this](const QString& t) { m_model.EditDescription(t.toStdString()); });
  connect(allocated, &QCheckBox::clicked, this, [this](bool on) {
    m_model.SetAllocated(on);
    Refresh();
  });
  connect(master, &QRadioButton::clicked, this, [this] { m_model.SetMaster(true); });
  Refresh();
}

// Copies the complete model state into the controls, so callers need not know which values a
// change touched.
void CQuonDeviceWidget::Refresh() {
  m_refreshing = true;
  FillCombo(port, m_model.ports);
  FillCombo(protocol, m_model.protocols);
  FillCombo(baud, m_model.bauds);
  FillCombo(dataBits, m_model.dataBits);
  FillCombo(stopBits, m_model.stopBits);
  FillCombo(parity, m_model.parities);
  interfaceText->setText(QString::fromStdString(m_model.interfaceText));
  preRoll->setText(QString::number(m_model.preRollFrames));
  description->setText(QString::fromStdString(m_model.description));
  master->setChecked(m_model.Master());
  // The slave button is shown but can never be chosen, which is why it has no handler.
  slave->setEnabled(false);
  allocated->setChecked(m_model.allocated);
  // These controls follow the model's flag together. The port box and the allocation check box
  // stay out of the list, so the user can still pick another port or change the allocation while
  // the rest is locked.
  for (QWidget* w : std::initializer_list<QWidget*>{protocol, description, baud, dataBits, parity, stopBits, preRoll})
    w->setEnabled(m_model.settingsEnabled);
  m_refreshing = false;
}

CQuonTimeCodeWidget::CQuonTimeCodeWidget(CQuonTimeCode& model, QWidget* parent) : QWidget(parent), m_model(model) {
  setWindowTitle("Timecode");
  auto* layout = new QVBoxLayout(this);
  auto* board = new QGroupBox("Board Timecode", this);
  auto* b = new QFormLayout(board);
  b->addRow("System", system = new QLabel(board));
  layout->addWidget(board);
  auto* generator = new QGroupBox("Timecode Generator", this);
  auto* g = new QVBoxLayout(generator);
  g->addWidget(internal = new QRadioButton("Internal", generator));
  g->addWidget(external = new QRadioButton("External", generator));
  g->addWidget(sync = new QPushButton("Sync...", generator));
  g->addWidget(dropFrame = new QCheckBox("Drop Frame", generator));
  layout->addWidget(generator);
  m_model.OnInitDialog();
  // Choosing a source is followed by a refresh, since the model decides which of the other
  // controls are usable with it.
  connect(internal, &QRadioButton::clicked, this, [this] {
    m_model.ChooseInternal();
    Refresh();
  });
  connect(external, &QRadioButton::clicked, this, [this] {
    m_model.ChooseExternal();
    Refresh();
  });
  // Sync and drop frame are only passed on; the page is not read again after them.
  connect(sync, &QPushButton::clicked, this, [this] { m_model.Sync(); });
  connect(dropFrame, &QCheckBox::clicked, this, [this](bool on) { m_model.SetDropFrame(on); });
  Refresh();
}

// Checks the button of the active source; the two share a parent, so Qt unchecks the other one.
// What can be used comes from the model's separate flags, not from the source shown here.
void CQuonTimeCodeWidget::Refresh() {
  system->setText(QString::fromStdString(m_model.systemText));
  (m_model.external ? external : internal)->setChecked(true);
  external->setEnabled(m_model.externalEnabled);
  sync->setEnabled(m_model.syncEnabled);
  dropFrame->setEnabled(m_model.dropFrameEnabled);
  dropFrame->setChecked(m_model.dropFrame);
}

}  // namespace kesto
