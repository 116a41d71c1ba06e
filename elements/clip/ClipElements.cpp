/*
 * Gives the channels access to the clip elements of a scene. Each scan walks the whole graph and
 * orders the clips by in-frame. Clips that are not on the Matrox player are linked into a chain
 * and cued here, while the first Matrox clip is handed back to the caller. RegisterClipElements
 * installs the one shared instance.
 */
#include "elements/clip/ClipElements.h"

#include <algorithm>
#include <vector>

#include "elements/clip/ClipPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

struct ClipAt {
  CClipPrimitive* clip;
  int32_t inFrame;
};

std::vector<ClipAt> ClipsOf(const CSceneGraph& graph) {
  std::vector<ClipAt> clips;
  for (CNode* node = graph.GetNextNode(nullptr); node; node = graph.GetNextNode(node))
    if (auto* clip = dynamic_cast<CClipPrimitive*>(node->GetPrimitive())) clips.push_back({clip, node->GetInFrame()});
  // The stable sort keeps clips with the same in-frame in graph order.
  std::stable_sort(clips.begin(), clips.end(), [](const ClipAt& a, const ClipAt& b) { return a.inFrame < b.inFrame; });
  return clips;
}

}  // namespace

CClipPrimitive* CClipElements::BuildChain(CSceneGraph& graph) {
  CClipPrimitive* head = nullptr;
  CClipPrimitive* last = nullptr;
  for (const ClipAt& at : ClipsOf(graph)) {
    if (at.clip->IsMatroxClip()) continue;
    // Clears the link of an earlier build, so the last clip ends the chain even after clips have
    // moved.
    at.clip->SetNextClip(nullptr);
    if (last) last->SetNextClip(at.clip);
    else head = at.clip;
    last = at.clip;
  }
  return head;
}

CPrimitive* CClipElements::FirstClip(CSceneGraph& graph) {
  for (CClipPrimitive* clip = BuildChain(graph); clip; clip = clip->GetNextClip()) clip->PrepareCue();
  for (const ClipAt& at : ClipsOf(graph))
    if (at.clip->IsMatroxClip()) return at.clip;
  return nullptr;
}

bool CClipElements::BelongsTo(const CPrimitive* clip, const CSceneGraph& graph) {
  return clip && clip->GetNode() && graph.ContainsNode(clip->GetNode());
}

bool CClipElements::IsRunning(CSceneGraph& graph) { return graph.IsPlaying(false, false); }

void CClipElements::GoToFrame(CPrimitive* clip, int32_t frame) {
  auto* element = dynamic_cast<CClipPrimitive*>(clip);
  if (!element || element->IsHeld()) return;
  CClipData* record = element->GetClipRecord();
  const int32_t inFrame = clip->GetNode() ? clip->GetNode()->GetInFrame() : 0;
  // With in-frame 20, scene frame 25 becomes clip frame 5; a Matrox clip gets 25 unchanged.
  record->GotoFrame(element->IsMatroxClip() ? frame : frame - inFrame);
}

bool CClipElements::Play(CPrimitive* clip, int32_t frame, int32_t channel) {
  auto* element = dynamic_cast<CClipPrimitive*>(clip);
  return element && element->PlayIM(frame, channel);
}

void RegisterClipElements() {
  // Static because its address stays registered after this call returns.
  static CClipElements clips;
  RegisterClipElement();
  ChannelServices::SetClipElements(&clips);
}

}  // namespace kesto
