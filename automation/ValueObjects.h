#pragma once
// The small objects that carry values out of the object model: a vertex, a size, a rectangle, a video
// resolution and the program's version. Each holds a copy of its values (the vertex object excepted),
// is made by the member that answers with it and goes at its last release.
// The values of the size, resolution and version objects never change once made: their gets may run on
// any thread (an outside client's read is answered on the socket's own thread). The rectangle can be
// set and the vertex reads the element's record, so theirs stay on the user-interface thread.

#include <cstdint>
#include <string>

#include "platform/Dispatch.h"

namespace kesto {

struct SceneRaster;

// A 2D image element's vertex: one coordinate pair for drawing on the host, one for the Quon board.
struct ImageVertex {
  double hostX = 0;
  double hostY = 0;
  double boardX = 0;
  double boardY = 0;
};

// Whether the calling thread draws with the Quon board device now.
bool IsThreadOnBoardDevice();

class CVerticiesProxy : public DispatchObject {
public:
  // The vertex stays the element's; null reads as 0.
  explicit CVerticiesProxy(const ImageVertex* vertex) : m_vertex(vertex) {}

  Variant GetX(const DispatchArgs& args);
  Variant GetY(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  const ImageVertex* m_vertex;
};

class CSizeProxy : public DispatchObject {
public:
  CSizeProxy(int32_t width, int32_t height) : m_width(width), m_height(height) {}

  Variant GetWidth(const DispatchArgs&) { return Variant(m_width); }
  Variant GetHeight(const DispatchArgs&) { return Variant(m_height); }

protected:
  const DispatchTable& Table() const override;

private:
  int32_t m_width;
  int32_t m_height;
};

// Setting a rectangle object changes only the object; a member that takes one reads its values then.
class CRectProxy : public DispatchObject {
public:
  CRectProxy(int32_t left, int32_t top, int32_t right, int32_t bottom)
      : m_left(left), m_top(top), m_right(right), m_bottom(bottom) {}

  int32_t Left() const { return m_left; }
  int32_t Top() const { return m_top; }
  int32_t Right() const { return m_right; }
  int32_t Bottom() const { return m_bottom; }

  Variant GetWidth(const DispatchArgs&) { return Variant(m_right - m_left); }
  void SetWidth(const DispatchArgs&, const Variant& value) { m_right = m_left + value.I4(); }
  Variant GetHeight(const DispatchArgs&) { return Variant(m_bottom - m_top); }
  void SetHeight(const DispatchArgs&, const Variant& value) { m_bottom = m_top + value.I4(); }
  Variant GetLeft(const DispatchArgs&) { return Variant(m_left); }
  void SetLeft(const DispatchArgs&, const Variant& value) { m_left = value.I4(); }
  Variant GetTop(const DispatchArgs&) { return Variant(m_top); }
  void SetTop(const DispatchArgs&, const Variant& value) { m_top = value.I4(); }
  Variant GetRight(const DispatchArgs&) { return Variant(m_right); }
  void SetRight(const DispatchArgs&, const Variant& value) { m_right = value.I4(); }
  Variant GetBottom(const DispatchArgs&) { return Variant(m_bottom); }
  void SetBottom(const DispatchArgs&, const Variant& value) { m_bottom = value.I4(); }
  Variant Set(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  int32_t m_left, m_top, m_right, m_bottom;
};

class CResolutionProxy : public DispatchObject {
public:
  CResolutionProxy(int32_t width, int32_t height, double framesPerSecond, double aspectRatio);
  // From a scene raster: its size, its frame rate and its pixel aspect numerator over denominator.
  explicit CResolutionProxy(const SceneRaster& raster);

  Variant GetSize(const DispatchArgs& args);
  Variant GetAspectRatio(const DispatchArgs&) { return Variant(m_aspectRatio); }
  Variant GetFramesPerSecond(const DispatchArgs&) { return Variant(m_framesPerSecond); }

protected:
  ~CResolutionProxy() override;
  const DispatchTable& Table() const override;

private:
  CSizeProxy* m_size;  // one reference, released with this object
  double m_framesPerSecond;
  double m_aspectRatio;
};

// The program's version: the version text ("FileVersion") and the build text ("Comments").
class CKestoVersion : public DispatchObject {
public:
  // The program's own texts and folder.
  CKestoVersion();
  CKestoVersion(std::string versionText, std::string buildText, std::string installationPath);

  Variant GetVersionInfo(const DispatchArgs&) { return Variant(m_versionText + " " + m_buildText); }
  Variant GetVersion(const DispatchArgs&) { return Variant(m_versionText); }
  Variant GetMajorVersion(const DispatchArgs&) { return Variant(m_major); }
  Variant GetMinorVersion(const DispatchArgs&) { return Variant(m_minor); }
  Variant GetBuild(const DispatchArgs&) { return Variant(m_build); }
  Variant GetInstallationPath(const DispatchArgs&) { return Variant(m_installationPath); }

protected:
  const DispatchTable& Table() const override;

private:
  std::string m_versionText;
  std::string m_buildText;
  std::string m_installationPath;
  int32_t m_major = 0;
  int32_t m_minor = 0;
  int32_t m_build = 0;
};

}  // namespace kesto
