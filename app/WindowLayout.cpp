/*
 * Keeps window rectangles and show commands as integers in named profile sections, and decides
 * whether a stored rectangle can still be used. A tool window's record is read whole, tested
 * against the main frame's geometry, and handed to the caller only if it passes; the main frame's
 * rectangle is corrected instead of refused. Numbered records can only be found through their
 * stored totals, so a total has to be at least as high as the highest number in use, or deletion
 * leaves records behind.
 */
#include "app/WindowLayout.h"

#include <cstdio>

#include "app/Profile.h"

namespace kesto {

namespace {

// The right and bottom edges are outside: with a client from 0 to 1920, x = 1919 is in and x =
// 1920 is not.
bool Contains(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void DeleteRecord(const std::string& name) { RegDeleteTree(HKEY_CURRENT_USER, SectionPath(name)); }

}  // namespace

std::string NumberedRecordName(const std::string& word, int number) {
  char digits[16];
  // The padded width is part of the key name, so changing it would orphan existing records.
  // Numbers over 99 simply widen the name.
  std::snprintf(digits, sizeof digits, "%2d", number);
  return word + " " + digits;
}

bool SavePlacementRecord(const std::string& name, const RECT& rect, std::optional<int> showCommand) {
  bool ok = WriteProfileInt(name, "Left", rect.left);
  // The write stands before "&& ok" so that it is still tried after an earlier one has failed.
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
  if (!left || !top || !right || !bottom) return std::nullopt;
  StoredPlacement stored;
  // The registry holds unsigned 32-bit values; going through int32_t restores negative sides, so
  // 0xFFFFFFF8 becomes -8.
  stored.rect = RECT{LONG(int32_t(*left)), LONG(int32_t(*top)), LONG(int32_t(*right)), LONG(int32_t(*bottom))};
  stored.showCommand = GetProfileInt(name, "Visible", kShowNormal);
  return stored;
}

RECT FitMainFramePlacement(const RECT& stored, const RECT& workArea) {
  const LONG workWidth = workArea.right - workArea.left, workHeight = workArea.bottom - workArea.top;
  RECT rect = stored;
  // With a 1920 x 1040 work area, a stored (-50, 20, 800, 600) becomes (0, 0, 800, 600). A stored
  // (100, 100, 2100, 900) is 2000 wide, over the limit of 1922, and its right side still is after
  // the move, so it becomes the whole work area.
  if (rect.left < 0 || rect.right < 0 || rect.right - rect.left > workWidth + 2 || rect.bottom - rect.top > workHeight + 2) {
    rect.left = 0;
    rect.top = 0;
    if (rect.right > workWidth + 2 || rect.bottom > workHeight + 2) rect = workArea;
  }
  return rect;
}

bool IsPlacementOnClient(RECT& rect, const FrameGeometry& frame) {
  if (!frame.hasWindow) return true;
  const LONG topInClient = rect.top - frame.mdiOrigin.y;
  if (topInClient < 0) {
    // topInClient is negative, so subtracting it moves the rectangle down with its height
    // unchanged: -20 adds 20 to both sides.
    rect.top -= topInClient;
    rect.bottom -= topInClient;
  }
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  const RECT& client = frame.client;
  if (rect.right - rect.left > client.right - client.left || rect.bottom - rect.top > client.bottom - client.top) return false;
  const LONG down = frame.captionHeight;
  // One point is enough: either top corner, or the point one caption height below it, so that part
  // of the caption can be reached.
  if (Contains(client, rect.left, rect.top) || Contains(client, rect.right, rect.top) ||
      Contains(client, rect.left, rect.top + down) || Contains(client, rect.right, rect.top + down))
    return true;
  // While the main frame is minimised the position is not held against the record, but empty or
  // oversized rectangles have already been refused.
  return frame.minimised;
}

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
    // The caller gets the rectangle as stored; the shift to the screen and any move down were made
    // only on the tested copy.
    rect = candidate;
    if (showCommand != nullptr) *showCommand = stored->showCommand;
  }
  if (log != nullptr) *log = "Registry layout for " + name + (usable ? " restored" : " invalid");
  return usable;
}

int ReadLayoutTotal(const std::string& key) {
  if (!ProfileSectionExists(key)) {
    WriteProfileInt(key, "Total", 0);
    return 0;
  }
  const int total = GetProfileInt(key, "Total", 0);
  // A total of 250 is read as 1, which also bounds the loops that count up to it.
  return total >= 100 ? 1 : total;
}

void WriteLayoutTotal(const std::string& key, int total) { WriteProfileInt(key, "Total", total); }

void DeleteLayoutRecords() {
  for (const char* name : {kSceneTreeRecord, kSceneGraphRecord, kTimeLineRecord, kPropertySheetRecord, kKeyFrameRecord,
                           "Sabr Msg FX", "Sabr Video Capture", "Squeeze Quick Keys"}) {
    if (ProfileSectionExists(name)) DeleteRecord(name);
  }
  const int browsers = ReadLayoutTotal("Total Browser");
  // Runs from 1 to the total, so a total of zero or less deletes nothing.
  for (int n = 1; n <= browsers; ++n) DeleteRecord(NumberedRecordName("Browser", n));
  const int playlists = ReadLayoutTotal("Total Playlist");
  for (int n = 1; n <= playlists; ++n) DeleteRecord(NumberedRecordName("Playlist", n));
}

}  // namespace kesto
