/*
 * Connects the macro engine to the running Qt application. Program services are forwarded to the
 * callbacks in m_program, and one that is not set makes the call do nothing or answer false.
 * Message and input boxes both run through RunScriptDialog, which lists them in m_dialogs,
 * outermost first, while their nested event loops run. eventFilter, CloseScriptDialogs and
 * OpenScriptDialogs work from that list, and the filter is installed on the application only while
 * the list has entries. PollInput lets waiting events through between statements, when no box is
 * running a loop of its own.
 */
#include "scripting/ui/QtMacroEngineHost.h"

#include <algorithm>

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>

#include "automation/AutomationErrors.h"
#include "platform/ErrorBoxes.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Input comes through at most this often while statements run: often enough for a key press to stop
// the macro at once, seldom enough that the script's own speed hardly changes.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The script's answers (vbOK ... vbNo).
constexpr int kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7;

// Ties a Qt button to the number the script receives when it is chosen.
struct BoxButton {
  QMessageBox::StandardButton button;
  int answer;
};

// The low four bits pick the button set: 36 (0x24) gives 4, so Yes and No. An unlisted value such
// as 6 gives a single OK. Order matters, because ScriptMessageBox takes the last entry as the
// answer to Escape and to a rejected box.
std::vector<BoxButton> ButtonsOf(int buttons) {
  switch (buttons & 0xF) {
    case 1: return {{QMessageBox::Ok, kOk}, {QMessageBox::Cancel, kCancel}};
    case 2: return {{QMessageBox::Abort, kAbort}, {QMessageBox::Retry, kRetry}, {QMessageBox::Ignore, kIgnore}};
    case 3: return {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, kCancel}};
    case 4: return {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}};
    case 5: return {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kCancel}};
    default: return {{QMessageBox::Ok, kOk}};
  }
}

// Bits 4 to 6 pick the icon: 36 (0x24) leaves 32, the question mark. A combination that is not
// listed, such as 80, shows no icon.
QMessageBox::Icon IconOf(int buttons) {
  switch (buttons & 0x70) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

// The engine is given the bare address of this object, so the destructor has to withdraw it.
QtMacroEngineHost::QtMacroEngineHost(Program program) : m_program(std::move(program)) { SetMacroEngineHost(this); }

QtMacroEngineHost::~QtMacroEngineHost() {
  // Another host may have been installed since; only this one's own registration is cleared.
  if (&GetMacroEngineHost() == this) SetMacroEngineHost(nullptr);
  if (QCoreApplication* app = QCoreApplication::instance(); app && !m_dialogs.empty()) app->removeEventFilter(this);
}

// An entry can be listed while nothing is on screen: RunScriptDialog adds it before exec() shows
// the box, and the QPointer turns null if the box is destroyed.
std::vector<QDialog*> QtMacroEngineHost::OpenScriptDialogs() const {
  std::vector<QDialog*> open;
  for (const ScriptDialog& entry : m_dialogs)
    if (entry.dialog && entry.dialog->isVisible()) open.push_back(entry.dialog.data());
  return open;
}

// Calling an empty std::function throws, so here and in the forwarding methods below the callback
// is tested first.
bool QtMacroEngineHost::HasMainWindow() const { return m_program.hasMainWindow && m_program.hasMainWindow(); }

bool QtMacroEngineHost::SwitchToEnglishKeyboard(bool on) {
  return m_program.switchEnglishKeyboard && m_program.switchEnglishKeyboard(on);
}

void QtMacroEngineHost::ShowSplashStatus(const std::string& text) {
  if (m_program.splashStatus) m_program.splashStatus(text);
}

void QtMacroEngineHost::RefreshStatusBar() {
  if (m_program.refreshStatusBar) m_program.refreshStatusBar();
}

void QtMacroEngineHost::ShowStatusText(const std::string& text) {
  if (m_program.statusText) m_program.statusText(text);
}

void QtMacroEngineHost::StopPlay() {
  if (m_program.stopPlay) m_program.stopPlay();
}

bool QtMacroEngineHost::RegisterEscapeKey() {
  return m_hotKeys.Register(kEscapeHotKeyId, Qt::Key_Escape, Qt::NoModifier, [] { OnMacroEscapeKey(); });
}

void QtMacroEngineHost::UnregisterEscapeKey() { m_hotKeys.Unregister(kEscapeHotKeyId); }

void QtMacroEngineHost::PollInput() {
  const auto now = std::chrono::steady_clock::now();
  // Calls at 0, 4, 9 and 12 ms after a poll is due let events through at 0 and 12 only. The steady
  // clock keeps this true when the wall clock is changed.
  if (now - m_lastPoll < kPollInterval) return;
  // Stamped before the events run, so that a PollInput reached from inside one of them is held
  // back by the interval as well.
  m_lastPoll = now;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtMacroEngineHost::CloseScriptDialogs() {
  // Innermost first, so that each box's own loop ends in turn.
  for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it)
    if (it->dialog && it->dialog->isVisible()) it->dialog->reject();
}

// Blocks until the box closes. Events keep running meanwhile, so another box can open on top and
// be added after this one; it returns the dialog's result code.
int QtMacroEngineHost::RunScriptDialog(QDialog* dialog, bool firstControlIsButton) {
  QCoreApplication* app = QCoreApplication::instance();
  if (m_dialogs.empty() && app) app->installEventFilter(this);
  m_dialogs.push_back({dialog, firstControlIsButton});
  // An abort asked for before the box came up rejects it at once.
  if (IsThreadAbortFlagSet()) QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
  // The queued reject above is delivered by the loop that exec() starts. A direct call would come
  // before that loop exists and could not end it.
  const int result = dialog->exec();
  // Removal goes by identity and also sweeps out entries whose dialog has been destroyed.
  m_dialogs.erase(std::remove_if(m_dialogs.begin(), m_dialogs.end(),
                                 [dialog](const ScriptDialog& entry) { return !entry.dialog || entry.dialog == dialog; }),
                  m_dialogs.end());
  if (m_dialogs.empty() && app) app->removeEventFilter(this);
  return result;
}

// For a remote request only the low byte is passed on, which keeps the button set and icon: 0x124
// becomes 0x24.
int QtMacroEngineHost::ScriptMessageBox(const std::string& prompt, int buttons, const std::string& title) {
  // A macro run for a remote request asks no one: the program's prompt answers it without waiting.
  if (IsServingRemoteRequest()) return AskUser(prompt, title, unsigned(buttons) & 0xFF);
  QMessageBox box(IconOf(buttons), QString::fromStdString(title), QString::fromStdString(prompt), QMessageBox::NoButton,
                  QApplication::activeWindow());
  std::vector<BoxButton> choices = ButtonsOf(buttons);
  for (const BoxButton& choice : choices) box.addButton(choice.button);
  // Escape and a rejection answer as the box's cancel, or its only button.
  const BoxButton& escape = choices.size() == 1 ? choices.front() : choices.back();
  box.setEscapeButton(escape.button);
  RunScriptDialog(&box, true);
  for (const BoxButton& choice : choices)
    if (box.clickedButton() == box.button(choice.button)) return choice.answer;
  // Reached when no listed button was clicked, for instance after CloseScriptDialogs: a Yes/No box
  // then answers 7, a Yes/No/Cancel box 2.
  return escape.answer;
}

// A cancelled box returns an empty string, which the script cannot tell from an empty entry. A
// remote request gets the initial text back.
std::string QtMacroEngineHost::ScriptInputBox(const std::string& prompt, const std::string& title,
                                              const std::string& initial) {
  if (IsServingRemoteRequest()) {
    AskUser(prompt, title, MB_OK);
    return initial;
  }
  QInputDialog box(QApplication::activeWindow());
  box.setWindowTitle(QString::fromStdString(title));
  box.setLabelText(QString::fromStdString(prompt));
  box.setTextValue(QString::fromStdString(initial));
  if (RunScriptDialog(&box, false) != QDialog::Accepted) return {};
  return box.textValue().toStdString();
}

// Sits on the application, so it sees a key press before the receiver does. Returning true
// swallows the key; the boxes are tried innermost first.
bool QtMacroEngineHost::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  auto* widget = qobject_cast<QWidget*>(watched);
  for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it) {
    QDialog* dialog = it->dialog.data();
    if (dialog == nullptr || !dialog->isVisible()) continue;
    // Escape itself goes on to the macro's Escape key, which stops the macro and closes the boxes.
    if (key->key() == Qt::Key_Escape) break;
    // Inside means the key was delivered to this box or one of its children; behind means it went
    // elsewhere while another window was active.
    const bool inside = widget != nullptr && (widget == dialog || dialog->isAncestorOf(widget));
    const bool behind = !inside && QApplication::activeWindow() != dialog;
    if (!inside && !behind) continue;
    if (behind) {
      dialog->raise();
      dialog->activateWindow();
    }
    // A box whose first control is a button takes any key as Escape: it is dismissed.
    if (it->firstControlIsButton) {
      dialog->reject();
      return true;
    }
    if (!behind) return QObject::eventFilter(watched, event);
    // The key that brought an input box forward is passed on to it, so the first typed character
    // is not lost. The event queue owns the new event. It comes through this filter again, but now
    // counts as inside and is let through.
    QCoreApplication::postEvent(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers(), key->text()));
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool QtMacroEngineHost::IsLogging() const { return m_program.isLogging && m_program.isLogging(); }

// The callback takes the text first, then category and level, unlike this method. False means that
// nothing was written.
bool QtMacroEngineHost::WriteLog(const std::string& category, int level, const std::string& text) {
  return IsLogging() && m_program.writeLog && m_program.writeLog(text, category, level);
}

// The text goes in as an argument to "%s", so a percent sign in it is not read as a format. The
// ::kesto:: prefix reaches the free function, which the member of the same name would otherwise
// hide.
void QtMacroEngineHost::ShowError(const std::string& text) { ::kesto::ShowError("%s", text.c_str()); }
void QtMacroEngineHost::ShowSevereError(const std::string& text) { SevereError("%s", text.c_str()); }
void QtMacroEngineHost::FatalError(const std::string& text) { ::kesto::FatalError("%s", text.c_str()); }

}  // namespace kesto
