/*
 * Tints an image or movie element with a GLSL program shared by these effects and a curve that
 * each effect keeps in its own 1D texture. Initialize builds the program when there is none and
 * allocates the texture. BeginRender then looks up the element's colour, rebuilds the curve if the
 * colour changed and installs texture, program and uniforms, and EndRender removes them after the
 * draw. g_shiftLock guards the shared program pointer, while the biases have a lock per effect.
 * The GL calls need a current context.
 */
#include "gl_resources/effects/ColorShiftShader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Archive.h"
#include "scene/Primitive.h"
#include "scene/Spline.h"

namespace kesto::gl {

namespace {

std::atomic<ImageColourLookup> g_colourLookup{nullptr};
CGLSLProgram* g_shiftProgram = nullptr;
std::mutex g_shiftLock;

SharedEffectResources g_shiftShared([] {
  std::lock_guard lock(g_shiftLock);
  if (g_shiftProgram) g_shiftProgram->Release();
  // Nulling the pointer makes the next Initialize build the program afresh.
  g_shiftProgram = nullptr;
});

bool IsImageOrMovie(const CPrimitive* element) {
  return element && (element->GetTypeId() == Type2DObject || element->GetTypeId() == TypeMovie);
}

bool ColourOf(CPrimitive* element, float rgb[3]) {
  ImageColourLookup lookup = g_colourLookup.load();
  return lookup && IsImageOrMovie(element) && lookup(element, rgb);
}

// A shader that fails to load is released and not attached. The false result ends the && chain in
// Initialize, so a shader later in the chain is not even created.
bool AttachFile(CGLSLProgram* program, CGLSLShader* shader, const char* file) {
  if (!shader->LoadFile(file)) {
    shader->Release();
    return false;
  }
  return program->Attach(shader);
}

void ActiveUnit(GLenum unit) {
  if (auto active = GLExtensions().Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")) active(unit);
}

// In GL_SELECT mode drawing produces hit records instead of pixels, so BeginRender leaves the
// shader out.
bool Selecting() {
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  return mode == GL_SELECT;
}

int Trunc(double v) { return int(v); }

}  // namespace

void SetImageColourLookup(ImageColourLookup lookup) { g_colourLookup.store(lookup); }

// Takes components of 0 to 255 and works on a scale of 240, where a sixth of the hue circle is 40.
// For (255, 128, 0) lightness is 120, saturation is 240 and dg is 20, so the hue is 40 - 20 = 20.
HueSatLum ColourToHsl(int r, int g, int b) {
  HueSatLum out;
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  out.lightness = Trunc((mx + mn) * 240.0 / 510.0 + 0.5);
  // Greys have no hue and get a fixed 160. Returning here also keeps a zero span out of the
  // divisions below.
  if (mx == mn) {
    out.hue = 160;
    out.saturation = 0;
    return out;
  }
  const double span = mx - mn;
  out.saturation = out.lightness <= 120 ? Trunc(span * 240.0 / (mx + mn) + 0.5) : Trunc(span * 240.0 / (510.0 - mx - mn) + 0.5);
  const int dr = Trunc((mx - r) * 40.0 / span + 0.5), dg = Trunc((mx - g) * 40.0 / span + 0.5),
            db = Trunc((mx - b) * 40.0 / span + 0.5);
  if (r == mx) {
    out.hue = g < b ? 200 + db : 40 - dg;
    // Red with a trace of blue can round up to the full circle: (255, 0, 1) gives db 40 and hue
    // 240, which is the same as 0.
    if (out.hue == 240) out.hue = 0;
  } else if (g == mx) {
    out.hue = b < r ? 40 + dr : 120 - db;
  } else {
    out.hue = r < g ? 120 + dg : 200 - dr;
  }
  return out;
}

CColorShiftShader::CColorShiftShader(CPrimitive* owner) : m_use(g_shiftShared) {
  m_strName = "Color Shift";
  m_nKind = kKind;
  m_pOwner = m_pTarget = owner;
}

CColorShiftShader::~CColorShiftShader() {
  if (m_nCurveTexture) glDeleteTextures(1, &m_nCurveTexture);
  // m_pOwner is not owned and is written through here, so it must outlive a counted effect.
  if (m_pOwner && m_use.Counted()) m_pOwner->shaderProgram = nullptr;
}

void CColorShiftShader::SetBiases(int32_t saturation, int32_t luminance) {
  // One lock covers both values, so a reader on another thread cannot pair a new saturation with
  // an old luminance.
  std::lock_guard lock(m_biasLock);
  m_nSaturationBias = saturation;
  m_nLuminanceBias = luminance;
}

void CColorShiftShader::GetBiases(int32_t* saturation, int32_t* luminance) const {
  std::lock_guard lock(m_biasLock);
  *saturation = m_nSaturationBias;
  *luminance = m_nLuminanceBias;
}

bool CColorShiftShader::Initialize() {
  if (!IsImageOrMovie(m_pTarget)) return false;
  {
    // Building under the lock keeps two effects that start together from each creating a program.
    std::lock_guard lock(g_shiftLock);
    if (!g_shiftProgram) {
      auto* program = new CGLSLProgram();
      program->SetName("Color Shift");
      const bool ok = program->IsValid() && AttachFile(program, new CGLSLFragmentShader(), "Shaders\\TintShift.frag") &&
                      AttachFile(program, new CGLSLVertexShader(), "Shaders\\TintShift.vert") && program->Build();
      if (!ok) {
        program->Release();
        return false;
      }
      g_shiftProgram = program;
    }
    if (m_pOwner) m_pOwner->shaderProgram = g_shiftProgram;
  }
  if (!m_nCurveTexture) {
    glGenTextures(1, &m_nCurveTexture);
    if (!m_nCurveTexture) return false;
  }
  m_use.Count();
  glBindTexture(GL_TEXTURE_1D, m_nCurveTexture);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  // The default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete and could not be sampled.
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Null data reserves storage with undefined contents, so BuildCurve has to run before the
  // texture is of use.
  glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE, kCurveSize, 0, GL_LUMINANCE, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_1D, 0);
  return true;
}

// Lightness 120 gives d 0.5, which puts both middle points on the straight line from (0, 0) to (1,
// 1); lighter colours raise them and darker ones lower them. Without a texture the samples are
// still kept in m_curve.
void CColorShiftShader::BuildCurve(float red, float green, float blue) {
  const HueSatLum hsl = ColourToHsl(Trunc(red * 255.0f), Trunc(green * 255.0f), Trunc(blue * 255.0f));
  const double d = hsl.lightness / 240.0;
  const CSpline curve({0, 0}, {1, 1}, {0.5, d}, {0.5, d});
  for (int i = 0; i < kCurveSize - 1; ++i) m_curve[size_t(i)] = float(curve.ValueAtX(i / 256.0));
  m_curve[kCurveSize - 1] = 1.0f;
  if (!m_nCurveTexture) return;
  glBindTexture(GL_TEXTURE_1D, m_nCurveTexture);
  glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kCurveSize, GL_LUMINANCE, GL_FLOAT, m_curve.data());
  glBindTexture(GL_TEXTURE_1D, 0);
}

void CColorShiftShader::BeginRender() {
  CGLSLProgram* program = nullptr;
  {
    std::lock_guard lock(g_shiftLock);
    program = g_shiftProgram;
  }
  // White is the fallback, because ColourOf can leave the array untouched and its result is not
  // checked.
  float rgb[3] = {1, 1, 1};
  if (!program || !IsImageOrMovie(m_pTarget) || Selecting()) return;
  ColourOf(m_pTarget, rgb);
  if (rgb[0] != m_fCurveColor[0] || rgb[1] != m_fCurveColor[1] || rgb[2] != m_fCurveColor[2]) {
    std::copy(rgb, rgb + 3, m_fCurveColor);
    BuildCurve(rgb[0], rgb[1], rgb[2]);
  }
  ActiveUnit(GL_TEXTURE1);
  glEnable(GL_TEXTURE_1D);
  glBindTexture(GL_TEXTURE_1D, m_nCurveTexture);
  ActiveUnit(GL_TEXTURE0);
  const HueSatLum hsl = ColourToHsl(Trunc(rgb[0] * 255.0f), Trunc(rgb[1] * 255.0f), Trunc(rgb[2] * 255.0f));
  int32_t satBias = 0, lumBias = 0;
  GetBiases(&satBias, &lumBias);
  // Biases are added and then floored at 0: saturation 100 with a bias of -130 becomes 0.
  m_lastUniforms = {hsl.hue, std::max(0, hsl.saturation + satBias), std::max(0, hsl.lightness + lumBias)};
  // The program must be in use before its uniforms are set. Names the program lacks are skipped,
  // and "lookup" is 1 because the curve is bound to texture unit 1.
  m_installed = program->Use(true);
  auto setInt = [&](const char* name, int value) {
    if (CGLSLUniform* uniform = program->GetUniform(name)) uniform->SetInts(&value, 1);
  };
  setInt("Sat", m_lastUniforms.saturation);
  setInt("Hue", m_lastUniforms.hue);
  setInt("Lum", m_lastUniforms.lightness);
  setInt("lookup", 1);
}

void CColorShiftShader::EndRender() {
  {
    std::lock_guard lock(g_shiftLock);
    if (g_shiftProgram && m_installed) g_shiftProgram->Use(false);
  }
  // When BeginRender returned early nothing was installed, so the texture state is left alone.
  if (!m_installed) return;
  m_installed = false;
  ActiveUnit(GL_TEXTURE1);
  glDisable(GL_TEXTURE_1D);
  ActiveUnit(GL_TEXTURE0);
}

void CColorShiftShader::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    int32_t sat = 0, lum = 0;
    GetBiases(&sat, &lum);
    ar << int32_t(kRecordVersion) << m_fCurveColor[0] << m_fCurveColor[1] << m_fCurveColor[2] << sat << lum;
    return;
  }
  int32_t version = 0, sat = 0, lum = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "colour shift record version");
  ar >> m_fCurveColor[0] >> m_fCurveColor[1] >> m_fCurveColor[2] >> sat >> lum;
  // Initialize comes before BuildCurve because the curve is uploaded only once a texture exists.
  // Restoring the saved colour spares BeginRender a rebuild while the element still has it.
  SetBiases(sat, lum);
  Initialize();
  BuildCurve(m_fCurveColor[0], m_fCurveColor[1], m_fCurveColor[2]);
}

void RegisterColorShiftKind() {
  RegisterObjectEffectKind(CColorShiftShader::kKind,
                           [](CPrimitive* owner) -> CObjectEffect* { return new CColorShiftShader(owner); });
}

}  // namespace kesto::gl
