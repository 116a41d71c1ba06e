/*
 * Keeps a window's place in the registry and works out rectangles for it. Saving and restoring
 * each open the key through a small owning wrapper, turn number lists into comma-separated text or
 * back, and return 0 or a registry error. Fitting and layout touch no registry and work on plain
 * integers. Restoring hands the rectangle back as stored, so fitting it to the work area is a
 * separate call.
 */
#include "scripting/ShotBoxWindowState.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/Registry.h"
#include "scripting/MacroLibrary.h"

namespace kesto {
namespace {

constexpr int kShotBoxMargin = 11;

std::vector<int> ParseIntegers(const std::string& text, size_t most) {
  std::vector<int> values;
  std::stringstream stream(text);
  std::string item;
  // The count is tested before another item is read, so extra items are ignored. Parsing ends at
  // the first item std::stoi rejects and keeps what came before: "10,x,30" gives just 10.
  while (values.size() < most && std::getline(stream, item, ',')) {
    try {
      values.push_back(std::stoi(item));
    } catch (...) {
      break;
    }
  }
  return values;
}

class ShotBoxKey {
public:
  ShotBoxKey(bool openOnly) { m_result = OpenMacroRegistryKey("Shot Box", openOnly, &m_key); }
  ~ShotBoxKey() {
    // Only a key that was opened is closed. Copying is deleted below because two copies would
    // close the same handle twice.
    if (m_result == 0) RegCloseKey(static_cast<HKEY>(m_key));
  }
  ShotBoxKey(const ShotBoxKey&) = delete;
  ShotBoxKey& operator=(const ShotBoxKey&) = delete;
  int32_t Result() const { return m_result; }
  HKEY Key() const { return static_cast<HKEY>(m_key); }

private:
  void* m_key = nullptr;
  int32_t m_result;
};

}  // namespace

bool FitShotBoxRect(ShotBoxRect& rect, const ShotBoxRect& workArea, int captionHeight) {
  // Sizes are cut before the moves, so a moved rectangle keeps its cut size.
  if (rect.Width() > workArea.Width()) rect.right = rect.left + workArea.Width();
  if (rect.Height() > workArea.Height()) rect.bottom = rect.top + workArea.Height();
  if (rect.right <= workArea.left) {
    // The width is read before left changes, because Width() is computed from both edges.
    const int width = rect.Width();
    rect.left = workArea.left;
    rect.right = rect.left + width;
  }
  if (rect.bottom <= workArea.top) {
    const int height = rect.Height();
    rect.top = workArea.top;
    rect.bottom = rect.top + height;
  }
  // The caption strip must overlap the work area enough to be grabbed.
  const int overlapWidth = std::min(rect.right, workArea.right) - std::max(rect.left, workArea.left);
  const int overlapHeight =
      std::min(rect.top + captionHeight, workArea.bottom) - std::max(rect.top, workArea.top);
  // With a caption 20 high, the overlap must be at least 20 wide and 10 high. The last test
  // matters for a caption height of 0, where the doubled comparison would accept an overlap of 0.
  return overlapWidth > 19 && overlapHeight * 2 >= captionHeight && overlapHeight > 0;
}

int32_t SaveShotBoxWindowState(const ShotBoxWindowState& state) {
  ShotBoxKey key(false);
  if (key.Result() != 0) return key.Result();
  char position[96];
  std::snprintf(position, sizeof position, "%d,%d,%d,%d", state.position.left, state.position.top,
                state.position.right, state.position.bottom);
  std::string columns;
  for (size_t i = 0; i < state.columns.size(); ++i) columns += (i ? "," : "") + std::to_string(state.columns[i]);
  const LONG results[] = {RegSetString(key.Key(), "Position", position), RegSetString(key.Key(), "Columns", columns),
                          RegSetDword(key.Key(), "ListWidth", DWORD(state.listWidth)),
                          RegSetDword(key.Key(), "Visible", DWORD(state.show))};
  // All four writes have run by now; a failed one does not stop those after it.
  for (LONG result : results)
    if (result != ERROR_SUCCESS) return int32_t(result);
  return 0;
}

int32_t RestoreShotBoxWindowState(ShotBoxWindowState& state) {
  state = ShotBoxWindowState();
  ShotBoxKey key(true);
  if (key.Result() != 0) return key.Result();
  std::string text;
  if (const LONG result = RegGetString(key.Key(), "Position", &text); result != ERROR_SUCCESS) return int32_t(result);
  const std::vector<int> position = ParseIntegers(text, 4);
  // Fewer than four numbers is no error: hasPosition stays false and restoring goes on.
  if (position.size() == 4) {
    state.hasPosition = true;
    state.position = {position[0], position[1], position[2], position[3]};
  }
  if (const LONG result = RegGetString(key.Key(), "Columns", &text); result != ERROR_SUCCESS) return int32_t(result);
  state.columns = ParseIntegers(text, 10);
  DWORD value = 0;
  if (RegGetDword(key.Key(), "ListWidth", &value) == ERROR_SUCCESS) state.listWidth = int(value);
  if (RegGetDword(key.Key(), "Visible", &value) == ERROR_SUCCESS) {
    switch (value) {
      case 1: state.show = ShotBoxShow::Shown; break;
      case 2: state.show = ShotBoxShow::Minimised; break;
      case 9: state.show = ShotBoxShow::MainMinimised; break;
      default: state.show = ShotBoxShow::Hidden; break;
    }
  }
  return 0;
}

ShotBoxLayout LayoutShotBox(int width, int height, int listWidth, int listBottomGap, int tabsBottomGap) {
  ShotBoxLayout layout;
  // For width 400 and listWidth 150 the list spans 11 to 161 and the tabs 172 to 389. The std::max
  // calls keep right and bottom edges from passing left of or above their own origin in a tiny
  // window.
  const int list = std::min(listWidth, width);
  layout.list = {kShotBoxMargin, kShotBoxMargin, kShotBoxMargin + list, std::max(kShotBoxMargin, height - listBottomGap)};
  layout.tabs = {layout.list.right + kShotBoxMargin, kShotBoxMargin, std::max(layout.list.right + kShotBoxMargin, width - kShotBoxMargin),
                 std::max(kShotBoxMargin, height - tabsBottomGap)};
  layout.buttonBottom = height - kShotBoxMargin;
  return layout;
}

}  // namespace kesto
