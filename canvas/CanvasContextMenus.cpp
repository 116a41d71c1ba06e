/*
 * Builds the canvas menus as trees of plain items and edits them before they are shown.
 * CanvasMenu::Load makes a fresh tree from the tables here, so edits to one menu do not reach the
 * next one loaded. The edit calls find their item by command id, walking depth first in menu
 * order, so only the first of two items with the same id is reached. The text helper for recorded
 * scripts and the process-wide menu host also live here.
 */
#include "canvas/CanvasContextMenus.h"

#include <algorithm>

namespace kesto {

namespace {

using Item = CanvasMenuItem;

// Used as a submenu by four of the menus below, so these commands have the same ids in each.
std::vector<Item> PlayOutModeItems() {
  return {Item::Command(41118, "&Visible"), Item::Command(41123, "&Red Lock"), Item::Command(41124, "&Orange Lock"),
          Item::Command(41125, "&Yellow Lock"), Item::Command(41126, "&Unlocked")};
}

std::vector<Item> MaskLayerItems() {
  std::vector<Item> layers;
  // The id is 41000 plus the layer number, so layer 3 is command 41003 with the text "&3".
  for (UINT i = 1; i <= 7; ++i) layers.push_back(Item::Command(41000 + i, "&" + std::to_string(i)));
  return layers;
}

std::vector<Item> GenericObjectItems() {
  return {Item::Command(41013, ""),
          Item::Command(41019, ""),
          Item::Separator(),
          Item::Command(41021, "Color-code Ob&ject"),
          Item::Separator(),
          Item::Command(33240, "Cop&y Animation State"),
          Item::Command(33241, "&Paste Animation State"),
          Item::Separator(),
          Item::Popup("Play Out Mode", PlayOutModeItems())};
}

// Ids are not shared for every similar entry: the position lock is 33235 here but 33236 in the
// object menu, so code that checks or grays it must use the id of the menu at hand.
std::vector<Item> TextWindowItems() {
  return {Item::Command(41013, ""),
          Item::Command(41021, "Color-code Ob&ject"),
          Item::Separator(),
          Item::Command(32961, "&Normal Space"),
          Item::Command(32962, "&Modified Space"),
          Item::Command(41017, "Use Scene Came&ra"),
          Item::Separator(),
          Item::Command(32964, "Make &Full Screen"),
          Item::Command(32966, "&2D Frames On"),
          Item::Command(32989, "Squeeze/E&xpand"),
          Item::Separator(),
          Item::Command(33084, "&Insert Row"),
          Item::Command(33085, "&Delete Row"),
          Item::Command(33071, "Swap Row &Up"),
          Item::Command(33072, "Swap Row Do&wn"),
          Item::Command(33214, "&Swap Row Priorities Up"),
          Item::Command(33290, "Swap R&ow Priorities Down"),
          Item::Separator(),
          Item::Command(33494, "Delete Pause"),
          Item::Command(33493, "Pause Properties"),
          Item::Command(33105, "Show &Effect Progress"),
          Item::Separator(),
          Item::Command(33113, "Pic&k up Color/Font"),
          Item::Command(33114, "Set Current Color/Font"),
          Item::Command(33512, "Mask C&haracter"),
          Item::Separator(),
          Item::Command(33232, "&Template Properties"),
          Item::Command(33203, "Row/Ta&b Properties"),
          Item::Separator(),
          Item::Command(33193, "&Animate Elements"),
          Item::Command(33513, "Ad&vanced Text Effects..."),
          Item::Command(33155, "Modif&y Spline"),
          Item::Separator(),
          Item::Command(33235, "Position &Lock On "),
          Item::Command(41148, "Tem&plate Lock On"),
          Item::Separator(),
          Item::Command(33240, "Cop&y Animation State"),
          Item::Command(33241, "&Paste Animation State"),
          Item::Separator(),
          Item::Popup("Mask&-To Layer", MaskLayerItems()),
          Item::Command(41009, "Mask Inside"),
          Item::Separator(),
          Item::Popup("Play Out Mode", PlayOutModeItems()),
          Item::Command(41144, "Continuous Update")};
}

std::vector<Item> ObjectItems() {
  std::vector<Item> interpolation{Item::Command(41063, "&Linear"), Item::Command(41064, "&Spline"),
                                  Item::Command(41065, "&Jump")};
  // The interpolation list is moved into this one, and this one into the menu below, so each must
  // be complete before the step that takes it.
  std::vector<Item> path{Item::Command(41059, "&Show Path"), Item::Command(41037, "Clear"),
                         Item::Command(41048, "Copy Path"), Item::Command(41049, "Paste Path"),
                         Item::Popup("&Interpolation Mode", std::move(interpolation))};
  return {Item::Command(41013, ""),
          Item::Separator(),
          Item::Command(41114, "Show &3D Object Properties"),
          Item::Command(33234, "&Show 2D Object Properties"),
          Item::Command(41021, "Color-code Ob&ject"),
          Item::Separator(),
          Item::Command(33236, "Position Lock &On"),
          Item::Command(33324, "&Enable Bounding Box"),
          Item::Command(41115, "Turn Off Alpha Border"),
          Item::Command(41027, "Display Center of Rotation"),
          Item::Separator(),
          Item::Command(33240, "Cop&y Animation State"),
          Item::Command(33241, "&Paste Animation State"),
          Item::Separator(),
          Item::Command(33511, "&Mask Object"),
          Item::Command(41054, "So&ft Mask"),
          Item::Popup("Mask-To &Layer", MaskLayerItems()),
          Item::Command(41009, "Mask &Inside"),
          Item::Command(41010, "&Alpha Trim Object"),
          Item::Separator(),
          Item::Popup("Motion Path", std::move(path)),
          Item::Command(41108, "Save As..."),
          Item::Popup("Pla&y Out Mode", PlayOutModeItems()),
          Item::Command(41137, "3D Template Properties")};
}

std::vector<Item> MotionPathKeyItems() {
  // These ids differ from those of the object menu's interpolation submenu (41063 to 41065), and
  // they do not follow the order shown: Linear is 41051 and Spline is 41050.
  std::vector<Item> interpolation{Item::Command(41051, "&Linear"), Item::Command(41050, "&Spline"),
                                  Item::Command(41052, "&Jump")};
  return {Item::Command(41039, "&Delete"),
          Item::Popup("&Interpolation Mode", std::move(interpolation)),
          Item::Command(41040, "&Insert Keyframe"),
          Item::Command(41041, "&Break Tangent"),
          Item::Separator(),
          Item::Command(41042, "Copy &X State"),
          Item::Command(41043, "Copy &Y State"),
          Item::Command(41044, "Copy &Z State"),
          Item::Command(41045, "Paste X State"),
          Item::Command(41046, "Paste Y State"),
          Item::Command(41047, "Paste Z State"),
          Item::Command(41061, "Paste All"),
          Item::Command(41053, "&Reset Acceleration")};
}

std::vector<Item> ClipItems() {
  return {Item::Command(41013, ""),
          Item::Command(41021, "Color-code Ob&ject"),
          Item::Separator(),
          Item::Command(41058, "&Always Load"),
          Item::Command(41110, "&First Frame on Load"),
          Item::Command(41111, "&Black on Load"),
          Item::Separator(),
          Item::Popup("Play Out Mode", PlayOutModeItems())};
}

// Returns the first match depth first: an item is tested before its submenu, and a submenu before
// the next item. The pointer type takes its constness from the container, so one template serves
// both kinds. decltype does not evaluate front(), so an empty list is fine and gives null.
template <class Items, class F>
auto* FindIn(Items& items, F&& match) {
  using Ptr = decltype(&items.front());
  for (auto& item : items) {
    if (match(item)) return Ptr(&item);
    if (item.kind == Item::Kind::Popup)
      if (Ptr found = FindIn(item.items, match)) return found;
  }
  return Ptr(nullptr);
}

// Removes only the first command with the id and returns at once, since erase invalidates the
// iterator. Separators and emptied popups stay: taking 41021 out of the generic object menu leaves
// two separators side by side.
bool RemoveIn(std::vector<Item>& items, UINT id) {
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (it->kind == Item::Kind::Command && it->id == id) {
      items.erase(it);
      return true;
    }
    if (it->kind == Item::Kind::Popup && RemoveIn(it->items, id)) return true;
  }
  return false;
}

// Separators and popup titles add nothing. A FramePopup adds nothing either, although it carries
// an id.
void CollectIds(const std::vector<Item>& items, std::vector<UINT>& ids) {
  for (const Item& item : items) {
    if (item.kind == Item::Kind::Command) ids.push_back(item.id);
    if (item.kind == Item::Kind::Popup) CollectIds(item.items, ids);
  }
}

// Stands in while no host is installed, so MenuHost() can return a reference and callers need no
// null test.
ICanvasMenuHost g_neutralMenuHost;
ICanvasMenuHost* g_menuHost = nullptr;

}  // namespace

CanvasMenu CanvasMenu::Load(int32_t resource) {
  CanvasMenu menu;
  // Recorded before the switch, so a menu that gets no items, such as 702, still knows its
  // resource number.
  menu.resource = resource;
  switch (resource) {
    case kGenericObject: menu.items = GenericObjectItems(); break;
    case kTextWindow: menu.items = TextWindowItems(); break;
    case kObject: menu.items = ObjectItems(); break;
    case kMotionPathKey: menu.items = MotionPathKeyItems(); break;
    case kClip: menu.items = ClipItems(); break;
    default: break;
  }
  return menu;
}

// The kind is tested as well as the id, because a FramePopup holds the id of a command inside it
// and would otherwise match. The pointer leads into the item vectors, so inserting, appending or
// removing items can invalidate it.
CanvasMenuItem* CanvasMenu::Find(UINT id) {
  return FindIn(items, [id](const Item& item) { return item.kind == Item::Kind::Command && item.id == id; });
}

// Casting const away is harmless here, since the other overload changes nothing and its result is
// handed back as const.
const CanvasMenuItem* CanvasMenu::Find(UINT id) const { return const_cast<CanvasMenu*>(this)->Find(id); }

// False covers both an unchecked item and a missing one, and IsEnabled works the same way; Has()
// tells the two apart.
bool CanvasMenu::IsChecked(UINT id) const {
  const Item* item = Find(id);
  return item && item->checked;
}

bool CanvasMenu::IsEnabled(UINT id) const {
  const Item* item = Find(id);
  return item && item->enabled;
}

void CanvasMenu::Check(UINT id, bool on) {
  if (Item* item = Find(id)) item->checked = on;
}

void CanvasMenu::Enable(UINT id, bool on) {
  if (Item* item = Find(id)) item->enabled = on;
}

void CanvasMenu::SetText(UINT id, std::string text) {
  if (Item* item = Find(id)) item->text = std::move(text);
}

bool CanvasMenu::Remove(UINT id) { return RemoveIn(items, id); }

// The text must match exactly, mnemonic included: "Play Out Mode" finds the submenu in the clip
// menu, but the object menu spells it "Pla&y Out Mode".
CanvasMenuItem* CanvasMenu::FindPopup(std::string_view text) {
  return FindIn(items, [text](const Item& item) { return item.kind == Item::Kind::Popup && item.text == text; });
}

void CanvasMenu::InsertAt(size_t position, CanvasMenuItem item) {
  // Counts top-level items only. A position past the end is cut to the size, so 99 in a menu of 10
  // items appends instead of forming an iterator out of range.
  items.insert(items.begin() + std::ptrdiff_t(std::min(position, items.size())), std::move(item));
}

std::vector<UINT> CanvasMenu::CommandIds() const {
  std::vector<UINT> ids;
  CollectIds(items, ids);
  return ids;
}

std::string MacroNameText(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (char c : name) {
    // Line breaks are dropped without a space in their place, so "A", CR, LF, "B" becomes "AB".
    if (c == '\r' || c == '\n') continue;
    text += c;
    // The quote was already added above, so this second one doubles it: Say "Hi" becomes Say
    // ""Hi"", 10 characters instead of 8. The string then grows beyond the reserved size if it has
    // to.
    if (c == '"') text += '"';
  }
  return text;
}

namespace canvas {
// Only the pointer is kept, so the host must stay alive until another one or null is set; null
// brings the neutral host back.
void SetMenuHost(ICanvasMenuHost* host) { g_menuHost = host; }
ICanvasMenuHost& MenuHost() { return g_menuHost ? *g_menuHost : g_neutralMenuHost; }
}  // namespace canvas

}  // namespace kesto
