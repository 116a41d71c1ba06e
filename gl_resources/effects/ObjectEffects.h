#pragma once
// How object effects are made and shared: the kinds register a factory under their kind id, the scene's
// element records make effects through the creator installed here, the properties window adds and
// removes them with the canvas context current, and each kind's shared GPU resources are counted so
// that only instances which counted themselves give them up.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CGLSLProgram;

namespace kesto {
class CObjectEffect;
class CPrimitive;
}  // namespace kesto

namespace kesto::gl {

using ObjectEffectFactory = CObjectEffect* (*)(CPrimitive* owner);

// Kinds 1 to 10; registering again replaces the factory, null removes it.
void RegisterObjectEffectKind(int32_t kind, ObjectEffectFactory factory);
// A new effect of the kind for the owner, not initialised; null for an unknown kind.
CObjectEffect* CreateObjectEffectOfKind(int32_t kind, CPrimitive* owner);
// Installs CreateObjectEffectOfKind as the scene's effect creator.
void InstallObjectEffectCreator();
// Registers the object shader kinds of this library (glow, ...).
void RegisterObjectShaderKinds();

// The properties window's add: with a context current (the canvas context borrowed when none is), the
// effect is initialised (unless `initialize` is false) and appended only when that succeeded. Returns
// the effect now in the element's list, or null.
CObjectEffect* AddObjectEffect(CPrimitive* element, std::unique_ptr<CObjectEffect> effect, bool initialize);
// Unlinks the effect and destroys it with a context current; false when it was not in the list.
bool RemoveObjectEffect(CPrimitive* element, CObjectEffect* effect);

// The shader program in the element's shader-program slot or, walking up its nodes, in an ancestor's;
// null without one.
CGLSLProgram* FindShaderProgram(const CPrimitive* element);
// The one-shader rule of the effects page before it adds a shader effect (metallic paint, toon,
// refraction, colour shift) named `effectName`: empty when it may be added, else the refusal text.
std::string ShaderEffectRefusal(const CPrimitive* element, const std::string& effectName);

// The GPU resources one kind shares between its instances (programs, textures, frame buffer objects).
// `release` runs, with the caller's context current, when the last counted user leaves.
class SharedEffectResources {
public:
  explicit SharedEffectResources(std::function<void()> release) : m_release(std::move(release)) {}
  int Users() const {
    std::lock_guard lock(m_lock);
    return m_users;
  }

private:
  friend class EffectResourceUse;
  void Join() {
    std::lock_guard lock(m_lock);
    ++m_users;
  }
  void Leave() {
    std::function<void()> release;
    {
      std::lock_guard lock(m_lock);
      if (--m_users > 0) return;
      m_users = 0;
      release = m_release;
    }
    if (release) release();
  }

  mutable std::mutex m_lock;
  int m_users = 0;
  std::function<void()> m_release;
};

// An instance's share of its kind's resources: counted once its Initialize succeeded, given back by its
// destructor only then (a failed Initialize takes nothing away from the live instances).
class EffectResourceUse {
public:
  explicit EffectResourceUse(SharedEffectResources& shared) : m_shared(shared) {}
  ~EffectResourceUse() {
    if (m_counted) m_shared.Leave();
  }
  EffectResourceUse(const EffectResourceUse&) = delete;
  EffectResourceUse& operator=(const EffectResourceUse&) = delete;
  void Count() {
    if (m_counted) return;
    m_counted = true;
    m_shared.Join();
  }
  bool Counted() const { return m_counted; }

private:
  SharedEffectResources& m_shared;
  bool m_counted = false;
};

}  // namespace kesto::gl
