// What the canvas's text entry and keys need of the main frame and of Qt's input method.

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QPointer>
#include <QTextEdit>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ShellDialogViews.h"
#include "canvas/MfcglView.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "platform/KeyTable.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"

namespace kesto {

namespace {

CMainFrame* TextHostFrame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

}  // namespace

void ProgramCanvasViewHost::ShowTranslationPane(bool on) {
  if (CMainFrame* frame = TextHostFrame()) frame->ShowTransitionPane(on);
}

void ProgramCanvasViewHost::PostReadTypedNumber() {
  CMainFrame* frame = TextHostFrame();
  MessageHub* hub = frame != nullptr ? frame->GetHub() : nullptr;
  // Number 0 and no path: the main frame reads the document's current (typed) message number.
  if (hub != nullptr && frame->GetReceiver() != 0) hub->Post(frame->GetReceiver(), msg::kReadMessage, 0, 0);
}

std::string ProgramCanvasViewHost::GetKeyboardLanguage() const {
  const QInputMethod* method = qGuiApp != nullptr ? QGuiApplication::inputMethod() : nullptr;
  return method != nullptr ? method->locale().name().toStdString() : std::string();
}

// ---- the input method's composition window ----

namespace {

// The window the canvas holds; its parent window may delete it first, which the guard notices.
struct ImeWindow {
  QPointer<CIMEDialog> dialog;
};

CIMEDialog* DialogOf(void* window) { return window != nullptr ? static_cast<ImeWindow*>(window)->dialog.data() : nullptr; }

}  // namespace

void* ProgramCanvasViewHost::CreateImeWindow(CMfcglView* view) {
  if (view == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  // The composed text reaches the canvas's character handler as typed characters.
  ImeCanvasFeed feed{[view] { return int(view->GetInputMode()); }, [view](int mode) { view->SetInputMode(mode); },
                     [view](UINT unit, int repeat, UINT flags) { view->OnChar(unit, UINT(repeat), flags); },
                     CVelmar2dCGWnd::kMaxTypedText};
  auto* window = new ImeWindow;
  window->dialog = new CIMEDialog(QApplication::activeWindow(), std::move(feed));
  window->dialog->hide();
  return window;
}

// The edit is reached through the window: the canvas keeps the same handle for both.
void* ProgramCanvasViewHost::PrepareImeEdit(void* window) {
  CIMEDialog* dialog = DialogOf(window);
  if (dialog == nullptr) return nullptr;
  (void)dialog->PrepareEdit();
  return window;
}

void ProgramCanvasViewHost::DestroyImeWindow(void* window) {
  auto* held = static_cast<ImeWindow*>(window);
  if (held == nullptr) return;
  delete held->dialog.data();
  delete held;
}

void ProgramCanvasViewHost::SetImeText(void* edit, const std::u16string& text) {
  if (CIMEDialog* dialog = DialogOf(edit)) dialog->Edit()->setPlainText(QString::fromStdU16String(text));
}

void ProgramCanvasViewHost::FeedImeText(void* window, bool hide) {
  CIMEDialog* dialog = DialogOf(window);
  if (dialog == nullptr) return;
  // The window takes the focus while it hands its text over; the widget that had it gets it back.
  QPointer<QWidget> focused = QApplication::focusWidget();
  dialog->Edit()->setFocus();
  dialog->FeedTextToCanvas();
  if (focused) focused->setFocus();
  if (hide) dialog->hide();
}

void ProgramCanvasViewHost::ClearImeText(void* window) {
  if (CIMEDialog* dialog = DialogOf(window)) dialog->ClearText();
}

bool ProgramCanvasViewHost::SetToolbarButtonImage(UINT command, int32_t image) {
  CMainFrame* frame = TextHostFrame();
  if (frame == nullptr) return false;
  if (frame->Access().setToolbarButtonImage) (void)frame->Access().setToolbarButtonImage(command, int(image));
  return true;
}

UINT ProgramCanvasViewHost::MapCharToKeyCode(UINT ch) const { return kesto::MapCharToKeyCode(ch); }

int32_t ProgramCanvasViewHost::GetAltKeyCode(int32_t key) const { return AltKeyCode(key); }

}  // namespace kesto
