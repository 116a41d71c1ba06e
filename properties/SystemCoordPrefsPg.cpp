/*
 * Loads the standard-coordinates switch from the current channel's scene and passes a change on to
 * that scene, the owner's record and the channel's views.
 */
#include "properties/SystemCoordPrefsPg.h"

#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneElements.h"

namespace kesto {

SystemCoordPrefsPg::SystemCoordPrefsPg(ChannelManager manager, int32_t* ownerRecord)
    : owner(ownerRecord), m_manager(std::move(manager)) {}

CFrameBufferMgr* SystemCoordPrefsPg::Manager() const {
  // A supplied function replaces the document lookup entirely: when it returns null, the active
  // document is not tried.
  if (m_manager) return m_manager();
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc != nullptr ? doc->GetChannelManager() : nullptr;
}

void SystemCoordPrefsPg::DoDataExchange() {
  CFrameBufferMgr* manager = Manager();
  auto channel = manager != nullptr ? manager->GetCurrentChannel() : nullptr;
  CSceneElements* scene = channel ? channel->GetCurrentScene() : nullptr;
  // Without a manager, channel or scene the value falls back to 1.
  value = scene != nullptr ? (scene->UsesStandardCoordinates() ? 1 : 0) : 1;
}

void SystemCoordPrefsPg::OnUseStandardCoordinates(bool checked) {
  value = checked ? 1 : 0;
  CFrameBufferMgr* manager = Manager();
  auto channel = manager != nullptr ? manager->GetCurrentChannel() : nullptr;
  if (CSceneElements* scene = channel ? channel->GetCurrentScene() : nullptr) scene->SetStandardCoordinates(value != 0);
  if (owner != nullptr) *owner = value;
  // Only switching off sets the four view kinds; switching on leaves them alone here. It needs a
  // channel but no scene.
  if (value == 0 && channel)
    for (int32_t i = 0; i < 4; ++i) channel->SetViewKind(i, kFixedViews[i]);
}

}  // namespace kesto
