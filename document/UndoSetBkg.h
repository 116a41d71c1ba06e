#pragma once
// The undo event of a background change of a scene: the object the scene had before and the one it
// has after (a CBackground or a 2D image element, either may be none) and the document's background
// kinds on both sides. The object that is not in the scene at the moment belongs to the event.
//
// The event finds its scene again by serial number through the document, so it does nothing once the
// scene record is gone instead of touching a deleted graph.

#include <cstdint>
#include <string>

#include "document/UndoList.h"

namespace kesto {

class CPrimitive;
class CSceneGraph;
class CTimelineDoc;

class CUndoSetBkg : public CUndoEvent {
public:
  static constexpr int32_t kCode = 25;

  CUndoSetBkg(CTimelineDoc& doc, CSceneGraph& scene, CPrimitive* oldObject, CPrimitive* newObject,
              int32_t previousKind, int32_t newKind, std::string imageName);
  ~CUndoSetBkg() override;

  // Do and Redo put the new object into the scene, Undo the old one.
  bool Undo() override;
  bool Redo() override;
  bool NeedsGLContext() const override { return true; }

  const std::string& GetImageName() const { return m_imageName; }
  CPrimitive* GetOldObject() const { return m_old; }
  CPrimitive* GetNewObject() const { return m_new; }

private:
  bool Swap(CPrimitive* into, int32_t previousKind, int32_t kind);
  CSceneGraph* FindScene() const;

  CTimelineDoc& m_doc;
  int32_t m_sceneSerial;
  const CSceneGraph* m_scene;  // compared only, never followed without FindScene
  CPrimitive* m_old;
  CPrimitive* m_new;
  CPrimitive* m_held = nullptr;  // owned: whichever of the two is not in the scene
  int32_t m_previousKind;
  int32_t m_newKind;
  std::string m_imageName;
};

}  // namespace kesto
