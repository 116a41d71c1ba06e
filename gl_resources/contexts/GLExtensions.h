#pragma once
// The process-wide GL and WGL extension entry points the main program calls directly, found once per
// run while a throw-away context is current, with their availability flags.

#include <string>
#include <vector>

#include "platform/Wgl.h"

struct GLExtensionTable {
  // Every entry point the discovery looks up, in lookup order; null when not listed or not returned.
  struct Entry {
    const char* name;
    kesto::PROC proc;
  };
  std::vector<Entry> entries;

  bool multisample = false;
  bool pbuffer = false;
  bool multisampleFilterHint = false;
  bool multitexture = false;
  bool vertexProgram = false;
  bool blendFuncSeparate = false;
  bool vertexBuffer = false;
  bool pixelBuffer = false;
  bool shaderObjects = false;
  bool framebufferObject = false;
  bool packedDepthStencil = false;
  bool framebufferMultisample = false;

  std::string wglExtensions;
  bool wglExtensionsFetched = false;
  const char* glExtensions = nullptr;

  // The entry point of that name, or null (also for names never looked up).
  kesto::PROC Find(const char* name) const;
  template <class Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(Find(name));
  }
  bool WasLookedUp(const char* name) const;
};

// Where the discovery reads from: the WGL layer and the current context by default.
struct GLExtensionSource {
  kesto::PROC (*getProcAddress)(const char* name) = nullptr;
  const char* (*glExtensionString)() = nullptr;
};

GLExtensionTable& GLExtensions();
// Replaces the source (tests) and empties the table; a source with null members restores the default.
void SetGLExtensionSource(const GLExtensionSource& source);

// Fills the table; needs a current context. Always true.
bool LoadGLExtensions();
bool HasGLExtension(const char* name);
bool HasWGLExtension(const char* name);
// Whether `name` is a whole word of the space-separated list.
bool ExtensionListed(const char* list, const char* name);

// The one-time discovery that the first canvas view runs before its window context exists: a hidden
// 20 x 20 drawing surface with a format for the desktop depth, a context on it, the GL strings kept and
// LoadGLExtensions run. False ("SetPixelFormat failed!" shown) when no format can be set; the next view
// tries again.
bool RunGLDiscovery(int desktopBitsPerPixel = 32);
bool GLDiscoveryHasRun();

struct GLStrings {
  std::string extensions, renderer, vendor, version;
};
const GLStrings& DiscoveredGLStrings();

// The canvas view's start-up line with the renderer and the pbuffer, frame-buffer, multitexture and
// pixel-buffer flags; WriteGLStartupLog sends it to the application's log.
std::string GLStartupLogLine();
bool WriteGLStartupLog();
