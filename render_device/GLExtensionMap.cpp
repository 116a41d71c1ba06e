/*
 * Answers whether an extension is listed and finds GL and wgl entry points by name, keeping
 * negative answers as well as positive ones. A function name goes from GetFunction to LookUp,
 * which picks the route: the installed resolver for wgl names, the extension table for names tied
 * to an extension, the exported symbols for the rest. The table route calls back into
 * HasExtension, which searches a list read through the owner's device. Since a 0 or null is kept
 * too, the resolver and the context must be in place before the first question about a name.
 */
#include "render_device/GLExtensionMap.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render_device/ContextData.h"
#include "render_device/GL.h"

namespace {

// One resolver serves the maps of all contexts, hence the atomic: it may be installed on one
// thread while another looks a name up.
std::atomic<CGLExtensionMap::WglResolver> g_wglResolver{nullptr};

// Entry points of the extensions the system reaches by name, with the extension that must be listed
// before the driver is asked: the driver hands out a stub for any name, listed or not.
const std::unordered_map<std::string, std::string>& ExtensionEntries() {
  // Built once, on the first call, and only read afterwards; the language makes the initialisation
  // of a local static safe between threads.
  static const auto entries = [] {
    std::unordered_map<std::string, std::string> table;
    auto* map = &table;
    auto add = [&](const char* extension, std::initializer_list<const char*> names) {
      for (const char* name : names) (*map)[name] = extension;
    };
    add("GL_EXT_blend_minmax", {"glBlendEquationEXT"});
    add("GL_EXT_blend_func_separate", {"glBlendFuncSeparateEXT"});
    add("GL_EXT_blend_color", {"glBlendColorEXT"});
    add("GL_EXT_fog_coord",
        {"glFogCoordfEXT", "glFogCoordfvEXT", "glFogCoorddEXT", "glFogCoorddvEXT", "glFogCoordPointerEXT"});
    add("GL_EXT_multi_draw_arrays", {"glMultiDrawArraysEXT", "glMultiDrawElementsEXT"});
    add("GL_ARB_vertex_buffer_object",
        {"glBindBufferARB", "glDeleteBuffersARB", "glGenBuffersARB", "glIsBufferARB", "glBufferDataARB",
         "glBufferSubDataARB", "glGetBufferSubDataARB", "glMapBufferARB", "glUnmapBufferARB",
         "glGetBufferParameterivARB", "glGetBufferPointervARB"});
    add("GL_EXT_framebuffer_object",
        {"glIsRenderbufferEXT", "glBindRenderbufferEXT", "glDeleteRenderbuffersEXT", "glGenRenderbuffersEXT",
         "glRenderbufferStorageEXT", "glGetRenderbufferParameterivEXT", "glIsFramebufferEXT", "glBindFramebufferEXT",
         "glDeleteFramebuffersEXT", "glGenFramebuffersEXT", "glCheckFramebufferStatusEXT",
         "glFramebufferTexture1DEXT", "glFramebufferTexture2DEXT", "glFramebufferTexture3DEXT",
         "glFramebufferRenderbufferEXT", "glGetFramebufferAttachmentParameterivEXT", "glGenerateMipmapEXT"});
    add("GL_ARB_shader_objects",
        {"glDeleteObjectARB", "glGetHandleARB", "glDetachObjectARB", "glCreateShaderObjectARB", "glShaderSourceARB",
         "glCompileShaderARB", "glCreateProgramObjectARB", "glAttachObjectARB", "glLinkProgramARB",
         "glUseProgramObjectARB", "glValidateProgramARB", "glUniform1fARB", "glUniform2fARB", "glUniform3fARB",
         "glUniform4fARB", "glUniform1iARB", "glUniform2iARB", "glUniform3iARB", "glUniform4iARB",
         "glUniform1fvARB", "glUniform2fvARB", "glUniform3fvARB", "glUniform4fvARB", "glUniform1ivARB",
         "glUniform2ivARB", "glUniform3ivARB", "glUniform4ivARB", "glUniformMatrix2fvARB", "glUniformMatrix3fvARB",
         "glUniformMatrix4fvARB", "glGetObjectParameterfvARB", "glGetObjectParameterivARB", "glGetInfoLogARB",
         "glGetAttachedObjectsARB", "glGetUniformLocationARB", "glGetActiveUniformARB", "glGetUniformfvARB",
         "glGetUniformivARB", "glGetShaderSourceARB"});
    add("GL_ARB_vertex_shader", {"glBindAttribLocationARB", "glGetActiveAttribARB", "glGetAttribLocationARB"});
    add("GL_ARB_texture_compression",
        {"glCompressedTexImage3DARB", "glCompressedTexImage2DARB", "glCompressedTexImage1DARB",
         "glCompressedTexSubImage3DARB", "glCompressedTexSubImage2DARB", "glCompressedTexSubImage1DARB",
         "glGetCompressedTexImageARB"});
    add("GL_ARB_multisample", {"glSampleCoverageARB"});
    add("GL_ARB_multitexture", {"glActiveTextureARB", "glClientActiveTextureARB"});
    add("GL_EXT_secondary_color", {"glSecondaryColorPointerEXT"});
    add("GL_EXT_framebuffer_multisample", {"glRenderbufferStorageMultisampleEXT"});
    add("GL_NV_evaluators", {"glEvalMapsNV", "glMapControlPointsNV", "glMapParameterfvNV", "glMapParameterivNV",
                             "glGetMapControlPointsNV", "glGetMapParameterfvNV", "glGetMapParameterivNV"});
    add("GL_NV_vertex_program",
        {"glAreProgramsResidentNV", "glBindProgramNV", "glDeleteProgramsNV", "glExecuteProgramNV", "glGenProgramsNV",
         "glGetProgramParameterdvNV", "glGetProgramParameterfvNV", "glGetProgramStringNV", "glGetProgramivNV",
         "glGetTrackMatrixivNV", "glGetVertexAttribPointervNV", "glGetVertexAttribdvNV", "glGetVertexAttribfvNV",
         "glGetVertexAttribivNV", "glIsProgramNV", "glLoadProgramNV", "glProgramParameter4dNV",
         "glProgramParameter4dvNV", "glProgramParameter4fNV", "glProgramParameter4fvNV", "glProgramParameters4dvNV",
         "glProgramParameters4fvNV", "glRequestResidentProgramsNV", "glTrackMatrixNV", "glVertexAttribPointerNV",
         "glVertexAttrib4ubNV", "glVertexAttrib4ubvNV"});
    // The regular names are composed. For n = 2 and kind "f" this adds glVertexAttrib2fNV,
    // glVertexAttrib2fvNV and glVertexAttribs2fvNV. The "ub" forms do not follow the pattern for
    // every size, so they are written out in the list above.
    for (int n = 1; n <= 4; ++n) {
      for (const char* kind : {"d", "f", "s"}) {
        const std::string size = std::to_string(n);
        (*map)["glVertexAttrib" + size + kind + "NV"] = "GL_NV_vertex_program";
        (*map)["glVertexAttrib" + size + kind + "vNV"] = "GL_NV_vertex_program";
        (*map)["glVertexAttribs" + size + kind + "vNV"] = "GL_NV_vertex_program";
      }
    }
    // Eight kinds, each with and without the "v" suffix, give 16 names, from glSecondaryColor3bEXT
    // to glSecondaryColor3usvEXT.
    static const char* kinds[] = {"b", "d", "f", "i", "s", "ub", "ui", "us"};
    for (const char* kind : kinds) {
      for (const char* v : {"", "v"}) {
        (*map)[std::string("glSecondaryColor3") + kind + v + "EXT"] = "GL_EXT_secondary_color";
      }
    }
    // Four sizes, four kinds and two suffixes give 32 names, such as glMultiTexCoord2fvARB.
    for (int n = 1; n <= 4; ++n) {
      for (const char* kind : {"d", "f", "i", "s"}) {
        for (const char* v : {"", "v"}) {
          (*map)["glMultiTexCoord" + std::to_string(n) + kind + v + "ARB"] = "GL_ARB_multitexture";
        }
      }
    }
    return table;
  }();
  return entries;
}

}  // namespace

void CGLExtensionMap::SetWglResolver(WglResolver resolver) { g_wglResolver.store(resolver); }

CGL* CGLExtensionMap::GL() const { return m_owner ? m_owner->GL() : nullptr; }

// A plain substring search is not enough, because one extension name can begin another. Looking
// for GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture", the hit at 0 ends at 14 on a '3' and is
// refused; the hit at 17 ends at 31, the end of the list, and counts.
bool CGLExtensionMap::ListHolds(const std::string& list, const std::string& name) {
  if (name.empty()) return false;
  size_t at = 0;
  while ((at = list.find(name, at)) != std::string::npos) {
    const bool starts = at == 0 || list[at - 1] == ' ';
    const size_t end = at + name.size();
    const bool ends = end == list.size() || list[end] == ' ';
    if (starts && ends) return true;
    // Steps past the start of the refused hit; without it find would return the same position for
    // ever.
    at += 1;
  }
  return false;
}

bool CGLExtensionMap::HasExtension(const char* name) {
  // A name containing a blank is refused because it could match two neighbouring words of the list
  // and pass for one extension.
  if (!name || !*name || std::strchr(name, ' ')) return false;
  auto cached = m_cache.find(name);
  if (cached != m_cache.end()) return cached->second != 0;
  // The capital prefix marks a window-system extension, searched in a list of its own. Function
  // names use the lower-case "wgl", which LookUp tests for.
  const bool wgl = std::strncmp(name, "WGL", 3) == 0;
  const bool found = ListHolds(wgl ? WGLExtensions() : GLExtensions(), name);
  // Stored by a fresh lookup, since reading the WGL list calls GetFunction, which adds entries to
  // this same cache. A 0 that came from an empty list is kept like any other.
  m_cache[name] = found ? 1 : 0;
  return found;
}

// The cache is shared with HasExtension, so a name must be used either as an extension or as a
// function, not both: the stored 1 of an extension would come back here as a pointer.
void* CGLExtensionMap::GetFunction(const char* name) {
  if (!name || !*name) return nullptr;
  auto cached = m_cache.find(name);
  if (cached != m_cache.end()) return reinterpret_cast<void*>(cached->second);
  void* entry = LookUp(name);
  // A null is stored as well, so a missing entry point is looked up once and a resolver installed
  // later does not change the answer.
  m_cache[name] = reinterpret_cast<uintptr_t>(entry);
  return entry;
}

void* CGLExtensionMap::LookUp(const char* name) {
  if (std::strncmp(name, "wgl", 3) == 0) {
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // swaps the resolver in between.
    WglResolver resolver = g_wglResolver.load();
    return resolver ? resolver(name) : nullptr;
  }
  const auto& entries = ExtensionEntries();
  auto owner = entries.find(name);
  if (owner != entries.end()) {
    // The extension check comes first because a non-null pointer from eglGetProcAddress does not
    // prove support. For glBlendColorEXT the list must hold GL_EXT_blend_color, or the caller gets
    // null.
    if (!HasExtension(owner->second.c_str())) return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
  }
  // Core entry points are the ones the GL library itself exports; anything else is unknown.
  if (!dlsym(RTLD_DEFAULT, name)) return nullptr;
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

const std::string& CGLExtensionMap::WGLExtensions() {
  // An empty string means "not read yet", so the query is repeated on later calls until some text
  // arrives.
  if (!m_wgl.empty()) return m_wgl;
  using ArbFn = const char* (*)(void*);
  using ExtFn = const char* (*)();
  // Both names begin with "wgl", so they go straight to the resolver and cannot lead back into
  // this method through HasExtension.
  auto arb = reinterpret_cast<ArbFn>(GetFunction("wglGetExtensionsStringARB"));
  auto ext = reinterpret_cast<ExtFn>(GetFunction("wglGetExtensionsStringEXT"));
  const char* text = nullptr;
  // The ARB form takes a device handle and is preferred; the EXT form is used only when the ARB
  // entry point is absent.
  if (arb) {
    CGL* device = GL();
    text = arb(device ? device->GetCurrentDevice() : nullptr);
  } else if (ext) {
    text = ext();
  }
  if (text) m_wgl = text;
  return m_wgl;
}

const std::string& CGLExtensionMap::GLExtensions() {
  if (!m_gl.empty()) return m_gl;
  CGL* device = GL();
  if (!device) return m_gl;
  // The text is copied into m_gl, so the returned reference does not depend on the driver's
  // string. A null leaves m_gl empty, and the next call asks again.
  if (const GLubyte* text = device->GetString(GL_EXTENSIONS)) m_gl = reinterpret_cast<const char*>(text);
  return m_gl;
}
