#pragma once
// The models of the shell's small dialogs: the compose/playout password, the erase choice, the input-method
// window's hand-over to the canvas, the play prompt's remembered position, the string entry, the
// stretch-or-centre pop-up, the swatch list and the tab control with disabled tabs. Each keeps the
// dialog's state and rules without a window; the Qt views in app/ui show them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

// ---- passwords ----
// "Software\Velmar\Kesto\Playout\POCPswd" under HKEY_LOCAL_MACHINE, value "PSWD".
constexpr const char* kPasswordSection = "Playout\\POCPswd";
constexpr const char* kPasswordValue = "PSWD";

// "<salt hex>:<SHA-256(salt + password) hex>" with the given 16-byte salt.
std::string PasswordHashWithSalt(std::string_view password, const std::array<uint8_t, 16>& salt);
// The same with a fresh salt from the system's random source; empty when no random bytes could be had.
std::string MakePasswordHash(std::string_view password);
// Whether the typed password gives the stored hash (compared in constant time); false for a malformed hash.
bool PasswordMatchesHash(std::string_view storedHash, std::string_view typed);
// The stored hash; empty when the key or value is missing (no password).
std::string ReadPasswordHash();
// An empty password removes the protection. False when the registry refused the write.
bool StorePassword(std::string_view password);

class CComposePassDlg {
public:
  static constexpr int kDialogId = 700;
  static constexpr int kEditId = 4948;
  static constexpr size_t kMaxLength = 25;
  static constexpr const char* kCaption = "'Compose Mode' Password";

  std::string storedHash;  // set by the caller; empty: the dialog sets a new password
  bool matched = false;

  // What the edit keeps of typed text (at most 25 characters).
  static std::string Clip(std::string_view typed) { return std::string(typed.substr(0, kMaxLength)); }
  // OK with the typed text: checks against the stored hash, or stores the new password.
  void OnOK(std::string_view typed);
};

// ---- erase ----
class CEraseSelectDlg {
public:
  static constexpr int kDialogId = 262;
  enum Scope { kThisWindow = 0, kAllWindows = 1, kScene = 2, kSceneAndBackground = 3, kFrameBuffers = 4 };
  enum Bits { kTextOrObjects = 4, kPersistentTimers = 8, kBackground = 16, kTemplates = 32 };
  enum Box { kTemplatesBox, kTextBox, kTextBackgroundBox, kObjectsBox, kTimersBox, kSceneBackgroundBox };

  int scope = kScene;
  bool textWindowCurrent = false;
  int32_t x = 0, y = 0;
  int eraseBits = kTextOrObjects;

  bool frameBuffersEnabled = false;
  bool textGroupEnabled = false;
  bool sceneGroupEnabled = false;

  // Initialisation: `boardChannel` is whether the canvas has a board context or a board channel.
  void Initialise(bool boardChannel);
  // Whether a box shows checked (from the erase bits and the group it is in).
  bool IsChecked(Box box) const;
  // A radio button of the scope chosen.
  void OnScope(int newScope);
  // A box clicked to the given state.
  void OnBox(Box box, bool checked);
  // Where to place a dialog of that size on a full screen of that size; none keeps the system's place.
  std::optional<POINT> Placement(SIZE dialog, SIZE fullScreen) const;

private:
  void RebuildFromTextGroup(bool text, bool background, bool templates);
  bool m_boxes[6] = {};
  void SyncBoxes();
};

// ---- input method ----
// Hands composed text to the canvas's character handler: every UTF-16 unit but line feed, carriage
// return with repeat count -1, under key translation mode 4 (the old mode restored after).
struct ImeCanvasFeed {
  std::function<int()> translationMode;
  std::function<void(int mode)> setTranslationMode;
  std::function<void(UINT unit, int repeat, UINT flags)> character;
  // The most units one feed hands over; the rest of a longer text is dropped.
  size_t maxUnits = SIZE_MAX;
};
void FeedImeText(const std::u16string& text, const ImeCanvasFeed& canvas);

// ---- the play prompt ----
constexpr const char* kPromptSection = "PromptPosition";
constexpr const char* kPromptText = "Animation Ready. Continue?";
// The position to move the prompt to, from the system's placement; none keeps it.
std::optional<POINT> PromptPlacement(RECT systemRect, SIZE screen);
void SavePromptPosition(POINT topLeft);

// ---- string entry ----
class CStringEntryDlg {
public:
  static constexpr int kDialogId = 554;
  static constexpr const char* kDefaultCaption = "Enter String";
  std::string text;
  std::string caption;
  int maxLength = -1;
  // The platform's prompt for a text too long: "Please enter no more than %d characters."
  std::string LengthPrompt() const;
  // Whether OK may close with that text (counted in characters).
  bool Accepts(std::string_view typed) const;
};

// ---- stretch or centre ----
constexpr UINT kStretchCenterAnswer = 1133;
class CStretchCenterDialog {
public:
  static constexpr int kStretch = 0, kCenter = 1;
  static constexpr UINT kTimerId = 100;
  static constexpr int kTimerPeriodMs = 100;
  static constexpr const char* kStretchText = "   Stretch To Fit   .";
  static constexpr const char* kCenterText = "   Center              .";

  // The answer to post: wParam 0 or 1 for the label under the point; none outside both.
  static std::optional<WPARAM> AnswerAt(POINT point, RECT stretchLabel, RECT centerLabel);
  // The pop-up's top-left for a cursor position.
  static POINT PlaceAt(POINT cursor) { return POINT{cursor.x - 10, cursor.y - 10}; }
};

// ---- the swatch list ----
class CSwatchCbox {
public:
  static constexpr int kSwatches = 18;
  static constexpr int32_t kTextured = -100;
  static constexpr int32_t kEmpty = -1;

  std::vector<int32_t> items;  // item data per entry; the last is the button entry
  std::array<bool, kSwatches> solid{};
  int swatchSet = 0;
  bool entry0Plain = false;

  CSwatchCbox() { solid.fill(true); }
  // The first entry from `start` on with that item data (selected when asked); -1 when none.
  int ComboFindItemData(int32_t data, bool select, int start);
  int selected = -1;

  enum class Draw { Nothing, Button, Fill, Picture, Texture };
  // How entry `index` is drawn and what it does to the flags. `hasPicture0` whether entry 0 has a picture;
  // `textureEmpty` whether the palette marks the swatch empty.
  Draw DrawEntry(int index, bool hasPicture0, bool textureEmpty);
};

// ---- the tab control with disabled tabs ----
// In its own namespace: the style sheet keeps an older tab strip of the same name (properties/TabCtrlEx.h).
namespace shell {
class CTabCtrlEx {
public:
  // The parent sheet's active page is asked before the selection moves; false refuses.
  std::function<bool()> askActivePage;
  // Sent after a keyboard change of the selection.
  std::function<void()> selectionChanged;

  explicit CTabCtrlEx(int tabs = 0) : m_count(tabs) {}
  void SetTabCount(int tabs) { m_count = tabs; }
  int GetItemCount() const { return m_count; }
  int GetCurSel() const { return m_selected; }
  void SetCurSelDirect(int index) { m_selected = index; }

  bool EnableTab(int index, bool enable);
  bool IsTabEnabled(int index, int* position = nullptr) const;
  // The tab control's set-selection request: the tab selected, or -1 refused.
  int SetCurSel(int index);
  // Left/Up (-1) and Right/Down (+1).
  void OnArrowKey(int direction);
  // A click about to change the selection to `hit` (-1 outside any tab): true lets it happen.
  bool AllowClickSelection(int hit);

private:
  int NextEnabled(int from, int step) const;
  int m_count = 0;
  int m_selected = 0;
  std::vector<int32_t> m_disabled;
};
}  // namespace shell

}  // namespace kesto
