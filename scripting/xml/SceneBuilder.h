#pragma once
// The scene builder of one XML update: the first pass reads the document into records, the second
// pass applies them to the channel, its scenes, transitions and nodes. A failing step records where
// it failed and its code (only the first, innermost failure stays) and stops the update; a failure
// of a single node is a warning line and the update goes on.

#include "automation/SceneBuilderContext.h"
#include "scripting/xml/TempRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vlm {
class CElement;
}

namespace kesto {

class C2DObjectPrimitive;
class CFrameBufferMgr;
class CMfcglView;
class CPrimitive;
class CTimelineDoc;

class SceneBuilder {
 public:
  // Holds a reference on `root` (the parsed document) until destroyed.
  SceneBuilder(vlm::CElement* root, SceneBuilderContext context);
  ~SceneBuilder();
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;

  // True when the second pass completed.
  bool BuildScene();
  int32_t GetStatus() const { return m_status; }
  std::string GetStatusText() const;

 private:
  bool Fail(int32_t code, const std::string& description, int check);
  void Warn(int32_t code, const std::string& description);

  bool ApplyChannel(CTempFrameBuffer* channel);
  bool ApplyScene(CTempScene& scene);
  bool ApplyTransition(CTempTransition& transition);
  bool ApplyNode(CTempNode& node);
  void ApplyKeyFrame(const CTempKeyFrame& keys);
  bool MakeSceneCurrent(CTempNode& node);
  CNode* ApplyElement(CTempNode& node);
  // The element steps (SceneBuilderElements.cpp): each gives back the node to name, or none.
  CNode* ApplyTextWindow(CTempNode& record, CTemp2dText& text);
  bool ApplyTemplate(CTemp2dTemplate& field, bool autocreate);
  CNode* ApplyEvent(CTempNode& record, CTempEvent& event);
  CNode* ApplyImage(CTempNode& record, CTempImage& image);
  // Loads the file into a node's picture, in place or into a new element; false after code 28.
  bool LoadImageIntoNode(CNode& node, C2DObjectPrimitive& picture, CTempImage& image);
  CNode* ApplyMovie(CTempNode& record, CTempMovie& movie);
  // The scene made current, then the named node (none when absent). `*failed` after code 3 (no scene,
  // or a node without element); `*usable` false after warning 27 (an element of another kind).
  CNode* FindElementNode(CTempNode& record, const CTempPrimitive& element, int type, int check, bool* usable,
                         bool* failed);

  vlm::CElement* m_top = nullptr;  // one reference held
  SceneBuilderContext m_context;
  std::unique_ptr<CTempFrameBuffer> m_records;
  int32_t m_status = -1;
  std::string m_location;
};

}  // namespace kesto
