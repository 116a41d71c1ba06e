#pragma once
// What the scene's own objects need of the running program: the property store scenes and elements keep
// their named values in (through the application hooks), the loop element's status texts on the main
// window's status line, and Shift+Esc, which breaks an endless loop while a scene plays.

#include <memory>

#include <QObject>

#include "automation/CustomProperties.h"
#include "document/TimelineDocHost.h"
#include "scene/SceneServices.h"

namespace kesto {

class CElementPropertyStore;
class CPropertyManager;
class CSceneGraph;
class CTimelineDoc;

// The application's property store; the other application answers are the neutral ones.
class ProgramApplicationHooks : public IApplicationHooks {
public:
  ProgramApplicationHooks();
  ~ProgramApplicationHooks() override;
  // Of the scene the active document's canvas shows.
  std::string ActiveCanvasDefaultTransition() const override;
  // The canvas view of the active document's current channel (null without a document or a canvas).
  ICanvasView* ActiveDocumentCanvasView() const override;
  IElementPropertyStore* GetPropertyStore() const override;
  // An open image-effect settings window bound to the effect shows it again.
  void ShowImageEffect(void* effect) override;
  CPropertyManager& Manager() { return *m_manager; }

private:
  std::unique_ptr<CPropertyManager> m_manager;
  std::unique_ptr<CElementPropertyStore> m_store;
};

// The document's side of the application's property manager: the property section of message files,
// and the manager's record in the memory toggle file.
class ProgramDocumentProperties : public IPropertyManager, public IPropertyScene {
public:
  // The elements of the document's scene on show: the open scene that definitions reach.
  void ForEachElement(const std::function<void(CPrimitive* element, CMyMapStringToOb* map)>& fn) override;
  // The document whose scene decides which containers a save writes.
  void SetDocument(CTimelineDoc* document) { m_document = document; }
  void Clear() override;
  // Reading and writing always work on the document's scene on show.
  void Bind(CSceneElements* record) override;
  void ReadMessageProperties(const std::string& path) override;
  void WriteMessageProperties(const std::string& path) override;
  void SerializeProperties(Archive& ar) override;
  void ReattachProperties() override;

private:
  CPropertyManager* Manager() const;
  CSceneGraph* Scene() const;

  CTimelineDoc* m_document = nullptr;
};

// Watches the user interface's key presses for Shift+Esc while an endless loop plays; the key is
// swallowed only when it broke a loop.
class LoopBreakFilter : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Loop status texts go, queued, to the main frame's status line on the user-interface thread.
void PostLoopStatusToMainFrame(const std::string& text);

}  // namespace kesto
