/*
 * Fills the effect factory table by calling each effect module's own registration function. It
 * must run before effects are created by kind id, because a kind whose slot is still empty yields
 * null instead of an effect.
 */
#include "gl_resources/effects/ColorShiftShader.h"
#include "gl_resources/effects/Glow2DWnd.h"
#include "gl_resources/effects/EdgeRays.h"
#include "gl_resources/effects/GlowShader.h"
#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "gl_resources/effects/RefractionEffect.h"
#include "gl_resources/effects/SketchEffect.h"
#include "gl_resources/effects/ToonShader.h"

namespace kesto::gl {

void RegisterObjectShaderKinds() {
  RegisterGlowKind();
  RegisterEdgeBorderKind();
  RegisterMetallicPaintKind();
  RegisterEdgeRaysKind();
  RegisterToonKind();
  RegisterColorShiftKind();
  RegisterRefractionKind();
  RegisterSketchKinds();
  RegisterParticleKind();
}

}  // namespace kesto::gl
