#pragma once
// The window layout records: every tool window's placement (rectangle and show command) in a key of its
// own under the registry root, the numbered browser and playlist keys with their totals, and the checks
// a stored placement passes before it is used: the main frame's record is pulled into the work area, a
// tool window's record must lie on the main frame's client area. The geometry is given by the caller,
// so the rules run without a window system.

#include <optional>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

constexpr int kShowHidden = 0, kShowMinimised = 2, kShowNormal = 5, kShowNoActivate = 8, kShowRestore = 9;
constexpr const char* kMainFrameRecord = "Main Frame";
constexpr const char* kCanvasRecord = "Canvas";
constexpr const char* kSceneGraphRecord = "Scene Graph";
constexpr const char* kSceneTreeRecord = "Scene Tree";
constexpr const char* kTimeLineRecord = "Time Line";
constexpr const char* kKeyFrameRecord = "Key Frame";
constexpr const char* kPropertySheetRecord = "Property Sheet";

// "Browser  3", "Playlist 12": the word, a blank, the number right-aligned in two places.
std::string NumberedRecordName(const std::string& word, int number);

struct StoredPlacement {
  RECT rect{0, 0, 0, 0};
  int showCommand = kShowNormal;  // "Visible"; missing counts as shown
};
// Writes "Left", "Top", "Right", "Bottom" and "Visible" (5 without a show command).
bool SavePlacementRecord(const std::string& name, const RECT& rect, std::optional<int> showCommand = std::nullopt);
// The stored record; none when the key or one of the four sides is missing.
std::optional<StoredPlacement> LoadPlacementRecord(const std::string& name);

// The main frame's stored rectangle pulled into the work area: moved to (0, 0) keeping its right and
// bottom when a side is negative or it is more than 2 pixels larger than the work area, and the whole
// work area when it then still reaches more than 2 pixels beyond it.
RECT FitMainFramePlacement(const RECT& stored, const RECT& workArea);

// What the on-screen test knows of the main frame.
struct FrameGeometry {
  bool hasWindow = true;
  POINT mdiOrigin{0, 0};  // the MDI client's top-left on the screen
  RECT client{0, 0, 0, 0};  // the main frame's client rectangle on the screen (its normal place while minimised)
  int captionHeight = 0;
  bool minimised = false;
};
// Whether a tool window's rectangle lies on the main frame's client area; a rectangle above the MDI
// client is moved down onto it first.
bool IsPlacementOnClient(RECT& rect, const FrameGeometry& frame);

// A tool window's record, tested before use (skipped with noCheck); rect and the show command change
// only when it is usable. "Registry layout for %s %s" goes to `log` with "restored" or "invalid".
bool LoadToolPlacement(const std::string& name, RECT& rect, int* showCommand, bool noCheck, const FrameGeometry& frame,
                       std::string* log = nullptr);

// "Total" of a "Total Browser" or "Total Playlist" key (created with 0 when missing; 100 or more is 1).
int ReadLayoutTotal(const std::string& key);
void WriteLayoutTotal(const std::string& key, int total);
// The tool windows' records, and the numbered browser and playlist records their totals count.
void DeleteLayoutRecords();

}  // namespace kesto
