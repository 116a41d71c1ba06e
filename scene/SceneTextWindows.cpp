// Scene-wide walks over the text windows, the free-running media and the clips of a scene: preparing
// the windows' templates for playout, their scroll bars and refresh, iteration and counts, which media
// still run, and the chain of clips in play order.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "scene/SceneServices.h"
#include "scene/TextFrameOverlay.h"

namespace kesto {
namespace {

// Walks the scene's nodes with GetNextNode, picks elements by kind bit or type id, and acts on
// them mostly through interfaces reached by dynamic_cast. Template preparation, scroll bars and
// refresh share one visitor over the whole scene, while the two overlay passes walk by the active
// transition's name and share one gate that decides whether they draw. The clip code splits on
// IsOnMatroxPlayer: PrepareClipChain links and cues the clips that are not on that player, and
// FindNextClip searches the ones that are.
constexpr int32_t kTypeFlipbook = 19;
constexpr int32_t kTypeMovie = 27;
// The three values must stay consecutive. CountTextWindowsOfKinds takes an inclusive range, so
// HasActiveClockOrTimerWindows covers clocks and both timer kinds with 3 to 5 in one walk.
constexpr int32_t kClockWindow = 3, kTimerUpWindow = 4, kTimerDownWindow = 5;

// Gives null for a null node, a node without an element, another kind, or an element lacking the
// interface, so callers need one null test only.
ITextWindowElement* TextWindowOf(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element || (element->GetKind() & KindTextWindow) == 0) return nullptr;
  return dynamic_cast<ITextWindowElement*>(element);
}

// Whether the overlay pass draws: refused (false) without a channel or a document, and drawing
// nothing (true) while the scene plays or with the frames switched off.
enum class OverlayPass { kRefused, kNothing, kDraw };

// The refusal tests come first: a playing scene without a document is kRefused, not kNothing. Both
// callers turn kNothing into true and kRefused into false.
OverlayPass TextFrameOverlayPass(const CSceneGraph& scene, const ITextFrameOverlay& dc) {
  if (!scene.GetChannel() || !dc.HasDocument()) return OverlayPass::kRefused;
  if (scene.IsPlaying(false, false) || !dc.AreTextWindowFramesShown()) return OverlayPass::kNothing;
  return OverlayPass::kDraw;
}

// Both ends count: a window with in-frame 10 and out-frame 20 is drawn at 10 and at 20, but not at
// 21.
bool SpanHolds(const CNode& node, int32_t frame) { return node.GetInFrame() <= frame && frame <= node.GetOutFrame(); }

ISceneClip* ClipOf(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element || (element->GetKind() & KindClip) == 0) return nullptr;
  return dynamic_cast<ISceneClip*>(element);
}

}  // namespace

template <typename Visit>
void CSceneGraph::ForEachTextWindow(Visit visit) const {
  // The next node is looked up from n after the visit, so a visitor must not remove the node it is
  // given.
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n))
    if (ITextWindowElement* window = TextWindowOf(n)) visit(*n->GetPrimitive(), *window);
}

void CSceneGraph::PrepTemplates(bool playout, bool withThreadData) {
  if (withThreadData) SceneLog("Main", "Prep Templates (indirect) for %s", GetName().c_str());
  ForEachTextWindow([&](CPrimitive&, ITextWindowElement& window) {
    window.ShowScrollBars(playout);
    // Thread data needs both flags. Without playout the existing data is left as it is; only
    // PrepTemplatesDirect(false) clears it.
    if (playout && withThreadData) window.ApplyThreadData();
  });
}

void CSceneGraph::PrepTemplatesDirect(bool apply) {
  if (apply) SceneLog("Main", "Prep Templates (direct) for %s", GetName().c_str());
  ForEachTextWindow([apply](CPrimitive&, ITextWindowElement& window) {
    if (apply)
      window.ApplyThreadData();
    else
      window.ClearThreadData();
  });
}

void CSceneGraph::ActivateTextWindows(bool active) {
  ForEachTextWindow([active](CPrimitive&, ITextWindowElement& window) {
    if (active)
      window.UpdateScrollBars();
    else
      window.HideScrollBars();
  });
}

void CSceneGraph::RefreshTextWindows() {
  ForEachTextWindow([](CPrimitive&, ITextWindowElement& window) {
    if (window.IsRefreshPending()) window.Refresh();
  });
}

bool CSceneGraph::DrawTextWindowOutlines(ITextFrameOverlay& dc, int32_t frame) {
  const OverlayPass pass = TextFrameOverlayPass(*this, dc);
  if (pass != OverlayPass::kDraw) return pass == OverlayPass::kNothing;
  const bool focused = dc.HasKeyboardFocus();
  // The marker is cleared up front and set again only if the walk meets the edited window while
  // the overlay has the focus. A window outside the active transition thus leaves it off.
  dc.SetCurrentWindowMarker(false);
  CNode* edited = dc.GetCurrentTextWindowNode();
  const std::string transition = GetActiveTransitionName();
  for (CNode* n = GetNextNode(nullptr, transition.c_str()); n; n = GetNextNode(n, transition.c_str())) {
    ITextWindowElement* window = TextWindowOf(n);
    if (!window) continue;
    const bool current = n == edited;
    if (current) {
      if (focused) dc.SetCurrentWindowMarker(true);
      dc.UpdateStatusText();
    }
    // Only the drawing depends on the frame. The marker and status text above are updated even
    // when the edited window's span does not hold it.
    if (SpanHolds(*n, frame)) window->DrawFrame(dc, n->GetName(), current);
  }
  return true;
}

bool CSceneGraph::DrawTextWindowLabels(ITextFrameOverlay& dc, int32_t frame) {
  const OverlayPass pass = TextFrameOverlayPass(*this, dc);
  if (pass != OverlayPass::kDraw) return pass == OverlayPass::kNothing;
  const bool captionFont = dc.UseCaptionFont();
  const std::string transition = GetActiveTransitionName();
  for (CNode* n = GetNextNode(nullptr, transition.c_str()); n; n = GetNextNode(n, transition.c_str()))
    if (ITextWindowElement* window = TextWindowOf(n); window && SpanHolds(*n, frame))
      window->DrawFrameLabel(dc, n->GetName());
  // The font is restored only when UseCaptionFont reported true, which keeps the two calls paired.
  if (captionFont) dc.RestoreFont();
  return true;
}

CPrimitive* CSceneGraph::GetNextTextWindow(CPrimitive* after, bool activeTransitionOnly) const {
  // The string lives in a local so that the pointer taken from it stays valid for the whole walk.
  // A null name walks all nodes.
  const std::string transition = activeTransitionOnly ? GetActiveTransitionName() : std::string();
  const char* name = activeTransitionOnly ? transition.c_str() : nullptr;
  CNode* from = after ? after->GetNode() : nullptr;
  // An element without a node has no place in the walk. Going on with a null start would return
  // the first window again, and a caller looping on the result would never end.
  if (after && !from) return nullptr;
  for (CNode* n = GetNextNode(from, name); n; n = GetNextNode(n, name))
    if (CPrimitive* element = n->GetPrimitive(); element && (element->GetKind() & KindTextWindow) != 0) return element;
  return nullptr;
}

int32_t CSceneGraph::CountTextWindowsOfKinds(int32_t first, int32_t last, bool activeOnly) const {
  int32_t count = 0;
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) {
    CPrimitive* element = n->GetPrimitive();
    auto* window = dynamic_cast<ITextWindowKind*>(element);
    if (!window || (element->GetKind() & KindTextWindow) == 0) continue;
    const int32_t kind = window->GetTextWindowKind();
    if (kind >= first && kind <= last && (!activeOnly || element->IsActive())) ++count;
  }
  return count;
}

int32_t CSceneGraph::CountTimerWindows(bool activeOnly) const {
  return CountTextWindowsOfKinds(kTimerUpWindow, kTimerDownWindow, activeOnly);
}

int32_t CSceneGraph::CountClockWindows(bool activeOnly) const {
  return CountTextWindowsOfKinds(kClockWindow, kClockWindow, activeOnly);
}

bool CSceneGraph::HasActiveClockOrTimerWindows() const {
  return CountTextWindowsOfKinds(kClockWindow, kTimerDownWindow, true) > 0;
}

// The first active movie or flipbook with an unfinished animation and free-running media settles
// the answer. A scene without a channel skips the play test and is judged by its elements alone.
bool CSceneGraph::HasPlayingMedia() const {
  // A scene on a channel that does not play has nothing running.
  if (GetChannel() && !IsPlaying(false, false)) return false;
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) {
    CPrimitive* element = n->GetPrimitive();
    if (!element || !element->IsActive()) continue;
    const int32_t type = element->GetTypeId();
    if (type != kTypeMovie && type != kTypeFlipbook) continue;
    // An animation that holds its last frame never finishes.
    CNodeAnimation* animation = n->GetActiveAnimation();
    if (!animation || animation->IsFinished(true)) continue;
    auto* media = dynamic_cast<IFreeRunningMedia*>(element);
    if (media && media->IsFreeRunning()) return true;
  }
  return false;
}

bool CSceneGraph::PrepareClipChain() {
  // In-frame order; equal in-frames keep node order (the walk is in id order and the sort is stable).
  std::vector<std::pair<int32_t, CNode*>> clips;
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n))
    if (ISceneClip* clip = ClipOf(n); clip && !clip->IsOnMatroxPlayer()) clips.emplace_back(n->GetInFrame(), n);
  std::stable_sort(clips.begin(), clips.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<int32_t, ISceneClip*> firstOfPort;
  ISceneClip* before = nullptr;
  // Cleared first, so a scene that no longer has such clips does not keep an old first clip.
  m_firstClip = nullptr;
  for (auto& [in, node] : clips) {
    ISceneClip* clip = ClipOf(node);
    if (!m_firstClip) m_firstClip = node->GetPrimitive();
    // emplace leaves an existing entry alone, so each port keeps its earliest clip. With in-frames
    // 0, 50 and 80 on ports 1, 2 and 1, the chain runs 0, 50, 80 and the clips at 0 and 50 are
    // cued.
    firstOfPort.emplace(clip->GetClipPort(), clip);
    if (before) before->SetNextSceneClip(clip);
    before = clip;
  }
  // The last clip's link is reset, since it may still point to a clip from an earlier call.
  if (before) before->SetNextSceneClip(nullptr);
  for (auto& [port, clip] : firstOfPort) clip->CueOnDevice();
  return true;
}

CNode* CSceneGraph::FindNextClip(CNode* after) const {
  if (after && !ContainsNode(after)) after = nullptr;
  // Starting at -1 lets a clip at frame 0 qualify. This start also applies when after is null, not
  // in the scene, or no clip.
  int32_t minFrame = -1;
  if (after && after->GetPrimitive() && (after->GetPrimitive()->GetKind() & KindClip) != 0) minFrame = after->GetInFrame();
  int32_t best = 9999999;
  CNode* found = nullptr;
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) {
    if (n == after) continue;
    ISceneClip* clip = ClipOf(n);
    if (!clip || !clip->IsOnMatroxPlayer()) continue;
    const int32_t in = n->GetInFrame();
    // Finds the smallest in-frame beyond minFrame: with clips at 10, 40 and 90 and after at 10,
    // the one at 40 wins. On equal in-frames the first one met stays.
    if (minFrame < in && in < best) {
      best = in;
      found = n;
    }
  }
  return found;
}

CPrimitive* CSceneGraph::GetFlipbook(int32_t n) const {
  if (n < 0) return nullptr;
  for (CNode* node = GetNextNode(nullptr); node; node = GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    // n is zero-based and counts down only on flipbooks, because the type test comes before the
    // decrement. With n = 1 the first flipbook lowers it to 0 and the second is returned.
    if (element && element->GetTypeId() == kTypeFlipbook && n-- == 0) return element;
  }
  return nullptr;
}

}  // namespace kesto
