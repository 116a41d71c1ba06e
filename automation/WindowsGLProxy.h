#pragma once
// The "GL" object: a plug-in's or script's OpenGL calls on one of the program's render devices,
// typically from a drawing callback where the device's context is current. Each member calls the
// device operation of the same OpenGL name; array arguments and results travel as VARIANT arrays.
//
// Array arguments are bounded by what the call reads: an array shorter than the call needs is refused
// (automation error "Array too short") instead of being read past its end, and the read-back buffers
// are sized from the data (ReadPixels by format and type, the Get queries at least as large as any GL
// query answers).

#include <cstdint>

#include "platform/Dispatch.h"

class CGL;

namespace kesto {

// Automation error code of a refused short array.
constexpr uint16_t kGLArrayTooShort = 0x9102;

class CWindowsGLProxy : public DispatchObject {
public:
  // type: the device selector GL() takes (1 the Quon board device, 2 the window device, -1 the
  // calling thread's).
  explicit CWindowsGLProxy(int32_t type);
  CWindowsGLProxy(::CGL* device, bool onQuon) : m_device(device), m_onQuon(onQuon) {}

  CGL* Device() const { return m_device; }
  bool IsOnQuon() const { return m_onQuon; }

  Variant Begin(const DispatchArgs& args);
  Variant End(const DispatchArgs& args);
  Variant Flush(const DispatchArgs& args);
  Variant Finish(const DispatchArgs& args);
  Variant Vertex2i(const DispatchArgs& args);
  Variant Color3f(const DispatchArgs& args);
  Variant ReadPixels(const DispatchArgs& args);
  Variant Clear(const DispatchArgs& args);
  Variant Enable(const DispatchArgs& args);
  Variant Disable(const DispatchArgs& args);
  Variant IsEnabled(const DispatchArgs& args);
  Variant ShadeModel(const DispatchArgs& args);
  Variant Color4f(const DispatchArgs& args);
  Variant Materialfv(const DispatchArgs& args);
  Variant Materialf(const DispatchArgs& args);
  Variant GenLists(const DispatchArgs& args);
  Variant NewList(const DispatchArgs& args);
  Variant EndList(const DispatchArgs& args);
  Variant CallList(const DispatchArgs& args);
  Variant Translatef(const DispatchArgs& args);
  Variant Scalef(const DispatchArgs& args);
  Variant Vertex3f(const DispatchArgs& args);
  Variant Normal3f(const DispatchArgs& args);
  Variant BlendFunc(const DispatchArgs& args);
  Variant DepthMask(const DispatchArgs& args);
  Variant DepthFunc(const DispatchArgs& args);
  Variant GetIntegerv(const DispatchArgs& args);
  Variant GetBooleanv(const DispatchArgs& args);
  Variant GetDoublev(const DispatchArgs& args);
  Variant UnProject(const DispatchArgs& args);
  Variant Project(const DispatchArgs& args);
  Variant GenTextures(const DispatchArgs& args);
  Variant IsTexture(const DispatchArgs& args);
  Variant BindTexture(const DispatchArgs& args);
  Variant DeleteTextures(const DispatchArgs& args);
  Variant TexCoordf(const DispatchArgs& args);
  Variant TexImage2D(const DispatchArgs& args);
  Variant TexEnvi(const DispatchArgs& args);
  Variant TexParameteri(const DispatchArgs& args);
  Variant GetError(const DispatchArgs& args);
  Variant GetIsQuon(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  Variant Projection(const DispatchArgs& args, bool unproject);

  CGL* m_device = nullptr;  // not owned; devices live as long as the render library
  bool m_onQuon = false;
};

// Bytes a pixel of ReadPixels and TexImage2D take for a format and type (0 for an unknown pair).
size_t GLPixelBytes(uint32_t format, uint32_t type);

}  // namespace kesto
