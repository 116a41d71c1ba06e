#pragma once
// The undo event of a background change: of the canvas (the document's active scene, target 25), of
// the active template of a text window (26, the field it was made in) or of a text window (27). Each side is a background kind
// (0 none, 2 and 3 a solid or ramp colour CBackground, 4 a 2D image element) with its object. The
// event owns the object of the side that is not in effect: the old one while applied (after
// construction and Redo), the new one after Undo.
//
// A canvas event finds its scene again by serial number through the document, so it does nothing once
// the scene record is gone instead of touching a deleted graph.

#include <cstdint>
#include <string>

#include "document/UndoList.h"

class CLegacyRowBased;

namespace kesto {

class CBackground;
class CWindow2D;
class C2DObjectPrimitive;
class CPrimitive;
class CSceneGraph;
class CTimelineDoc;

class CUndoSetBkg : public CUndoEvent {
public:
  static constexpr int32_t kTargetCanvas = 25;
  static constexpr int32_t kTargetTemplate = 26;
  static constexpr int32_t kTargetTextWindow = 27;
  static constexpr int32_t kCode = kTargetCanvas;

  // The canvas: the document's own change of a scene's background (the new object is in the scene).
  CUndoSetBkg(CTimelineDoc& doc, CSceneGraph& scene, CPrimitive* oldObject, CPrimitive* newObject,
              int32_t previousKind, int32_t newKind, std::string imageName);
  // Any target, as the canvas's background tools record it (the new state is in effect).
  CUndoSetBkg(CBackground* oldColour, CBackground* newColour, C2DObjectPrimitive* oldImage,
              C2DObjectPrimitive* newImage, int32_t target, int32_t oldKind, int32_t newKind,
              std::string imageName, CNode* node);
  ~CUndoSetBkg() override;

  bool Undo() override;
  bool Redo() override;
  bool NeedsGLContext() const override { return true; }
  bool Matches(int32_t mask) const override;
  // Frees the old image's texture just before the push (with the canvas context current).
  virtual void ReleaseOldImage();

  int32_t GetTarget() const { return m_target; }
  bool IsApplied() const { return m_applied; }
  int32_t GetTemplateIndex() const { return m_templateIndex; }
  const std::string& GetImageName() const { return m_imageName; }
  CPrimitive* GetOldObject() const { return ObjectOf(m_oldKind, m_oldColour, m_oldImage); }
  CPrimitive* GetNewObject() const { return ObjectOf(m_newKind, m_newColour, m_newImage); }

private:
  static CPrimitive* ObjectOf(int32_t kind, CBackground* colour, C2DObjectPrimitive* image);
  void SetDescription();
  bool Apply(bool redo);
  bool ApplyCanvas(CPrimitive* into, int32_t previousKind, int32_t kind);
  bool ApplyWindow(CPrimitive* into, CPrimitive* replaced, int32_t kind);
  bool ApplyTemplate(CPrimitive* into, CPrimitive* replaced, int32_t kind);
  static void HandOver(CWindow2D& window, CPrimitive* into, CPrimitive* replaced);
  // The template field of a target-26 event, or null once the window no longer has it.
  CLegacyRowBased* TemplateField() const;
  bool Reload(C2DObjectPrimitive* image, bool redo);
  CSceneGraph* FindScene() const;
  CTimelineDoc* Document() const;

  CTimelineDoc* m_doc = nullptr;  // the canvas form's document (else the active one)
  int32_t m_sceneSerial = -1;
  const CSceneGraph* m_scene = nullptr;  // compared only, never followed without FindScene
  int32_t m_target;
  C2DObjectPrimitive* m_oldImage = nullptr;
  C2DObjectPrimitive* m_newImage = nullptr;
  CBackground* m_newColour = nullptr;
  CBackground* m_oldColour = nullptr;
  int32_t m_templateIndex = -1;
  bool m_applied = true;
  int32_t m_oldKind;
  int32_t m_newKind;
  std::string m_imageName;
};

}  // namespace kesto
