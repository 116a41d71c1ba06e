/*
 * Keeps a table of effect factories by kind id and handles adding effects to scene elements and
 * removing them. Modules register their factories first; the scene then reaches the table through
 * the installed creator, which looks the kind up at each call. Adding and removing both hold a
 * borrowed context, since effects own GPU objects. Two further helpers read an owner's effect key
 * track and decide whether another shader effect may join an element.
 */
#include "gl_resources/effects/ObjectEffects.h"

#include <array>
#include <atomic>

#include "gl_resources/effects/KeyedObjectEffect.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "gl_resources/textures/PoolServices.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"

namespace kesto::gl {

namespace {

// Indexed directly by kind, so slot 0 stays empty. The entries are atomic, so a factory can be
// replaced while another thread creates an effect.
std::array<std::atomic<ObjectEffectFactory>, 11> g_factories{};

}  // namespace

std::vector<std::pair<int32_t, double>> EffectTrackKeys(const CPrimitive* owner) {
  std::vector<std::pair<int32_t, double>> keys;
  const CNode* node = owner ? owner->GetNode() : nullptr;
  CNodeAnimation* animation = node ? node->GetActiveAnimation() : nullptr;
  CKeyTrack* track = animation ? animation->GetTrack(AoE) : nullptr;
  if (!track) return keys;
  for (const auto& [frame, key] : track->keys) keys.emplace_back(frame, key.value);
  return keys;
}

CGLSLProgram* FindShaderProgram(const CPrimitive* element) {
  if (!element) return nullptr;
  if (element->shaderProgram) return element->shaderProgram;
  // The nearest ancestor wins, because the walk stops at the first node whose primitive holds a
  // program.
  for (const CNode* node = element->GetNode() ? element->GetNode()->GetParent() : nullptr; node; node = node->GetParent())
    if (const CPrimitive* up = node->GetPrimitive(); up && up->shaderProgram) return up->shaderProgram;
  return nullptr;
}

std::string ShaderEffectRefusal(const CPrimitive* element, const std::string& effectName) {
  const CGLSLProgram* installed = FindShaderProgram(element);
  if (!installed) return {};
  if (installed->GetName() == effectName) return "Only one instance of this effect may be applied.";
  return "This effect is not compatible with " + installed->GetName();
}

void RegisterObjectEffectKind(int32_t kind, ObjectEffectFactory factory) {
  if (kind < 1 || kind > 10) return;
  g_factories[size_t(kind)].store(factory);
}

CObjectEffect* CreateObjectEffectOfKind(int32_t kind, CPrimitive* owner) {
  if (kind < 1 || kind > 10) return nullptr;
  ObjectEffectFactory factory = g_factories[size_t(kind)].load();
  return factory ? factory(owner) : nullptr;
}

void InstallObjectEffectCreator() { SetObjectEffectCreator(&CreateObjectEffectOfKind); }

CObjectEffect* AddObjectEffect(CPrimitive* element, std::unique_ptr<CObjectEffect> effect, bool initialize) {
  if (!element || !effect) return nullptr;
  BorrowedContext context;
  if (initialize && !effect->Initialize()) return nullptr;  // destroyed here, with the context current
  CObjectEffect* added = effect.get();
  element->AddObjectEffect(std::move(effect));
  return added;
}

bool RemoveObjectEffect(CPrimitive* element, CObjectEffect* effect) {
  if (!element || !effect) return false;
  std::unique_ptr<CObjectEffect> removed = element->RemoveObjectEffect(effect);
  if (!removed) return false;
  BorrowedContext context;
  // Destroyed explicitly here: `context` was declared after `removed`, so at the end of the scope
  // it would go first and leave the destructor without it.
  removed.reset();
  return true;
}

}  // namespace kesto::gl
