// What the canvas's text entry and keys need of the main frame and of Qt's input method.

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramHosts.h"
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

bool ProgramCanvasViewHost::SetToolbarButtonImage(UINT command, int32_t image) {
  CMainFrame* frame = TextHostFrame();
  if (frame == nullptr) return false;
  if (frame->Access().setToolbarButtonImage) (void)frame->Access().setToolbarButtonImage(command, int(image));
  return true;
}

UINT ProgramCanvasViewHost::MapCharToKeyCode(UINT ch) const { return kesto::MapCharToKeyCode(ch); }

int32_t ProgramCanvasViewHost::GetAltKeyCode(int32_t key) const { return AltKeyCode(key); }

}  // namespace kesto
