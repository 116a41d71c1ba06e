#pragma once
// What playback events ask of the running program: transitions of the event's own scene, the main
// frame's database-link refresh (33515) and macro queue (1205), activations through the output scene
// managers of this or every channel, and GPI outputs through the channel's GPI manager.

#include <string>

#include "animation/PlaybackEvents.h"

namespace kesto {

class CFrameBuffer;
class CSceneGraph;
class ProgramCanvasViewHost;

class CChannelPlaybackEventHost : public IPlaybackEventHost {
public:
  explicit CChannelPlaybackEventHost(ProgramCanvasViewHost& documents) : m_documents(documents) {}

  bool ActivateTransition(CNodeAnimation* owner, const std::string& name) override;
  bool RefreshDatabaseLinks(CNodeAnimation* owner) override;
  bool QueueGlobalActivation(CNodeAnimation* owner, const std::string& transition, int32_t transitionMatch,
                             const std::string& description, int32_t descriptionMatch, bool allChannels) override;
  // Posts the text to the main frame's macro queue; the text is freed here once the post went out.
  bool PostMacro(CNodeAnimation* owner, std::string* text) override;
  bool FireGpiOutput(CNodeAnimation* owner, int32_t number, int32_t mode) override;
  // The GPI manager of the event's channel, else the main frame's (a scene being read has no channel).
  IGpiManager* GpiManager(CNodeAnimation* owner) override;
  bool RunsEmbeddedMacros() override;
  int32_t SceneIndex(CNodeAnimation* owner) override;
  std::string SceneFile(CNodeAnimation* owner) override;
  void Log(const std::string& line) override;

private:
  // The channel object behind the event's scene, found by its number.
  CFrameBuffer* ChannelOf(CSceneGraph* graph) const;

  ProgramCanvasViewHost& m_documents;
};

}  // namespace kesto
