#pragma once
// One rendering context's cache of extension answers and entry points. Each name costs one string
// search or one driver lookup per context; answers are kept for the life of the context.

#include <cstdint>
#include <map>
#include <string>

class CGL;
class CContextData;

class CGLExtensionMap {
public:
  // Where names beginning "wgl" are resolved; the window-system layer installs it. Without one those
  // entry points are absent.
  using WglResolver = void* (*)(const char* name);
  static void SetWglResolver(WglResolver resolver);

  explicit CGLExtensionMap(CContextData* owner) : m_owner(owner) {}

  CGL* GL() const;
  bool HasExtension(const char* name);
  void* GetFunction(const char* name);
  const std::string& WGLExtensions();
  const std::string& GLExtensions();

  // True when `list` holds `name` as a whole blank-separated word.
  static bool ListHolds(const std::string& list, const std::string& name);

private:
  void* LookUp(const char* name);

  CContextData* m_owner;
  // Full-width values: 1 or 0 for extension names, the entry point (or null) for function names.
  std::map<std::string, uintptr_t> m_cache;
  std::string m_wgl;
  std::string m_gl;
};
