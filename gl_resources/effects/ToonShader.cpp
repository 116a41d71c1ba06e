/*
 * Shades elements in flat brightness bands with one GLSL program shared by the effects of this
 * kind. The first successful Initialize builds it; each success hands it to the owner and counts
 * the effect as a user. BeginRender and EndRender switch it on and off around the draw. g_toonLock
 * guards the shared pointer, and the callback held by g_toonShared releases the program and clears
 * the pointer, so a later Initialize can build it again.
 */
#include "gl_resources/effects/ToonShader.h"

#include <GL/gl.h>

#include <mutex>

#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Archive.h"
#include "scene/Primitive.h"

namespace kesto::gl {

namespace {

// gl_ClipVertex carries the eye-space position so that user clip planes still cut the element
// while this program replaces the fixed vertex stage.
constexpr const char* kToonVertex = R"glsl(
varying vec3 ePosition;
varying vec3 normal;
void main() {
  gl_Position = ftransform();
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  gl_ClipVertex = eye;
  ePosition = eye.xyz;
  normal = gl_NormalMatrix * gl_Normal;
}
)glsl";

constexpr const char* kToonFragment = R"glsl(
varying vec3 ePosition;
varying vec3 normal;
void main() {
  vec3 lightVector = gl_LightSource[0].position.xyz - ePosition;
  vec3 ambient = gl_LightModel.ambient.rgb * gl_FrontMaterial.ambient.rgb;
  vec3 diffuse = gl_FrontMaterial.diffuse.rgb;
  vec3 L = normalize(lightVector);
  vec3 N = normalize(normal);
  float k = clamp(dot(N, L), 0.0, 1.0);
  float band = 0.33;
  if (k > 0.95) band = 1.0;
  else if (k > 0.75) band = 0.75;
  else if (k > 0.5) band = 0.5;
  gl_FragColor = vec4(diffuse * band + ambient, gl_FrontMaterial.diffuse.a);
}
)glsl";

CGLSLProgram* g_toonProgram = nullptr;
std::mutex g_toonLock;

// The callback takes g_toonLock, which is not recursive, so it must not be triggered by a thread
// already holding that lock.
SharedEffectResources g_toonShared([] {
  std::lock_guard lock(g_toonLock);
  if (g_toonProgram) g_toonProgram->Release();
  g_toonProgram = nullptr;
});

bool AttachSource(CGLSLProgram* program, CGLSLShader* shader, const char* source) {
  if (!shader->SetSource(source)) {
    shader->Release();
    return false;
  }
  return program->Attach(shader);
}

bool Selecting() {
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  return mode == GL_SELECT;
}

}  // namespace

const char* CToonShader::VertexSource() { return kToonVertex; }
const char* CToonShader::FragmentSource() { return kToonFragment; }
int CToonShader::SharedUsers() { return g_toonShared.Users(); }

CToonShader::CToonShader(CPrimitive* owner) : m_use(g_toonShared) {
  m_strName = "Toon";
  m_nKind = kKind;
  m_pOwner = m_pTarget = owner;
}

CToonShader::~CToonShader() {
  // Members are destroyed after this body, so the owner loses its pointer before m_use goes.
  if (m_pOwner && m_use.Counted()) m_pOwner->shaderProgram = nullptr;
}

bool CToonShader::Initialize() {
  std::lock_guard lock(g_toonLock);
  if (!g_toonProgram) {
    auto* program = new CGLSLProgram();
    program->SetName("Toon");
    const bool ok = program->IsValid() && AttachSource(program, new CGLSLFragmentShader(), kToonFragment) &&
                    AttachSource(program, new CGLSLVertexShader(), kToonVertex) && program->Build();
    // On failure the shared pointer stays null and the effect uncounted, so another call may try
    // again.
    if (!ok) {
      program->Release();
      return false;
    }
    g_toonProgram = program;
  }
  if (m_pOwner) m_pOwner->shaderProgram = g_toonProgram;
  m_use.Count();
  return true;
}

void CToonShader::BeginRender() {
  std::lock_guard lock(g_toonLock);
  if (!g_toonProgram || Selecting()) return;
  m_installed = g_toonProgram->Use(true);
}

void CToonShader::EndRender() {
  std::lock_guard lock(g_toonLock);
  if (!g_toonProgram || !m_installed) return;
  g_toonProgram->Use(false);
  m_installed = false;
}

void CToonShader::Serialize(Archive& ar) {
  if (!ar.IsStoring()) Initialize();
}

void RegisterToonKind() {
  RegisterObjectEffectKind(CToonShader::kKind, [](CPrimitive* owner) -> CObjectEffect* { return new CToonShader(owner); });
}

}  // namespace kesto::gl
