/*
 * Builds the template bar's controls and keeps them in step with the CTemplateBarDialog it owns.
 * User input goes to the model through its On... handlers, or through ReadSpins and Commit for the
 * numbers. The model answers through its refreshControls service, which runs ShowData and loads
 * the values back into the widgets. While that happens m_showing is set, so that the widgets' own
 * change signals aren't taken for input. Window messages and keys take the same way into the
 * model.
 */
#include "text2d/ui/TemplateBarWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "elements/Background.h"

namespace kesto {

namespace {

// A COLORREF holds red in its lowest byte, the reverse of the usual RGB order: 0x00FF8000 gives
// red 0, green 128, blue 255. The top byte is dropped.
QColor ColourOf(COLORREF colour) {
  return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// The digit of a font hot key: Alt with 0 to 9, also as the shifted symbols of the digit row.
int HotKeyDigit(const QKeyEvent& event) {
  const int key = event.key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
  // The position in the string is the digit: '#' stands at index 3, so Alt+Shift+3 gives 3. This
  // is the digit row of a US keyboard.
  static const QString shifted = QStringLiteral(")!@#$%^&*(");
  const int at = event.text().isEmpty() ? -1 : shifted.indexOf(event.text().at(0));
  if (at >= 0) return at;
  // With no match in the text, the key code itself is looked up. Codes below 0x10000 are plain
  // characters; the special keys lie above and would be cut to a wrong character by QChar. An
  // unknown character gives -1 here as well.
  if (key < 0x10000) return int(shifted.indexOf(QChar(key)));
  return -1;
}

// The spins take any typed value: the model corrects it and writes the correction back.
QSpinBox* MakeSpin(QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(-99999, 99999);
  // Without keyboard tracking, typing 125 reports one change when the entry is finished, not 1, 12
  // and 125, each of which would be committed.
  spin->setKeyboardTracking(false);
  return spin;
}

// The arrow buttons' released signal carries no modifiers, so the state of Shift is asked from the
// application.
bool ShiftHeld() { return (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0; }

}  // namespace

TemplateBarWindow::TemplateBarWindow(CTemplateBarDialog::Services services, QWidget* parent)
    : QDialog(parent, Qt::Tool) {
  setModal(false);
  setObjectName(kWindowName);
  setWindowTitle(CTemplateBarDialog::kTitle);
  // Showing the bar leaves the activation, and with it the keyboard, with the window the operator
  // is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The caller's hook is copied before it is replaced, so the new one can still call it. The
  // window updates its own controls first, then the hook runs if one was given. ShowData uses the
  // widgets without null checks, so no refresh may be requested until they are built below.
  auto refresh = services.refreshControls;
  services.refreshControls = [this, refresh] {
    ShowData();
    if (refresh) refresh();
  };
  m_model.SetServices(std::move(services));

  auto* top = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  top->addLayout(fields);
  m_name = new QLineEdit(this);
  m_number = MakeSpin(this);
  m_priority = MakeSpin(this);
  m_lines = MakeSpin(this);
  fields->addWidget(new QLabel("Name", this), 0, 0);
  fields->addWidget(m_name, 0, 1, 1, 3);
  fields->addWidget(new QLabel("Number", this), 1, 0);
  fields->addWidget(m_number, 1, 1);
  fields->addWidget(new QLabel("Priority", this), 1, 2);
  fields->addWidget(m_priority, 1, 3);
  fields->addWidget(new QLabel("Text Lines", this), 2, 0);
  fields->addWidget(m_lines, 2, 1);
  // editingFinished comes on Enter and when the box loses the focus, so the model gets a whole
  // name and not each letter.
  connect(m_name, &QLineEdit::editingFinished, this, [this] { m_model.OnNameLeave(m_name->text().toStdString()); });
  for (QSpinBox* spin : {m_number, m_priority, m_lines}) {
    connect(spin, &QSpinBox::valueChanged, this, [this] {
      // ShowData sets the spins one after another. Without this test the first setValue would read
      // the others' old values back into the model and commit them.
      if (m_showing) return;
      ReadSpins();
      m_model.Commit();
    });
  }

  auto* content = new QGroupBox("Default Content", this);
  auto* contentRow = new QHBoxLayout(content);
  m_content = new QComboBox(content);
  m_content->setEditable(true);
  // Enter in the combo must not add an item by itself; the lines belong to the model and change
  // through Add and Del.
  m_content->setInsertPolicy(QComboBox::NoInsert);
  contentRow->addWidget(m_content, 1);
  // activated is raised by the user's choice and not by setCurrentIndex, so it needs no m_showing
  // test.
  connect(m_content, &QComboBox::activated, this, [this](int index) { m_model.OnChooseLine(index); });
  connect(m_content, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // ShowData's clear() and addItem() change the edit text too; passing that on would overwrite
    // what the operator typed.
    if (!m_showing) m_model.ComboText() = text.toStdString();
  });
  AddButton(contentRow, "Add", &CTemplateBarDialog::OnAddLine);
  AddButton(contentRow, "Del", &CTemplateBarDialog::OnDeleteLine);
  top->addWidget(content);

  auto* justification = new QGroupBox("Justification", this);
  auto* justRow = new QHBoxLayout(justification);
  m_justification = new QButtonGroup(this);
  const char* names[] = {"N&ONE", "&Center", "&Left", "&Page Center", "&Right"};
  // The loop index becomes the button id, which is the model's justification value: "&Left" is 2.
  // Reordering the captions would change the meaning of the values.
  for (int i = 0; i < 5; ++i) {
    auto* radio = new QRadioButton(names[i], justification);
    m_justification->addButton(radio, i);
    justRow->addWidget(radio);
  }
  connect(m_justification, &QButtonGroup::idClicked, this, [this](int id) { m_model.OnJustification(id); });
  top->addWidget(justification);

  auto* switches = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  switches->addLayout(left);
  switches->addLayout(right);
  top->addLayout(switches);
  AddCheck(left, "&Auto Erase", &TemplateFieldSettings::autoErase);
  AddCheck(left, "&Word Wrap", &TemplateFieldSettings::wordWrap);
  AddCheck(left, "&Numeric", &TemplateFieldSettings::numeric);
  AddCheck(left, "&Size To Fit", &TemplateFieldSettings::sizeToFit);
  AddCheck(right, "All Caps", &TemplateFieldSettings::allCaps);
  AddCheck(right, "&Zlt Update", &TemplateFieldSettings::remoteUpdate);
  AddCheck(right, "&Ext. Update", &TemplateFieldSettings::externalUpdate);
  auto* follow = new QHBoxLayout;
  right->addLayout(follow);
  // No column is given, because this box sits in a row of its own together with "by" and the
  // amount.
  QCheckBox* followBox = AddCheck(nullptr, "Auto Follow", &TemplateFieldSettings::autoFollow);
  follow->addWidget(followBox);
  follow->addWidget(new QLabel("by", this));
  m_followBy = MakeSpin(this);
  follow->addWidget(m_followBy);
  connect(m_followBy, &QSpinBox::valueChanged, this, [this] {
    if (m_showing) return;
    ReadSpins();
    m_model.Commit();
  });
  auto* linkRow = new QHBoxLayout;
  left->addLayout(linkRow);
  m_link = new QCheckBox("DB Link", this);
  linkRow->addWidget(m_link);
  // clicked is not raised by setChecked, so loading the box in ShowData doesn't look like a
  // request to link.
  connect(m_link, &QCheckBox::clicked, this, [this](bool on) { m_model.OnLinkCheck(on); });
  AddButton(linkRow, "DB Link...", &CTemplateBarDialog::OnDBLink);

  auto* font = new QGroupBox("Font", this);
  auto* fontRow = new QHBoxLayout(font);
  m_sampleHost = new QVBoxLayout;
  fontRow->addLayout(m_sampleHost, 1);
  AddButton(fontRow, "Set", &CTemplateBarDialog::OnSetFont);
  AddButton(fontRow, "Pickup", &CTemplateBarDialog::OnPickup);
  // "EN" is a starting caption: ShowData replaces it with the model's language label.
  m_language = AddButton(fontRow, "EN", &CTemplateBarDialog::OnLanguage);
  top->addWidget(font);

  auto* background = new QGroupBox("Background", this);
  auto* bkgRow = new QHBoxLayout(background);
  m_preview = new QLabel(background);
  m_preview->setMinimumSize(48, 24);
  m_preview->setAutoFillBackground(true);
  bkgRow->addWidget(m_preview, 1);
  AddButton(bkgRow, "Set &Bkg", &CTemplateBarDialog::OnSetBackground);
  m_clear = AddButton(bkgRow, "Clear", &CTemplateBarDialog::OnClearBackground);
  top->addWidget(background);

  auto* actions = new QHBoxLayout;
  top->addLayout(actions);
  auto* reset = new QPushButton("Reset to Default", this);
  actions->addWidget(reset);
  // The reset is told whether the window runs right to left, read at the moment of the click.
  connect(reset, &QPushButton::clicked, this, [this] { m_model.OnResetToDefault(layoutDirection() == Qt::RightToLeft); });
  auto* previous = new QToolButton(this);
  previous->setArrowType(Qt::LeftArrow);
  previous->setObjectName("Prev");
  auto* next = new QToolButton(this);
  next->setArrowType(Qt::RightArrow);
  next->setObjectName("Next");
  actions->addWidget(new QLabel("Prev/Next", this));
  actions->addWidget(previous);
  actions->addWidget(next);
  // A pending edit in the focused box is committed before the caret moves.
  connect(previous, &QToolButton::released, this, [this] {
    // A tool button doesn't take the focus on a mouse click, so the name box raises no
    // editingFinished and its text has to be handed over here.
    if (m_name->hasFocus()) m_model.OnNameLeave(m_name->text().toStdString());
    m_model.OnPrevNext(0, -1, ShiftHeld());
  });
  connect(next, &QToolButton::released, this, [this] {
    if (m_name->hasFocus()) m_model.OnNameLeave(m_name->text().toStdString());
    m_model.OnPrevNext(1, +1, ShiftHeld());
  });
  AddButton(actions, "Copy", &CTemplateBarDialog::OnCopy);
  m_paste = AddButton(actions, "Paste", &CTemplateBarDialog::OnPaste);
  // The first load puts the model's values into the finished controls before the bar is shown.
  ShowData();
}

// Ties a box to one bool of the settings. The pair kept in m_checks serves ShowData, which loads
// the box from that member, and Check, which finds it again. With a null column the caller places
// the box.
QCheckBox* TemplateBarWindow::AddCheck(QVBoxLayout* column, const char* text, bool TemplateFieldSettings::*member) {
  auto* box = new QCheckBox(text, this);
  if (column) column->addWidget(box);
  m_checks.emplace_back(member, box);
  connect(box, &QCheckBox::clicked, this, [this, member](bool on) {
    // These switches have handlers of their own in the model. The rest, Auto Erase and All Caps,
    // share OnCheck, which is told the member to set. A new switch lands there too unless it gets
    // a branch.
    if (member == &TemplateFieldSettings::numeric) m_model.OnNumeric(on);
    else if (member == &TemplateFieldSettings::wordWrap) m_model.OnWordWrap(on);
    else if (member == &TemplateFieldSettings::sizeToFit) m_model.OnSizeToFit(on);
    else if (member == &TemplateFieldSettings::externalUpdate) m_model.OnExternalUpdate(on);
    else if (member == &TemplateFieldSettings::remoteUpdate) m_model.OnRemoteUpdate(on);
    else if (member == &TemplateFieldSettings::autoFollow) m_model.OnAutoFollow(on);
    else m_model.OnCheck(member, on);
  });
  return box;
}

QPushButton* TemplateBarWindow::AddButton(QLayout* layout, const char* text, void (CTemplateBarDialog::*action)()) {
  auto* button = new QPushButton(text, this);
  layout->addWidget(button);
  connect(button, &QPushButton::clicked, this, [this, action] { (m_model.*action)(); });
  return button;
}

// Copies the spins into the model's settings in place; the callers follow it with Commit.
void TemplateBarWindow::ReadSpins() {
  TemplateFieldSettings& c = m_model.Controls();
  c.number = m_number->value();
  c.priority = m_priority->value();
  c.textLines = m_lines->value();
  // The amount is taken over while Auto Follow is on. When it is off the spin is hidden, and the
  // amount in the settings stays as it was.
  if (c.autoFollow) c.autoFollowAmount = m_followBy->value();
}

QCheckBox* TemplateBarWindow::Check(bool TemplateFieldSettings::*member) const {
  for (const auto& [m, box] : m_checks)
    if (m == member) return box;
  // Null for a member that has no box, so callers have to test the result.
  return nullptr;
}

QPushButton* TemplateBarWindow::Button(const QString& text) const {
  // The caption is compared as it is now, mnemonic included: "Set &Bkg" is found, "Set Bkg" is
  // not. The language button changes its caption, and the arrows are tool buttons outside this
  // search.
  for (QPushButton* button : findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

void TemplateBarWindow::ShowData() {
  // A refresh that arrives while the controls are being loaded is dropped, so the load doesn't
  // nest and the flag isn't cleared too early.
  if (m_showing) return;
  m_showing = true;
  const TemplateFieldSettings& c = m_model.Controls();
  // A name being typed is left alone, or a refresh in the middle would wipe the entry.
  if (!m_name->hasFocus()) m_name->setText(QString::fromStdString(c.name));
  m_number->setValue(c.number);
  m_priority->setValue(c.priority);
  m_lines->setValue(c.textLines);
  // The group has ids 0 to 4; any other value finds no button and leaves the present choice
  // standing.
  if (QAbstractButton* radio = m_justification->button(c.justification)) radio->setChecked(true);
  for (const auto& [member, box] : m_checks) box->setChecked(c.*member);
  m_followBy->setVisible(c.autoFollow);
  m_followBy->setValue(c.autoFollowAmount);
  m_link->setChecked(m_model.LinkChecked());
  // Refilling the list empties the edit, so its text is saved first. With a line selected that
  // line is shown; with -1 the saved text returns, and an unfinished entry survives the refresh.
  const QString typed = m_content->currentText();
  m_content->clear();
  for (const std::string& line : m_model.DefaultLines()) m_content->addItem(QString::fromStdString(line));
  m_content->setCurrentIndex(m_model.SelectedLine());
  if (m_model.SelectedLine() < 0) m_content->setEditText(typed);
  m_language->setText(QString::fromStdString(m_model.LanguageLabel()));
  m_language->setEnabled(m_model.CanSwitchLanguage());
  m_paste->setEnabled(m_model.CanPaste());
  const bool background = m_model.CanClearBackground();
  m_clear->setEnabled(background);
  ShowPreview();
  m_showing = false;
}

void TemplateBarWindow::ShowPreview() {
  const CTemplateBarDialog::BackgroundPreview preview = m_model.Preview();
  QPalette palette = m_preview->palette();
  palette.setColor(QPalette::Window, ColourOf(preview.colour));
  m_preview->setPalette(palette);
  // The label may still be smaller than its minimum before it is laid out; the larger size is used
  // in both directions.
  const QSize size = m_preview->size().expandedTo(m_preview->minimumSize());
  QPixmap shown(size);
  shown.fill(ColourOf(preview.colour));
  // A background object comes before a picture file. With neither, the flat fill stays.
  if (preview.background != nullptr) {
    // The background draws itself, every anchor and its alpha over black, and shows opaque as a
    // window does; without a GL context the flat colour stays.
    const std::vector<uint8_t> drawn = preview.background->DrawPreview(size.width(), size.height());
    // QImage merely points into the vector, at four bytes a pixel and width * 4 a row. copy()
    // gives it pixels of its own, since the vector ends with this block.
    if (!drawn.empty())
      shown = QPixmap::fromImage(
          QImage(drawn.data(), size.width(), size.height(), size.width() * 4, QImage::Format_RGBX8888).copy());
  } else if (preview.kind == CTemplateBarDialog::BackgroundPreview::kImage) {
    const QImage picture(QString::fromStdString(preview.imagePath));
    // A still of the server has no file to show: a dark field stands for it.
    if (picture.isNull()) shown.fill(QColor(64, 64, 64));
    else shown = QPixmap::fromImage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  m_preview->setPixmap(shown);
}

void TemplateBarWindow::SetSampleWidget(QWidget* sample) {
  if (!sample) return;
  // The window becomes the sample's parent and deletes it with itself. A second call adds another
  // widget below the first and doesn't replace it.
  sample->setParent(this);
  m_sampleHost->addWidget(sample);
}

// True means the message was one of the bar's and has been passed to the model; false leaves it to
// the caller.
bool TemplateBarWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case CTemplateBarDialog::kMsgBrowserDrop: m_model.OnBrowserDrop(wParam, lParam); return true;
    case CTemplateBarDialog::kMsgStretchOrCentre: m_model.OnStretchOrCentre(int32_t(wParam)); return true;
    case CTemplateBarDialog::kMsgRelayout: m_model.OnRelayout(); return true;
    case CTemplateBarDialog::kMsgLinkFlagsChanged: m_model.OnLinkFlagsChanged(int32_t(wParam)); return true;
    case CTemplateBarDialog::kMsgPrevNextField: m_model.OnPrevNextMessage(wParam != 0); return true;
    default: return false;
  }
}

void TemplateBarWindow::closeEvent(QCloseEvent* event) {
  event->ignore();  // the bar is hidden, never destroyed
  m_model.OnClose();
}

void TemplateBarWindow::keyPressEvent(QKeyEvent* event) {
  // Escape goes the same way as the close box. Left to QDialog, it would reject the dialog without
  // OnClose.
  if (event->key() == Qt::Key_Escape) {
    m_model.OnClose();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter commits the edit under way and leaves the focus where it is.
    m_model.SetOkKeyPressed();
    // The return below keeps Enter from QDialog, which would press a default button.
    if (m_name->hasFocus()) m_model.OnNameLeave(m_name->text().toStdString());
    ReadSpins();
    m_model.Commit();
    return;
  }
  if (event->modifiers() & Qt::AltModifier) {
    const int digit = HotKeyDigit(*event);
    // A combination that gives no digit, or that the model declines, goes on to QDialog.
    if (digit >= 0 && m_model.OnFontHotKey(digit, (event->modifiers() & Qt::ShiftModifier) != 0)) return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace kesto
