#pragma once
// Keeps the 3D object strip and the 3D template bar in step with the selection of the canvas's scene:
// a selected 3D model goes to the object strip, a selected 3D template to the template bar; each strip
// shows when its main-frame flag is on and hides when the selection is something else. The strips live
// as long as the canvas; this view of the document is made and destroyed with them.

#include <functional>

#include "document/3DObjectDialog.h"
#include "document/3DTemplateBarDialog.h"
#include "document/TimelineDocHost.h"

namespace kesto {

class CTimelineDoc;

class CObjectStripsView : public ITimelineView {
public:
  struct Flags {
    std::function<bool()> showObject;    // the main frame's show-3D-object-properties flag
    std::function<bool()> showTemplate;  // its show-3D-template-properties flag
    std::function<void()> changed;       // after each hint: the windows show the strips' data again
  };

  CObjectStripsView(CTimelineDoc* doc, C3DObjectDialog& objectDialog, C3DTemplateBarDialog& templateBar, Flags flags);
  ~CObjectStripsView() override;
  CObjectStripsView(const CObjectStripsView&) = delete;
  CObjectStripsView& operator=(const CObjectStripsView&) = delete;

  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Other; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override;

  // The selection changed to this node (none: nothing selected).
  void FollowSelection(CNode* node);
  // The canvas commands "Show &3D Object Properties" (41114) and "3D Template Properties" (41137): the
  // flag is flipped by the caller; the strip follows it (the template bar shows only over a template).
  void OnShowObjectCommand(bool on);
  void OnShowTemplateCommand(bool on);
  CTimelineDoc* GetDocument() const { return m_doc; }
  void DetachDocument();

private:
  void Follow(ITimelineView* sender, uint32_t hint, void* object);
  // A strip whose element's node left the scene lets it go.
  void DropLostElements();

  CTimelineDoc* m_doc;
  C3DObjectDialog& m_object;
  C3DTemplateBarDialog& m_template;
  Flags m_flags;
};

}  // namespace kesto
