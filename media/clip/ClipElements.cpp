/*
 * Serves the channels' requests on a scene's clips in two groups. Clips on device ports are
 * chained by the scene graph and cued through their own elements, while Matrox clips share one
 * player and are loaded in a row, with a running scene position passed from one to the next.
 * FirstClip handles both groups in that order and returns the earliest Matrox clip. GoToFrame and
 * Play act on one element and respect its held state.
 */
#include "media/clip/ClipElements.h"

#include <algorithm>
#include <set>
#include <vector>

#include "devices/clip/ClipDevices.h"
#include "media/clip/ClipPrimitive.h"
#include "media/clip/CuedClips.h"
#include "platform/Registry.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

struct ClipAt {
  CClipPrimitive* clip;
  int32_t inFrame;
};

// The sort is stable, so clips with equal in-frames keep the order in which the graph gives their
// nodes.
std::vector<ClipAt> ClipsOf(const CSceneGraph& graph) {
  std::vector<ClipAt> clips;
  for (CNode* node = graph.GetNextNode(nullptr); node; node = graph.GetNextNode(node))
    if (auto* clip = dynamic_cast<CClipPrimitive*>(node->GetPrimitive())) clips.push_back({clip, node->GetInFrame()});
  std::stable_sort(clips.begin(), clips.end(), [](const ClipAt& a, const ClipAt& b) { return a.inFrame < b.inFrame; });
  return clips;
}

}  // namespace

CClipPrimitive* CClipElements::BuildChain(CSceneGraph& graph) {
  // The scene chains its clips and cues the earliest of each device port.
  graph.PrepareClipChain();
  return dynamic_cast<CClipPrimitive*>(graph.GetFirstClipElement());
}

bool CClipElements::UseSourceSwitcher() {
  HKEY key = nullptr;
  // A missing key or an unreadable value counts as on; only a stored 0 switches it off.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kMatroxSection, &key) != LONG(ERROR_SUCCESS)) return true;
  DWORD value = 1;
  const bool read = RegGetDword(key, "UseSourceSwitcher", &value) == LONG(ERROR_SUCCESS);
  RegCloseKey(key);
  return !read || value != 0;
}

CClipPrimitive* CClipElements::CueMatroxClips(CSceneGraph& graph) {
  if (!GetMatroxDevice()) return nullptr;
  const bool switcher = UseSourceSwitcher();
  CClipPrimitive* current = nullptr;
  int32_t position = 0;
  bool handled = false;
  // The Matrox clips in play order, as the scene finds them one after the other.
  for (CNode* node = graph.FindNextClip(nullptr); node; node = graph.FindNextClip(node)) {
    const ClipAt at{dynamic_cast<CClipPrimitive*>(node->GetPrimitive()), node->GetInFrame()};
    if (!at.clip || !at.clip->IsActive()) continue;
    current = at.clip;
    CClipData* record = at.clip->GetClipRecord();
    const bool playing = record->IsPlaying();
    // A clip passed over here has already become the current one, so it can still be the result.
    // If nothing gets past this test, handled stays false and the closing steps are skipped.
    if (CClipData::GetLoadState() == 0 || at.clip->IsHeld()) continue;
    if (!handled) {
      // The first clip of this pass readies the player: behind the source switcher the new clips
      // queue after what it holds, otherwise the player starts afresh.
      if (switcher) {
        if (!playing || record->IsScrubbing()) record->RebuildFG();
        record->ClearPrevClips();
      } else {
        record->RebuildFG();
      }
      handled = true;
    }
    if (at.clip->LoadCurrent(position, at.inFrame)) CClipData::SetLoadState(2);
    else current = nullptr;
  }
  if (current && handled) {
    CClipData* record = current->GetClipRecord();
    if (record->GetLoop()) record->SetLoopFrame(record->LoopFrame);
    if (!switcher) current->ApplyLoadState();
  }
  return current;
}

void CClipElements::ResetClips(CSceneGraph& graph) {
  for (const ClipAt& at : ClipsOf(graph)) at.clip->StopOnReset();
}

CPrimitive* CClipElements::FirstClip(CSceneGraph& graph) {
  // The chain's earliest clip of each port is cued with the chain; the later ones are readied here.
  std::set<int32_t> ports;
  // insert reports false for a port already seen: with ports 1, 2, 1 along the chain, the third
  // clip gets PrepareCue.
  for (CClipPrimitive* clip = BuildChain(graph); clip; clip = clip->GetNextClip())
    if (!ports.insert(clip->GetClipPort()).second) clip->PrepareCue();
  CueMatroxClips(graph);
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
  // With an in-frame of 100, scene frame 130 becomes frame 30 on a device but stays 130 on the
  // Matrox player.
  record->GotoFrame(element->IsMatroxClip() ? frame : frame - inFrame);
}

bool CClipElements::Play(CPrimitive* clip, int32_t frame, int32_t channel) {
  auto* element = dynamic_cast<CClipPrimitive*>(clip);
  // False means a null pointer, another kind of primitive or a failed play; a held clip gives true
  // without playing.
  return element && element->PlayIM(frame, channel);
}

void RegisterClipElements() {
  // Static, so that the address given to the channels stays valid after this function returns.
  static CClipElements clips;
  RegisterClipElement();
  CClipPrimitive::SetAlreadyCuedQuery([](CClipPrimitive& clip) { return CCuedClips::Instance().IsAlreadyCued(clip); });
  ChannelServices::SetClipElements(&clips);
}

}  // namespace kesto
