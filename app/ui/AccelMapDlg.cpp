/*
 * Shows the commands of an accelerator manager and lets the user assign, remove and reset their
 * keys, with the decisions left to m_helper. A button click goes to the helper first, and the
 * lists are then refilled from what it holds, ShowCommands ending in ShowKeys. m_filling is set
 * during a refill so that row changes made by the program are not taken for the user's. The
 * capture field turns key events into messages for its KeyCapture, which the helper is given at
 * construction.
 */
#include "app/ui/AccelMapDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

#include "app/ui/KeyRouter.h"

namespace kesto {
namespace {

// Draws the key list's lines as the list box owner-draws them.
class AccelLineDelegate : public QStyledItemDelegate {
public:
  explicit AccelLineDelegate(CAccelListBox* list) : QStyledItemDelegate(list), m_list(list) {}
  // Replaces the default painting altogether. The locked test comes first, so a locked row keeps
  // its grey text on the window colour even when selected; it then differs only by the dotted
  // focus frame.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!index.isValid()) return;
    const bool locked = m_list->IsLockedRow(index.row());
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    QColor background = m_list->m_window;
    QColor text = option.palette.color(QPalette::Text);
    if (locked) {
      text = m_list->m_greyText;
    } else if (selected) {
      background = m_list->m_highlight;
      text = m_list->m_highlightText;
    }
    painter->fillRect(option.rect, background);
    painter->setPen(text);
    painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    if (selected && (option.state & QStyle::State_HasFocus) != 0) {
      QPen pen(text, 1, Qt::DotLine);
      painter->setPen(pen);
      // A one-pixel outline reaches one pixel past the rectangle's width and height, so a 100 by
      // 20 line is framed with 99 by 19 to stay inside it.
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
  }

private:
  CAccelListBox* m_list;
};

}  // namespace

CKeyboardEdit::CKeyboardEdit(QWidget* parent) : QLineEdit(parent) { setObjectName("AccelCapture"); }

// Combination and text are cleared together, or the field would go on showing a key the capture no
// longer holds.
void CKeyboardEdit::ResetKey() {
  m_capture.ResetKey();
  clear();
}

// Key presses and releases end here and never reach the line edit, so typing inserts no text. They
// do not reach the dialog either: Enter and Escape pressed in this field are captured and do not
// close it.
bool CKeyboardEdit::event(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ShortcutOverride) {
    // Every combination pressed here is for the capture, never a shortcut of the window.
    event->accept();
    return true;
  }
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool down = type == QEvent::KeyPress;
    // Alt held makes a system key message, as the system sends them.
    const bool system = (key->modifiers() & Qt::AltModifier) != 0 || key->key() == Qt::Key_Alt;
    const KeyCapture::Message message = system ? (down ? KeyCapture::Message::SysKeyDown : KeyCapture::Message::SysKeyUp)
                                               : (down ? KeyCapture::Message::KeyDown : KeyCapture::Message::KeyUp);
    m_capture.OnKey(message, KeyRouter::VirtualKey(*key), key->isAutoRepeat());
    ShowCapture();
    return true;
  }
  return QLineEdit::event(event);
}

CAccelListBox::CAccelListBox(QWidget* parent) : QListWidget(parent) {
  setObjectName("AccelKeys");
  const QPalette p = palette();
  m_highlight = p.color(QPalette::Highlight);
  m_highlightText = p.color(QPalette::HighlightedText);
  m_greyText = p.color(QPalette::Disabled, QPalette::Text);
  // Where the palette gives disabled text the normal colour, locked keys would look like the
  // others, so a fixed mid grey is used.
  if (m_greyText == p.color(QPalette::Text)) m_greyText = QColor(128, 128, 128);
  m_window = p.color(QPalette::Base);
  setItemDelegate(new AccelLineDelegate(this));
}

// The items belong to the list, the CAccelsOb objects do not. The locked flag is a copy taken
// here, so the list must be filled again after the keys change.
void CAccelListBox::SetKeys(const std::vector<CAccelsOb*>& keys) {
  clear();
  for (CAccelsOb* accel : keys) {
    auto* item = new QListWidgetItem(QString::fromStdString(accel->GetString()), this);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(accel)));
    item->setData(Qt::UserRole + 1, accel->m_bLocked);
  }
}

// A row outside the list has no item and counts as not locked.
bool CAccelListBox::IsLockedRow(int row) const {
  const QListWidgetItem* line = item(row);
  return line != nullptr && line->data(Qt::UserRole + 1).toBool();
}

CAccelMapDlg::CAccelMapDlg(CAcceleratorManager* manager, QWidget* parent) : QDialog(parent), m_manager(manager) {
  setObjectName("AccelEditor");
  setWindowTitle("Accel Editor");
  setWindowFlags(windowFlags() | Qt::Dialog);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("&Commands:", this), 0, 0);
  m_commands = new QListWidget(this);
  m_commands->setObjectName("AccelCommands");
  grid->addWidget(m_commands, 1, 0, 6, 1);
  grid->addWidget(new QLabel("Current &Keys:", this), 0, 1);
  m_keys = new CAccelListBox(this);
  grid->addWidget(m_keys, 1, 1);
  grid->addWidget(new QLabel("Select &New Shortcut Key:", this), 2, 1);
  m_capture = new CKeyboardEdit(this);
  grid->addWidget(m_capture, 3, 1);
  grid->addWidget(new QLabel("Currently affected to :", this), 4, 1);
  m_affected = new QLabel(this);
  m_affected->setObjectName("AccelAffected");
  grid->addWidget(m_affected, 5, 1);
  auto* buttons = new QVBoxLayout;
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  buttons->addWidget(box);
  m_assign = new QPushButton("&Assign", this);
  m_remove = new QPushButton("&Remove", this);
  m_resetAll = new QPushButton("Re&set All", this);
  // Without this, Enter could press one of these buttons when it has the focus, instead of Ok.
  for (QPushButton* b : {m_assign, m_remove, m_resetAll}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  grid->addLayout(buttons, 0, 2, 7, 1);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_assign, &QPushButton::clicked, this, &CAccelMapDlg::OnAssign);
  connect(m_remove, &QPushButton::clicked, this, &CAccelMapDlg::OnRemove);
  connect(m_resetAll, &QPushButton::clicked, this, &CAccelMapDlg::OnResetAll);
  connect(m_commands, &QListWidget::currentRowChanged, this, [this](int row) {
    // clear() and setCurrentRow() in ShowCommands change the current row too, and those changes
    // must not reach the helper.
    if (m_filling) return;
    m_helper.SelectCommand(row);
    ShowKeys();
  });
  connect(m_keys, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_filling) m_helper.SelectKey(row);
  });

  // With no manager the helper stays without one and the lists stay empty; exec() then refuses to
  // open the dialog.
  if (m_manager == nullptr) return;
  m_helper.SetManager(m_manager);
  // The helper works on the field's own KeyCapture, which is why OnAssign passes no key.
  m_helper.Init(&m_capture->Capture());
  if (!m_manager->IsEmpty()) {
    m_helper.FillCommands();
    ShowCommands();
  } else {
    // An empty manager has no command to work on; the dialog still opens, with Ok and Cancel
    // usable.
    for (QWidget* w : std::initializer_list<QWidget*>{m_assign, m_remove, m_resetAll, m_capture}) w->setEnabled(false);
  }
  if (!m_manager->HasDefault()) m_resetAll->setEnabled(false);
}

// Sets the result as well, so result() agrees with the value returned.
int CAccelMapDlg::exec() {
  if (m_manager == nullptr) {
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void CAccelMapDlg::ShowCommands() {
  m_filling = true;
  m_commands->clear();
  for (const CAccelDlgHelper::CommandItem& command : m_helper.Commands()) {
    auto* item = new QListWidgetItem(QString::fromStdString(command.name), m_commands);
    item->setData(Qt::UserRole, uint(command.id));
  }
  m_commands->setCurrentRow(m_helper.SelectedCommand());
  m_filling = false;
  // Called after the flag is lowered, as ShowKeys raises and lowers m_filling itself.
  ShowKeys();
}

void CAccelMapDlg::ShowKeys() {
  m_filling = true;
  m_keys->SetKeys(m_helper.Keys());
  m_keys->setCurrentRow(m_helper.SelectedKey());
  m_filling = false;
  m_capture->ShowCapture();
  m_affected->setText(QString::fromStdString(m_helper.AffectedTo()));
}

void CAccelMapDlg::OnAssign() {
  m_helper.Assign();
  ShowKeys();
  // After a conflict the focus returns to the capture field with its text selected, ready for
  // another combination.
  if (m_helper.ConflictShown()) {
    m_capture->setFocus();
    m_capture->selectAll();
  }
}

void CAccelMapDlg::OnRemove() {
  // Passes the row the list shows right now, because row changes during a refill are not reported
  // to the helper. With no current row this is -1.
  m_helper.SelectKey(m_keys->currentRow());
  m_helper.Remove();
  ShowKeys();
}

void CAccelMapDlg::OnResetAll() {
  m_helper.ResetAll();
  ShowCommands();
}

}  // namespace kesto
