#pragma once
// The window layout records: every tool window's placement (rectangle and show command) in a key of its
// own under the registry root, the numbered browser and playlist keys with their totals, the saved dock
// layout of a window's toolbars, and the checks a stored placement passes before it is used: the main
// frame's record is pulled into the work area, a tool window's record must lie on the main frame's
// client area. The geometry is given by the caller, so the rules run without a window system.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// ---- browser and interactive-TV records ----
// A "Total" key: loading from an existing key reads it (100 or more gives 1) and returns true;
// saving, or loading from a key made just now, writes `count` and returns false.
bool SerializeLayoutCount(const std::string& key, int& count, bool load);
// A browser frame's "AssetType" (0 to 6), "ViewType" (0 to 2) or "AssetSize" (2026 to 2028) in its
// "Browser %2d" key: loading accepts only those ranges (true) and leaves the value alone otherwise;
// loading from a key made just now returns false; saving writes the value.
bool SerializeBrowserValue(const std::string& name, const std::string& key, int& value, bool load);
// A browser document's data-source name ("FontDSN", "MessageDSN", "BitmapDSN").
bool SerializeBrowserText(const std::string& name, std::string& text, const std::string& key, bool load);
// "ITV Event" "Visible": saving writes 1 while an interactive-TV document is open, else 0 (and returns
// true); reading returns whether an existing key held it.
bool SerializeItvVisible(bool save, int& value, bool itvDocumentOpen = false);
// Whether a rectangle meets any of the display monitors' rectangles.
bool IntersectsAnyMonitor(const RECT& rect, const std::vector<RECT>& monitors);

// ---- toolbar layouts ----
// The saved layout: one entry per bar (dock bars hold the rows of bar ids they carry; 0 separates rows,
// a value above 65535 is a placeholder whose low 16 bits are the id).
struct BarInfo {
  UINT id = 0;
  bool visible = true;
  bool floating = false;
  std::vector<uint32_t> bars;
  bool operator==(const BarInfo&) const = default;
};

struct DockState {
  std::vector<BarInfo> bars;
  // "<name>-Summary" and "<name>-Bar<i>" in the profile; false when there is no saved layout.
  bool Load(const std::string& name);
  void Save(const std::string& name) const;
  const BarInfo* Find(UINT id) const;
};

// ---- default placements ----
// What the defaults are measured from, in screen coordinates: the canvas child frame (none: the
// rectangle 200, caption + 10, 600, 600), the status bar and the main frame.
struct DefaultPlacementFrame {
  std::optional<RECT> canvasFrame;
  RECT statusBar{0, 0, 0, 0};
  RECT mainFrame{0, 0, 0, 0};
  int captionHeight = 0;
};
RECT DefaultCanvasArea(const DefaultPlacementFrame& frame);
// The record names the defaults know: "Scene Tree", "Time Line", "Scene Graph", "Key Frame",
// "ITV Event", "Template Update", "Canvas"; none for any other.
std::optional<RECT> DefaultPlacement(const std::string& name, const DefaultPlacementFrame& frame);
// The scene tree docked to the left of the scene graph, the time line to its right: the graph's top
// and bottom, the given width.
RECT DockBesideSceneGraph(const RECT& sceneGraph, LONG width, bool left);
// A board panel window at its stored place: a resizable one takes the rectangle, a fixed-size one keeps
// its size at the stored top-left corner.
RECT PlaceAtStoredRect(const RECT& current, const RECT& stored, bool resizable);
// The show command a restored placement applies: a window to be restored (9) is shown without
// activation (8).
int RestoredShowCommand(int stored);

// "Total" of a "Total Browser" or "Total Playlist" key (created with 0 when missing; 100 or more is 1).
int ReadLayoutTotal(const std::string& key);
void WriteLayoutTotal(const std::string& key, int total);
// The tool windows' records, and the numbered browser and playlist records their totals count.
void DeleteLayoutRecords();

}  // namespace kesto
