/*
 * Holds a playout channel's cut transitions, prepares them and draws them. There are default and
 * take slots, each with index 0 for the incoming and 1 for the outgoing side; a mutex guards the
 * slot pointers. In the usual path Prepare gives an effect the texture of a shared render target,
 * its size and keyframes, and RenderFrame repeats this if the target was remade. PrepareDefaults
 * and RenderDefaults form a second path that works from pictures supplied by the caller. The store
 * at the end reaches the default slots by channel.
 */
#include "effects/ChannelCuts.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"
#include "platform/Wgl.h"
#include "scene/SceneElements.h"

namespace kesto {

std::unique_ptr<ICutTransitions> MakeChannelCutTransitions(CFrameBuffer* channel) {
  return std::make_unique<CChannelCutTransitions>(channel);
}

// ---- the channel's transitions ----

CChannelCutTransitions::~CChannelCutTransitions() {
  // The two kinds of slot are released differently: SetTake registered this object as the user of
  // a take effect, so the same user is named on release.
  for (int out = 0; out < 2; ++out) {
    if (m_default[out]) m_default[out]->ReleaseUser();
    if (m_take[out]) ReleaseCutEffect(m_take[out], this);
  }
}

CCutEffect* CChannelCutTransitions::GetDefault(bool out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_default[out];
}

CCutEffect* CChannelCutTransitions::GetTake(bool out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_take[out];
}

// The take's cut-in wins only while the channel reports a cut take; otherwise the default is used.
ICutEffect* CChannelCutTransitions::GetCutIn() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_take[0] && m_channel && m_channel->IsCutTake()) return m_take[0];
  return m_default[0];
}

ICutEffect* CChannelCutTransitions::GetCutOut() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_default[1];
}

// The scene's own cut-out comes before the channel's take slot. The result is null when neither is
// set.
ICutEffect* CChannelCutTransitions::GetTakeCutOut(CSceneElements& scene) {
  if (ICutEffect* own = scene.GetOwnCutOut()) return own;
  return GetTake(true);
}

// Gives 0 for an effect of another class or one without parameters.
int32_t CChannelCutTransitions::GetFrameCount(ICutEffect& effect) {
  auto* cut = dynamic_cast<CCutEffect*>(&effect);
  return cut && cut->GetParams() ? cut->GetParams()->frames : 0;
}

bool CChannelCutTransitions::IsSetUp(ICutEffect& effect) {
  auto* cut = dynamic_cast<CCutEffect*>(&effect);
  return cut && cut->ready.load();
}

bool CChannelCutTransitions::IsOutgoing(const ICutEffect& effect) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return &effect == m_default[1] || &effect == m_take[1];
}

// The slot getters and IsOutgoing each lock the mutex, which is not recursive, so this must not be
// called with the lock held.
void CChannelCutTransitions::Setup(ICutEffect& effect) {
  auto* cut = dynamic_cast<CCutEffect*>(&effect);
  if (!cut) return;
  // A scene's own cut-out is none of the channel's slots; it is outgoing too unless it is a cut-in.
  const bool in = &effect == GetDefault(false) || &effect == GetTake(false);
  // A scene's own cut-out matches no slot, so the second test makes it outgoing. An effect set in
  // both an in and an out slot also counts as outgoing.
  Prepare(*cut, IsOutgoing(effect) || !in);
}

void CChannelCutTransitions::Prepare(CCutEffect& effect, bool out) {
  int32_t width = m_channel ? m_channel->GetOutputWidth() : 0;
  int32_t height = m_channel ? m_channel->GetOutputHeight() : 0;
  // When the channel gives no usable size, the current viewport stands in; its last two entries
  // are width and height.
  if ((width <= 0 || height <= 0) && wglGetCurrentContext()) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
  }
  // The target is made on the rendering thread, with its context current.
  if (wglGetCurrentContext() &&
      (!m_target || !m_target->MadeIn(wglGetCurrentContext()) || !m_target->Matches(width, height))) {
    // A target from another context or of another size is replaced. Without a current context the
    // existing one is kept, and if there is none the effect gets texture 0.
    m_target = std::make_unique<CFrameTarget>();
    m_target->Create(width, height);
  }
  effect.PrepareSceneTexture(m_target ? m_target->Texture() : 0, width, height);
  if (CCutEffectParams* params = effect.GetParams()) {
    params->width = width;
    params->height = height;
  }
  effect.channel = m_channel;
  // The side sets only the direction of the keyframes: 0 to 100 for outgoing, 100 to 0 for
  // incoming.
  if (out) effect.BuildKeyframes(0, 100);
  else effect.BuildKeyframes(100, 0);
  effect.frameCounter = 0;
  // Set last, so that a thread that sees the flag through IsSetUp also finds the texture, size and
  // keyframes in place.
  effect.ready.store(true);
}

// Null arguments fall back to the channel's defaults, and line is only logged. The result is the
// longer of the two lengths, as both run together: 10 frames out and 25 in give 25, and no effect
// at all gives 0.
int32_t CChannelCutTransitions::SetupCutEffect(CCutEffect* cutOut, CCutEffect* cutIn, const void* line) {
  if (!cutOut) cutOut = GetDefault(true);
  if (!cutIn) cutIn = GetDefault(false);
  if (cutOut) Prepare(*cutOut, true);
  if (cutIn) Prepare(*cutIn, false);
  const auto describe = [](const CCutEffect* effect) {
    if (!effect) return std::string("None");
    // A long effect name is cut off at the buffer's 159 characters, which affects only the log.
    char text[160];
    std::snprintf(text, sizeof text, "%p %s %d", static_cast<const void*>(effect), effect->GetName().c_str(),
                  effect->GetFrames());
    return std::string(text);
  };
  ChannelServices::Log("Effects", 1, "SetupEffect called on FB%d (pline=%p) EffIn=%s EffOut=%s",
                       m_channel ? m_channel->GetNumber() : 0, line, describe(cutIn).c_str(), describe(cutOut).c_str());
  const int32_t outFrames = cutOut ? cutOut->GetFrames() : 0;
  const int32_t inFrames = cutIn ? cutIn->GetFrames() : 0;
  return outFrames < inFrames ? inFrames : outFrames;
}

bool CChannelCutTransitions::EnsureTarget() {
  // The size is not compared here; Prepare and BindTarget do that.
  if (m_target && m_target->IsValid() && m_target->MadeIn(wglGetCurrentContext())) return true;
  if (!wglGetCurrentContext() || !m_channel) return false;
  m_target = std::make_unique<CFrameTarget>();
  return m_target->Create(m_channel->GetOutputWidth(), m_channel->GetOutputHeight());
}

// Prepares the defaults from two caller pictures instead of the render target, and returns the
// longer length among the effects that could be prepared.
int32_t CChannelCutTransitions::PrepareDefaults(int32_t width, int32_t height, const uint8_t* outgoing,
                                                const uint8_t* incoming) {
  int32_t frames[2] = {0, 0};
  for (int out = 0; out < 2; ++out) {
    CCutEffect* effect = GetDefault(out);
    const uint8_t* pixels = out ? outgoing : incoming;
    // An effect without its picture, or whose texture cannot be taken, is passed over and counts
    // as 0 frames.
    if (!effect || !pixels || !effect->TakeSceneTexture(width, height, pixels)) continue;
    if (CCutEffectParams* params = effect->GetParams()) {
      params->width = width;
      params->height = height;
    }
    effect->channel = m_channel;
    if (out) effect->BuildKeyframes(0, 100);
    else effect->BuildKeyframes(100, 0);
    effect->frameCounter = 0;
    effect->ready.store(true);
    frames[out] = effect->GetFrames();
  }
  // With depth testing off, drawing order alone decides which transition covers the other, which
  // RenderDefaults relies on.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  return frames[1] < frames[0] ? frames[0] : frames[1];
}

bool CChannelCutTransitions::RenderDefaults(int32_t n, uint8_t* pixels, const DefaultFieldPasses& passes) {
  CCutEffect* in = GetDefault(false);
  CCutEffect* out = GetDefault(true);
  if (!in && !out) return false;
  // The incoming effect's size is preferred; PrepareDefaults writes the same size to each effect
  // it prepares.
  const CCutEffectParams* size = (in && in->GetParams()) ? in->GetParams() : (out ? out->GetParams() : nullptr);
  const int32_t width = size ? size->width : 0;
  const int32_t height = size ? size->height : 0;
  if (width <= 0 || height <= 0) return false;
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 0);
  // Cleared once, ahead of the field passes, so the lines of one field remain while the next is
  // drawn.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The primary transition is drawn last, over the other; a static cut-out goes once it has run.
  if (out && out->GetKind() == CutEffectKind::Static && n > out->GetFrames()) out = nullptr;
  // Unless the cut-out is primary, the cut-in is drawn over it. A static cut-out of 10 frames is
  // still drawn at n = 10 and is gone at n = 11, leaving only the cut-in.
  const bool outLast = out && out->GetParams() && out->GetParams()->primary;
  CCutEffect* first = outLast ? in : out;
  CCutEffect* second = outLast ? out : in;
  const auto draw = [&](int32_t fieldMode) {
    if (first) first->RenderFrame(n, fieldMode, first == out);
    if (second) second->RenderFrame(n, fieldMode, second == out);
  };
  // Without fields one pass in mode 0 draws the full picture.
  if (passes.fields.empty()) draw(0);
  else glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  for (int32_t field : passes.fields) {
    // The field's line pattern in the stencil keeps each pass to its own lines.
    if (passes.setup) passes.setup(field, width, height);
    glEnable(GL_STENCIL_TEST);
    draw(field);
    glDisable(GL_STENCIL_TEST);
  }
  // The caller's buffer must hold width * height * 4 bytes, for example 1658880 for 720 by 576.
  // OpenGL delivers the bottom row first. A null pointer skips the read.
  if (pixels) glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return true;
}

void CChannelCutTransitions::BindTarget(bool bind) {
  if (!bind) {
    if (m_target) m_target->Unbind();
    return;
  }
  const int32_t width = m_channel ? m_channel->GetOutputWidth() : 0;
  const int32_t height = m_channel ? m_channel->GetOutputHeight() : 0;
  // A channel width of 0 means the size is unknown, so a mismatch then does not cause a new
  // target.
  if (!m_target || !m_target->MadeIn(wglGetCurrentContext()) || (width > 0 && !m_target->Matches(width, height))) {
    m_target = std::make_unique<CFrameTarget>();
    m_target->Create(width, height);
    // Transitions drawing from the old target must take the new one.
    for (int out = 0; out < 2; ++out) {
      if (CCutEffect* d = GetDefault(out)) d->ready.store(false);
      if (CCutEffect* t = GetTake(out)) t->ready.store(false);
    }
  }
  m_target->Bind();
}

void CChannelCutTransitions::RenderFrame(ICutEffect& effect, int32_t n, int32_t fieldMode, bool outgoing) {
  auto* cut = dynamic_cast<CCutEffect*>(&effect);
  if (!cut) return;
  // A differing texture shows that the target was remade since the effect was prepared, so it
  // would draw from the wrong picture.
  if (m_target && cut->GetSceneTexture() != m_target->Texture()) Prepare(*cut, outgoing);
  cut->RenderFrame(n, fieldMode, outgoing);
  // Stored after a possible Prepare, which sets the counter to 0: drawing frame 7 leaves 8 as the
  // next one.
  cut->frameCounter = n + 1;
}

void CChannelCutTransitions::SetDefault(bool out, const std::string& name) {
  CCutEffect* old = nullptr;
  int32_t frames;
  bool primary;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    old = m_default[out];
    // The slot is emptied under the lock, and the old effect is released and the new one created
    // outside it. Readers in between get null instead of an effect that is being released.
    m_default[out] = nullptr;
    // The slot keeps its last length and primary flag, so "None" and then a name give the old length.
    if (old) {
      m_lastFrames[out] = old->GetFrames();
      if (old->GetParams()) m_lastPrimary[out] = old->GetParams()->primary;
    }
    frames = m_lastFrames[out];
    primary = m_lastPrimary[out];
  }
  if (old) old->ReleaseUser();
  CCutEffect* made = CreateCutEffect(name, frames, primary);
  if (made) made->channel = m_channel;
  std::lock_guard<std::mutex> lock(m_lock);
  m_default[out] = made;
}

std::string CChannelCutTransitions::GetDefaultName(bool out) const {
  CCutEffect* effect = GetDefault(out);
  return effect ? effect->GetName() : std::string();
}

bool CChannelCutTransitions::HasDefault(bool out) const { return GetDefault(out) != nullptr; }

// The frames pointer may be null to ask only whether there is a length; on false it is left
// untouched.
bool CChannelCutTransitions::GetDefaultFrames(bool out, int32_t* frames) const {
  CCutEffect* effect = GetDefault(out);
  if (!effect || !effect->GetParams()) return false;
  if (frames) *frames = effect->GetParams()->frames;
  return true;
}

void CChannelCutTransitions::SetTake(bool out, ICutEffect* effect) {
  auto* cut = dynamic_cast<CCutEffect*>(effect);
  CCutEffect* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Setting the same effect again adds no second user and does not restart its counter.
    if (m_take[out] == cut) return;
    old = m_take[out];
    m_take[out] = cut;
  }
  // The old effect has left the slot by now, so it can be released without holding the lock. A
  // null argument simply clears the slot.
  if (old) ReleaseCutEffect(old, this);
  if (cut) {
    cut->AddUser(this);
    cut->frameCounter = 0;
  }
}

ICutEffect* CChannelCutTransitions::TakeNext(bool out) {
  std::lock_guard<std::mutex> lock(m_lock);
  CCutEffect* take = m_take[out];
  // The user is added while the lock is held, so SetTake cannot release the effect between the
  // read and this call. The effect also stays in its slot.
  if (take) take->AddUser();
  return take;
}

void CChannelCutTransitions::ResetFrameCounter(ICutEffect* effect) {
  if (auto* cut = dynamic_cast<CCutEffect*>(effect)) cut->frameCounter = 0;
}

// Writes the default as macro script text. An outgoing effect of 25 frames gives a With line
// ending in "false" and a ".Duration 25" line; the direction is left out when its text is empty,
// and an empty slot gives no lines.
std::vector<std::string> CChannelCutTransitions::DefaultMacroLines(bool out) const {
  CCutEffect* effect = GetDefault(out);
  if (!effect) return {};
  std::vector<std::string> lines;
  // The incoming transition is the one named "true".
  lines.push_back(std::string("With FrameBuffer(ActiveFrameBuffer).Effect(\"Default\", ") + (out ? "false" : "true") + ")");
  lines.push_back("\t.Type \"" + effect->GetName() + "\"");
  lines.push_back("\t.Duration " + std::to_string(effect->GetFrames()));
  if (const CCutEffectParams* params = effect->GetParams()) {
    lines.push_back("\t.Fade " + std::to_string(params->fade ? 1 : 0));
    const std::string direction = effect->GetDirectionText();
    if (!direction.empty()) lines.push_back("\t.Direction \"" + direction + "\"");
  }
  lines.push_back("End With");
  return lines;
}

// ---- the store of the channel manager ----

namespace {
// Null when the channel's transitions are of another class; the callers then return an empty name
// or do nothing.
CChannelCutTransitions* CutsOf(CFrameBuffer& channel) {
  return dynamic_cast<CChannelCutTransitions*>(channel.GetCutTransitions());
}
}  // namespace

void CCutEffectStore::SetCutEffect(CFrameBuffer& channel, bool out, const std::string& name) {
  if (out) channel.SetCutEffectOut(name);
  else channel.SetCutEffectIn(name);
}

std::string CCutEffectStore::GetCutEffectName(CFrameBuffer& channel, bool out) {
  CChannelCutTransitions* cuts = CutsOf(channel);
  return cuts ? cuts->GetDefaultName(out) : std::string();
}

void CCutEffectStore::ReadParameters(CFrameBuffer& channel, bool out, HKEY key, const std::string& prefix) {
  CChannelCutTransitions* cuts = CutsOf(channel);
  // One Serialize call handles both directions: true reads the parameters from the key, false
  // writes them. An empty slot is passed over.
  if (CCutEffect* effect = cuts ? cuts->GetDefault(out) : nullptr) effect->Serialize(true, key, prefix);
}

void CCutEffectStore::WriteParameters(CFrameBuffer& channel, bool out, HKEY key, const std::string& prefix) {
  CChannelCutTransitions* cuts = CutsOf(channel);
  if (CCutEffect* effect = cuts ? cuts->GetDefault(out) : nullptr) effect->Serialize(false, key, prefix);
}

}  // namespace kesto
