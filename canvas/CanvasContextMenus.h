#pragma once
// The canvas's right-button menus as data: the menu resources (ids and texts), edited item by item
// before a menu opens (named, checked, grayed, removed, added), then handed to the program, which
// builds a QMenu of it. ICanvasMenuHost is what the canvas needs of the program around a menu: showing
// it, the main frame's own menus and dialog states, the plug-ins' items, the keyboard layout, and the
// rename and colour dialogs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

class CMfcglView;
class CPrimitive;

struct CanvasMenuItem {
  enum class Kind {
    Command,
    Separator,
    Popup,
    // The popup of the main frame's menu bar that holds command `id`, added when the menu is shown.
    FramePopup,
  };
  Kind kind = Kind::Command;
  UINT id = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<CanvasMenuItem> items;  // a popup's items

  static CanvasMenuItem Command(UINT id, std::string text) { return {Kind::Command, id, std::move(text), true, false, {}}; }
  static CanvasMenuItem Separator() { return {Kind::Separator, 0, {}, true, false, {}}; }
  static CanvasMenuItem Popup(std::string text, std::vector<CanvasMenuItem> items) {
    return {Kind::Popup, 0, std::move(text), true, false, std::move(items)};
  }
  static CanvasMenuItem FramePopup(UINT containing) { return {Kind::FramePopup, containing, {}, true, false, {}}; }
};

class CanvasMenu {
public:
  // The menu resources of the canvas.
  static constexpr int32_t kGenericObject = 154;
  static constexpr int32_t kTextWindow = 229;
  static constexpr int32_t kObject = 328;
  static constexpr int32_t kMotionPathKey = 563;
  static constexpr int32_t kClip = 568;
  static constexpr int32_t kPluginObject = 702;

  // A resource's popup as it stands in the resources; empty for an unknown resource. The plug-in
  // object menu (702) starts empty: the plug-in gives its items.
  static CanvasMenu Load(int32_t resource);

  int32_t resource = 0;
  std::vector<CanvasMenuItem> items;

  // The first item of the id, searched through the submenus; none when the menu lacks it.
  CanvasMenuItem* Find(UINT id);
  const CanvasMenuItem* Find(UINT id) const;
  bool Has(UINT id) const { return Find(id) != nullptr; }
  bool IsChecked(UINT id) const;
  bool IsEnabled(UINT id) const;
  // Each does nothing when the menu lacks the id.
  void Check(UINT id, bool on);
  void Enable(UINT id, bool on);
  void SetText(UINT id, std::string text);
  bool Remove(UINT id);
  // A submenu by its text (with its mnemonic), searched through the submenus.
  CanvasMenuItem* FindPopup(std::string_view text);
  void Append(CanvasMenuItem item) { items.push_back(std::move(item)); }
  void InsertAt(size_t position, CanvasMenuItem item);
  // The command ids in menu order, submenus included (what a test or a plug-in sees).
  std::vector<UINT> CommandIds() const;
};

// A name as it goes inside a recorded script string: every double quote doubled, CR and LF left out,
// so a typed name can neither end the string nor start a line of its own.
std::string MacroNameText(std::string_view name);

// What the canvas's menus need of the program. Without one installed the canvas opens no menu and
// every dialog answers Cancel.
class ICanvasMenuHost {
public:
  virtual ~ICanvasMenuHost() = default;
  virtual bool HasMainWindow() const { return false; }
  // Opens the menu at a screen point (right-button tracking); the chosen command goes to the canvas
  // (`mainWindowOwner` false) or to the main window. The frame's update handlers run before it shows.
  virtual void TrackMenu(CMfcglView& view, const CanvasMenu& menu, POINT screen, bool mainWindowOwner) {
    (void)view, (void)menu, (void)screen, (void)mainWindowOwner;
  }
  // The main frame's menu bar as a pop-up, with the plug-ins' items for `pluginObjectType`.
  virtual void TrackMainMenu(POINT screen, int32_t pluginObjectType) { (void)screen, (void)pluginObjectType; }
  // The plug-ins' items for an object type are added to the menu.
  virtual void AddPluginItems(CanvasMenu& menu, int32_t objectType) { (void)menu, (void)objectType; }
  // The plug-in object's own menu for its registered type; false when the element is no plug-in object.
  virtual bool BuildPluginObjectMenu(CanvasMenu& menu, CMfcglView& view) { (void)menu, (void)view; return false; }
  // A clip's load options and whether its data has video; false for an element that is no clip.
  struct ClipLoadState {
    bool alwaysLoad = false;
    bool firstFrameOnLoad = false;
    bool blackOnLoad = false;
    bool hasVideo = false;
  };
  virtual bool GetClipLoadState(CPrimitive* clip, ClipLoadState* state) { (void)clip, (void)state; return false; }
  // The English keyboard layout while a menu is open; true when the layout was switched.
  virtual bool SwitchToEnglishKeyboard(bool on) { (void)on; return false; }
  virtual bool IsPlayoutMode() const { return false; }
  // The main frame shows these object dialogs.
  virtual bool GetShowTemplateDlg() const { return false; }
  virtual bool GetShow2DObjectDlg() const { return false; }
  virtual bool GetShow3DObjectDlg() const { return false; }
  // The string entry dialog: `text` in and out; true on OK.
  virtual bool RunStringEntry(const std::string& prompt, std::string& text, int32_t limit) {
    (void)prompt, (void)text, (void)limit;
    return false;
  }
  // The colour dialog, full open, starting at `colour`; true on OK with the chosen colour.
  virtual bool ChooseColour(COLORREF& colour) { (void)colour; return false; }
};

namespace canvas {
// The process-wide menu host (not owned; none: no menus).
void SetMenuHost(ICanvasMenuHost* host);
ICanvasMenuHost& MenuHost();
}  // namespace canvas

}  // namespace kesto
