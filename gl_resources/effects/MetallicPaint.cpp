/*
 * Draws elements with a shared shader program and a shared 3D noise texture, and generates the
 * noise on the CPU. NoiseVolume fills a repeating random lattice, interpolates it into texels and
 * uploads them. Initialize creates the texture and the program under g_paintLock when they are
 * absent, then counts this paint as a user of both. BeginRender installs the program, its settings
 * and the noise on unit 3, and EndRender undoes that if m_installed is set. Settings have a lock
 * of their own, so a dialog can write them while another thread draws.
 */
#include "gl_resources/effects/MetallicPaint.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Archive.h"
#include "gl_resources/contexts/ContextServices.h"
#include "scene/Primitive.h"

namespace kesto::gl {

namespace {

// Cubic convolution of four values p-1, p0, p1, p2 at fraction t (Keys kernel, a = -1).
float Weight(float d) {
  d = std::fabs(d);
  // At a distance of 0.5 this gives 0.625 and at 1.5 the next branch gives -0.125; at 1 and 2 both
  // branches reach 0, so the curve has no jumps.
  if (d < 1.0f) return d * d * d - 2.0f * d * d + 1.0f;
  if (d < 2.0f) return -d * d * d + 5.0f * d * d - 8.0f * d + 4.0f;
  return 0.0f;
}

// At t = 0 the weights are 0, 1, 0, 0, so lattice points keep their exact value. The negative
// outer weights can overshoot: 0, 1, 1, 0 at t = 0.5 gives 1.25, which is why Sample clamps.
float Cubic(const float p[4], float t) {
  return p[0] * Weight(t + 1.0f) + p[1] * Weight(t) + p[2] * Weight(1.0f - t) + p[3] * Weight(2.0f - t);
}

std::atomic<bool> g_modeLogged{false};

// One texture and one program serve every paint; read or replace both under g_paintLock.
GLuint g_noiseTexture = 0;
CGLSLProgram* g_paintProgram = nullptr;
std::mutex g_paintLock;

// Takes g_paintLock, which is not recursive, so it must not be run by a thread already holding it.
// Zeroing the name lets a later Initialize create the texture again.
SharedEffectResources g_textureShared([] {
  std::lock_guard lock(g_paintLock);
  if (g_noiseTexture) glDeleteTextures(1, &g_noiseTexture);
  g_noiseTexture = 0;
});
SharedEffectResources g_programShared([] {
  std::lock_guard lock(g_paintLock);
  if (g_paintProgram) g_paintProgram->Release();
  g_paintProgram = nullptr;
});

bool Selecting() {
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  return mode == GL_SELECT;
}

void ActiveUnit(GLenum unit) {
  if (auto active = GLExtensions().Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")) active(unit);
}

// A shader that fails to load is released here because the program has not been given it yet.
bool AttachFile(CGLSLProgram* program, CGLSLShader* shader, const char* file) {
  if (!shader->LoadFile(file)) {
    shader->Release();
    return false;
  }
  return program->Attach(shader);
}

}  // namespace

// ---- NoiseVolume ----

void NoiseVolume::Init(int nx, int ny, int nz, uint32_t seed) {
  // Lattice wraps by bit mask, which works for powers of two alone: 32 & 31 is 0, while 48 & 47 is
  // 32 and is refused.
  auto powerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
  if (!powerOfTwo(nx) || !powerOfTwo(ny) || !powerOfTwo(nz) || int64_t(nx) * ny * nz > (1 << 24)) {
    // An empty lattice marks the failure: Lattice and Sample then return 0 and Upload returns
    // false.
    m_nx = m_ny = m_nz = 0;
    m_lattice.clear();
    return;
  }
  m_nx = nx;
  m_ny = ny;
  m_nz = nz;
  std::minstd_rand generator(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  m_lattice.resize(size_t(nx) * ny * nz);
  for (float& value : m_lattice) value = uniform(generator);
}

float NoiseVolume::Lattice(int i, int j, int k) const {
  if (m_lattice.empty()) return 0.0f;
  // The mask wraps negative indices too: with 32 cells, -1 becomes 31 and 32 becomes 0. x varies
  // fastest, then y, then z.
  return m_lattice[size_t((i & (m_nx - 1)) + m_nx * ((j & (m_ny - 1)) + m_ny * (k & (m_nz - 1))))];
}

float NoiseVolume::Sample(float x, float y, float z) const {
  if (m_lattice.empty()) return 0.0f;
  // Floor, not a cast, keeps the fraction in range below zero: -0.5 gives cell -1 and fraction
  // 0.5.
  const int ix = int(std::floor(x)), iy = int(std::floor(y)), iz = int(std::floor(z));
  const float fx = x - float(ix), fy = y - float(iy), fz = z - float(iz);
  // Reduces the 4 x 4 x 4 neighbourhood one axis at a time: 16 cubics along x, 4 along y and 1
  // along z.
  float alongZ[4];
  for (int dz = -1; dz <= 2; ++dz) {
    float alongY[4];
    for (int dy = -1; dy <= 2; ++dy) {
      float row[4];
      for (int dx = -1; dx <= 2; ++dx) row[dx + 1] = Lattice(ix + dx, iy + dy, iz + dz);
      alongY[dy + 1] = Cubic(row, fx);
    }
    alongZ[dz + 1] = Cubic(alongY, fy);
  }
  return std::clamp(Cubic(alongZ, fz), -1.0f, 1.0f);
}

std::vector<float> NoiseVolume::Build(const NoiseVolume& noise, int w, int h, int d, float scale, float amplitude,
                                      int mode) {
  std::vector<float> texels;
  if (mode != 0 && mode != 1 && mode != 3) {
    // Told once, not once per texel.
    if (!g_modeLogged.exchange(true)) WriteLog("Noise mode not supported", "Effects", 1);
    return texels;
  }
  // An empty result is how Upload learns of refused arguments; a zero scale would divide by zero
  // below.
  if (w <= 0 || h <= 0 || d <= 0 || scale == 0.0f || int64_t(w) * h * d > (1 << 24)) return texels;
  texels.reserve(size_t(w) * h * d * 3);
  for (int k = 0; k < d; ++k)
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        // At scale 1 texels 0, 1, 2 fall at -0.5, 0.5, 1.5, midway between lattice points.
        const float x = float(i) / scale - 0.5f, y = float(j) / scale - 0.5f, z = float(k) / scale - 0.5f;
        if (mode == 3) {
          // The cast truncates towards zero, so -0.5 and 0.5 both pick lattice point 0.
          const int tx = int(x), ty = int(y), tz = int(z);
          texels.push_back(noise.Lattice(tx, ty, tz) * amplitude);
          texels.push_back(noise.Lattice(tx, -ty, tz) * amplitude);
          texels.push_back(noise.Lattice(tx, ty, -tz) * amplitude);
          continue;
        }
        // The three channels come from one lattice, with y mirrored for the second and z for the
        // third. The amplitude has no effect in these modes.
        float v[3] = {noise.Sample(x, y, z), noise.Sample(x, -y, z), noise.Sample(x, y, -z)};
        for (float value : v) texels.push_back(mode == 1 ? std::fabs(value) : value);
      }
  return texels;
}

bool NoiseVolume::Upload(int w, int h, int d, float scale, float amplitude, int mode) {
  if (m_lattice.empty()) return false;
  const std::vector<float> texels = Build(*this, w, h, d, scale, amplitude, mode);
  if (texels.empty()) return false;
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Signed floating-point RGB stands for the signed format of the old texture-shader extension.
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB16F, w, h, d, 0, GL_RGB, GL_FLOAT, texels.data());
  return glGetError() == GL_NO_ERROR;
}

// ---- CMetallicPaint ----

CMetallicPaint::CMetallicPaint(CPrimitive* owner) : m_textureUse(g_textureShared), m_programUse(g_programShared) {
  m_strName = "Metallic Paint";
  m_nKind = kKind;
  m_pOwner = m_pTarget = owner;
}

CMetallicPaint::~CMetallicPaint() {
  // The owner's pointer is cleared here, before the m_programUse member is destroyed. Counted
  // tells whether this paint got through Initialize and so set that pointer.
  if (m_pOwner && m_programUse.Counted()) m_pOwner->shaderProgram = nullptr;
}

// Copies all seven values under one lock, so a drawn frame cannot mix old and new settings.
MetallicPaintSettings CMetallicPaint::Settings() const {
  std::lock_guard lock(m_settingsLock);
  MetallicPaintSettings s;
  std::copy(m_fSpecular, m_fSpecular + 3, s.specular);
  s.speckleScale = m_fSpeckleScale;
  s.fleckLocality = m_fFleckLocality;
  s.coatSmoothness = m_fCoatSmoothness;
  s.coatShininess = m_fCoatShininess;
  return s;
}

void CMetallicPaint::SetSettings(const MetallicPaintSettings& s) {
  std::lock_guard lock(m_settingsLock);
  std::copy(s.specular, s.specular + 3, m_fSpecular);
  m_fSpeckleScale = s.speckleScale;
  m_fFleckLocality = s.fleckLocality;
  m_fCoatSmoothness = s.coatSmoothness;
  m_fCoatShininess = s.coatShininess;
}

unsigned CMetallicPaint::NoiseTexture() {
  std::lock_guard lock(g_paintLock);
  return g_noiseTexture;
}

int CMetallicPaint::NoiseUsers() { return g_textureShared.Users(); }

bool CMetallicPaint::Initialize() {
  std::lock_guard lock(g_paintLock);
  if (!g_noiseTexture) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return false;
    glBindTexture(GL_TEXTURE_3D, name);
    // Just level 0 is uploaded, and the default minifying filter would need mipmaps to sample the
    // texture.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    NoiseVolume noise;
    noise.Init(32, 32, 32);
    // At scale 1, 64 texels span the 32-cell lattice exactly twice, so the texture repeats without
    // a seam.
    noise.Upload(64, 64, 64, 1.0f, 1.0f, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    g_noiseTexture = name;
  }
  if (!g_paintProgram) {
    auto* program = new CGLSLProgram();
    program->SetName("Metallic Paint");
    // The chain stops at the first failure, so Build runs only with both shaders attached.
    bool ok = program->IsValid() && AttachFile(program, new CGLSLFragmentShader(), "Shaders\\MetalPaint.frag") &&
              AttachFile(program, new CGLSLVertexShader(), "Shaders\\MetalPaint.vert") && program->Build();
    if (!ok) {
      program->Release();
      return false;
    }
    g_paintProgram = program;
  }
  if (m_pOwner) m_pOwner->shaderProgram = g_paintProgram;
  // Counted last, so a failed call registers no use.
  m_textureUse.Count();
  m_programUse.Count();
  return true;
}

void CMetallicPaint::BeginRender() {
  CGLSLProgram* program = nullptr;
  GLuint texture = 0;
  {
    std::lock_guard lock(g_paintLock);
    program = g_paintProgram;
    texture = g_noiseTexture;
  }
  // Selection mode produces no pixels, so the program stays out and m_installed remains false for
  // EndRender.
  if (!program || Selecting()) return;
  program->Use(true);
  m_installed = true;
  auto floats = [&](const char* name, const float* values, int count) {
    if (CGLSLUniform* uniform = program->GetUniform(name)) uniform->SetFloats(values, count);
  };
  auto sampler = [&](const char* name, int unit) {
    if (CGLSLUniform* uniform = program->GetUniform(name)) uniform->SetInts(&unit, 1);
  };
  const MetallicPaintSettings settings = Settings();
  floats("specularColor", settings.specular, 3);
  // These three are inverted for the shader: the defaults 21, 95 and 4 arrive as 4, 5 and 21.
  const float speckleScale = 25.0f - settings.speckleScale, smoothness = 100.0f - settings.coatSmoothness,
              shininess = 25.0f - settings.coatShininess;
  floats("speckleScale", &speckleScale, 1);
  floats("fleck_locality", &settings.fleckLocality, 1);
  floats("clearcoat_smoothness", &smoothness, 1);
  floats("clearcoat_shininess", &shininess, 1);
  sampler("texMap1", 1);
  sampler("texMap2", 2);
  sampler("noiseMap", 3);
  ActiveUnit(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_3D, texture);
  glEnable(GL_TEXTURE_3D);
  // Unit 0 is selected again so that later texture calls do not land on the noise unit.
  ActiveUnit(GL_TEXTURE0);
}

void CMetallicPaint::EndRender() {
  if (!m_installed) return;
  m_installed = false;
  std::lock_guard lock(g_paintLock);
  if (g_paintProgram) g_paintProgram->Use(false);
  ActiveUnit(GL_TEXTURE3);
  glDisable(GL_TEXTURE_3D);
  ActiveUnit(GL_TEXTURE0);
}

void CMetallicPaint::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    std::lock_guard lock(m_settingsLock);
    // The reading branch must keep this order; the version comes first so it can be checked before
    // anything else is read.
    ar << int32_t(kRecordVersion) << m_fSpecular[0] << m_fSpecular[1] << m_fSpecular[2] << m_fSpeckleScale
       << m_fFleckLocality << m_fCoatSmoothness << m_fCoatShininess;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "metallic paint record version");
  // Read into a local value, so a refused version leaves the current settings untouched.
  MetallicPaintSettings read;
  ar >> read.specular[0] >> read.specular[1] >> read.specular[2] >> read.speckleScale >> read.fleckLocality >>
      read.coatSmoothness >> read.coatShininess;
  SetSettings(read);
  // Loading may create the texture and program, so it needs a current GL context.
  Initialize();
}

void RegisterMetallicPaintKind() {
  RegisterObjectEffectKind(CMetallicPaint::kKind, [](CPrimitive* owner) -> CObjectEffect* { return new CMetallicPaint(owner); });
}

}  // namespace kesto::gl
