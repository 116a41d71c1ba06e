/*
 * Loads, compiles, links and uses GLSL programs through the ARB shader-object entry points, looked
 * up by name at each use. A shader gets its source from a file below the program's own folder and
 * is attached to a program; Build then compiles the attached shaders and links. A successful Link
 * rereads the active uniforms and attributes into lists, and GetUniform searches the uniform list
 * by name. An attached object's reference belongs to the program, which releases it on Detach or
 * Delete. Load and build failures are written to the log and shown to the user.
 */
#include "gl_resources/shaders/GLSLProgram.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Prompt.h"

namespace {

// The result is null when the entry point is not available, so callers test it before the call.
template <class Fn>
Fn ShaderEntry(const char* name) {
  return GLExtensions().Get<Fn>(name);
}

// glGetError also clears the flag it returns, and errors stay pending until read. The answer
// therefore speaks for one call only if ClearGLErrors ran just before it.
bool NoGLError() { return glGetError() == GL_NO_ERROR; }

void ClearGLErrors() {
  // The limit of 16 ends the loop even if glGetError keeps reporting an error, as it may without a
  // current context.
  for (int n = 0; n < 16 && glGetError() != GL_NO_ERROR; ++n) {
  }
}

}  // namespace

namespace kesto::gl {

// Cuts the executable's path after its last slash: /opt/tool/bin/app gives /opt/tool/bin/. The
// slash is kept so that a relative name can be appended directly. If the link cannot be read, the
// current directory serves.
std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return "./";
  // readlink does not end the text with a zero, so the string is built from the returned length.
  std::string full(path, size_t(length));
  const size_t slash = full.rfind('/');
  return slash == std::string::npos ? "./" : full.substr(0, slash + 1);
}

// Turns a name such as Shaders\RemovePremult.frag into a full path with forward slashes. An empty
// result means refusal: the name must be relative, start with the Shaders folder, name something
// in it, and hold no colon and no empty, "." or ".." part.
std::string ShaderPath(const char* relativePath) {
  if (!relativePath || !*relativePath) return "";
  std::string name(relativePath);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.front() == '/' || name.find(':') != std::string::npos) return "";
  std::vector<std::string> parts;
  size_t start = 0;
  // The test is <= so that a trailing slash yields an empty last part, which is refused below:
  // "Shaders/" splits into "Shaders" and "". After the last part start is size + 1 and the loop
  // ends.
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  if (parts.size() < 2 || parts.front() != "Shaders") return "";
  for (const std::string& part : parts)
    if (part.empty() || part == "." || part == "..") return "";
  return ProgramFolder() + name;
}

void ReportShaderProblem(const std::string& text) {
  WriteLog(text, "Effects", 1);
  kesto::AskUser(text, "Kesto", kesto::MB_OK | kesto::MB_ICONERROR);
}

}  // namespace kesto::gl

// ---- objects ----

CGLObject::~CGLObject() { CGLObject::Delete(); }

// Returns false when there is no handle, so a repeated call, such as the one from the base
// destructor after a derived Delete, does nothing.
bool CGLObject::Delete() {
  if (!IsValid()) return false;
  if (auto remove = ShaderEntry<PFNGLDELETEOBJECTARBPROC>("glDeleteObjectARB")) remove(m_handle);
  m_handle = 0;
  std::vector<CGLObject*> attached;
  // The list is emptied before the references are dropped, because Release may delete the objects
  // and m_attached must not keep pointers to them.
  attached.swap(m_attached);
  for (CGLObject* object : attached) object->Release();
  return true;
}

// On success the program takes over the caller's reference. On a GL error that reference is
// released, which may delete the object, so the caller must not touch it afterwards. A refusal
// before the GL call leaves the reference alone.
bool CGLObject::Attach(CGLObject* object) {
  auto attach = ShaderEntry<PFNGLATTACHOBJECTARBPROC>("glAttachObjectARB");
  if (!IsValid() || !object || !attach) return false;
  ClearGLErrors();
  attach(m_handle, object->GetHandle());
  if (!NoGLError()) {
    object->Release();
    return false;
  }
  m_attached.push_back(object);
  return true;
}

bool CGLObject::Detach(CGLObject* object) {
  auto detach = ShaderEntry<PFNGLDETACHOBJECTARBPROC>("glDetachObjectARB");
  if (!IsValid() || !object || !detach) return false;
  ClearGLErrors();
  detach(m_handle, object->GetHandle());
  if (!NoGLError()) return false;
  const auto removed = std::erase(m_attached, object);
  // Only an object found in the list is released, since only for those does this program hold a
  // reference.
  if (removed > 0) object->Release();
  return true;
}

bool CGLObject::GetInfoLog(std::vector<char>& buffer) {
  auto getLog = ShaderEntry<PFNGLGETINFOLOGARBPROC>("glGetInfoLogARB");
  GLint length = 0;
  if (!IsValid() || !getLog || !GetParameter(GL_OBJECT_INFO_LOG_LENGTH_ARB, GL_INT, &length) || length <= 0)
    return false;
  // One zeroed byte more than GL's length keeps the text terminated for the string version below.
  buffer.assign(size_t(length) + 1, 0);
  getLog(m_handle, length, nullptr, buffer.data());
  return NoGLError();
}

bool CGLObject::GetInfoLog(std::string& text) {
  std::vector<char> buffer;
  if (!GetInfoLog(buffer)) return false;
  text = buffer.data();
  return true;
}

int CGLObject::AddRef() { return ++m_refs; }

// The object may be gone when this returns; use only the returned count, not the pointer.
int CGLObject::Release() {
  const int count = --m_refs;
  if (count == 0) delete this;
  return count;
}

// The type selects the entry point and must fit what out points to: GL_INT writes a GLint,
// GL_FLOAT a GLfloat. Other types are refused.
bool CGLObject::GetParameter(unsigned name, unsigned type, void* out) {
  if (!IsValid() || !out) return false;
  ClearGLErrors();
  if (type == GL_INT) {
    auto get = ShaderEntry<PFNGLGETOBJECTPARAMETERIVARBPROC>("glGetObjectParameterivARB");
    if (!get) return false;
    get(m_handle, name, static_cast<GLint*>(out));
  } else if (type == GL_FLOAT) {
    auto get = ShaderEntry<PFNGLGETOBJECTPARAMETERFVARBPROC>("glGetObjectParameterfvARB");
    if (!get) return false;
    get(m_handle, name, static_cast<GLfloat*>(out));
  } else {
    return false;
  }
  return NoGLError();
}

// ---- program ----

CGLSLProgram::CGLSLProgram() : CGLObject(GL_PROGRAM_OBJECT_ARB, 0) {
  if (auto create = ShaderEntry<PFNGLCREATEPROGRAMOBJECTARBPROC>("glCreateProgramObjectARB")) {
    m_handle = create();
    MakeLists();
  }
}

// Names its own Delete so that the lists, which were given a pointer to this program, go before
// the GL object does.
CGLSLProgram::~CGLSLProgram() { CGLSLProgram::Delete(); }

// Both lists start empty; Link fills them.
void CGLSLProgram::MakeLists() {
  m_uniforms = std::make_unique<CGLSLUniforms>(this);
  m_attributes = std::make_unique<CGLSLAttributes>(this);
}

// Makes the GL object only if there is none yet, after Delete or when the constructor had no entry
// point. The attached shaders are not restored by this.
bool CGLSLProgram::Create() {
  if (m_handle == 0) {
    auto create = ShaderEntry<PFNGLCREATEPROGRAMOBJECTARBPROC>("glCreateProgramObjectARB");
    if (!create) return false;
    m_handle = create();
    MakeLists();
  }
  return IsValid();
}

bool CGLSLProgram::Delete() {
  m_uniforms.reset();
  m_attributes.reset();
  return CGLObject::Delete();
}

// Stops at the first shader that fails and reports its log, so later shaders are not compiled and
// nothing is linked. Attached objects that are not shaders are skipped.
bool CGLSLProgram::Build() {
  for (CGLObject* object : m_attached) {
    auto* shader = dynamic_cast<CGLSLShader*>(object);
    if (!shader || shader->Compile()) continue;
    std::string log;
    shader->GetInfoLog(log);
    kesto::gl::ReportShaderProblem(log.empty() ? "Shader compile failed" : log);
    return false;
  }
  if (Link()) return true;
  std::string log;
  GetInfoLog(log);
  kesto::gl::ReportShaderProblem(log.empty() ? "Shader link failed" : log);
  return false;
}

bool CGLSLProgram::Link() {
  auto link = ShaderEntry<PFNGLLINKPROGRAMARBPROC>("glLinkProgramARB");
  if (!IsValid() || !link) return false;
  ClearGLErrors();
  link(m_handle);
  glFinish();
  if (!NoGLError()) return false;
  // Some drivers report the status late; building happens once, never per frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  GLint status = 0;
  if (!GetParameter(GL_OBJECT_LINK_STATUS_ARB, GL_INT, &status) || status != 1) return false;
  // Locations are assigned by linking, so the lists are read only after it succeeded. A relink
  // replaces the variables, so pointers from an earlier GetUniform must be fetched again.
  if (m_uniforms) m_uniforms->Refresh();
  if (m_attributes) m_attributes->Refresh();
  return true;
}

// Passing false binds program 0, which ends shader use, and works without a handle of its own.
bool CGLSLProgram::Use(bool use) {
  m_inUse = use;
  if (use && !IsValid()) return false;
  auto useProgram = ShaderEntry<PFNGLUSEPROGRAMOBJECTARBPROC>("glUseProgramObjectARB");
  if (!useProgram) return false;
  ClearGLErrors();
  useProgram(use ? m_handle : 0);
  return NoGLError();
}

// Null before a successful Link, for an unknown name, and for a uniform the linker dropped because
// the shader does not use it.
CGLSLUniform* CGLSLProgram::GetUniform(const char* name) const {
  if (!m_uniforms || !name) return nullptr;
  return static_cast<CGLSLUniform*>(m_uniforms->FindByName(name));
}

// ---- shaders ----

CGLSLShader::CGLSLShader(unsigned shaderType) : CGLObject(GL_SHADER_OBJECT_ARB, shaderType) {
  if (auto create = ShaderEntry<PFNGLCREATESHADEROBJECTARBPROC>("glCreateShaderObjectARB"))
    m_handle = create(shaderType);
}

bool CGLSLShader::Create() {
  auto create = ShaderEntry<PFNGLCREATESHADEROBJECTARBPROC>("glCreateShaderObjectARB");
  if (!create) return false;
  if (m_handle == 0) m_handle = create(m_shaderType);
  return IsValid();
}

// Finds the size by seeking to the end, so the stream must be seekable; a size above
// kMaxShaderBytes is refused before any memory is taken.
bool CGLSLShader::LoadFromStream(std::FILE* file) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file);
  if (length < 0 || length > kMaxShaderBytes || std::fseek(file, 0, SEEK_SET) != 0) return false;
  // The extra zero byte ends the text for SetSource, which takes a C string; a zero byte inside
  // the file would cut the source there.
  std::vector<char> buffer(size_t(length) + 1, 0);
  if (std::fread(buffer.data(), 1, size_t(length), file) < size_t(length)) return false;
  return SetSource(buffer.data());
}

bool CGLSLShader::LoadFile(const char* relativePath) {
  const std::string path = kesto::gl::ShaderPath(relativePath);
  if (path.empty()) {
    kesto::gl::ReportShaderProblem(std::string("Shader name refused: ") + (relativePath ? relativePath : ""));
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    kesto::gl::ReportShaderProblem("Shader file " + path + " not found!");
    return false;
  }
  const bool loaded = LoadFromStream(file);
  std::fclose(file);
  // Without the shader extension the build fails quietly later; a file that cannot be read is reported.
  if (!loaded && IsValid()) kesto::gl::ReportShaderProblem("Shader file " + path + " could not be read");
  return loaded;
}

bool CGLSLShader::SetSource(const char* text) {
  auto source = ShaderEntry<PFNGLSHADERSOURCEARBPROC>("glShaderSourceARB");
  if (!IsValid() || !text || !source) return false;
  m_source = text;
  const GLcharARB* lines = m_source.c_str();
  // With a null length array GL reads the string up to its terminating zero.
  source(m_handle, 1, &lines, nullptr);
  glFinish();
  return true;
}

bool CGLSLShader::Compile() {
  auto compile = ShaderEntry<PFNGLCOMPILESHADERARBPROC>("glCompileShaderARB");
  if (!IsValid() || !compile) return false;
  ClearGLErrors();
  compile(m_handle);
  glFinish();
  if (!NoGLError()) return false;
  GLint status = 0;
  // A source with errors raises no GL error, only a failed compile status, so both have to be
  // checked.
  if (!GetParameter(GL_OBJECT_COMPILE_STATUS_ARB, GL_INT, &status)) return false;
  return status == 1;
}

CGLSLVertexShader::CGLSLVertexShader() : CGLSLShader(GL_VERTEX_SHADER_ARB) {}
CGLSLFragmentShader::CGLSLFragmentShader() : CGLSLShader(GL_FRAGMENT_SHADER_ARB) {}

// ---- variables ----

unsigned CGLVariable::ProgramHandle() const {
  return m_owner && m_owner->Program() ? m_owner->Program()->GetHandle() : 0;
}

std::vector<char>& CGLVariable::NameBuffer() const { return m_owner->NameBuffer(); }

// Reads the name into the buffer shared by the whole list, then looks up its location by that
// name. The buffer must already be sized, which RefreshWith does; an empty one fails. The members
// are set only after GL reported no error.
bool CGLSLUniform::Query(int activeIndex) {
  auto active = ShaderEntry<PFNGLGETACTIVEUNIFORMARBPROC>("glGetActiveUniformARB");
  auto location = ShaderEntry<PFNGLGETUNIFORMLOCATIONARBPROC>("glGetUniformLocationARB");
  std::vector<char>& names = NameBuffer();
  if (!active || !location || names.empty()) return false;
  ClearGLErrors();
  GLsizei length = 0;
  GLint size = 0;
  GLenum type = 0;
  active(ProgramHandle(), GLuint(activeIndex), GLsizei(names.size()), &length, &size, &type, names.data());
  const GLint where = location(ProgramHandle(), names.data());
  if (!NoGLError()) return false;
  m_name = names.data();
  m_type = type;
  m_location = where;
  return true;
}

bool CGLSLUniform::GetValue(float* out) {
  auto get = ShaderEntry<PFNGLGETUNIFORMFVARBPROC>("glGetUniformfvARB");
  const bool floats = m_type == GL_FLOAT || m_type == GL_FLOAT_VEC2_ARB || m_type == GL_FLOAT_VEC3_ARB ||
                      m_type == GL_FLOAT_VEC4_ARB;
  if (floats && get && out) {
    get(ProgramHandle(), m_location, out);
    ClearGLErrors();
  }
  return false;
}

// GL writes to the program in use, not to the one this uniform belongs to, so call Use(true) on
// the owner first.
bool CGLSLUniform::SetFloats(const float* values, int count) {
  if (!values) return false;
  static const char* const kNames[] = {"glUniform1fvARB", "glUniform2fvARB", "glUniform3fvARB", "glUniform4fvARB"};
  if (count < 1 || count > 4) return true;
  // The four entry points have the same signature, so one function type serves them all. count is
  // the number of components: 3 picks glUniform3fvARB, and the argument 1 sends a single vector.
  if (auto set = ShaderEntry<PFNGLUNIFORM1FVARBPROC>(kNames[count - 1])) set(m_location, 1, values);
  return true;
}

// Also the way to set a sampler, which takes the texture unit as a single integer.
bool CGLSLUniform::SetInts(const int* values, int count) {
  if (!values) return false;
  static const char* const kNames[] = {"glUniform1ivARB", "glUniform2ivARB", "glUniform3ivARB", "glUniform4ivARB"};
  if (count < 1 || count > 4) return true;
  if (auto set = ShaderEntry<PFNGLUNIFORM1IVARBPROC>(kNames[count - 1])) set(m_location, 1, values);
  return true;
}

bool CGLSLAttribute::Query(int activeIndex) {
  auto active = ShaderEntry<PFNGLGETACTIVEATTRIBARBPROC>("glGetActiveAttribARB");
  auto location = ShaderEntry<PFNGLGETATTRIBLOCATIONARBPROC>("glGetAttribLocationARB");
  std::vector<char>& names = NameBuffer();
  if (!active || !location || names.empty()) return false;
  ClearGLErrors();
  GLsizei length = 0;
  GLint size = 0;
  GLenum type = 0;
  active(ProgramHandle(), GLuint(activeIndex), GLsizei(names.size()), &length, &size, &type, names.data());
  if (!NoGLError()) return false;
  // The location is asked for only once the name was read without error, since the lookup goes by
  // that name.
  const GLint where = location(ProgramHandle(), names.data());
  if (!NoGLError()) return false;
  m_name = names.data();
  m_type = type;
  m_location = where;
  return true;
}

CGLVariable* CGLVariables::FindByName(const char* name) const {
  if (!name) return nullptr;
  // Compares the names one after another, so a caller that sets a uniform often does better to
  // keep the pointer until the next link. Empty slots, which Get can leave behind, are skipped.
  for (const auto& [index, variable] : m_variables)
    if (variable && variable->GetName() == name) return variable.get();
  return nullptr;
}

// An index without a variable gives null and adds an empty slot for it.
CGLVariable* CGLVariables::Get(int activeIndex) { return m_variables[activeIndex].get(); }

void CGLVariables::Set(int activeIndex, CGLVariable* variable) {
  std::unique_ptr<CGLVariable>& slot = m_variables[activeIndex];
  // Set takes ownership. Resetting a slot to the pointer it already holds would delete the
  // variable and keep the dead pointer.
  if (slot.get() == variable) return;
  slot.reset(variable);
}

// Rebuilds the list from the program's active variables, using the given parameter names for the
// count and the longest name. If the count cannot be read it stays 0, and the list ends up empty
// with a result of true.
bool CGLVariables::RefreshWith(unsigned countName, unsigned lengthName,
                               std::unique_ptr<CGLVariable> (*make)(CGLVariables*)) {
  if (!m_program) return false;
  GLint count = 0;
  GLint longest = 0;
  m_program->GetParameter(countName, GL_INT, &count);
  m_program->GetParameter(lengthName, GL_INT, &longest);
  // Must happen before the queries, which write into this buffer. A longest name of 12 needs 13
  // bytes; a buffer already larger is kept.
  if (m_names.size() < size_t(std::max(longest, 0)) + 1) m_names.assign(size_t(std::max(longest, 0)) + 1, 0);
  Clear();
  for (int index = 0; index < count; ++index) {
    std::unique_ptr<CGLVariable> variable = make(this);
    // The first failed query ends the loop; the variables read so far stay in the list.
    if (!variable->Query(index)) break;
    Set(index, variable.release());
  }
  std::fill(m_names.begin(), m_names.end(), 0);
  return true;
}

// Differs from the attribute list only in the two parameter names and in the type made; the lambda
// captures nothing, so it converts to the plain function pointer RefreshWith takes.
bool CGLSLUniforms::Refresh() {
  return RefreshWith(GL_OBJECT_ACTIVE_UNIFORMS_ARB, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB,
                     [](CGLVariables* owner) -> std::unique_ptr<CGLVariable> {
                       return std::make_unique<CGLSLUniform>(owner);
                     });
}

bool CGLSLAttributes::Refresh() {
  return RefreshWith(GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, GL_OBJECT_ACTIVE_ATTRIBUTE_MAX_LENGTH_ARB,
                     [](CGLVariables* owner) -> std::unique_ptr<CGLVariable> {
                       return std::make_unique<CGLSLAttribute>(owner);
                     });
}
