/*
 * Answers the first pass's questions about output channels by asking the channel manager at each
 * call, so nothing is cached here.
 */
#include "scripting/xml/XmlUpdateChannels.h"

#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"

namespace kesto {

int32_t XmlUpdateChannels::CurrentChannelNumber() const { return m_manager.GetCurrentChannelNumber(); }

bool XmlUpdateChannels::CurrentCanvasScene(int32_t channel, int32_t* index, std::string* name) const {
  const CFrameBufferMgr::ChannelPtr found = m_manager.GetChannel(channel);
  CSceneManager* canvasSide = found ? found->GetCanvasSceneManager() : nullptr;
  CSceneElements* scene = canvasSide ? canvasSide->PeekCurrentScene() : nullptr;
  // No such channel, no canvas side or no current scene all end here, with both outputs left
  // untouched.
  if (!scene) return false;
  *index = scene->GetSerial();
  *name = scene->GetName();
  return true;
}

}  // namespace kesto
