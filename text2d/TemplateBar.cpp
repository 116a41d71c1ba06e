/*
 * Holds the state of a bar that edits the settings of one template field, and copies such settings
 * to and from a text region. Most handlers change m_controls, the values on show, and then call
 * Commit, which checks them, stores them in m_settings and sends kMsgSettingsChanged to the
 * target. GetFieldSettings hands the checked values to a caller, and LoadField puts a field's
 * values into the bar without sending anything. The surroundings are reached through the callbacks
 * in m_services, which may be unset and are tested before use.
 */
#include "text2d/TemplateBar.h"

#include <algorithm>
#include <cctype>

#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "platform/MessageHub.h"
#include "text2d/Window2D.h"

namespace kesto {

// Leaves font and effects alone; WriteRegionFont handles those in the other direction. A negative
// auto-follow in the region means off and is read as exactly -1, while 0 means on with amount 0.
void ReadRegionSettings(const ::CLegacyRowBased& region, TemplateFieldSettings& settings) {
  const TemplateSettings& s = region.m_Settings;
  settings.name = region.m_Name;
  settings.number = region.m_nNumber;
  settings.priority = s.m_Priority;
  settings.textLines = s.m_Lines;
  settings.justification = s.m_Justification;
  settings.autoErase = s.m_bAutoErase;
  settings.wordWrap = s.m_bWordWrap;
  settings.numeric = s.m_bNumericOnly;
  settings.sizeToFit = s.m_bSizeToFit;
  settings.allCaps = s.m_bCapitalsOnly;
  settings.remoteUpdate = s.m_bAllowRemote;
  settings.externalUpdate = s.m_bAllowExternal;
  settings.link = {region.m_DBLink.dataSource, region.m_DBLink.table, region.m_DBLink.field};
  settings.linkOption = region.m_DBLink.recordNumber;
  settings.linkFlags = region.m_DBLink.settings;
  settings.autoFollow = region.m_nAutoFollow >= 0;
  settings.autoFollowAmount = settings.autoFollow ? region.m_nAutoFollow : -1;
}

void WriteRegionSettings(const TemplateFieldSettings& settings, ::CLegacyRowBased& region) {
  // Starting from the region's own settings keeps the members that the bar does not hold.
  TemplateSettings s = region.m_Settings;
  s.m_TemplateId = settings.number;
  s.m_Priority = settings.priority;
  s.m_Lines = settings.textLines;
  s.m_Justification = settings.justification;
  s.m_bAutoErase = settings.autoErase;
  s.m_bWordWrap = settings.wordWrap;
  s.m_bNumericOnly = settings.numeric;
  s.m_bSizeToFit = settings.sizeToFit;
  s.m_bCapitalsOnly = settings.allCaps;
  s.m_bAllowRemote = settings.remoteUpdate;
  s.m_bAllowExternal = settings.externalUpdate;
  region.UpdateLegacy2D(s);
  region.m_Name = settings.name;
  region.m_nNumber = settings.number;
  region.m_DBLink.dataSource = settings.link[0];
  region.m_DBLink.table = settings.link[1];
  region.m_DBLink.field = settings.link[2];
  region.m_DBLink.recordNumber = settings.linkOption;
  region.m_DBLink.settings = settings.linkFlags;
  // An amount below 0 cannot be written while following is on, since the region would read it as
  // off: on with -1 is stored as 0, and off is stored as -1 whatever the amount.
  region.m_nAutoFollow = settings.autoFollow ? std::max(0, settings.autoFollowAmount) : -1;
}

// Leaves the region alone when its default style already has this font and these effects. A region
// without a default style gets the change in any case.
void WriteRegionFont(const TemplateFieldSettings& settings, ::CLegacyRowBased& region) {
  const StylePtr& current = region.DefaultStyle();
  if (current && LogFontsEqual(current->m_Font, settings.font) && current->m_Eff == settings.effects) return;
  region.ChangeDefaultFont(settings.font, settings.effects);
}

// What "Copy" keeps for "Paste".
struct CTemplateBarDialog::Copied {
  TemplateFieldSettings settings;
  std::string pickedLine;
  std::vector<std::string> lines;
  // OnCopy fills at most one of background and image; both stay null when the window shows neither
  // kind or none is selected.
  std::unique_ptr<CBackground> background;
  std::unique_ptr<C2DObjectPrimitive> image;
  int32_t backgroundMode = 0;
};

CTemplateBarDialog::CTemplateBarDialog() = default;
CTemplateBarDialog::CTemplateBarDialog(Services services) : m_services(std::move(services)) {}
CTemplateBarDialog::~CTemplateBarDialog() = default;

// The bound view takes precedence over the main window. A result of 0 means there is nobody to
// send to.
ReceiverId CTemplateBarDialog::Target() const {
  const ReceiverId bound = m_services.boundView ? m_services.boundView() : 0;
  if (bound) return bound;
  return m_services.mainWindow ? m_services.mainWindow() : 0;
}

void CTemplateBarDialog::Refresh() {
  if (m_services.refreshControls) m_services.refreshControls();
}

// Changes the shown and the stored settings alike and does not commit, so no message goes out. For
// the link only the low byte of the flags is cleared: 0x301 becomes 0x300.
void CTemplateBarDialog::ClearRemoteChecks(bool dbLink) {
  for (TemplateFieldSettings* settings : {&m_controls, &m_settings}) {
    if (dbLink) {
      settings->linkFlags &= ~0xFF;
    } else {
      settings->remoteUpdate = false;
      settings->externalUpdate = false;
    }
  }
  Refresh();
}

// The bar keeps its own font and effects; those in the given settings are ignored. A pick not yet
// fetched is forgotten, as it belonged to the lines shown before.
void CTemplateBarDialog::LoadField(const TemplateFieldSettings& settings, const std::vector<std::string>& lines) {
  const LOGFONTA font = m_controls.font;
  const EFFPAR effects = m_controls.effects;
  m_controls = settings;
  m_controls.font = font;
  m_controls.effects = effects;
  m_settings = m_controls;
  m_lines = lines;
  m_selectedLine = m_lines.empty() ? -1 : 0;
  m_picked = false;
  Refresh();
}

// Null effects keep the present ones. Both copies are updated here without a commit, so callers
// that want the target told must call Commit themselves.
void CTemplateBarDialog::SetStyle(const LOGFONTA& font, const EFFPAR* effects) {
  m_controls.font = font;
  if (effects) m_controls.effects = *effects;
  m_settings.font = m_controls.font;
  m_settings.effects = m_controls.effects;
  if (m_services.renderSample) m_services.renderSample(m_controls.font, m_controls.effects);
}

void CTemplateBarDialog::SetSampleFont(CMvtFont* font) {
  m_sampleFont = font;
  if (m_services.sampleFont) m_services.sampleFont(font);
}

bool CTemplateBarDialog::CorrectSpins(TemplateFieldSettings& s) {
  bool corrected = false;
  // A value that is too low becomes below, which need not be lowest: a priority of 0 is allowed,
  // but -3 turns into 1. A value that is too high becomes highest.
  auto fix = [&corrected](int32_t& value, int32_t lowest, int32_t below, int32_t highest) {
    if (value < lowest) {
      value = below;
      corrected = true;
    } else if (value > highest) {
      value = highest;
      corrected = true;
    }
  };
  fix(s.number, kNumberMin, 1, kNumberMax);
  fix(s.priority, 0, 1, kCountMax);
  fix(s.textLines, 0, 1, kCountMax);
  // Skipped while following is off, because the amount is then -1 on purpose and would count as a
  // correction.
  if (s.autoFollow) fix(s.autoFollowAmount, 0, 0, kAutoFollowMax);
  return corrected;
}

// Works on a copy and leaves m_controls as it is. A false result has two causes, told apart by
// corrected: true means that numbers were out of range, false that a link name was too long.
// Numbers are looked at first, so the link message does not appear until they are in range.
bool CTemplateBarDialog::Validate(TemplateFieldSettings& out, bool* corrected) {
  out = m_controls;
  *corrected = CorrectSpins(out);
  if (*corrected) return false;
  for (const std::string& text : out.link) {
    if (text.size() <= kLinkTextMax) continue;
    // A link name the engine cannot hold is refused whole rather than cut.
    if (m_services.showMessage) m_services.showMessage(kLinkTooLongText);
    return false;
  }
  return true;
}

bool CTemplateBarDialog::Commit() {
  TemplateFieldSettings checked;
  bool corrected = false;
  const bool valid = Validate(checked, &corrected);
  // m_okKey spares one commit the focus change and is cleared at once, so the next commit moves
  // the focus again.
  if (!m_okKey && m_services.focusBar) m_services.focusBar();
  m_okKey = false;
  if (valid) {
    // Stored before the send, so a receiver that looks at m_settings during the message finds the
    // new values.
    m_settings = checked;
    if (MessageHub* hub = GetMessageHub(); hub && Target()) {
      m_sending = true;
      hub->Send(Target(), kMsgSettingsChanged, 0, 0);
      m_sending = false;
    }
    return true;
  }
  // Corrected numbers are shown but not yet committed. A priority of -3 appears as 1 and Commit
  // returns false; the next Commit finds it in range and can send it.
  if (corrected) {
    m_controls.number = checked.number;
    m_controls.priority = checked.priority;
    m_controls.textLines = checked.textLines;
    m_controls.autoFollowAmount = checked.autoFollowAmount;
    Refresh();
  }
  return false;
}

// When validation fails, the output arguments stay untouched and the pick stays pending. Each
// output pointer may be null.
bool CTemplateBarDialog::GetFieldSettings(TemplateFieldSettings* settings, std::vector<std::string>* lines,
                                          std::string* name, std::string* defaultLine, bool* picked) {
  TemplateFieldSettings checked;
  bool corrected = false;
  if (!Validate(checked, &corrected)) return false;
  m_settings = checked;
  if (lines) *lines = m_lines;
  if (settings) *settings = checked;
  if (name) *name = checked.name;
  if (defaultLine) *defaultLine = m_pickedLine;
  if (picked) *picked = m_picked;
  // A pick is reported once; the next call gives false until OnChooseLine sets it again.
  m_picked = false;
  // The engine may have normalised values the caller writes back through LoadField; the bar shows
  // what it handed over.
  m_controls = checked;
  Refresh();
  if (m_services.renderSample) m_services.renderSample(m_controls.font, m_controls.effects);
  return true;
}

void CTemplateBarDialog::OnNumeric(bool checked) {
  m_controls.numeric = checked;
  // Only switching on touches the justification; switching off leaves it at the right.
  if (checked) m_controls.justification = TemplateFieldSettings::kRight;
  Refresh();
  Commit();
}

// Word wrap and size to fit exclude each other: switching one on here or in OnSizeToFit switches
// the other off. Both may be off.
void CTemplateBarDialog::OnWordWrap(bool checked) {
  m_controls.wordWrap = checked;
  if (checked) m_controls.sizeToFit = false;
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnSizeToFit(bool checked) {
  m_controls.sizeToFit = checked;
  if (checked) m_controls.wordWrap = false;
  Refresh();
  Commit();
}

// External update implies remote update. Switching external on brings remote with it, and
// OnRemoteUpdate clears external when remote goes off, so these two handlers never leave external
// on alone.
void CTemplateBarDialog::OnExternalUpdate(bool checked) {
  m_controls.externalUpdate = checked;
  if (checked) m_controls.remoteUpdate = true;
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnRemoteUpdate(bool checked) {
  m_controls.remoteUpdate = checked;
  if (!checked) m_controls.externalUpdate = false;
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnJustification(int32_t justification) {
  // Values outside the range go to the nearer end, kNone or kRight.
  m_controls.justification = std::clamp(justification, int32_t(TemplateFieldSettings::kNone),
                                        int32_t(TemplateFieldSettings::kRight));
  Commit();
}

// The member pointer lets one handler serve any flag whose change affects no other setting.
void CTemplateBarDialog::OnCheck(bool TemplateFieldSettings::*member, bool checked) {
  m_controls.*member = checked;
  Commit();
}

void CTemplateBarDialog::OnAutoFollow(bool checked) {
  m_controls.autoFollow = checked;
  // Switching off forgets the amount: 12 becomes -1, and switching on again starts from 0. An
  // amount of 0 or more survives switching on.
  if (!checked) m_controls.autoFollowAmount = -1;
  else if (m_controls.autoFollowAmount < 0) m_controls.autoFollowAmount = 0;
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnLinkCheck(bool checked) {
  const bool anyEmpty = std::any_of(m_controls.link.begin(), m_controls.link.end(),
                                    [](const std::string& text) { return text.empty(); });
  // A link with an empty name cannot be switched on from here. The link dialog is run instead, and
  // this handler leaves the flags as they were.
  if (checked && anyEmpty) {
    OnDBLink();
    return;
  }
  // Only the low byte carries the check box; the higher bits are kept, so 0x200 becomes 0x201 when
  // checked.
  m_controls.linkFlags = (m_controls.linkFlags & ~0xFF) | (checked ? 1 : 0);
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnDBLink() {
  if (!m_services.runDBLink) return;
  // The dialog writes the bar's link itself ("&Apply" and OK commit it); the check box follows the
  // flags the bar has afterwards.
  (void)m_services.runDBLink(*this);
  Refresh();
}

int CTemplateBarDialog::OnApplyDBLink() {
  Refresh();
  Commit();
  return 1;
}

// The scroll codes only set the direction, and the step itself waits for kScrollEnd. Holding a
// button or dragging the thumb thus moves one field, not one for each message. For example,
// kScrollLineDown followed by kScrollEnd calls selectField(false).
void CTemplateBarDialog::OnStepTemplate(int code, int position) {
  switch (code) {
    case kScrollLineUp:
    case kScrollPageUp:
    case kScrollTop: m_stepBackward = true; break;
    case kScrollLineDown:
    case kScrollPageDown:
    case kScrollBottom: m_stepBackward = false; break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: m_stepBackward = position == 0; break;
    case kScrollEnd:
      if (m_services.selectField) m_services.selectField(m_stepBackward);
      break;
    default: break;
  }
}

void CTemplateBarDialog::OnAddLine() {
  if (m_comboText.empty()) return;
  // Added even if the same text is already in the list; only OnPaste filters duplicates.
  m_lines.push_back(m_comboText);
  m_selectedLine = int32_t(m_lines.size()) - 1;
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnDeleteLine() {
  if (m_selectedLine < 0 || m_selectedLine >= int32_t(m_lines.size())) return;
  m_lines.erase(m_lines.begin() + m_selectedLine);
  if (m_lines.empty()) m_selectedLine = -1;
  else m_selectedLine = std::min(m_selectedLine, int32_t(m_lines.size()) - 1);
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnChooseLine(int32_t index) {
  if (index < 0 || index >= int32_t(m_lines.size())) return;
  m_selectedLine = index;
  // The text is copied, so the pick outlives a later change or deletion of the line. Both members
  // are set before Commit, so that a receiver asking during the message gets them.
  m_pickedLine = m_lines[size_t(index)];
  m_picked = true;
  Commit();
}

void CTemplateBarDialog::OnNameLeave(const std::string& name) {
  // Leaving the edit field without a change sends no message.
  if (name == m_controls.name) return;
  m_controls.name = name;
  Commit();
}

// Name, font, effects, the list of lines and the first link entry, the data source, are kept.
void CTemplateBarDialog::OnResetToDefault(bool rightToLeft) {
  TemplateFieldSettings& c = m_controls;
  c.justification = rightToLeft ? TemplateFieldSettings::kRight : TemplateFieldSettings::kNone;
  c.autoErase = c.numeric = c.wordWrap = c.sizeToFit = false;
  c.number = 0;
  c.textLines = 1;
  c.priority = 1;
  c.remoteUpdate = c.externalUpdate = false;
  m_pickedLine.clear();
  c.link[1].clear();
  c.link[2].clear();
  c.linkOption = 1;
  c.linkFlags = 0;
  c.allCaps = false;
  c.autoFollow = false;
  c.autoFollowAmount = -1;
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnPrevNext(int32_t position, int32_t arrow, bool shift) {
  // The sign of arrow decides; position counts only when arrow is 0, with 0 or less meaning
  // backward. Shift forces backward: arrow 1 with shift steps back, while arrow 0 with position 5
  // and no shift steps forward.
  bool backward = arrow < 0 || (arrow == 0 && position <= 0);
  if (shift) backward = true;
  if (m_services.selectField) m_services.selectField(backward);
}

void CTemplateBarDialog::OnPrevNextMessage(bool backward) {
  if (m_services.selectField) m_services.selectField(backward);
}

void CTemplateBarDialog::OnCopy() {
  auto copy = std::make_unique<Copied>();
  // Taken from the shown values, so edits that have not passed Commit are copied too.
  copy->settings = m_controls;
  copy->pickedLine = m_pickedLine;
  copy->lines = m_lines;
  CWindow2D* window = m_services.selectedWindow ? m_services.selectedWindow() : nullptr;
  CPrimitive* shown = window ? window->GetBackgroundObject() : nullptr;
  // A dynamic_cast of null gives null, so without a window or background neither branch is taken.
  if (auto* background = dynamic_cast<CBackground*>(shown)) {
    copy->background = std::make_unique<CBackground>(int32_t(BkgSolid), COLORREF(0), 1.0f);
    copy->background->CopyFrom(*background);
    copy->backgroundMode = window->Engine().m_nBkgMode;
  } else if (auto* image = dynamic_cast<C2DObjectPrimitive*>(shown)) {
    copy->image = std::make_unique<C2DObjectPrimitive>();
    copy->image->CopyFrom(*image);
    copy->backgroundMode = CVelmar2dCGWnd::bkgImage;
  }
  m_copy = std::move(copy);
  Refresh();  // "Paste" is enabled
}

void CTemplateBarDialog::OnPaste() {
  // The copy is not used up, so it can be pasted any number of times.
  if (!m_copy) return;
  const LOGFONTA font = m_copy->settings.font;
  const EFFPAR effects = m_copy->settings.effects;
  m_controls = m_copy->settings;
  m_pickedLine = m_copy->pickedLine;
  for (const std::string& line : m_copy->lines) {
    // Lines are merged rather than replaced: a bar with A and B that receives B and C ends with A,
    // B, C.
    if (std::find(m_lines.begin(), m_lines.end(), line) == m_lines.end()) m_lines.push_back(line);
  }
  CWindow2D* window = m_services.selectedWindow ? m_services.selectedWindow() : nullptr;
  // The window takes a copy of its own; on failure the copy goes and the window keeps its background.
  if (window && m_copy->background) {
    auto pasted = std::make_unique<CBackground>(int32_t(BkgSolid), COLORREF(0), 1.0f);
    pasted->CopyFrom(*m_copy->background);
    if (window->SetBackground(pasted.get(), m_copy->backgroundMode)) {
      // The window was given the raw pointer only. Moving the object into m_OwnedBackgrounds keeps
      // it alive; otherwise it would be destroyed at the end of this block while the window still
      // used it. A failed call skips the move, and the object is then freed here.
      window->m_OwnedBackgrounds.push_back(std::move(pasted));
      if (m_services.redrawWindow) m_services.redrawWindow(*window);
    }
  } else if (window && m_copy->image) {
    auto pasted = std::make_unique<C2DObjectPrimitive>();
    pasted->CopyFrom(*m_copy->image);
    if (window->Engine().SetBKG(pasted.get(), CVelmar2dCGWnd::bkgImage)) {
      window->m_OwnedBackgrounds.push_back(std::move(pasted));
      if (m_services.redrawWindow) m_services.redrawWindow(*window);
    }
  }
  // Brings the pasted font into m_settings and the sample as well, even if the Commit below fails.
  SetStyle(font, &effects);
  m_fontSet = true;
  Refresh();
  Commit();
}

void CTemplateBarDialog::OnSetFont() {
  LOGFONTA font{};
  EFFPAR effects;
  // The canvas is asked only when the style document has no callback or gives no font.
  const bool found = (m_services.styleDocFont && m_services.styleDocFont(&font, &effects)) ||
                     (m_services.canvasFont && m_services.canvasFont(&font, &effects));
  if (!found) return;
  OnFontApplied(font, effects);
}

// The common end of the font button, a dropped font style and a font hot key. The window text is
// reset after Commit, whether or not the commit succeeded.
void CTemplateBarDialog::OnFontApplied(const LOGFONTA& font, const EFFPAR& effects) {
  SetStyle(font, &effects);
  m_fontSet = true;
  Commit();
  if (m_services.resetWindowText) m_services.resetWindowText();
}

void CTemplateBarDialog::OnPickup() {
  MessageHub* hub = GetMessageHub();
  const ReceiverId target = Target();
  if (!hub || !target) return;
  // The receiver gets the addresses of the bar's own font and effects and writes into them
  // directly. It must have done so by the time Send returns, because SetStyle then copies them to
  // m_settings and draws the sample.
  hub->Send(target, kMsgPickupFont, WPARAM(&m_controls.font), LPARAM(&m_controls.effects));
  SetStyle(m_controls.font, &m_controls.effects);
  if (m_services.recordMacro) m_services.recordMacro(kPickupMacroCode, 0);
}

void CTemplateBarDialog::OnLanguage() {
  if (m_services.switchFieldLanguage) m_services.switchFieldLanguage();
  Refresh();
}

// Gives the first two letters in capitals, so "de-DE" shows as "DE"; a shorter name shows as dots.
std::string CTemplateBarDialog::LanguageLabel() const {
  std::string language = m_services.fieldLanguage ? m_services.fieldLanguage() : std::string();
  if (language.size() < 2) return "...";
  language.resize(2);
  // toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : language) c = char(std::toupper(static_cast<unsigned char>(c)));
  return language;
}

bool CTemplateBarDialog::CanClearBackground() const {
  CWindow2D* window = m_services.selectedWindow ? m_services.selectedWindow() : nullptr;
  return window && window->HasBackground();
}

COLORREF CTemplateBarDialog::PreviewColour() const {
  CWindow2D* window = m_services.selectedWindow ? m_services.selectedWindow() : nullptr;
  auto* background = window ? dynamic_cast<CBackground*>(window->GetBackgroundObject()) : nullptr;
  // An image also gives kNoBackgroundColour, since only a CBackground has a colour to show.
  return background ? background->colour : kNoBackgroundColour;
}

CTemplateBarDialog::BackgroundPreview CTemplateBarDialog::Preview() const {
  BackgroundPreview preview;
  CWindow2D* window = m_services.selectedWindow ? m_services.selectedWindow() : nullptr;
  CPrimitive* shown = window ? window->GetBackgroundObject() : nullptr;
  if (auto* image = dynamic_cast<C2DObjectPrimitive*>(shown)) {
    preview.kind = BackgroundPreview::kImage;
    preview.imagePath = image->imagePath;
    return preview;
  }
  auto* background = dynamic_cast<CBackground*>(shown);
  if (!background) return preview;
  preview.colour = background->colour;
  // The preview borrows this pointer from the window and must not be used once the window drops
  // its background.
  preview.background = background;
  // Every kind other than BkgGradient is previewed as solid.
  preview.kind = background->GetBackgroundKind() == BkgGradient ? BackgroundPreview::kRamp : BackgroundPreview::kSolid;
  return preview;
}

void CTemplateBarDialog::OnSetBackground() {
  if (m_services.viewCommand) m_services.viewCommand(kCmdBackgroundMenu);
  Refresh();
}

void CTemplateBarDialog::OnClearBackground() {
  if (!CanClearBackground()) return;
  if (m_services.viewCommand) m_services.viewCommand(kCmdDeleteBackground);
  Refresh();
}

void CTemplateBarDialog::OnRelayout() {
  LONG top = 0;
  // bottomBarTop is called last, once the other callbacks are known to exist, and fills top.
  if (!m_services.windowRect || !m_services.moveWindow || !m_services.bottomBarTop || !m_services.bottomBarTop(&top))
    return;
  RECT rect = m_services.windowRect();
  if (rect.bottom <= top) return;
  // Both edges move by the same amount, so the height stays: with the bar's bottom at 1000 and top
  // at 960, the overlap is 40 and the bar moves up by 40.
  const LONG overlap = rect.bottom - top;
  rect.top -= overlap;
  rect.bottom -= overlap;
  m_services.moveWindow(rect);
}

// The kind tells what item points to, so the cast must match it. Returns 1 when the drop is taken
// and 0 when it is refused. A font style is applied at once; a picture is only remembered until
// OnStretchOrCentre brings the chosen mode.
LRESULT CTemplateBarDialog::OnBrowserDrop(WPARAM kind, LPARAM item) {
  if (item == 0) return 0;
  if (kind == kDropFontStyle) {
    LOGFONTA font{};
    EFFPAR effects;
    if (!m_services.droppedFontStyle || !m_services.droppedFontStyle(reinterpret_cast<void*>(item), &font, &effects))
      return 0;
    OnFontApplied(font, effects);
    return 1;
  }
  if (kind != kDropPicture) return 0;
  const auto& picture = *reinterpret_cast<const DroppedPicture*>(item);
  if (picture.path.empty()) return 0;
  // A still the server cannot give would leave the window without the picture it was promised.
  if (picture.tavisk && !(m_services.checkTaviskStill && m_services.checkTaviskStill(picture.path))) return 0;
  // Stored before the question is put, so an answer given from inside the callback already finds
  // it.
  m_pendingPicture = picture;
  if (m_services.askStretchOrCentre) m_services.askStretchOrCentre(picture.tavisk);
  return 1;
}

void CTemplateBarDialog::OnStretchOrCentre(int32_t mode) {
  if (m_pendingPicture.path.empty()) return;
  const DroppedPicture picture = std::move(m_pendingPicture);
  // A moved-from string has no guaranteed content, so the path is emptied explicitly. A second
  // answer then finds nothing pending and does not import again.
  m_pendingPicture = {};
  if (m_services.importBackground) m_services.importBackground(picture.path, mode, picture.tavisk);
  Refresh();
}

// Returns false when the digit is outside 0 to 9 or no font belongs to it, and then changes
// nothing.
bool CTemplateBarDialog::OnFontHotKey(int digit, bool shift) {
  if (digit < 0 || digit > 9 || !m_services.hotKeyFont) return false;
  LOGFONTA font{};
  EFFPAR effects;
  if (!m_services.hotKeyFont(digit, shift, &font, &effects)) return false;
  OnFontApplied(font, effects);
  return true;
}

// Updates both copies without a commit, so the change is not sent to the target.
void CTemplateBarDialog::OnLinkFlagsChanged(int32_t flags) {
  m_controls.linkFlags = flags;
  m_settings.linkFlags = flags;
  Refresh();
}

void CTemplateBarDialog::ShowBar(bool minimised) {
  // In server mode the bar appears only with a visible main window; a missing mainWindowVisible
  // callback counts as not visible.
  const bool hidden = m_services.serverMode && m_services.serverMode() &&
                      !(m_services.mainWindowVisible && m_services.mainWindowVisible());
  if (hidden) return;
  m_visible = true;
  // The place saved by OnClose is restored before showing, so the bar does not appear elsewhere
  // first.
  if (m_placementKnown && m_services.moveWindow) m_services.moveWindow(m_placement);
  if (m_services.showWindow) m_services.showWindow(true, minimised);
}

void CTemplateBarDialog::OnClose() {
  // The rectangle is read before the window is hidden, for ShowBar to use later.
  if (m_services.windowRect) {
    m_placement = m_services.windowRect();
    m_placementKnown = true;
  }
  m_visible = false;
  if (m_services.showWindow) m_services.showWindow(false, false);
  if (m_services.setShowFlag) m_services.setShowFlag(false);
}

}  // namespace kesto
