#pragma once
// The movie element object (kind 10, "MovieElement"): scripts change a movie's file, its in, out and
// loop frames, its play options and preloading, and step its texture. Also the operation that puts a
// new movie on the canvas, which the scene object's import and the XML scene update use.

#include <cstdint>
#include <string>

#include "automation/ElementProxy.h"

namespace kesto {

class CMfcglView;
class CMoviePrimitive;
class CPrimitive;

// The name scripts create a movie object by (one without an element or a node).
constexpr const char* kMovieObjectProgId = "Kesto.MovieProxy";

class CMovieProxy : public CEmbeddableImageElementProxy {
public:
  static void RegisterClass();
  static void UnregisterClass();
  CMovieProxy(CPrimitive* element, CNodeProxy* nodeObject);
  // The class's dynamic creation: no element, no node object.
  CMovieProxy();

  // The two update switches replace the base members of those names.
  Variant GetZltUpdateEnable(const DispatchArgs& args) override;
  void SetZltUpdateEnable(const DispatchArgs& args, const Variant& value) override;
  Variant GetExternalUpdateEnable(const DispatchArgs& args) override;
  void SetExternalUpdateEnable(const DispatchArgs& args, const Variant& value) override;
  Variant GetFilename(const DispatchArgs& args);
  void SetFilename(const DispatchArgs& args, const Variant& value);
  Variant GetIgnorePauses(const DispatchArgs& args);
  void SetIgnorePauses(const DispatchArgs& args, const Variant& value);
  Variant GetInPoint(const DispatchArgs& args);
  void SetInPoint(const DispatchArgs& args, const Variant& value);
  Variant GetOutPoint(const DispatchArgs& args);
  void SetOutPoint(const DispatchArgs& args, const Variant& value);
  Variant GetLoopFrame(const DispatchArgs& args);
  void SetLoopFrame(const DispatchArgs& args, const Variant& value);
  Variant GetPlayToEnd(const DispatchArgs& args);
  void SetPlayToEnd(const DispatchArgs& args, const Variant& value);
  Variant GetPreload(const DispatchArgs& args);
  void SetPreload(const DispatchArgs& args, const Variant& value);
  Variant GetLoop(const DispatchArgs& args);
  void SetLoop(const DispatchArgs& args, const Variant& value);
  Variant GetReplaceMode(const DispatchArgs& args);
  void SetReplaceMode(const DispatchArgs& args, const Variant& value);
  Variant RefreshTexture(const DispatchArgs& args);
  Variant LoadFromURL(const DispatchArgs& args) override;

  // Movie elements hand out this object from now on.
  static void Install();
  static void Remove();

protected:
  const DispatchTable& Table() const override;

private:
  // Switches the movie to a file (full path), keeping its size; false when it did not load.
  bool ChangeFile(CMoviePrimitive& movie, const std::string& path);
  // One of the three options (0 ignore pauses, 1 play to end, 2 loop) read or written alone.
  Variant GetOption(int option);
  void SetOption(int option, const Variant& value);
  int32_t m_replaceMode = 0;
};

// A new movie element over the file in a node "Movie-<file name>" of the active scene, at the view's
// default placement and selected; none (and the scene unchanged) when the file does not load.
CPrimitive* AddMovieToCanvas(const std::string& path, CMfcglView* view);
bool AddMovieFile(const std::string& path, CMfcglView* view);

}  // namespace kesto
