#pragma once
// The ".ply" playlist file: the document's, the view's, the window's and the grid's format words, the
// grid's lines (one text line per column, the EFFECT field's ten effect values after its text, the
// line's cut-effect records), the group part and the window's "TC Relative To" text.
//
// Reading goes in two steps: the whole file is read into PlayListFileData first, every count and text
// bounded by the bytes left; only a file read to its end is applied to the grid and the window. A
// damaged file throws the archive's error and changes nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/CutEffect.h"
#include "playlist/PlayListGroupManager.h"
#include "playlist/PlayListLine.h"

namespace kesto {

class Archive;

namespace plfile {
constexpr uint32_t kDocumentFormat = 1;
constexpr uint32_t kViewFormat = 1;
constexpr uint32_t kWindowFormat = 2;
constexpr uint32_t kGridFormat = 3;
// The most lines a file may hold (the grid's own playlists hold 500).
constexpr int32_t kMaxLines = 100000;
}  // namespace plfile

// Files named ".cpl" (the file's own name, any case) or last changed before 29 January 1999 are older
// files: they carry no format words and no effect values.
bool IsOlderPlayListFile(const std::string& path);

struct PlayListFileLine {
  std::vector<std::string> texts;  // one per column of the reading grid
  std::array<int32_t, kEffectParamCount> effectParams{};
  bool hasEffectParams = false;
  std::string cutEffectText;  // the EFFECT text the records were read for
  std::unique_ptr<CCutEffectParams> inParams;
  std::unique_ptr<CCutEffectParams> outParams;
  bool squeeze = false;
};

struct PlayListFileData {
  bool older = false;
  uint32_t gridFormat = 0;
  std::vector<PlayListFileLine> lines;
  std::unique_ptr<CPlayListGroupManager> groups;
  std::string relativeTo;
};

}  // namespace kesto
