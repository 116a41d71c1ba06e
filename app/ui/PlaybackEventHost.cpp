/*
 * Carries out what playback events ask for, starting from the animation that owns the event: its
 * node leads to a scene graph, and the graph to a channel link. From there a request goes on to
 * the scene's transitions, an output scene manager, a GPI manager or the main frame. A missing
 * step on that path ends the call with false, null, -1 or an empty string. The object keeps only
 * the document host, so the active scene document is looked up anew when a channel is needed.
 */
#include "app/ui/PlaybackEventHost.h"

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ProgramMacros.h"
#include "document/TimelineDoc.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "scene/GpiManager.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr const char* kEventLogCategory = "Playback Events";

// Null for a missing owner, an owner without a node, or a scene of another class, so callers test
// only this one result.
CSceneGraph* GraphOf(CNodeAnimation* owner) {
  CNode* node = owner ? owner->node : nullptr;
  return node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
}

CMainFrame* ProgramMainFrame() {
  CKestoApp* app = GetKestoApp();
  return app ? app->GetMainFrame() : nullptr;
}

}  // namespace

// The graph supplies just a channel number; the object comes from the active scene document's
// manager. The raw pointer does not keep the channel alive, so it is for use within the call and
// not for storing.
CFrameBuffer* CChannelPlaybackEventHost::ChannelOf(CSceneGraph* graph) const {
  INodeChannel* link = graph ? graph->GetChannel() : nullptr;
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document ? document->GetChannelManager() : nullptr;
  if (!link || !channels) return nullptr;
  return channels->GetChannel(link->GetChannelNumber()).get();
}

bool CChannelPlaybackEventHost::ActivateTransition(CNodeAnimation* owner, const std::string& name) {
  CSceneGraph* graph = GraphOf(owner);
  return graph && SceneGraphOps().ActivateTransitionList(*graph, {name});
}

bool CChannelPlaybackEventHost::RefreshDatabaseLinks(CNodeAnimation* owner) {
  CSceneGraph* graph = GraphOf(owner);
  CMainFrame* frame = ProgramMainFrame();
  MessageHub* hub = GetMessageHub();
  if (!graph || !graph->GetChannel() || !graph->IsOutputLive() || !frame || !hub) return false;
  // The graph travels as a bare pointer in the message and must still exist when the main frame
  // handles it.
  return hub->Post(frame->GetReceiver(), msg::kDatabaseLinkUpdate, WPARAM(graph), 0) != 0;
}

bool CChannelPlaybackEventHost::QueueGlobalActivation(CNodeAnimation* owner, const std::string& transition,
                                                      int32_t transitionMatch, const std::string& description,
                                                      int32_t descriptionMatch, bool allChannels) {
  CSceneGraph* graph = GraphOf(owner);
  if (!graph || !graph->IsOutputLive() || !graph->GetChannel()) return false;
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document ? document->GetChannelManager() : nullptr;
  if (!channels) return false;
  if (allChannels) {
    // Channel numbers start at 1 and the highest is included: with a highest of 3 the loop asks
    // for 1, 2 and 3, passing over numbers without a channel or a playing output.
    for (int32_t number = 1; number <= channels->GetHighestChannelNumber(); ++number) {
      CFrameBufferMgr::ChannelPtr channel = channels->GetChannel(number);
      CSceneManager* manager = channel ? channel->GetOutputSceneManager() : nullptr;
      if (manager && manager->IsPlaying())
        manager->QueueGlobalActivation(description, transition, descriptionMatch, transitionMatch);
    }
    // False here does not mean that nothing was queued; it is the result for all channels in every
    // case.
    return false;
  }
  CFrameBuffer* channel = ChannelOf(graph);
  CSceneManager* manager = channel ? channel->GetOutputSceneManager() : nullptr;
  // The scene manager takes the description before the transition, the reverse of this method's
  // order. Both pairs have matching types, so a swap would compile unnoticed.
  return manager && manager->QueueGlobalActivation(description, transition, descriptionMatch, transitionMatch);
}

// On true the text has been deleted and the caller must not touch it again; on false the caller
// still owns it.
bool CChannelPlaybackEventHost::PostMacro(CNodeAnimation* owner, std::string* text) {
  CSceneGraph* graph = GraphOf(owner);
  if (!text || !graph || !graph->GetChannel()) return false;
  // The main frame's queue holds a block of its own; the sender's copy is done with once it is posted.
  if (!PostMacroTextToMainFrame(*text)) return false;
  delete text;
  return true;
}

bool CChannelPlaybackEventHost::FireGpiOutput(CNodeAnimation* owner, int32_t number, int32_t mode) {
  if (!ProgramMainFrame()) return false;
  IGpiManager* gpi = GpiManager(owner);
  return gpi && gpi->FireGPIOutput(number, mode) != 0;
}

IGpiManager* CChannelPlaybackEventHost::GpiManager(CNodeAnimation* owner) {
  CSceneGraph* graph = GraphOf(owner);
  INodeChannel* link = graph ? graph->GetChannel() : nullptr;
  // The fallback also serves a scene whose channel has no GPI manager.
  if (IGpiManager* gpi = link ? link->GetGpiManager() : nullptr) return gpi;
  CMainFrame* frame = ProgramMainFrame();
  return frame ? frame->GetGpiManager() : nullptr;
}

bool CChannelPlaybackEventHost::RunsEmbeddedMacros() {
  CMainFrame* frame = ProgramMainFrame();
  // Only the value 1 turns embedded macros on.
  return frame && frame->GetPreferences() && frame->GetPreferences()->GetInt("RUN EMBEDDED MACROS") == 1;
}

int32_t CChannelPlaybackEventHost::SceneIndex(CNodeAnimation* owner) {
  CSceneGraph* graph = GraphOf(owner);
  CSceneElements* record = graph ? graph->GetRecord() : nullptr;
  return record ? record->GetSerial() : -1;
}

std::string CChannelPlaybackEventHost::SceneFile(CNodeAnimation* owner) {
  CSceneGraph* graph = GraphOf(owner);
  CSceneElements* record = graph ? graph->GetRecord() : nullptr;
  // A scene without a record is named by its graph instead of a file path.
  if (record) return record->GetFilePath(false);
  return graph ? graph->GetName() : std::string();
}

void CChannelPlaybackEventHost::Log(const std::string& line) {
  CKestoApp* app = GetKestoApp();
  if (app && app->IsLogging()) app->GetLogger().WriteLog(line, kEventLogCategory);
}

}  // namespace kesto
