#pragma once
// What a text window needs from the program around it to take pictures and movies into its text, draw
// backgrounds and report template updates: the asset folders, the canvas view's context, preferences,
// logging and the movie element (all built above the text windows). The program installs one host;
// without it a window has no folders and no canvas view, so RTF media are refused.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

class CLegacyRowBased;

namespace kesto {

class C2DObjectPrimitive;
class CPrimitive;
class CWindow2D;

// The movie element as an embedding text window drives it.
class IEmbeddedMovie {
public:
  virtual ~IEmbeddedMovie() = default;
  static constexpr int kInvertAlphaSwitch = 7;
  virtual void SetMovieOptions(const std::string& path, const std::array<bool, 8>& switches) = 0;
  virtual void SetMovieRange(int32_t in, int32_t out, int32_t loop) = 0;
  virtual void SetPreload(bool preload, bool keep) = 0;
  virtual bool LoadMovie(int32_t mode) = 0;
  // The picture the movie shows its frames in; null before it is loaded.
  virtual C2DObjectPrimitive* GetImageElement() = 0;
  virtual void SetInvertAlpha(bool on) = 0;
  virtual bool RefreshTexture() = 0;
  // The movie's own Zeltrin and outside-update switches, which its picture keeps too.
  virtual void SetUpdateSwitches(int32_t zeltrin, int32_t external) { (void)zeltrin, (void)external; }
  // Its database link no longer fetches (the link's Enabled byte goes).
  virtual void DisableLink() {}
  // A movie laid out in a text's geometry waits for its quad to enter the window's clip: it shows frame 0
  // until then, and plays from the frame counter of the window's channel at the moment it first did.
  virtual void ResetEmbeddedStart() {}
  virtual void StartEmbeddedIfDue(CPrimitive* window) { (void)window; }
};

class ITextMediaHost {
public:
  virtual ~ITextMediaHost() = default;
  // The asset folder of a type ("IMAGES", "MOVIES") as a folder of this machine; empty when unset.
  virtual std::filesystem::path MediaFolder(const std::string& /*type*/) const { return {}; }
  // A stored absolute path ("C:\Kesto\Images\a.png") as a file of this machine; nullopt when it
  // cannot be mapped.
  virtual std::optional<std::filesystem::path> ResolveStoredPath(const std::string& /*path*/) const {
    return std::nullopt;
  }
  // The canvas view: whether there is one, and making its window context current or releasing it.
  virtual bool HasCanvasView() const;
  virtual bool MakeCanvasContextCurrent(bool current);
  // Applies the pre-multiply preference before a picture is loaded.
  virtual void ReadNoPreMultiplySetting() {}
  virtual bool IsLoggingOn() const { return false; }
  virtual void WriteLog(const std::string& /*category*/, int /*level*/, const std::string& /*text*/) {}
  // The data source a template field is linked to; empty when it has no enabled link.
  virtual std::string RegionDataSource(const CWindow2D& /*window*/, const CLegacyRowBased& /*region*/) const {
    return {};
  }
};

void SetTextMediaHost(ITextMediaHost* host);  // not owned; nullptr restores the defaults
ITextMediaHost& TextMediaHost();

// The file an RTF media name stands for inside an asset folder, or nullopt. A relative name is taken
// under the folder (case-insensitive where the exact name is missing; ".." may not climb out of it);
// an absolute name counts only when it lies inside the folder. The file must exist.
std::optional<std::filesystem::path> ResolveMediaName(const std::filesystem::path& folder, const std::string& name,
                                                      const ITextMediaHost& host);

// The item name a window gives an inserted file: its title followed by its extension without the dot.
std::string MediaItemName(const std::filesystem::path& file);

}  // namespace kesto
