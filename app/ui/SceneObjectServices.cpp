#include "app/ui/SceneObjectServices.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "elements/LoopPrimitive.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/PropertyManager.h"

namespace kesto {

ProgramApplicationHooks::ProgramApplicationHooks()
    : m_manager(std::make_unique<CPropertyManager>()), m_store(std::make_unique<CElementPropertyStore>(*m_manager)) {}

ProgramApplicationHooks::~ProgramApplicationHooks() = default;

IElementPropertyStore* ProgramApplicationHooks::GetPropertyStore() const { return m_store.get(); }

bool LoopBreakFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool escape = key->key() == Qt::Key_Escape;
  const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
  if (LoopBreak::HandleKey(escape, shift)) return true;
  return QObject::eventFilter(watched, event);
}

void PostLoopStatusToMainFrame(const std::string& text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [text] {
        CKestoApp* kesto = GetKestoApp();
        if (CMainFrame* frame = kesto ? kesto->GetMainFrame() : nullptr) frame->SetStatusText(text);
      },
      Qt::QueuedConnection);
}

}  // namespace kesto
