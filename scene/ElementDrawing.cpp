// What the element base does around an element's drawing: opacity through the node tree, stencil mask
// levels, and the object-effect hooks of the element and its ancestors.
#include "scene/Node.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

bool KeepsTopBit(CPrimitive& e) {
  INodeChannel* channel = e.GetFrameBuffer();
  return channel && channel->KeepsTopStencilBit();
}

enum class Hook { Begin, End, Prepare, Finish };

void RunEffects(CPrimitive& self, CNode* n, Hook hook) {
  if (!n) return;
  FrameValuesRef values = n->GetFrameValues(self.GetCurrentFrame(), self.GetCurrentField(), false);
  const bool invisible = values && values[Transparency] == 100.0;
  if (hook == Hook::Begin || hook == Hook::End) {
    if (!values || invisible) return;
  } else if (invisible) {
    return;
  }
  // Ancestors' effects apply to the element as well, outermost first.
  RunEffects(self, n->GetParent(), hook);
  CPrimitive* owner = n->GetPrimitive();
  if (!owner) return;
  for (int32_t i = 1; i <= owner->GetObjectEffectCount(); ++i) {
    CObjectEffect* effect = owner->GetObjectEffect(i);
    if (!effect) continue;
    if (effect->showOwner == 0) self.effectsDrawElement = false;
    effect->currentElement = &self;
    switch (hook) {
      case Hook::Begin: effect->Begin(); break;
      case Hook::End: effect->End(); break;
      case Hook::Prepare: effect->Prepare(); break;
      case Hook::Finish: effect->PostPass(); break;
    }
    effect->currentElement = effect->owner;
  }
}

}  // namespace

double CPrimitive::GetOpacity(CNode* n) {
  if (!n || !n->GetPrimitive()) return 1.0;
  CPrimitive* e = n->GetPrimitive();
  FrameValuesRef values = n->GetFrameValues(e->GetCurrentFrame(), e->GetCurrentField(), false);
  if (!values) return 1.0;
  return GetOpacity(n->GetParent()) * (100.0 - values[Transparency]) * 0.01;
}

bool CPrimitive::ToggleMaskLevel(int32_t level) {
  const int32_t top = KeepsTopBit(*this) ? 6 : 7;
  if (level < 0 || level > top) return false;
  const uint8_t bit = uint8_t(1u << level);
  if (level == 0 || maskBits == bit) maskBits = 0;
  else maskBits = bit;
  return true;
}

int32_t CPrimitive::GetStencilRef() {
  const int32_t top = KeepsTopBit(*this) ? 6 : 7;
  uint32_t ref = GetFlagG() && GetFlagI() ? 0u : (1u << top);
  if (maskBits != 0) ref |= (1u << (top - 1)) / maskBits;
  return int32_t(ref);
}

int32_t CPrimitive::GetStencilMask() { return GetStencilRef() | (KeepsTopBit(*this) ? 224 : 192); }

int32_t CPrimitive::GetMaskLevel() {
  int32_t level = KeepsTopBit(*this) ? 5 : 6;
  const auto ref = uint32_t(GetStencilRef());
  if (ref == 0) return level;
  for (uint32_t bit = 1; (ref & bit) == 0; bit <<= 1) --level;
  return level;
}

void CPrimitive::BeginEffects(CNode* n) { RunEffects(*this, n, Hook::Begin); }
void CPrimitive::EndEffects(CNode* n) { RunEffects(*this, n, Hook::End); }
void CPrimitive::PrepareEffects(CNode* n) { RunEffects(*this, n, Hook::Prepare); }
void CPrimitive::FinishEffects(CNode* n) { RunEffects(*this, n, Hook::Finish); }

}  // namespace kesto
