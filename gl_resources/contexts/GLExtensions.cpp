/*
 * Finds GL and WGL entry points and works out which features may be used. RunGLDiscovery makes a
 * temporary context current, copies the GL strings and calls LoadGLExtensions, which tests the
 * extension lists and sends the wanted names through Lookup into one process-wide table. The flags
 * and addresses stay in that table after the temporary context is gone. SetGLExtensionSource
 * changes where names and lists come from and has to run before a load, because it empties the
 * table.
 */
#include "gl_resources/contexts/GLExtensions.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "gl_resources/contexts/ContextServices.h"
#include "platform/Logger.h"
#include "platform/Prompt.h"
#include "render_device/ThreadDeviceState.h"

namespace {

GLExtensionTable g_table;
GLExtensionSource g_source;
bool g_discovered = false;
GLStrings g_strings;

kesto::PROC DefaultProc(const char* name) { return kesto::wglGetProcAddress(name); }
const char* DefaultGlExtensions() { return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)); }

// Records the name even when no address comes back, which is how WasLookedUp can tell a missing
// entry point from one never asked for. The name pointer is stored as it is, so its text must
// outlive the table.
kesto::PROC Lookup(const char* name) {
  kesto::PROC proc = (g_source.getProcAddress ? g_source.getProcAddress : DefaultProc)(name);
  g_table.entries.push_back({name, proc});
  return proc;
}

// Looks every name up; true when all were found.
bool LookupAll(std::initializer_list<const char*> names) {
  bool all = true;
  // Lookup stands left of && so that it still runs after an earlier miss; swapping the operands
  // would leave the remaining names out of the table.
  for (const char* name : names) all = Lookup(name) != nullptr && all;
  return all;
}

// Looks names up in order, stopping at the first one missing.
bool LookupUntilMissing(std::initializer_list<const char*> names) {
  // A miss at the third name adds three entries, the last one null, and leaves the later names
  // unrecorded.
  for (const char* name : names)
    if (!Lookup(name)) return false;
  return true;
}

// Builds 63 names: 25 written out, three groups of 12 made from suffix and count, and the two 4ub
// forms. With suffix "s" and n = 1 the first loop yields glVertexAttrib1sNV; the last loop, with
// "sv", yields glVertexAttribs1svNV.
std::vector<std::string> VertexProgramNames() {
  std::vector<std::string> names = {
      "glBindProgramNV", "glDeleteProgramsNV", "glExecuteProgramNV", "glGenProgramsNV",
      "glAreProgramsResidentNV", "glRequestResidentProgramsNV", "glGetProgramParameterfvNV",
      "glGetProgramParameterdvNV", "glGetProgramivNV", "glGetProgramStringNV", "glGetTrackMatrixivNV",
      "glGetVertexAttribdvNV", "glGetVertexAttribfvNV", "glGetVertexAttribivNV", "glGetVertexAttribPointervNV",
      "glIsProgramNV", "glLoadProgramNV", "glProgramParameter4fNV", "glProgramParameter4dNV",
      "glProgramParameter4dvNV", "glProgramParameter4fvNV", "glProgramParameters4dvNV",
      "glProgramParameters4fvNV", "glTrackMatrixNV", "glVertexAttribPointerNV"};
  for (const char* suffix : {"s", "f", "d"})
    for (int n = 1; n <= 4; ++n) names.push_back("glVertexAttrib" + std::to_string(n) + suffix + "NV");
  names.push_back("glVertexAttrib4ubNV");
  for (const char* suffix : {"sv", "fv", "dv"})
    for (int n = 1; n <= 4; ++n) names.push_back("glVertexAttrib" + std::to_string(n) + suffix + "NV");
  names.push_back("glVertexAttrib4ubvNV");
  for (const char* suffix : {"sv", "fv", "dv"})
    for (int n = 1; n <= 4; ++n) names.push_back("glVertexAttribs" + std::to_string(n) + suffix + "NV");
  return names;
}

// The table keeps the names' pointers, so generated names live for the run.
const std::vector<std::string>& StoredVertexProgramNames() {
  // Built once and not changed afterwards, so the c_str pointers taken from it stay valid; adding
  // to the vector later could move the strings.
  static const std::vector<std::string> names = VertexProgramNames();
  return names;
}

std::vector<std::string> ShaderObjectNames() {
  std::vector<std::string> names = {"glDeleteObjectARB", "glGetHandleARB", "glDetachObjectARB",
                                    "glCreateShaderObjectARB", "glShaderSourceARB", "glCompileShaderARB",
                                    "glCreateProgramObjectARB", "glAttachObjectARB", "glLinkProgramARB",
                                    "glUseProgramObjectARB", "glValidateProgramARB"};
  // Four kinds times four sizes give 16 names, from glUniform1fARB to glUniform4ivARB.
  for (const char* kind : {"f", "i", "fv", "iv"})
    for (int n = 1; n <= 4; ++n) names.push_back("glUniform" + std::to_string(n) + kind + "ARB");
  for (const char* name :
       {"glUniformMatrix2fvARB", "glUniformMatrix3fvARB", "glUniformMatrix4fvARB", "glGetObjectParameterfvARB",
        "glGetObjectParameterivARB", "glGetInfoLogARB", "glGetAttachedObjectsARB", "glGetUniformfvARB",
        "glGetUniformivARB", "glGetUniformLocationARB", "glGetActiveUniformARB", "glGetAttribLocationARB",
        "glGetActiveAttribARB", "glBindAttribLocationARB", "glGetShaderSourceARB"})
    names.push_back(name);
  return names;
}

const std::vector<std::string>& StoredShaderObjectNames() {
  static const std::vector<std::string> names = ShaderObjectNames();
  return names;
}

// Pass only vectors that last for the whole run, because the table keeps each c_str pointer.
bool LookupStored(const std::vector<std::string>& names) {
  bool all = true;
  for (const std::string& name : names) all = Lookup(name.c_str()) != nullptr && all;
  return all;
}

}  // namespace

kesto::PROC GLExtensionTable::Find(const char* name) const {
  for (const Entry& entry : entries)
    if (std::strcmp(entry.name, name) == 0) return entry.proc;
  return nullptr;
}

bool GLExtensionTable::WasLookedUp(const char* name) const {
  for (const Entry& entry : entries)
    if (std::strcmp(entry.name, name) == 0) return true;
  return false;
}

GLExtensionTable& GLExtensions() { return g_table; }

void SetGLExtensionSource(const GLExtensionSource& source) {
  g_source = source;
  // A fresh table also clears the flags and wglExtensionsFetched, so the next HasWGLExtension call
  // reads its list from the new source.
  g_table = GLExtensionTable{};
}

bool ExtensionListed(const char* list, const char* name) {
  // An empty name would match at every position, and a name with a space could match across two
  // neighbouring words, so both are refused.
  if (!list || !name || !*name || std::strchr(name, ' ')) return false;
  const size_t length = std::strlen(name);
  // A hit inside a longer word does not end the search. For GL_EXT_texture in "GL_EXT_texture3D
  // GL_EXT_texture" the first hit is followed by '3' and passed over; the second ends at the
  // terminator and counts.
  for (const char* hit = std::strstr(list, name); hit; hit = std::strstr(hit + 1, name)) {
    const bool starts = hit == list || hit[-1] == ' ';
    const char after = hit[length];
    if (starts && (after == ' ' || after == '\0')) return true;
  }
  return false;
}

bool HasGLExtension(const char* name) {
  // Read again at each call, keeping the source's own pointer and not a copy; the default source
  // needs a current context.
  g_table.glExtensions = (g_source.glExtensionString ? g_source.glExtensionString : DefaultGlExtensions)();
  return ExtensionListed(g_table.glExtensions, name);
}

bool HasWGLExtension(const char* name) {
  // These two go straight to the source and not through Lookup, so they get no table entry.
  auto get = g_source.getProcAddress ? g_source.getProcAddress : DefaultProc;
  auto ext = reinterpret_cast<const char* (*)()>(get("wglGetExtensionsStringEXT"));
  auto arb = reinterpret_cast<kesto::PFNWGLGETEXTENSIONSSTRINGARBPROC>(get("wglGetExtensionsStringARB"));
  if (!ext && !arb) return false;
  // The list is copied once and reused until the table is reset, with a null answer kept as an
  // empty list. When both functions exist, the ARB one is used.
  if (!g_table.wglExtensionsFetched) {
    // The screen's DC: the WGL layer answers for any DC of its display.
    const char* text = arb ? arb(nullptr) : ext();
    g_table.wglExtensions = text ? text : "";
    g_table.wglExtensionsFetched = true;
  }
  return ExtensionListed(g_table.wglExtensions.c_str(), name);
}

bool LoadGLExtensions() {
  GLExtensionTable& t = g_table;
  Lookup("glBlendColor");
  if (HasWGLExtension("WGL_ARB_multisample")) Lookup("glSampleCoverageARB");
  t.multisample = HasWGLExtension("WGL_ARB_multisample");
  if (HasWGLExtension("WGL_ARB_pixel_format"))
    LookupAll({"wglGetPixelFormatAttribivARB", "wglGetPixelFormatAttribfvARB", "wglChoosePixelFormatARB"});
  if (HasWGLExtension("WGL_ARB_pbuffer"))
    t.pbuffer = LookupAll({"wglCreatePbufferARB", "wglGetPbufferDCARB", "wglReleasePbufferDCARB",
                           "wglDestroyPbufferARB", "wglQueryPbufferARB"});
  else
    t.pbuffer = false;
  t.multisampleFilterHint = HasGLExtension("GL_NV_multisample_filter_hint");
  if (HasWGLExtension("WGL_ARB_render_texture"))
    LookupAll({"wglBindTexImageARB", "wglReleaseTexImageARB", "wglSetPbufferAttribARB"});
  if (HasGLExtension("GL_NV_evaluators")) LookupAll({"glMapControlPointsNV", "glMapParameterfvNV", "glEvalMapsNV"});
  if (HasGLExtension("GL_ARB_multitexture"))
    t.multitexture = LookupAll({"glMultiTexCoord1fARB", "glMultiTexCoord2fARB", "glMultiTexCoord3fARB",
                                "glMultiTexCoord4fARB", "glActiveTextureARB", "glClientActiveTextureARB"});
  else
    t.multitexture = false;
  // The && skips the lookups when the extension is not listed; the flag needs both the listing and
  // all 63 addresses.
  t.vertexProgram = HasGLExtension("GL_NV_vertex_program") && LookupStored(StoredVertexProgramNames());
  t.blendFuncSeparate = HasGLExtension("GL_EXT_blend_func_separate") && Lookup("glBlendFuncSeparateEXT");
  const bool vboListed = HasGLExtension("GL_ARB_vertex_buffer_object");
  // Looked up whether or not the extension is listed, so the table can hold these addresses while
  // vertexBuffer is false.
  const bool vboFound =
      LookupUntilMissing({"glGenBuffersARB", "glBindBufferARB", "glBufferDataARB", "glGetBufferSubDataARB",
                          "glMapBufferARB", "glUnmapBufferARB", "glDeleteBuffersARB", "glIsBufferARB"});
  t.vertexBuffer = vboListed && vboFound;
  // Pixel buffers work through the same buffer calls looked up above, so they are considered only
  // when vertex buffers are available.
  if (t.vertexBuffer) t.pixelBuffer = HasGLExtension("GL_EXT_pixel_buffer_object");
  t.shaderObjects = HasGLExtension("GL_ARB_shader_objects");
  // The flag follows the listing alone; an address that was not found shows up only as null from
  // Find.
  if (t.shaderObjects) LookupStored(StoredShaderObjectNames());
  t.framebufferObject = HasGLExtension("GL_EXT_framebuffer_object");
  if (t.framebufferObject) {
    LookupAll({"glIsRenderbufferEXT", "glBindRenderbufferEXT", "glDeleteRenderbuffersEXT", "glGenRenderbuffersEXT",
               "glRenderbufferStorageEXT", "glGetRenderbufferParameterivEXT", "glIsFramebufferEXT",
               "glBindFramebufferEXT", "glDeleteFramebuffersEXT", "glGenFramebuffersEXT",
               "glCheckFramebufferStatusEXT", "glFramebufferTexture1DEXT", "glFramebufferTexture2DEXT",
               "glFramebufferTexture3DEXT", "glFramebufferRenderbufferEXT",
               "glGetFramebufferAttachmentParameterivEXT", "glGenerateMipmapEXT"});
    if (HasGLExtension("GL_EXT_packed_depth_stencil")) t.packedDepthStencil = true;
    if (HasGLExtension("GL_EXT_framebuffer_multisample")) {
      t.framebufferMultisample = true;
      Lookup("glRenderbufferStorageMultisampleEXT");
    }
  }
  if (HasGLExtension("GL_ARB_transpose_matrix")) Lookup("glLoadTransposeMatrixf");
  return true;
}

bool RunGLDiscovery(int desktopBitsPerPixel) {
  // A 32-bit desktop asks for 24 colour, 24 depth, 8 alpha and 8 stencil bits; any other depth
  // asks for 16, 16, 0 and 0.
  const bool deep = desktopBitsPerPixel == 32;
  kesto::PIXELFORMATDESCRIPTOR pfd;
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = kesto::PFD_SUPPORT_OPENGL | kesto::PFD_DRAW_TO_WINDOW | kesto::PFD_DOUBLEBUFFER;
  pfd.iPixelType = kesto::PFD_TYPE_RGBA;
  pfd.cColorBits = deep ? 24 : 16;
  pfd.cDepthBits = deep ? 24 : 16;
  pfd.cAlphaBits = deep ? 8 : 0;
  pfd.cStencilBits = deep ? 8 : 0;

  kesto::HDC dc = kesto::CreateMemoryDC(20, 20);
  const int format = dc ? kesto::ChoosePixelFormat(dc, &pfd) : 0;
  if (!dc || format <= 0 || !kesto::SetPixelFormat(dc, format, &pfd)) {
    if (dc) kesto::ReleaseDC(dc);
    kesto::AskUser("SetPixelFormat failed!", "Error", kesto::MB_OK | kesto::MB_ICONERROR);
    return false;
  }
  kesto::HGLRC context = kesto::wglCreateContext(dc);
  if (context && kesto::wglMakeCurrent(dc, context)) {
    // The context is switched directly here and not through a CGL device, so ForgetThreadContext
    // follows the switch, as it does after the release below; keep the pairs together.
    kesto::render::ForgetThreadContext();
    auto text = [](GLenum name) {
      const char* value = reinterpret_cast<const char*>(glGetString(name));
      return std::string(value ? value : "");
    };
    // Copied into strings so that the text does not depend on the context, which is deleted below.
    g_strings = {text(GL_EXTENSIONS), text(GL_RENDERER), text(GL_VENDOR), text(GL_VERSION)};
    LoadGLExtensions();
    g_discovered = true;
  }
  // Undone in reverse order: the context is released from the thread, then deleted, and its device
  // context goes last.
  kesto::wglMakeCurrent(nullptr, nullptr);
  kesto::render::ForgetThreadContext();
  if (context) kesto::wglDeleteContext(context);
  kesto::ReleaseDC(dc);
  // Failing to create or bind the context shows no prompt; on a first run it just returns false,
  // and GLDiscoveryHasRun stays false too.
  return g_discovered;
}

bool GLDiscoveryHasRun() { return g_discovered; }

const GLStrings& DiscoveredGLStrings() { return g_strings; }

std::string GLStartupLogLine() {
  char line[512];
  // A renderer name too long for the 512 bytes is cut off by snprintf, which also drops the flags
  // behind it.
  std::snprintf(line, sizeof line, "OpenGL initialized %s (pbuf=%d, fbo=%d, multtex=%d pbo=%d)",
                g_strings.renderer.c_str(), int(g_table.pbuffer), int(g_table.framebufferObject),
                int(g_table.multitexture), int(g_table.pixelBuffer));
  return line;
}

bool WriteGLStartupLog() { return kesto::gl::WriteLog(GLStartupLogLine(), "OpenGL", kesto::LOG_LEVEL_NOTE); }
