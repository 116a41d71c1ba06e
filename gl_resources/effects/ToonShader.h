#pragma once
// The toon shader (kind 7): while an element under it draws, the built-in "Toon" program shades its
// front material in four flat bands lit by light 0. It has no settings.

#include <cstdint>

#include "gl_resources/effects/ObjectEffects.h"
#include "scene/ObjectEffect.h"

namespace kesto::gl {

class CToonShader : public CObjectEffect {
public:
  static constexpr int32_t kKind = 7;

  explicit CToonShader(CPrimitive* owner);
  ~CToonShader() override;

  bool Initialize() override;
  void BeginRender() override;
  void EndRender() override;
  // The record has no body; reading builds the program.
  void Serialize(Archive& ar) override;
  void UpdateKeyFrames(bool) override {}

  // The built-in sources.
  static const char* VertexSource();
  static const char* FragmentSource();
  // Toon effects whose Initialize succeeded and that are still alive.
  static int SharedUsers();

private:
  EffectResourceUse m_use;
  bool m_installed = false;
};

// The toon dialog: it only tells that there is nothing to set.
struct CToonDlg {
  static constexpr int kDialogId = 10024;
  static constexpr const char* kText = "No Parameters";
};

void RegisterToonKind();

}  // namespace kesto::gl
