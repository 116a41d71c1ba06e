#pragma once
// The main frame's seven toolbars as tables (ids, images, buttons, docking), the repair of the saved
// toolbar layout that runs before it loads, the browse bar's address list and the playout-mode restore.
// The Qt frame builds its bars from these tables.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/WindowLayout.h"

namespace kesto {

// Button states and styles, with the system's values.
constexpr BYTE TBSTATE_NONE = 0, TBSTATE_CHECKED = 1, TBSTATE_ENABLED = 4, TBSTATE_HIDDEN = 8;
constexpr BYTE TBSTYLE_BUTTON = 0, TBSTYLE_SEP = 1, TBSTYLE_CHECK = 2, TBSTYLE_CHECKGROUP = 6;
// Docking sides.
constexpr DWORD CBRS_ALIGN_TOP = 0x1000, CBRS_ALIGN_LEFT = 0x2000, CBRS_ALIGN_RIGHT = 0x4000, CBRS_ALIGN_BOTTOM = 0x8000,
                CBRS_ALIGN_ANY = 0xF000;
constexpr UINT AFX_IDW_DOCKBAR_TOP = 59419, AFX_IDW_DOCKBAR_LEFT = 59420, AFX_IDW_DOCKBAR_RIGHT = 59421,
               AFX_IDW_DOCKBAR_BOTTOM = 59422;

constexpr UINT kStandardToolsId = 59392, kVelmarToolsId = 33074, kFrameBufferToolbarId = 33111,
               kTransformToolsId = 33079, kAlignmentToolsId = 33076, kHtmlBrowseToolsId = 33438,
               kPlayoutModeButtonId = 694;
constexpr UINT kOldFrameBufferToolbarId = 40000;
constexpr UINT kPlayoutModeCommandId = 40048;
constexpr UINT kUrlComboId = 33335;
constexpr size_t kMaxBrowseUrls = 20;
constexpr const char* kToolBarStateName = "ToolBar";

struct ToolButton {
  int image = 0;
  UINT command = 0;  // 0 for a separator
  BYTE state = TBSTATE_ENABLED;
  BYTE style = TBSTYLE_BUTTON;
  std::string tooltip;
};

struct ToolbarLayout {
  UINT id = 0;
  std::string title;
  int bitmap = 0;  // bitmap or toolbar resource
  int imageCount = 0;
  SIZE buttonSize{0, 0};
  SIZE imageSize{0, 0};
  std::vector<ToolButton> buttons;
  DWORD docking = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
  UINT dockBar = AFX_IDW_DOCKBAR_TOP;
  bool visible = true;
  bool fixedSize = false;
  bool fixable = false;  // dragging can be switched off
  bool newRow = false;   // starts a row of its own on its dock bar
};

// The seven bars in building order; in server mode the Standard Tools have a fixed size and the Velmar
// Tools their short set.
std::vector<ToolbarLayout> MainToolbars(bool serverMode);
const ToolButton* FindButton(const ToolbarLayout& bar, UINT command);

// The repair before a saved layout loads: the old Frame Buffer Toolbar id 40000 becomes 33111 (one
// entry and one list place of 33111 remain), bars the frame does not have go. `styleChanged` is told
// every bar a dock bar still holds. True when anything changed.
bool RepairDockState(DockState& state, const std::function<bool(UINT)>& frameHasBar,
                     const std::function<void(UINT)>& styleChanged, const std::function<void()>& saveNow = {});
// Loads `name`, repairs it and writes it back when it changed; returns 1.
int LoadBarDockState(const std::string& name, const std::function<bool(UINT)>& frameHasBar,
                     const std::function<void(UINT)>& styleChanged);

// The browse bar's address list: "Count" entries "URL%d" of "HTMLToolBar", those reading "EMPTY" left out.
std::vector<std::string> ReadBrowseUrls();
// A new address at the top, at most 20 kept.
void AddUrl(std::vector<std::string>& urls, const std::string& url);

// Playout mode at start: "PlayOut" of "<root>\Playout\POMode" reads "true".
bool ReadPlayoutModeAtStart();

}  // namespace kesto
