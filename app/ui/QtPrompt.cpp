/*
 * Asks the user a question in a message box and answers with the Windows button id. Ask first
 * decides whether a box can be shown at all; if not, it returns the default answer for the box
 * type. Otherwise ShowBox runs on the user-interface thread, called directly or through a blocking
 * call, so the asking thread waits until the box is closed.
 */
#include "app/ui/QtPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <cstdio>

namespace kesto {
namespace {

struct ButtonAnswer {
  QMessageBox::StandardButton button;
  int answer;
};

// The pairs serve both ways: ShowBox takes its buttons from them and turns the pressed one back
// into an id. An unknown kind gets a single OK.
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

int ShowBox(const std::string& text, const std::string& caption, unsigned type) {
  // The low four bits of type choose the buttons and the next four the icon: 0x24 is MB_YESNO (4)
  // with MB_ICONQUESTION (0x20).
  std::vector<ButtonAnswer> buttons = ButtonsOf(type & 0x0F);
  QMessageBox box(IconOf(type & 0xF0), QString::fromStdString(caption), QString::fromStdString(text));
  QMessageBox::StandardButtons all;
  for (const ButtonAnswer& b : buttons) all |= b.button;
  box.setStandardButtons(all);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  // exec runs its own event loop, so timers, paints and queued calls are still handled while the
  // box is open.
  QMessageBox::StandardButton pressed = QMessageBox::StandardButton(box.exec());
  for (const ButtonAnswer& b : buttons) {
    if (b.button == pressed) return b.answer;
  }
  // Closed without a button: the answer of Escape.
  return (type & 0x0F) == MB_OK ? IDOK : (type & 0x0F) == MB_YESNO ? IDNO : (type & 0x0F) == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
}

// Off-screen (a server without a display) no one can see a box: it would wait for ever.
bool CanShowBoxes() {
  QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

}  // namespace

int QtPrompt::Ask(const std::string& text, const std::string& caption, unsigned type) {
  QCoreApplication* app = QCoreApplication::instance();
  // Widgets need a GUI application; without one the default answer is returned and nothing is
  // printed.
  if (app == nullptr || !qobject_cast<QGuiApplication*>(app)) return DefaultAnswer(type);
  if (!CanShowBoxes()) {
    int answer = DefaultAnswer(type);
    // The question and its answer go to stderr, so that a run without a display leaves a trace of
    // what was decided.
    std::fprintf(stderr, "%s: %s (answered %d)\n", caption.c_str(), text.c_str(), answer);
    return answer;
  }
  if (QThread::currentThread() == app->thread()) return ShowBox(text, caption, type);
  // The default stands if the call cannot be delivered. The user-interface thread must not be
  // waiting for the asking thread here, or neither would go on.
  int answer = DefaultAnswer(type);
  QMetaObject::invokeMethod(app, [&] { answer = ShowBox(text, caption, type); }, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace kesto
