#pragma once
// What text windows ask of the program for their pictures and movies: the main frame's "IMAGES" and
// "MOVIES" folders, the session's canvas view and its context, and the log.

#include "text2d/EmbeddedMedia.h"

namespace kesto {

class ProgramTextMediaHost : public ITextMediaHost {
public:
  std::filesystem::path MediaFolder(const std::string& type) const override;
  // A picture or movie named by a stored absolute path ("C:\Kesto\Images\a.png"): the file the main
  // frame's path map gives it.
  std::optional<std::filesystem::path> ResolveStoredPath(const std::string& path) const override;
  bool HasCanvasView() const override;
  bool MakeCanvasContextCurrent(bool current) override;
  // The canvas's "NoPreMultiply" setting, read before each picture of a text is loaded.
  void ReadNoPreMultiplySetting() override;
  bool IsLoggingOn() const override;
  void WriteLog(const std::string& category, int level, const std::string& text) override;
  // The data source of the field's database link while the link is enabled.
  std::string RegionDataSource(const CWindow2D& window, const CLegacyRowBased& region) const override;
};

}  // namespace kesto
