// One frame of a scene: handing values to elements, the drawing order, the walk over it, the trigger
// maps it fills, the blend functions of the rendering mode and the camera.
#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <set>
#include <vector>

#include "platform/Sync.h"
#include "render_device/GL.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

bool MayAdvance(uint8_t flags) { return (flags & 3) == 0; }

void Identity(double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

bool FacesBackwards(CPrimitive* camera, const FrameValues& values) {
  auto* view = dynamic_cast<ICameraView*>(camera);
  return view ? view->IsFacingBackwards(values) : CameraFacesBackwards(values);
}

// A text window's switches, kept across its draw in a filtered pass.
struct WindowSwitches {
  ITextWindowDraw* window = nullptr;
  bool filter = false, first = false, second = false;
};

}  // namespace

CSceneGraph::RenderEvent::RenderEvent() : handle(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
CSceneGraph::RenderEvent::~RenderEvent() {
  if (handle) CloseHandle(handle);
}

bool CSceneGraph::WaitForRenderPass(uint32_t milliseconds) {
  return m_renderEvent.handle && WaitForSingleObject(m_renderEvent.handle, milliseconds) == WAIT_OBJECT_0;
}

// ---- the camera ----

FrameValuesRef CSceneGraph::GetCameraValues(int32_t frame, int32_t field, int32_t* usedFrame) {
  if (usedFrame) *usedFrame = 0;
  CNode* camera = GetCameraNode();
  if (!camera) return {};
  int32_t used = frame;
  FrameValuesRef values = camera->GetFrameValues(frame, field, false);
  if (!values) {
    used = frame < camera->GetOutFrame() ? camera->GetInFrame() : camera->GetOutFrame();
    values = camera->GetFrameValues(used, field, false);
  }
  if (usedFrame) *usedFrame = used;
  return values;
}

int32_t CSceneGraph::GetCameraOutFrame() const {
  CNode* camera = GetCameraNode();
  return camera ? camera->GetOutFrame() : 0;
}

void CSceneGraph::ApplyCameraAtFrame(int32_t frame, int32_t field) {
  CNode* camera = GetCameraNode();
  CNodeAnimation* anim = camera ? camera->GetAnimation() : nullptr;
  CGL* gl = GL(-1);
  if (!m_camera || !anim || !gl) return;
  const int32_t resolved = anim->ResolveFrame(frame);
  const int32_t in = camera->GetInFrame(), out = camera->GetOutFrame();
  const int32_t f = std::clamp(resolved, in, std::max(in, out));
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  FrameValuesRef values = camera->GetFrameValues(f, field, false);
  if (!values) values = camera->GetFrameValues(resolved < in ? in : out, field, false);
  if (!values) return;
  if (auto* view = dynamic_cast<ICameraView*>(m_camera)) view->ApplyView(*values);
  m_camera->SetFrameValues(values.get());
}

void CSceneGraph::AllocFieldCaches() {
  GL(-1);  // selects the thread's device before the caches are built
  for (const auto& [id, node] : m_nodes)
    if (node) node->AllocFieldCache(true);
}

// ---- blending ----

void CSceneGraph::ApplyBlendMode() {
  CGL* gl = GL(-1);
  if (!gl) return;
  switch (m_renderingMode == 0 ? 3 : m_renderingMode) {
    case 1: gl->BlendFunc(GLenum(GL_SRC_ALPHA_SATURATE), GLenum(GL_ONE)); break;
    case 2: gl->BlendFunc(GLenum(GL_SRC_ALPHA), GLenum(GL_ONE_MINUS_SRC_ALPHA)); break;
    case 3: gl->BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    case 4: gl->BlendFuncSeparate(GL_SRC_ALPHA_SATURATE, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_ONE); break;
    default: break;  // unresolved: the device's functions stay as they are
  }
}

// ---- frame update ----

bool CSceneGraph::UpdateFrame(int32_t kindMask, int32_t frame, int32_t field, bool apply) {
  CGL* gl = GL(-1);
  const bool playing = m_record && m_record->IsStateBit2();
  const bool masking = (kindMask & 0x33) ? IsLegacyMaskDisabled() : m_maskingState.load();
  // The node map is walked under the render lock as well, so an edit never changes it mid-walk.
  std::lock_guard lock(m_renderLock);
  void* context = gl ? gl->GetCurrentContext() : nullptr;
  if (gl) gl->LockContext(context);
  if (!m_nodes.empty() && apply && gl) {
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    if (FrameValuesRef camera = GetCameraValues(frame, field, nullptr))
      if (auto* view = dynamic_cast<ICameraView*>(m_camera)) view->ApplyView(*camera);
  }
  for (const auto& [id, node] : m_nodes) {
    CPrimitive* e = node ? node->GetPrimitive() : nullptr;
    CNodeAnimation* anim = node ? node->GetAnimation() : nullptr;
    if (!anim || !e) continue;
    int32_t f = anim->ResolveFrame(frame);
    const int32_t type = e->GetTypeId();
    if (kindMask != 0) {
      if (e->GetKind() == KindClip || type == TypeSDMixer) e->SetClipDrawFlags(true, playing);
      else if (type == TypeSqueezeBack) e->SetClipDrawFlags(false, playing);
    }
    if ((e->GetKind() & kindMask) == 0) continue;
    const int32_t in = node->GetInFrame(), out = node->GetOutFrame();
    const bool light = e->GetKind() == KindLight;
    bool hold = false;
    if (e->GetKind() == KindCamera || type == TypeGlobalLight) {
      hold = true;
      f = std::clamp(f, in, std::max(in, out));
    } else if (light) {
      hold = f >= in && (f <= out || node->IsHoldingLastFrame());
    }
    if (e == m_camera && !node->GetFrameValues(f, field, false)) f = f < in ? in : out;
    FrameValuesRef values = playing && !hold && !light ? node->GetFrameValues(in, 0, false)
                                                       : node->GetFrameValues(f, field, false);
    if (!values || !apply) {
      e->EndDraw();
      continue;
    }
    if (!node->IsDrawnInPass() || (!hold && !e->IsActive())) continue;
    if (masking != m_maskingState) e->SetHostRefresh(true);
    if (playing && type == Type2DChar)
      if (auto* character = dynamic_cast<ICharacterDraw*>(e))
        if (CPrimitive* window = character->GetValuesWindow(); window && window->GetNode())
          if (FrameValuesRef own = window->GetNode()->GetFrameValues(in, 0, false)) window->SetFrameValues(own.get());
    e->SetFrameValues(values.get());
  }
  const bool unlocked = gl && gl->UnlockContext(context);
  m_maskingState = masking;
  return unlocked;
}

// ---- the render list ----

bool CSceneGraph::DepthKey(CNode* node, int32_t frame, int32_t field, const double camera[16], double cameraZ,
                           bool lastEvents, double* key) {
  CPrimitive* e = node->GetPrimitive();
  FrameValuesRef values = node->GetFrameValues(frame, field, false);
  CGL* gl = GL(-1);
  if (!values || !gl) return false;
  e->ApplyTransform(values.get(), frame, field, true, true, true, true);
  float x = 0, y = 0, z = 0;
  gl->Origin(&x, &y, &z);
  gl->LoadMatrixd(camera);
  *key = double(float(cameraZ - z));
  if (e->GetTypeId() == TypeEvent) *key = lastEvents ? DBL_MAX : -DBL_MAX;
  return true;
}

bool CSceneGraph::BuildRenderList(int32_t kindMask, RenderList& list, bool depthSort, int32_t frame, int32_t field,
                                  bool* busy, const uint8_t* flags) {
  list.clear();
  const bool live = IsBusy();
  const bool playing = IsPlaying(false, false);
  FrameValuesRef camera = GetCameraValues(frame, field, nullptr);
  if (depthSort && !camera) return false;
  const bool result = depthSort || (m_camera && camera && FacesBackwards(m_camera, *camera));
  CGL* gl = GL(-1);
  double cameraMatrix[16];
  Identity(cameraMatrix);
  if (depthSort && gl) {
    gl->MatrixMode(GL_MODELVIEW);
    gl->GetDoublev(GL_MODELVIEW_MATRIX, cameraMatrix);
  }
  const bool groupPriority = IsGroupPriorityOn();
  const bool localOnly = m_record && m_record->IsStateBit0() && SceneDrawSettings::ShowLocalNodes();
  const std::string active = localOnly ? GetActiveTransitionName() : std::string();
  const bool inLoop = m_channel && m_channel->IsLoopMode() && m_channel->GetCurrentScene() == this;
  const bool held = m_record && m_record->IsStateBit5();
  std::map<float, int32_t> ties;
  std::set<CNode*> visited;  // a nested group is met from its own id and from its parent's walk

  auto visit = [&](CNode* node) {
    if (!visited.insert(node).second) return;
    CPrimitive* e = node->GetPrimitive();
    if (!e || (e->GetKind() & kindMask) == 0) return;
    double z = -2.0;
    bool drawn = node->GetSortDepth(frame, field, inLoop, live, playing, &z);
    if (m_snapshotSource)
      drawn = drawn && node == m_snapshotSource && e->GetKind() != KindCamera && e->GetKind() != KindLight;
    if (!drawn) {
      CNodeAnimation* anim = node->GetAnimation();
      if (busy && (playing || live) && !node->IsAnimationFinished(!held)) *busy = true;
      if (anim && !(flags && !MayAdvance(*flags))) anim->AdvanceFrame();
      return;
    }
    FrameValuesRef values = node->GetFrameValues(frame, field, false);
    double key = double(float(z));
    if (depthSort) {
      if (!DepthKey(node, frame, field, cameraMatrix, (*camera)[ZPosition], result, &key)) return;
    } else if (e->GetTypeId() == TypeEvent) {
      key = result ? DBL_MAX : -DBL_MAX;
    }
    if (values) ++ties[float(values[ZPosition])];
    auto [from, to] = list.equal_range(key);
    for (auto it = from; it != to; ++it)
      if (it->second == node) return;
    list.emplace_hint(to, key, node);
  };
  // With group priority a group's members follow it, in id order, wherever their own ids fall.
  auto visitGroup = [&](CNode* group, auto& self) -> void {
    visit(group);
    for (CNode* child = group->GetNextChild(nullptr); child; child = group->GetNextChild(child)) {
      if (child->GetChildCount() > 0) self(child, self);
      else visit(child);
    }
  };
  for (CNode* node = GetNextNode(nullptr, localOnly ? active.c_str() : nullptr); node;
       node = GetNextNode(node, localOnly ? active.c_str() : nullptr)) {
    if (!groupPriority) {
      visit(node);
      continue;
    }
    if (node->GetParent() && node->GetChildCount() == 0) continue;
    if (node->GetChildCount() > 0) visitGroup(node, visitGroup);
    else visit(node);
  }

  // Coplanar nodes: -0.01, -0.02, ... from the start of the list to its end.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    CNode* node = it->second;
    FrameValuesRef values = node->GetFrameValues(frame, field, false);
    if (!values) continue;
    auto tie = ties.find(float(values[ZPosition]));
    if (tie == ties.end()) {
      node->SetTieOffset(0.0f);
      continue;
    }
    node->SetTieOffset(float(-tie->second * 0.01));
    --tie->second;
  }

  m_maskMap.clear();
  m_maskedMap.clear();
  if (IsLegacyMaskDisabled()) {
    CollectMaskNodes(list, true);
    if (!m_maskMap.empty()) CollectMaskNodes(list, false);
  }
  return result;
}

void CSceneGraph::CollectMaskNodes(const RenderList& list, bool masks) {
  MaskMap& map = masks ? m_maskMap : m_maskedMap;
  auto take = [&](CNode* node) {
    CPrimitive* e = node->GetPrimitive();
    if (e && e->GetFlagG() == masks) map.emplace(e->GetMaskBits(), node);
  };
  if (!IsAltBlendMode(false) != SceneDrawSettings::True3DOrdering()) {
    for (const auto& entry : list) take(entry.second);
  } else {
    for (auto it = list.rbegin(); it != list.rend(); ++it) take(it->second);
  }
}

void CSceneGraph::DrawMasksFor(CNode* node, int32_t frame, int32_t field) {
  if (m_maskMap.empty() || !IsLegacyMaskDisabled()) return;
  CPrimitive* e = node ? node->GetPrimitive() : nullptr;
  const int32_t bits = e ? e->GetMaskBits() : 0;
  CNode* first = nullptr;
  if (bits != 0) {
    auto it = m_maskedMap.lower_bound(bits);
    if (it != m_maskedMap.end()) first = it->second;
  }
  const bool normal = !IsAltBlendMode(false);
  // A mask that is not drawn now still keeps time.
  if (e && e->GetFlagG() && normal && ((bits != 0 && !first) || (bits == 0 && e->GetFlagI())))
    e->AdvancePlaybackCounter();
  if (node && (bits == 0 || node != first)) return;
  auto [from, to] = m_maskMap.equal_range(bits);
  std::vector<CNode*> masks;
  for (auto it = from; it != to; ++it) masks.push_back(it->second);
  for (CNode* mask : masks) {
    CNodeAnimation* anim = mask->GetAnimation();
    const int32_t resolved = anim ? anim->ResolveFrame(frame) : frame;
    FrameValuesRef values = mask->GetFrameValues(resolved, field, false);
    if (!values || values[Transparency] >= 100.0) continue;
    CPrimitive* me = mask->GetPrimitive();
    if (me->GetFlagI()) mask->Draw(resolved, field);
    else if (normal && me->GetMaskOption()) mask->Draw(frame, field);
  }
}

// ---- the pass ----

void CSceneGraph::RecordTriggers(CNode* node, int32_t v, const PassState& pass) {
  if (pass.noTriggers) return;
  CNodeAnimation* anim = node->GetAnimation();
  const int32_t t = pass.playFrame;
  const int32_t in = node->GetInFrame();
  bool inDue = (v == in && (pass.armed || node->GetCompletionState() == 0)) ||
               (v == in + 1 && node->GetCompletionState() == -1 && anim && anim->name == GetActiveTransitionName());
  // A scene that waits at an end trigger fires its in-triggers at the very start of the play instead.
  CNode* pauser = m_eventsNode ? m_eventsNode : m_pausedWindowNode.load();
  CNodeAnimation* pause = pauser ? pauser->GetAnimation() : nullptr;
  if (IsPlaying(false, false) && pause && pause->GetEndTriggerMode() != 0) inDue = t == 0;
  if (inDue) {
    InTriggers().Insert(t, node);
    node->MarkComplete(t);
  }
  if (pass.armed && v == node->GetOutFrame()) {
    OutTriggers().Insert(t, node);
    if (OutTriggers().Snapshot() == InTriggers().Snapshot()) node->MarkComplete(t);
  }
}

void CSceneGraph::DrawListedNode(CNode* node, const PassState& pass) {
  CNodeAnimation* anim = node->GetAnimation();
  CPrimitive* e = node->GetPrimitive();
  if (!anim || !e) return;
  const int32_t v = anim->ResolveFrame(pass.frame);
  if (!pass.alt) DrawMasksFor(node, pass.frame, pass.field);

  WindowSwitches sw;
  if (e->GetKind() == KindTextWindow) sw.window = dynamic_cast<ITextWindowDraw*>(e);
  if (sw.window) {
    sw.filter = sw.window->IsTextureFilterEnabled();
    sw.window->GetDisplaySwitches(&sw.first, &sw.second);
    if (pass.filtered) {
      sw.window->SetTextureFilterEnabled(true);
      sw.window->HideScrollBars();
    }
    if (pass.renderMode == GL_SELECT && !sw.window->IsTextureFilterEnabled()) return;
  }
  if (pass.live) SceneLog("Scene", "Pre-Render Node (%s)", node->GetName().c_str());

  bool draw = true;
  CNode* parent = node->GetParent();
  CPrimitive* pe = parent ? parent->GetPrimitive() : nullptr;
  auto* parentTemplate = pe && pe->GetTypeId() == Type3DTemplate ? dynamic_cast<ITemplateDraw*>(pe) : nullptr;
  auto* ownTemplate = e->GetTypeId() == Type3DTemplate ? dynamic_cast<ITemplateDraw*>(e) : nullptr;
  if (parentTemplate && !parentTemplate->DrawsPartsItself() && !parentTemplate->IsGleaming() &&
      parent->GetNextChild(nullptr) == node) {
    parent->DrawTemplate(v, pass.field);
    SceneLog("Scene", "Render 3D Template (%s)", parent->GetName().c_str());
  }
  if (pass.forwards) {
    ITemplateDraw* tested = parent ? parentTemplate : ownTemplate;
    if (node->GetChildCount() > 0 && tested && !tested->DrawsPartsItself()) draw = false;
  } else if (ownTemplate && !ownTemplate->DrawsPartsItself()) {
    draw = false;
  }

  if (draw) {
    node->CallElementHook(MayAdvance(pass.flags) ? 1 : 0);
    if (node->Draw(v, pass.field)) {
      if (pass.live) {
        std::string transition;
        node->GetTransitionName(transition);
        SceneLog("Scene", "Render Node (%s) @ %s (%d:%d)", node->GetName().c_str(), transition.c_str(), v, pass.field);
      }
      RecordTriggers(node, v, pass);
    }
  }

  if (sw.window) {
    if (pass.filtered) {
      sw.window->SetTextureFilterEnabled(sw.filter);
      sw.window->UpdateScrollBars();
    }
    sw.window->SetDisplaySwitches(sw.first, sw.second);
  }
  if (pass.alt) DrawMasksFor(node, pass.frame, pass.field);
}

// While a crawl, roll or type-on of the playing scene waits at its pause, the scene holds: the channel's
// frames go on, the scene's stand at the frame it held at, and once released it goes on from there.
int32_t CSceneGraph::HeldSceneFrame(int32_t frame) {
  if (frame < 0) return frame;
  if (!IsPlaying(false, false)) {
    m_pauseHeldFrames.store(0);
    m_pauseLastFrame.store(-1);
    return frame;
  }
  const int32_t last = m_pauseLastFrame.exchange(frame);
  if (frame < last) m_pauseHeldFrames.store(0);  // the play started again
  CNode* window = m_pausedWindowNode.load();
  CNodeAnimation* waiting = window ? window->GetActiveAnimation() : nullptr;
  if (waiting && waiting->GetEndTriggerMode() != 0 && last >= 0 && frame > last) m_pauseHeldFrames += frame - last;
  return std::max(0, frame - m_pauseHeldFrames.load());
}

bool CSceneGraph::Render(int32_t kindMask, int32_t frame, int32_t field, uint8_t flags) {
  CGL* gl = GL(-1);
  if (!m_channel || !gl) return false;
  frame = HeldSceneFrame(frame);
  const std::unique_ptr<IScenePassTimer> timer = StartScenePassTimer();
  auto* renderChannel = dynamic_cast<IRenderChannel*>(m_channel);
  bool busy = false;
  bool finished = true;
  {
    std::lock_guard lock(m_renderLock);
    if (CNode* camera = GetCameraNode()) camera->GetFrameValues(frame, field, false);
    RenderList list;
    const bool built = BuildRenderList(kindMask, list, SceneDrawSettings::True3DOrdering(), frame, field, &busy, &flags);
    if (renderChannel) renderChannel->SetRenderedFrame(frame + 1);
    if (list.empty()) return true;

    PassState pass;
    pass.frame = frame;
    pass.field = field;
    pass.flags = flags;
    GLint renderMode = GL_RENDER;
    gl->GetIntegerv(GL_RENDER_MODE, &renderMode);
    pass.renderMode = renderMode;
    gl->MatrixMode(GL_MODELVIEW);
    // The stencil test goes back off after the pass, so the next scene of the frame is not masked.
    const bool stencil = !m_maskMap.empty() && gl->IsEnabled(GL_STENCIL_TEST) == GL_FALSE;
    if (!m_maskMap.empty()) gl->Enable(GL_STENCIL_TEST, nullptr);

    std::vector<CNode*> order;
    order.reserve(list.size());
    for (const auto& [key, node] : list) order.push_back(node);
    // Forwards when exactly one holds: the build answered true, the alternate order is off.
    pass.alt = IsAltBlendMode(false);
    pass.forwards = built != !pass.alt;
    if (!pass.forwards) std::reverse(order.begin(), order.end());

    auto* canvas = dynamic_cast<ICanvasDrawing*>(m_channel->GetCanvasView());
    pass.filtered = canvas && (canvas->IsChannelMultiView() || canvas->ShowsFixedNonCameraView());
    pass.live = IsBusy();
    pass.playFrame = renderChannel ? renderChannel->GetPlayFrame() : m_channel->GetCurrentFrame();
    pass.armed = pass.live && field != 1;
    if (pass.armed)
      for (CTriggerMap& map : m_triggers) {
        std::lock_guard mapLock(map.Lock());
        map.EraseFrame(pass.playFrame);
      }
    pass.noTriggers = IsCuedOnly() || IsStateBit9Or12() || (m_record && m_record->IsStateBit11());

    for (CNode* node : order)
      if (CPrimitive* e = node->GetPrimitive(); e && e->IsActive()) e->PrepareEffects(node);
    if (pass.live) SceneLog("Scene", "Pre-Render Scene (%s)", m_name.c_str());

    // In two-pass rendering every element is drawn under the pass's alpha test, also after one that
    // set its own.
    GLint passAlphaFunc = GL_ALWAYS;
    GLfloat passAlphaRef = 0.0f;
    const bool passAlphaTest = IsTwoPassRendering() && gl->IsEnabled(GL_ALPHA_TEST) != GL_FALSE;
    if (passAlphaTest) {
      gl->GetIntegerv(GL_ALPHA_TEST_FUNC, &passAlphaFunc);
      gl->GetFloatv(GL_ALPHA_TEST_REF, &passAlphaRef);
    }
    m_prevNode = nullptr;
    for (size_t i = 0; i < order.size(); ++i) {
      CNode* node = order[i];
      CPrimitive* e = node->GetPrimitive();
      if (m_textWindowsOnly && (!e || e->GetKind() != KindTextWindow)) continue;
      if (passAlphaTest) {
        gl->Enable(GL_ALPHA_TEST, nullptr);
        gl->AlphaFunc(GLenum(passAlphaFunc), passAlphaRef);
      }
      m_nextNode = i + 1 < order.size() ? order[i + 1] : nullptr;
      DrawListedNode(node, pass);
      if (pass.live) SceneLog("Scene", "Post-Render Node (%s)", node->GetName().c_str());
      m_prevNode = node;
    }
    if (pass.alt) DrawMasksFor(nullptr, frame, field);
    m_nextNode = nullptr;
    NotifyFinishedTransitions(order);

    for (CNode* node : order) {
      CPrimitive* e = node->GetPrimitive();
      if (!e) continue;
      if (e->IsActive()) e->FinishEffects(node);
      if (pass.forwards || e->IsActive()) {
        // A node at the end of its animation goes on into its next transition.
        if (e->GetKind() != KindCamera && (!MayAdvance(flags) || node->AdvanceToNextTransition())) finished = false;
        if (e->IsAnimatingItself() && node->IsHoldingLastFrame()) finished = false;
      }
      if (e->GetTypeId() == Type3DTemplate && MayAdvance(flags))
        if (auto* t = dynamic_cast<ITemplateDraw*>(e)) t->AdvanceMovie();
    }
    if (MayAdvance(flags))
      if (CNode* camera = GetCameraNode()) camera->AdvanceToNextTransition();
    if (stencil) gl->Disable(GL_STENCIL_TEST, nullptr);
    ++m_renderCount;
    PulseEvent(m_renderEvent.handle);
  }

  if (m_record && !m_record->IsStateBit5() && IsPlaying(false, false) && GetTransitionCount() > 1) busy = true;
  if (m_record && (m_record->IsStateBit8() || m_record->IsStateBit9Or12())) busy = true;
  if (IsBusy()) SceneLog("Scene", "Post-Render Scene (%s)", m_name.c_str());
  return finished && !busy;
}

bool CSceneGraph::ProcessTriggers(int32_t playFrame) {
  // A frame at or before the last one fired starts a new play or a loop's next round: only its own
  // triggers. Every frame is armed afresh when it is drawn, so the frames caught up on are this play's.
  const int32_t last = m_triggersFiredThrough.exchange(playFrame);
  const int32_t from = last < playFrame ? last + 1 : playFrame;
  bool ready = true;
  for (int32_t frame = from; frame <= playFrame; ++frame) {
    for (CNode* node : InTriggers().At(frame))
      if (node && ContainsNode(node)) node->ClearComplete();
    const bool in = FireTriggerMap(0, frame);
    const bool middle = FireTriggerMap(1, frame);
    const bool out = FireTriggerMap(2, frame);
    ready = in && middle && out && ready;
  }
  return ready;
}

}  // namespace kesto
