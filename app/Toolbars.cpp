/*
 * Builds the tables that describe the main frame's toolbars, repairs saved dock layouts against
 * the bars the frame really has, and reads browse and playout settings from the profile. The
 * tables are built afresh on each MainToolbars call, so a caller may change its copy freely.
 * LoadBarDockState drives the repair: it loads a named state, lets RepairDockState edit it in
 * place, and saves it under the same name if anything changed. The frame itself is reached only
 * through the callbacks, which decide what bars exist and hear about the ones that stay.
 */
#include "app/Toolbars.h"

#include <algorithm>

#include "app/MainFrame.h"
#include "platform/Profile.h"

namespace kesto {
namespace {

// Command 0 alone does not mark a separator; the style does, since the address box place in the
// HTML bar is a separator with a command of its own.
ToolButton Sep() { return ToolButton{0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}}; }
ToolButton Btn(UINT command, int image, const char* tip, BYTE state = TBSTATE_ENABLED, BYTE style = TBSTYLE_BUTTON) {
  return ToolButton{image, command, state, style, tip};
}

// Both sets end with the key-frame toggle, which is added after the branch. The server set has no
// separators and no hidden buttons.
std::vector<ToolButton> VelmarButtons(bool serverMode) {
  std::vector<ToolButton> b;
  if (serverMode) {
    b = {Btn(32947, 11, "Text"), Btn(32945, 9, "Roll"), Btn(32946, 8, "Crawl"), Btn(33248, 18, "Type On"),
         Btn(32870, 4, "Import Graphic"), Btn(32899, 1, "Change background"), Btn(32895, 5, "Template Field"),
         Btn(32773, 10, "Erase"),
         Btn(33212, 14, "Toggle Canvas Background Color (CTRL-Click to change color)", TBSTATE_ENABLED, TBSTYLE_CHECK),
         Btn(33230, 15, "Turn on/off text window frames"), Btn(32872, 2, "Group items"), Btn(32877, 3, "Ungroup")};
  } else {
    // Hidden buttons stay in the table, so FindButton still returns them and their state can be
    // changed later.
    b = {Btn(32876, 7, "Character Generator Mode", TBSTATE_HIDDEN, TBSTYLE_CHECKGROUP),
         Btn(32948, 0, "Object/Animate Mode", TBSTATE_HIDDEN, TBSTYLE_CHECKGROUP),
         Sep(),
         Btn(32947, 11, "Text"),
         Btn(32945, 9, "Roll"),
         Btn(32946, 8, "Crawl"),
         Btn(33248, 18, "Type On"),
         Btn(33152, 12, "Clock"),
         Btn(32878, 13, "Timer"),
         Btn(33129, 20, "Spline Window"),
         Sep(),
         Btn(32900, 6, "Import 3D Object"),
         Btn(33520, 0, "Movie"),
         Btn(32870, 4, "Import Graphic"),
         Btn(32899, 1, "Change background"),
         Btn(32895, 5, "Template Field"),
         Sep(),
         Btn(32872, 2, "Group items"),
         Btn(32877, 3, "Ungroup"),
         Sep(),
         Btn(32773, 10, "Erase"),
         Btn(33212, 14, "Toggle Canvas Background Color (CTRL-Click to change color)", TBSTATE_ENABLED, TBSTYLE_CHECK),
         Sep(),
         Btn(33230, 15, "Turn on/off text window frames"),
         Btn(33237, 16, "Show Basic Windows", TBSTATE_ENABLED, TBSTYLE_CHECK),
         Sep(),
         Btn(33328, 19, "", TBSTATE_HIDDEN, TBSTYLE_CHECK),
         Sep()};
  }
  // The global key-frame toggle shows the first of the two images added after the bitmap's 21.
  b.push_back(Btn(1390, 21, "Global Keyframe Toggle", TBSTATE_ENABLED, TBSTYLE_CHECK));
  return b;
}

}  // namespace

std::vector<ToolbarLayout> MainToolbars(bool serverMode) {
  std::vector<ToolbarLayout> bars;
  // Fields left unset in the layouts below keep the ToolbarLayout defaults: visible, on the top
  // dock bar, and allowed to dock at top or bottom.
  ToolbarLayout standard;
  standard.id = kStandardToolsId;
  standard.title = "Standard Tools";
  standard.bitmap = 200;
  standard.imageCount = 10;
  standard.buttonSize = {27, 22};
  standard.imageSize = {20, 16};
  standard.fixedSize = serverMode;
  standard.fixable = true;
  standard.buttons = {Btn(57600, 0, "New canvas"), Btn(57601, 1, "Open"),   Btn(57603, 2, "Save"),
                      Btn(57607, 3, "Print"),      Sep(),                   Btn(57634, 5, "Copy"),
                      Btn(57635, 4, "Cut"),        Btn(32853, 6, "Paste"),  Btn(616, 8, "Delete object"),
                      Sep(),                       Btn(57643, 7, "Undo"),   Btn(57644, 9, "Redo"),
                      Btn(57669, 10, "Help")};
  bars.push_back(standard);

  ToolbarLayout velmar;
  velmar.id = kVelmarToolsId;
  velmar.title = "Velmar Tools";
  velmar.bitmap = 237;
  velmar.imageCount = 21;
  velmar.buttonSize = {33, 22};
  velmar.imageSize = {26, 16};
  velmar.fixable = true;
  velmar.buttons = VelmarButtons(serverMode);
  bars.push_back(velmar);

  ToolbarLayout frameBuffer;
  frameBuffer.id = kFrameBufferToolbarId;
  frameBuffer.title = "Frame Buffer Toolbar";
  frameBuffer.bitmap = 343;
  frameBuffer.imageCount = 7;
  frameBuffer.buttonSize = {46, 22};
  frameBuffer.imageSize = {39, 16};
  const char* fbTips[] = {"Edit scene on output", "Send scene to output", "Swap output channels", "Edit FB1",
                          "Edit FB2",             "Edit FB3",             "Edit FB4"};
  // The commands run in step with the images, from 40052 for image 0 to 40058 for image 6, so the
  // order of the tips matters. The state lacks the enabled bit, so the buttons start disabled.
  for (int i = 0; i < 7; ++i) frameBuffer.buttons.push_back(Btn(UINT(40052 + i), i, fbTips[i], TBSTATE_NONE));
  frameBuffer.newRow = true;
  bars.push_back(frameBuffer);

  ToolbarLayout transform;
  transform.id = kTransformToolsId;
  transform.title = "Transform Tools";
  transform.bitmap = 222;
  transform.imageCount = 4;
  const char* tfTips[] = {"Edit position", "Edit rotation", "Edit scale", "Edit center of rotation"};
  for (int i = 0; i < 4; ++i) {
    // The four commands 32928 to 32931 form one check group, and "Edit position" starts as the
    // checked one.
    transform.buttons.push_back(Btn(UINT(32928 + i), i, tfTips[i],
                                    i == 0 ? BYTE(TBSTATE_ENABLED | TBSTATE_CHECKED) : TBSTATE_ENABLED, TBSTYLE_CHECKGROUP));
  }
  bars.push_back(transform);

  ToolbarLayout alignment;
  alignment.id = kAlignmentToolsId;
  alignment.title = "Alignment Tools";
  alignment.bitmap = 239;
  alignment.imageCount = 5;
  alignment.buttonSize = {17, 15};
  alignment.fixedSize = true;
  alignment.fixable = true;
  alignment.docking = CBRS_ALIGN_ANY;
  alignment.buttons = {Btn(32972, 0, "Align Left"), Btn(32973, 1, "Align Right"), Btn(32974, 2, "Align Top"),
                       Btn(32975, 3, "Align Bottom"), Btn(32980, 4, "Make Same Width")};
  bars.push_back(alignment);

  ToolbarLayout html;
  html.id = kHtmlBrowseToolsId;
  html.title = "HTML Browse Tools";
  html.bitmap = 389;
  html.imageCount = 5;
  html.buttonSize = {16, 16};
  html.visible = false;
  html.docking = CBRS_ALIGN_BOTTOM;
  html.dockBar = AFX_IDW_DOCKBAR_BOTTOM;
  // The first button is the 260 pixel place of the address box.
  html.buttons = {ToolButton{260, kUrlComboId, TBSTATE_ENABLED, TBSTYLE_SEP, {}},
                  Sep(),
                  Btn(33439, 0, "Go Back To Previous Page"),
                  Btn(33440, 1, "Go Forward"),
                  Sep(),
                  Btn(33441, 2, "Stop Loading"),
                  Btn(33442, 3, "Refresh View"),
                  Sep(),
                  Btn(33443, 4, "View HTML Source")};
  bars.push_back(html);

  ToolbarLayout playout;
  playout.id = kPlayoutModeButtonId;
  playout.title = "Playout Mode Button";
  playout.bitmap = 703;
  playout.imageCount = 2;
  playout.buttonSize = {26, 26};
  playout.imageSize = {20, 20};
  playout.fixable = true;
  playout.buttons = {Btn(kPlayoutModeCommandId, 0, "Toggle Playout Mode", TBSTATE_NONE)};
  bars.push_back(playout);
  return bars;
}

// Separators are skipped, so asking for kUrlComboId gives null although the HTML bar holds that
// command. The pointer leads into bar.buttons and is good only while that vector is left
// unchanged.
const ToolButton* FindButton(const ToolbarLayout& bar, UINT command) {
  for (const ToolButton& button : bar.buttons)
    if (button.command == command && button.style != TBSTYLE_SEP) return &button;
  return nullptr;
}

// ---- saved layouts ----

bool RepairDockState(DockState& state, const std::function<bool(UINT)>& frameHasBar,
                     const std::function<void(UINT)>& styleChanged, const std::function<void()>& saveNow) {
  // With an empty frameHasBar no bar counts as present, so entries that are not floating are
  // removed.
  auto has = [&](UINT id) { return frameHasBar && frameHasBar(id); };
  bool changed = false;
  bool seenOld = false;
  // Place of an entry that already had the new id when the walk met it. It lets a later entry with
  // the old id replace it.
  std::optional<size_t> earlierNew;
  for (size_t i = 0; i < state.bars.size();) {
    // The old id is renamed only if the frame has the new bar. Otherwise the entry keeps its id
    // and must pass the presence test at the end of the loop like any other.
    if (state.bars[i].id == kOldFrameBufferToolbarId && has(kFrameBufferToolbarId)) {
      seenOld = true;
      changed = true;
      state.bars[i].id = kFrameBufferToolbarId;
      if (earlierNew) {
        // The earlier entry goes and this one takes its place.
        state.bars.erase(state.bars.begin() + std::ptrdiff_t(*earlierNew));
        earlierNew.reset();
        // The erased entry stood before this one, so the current entry has moved down by one.
        // Without the step back, the code below would work on the entry after it.
        --i;
      }
    } else if (state.bars[i].id == kFrameBufferToolbarId) {
      if (seenOld) {
        // An entry with the old id has already taken over the bar, so this later one is dropped.
        // The index stays, because the next entry has moved into its place.
        state.bars.erase(state.bars.begin() + std::ptrdiff_t(i));
        changed = true;
        continue;
      }
      earlierNew = i;
    }
    BarInfo& info = state.bars[i];
    // The rows a dock bar holds.
    bool sawNew = false;
    // The index j advances only past values that stay. Zero values are kept as they are and never
    // looked up as bar ids.
    for (size_t j = 0; j < info.bars.size();) {
      uint32_t& value = info.bars[j];
      if (value == 0) {
        ++j;
        continue;
      }
      // The bar id sits in the low 16 bits and whatever is above them must survive the renaming.
      // For example 0x00019C40 holds id 40000 (0x9C40) and becomes 0x00018157, which is 33111 with
      // the same high half.
      const uint32_t high = value > 0xFFFF ? (value & 0xFFFF0000u) : 0;
      UINT id = UINT(value & 0xFFFF);
      if (id == kOldFrameBufferToolbarId) {
        id = kFrameBufferToolbarId;
        value = high | id;
        changed = true;
      }
      if (id == kFrameBufferToolbarId) {
        // Renaming can leave the new id twice in one list; the first place wins. The flag starts
        // again for each entry of state.bars, so the check covers one list at a time.
        if (sawNew) {
          info.bars.erase(info.bars.begin() + std::ptrdiff_t(j));
          changed = true;
          continue;
        }
        sawNew = true;
      }
      // This test comes after the renaming, so an old id survives when the frame has the new bar.
      if (!has(id)) {
        info.bars.erase(info.bars.begin() + std::ptrdiff_t(j));
        changed = true;
        continue;
      }
      if (styleChanged) styleChanged(id);
      ++j;
    }
    // Floating entries are kept even if the frame does not have them. The lists inside them have
    // still been cleaned above.
    if (!info.floating && !has(info.id)) {
      state.bars.erase(state.bars.begin() + std::ptrdiff_t(i));
      // The next entry slides into place i, so the remembered index must not go on pointing there.
      if (earlierNew && *earlierNew == i) earlierNew.reset();
      changed = true;
      // Saves at once, with the entries after this one not yet repaired. LoadBarDockState saves
      // again at the end, because changed is already true.
      if (saveNow) saveNow();
      continue;
    }
    ++i;
  }
  return changed;
}

int LoadBarDockState(const std::string& name, const std::function<bool(UINT)>& frameHasBar,
                     const std::function<void(UINT)>& styleChanged) {
  DockState state;
  // A state that does not load is neither repaired nor written back, and the answer is 1 all the
  // same.
  if (!state.Load(name)) return 1;
  if (RepairDockState(state, frameHasBar, styleChanged, [&] { state.Save(name); })) state.Save(name);
  return 1;
}

std::vector<std::string> ReadBrowseUrls() {
  std::vector<std::string> urls;
  const int count = GetProfileInt(kBrowseToolbarSection, "Count", 0);
  // The cap bounds the loop if the stored count is huge, and a negative count reads nothing. The
  // result can exceed kMaxBrowseUrls; AddUrl cuts it back at the next addition.
  for (int i = 0; i < std::min(count, 1024); ++i) {
    // "EMPTY" is also the default, so a missing key is left out just like an entry stored with
    // that text. The order of the others is kept.
    std::string url = GetProfileString(kBrowseToolbarSection, "URL" + std::to_string(i), "EMPTY");
    if (url != "EMPTY") urls.push_back(std::move(url));
  }
  return urls;
}

// The list is not searched first, so an address added twice appears twice. Beyond the limit the
// entries at the end, the oldest additions, fall off.
void AddUrl(std::vector<std::string>& urls, const std::string& url) {
  urls.insert(urls.begin(), url);
  if (urls.size() > kMaxBrowseUrls) urls.resize(kMaxBrowseUrls);
}

bool ReadPlayoutModeAtStart() {
  std::string value = GetProfileString(kPlayoutSection, "PlayOut", "");
  if (value.size() > 24) value.resize(24);
  // The match is exact and case-sensitive: "TRUE" or "1" reads as off.
  return value == "true";
}

}  // namespace kesto
