/*
 * Connects scene elements to the application's property manager and to the active document. The
 * application hooks own the manager and the store built on it, and the document's property object
 * looks that manager up through the installed hooks on each use, so its operations do nothing when
 * hooks of another kind are installed. Saving, serializing and reattaching first hand the manager
 * a record of the scene then on show, while clearing empties the manager before the elements drop
 * their names. Key presses reach the loop break through an event filter, and loop status texts
 * travel the other way through Qt's event queue.
 */
#include "app/ui/SceneObjectServices.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramImageEffects.h"
#include "elements/2DObjectEffect.h"
#include "properties/ui/EffectsPropPageWidget.h"
#include "document/TimelineDoc.h"
#include "elements/LoopPrimitive.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/MessagePropertyFile.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/PropertyManager.h"

namespace kesto {

// The store is built on a reference to the manager, so the manager must exist first. The members'
// order in the header sees to that, and also destroys the store before the manager.
ProgramApplicationHooks::ProgramApplicationHooks()
    : m_manager(std::make_unique<CPropertyManager>()), m_store(std::make_unique<CElementPropertyStore>(*m_manager)) {}

// Defined here because the header only declares the manager and store types, and unique_ptr needs
// them complete to delete them.
ProgramApplicationHooks::~ProgramApplicationHooks() = default;

IElementPropertyStore* ProgramApplicationHooks::GetPropertyStore() const { return m_store.get(); }

namespace {
CTimelineDoc* ActiveDocument() {
  CKestoApp* app = GetKestoApp();
  return app ? static_cast<CTimelineDoc*>(app->GetActiveSceneDoc()) : nullptr;
}
}  // namespace

std::string ProgramApplicationHooks::ActiveCanvasDefaultTransition() const {
  CTimelineDoc* document = ActiveDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  return graph ? graph->GetDefaultTransitionName() : std::string();
}

ICanvasView* ProgramApplicationHooks::ActiveDocumentCanvasView() const {
  CTimelineDoc* document = ActiveDocument();
  CFrameBuffer* channel = document ? document->GetCurrentChannel() : nullptr;
  INodeChannel* link = channel ? channel->GetNodeChannel() : nullptr;
  return link ? link->GetCanvasView() : nullptr;
}

void ProgramApplicationHooks::ShowImageEffect(void* effect) {
  // The cast from void* is only valid when the caller passed an IImageEffect pointer. An effect
  // that is not a C2DObjectEffect reaches the effects pages as null.
  ImageEffectSettingsChanged(static_cast<IImageEffect*>(effect));
  ShowImageEffectOnEffectsPages(dynamic_cast<C2DObjectEffect*>(static_cast<IImageEffect*>(effect)));
}

CPropertyManager* ProgramDocumentProperties::Manager() const {
  auto* hooks = dynamic_cast<ProgramApplicationHooks*>(GetApplicationHooks());
  return hooks ? &hooks->Manager() : nullptr;
}

CSceneGraph* ProgramDocumentProperties::Scene() const { return m_document ? m_document->GetSceneGraph() : nullptr; }

void ProgramDocumentProperties::Clear() {
  CPropertyManager* manager = Manager();
  if (!manager) return;
  manager->RemoveAll();
  // The scene's elements go with the message read next; they let go of their containers now, so that
  // going they cannot take a container of the same GUID that the message brings.
  CScenePropertyScene scene(Scene());
  scene.ForEachElement([](CPrimitive* element, CMyMapStringToOb*) { element->name.clear(); });
}

// Nothing is kept from the record, since Scene() asks the document for its scene at each
// operation.
void ProgramDocumentProperties::Bind(CSceneElements*) {}

void ProgramDocumentProperties::ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>& fn) {
  CScenePropertyScene(Scene()).ForEachElement(fn);
}

void ProgramDocumentProperties::ReadMessageProperties(const std::string& path) {
  if (CPropertyManager* manager = Manager()) LoadPropertiesFromFile(*manager, path);
}

void ProgramDocumentProperties::WriteMessageProperties(const std::string& path) {
  CPropertyManager* manager = Manager();
  if (!manager) return;
  CScenePropertyScene scene(Scene());
  manager->SetSceneRecord(&scene);
  SavePropertiesToFile(*manager, path);
}

void ProgramDocumentProperties::SerializeProperties(Archive& ar) {
  CPropertyManager* manager = Manager();
  if (!manager) return;
  CScenePropertyScene scene(Scene());
  manager->SetSceneRecord(&scene);
  manager->SerializeContainers(ar, true);
}

void ProgramDocumentProperties::ReattachProperties() {
  CPropertyManager* manager = Manager();
  if (!manager) return;
  CScenePropertyScene scene(Scene());
  manager->SetSceneRecord(&scene);
  manager->ApplyToScene();
}

bool LoopBreakFilter::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested before the cast below, because only key events are QKeyEvent objects.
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
  // The text is captured by value because the call runs later on the application object's thread,
  // when the caller's string may be gone. The main frame is looked up only then, so a text that
  // arrives without one is dropped.
  QMetaObject::invokeMethod(
      app,
      [text] {
        CKestoApp* kesto = GetKestoApp();
        if (CMainFrame* frame = kesto ? kesto->GetMainFrame() : nullptr) frame->SetStatusText(text);
      },
      Qt::QueuedConnection);
}

}  // namespace kesto
