#pragma once
// The "2D Text Template" bar: the settings of the template field under the caret of the selected text
// window (name, number, priority, default content, justification, switches, database link, font and
// background). Qt-free: the window in text2d/ui shows the controls and forwards the operator's
// actions; every change commits the controls and tells the bound canvas view (message 1124), which
// reads the settings back with GetFieldSettings. The services reach the program.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

class CLegacyRowBased;

namespace kesto {

using ReceiverId = uint32_t;

class C2DObjectPrimitive;
class CBackground;
class CMvtFont;
class CWindow2D;

// Everything the bar edits of one template field.
struct TemplateFieldSettings {
  enum Justification : int32_t { kNone = 0, kCenter = 1, kLeft = 2, kPageCenter = 3, kRight = 4 };
  std::string name;
  int32_t number = 0;  // -1: no number
  int32_t priority = 1;
  int32_t textLines = 1;
  int32_t justification = kNone;
  bool autoErase = false, wordWrap = false, numeric = false, sizeToFit = false, allCaps = false;
  bool remoteUpdate = false;    // "Zlt Update"
  bool externalUpdate = false;  // "Ext. Update"
  bool autoFollow = false;
  int32_t autoFollowAmount = -1;  // -1 without auto follow
  std::array<std::string, 3> link;  // data source, table, field
  int32_t linkOption = 1;
  int32_t linkFlags = 0;
  LOGFONTA font{};
  EFFPAR effects;
  int32_t reserved = 300;  // passed to the engine as it stands
};

// The field's settings as the engine region keeps them: read into the bar, and written from it.
void ReadRegionSettings(const ::CLegacyRowBased& region, TemplateFieldSettings& settings);
void WriteRegionSettings(const TemplateFieldSettings& settings, ::CLegacyRowBased& region);
// The settings' font and style record become the field's default style (its text in the old default
// takes the new one); nothing changes when they are the field's already.
void WriteRegionFont(const TemplateFieldSettings& settings, ::CLegacyRowBased& region);

class CTemplateBarDialog {
public:
  static constexpr int32_t kDialogId = 232;
  static constexpr const char* kTitle = "2D Text Template";
  static constexpr UINT kMsgSettingsChanged = 1124;  // to the bound view
  static constexpr UINT kMsgPickupFont = 32868;      // to the bound view: wparam LOGFONTA*, lparam EFFPAR*
  static constexpr UINT kMsgRelayout = 1198;
  static constexpr UINT kMsgLinkFlagsChanged = 1209;
  static constexpr UINT kMsgPrevNextField = 1210;  // wparam 0 next, 1 previous
  static constexpr UINT kMsgBrowserDrop = 2028;    // wparam 1 a font style, 2 a picture
  static constexpr UINT kMsgStretchOrCentre = 1133;
  static constexpr int32_t kPickupMacroCode = 9;
  static constexpr int32_t kNumberMin = -1, kNumberMax = 9999, kCountMax = 999, kAutoFollowMax = 2000;
  static constexpr size_t kLinkTextMax = 79;
  static constexpr COLORREF kNoBackgroundColour = 0xC0C0C0;  // RGB 192, 192, 192
  static constexpr const char* kLinkTooLongText = "A database link name holds at most 79 characters.";

  struct Services {
    // The receiver of the bar's requests: the bound view, or the main window without one.
    std::function<ReceiverId()> boundView;
    std::function<ReceiverId()> mainWindow;
    // Gives the keyboard focus back to the bar.
    std::function<void()> focusBar;
    // The database-link dialog in template mode: bound to the bar's current link (its three texts, the
    // option and the flags), its "&Apply" and OK answered by OnApplyDBLink, its template stepping by
    // OnStepTemplate; false on Cancel.
    std::function<bool(CTemplateBarDialog& bar)> runDBLink;
    // The properties window's style document font, when it is open.
    std::function<bool(LOGFONTA* font, EFFPAR* effects)> styleDocFont;
    // The canvas's current font.
    std::function<bool(LOGFONTA* font, EFFPAR* effects)> canvasFont;
    // After a font change: all text of the selected text window back to the default colour and font,
    // as an undo step of the scene document.
    std::function<void()> resetWindowText;
    // The bound view moves the caret to the previous or next template field.
    std::function<void(bool backward)> selectField;
    // A macro line for a step of the bar (code, value).
    std::function<void(int32_t code, int32_t value)> recordMacro;
    // The input language of the current field as its two-letter name ("" for none), and the switch
    // to the next one.
    std::function<std::string()> fieldLanguage;
    std::function<void()> switchFieldLanguage;
    // The selected window (its background is copied and pasted).
    std::function<CWindow2D*()> selectedWindow;
    std::function<void(CWindow2D& window)> redrawWindow;
    // The message for the operator.
    std::function<void(const std::string& text)> showMessage;
    // Automation without its window shown yet keeps the bar hidden.
    std::function<bool()> serverMode;
    std::function<bool()> mainWindowVisible;
    // The window: shown without activation, minimised, or hidden.
    std::function<void(bool show, bool minimised)> showWindow;
    std::function<RECT()> windowRect;
    std::function<void(const RECT& rect)> moveWindow;
    // The top of the main frame's bottom bar (screen), or none.
    std::function<bool(LONG* top)> bottomBarTop;
    // The main frame learns the bar shown or hidden ("SHOW TEMPLATE DLG").
    std::function<void(bool shown)> setShowFlag;
    // The controls show the bar's values again (after a write-back, a load or a paste).
    std::function<void()> refreshControls;
    // A command of the bound view ("Set Bkg" opens its background menu, "Clear" deletes).
    std::function<void(UINT command)> viewCommand;
    // The sample control takes the Morvent font object it draws with.
    std::function<void(CMvtFont* font)> sampleFont;
    // The font sample draws the bar's font and style record.
    std::function<void(const LOGFONTA& font, const EFFPAR& effects)> renderSample;
    // A font style dropped from the browser (the browser's record, as 2028 carries it), readied by the
    // browser: its font and its style record linked to its bitmap font. False when it is gone.
    std::function<bool(void* style, LOGFONTA* font, EFFPAR* effects)> droppedFontStyle;
    // The style of a font hot key ("Alt + N", with Shift "Alt + Shift + N"); false when none has it.
    std::function<bool(int digit, bool shift, LOGFONTA* font, EFFPAR* effects)> hotKeyFont;
    // A still of the Tavisk server can be read there.
    std::function<bool(const std::string& still)> checkTaviskStill;
    // The stretch-or-centre choice; its answer comes back to the bar as 1133.
    std::function<void(bool fromTavisk)> askStretchOrCentre;
    // The bound view makes a picture the selected window's background (mode 1 centred, else stretched).
    std::function<bool(const std::string& path, int32_t mode, bool fromTavisk)> importBackground;
  };

  // A picture dropped on the bar (2028 with wparam 2 carries its address).
  struct DroppedPicture {
    std::string path;  // the file, or the still's name on the Tavisk server
    bool tavisk = false;
  };
  static constexpr WPARAM kDropFontStyle = 1, kDropPicture = 2;

  // What the background preview paints.
  struct BackgroundPreview {
    enum Kind { kNone, kSolid, kRamp, kImage };
    Kind kind = kNone;
    COLORREF colour = kNoBackgroundColour;
    CBackground* background = nullptr;  // a solid or ramp background, which draws the preview itself
    std::string imagePath;  // an image's file (empty for a still of the server)
  };

  CTemplateBarDialog();
  explicit CTemplateBarDialog(Services services);
  ~CTemplateBarDialog();
  CTemplateBarDialog(const CTemplateBarDialog&) = delete;
  CTemplateBarDialog& operator=(const CTemplateBarDialog&) = delete;
  void SetServices(Services services) { m_services = std::move(services); }

  // ---- the controls: what the window shows and the operator types (spins may be out of range) ----
  TemplateFieldSettings& Controls() { return m_controls; }
  const TemplateFieldSettings& Controls() const { return m_controls; }
  std::vector<std::string>& DefaultLines() { return m_lines; }
  const std::vector<std::string>& DefaultLines() const { return m_lines; }
  int32_t SelectedLine() const { return m_selectedLine; }
  std::string& ComboText() { return m_comboText; }

  // ---- loading a field ----
  // The bar shows the field's settings and default lines (no commit).
  void LoadField(const TemplateFieldSettings& settings, const std::vector<std::string>& lines);
  // The canvas turned every field's Zeltrin updates (or database links) off: the check boxes follow
  // (no commit).
  void ClearRemoteChecks(bool dbLink);
  // The style the canvas applied becomes the bar's font.
  void SetStyle(const LOGFONTA& font, const EFFPAR* effects);
  // The Morvent font object the sample draws with (not owned).
  void SetSampleFont(CMvtFont* font);
  CMvtFont* GetSampleFont() const { return m_sampleFont; }

  // ---- the commit step ----
  // Validates the controls (correcting spins), gives the focus back unless the change came with Enter,
  // tells the bound view on success, and writes corrected values back otherwise.
  bool Commit();
  // The next commit came with the OK key.
  void SetOkKeyPressed() { m_okKey = true; }
  // 1124's answer: the settings, the default lines, the name and the picked default line. False (and
  // nothing changed) when the controls do not validate.
  bool GetFieldSettings(TemplateFieldSettings* settings, std::vector<std::string>* lines, std::string* name,
                        std::string* defaultLine, bool* picked);
  // The bar's own 1124 is under way (the receiver reads the settings back only then).
  bool IsSendingSettings() const { return m_sending; }
  // Whether the settings now handed over carry a font the operator set for the field; reported once.
  bool TakeFontSet() { return std::exchange(m_fontSet, false); }
  // The committed settings.
  const TemplateFieldSettings& Settings() const { return m_settings; }

  // ---- the operator's actions (each commits) ----
  void OnNumeric(bool checked);
  void OnWordWrap(bool checked);
  void OnSizeToFit(bool checked);
  void OnExternalUpdate(bool checked);
  void OnRemoteUpdate(bool checked);
  void OnJustification(int32_t justification);
  void OnCheck(bool TemplateFieldSettings::*member, bool checked);
  void OnAutoFollow(bool checked);
  // The "DB Link" check box and button.
  void OnLinkCheck(bool checked);
  void OnDBLink();
  // The database-link dialog has written the bar's link (1209): the check box follows its flags and the
  // controls are committed; 1.
  int OnApplyDBLink();
  // A step of the dialog's template arrows (1210, scroll code and position): line up, page up, top and
  // a thumb at 0 step backward, the others forward; the end of the scroll selects the next field that
  // way, and the bar then shows that field's link and number.
  static constexpr int kScrollLineUp = 0, kScrollLineDown = 1, kScrollPageUp = 2, kScrollPageDown = 3,
                       kScrollThumbPosition = 4, kScrollThumbTrack = 5, kScrollTop = 6, kScrollBottom = 7,
                       kScrollEnd = 8;
  void OnStepTemplate(int code, int position);
  int32_t TemplateNumber() const { return m_controls.number; }
  bool LinkChecked() const { return (m_controls.linkFlags & 0xFF) != 0; }
  // "Add" and "Del" of the default content, and the choice of a line.
  void OnAddLine();
  void OnDeleteLine();
  void OnChooseLine(int32_t index);
  // The name edit lost the focus after a change.
  void OnNameLeave(const std::string& name);
  void OnResetToDefault(bool rightToLeft);
  // "Prev/Next" released: its position (0 or 1), or an arrow key (-1 left, +1 right, 0 none); Shift.
  void OnPrevNext(int32_t position, int32_t arrow, bool shift);
  void OnCopy();
  bool CanPaste() const { return m_copy != nullptr; }
  void OnPaste();
  // Font: "Set", a font style dropped from the browser or a font hot key, then "Pickup" and "EN".
  void OnSetFont();
  void OnFontApplied(const LOGFONTA& font, const EFFPAR& effects);
  void OnPickup();
  void OnLanguage();
  std::string LanguageLabel() const;
  bool CanSwitchLanguage() const { return static_cast<bool>(m_services.switchFieldLanguage); }
  // Background: "Clear" is enabled with a background; the preview's colour when there is none.
  bool CanClearBackground() const;
  // The preview's colour: the selected window's solid or ramp background, light grey without one.
  COLORREF PreviewColour() const;
  BackgroundPreview Preview() const;
  static constexpr UINT kCmdBackgroundMenu = 32899, kCmdDeleteBackground = 33021;
  void OnSetBackground();
  void OnClearBackground();

  // ---- window messages to the bar ----
  void OnRelayout();                // 1198
  void OnLinkFlagsChanged(int32_t flags);  // 1209
  void OnPrevNextMessage(bool backward);   // 1210
  // 2028: a font style (wparam 1, lparam the browser's record) or a picture (wparam 2, lparam a
  // DroppedPicture). A picture asks stretch or centre; a server's still is checked on the server
  // first and the drop is dropped when the check fails. 1 when the drop was taken.
  LRESULT OnBrowserDrop(WPARAM kind, LPARAM item);
  // 1133: the answer for the dropped picture (0 stretch, 1 centre).
  void OnStretchOrCentre(int32_t mode);
  bool HasPendingPicture() const { return !m_pendingPicture.path.empty(); }
  // A font hot key typed in the bar (Alt with a digit, Shift for the second ten); false when no style
  // has it.
  bool OnFontHotKey(int digit, bool shift);

  // ---- showing and closing ----
  void ShowBar(bool minimised = false);
  // Close box and Cancel: the placement is kept, the bar hidden, the main frame told.
  void OnClose();
  bool IsVisible() const { return m_visible; }
  const RECT& StoredPlacement() const { return m_placement; }
  bool HasStoredPlacement() const { return m_placementKnown; }

private:
  struct Copied;
  // The spins corrected into range; true when one was changed.
  static bool CorrectSpins(TemplateFieldSettings& settings);
  bool Validate(TemplateFieldSettings& out, bool* corrected);
  void Refresh();
  ReceiverId Target() const;

  Services m_services;
  TemplateFieldSettings m_controls;
  TemplateFieldSettings m_settings;
  std::vector<std::string> m_lines;
  int32_t m_selectedLine = -1;
  std::string m_comboText;
  std::string m_pickedLine;
  bool m_picked = false;
  bool m_fontSet = false;  // a font was set, dropped, typed by hot key or pasted since the last report
  bool m_okKey = false;
  bool m_stepBackward = false;  // the direction of the database-link dialog's template steps
  bool m_sending = false;
  CMvtFont* m_sampleFont = nullptr;
  std::unique_ptr<Copied> m_copy;
  DroppedPicture m_pendingPicture;
  bool m_visible = false;
  RECT m_placement{0, 0, 0, 0};
  bool m_placementKnown = false;
};

}  // namespace kesto
