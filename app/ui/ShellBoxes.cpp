/*
 * Puts up message boxes in Qt and turns the pressed button into a Win32 answer code. A prompt
 * enters at QtBoxDisplay::Show, which answers by default when no screen is usable, moves the work
 * to the application's thread if called from another, and lets ShowBox run the box.
 * ShowWithoutWaiting refills one modeless box instead and returns no answer. The warning dialog is
 * a view over a model: the model decides whether it opens at all, supplies its texts and buttons,
 * and gives the result of a press.
 */
#include "app/ui/ShellBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

#include "app/ui/ShellDialogViews.h"

namespace kesto {
namespace {

// Pairs the Qt button shown with the Win32 id the caller gets back for it.
struct ButtonAnswer {
  QMessageBox::StandardButton button;
  int answer;
};

// Takes the low four bits of a style. An unlisted kind falls back to a single OK, so the list is
// never empty.
std::vector<ButtonAnswer> ButtonsOf(unsigned kind) {
  switch (kind) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(unsigned icon) {
  switch (icon) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Splits the style by mask: MB_YESNO | MB_ICONQUESTION is 0x24, so 0x0F leaves 0x04 for the
// buttons and 0xF0 leaves 0x20 for the icon. Must run on the application's thread, as it creates
// widgets.
int ShowBox(const std::string& text, const std::string& caption, unsigned style, const BoxPlacement* placement) {
  // The channel's question before it plays is the prompt window, which keeps its own place.
  if (text == kPromptText && (style & 0x0F) == MB_OKCANCEL)
    return RunPlayPrompt(QApplication::activeWindow()) ? IDOK : IDCANCEL;
  std::vector<ButtonAnswer> buttons = ButtonsOf(style & 0x0F);
  QMessageBox box(IconOf(style & 0xF0), QString::fromStdString(caption), QString::fromStdString(text));
  QMessageBox::StandardButtons all;
  for (const ButtonAnswer& b : buttons) all |= b.button;
  box.setStandardButtons(all);
  if (style & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  // The position is settled before exec, so the box has to be laid out first for its size to be
  // known.
  if (placement != nullptr && placement->onCreate) {
    box.adjustSize();
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    const QSize size = box.sizeHint();
    // The proposed place centres the box: on an available area 1920 wide starting at 0,
    // center().x() is 959, so a box 400 wide gets x = 759. The callback may return another place,
    // and that one is used.
    const POINT system{int32_t(screen.center().x() - size.width() / 2), int32_t(screen.center().y() - size.height() / 2)};
    const POINT place = placement->onCreate(system, SIZE{size.width(), size.height()});
    box.move(place.x, place.y);
  }
  const auto pressed = QMessageBox::StandardButton(box.exec());
  // The box is still alive here, so its position is where the user left it, whichever button ended
  // it.
  if (placement != nullptr && placement->onDestroy) placement->onDestroy(POINT{box.x(), box.y()});
  for (const ButtonAnswer& b : buttons)
    if (b.button == pressed) return b.answer;
  // Reached only if exec returns a value outside the list. The answer is still one that the box's
  // kind could give: IDNO for yes/no, for example, since that box has no cancel.
  const unsigned kind = style & 0x0F;
  return kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : kind == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
}

}  // namespace

// The cast fails both when there is no application object and when it is a console one, so
// platformName is asked only of a GUI application.
bool CanShowShellBoxes() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

int QtBoxDisplay::Show(const std::string& text, const std::string& caption, unsigned style, const BoxPlacement* placement) {
  QCoreApplication* app = QCoreApplication::instance();
  // This test also covers a missing application, so app is non-null in the code after this branch.
  if (!CanShowShellBoxes()) {
    const int answer = DefaultAnswer(style);
    if (app != nullptr) std::fprintf(stderr, "%s: %s (answered %d)\n", caption.c_str(), text.c_str(), answer);
    return answer;
  }
  // The direct call is required on this thread: a blocking queued call to one's own thread would
  // deadlock.
  if (QThread::currentThread() == app->thread()) return ShowBox(text, caption, style, placement);
  int answer = DefaultAnswer(style);
  // Capturing by reference is sound because the caller is blocked until the lambda has finished
  // and written the answer.
  QMetaObject::invokeMethod(app, [&] { answer = ShowBox(text, caption, style, placement); }, Qt::BlockingQueuedConnection);
  return answer;
}

void QtBoxDisplay::ShowWithoutWaiting(const std::string& text, const std::string& caption, unsigned style) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (!CanShowShellBoxes()) {
    std::fprintf(stderr, "%s: %s (answered for a remote request)\n", caption.c_str(), text.c_str());
    return;
  }
  // The strings are copied because a queued call runs after this method has returned. Only this is
  // held by pointer, so the display object must outlive the queued call.
  auto show = [this, text, caption, style] {
    // Closing the notice deletes it and the QPointer turns null, so the next prompt builds a new
    // box; while it is open, the same box gets the new text.
    if (m_notice == nullptr) {
      m_notice = new QMessageBox();
      m_notice->setAttribute(Qt::WA_DeleteOnClose);
      m_notice->setModal(false);
      m_notice->setWindowModality(Qt::NonModal);
      m_notice->setStandardButtons(QMessageBox::Ok);
    }
    m_notice->setIcon(IconOf(style & 0xF0));
    m_notice->setWindowTitle(QString::fromStdString(caption));
    m_notice->setText(QString::fromStdString(text));
    m_notice->show();
  };
  if (QThread::currentThread() == app->thread()) show();
  else QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

// Gives 0 by 0 without a GUI application or a primary screen, so callers must not divide by the
// result unchecked.
SIZE QtBoxDisplay::ScreenSize() const {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || QGuiApplication::primaryScreen() == nullptr)
    return SIZE{0, 0};
  const QSize size = QGuiApplication::primaryScreen()->size();
  return SIZE{size.width(), size.height()};
}

// ---- the warning box ----

WarningAllDialogView::WarningAllDialogView(CWarningAllDialog& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle("Warning");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  top->addWidget(icon);
  m_message = new QLabel(QString::fromStdString(model.Message()));
  m_message->setObjectName("2808");
  m_message->setWordWrap(true);
  top->addWidget(m_message, 1);
  layout->addLayout(top);
  m_link = new QLabel;
  m_link->setObjectName("5274");
  m_link->setOpenExternalLinks(true);
  if (model.LinkEnabled()) {
    // Both parts are escaped so that quotes or ampersands in them stay text inside the anchor. The
    // two-argument arg fills both places in one pass, so a "%2" within the address is not
    // replaced.
    m_link->setText(QString("<a href=\"%1\">%2</a>")
                        .arg(QString::fromStdString(model.LinkAddress()).toHtmlEscaped(),
                             QString::fromStdString(model.LinkText()).toHtmlEscaped()));
  } else {
    m_link->setEnabled(false);
  }
  layout->addWidget(m_link);
  m_skip = new QCheckBox(QString::fromStdString(model.SkipCaption()));
  m_skip->setObjectName("2811");
  m_skip->setChecked(model.GetSkipState());
  layout->addWidget(m_skip);
  // Connected after the initial setChecked, so the model hears of the user's clicks and not of its
  // own stored state.
  connect(m_skip, &QCheckBox::toggled, this, [this](bool on) { m_model.OnSkipClicked(on); });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (const CWarningAllDialog::Button& b : model.Buttons()) {
    // Button 2 is the default button and must have a label, so an empty caption becomes "&OK"; the
    // others keep theirs even when empty.
    auto* button = new QPushButton(QString::fromStdString(b.id == 2 ? (b.caption.empty() ? "&OK" : b.caption) : b.caption));
    button->setObjectName(QString::number(b.id));
    button->setVisible(b.shown);
    button->setEnabled(b.shown);
    if (b.id == 2) button->setDefault(true);
    const int id = b.id;
    // The id is copied because the loop's reference is gone by the time of the click. The model
    // turns it into the value that exec returns.
    connect(button, &QPushButton::clicked, this, [this, id] { done(m_model.OnButton(id)); });
    row->addWidget(button);
    // Ids 2 to 4 map to slots 0 to 2, so the model's buttons must stay in that range.
    m_buttons[b.id - 2] = button;
  }
  layout->addLayout(row);
}

QPushButton* WarningAllDialogView::Button(int id) const { return id >= 2 && id <= 4 ? m_buttons[id - 2] : nullptr; }

int WarningAllDialogView::Run(CWarningAllDialog& model, QWidget* parent, bool modalSuppressorActive,
                              const std::function<void(const std::string&, COLORREF)>& statusPane) {
  // Initialisation comes before the view is built, because the constructor copies the model's
  // texts and states into widgets once.
  if (std::optional<int> ended = model.OnInitDialog(modalSuppressorActive, statusPane)) return *ended;
  if (!CanShowShellBoxes()) return model.OnButton(2);
  WarningAllDialogView view(model, parent);
  return view.exec();
}

// ---- the message warning ----

MsgWarningDialogView::MsgWarningDialogView(const QString& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Message Reading Error");
  setModal(false);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  m_text = new QLabel(text);
  m_text->setObjectName(QString::number(kTextControl));
  m_text->setAlignment(Qt::AlignCenter);
  m_text->setWordWrap(true);
  layout->addWidget(m_text);
  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  // Accepting hides the dialog without deleting it; its lifetime stays with its parent or creator.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

QString MsgWarningDialogView::Text() const { return m_text->text(); }

}  // namespace kesto
