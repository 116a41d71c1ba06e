/*
 * Stores window placements, counts, browser settings and toolbar layouts in the user's profile,
 * and works out where windows go when they are shown again. Each window has a record named after
 * it, holding four edges and a show command; numbered windows also depend on a stored total that
 * says how many records to visit. Loading a tool window reads its record, then tests the rectangle
 * against the main frame before the caller's values are changed. Default rectangles come from the
 * status bar and canvas instead and touch no stored data.
 */
#include "platform/WindowLayout.h"

#include <algorithm>
#include <cstdio>

#include "platform/Profile.h"

namespace kesto {

namespace {

// Left and top are inside, right and bottom are not, so a point on the right edge of the client
// fails.
bool Contains(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void DeleteRecord(const std::string& name) { RegDeleteTree(HKEY_CURRENT_USER, SectionPath(name)); }

// A toolbar layout called X is spread over X-Summary, X-Bar0, X-Bar1 and so on; Load and Save must
// build the same names.
std::string SummarySection(const std::string& name) { return name + "-Summary"; }
std::string BarSection(const std::string& name, size_t i) { return name + "-Bar" + std::to_string(i); }

}  // namespace

std::string NumberedRecordName(const std::string& word, int number) {
  char digits[16];
  // The number is padded to two places, so 1 gives "Browser  1" with two spaces and 12 gives
  // "Browser 12". The padding is part of the key: records are not found without it.
  std::snprintf(digits, sizeof digits, "%2d", number);
  return word + " " + digits;
}

bool SavePlacementRecord(const std::string& name, const RECT& rect, std::optional<int> showCommand) {
  bool ok = WriteProfileInt(name, "Left", rect.left);
  // The write stands before the && so that it runs even after an earlier one failed; swapping the
  // operands would skip the remaining edges.
  ok = WriteProfileInt(name, "Top", rect.top) && ok;
  ok = WriteProfileInt(name, "Right", rect.right) && ok;
  ok = WriteProfileInt(name, "Bottom", rect.bottom) && ok;
  return WriteProfileInt(name, "Visible", showCommand.value_or(kShowNormal)) && ok;
}

std::optional<StoredPlacement> LoadPlacementRecord(const std::string& name) {
  if (!ProfileSectionExists(name)) return std::nullopt;
  const auto left = GetProfileDword(name, "Left");
  const auto top = GetProfileDword(name, "Top");
  const auto right = GetProfileDword(name, "Right");
  const auto bottom = GetProfileDword(name, "Bottom");
  // All four edges are required, since a partly written record gives no usable rectangle. A
  // missing show command is tolerated and read as kShowNormal.
  if (!left || !top || !right || !bottom) return std::nullopt;
  StoredPlacement stored;
  // Values are stored as unsigned 32-bit words; going through int32_t brings negative positions
  // back, so 0xFFFFFFF6 becomes -10.
  stored.rect = RECT{LONG(int32_t(*left)), LONG(int32_t(*top)), LONG(int32_t(*right)), LONG(int32_t(*bottom))};
  stored.showCommand = GetProfileInt(name, "Visible", kShowNormal);
  return stored;
}

RECT FitMainFramePlacement(const RECT& stored, const RECT& workArea) {
  const LONG workWidth = workArea.right - workArea.left, workHeight = workArea.bottom - workArea.top;
  RECT rect = stored;
  // The size may exceed the work area by 2 pixels: on a 1920-wide area a width of 1922 passes and
  // 1923 does not.
  if (rect.left < 0 || rect.right < 0 || rect.right - rect.left > workWidth + 2 || rect.bottom - rect.top > workHeight + 2) {
    rect.left = 0;
    rect.top = 0;
    // Only the top left corner was moved, so right and bottom now serve as width and height. A
    // stored {-100, 50, 700, 650} becomes {0, 0, 700, 650} on a 1920 by 1040 area; larger results
    // are replaced by the work area.
    if (rect.right > workWidth + 2 || rect.bottom > workHeight + 2) rect = workArea;
  }
  return rect;
}

// Decides whether enough of a window's top strip lies in the client area for the user to reach it.
// The rectangle is changed in place when it starts above the MDI origin, so callers that need the
// original must pass a copy.
bool IsPlacementOnClient(RECT& rect, const FrameGeometry& frame) {
  // With no frame window there is nothing to test against, so the placement is accepted.
  if (!frame.hasWindow) return true;
  const LONG topInClient = rect.top - frame.mdiOrigin.y;
  if (topInClient < 0) {
    // Both edges move by the same amount, keeping the height: with the origin at 80, a top of 60
    // and bottom of 260 become 80 and 280.
    rect.top -= topInClient;
    rect.bottom -= topInClient;
  }
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  const RECT& client = frame.client;
  if (rect.right - rect.left > client.right - client.left || rect.bottom - rect.top > client.bottom - client.top) return false;
  const LONG down = frame.captionHeight;
  // One of four points is enough: the top corners, or the same corners a caption height further
  // down. For a client of {0, 0, 1000, 800}, a window at {-100, 50, 300, 350} passes through its
  // top right corner.
  if (Contains(client, rect.left, rect.top) || Contains(client, rect.right, rect.top) ||
      Contains(client, rect.left, rect.top + down) || Contains(client, rect.right, rect.top + down))
    return true;
  // While the main frame is minimised the corner test cannot refuse a window, though the empty and
  // size tests above still can.
  return frame.minimised;
}

// Returns true only when the record exists and is accepted; otherwise rect and *showCommand keep
// the caller's values. With noCheck, a complete record is accepted as it stands. The log is not
// written when there is no record.
bool LoadToolPlacement(const std::string& name, RECT& rect, int* showCommand, bool noCheck, const FrameGeometry& frame,
                       std::string* log) {
  const std::optional<StoredPlacement> stored = LoadPlacementRecord(name);
  if (!stored) return false;
  RECT candidate = stored->rect;
  bool usable = noCheck;
  if (!noCheck) {
    // A minimised or to-be-restored window's rectangle is a place inside the MDI client: tested on the
    // screen (as it stands while the main frame is minimised).
    RECT tested = candidate;
    // Without a showCommand pointer the rectangle is always taken as screen coordinates, whatever
    // command is stored.
    const bool clientPlace = showCommand != nullptr && (frame.minimised || stored->showCommand == kShowMinimised ||
                                                        stored->showCommand == kShowRestore);
    if (clientPlace && !frame.minimised) {
      tested.left += frame.mdiOrigin.x;
      tested.right += frame.mdiOrigin.x;
      tested.top += frame.mdiOrigin.y;
      tested.bottom += frame.mdiOrigin.y;
    }
    usable = IsPlacementOnClient(tested, frame);
  }
  if (usable) {
    // The caller receives the rectangle as stored. The shift to screen coordinates and any move
    // made by IsPlacementOnClient affect only the tested copy.
    rect = candidate;
    if (showCommand != nullptr) *showCommand = stored->showCommand;
  }
  if (log != nullptr) *log = "Registry layout for " + name + (usable ? " restored" : " invalid");
  return usable;
}

// Returns true only when a count was read. A load from a missing section falls through and writes
// the caller's count, so a first load creates the record and returns false.
bool SerializeLayoutCount(const std::string& key, int& count, bool load) {
  const bool existed = ProfileSectionExists(key);
  if (load && existed) {
    const int stored = GetProfileInt(key, "Total", 0);
    // A total of 100 or more is treated as damaged and read as 1, which also bounds loops over the
    // numbered records; 99 is kept.
    count = stored >= 100 ? 1 : stored;
    return true;
  }
  WriteProfileInt(key, "Total", count);
  return false;
}

bool SerializeBrowserValue(const std::string& name, const std::string& key, int& value, bool load) {
  if (!load) return WriteProfileInt(key, name, value);
  if (!ProfileSectionExists(key)) return false;
  const std::optional<uint32_t> stored = GetProfileDword(key, name);
  if (!stored) return false;
  const int v = int(int32_t(*stored));
  // A name outside these three is never loaded, and an out-of-range number leaves value as it was.
  // New settings need a range here, though saving accepts any name.
  const bool inRange = (name == "AssetType" && v >= 0 && v <= 6) || (name == "ViewType" && v >= 0 && v <= 2) ||
                       (name == "AssetSize" && v >= 2026 && v <= 2028);
  if (inRange) value = v;
  return inRange;
}

bool SerializeBrowserText(const std::string& name, std::string& text, const std::string& key, bool load) {
  if (!load) return WriteProfileString(key, name, text);
  if (!ProfileSectionExists(key)) return false;
  const std::string missing("\x01");  // no stored text is ever this
  // The marker separates a missing entry from one stored as empty text, which is loaded normally.
  const std::string stored = GetProfileString(key, name, missing);
  if (stored == missing) return false;
  text = stored;
  return true;
}

// Saving records whether the document is open and ignores value. Loading gives 0 when the section
// is missing, but leaves value alone when only the entry is missing; both return false.
bool SerializeItvVisible(bool save, int& value, bool itvDocumentOpen) {
  const std::string key = "ITV Event";
  if (save) {
    WriteProfileInt(key, "Visible", itvDocumentOpen ? 1 : 0);
    return true;
  }
  if (!ProfileSectionExists(key)) {
    value = 0;
    return false;
  }
  const std::optional<uint32_t> stored = GetProfileDword(key, "Visible");
  if (stored) value = int(*stored);
  return stored.has_value();
}

bool IntersectsAnyMonitor(const RECT& rect, const std::vector<RECT>& monitors) {
  for (const RECT& m : monitors) {
    // Rectangles that merely share an edge do not count: a window starting at x = 1920 is not on a
    // monitor whose right edge is 1920. An empty monitor list gives false.
    if (rect.left < m.right && m.left < rect.right && rect.top < m.bottom && m.top < rect.bottom) return true;
  }
  return false;
}

RECT DefaultCanvasArea(const DefaultPlacementFrame& frame) {
  if (frame.canvasFrame) return *frame.canvasFrame;
  return RECT{200, frame.captionHeight + 10, 600, 600};
}

namespace {

// The band below the canvas: just under it when the gap to the status bar leaves more than 100
// pixels, else a fixed band above the bar. The scene graph's band is 10 pixels lower.
void LowBand(const RECT& canvas, const RECT& bar, bool sceneGraph, LONG& top, LONG& bottom) {
  // With the canvas ending at 600 and the bar at 900 the gap is 300, giving 605 to 895, or 885 for
  // the scene graph. With the bar at 700 only 95 pixels remain, so the band is 500 to 685, or 675.
  const LONG gap = bar.top - canvas.bottom;
  if (gap - 5 > 100) {
    top = canvas.bottom + 5;
    bottom = top + gap - (sceneGraph ? 20 : 10);
  } else {
    top = bar.top - 200;
    bottom = top + (sceneGraph ? 175 : 185);
  }
}

}  // namespace

// The three lower windows share the bar's width with 5-pixel gaps. For a bar from 0 to 1000 the
// tree takes 5 to 205, the graph 210 to 410, and the time line runs from 415 to the canvas's right
// edge. An unknown name gives nullopt.
std::optional<RECT> DefaultPlacement(const std::string& name, const DefaultPlacementFrame& frame) {
  const RECT canvas = DefaultCanvasArea(frame);
  const RECT& bar = frame.statusBar;
  const LONG barWidth = bar.right - bar.left;
  RECT rect{};
  if (name == kSceneTreeRecord) {
    rect.left = bar.left + 5;
    rect.right = rect.left + barWidth / 5;
    LowBand(canvas, bar, false, rect.top, rect.bottom);
  } else if (name == kTimeLineRecord) {
    rect.left = bar.left + (2 * barWidth) / 5 + 15;
    rect.right = canvas.right;
    LowBand(canvas, bar, false, rect.top, rect.bottom);
  } else if (name == kSceneGraphRecord) {
    rect.left = bar.left + barWidth / 5 + 10;
    rect.right = rect.left + barWidth / 5;
    LowBand(canvas, bar, true, rect.top, rect.bottom);
  } else if (name == kKeyFrameRecord) {
    rect = RECT{canvas.right / 2 + 5, canvas.bottom / 2 + 5, bar.right, bar.top};
  } else if (name == "ITV Event") {
    rect = RECT{572, frame.mainFrame.top + 20, 756, frame.mainFrame.top + 566};
  } else if (name == "Template Update") {
    rect = RECT{562, 153, 756, 679};
  } else if (name == kCanvasRecord) {
    rect = RECT{184, 104, 852, 691};
  } else {
    return std::nullopt;
  }
  return rect;
}

// Keeps the scene graph's top and bottom, so the docked window has its height and shares one edge
// with it.
RECT DockBesideSceneGraph(const RECT& sceneGraph, LONG width, bool left) {
  if (left) return RECT{sceneGraph.left - width, sceneGraph.top, sceneGraph.left, sceneGraph.bottom};
  return RECT{sceneGraph.right, sceneGraph.top, sceneGraph.right + width, sceneGraph.bottom};
}

RECT PlaceAtStoredRect(const RECT& current, const RECT& stored, bool resizable) {
  if (resizable) return stored;
  // A window of fixed size takes only the stored position: 300 by 200 placed at a stored corner of
  // (50, 60) becomes {50, 60, 350, 260}.
  return RECT{stored.left, stored.top, stored.left + (current.right - current.left), stored.top + (current.bottom - current.top)};
}

int RestoredShowCommand(int stored) { return stored == kShowRestore ? kShowNoActivate : stored; }

// Reading has a side effect: a missing section is created with a total of 0. The limit of 100
// matches SerializeLayoutCount, so both readers see the same count.
int ReadLayoutTotal(const std::string& key) {
  if (!ProfileSectionExists(key)) {
    WriteProfileInt(key, "Total", 0);
    return 0;
  }
  const int total = GetProfileInt(key, "Total", 0);
  return total >= 100 ? 1 : total;
}

void WriteLayoutTotal(const std::string& key, int total) { WriteProfileInt(key, "Total", total); }

void DeleteLayoutRecords() {
  for (const char* name : {kSceneTreeRecord, kSceneGraphRecord, kTimeLineRecord, kPropertySheetRecord, kKeyFrameRecord,
                           "Sabr Msg FX", "Sabr Video Capture", "Squeeze Quick Keys"}) {
    if (ProfileSectionExists(name)) DeleteRecord(name);
  }
  const int browsers = ReadLayoutTotal("Total Browser");
  // Numbering starts at 1, and the stored total alone decides how far the loop goes; records
  // numbered above it are not visited.
  for (int n = 1; n <= browsers; ++n) DeleteRecord(NumberedRecordName("Browser", n));
  const int playlists = ReadLayoutTotal("Total Playlist");
  for (int n = 1; n <= playlists; ++n) DeleteRecord(NumberedRecordName("Playlist", n));
}

// ---- toolbar layouts ----

bool DockState::Load(const std::string& name) {
  bars.clear();
  // The default of -1 tells a missing layout from a saved one with no bars: the first returns
  // false, the second true with an empty list. Either way the old bars are already gone.
  const int count = GetProfileInt(SummarySection(name), "Bars", -1);
  if (count < 0) return false;
  for (int i = 0; i < std::min(count, 1024); ++i) {
    const std::string section = BarSection(name, size_t(i));
    BarInfo info;
    info.id = UINT(GetProfileInt(section, "BarID", 0));
    info.visible = GetProfileInt(section, "Visible", 1) != 0;
    info.floating = GetProfileInt(section, "Floating", 0) != 0;
    const int held = GetProfileInt(section, "Bars", 0);
    // The caps of 1024 bars and 4096 entries keep a damaged count from causing a huge loop, and a
    // negative count reads nothing.
    for (int j = 0; j < std::min(held, 4096); ++j) {
      info.bars.push_back(uint32_t(GetProfileInt(section, "Bar#" + std::to_string(j), 0)));
    }
    bars.push_back(std::move(info));
  }
  return true;
}

void DockState::Save(const std::string& name) const {
  // The old count must be read before the next line overwrites it, since the last loop uses it to
  // find leftover sections.
  const int before = GetProfileInt(SummarySection(name), "Bars", 0);
  WriteProfileInt(SummarySection(name), "Bars", int(bars.size()));
  for (size_t i = 0; i < bars.size(); ++i) {
    const std::string section = BarSection(name, i);
    WriteProfileInt(section, "BarID", int(bars[i].id));
    WriteProfileInt(section, "Visible", bars[i].visible ? 1 : 0);
    WriteProfileInt(section, "Floating", bars[i].floating ? 1 : 0);
    WriteProfileInt(section, "Bars", int(bars[i].bars.size()));
    for (size_t j = 0; j < bars[i].bars.size(); ++j) {
      WriteProfileInt(section, "Bar#" + std::to_string(j), int(bars[i].bars[j]));
    }
  }
  // Entries past the new end are emptied so that a shorter layout does not read old bars.
  for (int i = int(bars.size()); i < before; ++i) WriteProfileInt(BarSection(name, size_t(i)), "BarID", 0);
}

// Returns the first match, or null. The pointer refers into bars, so a later Load or any change to
// the vector can invalidate it.
const BarInfo* DockState::Find(UINT id) const {
  for (const BarInfo& info : bars)
    if (info.id == id) return &info;
  return nullptr;
}

}  // namespace kesto
