/*
 * Runs the shell's small dialogs and popups over models that hold their rules. The modal functions
 * build a dialog on the stack, run it, and report through the return value and the model passed
 * in. The IME dialog stays open beside the canvas and sends its text through a feed given at
 * construction. The stretch/center popup follows the cursor with a timer, posts the choice to its
 * owner through the message hub, and then deletes itself.
 */
#include "app/ui/ShellDialogViews.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextEdit>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Prompt.h"

namespace kesto {

namespace {

// Wires Cancel only. Each caller connects the accepted signal itself, which lets RunStringEntry
// check the text before closing. The dialog owns the returned box.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

// Three outcomes: no value for a cancel, false for a password that does not match, true for a
// match. With an empty stored hash, OK gives true whatever was typed.
std::optional<bool> RunComposePassword(QWidget* parent, const std::string& storedHash) {
  QDialog dialog(parent);
  dialog.setObjectName("ComposePasswordDialog");
  dialog.setWindowTitle(CComposePassDlg::kCaption);
  auto* form = new QFormLayout(&dialog);
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName("password");
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(int(CComposePassDlg::kMaxLength));
  form->addRow("&Password:", edit);
  QDialogButtonBox* buttons = OkCancel(&dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  CComposePassDlg model;
  model.storedHash = storedHash;
  model.OnOK(edit->text().toStdString());
  return storedHash.empty() ? true : model.matched;
}

// Box and scope clicks go to the model as they happen, so a false return does not mean that the
// model is unchanged.
bool RunEraseSelect(QWidget* parent, CEraseSelectDlg& model, bool boardChannel) {
  using D = CEraseSelectDlg;
  model.Initialise(boardChannel);
  QDialog dialog(parent);
  dialog.setObjectName("EraseDialog");
  dialog.setWindowTitle("Erase");
  auto* layout = new QVBoxLayout(&dialog);
  auto* scopes = new QButtonGroup(&dialog);
  const char* scopeTexts[] = {"&This Window", "&All Windows", "&Scene", "Scene + &Background", "&Frame Buffers"};
  // The index serves as text position, scope value and button id at once, so the order of
  // scopeTexts must follow the model's scope numbers.
  for (int i = 0; i < 5; ++i) {
    auto* radio = new QRadioButton(scopeTexts[i], &dialog);
    // The combined scope gets its button but stays hidden, which keeps the ids of the buttons
    // after it in step with the model.
    radio->setVisible(i != D::kSceneAndBackground);
    radio->setEnabled(i != D::kFrameBuffers || model.frameBuffersEnabled);
    radio->setChecked(i == model.scope);
    scopes->addButton(radio, i);
    layout->addWidget(radio);
  }
  auto* textGroup = new QGroupBox("2D Text", &dialog);
  auto* sceneGroup = new QGroupBox("Scene", &dialog);
  auto* textLayout = new QVBoxLayout(textGroup);
  auto* sceneLayout = new QVBoxLayout(sceneGroup);
  struct BoxRow {
    D::Box box;
    const char* text;
    QVBoxLayout* layout;
  };
  const BoxRow rows[] = {{D::kTemplatesBox, "Te&mplates", textLayout}, {D::kTextBox, "Te&xt", textLayout},
                           {D::kTextBackgroundBox, "Backgroun&d", textLayout}, {D::kObjectsBox, "&Objects", sceneLayout},
                           {D::kTimersBox, "&Persistent Timers", sceneLayout},
                           {D::kSceneBackgroundBox, "Bac&kground", sceneLayout}};
  std::vector<std::pair<D::Box, QCheckBox*>> boxes;
  for (const BoxRow& row : rows) {
    auto* box = new QCheckBox(row.text, &dialog);
    row.layout->addWidget(box);
    boxes.emplace_back(row.box, box);
    // The persistent timers are never offered.
    if (row.box == D::kTimersBox) box->setVisible(false);
  }
  // Copies the model's state into the widgets. It runs after every click because one choice can
  // change other boxes or disable a whole group.
  auto sync = [&] {
    textGroup->setEnabled(model.textGroupEnabled);
    sceneGroup->setEnabled(model.sceneGroupEnabled);
    for (auto& [box, widget] : boxes) {
      // Without the blocker, setChecked would fire toggled, feed the model its own state as if
      // clicked, and enter sync again.
      QSignalBlocker quiet(widget);
      widget->setChecked(model.IsChecked(box));
    }
  };
  // The lambdas refer to locals of this function, which holds because exec returns before they go
  // out of scope. The box id is copied, as the loop's binding ends with its pass.
  for (auto& [box, widget] : boxes) {
    QObject::connect(widget, &QCheckBox::toggled, &dialog, [&, box = box](bool on) {
      model.OnBox(box, on);
      sync();
    });
  }
  // idClicked comes from user clicks and not from setChecked, so setting the initial scope above
  // cannot reach OnScope.
  QObject::connect(scopes, &QButtonGroup::idClicked, &dialog, [&](int id) {
    model.OnScope(id);
    sync();
  });
  layout->addWidget(textGroup);
  layout->addWidget(sceneGroup);
  // Alt+B does nothing here: a hidden label takes the mnemonic.
  auto* trap = new QLabel("Alt+&B does bad things so trap it", &dialog);
  trap->setBuddy(trap);
  trap->setVisible(false);
  QDialogButtonBox* buttons = OkCancel(&dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  // Brings the boxes and groups to the model's initial state before the dialog is measured and
  // shown.
  sync();
  dialog.adjustSize();
  // Placement needs the final size, so this follows adjustSize. When the model gives no position,
  // Qt places the dialog.
  if (QScreen* screen = dialog.screen()) {
    const QSize full = screen->size();
    if (auto at = model.Placement(SIZE{dialog.width(), dialog.height()}, SIZE{full.width(), full.height()})) {
      dialog.move(at->x, at->y);
    }
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  model.scope = scopes->checkedId();
  return true;
}

// The model's text changes only when the typed text is accepted; after a cancel it is as it was on
// entry.
bool RunStringEntry(QWidget* parent, CStringEntryDlg& model) {
  QDialog dialog(parent);
  dialog.setObjectName("StringEntryDialog");
  dialog.setWindowTitle(model.caption.empty() ? CStringEntryDlg::kDefaultCaption : QString::fromStdString(model.caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new QLineEdit(QString::fromStdString(model.text), &dialog);
  edit->setObjectName("text");
  layout->addWidget(edit);
  QDialogButtonBox* buttons = OkCancel(&dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    const std::string typed = edit->text().toStdString();
    if (!model.Accepts(typed)) {
      // The platform's length prompt; the dialog stays open.
      AskUser(model.LengthPrompt(), dialog.windowTitle().toStdString(), MB_OK | MB_ICONWARNING);
      // Returning without accept keeps exec running, with the typed text still in place for
      // correction.
      edit->setFocus();
      return;
    }
    model.text = typed;
    dialog.accept();
  });
  layout->addWidget(buttons);
  return dialog.exec() == QDialog::Accepted;
}

// Asks whether to play, opening at the place that PromptPlacement gives, if any. The position is
// saved after OK and Cancel alike, and the box still exists then to be asked for it.
bool RunPlayPrompt(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, "Kesto", kPromptText, QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setObjectName("PlayPrompt");
  box.adjustSize();
  if (QScreen* screen = box.screen()) {
    const QRect r = box.frameGeometry();
    const RECT system{r.left(), r.top(), r.right(), r.bottom()};
    if (auto at = PromptPlacement(system, SIZE{screen->size().width(), screen->size().height()})) box.move(at->x, at->y);
  }
  const int answer = box.exec();
  SavePromptPosition(POINT{box.x(), box.y()});
  return answer == QMessageBox::Ok;
}

CIMEDialog::CIMEDialog(QWidget* canvas, ImeCanvasFeed feed) : QDialog(canvas), m_feed(std::move(feed)) {
  setObjectName("ImeDialog");
  setWindowTitle("IME Input");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  m_edit = new QTextEdit(this);
  m_edit->setObjectName("imeEdit");
  m_edit->setAcceptRichText(false);
  layout->addWidget(m_edit);
}

// Sets the Japanese font anew at each call, before handing out the edit, which the dialog keeps
// owning.
QTextEdit* CIMEDialog::PrepareEdit() {
  m_edit->setFont(QFont("MS PGothic"));
  return m_edit;
}

void CIMEDialog::ClearText() {
  m_edit->selectAll();
  m_edit->clear();
}

// The text travels through the system clipboard, so feeding a non-empty edit replaces what the
// user had copied there.
void CIMEDialog::FeedTextToCanvas() {
  m_edit->selectAll();
  m_edit->copy();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  const QString text = clipboard->text();
  if (text.isEmpty()) return;
  // Line breaks travel as carriage return and line feed, as the canvas takes typed text: the return
  // reaches it, the line feed is dropped.
  QString units = text;
  // Every break is first reduced to a line feed and only then expanded. "a\r\nb\nc" becomes
  // "a\nb\nc" and then "a\r\nb\r\nc"; without the middle step the first break would end up as
  // "\r\r\n".
  units.replace(QChar(0x2029), QChar('\n'));
  units.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  units.replace(QChar('\n'), QStringLiteral("\r\n"));
  // The feed gets UTF-16 units, so a character beyond U+FFFF arrives as two of them.
  FeedImeText(units.toStdU16String(), m_feed);
}

CCustomStatic::CCustomStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // It paints its whole area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The popup calls this at each timer tick, so an unchanged state returns early instead of
// repainting every time.
void CCustomStatic::SetHighlighted(bool on) {
  if (m_highlighted == on) return;
  m_highlighted = on;
  repaint();
}

void CCustomStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& p = palette();
  // The fill has to cover the whole rectangle: with the opaque paint attribute Qt does not clear
  // the background first.
  painter.fillRect(rect(), m_highlighted ? p.color(QPalette::Highlight) : p.color(QPalette::Button));
  painter.setPen(m_highlighted ? p.color(QPalette::HighlightedText) : QColor(Qt::black));
  painter.setFont(parentWidget() ? parentWidget()->font() : font());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

namespace {

// Must be created with new, since closing deletes it. The owner id and value are kept only to be
// sent with the answer.
class StretchCenterPopup : public QWidget {
public:
  StretchCenterPopup(QWidget* parent, ReceiverId owner, LPARAM value)
      : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_owner(owner), m_value(value) {
    setObjectName("StretchCenterPopup");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stretch = new CCustomStatic(CStretchCenterDialog::kStretchText, this);
    m_center = new CCustomStatic(CStretchCenterDialog::kCenterText, this);
    layout->addWidget(m_stretch);
    layout->addWidget(m_center);
    // The highlight comes from polling the cursor, so it needs no mouse move events from the two
    // labels.
    connect(&m_timer, &QTimer::timeout, this, [this] { Track(); });
    m_timer.start(CStretchCenterDialog::kTimerPeriodMs);
  }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    // A press that yields no answer leaves the popup open.
    if (event->button() == Qt::LeftButton) Answer(event->position().toPoint(), false);
  }
  // Enter chooses the row under the cursor, as a click would, but closes the popup even when there
  // is none. Other keys go to the base class, which closes a popup on Escape.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      Answer(mapFromGlobal(QCursor::pos()), true);
      return;
    }
    QWidget::keyPressEvent(event);
  }

private:
  static RECT RectOf(const QWidget* w) {
    const QRect r = w->geometry();
    // QRect::right() is left + width - 1, while a RECT's right edge lies one past the last pixel.
    // A row at 0 with width 80 must give 80, not 79, hence the sum.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  void Track() {
    const QPoint at = mapFromGlobal(QCursor::pos());
    m_stretch->SetHighlighted(m_stretch->geometry().contains(at));
    m_center->SetHighlighted(m_center->geometry().contains(at));
  }
  // Takes a point in the popup's own coordinates, the same as the rows' geometry, so global cursor
  // positions must be mapped first.
  void Answer(QPoint at, bool closeAnyway) {
    std::optional<WPARAM> answer =
        CStretchCenterDialog::AnswerAt(POINT{at.x(), at.y()}, RectOf(m_stretch), RectOf(m_center));
    if (!answer && !closeAnyway) return;
    hide();
    if (answer) {
      // Without a hub the choice is dropped, and the popup still closes.
      if (MessageHub* hub = GetMessageHub()) hub->Post(m_owner, kStretchCenterAnswer, *answer, m_value);
    }
    // Needed although the popup is already hidden: hiding does not trigger the deletion, closing
    // does.
    close();
  }

  ReceiverId m_owner;
  LPARAM m_value;
  CCustomStatic* m_stretch;
  CCustomStatic* m_center;
  QTimer m_timer;
};

}  // namespace

// The popup owns itself, so the returned pointer is valid only until it closes; a caller that
// keeps it should use a QPointer.
QWidget* ShowStretchCenterPopup(QWidget* parent, ReceiverId owner, LPARAM value) {
  auto* popup = new StretchCenterPopup(parent, owner, value);
  const QPoint cursor = QCursor::pos();
  const POINT at = CStretchCenterDialog::PlaceAt(POINT{cursor.x(), cursor.y()});
  popup->move(at.x, at.y);
  popup->show();
  // Focus is what lets Enter and Escape reach keyPressEvent.
  popup->setFocus();
  return popup;
}

}  // namespace kesto
