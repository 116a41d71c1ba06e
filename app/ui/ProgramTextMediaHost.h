#pragma once
// What text windows ask of the program for their pictures and movies: the main frame's "IMAGES" and
// "MOVIES" folders, the session's canvas view and its context, and the log.

#include "text2d/EmbeddedMedia.h"

namespace kesto {

class ProgramTextMediaHost : public ITextMediaHost {
public:
  std::filesystem::path MediaFolder(const std::string& type) const override;
  bool HasCanvasView() const override;
  bool MakeCanvasContextCurrent(bool current) override;
  bool IsLoggingOn() const override;
  void WriteLog(const std::string& category, int level, const std::string& text) override;
  // The data source of the field's database link while the link is enabled.
  std::string RegionDataSource(const CWindow2D& window, const CLegacyRowBased& region) const override;
};

}  // namespace kesto
