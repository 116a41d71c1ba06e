#include "document/UndoSetBkg.h"

#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

CUndoSetBkg::CUndoSetBkg(CTimelineDoc& doc, CSceneGraph& scene, CPrimitive* oldObject, CPrimitive* newObject,
                         int32_t previousKind, int32_t newKind, std::string imageName)
    : m_doc(doc),
      m_sceneSerial(scene.GetRecord() ? scene.GetRecord()->GetSerial() : -1),
      m_scene(&scene),
      m_old(oldObject),
      m_new(newObject),
      m_held(newObject),
      m_previousKind(previousKind),
      m_newKind(newKind),
      m_imageName(std::move(imageName)) {
  SetKind(kKindSetBackground);
  SetText("Set Background");
}

CUndoSetBkg::~CUndoSetBkg() { delete m_held; }

CSceneGraph* CUndoSetBkg::FindScene() const {
  CFrameBufferMgr* channels = m_doc.GetChannelManager();
  if (!channels) return nullptr;
  for (const auto& channel : channels->GetChannels(false)) {
    CSceneElements* record = channel->FindSceneByIndex(m_sceneSerial);
    if (record && record->GetSceneGraph() == m_scene) return record->GetSceneGraph();
  }
  return nullptr;
}

bool CUndoSetBkg::Swap(CPrimitive* into, int32_t previousKind, int32_t kind) {
  if (m_held != into) return false;  // already in that state
  CSceneGraph* scene = FindScene();
  if (!scene) return false;
  CPrimitive* out = scene->TakeBackground();
  scene->SetBackground(into);
  m_held = out == into ? nullptr : out;
  m_doc.SetBackgroundKinds(previousKind, kind);
  return true;
}

bool CUndoSetBkg::Undo() { return Swap(m_old, m_newKind, m_previousKind); }

bool CUndoSetBkg::Redo() { return Swap(m_new, m_previousKind, m_newKind); }

}  // namespace kesto
