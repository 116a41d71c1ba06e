// The main frame's commands and their update rules. Commands of no document are handled here; the many
// canvas commands that reach the frame (the active window did not take them) are relayed to the canvas
// as posted WM_COMMAND messages.

#include <cmath>
#include <initializer_list>

#include "app/MainFrame.h"
#include "app/KestoApp.h"
#include "app/MessageServices.h"
#include "app/ShellDialogs.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {

static void ReapplyObelLocks(CMainFrame& frame);

namespace cmd {
constexpr UINT kPreferences = 32897;
constexpr UINT kConfigureHardware = 32898;
constexpr UINT kCanvasResolution = 32963;
constexpr UINT kPlayoutMode = 40048;
constexpr UINT kFullScreen = 32863;
constexpr UINT kCgMode = 32876;
constexpr UINT kObjectMode = 32948;
// The ids from here to kEditCenter must stay consecutive: the distance from kEditPosition is the
// edit mode, 0 to 3.
constexpr UINT kEditPosition = 32928;
constexpr UINT kEditCenter = 32931;
constexpr UINT kGlobalGpis = 33501;
constexpr UINT kStop = 1030;
constexpr UINT kActivateCanvas = 33269;
constexpr UINT kOverstrike = 32866;
constexpr UINT kStandardTools = 59392;
constexpr UINT kBrowserCommands = 59396;
constexpr UINT kBrowserAssets = 59397;
constexpr UINT kTransfer = 1543;
constexpr UINT kCanvasStop = 32909;
constexpr UINT kPlaylist1 = 32886;
constexpr UINT kPlaylist2 = 32933;
constexpr UINT kItvEvent = 33337;
constexpr UINT kHtmlTools = 33438;
constexpr UINT kTvObject = 33283;
}  // namespace cmd

namespace {

// The canvas child frame's bars: Read Effects, Transport Control, Message Number, Reset Scroll/View.
constexpr UINT kCanvasBars[] = {33075, 33080, 33081, 33082};

// Relay R1: one id each.
constexpr UINT kRelayOne[] = {1544, 41016, 1543, 1659, 33122, 41133, 33127, 33121, 33125, 33116, 33117};
// The toolbar's own ids of three of them.
constexpr std::pair<UINT, UINT> kRelayAliases[] = {{40052, 1544}, {40053, 1543}, {40054, 1659}};
// Relay R1 ranges: preview channels, justify buttons, edit frame buffers.
constexpr std::pair<UINT, UINT> kRelayRanges[] = {{3400, 3403}, {32847, 32850}, {40055, 40058}};

// Relay R2.
constexpr UINT kRelayTwo[] = {
    32773, 32784, 32870, 32872, 32877, 32878, 32895, 32896, 32899, 32900, 32945, 32946, 32947, 33021,
    33057, 33058, 33083, 33113, 33128, 33129, 33152, 33176, 33199, 33209, 33212, 33230, 33240, 33241,
    33242, 33248, 33258, 33259, 33271, 33498, 33502, 33503, 33509, 33520, 40059, 41013, 41014, 41018,
    41019, 41021, 41066, 41147};

// Rule A: ids and ranges.
constexpr UINT kRuleA[] = {1238,  1239,  2067,  32773, 32870, 32872, 32877, 32878, 32895, 32896, 32899,
                           32900, 32945, 32946, 32947, 33021, 33128, 33129, 33147, 33152, 33160, 33209,
                           33210, 33212, 33230, 33240, 33241, 33248, 33249, 33269, 33503, 33514, 33515,
                           33520, 40059, 41014, 41018, 41066};
// The second range is the justify buttons of kRelayRanges, so they are disabled while there is no
// canvas to relay to.
constexpr std::pair<UINT, UINT> kRuleARanges[] = {{2330, 2529}, {32847, 32850}};

// Rule B.
constexpr UINT kRuleB[] = {33176, 1543, 1544, 1659, 33122, 33127, 33271, 41147};
// 40052 to 40058 takes in both the three toolbar aliases and the edit frame buffer ids, so a
// toolbar button follows the same rule as the command it stands for.
constexpr std::pair<UINT, UINT> kRuleBRanges[] = {{40052, 40058}, {3400, 3403}};

// A COLORREF keeps red in its lowest byte and green in the next, so this is green at 192 with no
// red or blue.
constexpr COLORREF kStatusGreen = 0xC000;
// This id is also in kRuleA, which disables it while there is no canvas.
constexpr UINT kUpdateDBLinkFields = 33515;

}  // namespace

// Registers the command handlers first and the update rules after them. The handlers refer to
// m_commandServices itself and not to copies of its hooks, so a hook that is set or replaced later
// is still the one called. They also hold the frame's pointer and must not outlive it.
void CMainFrame::InstallCommandTable() {
  FrameCommandServices& s = m_commandServices;
  // Handlers capture this small lambda by value, because the local is gone once the function
  // returns. Each call asks for the canvas again, so no stale view is kept.
  auto canvas = [this] { return GetCanvasView(); };

  OnCommand(cmd::kPreferences, [this](UINT) { OnPreferences(); });
  OnCommand(cmd::kConfigureHardware, [this](UINT) { OnConfigureHardware(0); });
  OnCommand(cmd::kCanvasResolution, [this](UINT) { OnCanvasResolution(); });
  OnCommand(cmd::kPlayoutMode, [this](UINT) { OnPlayoutMode(); });
  OnCommand(cmd::kFullScreen, [this](UINT) { OnFullScreen(); });
  OnCommand(cmd::kCgMode, [this](UINT) { m_cgMode = true; });
  OnCommand(cmd::kObjectMode, [this](UINT) { m_cgMode = false; });
  // The id gives the mode by subtraction: 32930 - 32928 sets mode 2. The update rule for the same
  // range uses the same sum to place the check mark.
  OnCommandRange(cmd::kEditPosition, cmd::kEditCenter, [this](UINT id) {
    m_editMode = m_lastEditMode = int(id - cmd::kEditPosition);
  });
  OnCommand(cmd::kGlobalGpis, [this, &s](UINT) {
    if (!s.runGlobalGpiDialog || !s.runGlobalGpiDialog()) return;
    // The hook re-checks the GPI pauses of the active scene's graph when there is one.
    if (GetActiveDocument() != nullptr && s.recheckGpiPauses) s.recheckGpiPauses();
  });
  OnCommand(cmd::kStop, [this](UINT) { StopChannel(0); });
  // "Update DBLink Fields": the canvas scene's database links.
  OnCommand(kUpdateDBLinkFields, [this](UINT) {
    if (m_messages.databaseLinkUpdate) m_messages.databaseLinkUpdate(nullptr);
  });
  // Without a canvas nothing happens and no macro line is recorded, so a recorded macro holds just
  // the activations that took place.
  OnCommand(cmd::kActivateCanvas, [this, canvas](UINT) {
    ICanvasLink* view = canvas();
    if (view == nullptr) return;
    view->ActivateFrame();
    view->SetFocus();
    if (m_messages.recordMacroLine) m_messages.recordMacroLine("Kesto.ActivateFrame \"Canvas\"\r\n");
  });
  OnCommand(cmd::kOverstrike, [this](UINT) { OnOverstrike(); });
  OnCommand(cmd::kStandardTools, [&s](UINT id) {
    if (s.frameBarCheck) s.frameBarCheck(id);
  });
  for (UINT bar : kCanvasBars) {
    OnCommand(bar, [this, &s](UINT id) {
      if (GetCanvasView() != nullptr && s.canvasBarCheck) s.canvasBarCheck(id);
    });
    // An empty optional means the bar's state is unknown, because there is no canvas, no hook or
    // no answer from the hook. The item is then disabled and unchecked.
    OnUpdate(bar, [this, &s](CCmdUI* c) {
      std::optional<bool> visible = GetCanvasView() != nullptr && s.canvasBarVisible ? s.canvasBarVisible(c->id)
                                                                                    : std::nullopt;
      c->Enable(visible.has_value());
      c->SetCheck(visible.value_or(false) ? 1 : 0);
    });
  }
  OnCommandRange(cmd::kBrowserCommands, cmd::kBrowserAssets, [&s](UINT id) {
    if (s.browserVisible && s.browserVisible() && s.postToBrowser) s.postToBrowser(id);
  });
  // Here an unknown state disables the item but leaves its check mark as it was, unlike the canvas
  // bars above.
  OnUpdateRange(cmd::kBrowserCommands, cmd::kBrowserAssets, [&s](CCmdUI* c) {
    std::optional<bool> visible =
        s.browserVisible && s.browserVisible() && s.browserBarVisible ? s.browserBarVisible(c->id) : std::nullopt;
    c->Enable(visible.has_value());
    if (visible) c->SetCheck(*visible ? 1 : 0);
  });

  // The canvas relays.
  for (UINT id : kRelayOne) {
    // The second argument decides whether the canvas frame is activated. It is false just for the
    // transfer command during a playlist read; the command itself is posted either way.
    OnCommand(id, [this](UINT id) { RelayToCanvas(id, !(id == cmd::kTransfer && PlaylistReadInProgress())); });
  }
  for (auto [alias, id] : kRelayAliases) {
    // The canvas gets the second id of the pair and not the toolbar's own: 40053 arrives there as
    // 1543, and so follows the playlist read test too. The initialised capture copies the
    // structured binding into the handler.
    OnCommand(alias, [this, id = id](UINT) {
      RelayToCanvas(id, !(id == cmd::kTransfer && PlaylistReadInProgress()));
    });
  }
  for (auto [first, last] : kRelayRanges) {
    OnCommandRange(first, last, [this](UINT id) { RelayToCanvas(id, true); });
  }
  for (UINT id : kRelayTwo) OnCommand(id, [this](UINT id) { RelayR2(id); });

  // Update rules. The specific ones come first: a single id wins over the rule tables' ranges.
  OnUpdate(cmd::kFullScreen, [this](CCmdUI* c) { c->SetCheck(m_fullScreen ? 1 : 0); });
  // This item and the object mode item below read the same flag in opposite senses, so exactly one
  // of the two is checked.
  OnUpdate(cmd::kCgMode, [this, canvas](CCmdUI* c) {
    c->Enable(canvas() != nullptr);
    c->SetCheck(m_cgMode ? 1 : 0);
  });
  OnUpdate(cmd::kObjectMode, [this, canvas](CCmdUI* c) {
    c->Enable(canvas() != nullptr);
    c->SetCheck(m_cgMode ? 0 : 1);
  });
  OnUpdateRange(cmd::kEditPosition, cmd::kEditCenter, [this, canvas](CCmdUI* c) {
    c->Enable(canvas() != nullptr);
    c->SetCheck(int(c->id - cmd::kEditPosition) == m_editMode ? 1 : 0);
  });
  for (UINT id : {cmd::kPlaylist1, cmd::kPlaylist2}) {
    OnUpdate(id, [&s](CCmdUI* c) { c->Enable(s.playlistTemplateExists && s.playlistTemplateExists()); });
  }
  // The resolution cannot be changed while the canvas channel is playing; without a playing hook,
  // having a canvas is enough.
  OnUpdate(cmd::kCanvasResolution, [canvas, &s](CCmdUI* c) {
    c->Enable(canvas() != nullptr && !(s.canvasChannelPlaying && s.canvasChannelPlaying()));
  });
  OnUpdate(cmd::kGlobalGpis, [&s](CCmdUI* c) { c->Enable(!(s.quonWithoutBoardPanel && s.quonWithoutBoardPanel())); });
  // Without a loaded engine the item is removed instead of disabled.
  OnUpdate(cmd::kItvEvent, [&s](CCmdUI* c) {
    if (!(s.itvEngineLoaded && s.itvEngineLoaded())) c->Remove();
  });
  OnUpdate(cmd::kHtmlTools, [&s](CCmdUI* c) { c->SetCheck(s.frameBarVisible && s.frameBarVisible(c->id) ? 1 : 0); });
  OnUpdate(cmd::kStandardTools, [&s](CCmdUI* c) {
    c->SetCheck(s.frameBarVisible && s.frameBarVisible(c->id) ? 1 : 0);
  });
  // The empty handler leaves the item in whatever state it has.
  OnUpdate(cmd::kTvObject, [](CCmdUI*) {});
  // Rule B's ids are registered before rule A's, whose loop passes over an id that already has a
  // handler.
  for (UINT id : kRuleB) OnUpdate(id, [this](CCmdUI* c) { UpdateRuleB(c); });
  for (auto [first, last] : kRuleBRanges) OnUpdateRange(first, last, [this](CCmdUI* c) { UpdateRuleB(c); });
  for (UINT id : kRuleA) {
    // 33128 is in both lists; rule B, set first, keeps it.
    if (!HasUpdateHandler(id)) OnUpdate(id, [this](CCmdUI* c) { UpdateRuleA(c); });
  }
  for (auto [first, last] : kRuleARanges) OnUpdateRange(first, last, [this](CCmdUI* c) { UpdateRuleA(c); });
}

// An unset hook counts as no read in progress, so the transfer command then activates the canvas
// as the other relays do.
bool CMainFrame::PlaylistReadInProgress() const {
  return m_messages.playlistReadInProgress && m_messages.playlistReadInProgress();
}

// Activation comes before the post, so the canvas frame has been asked to come forward by the time
// the command is handled. As the command is posted, this returns before the canvas has acted on
// it. Without a canvas the command is dropped.
void CMainFrame::RelayToCanvas(UINT id, bool activate) {
  ICanvasLink* view = GetCanvasView();
  if (view == nullptr) return;
  if (activate) view->ActivateFrame();
  view->PostCommand(int(id));
}

void CMainFrame::RelayR2(UINT id) {
  // Only a routed menu, accelerator or button command: a direct call of the handler does nothing.
  const Message* message = CurrentMessage();
  if (message == nullptr || message->message != WM_COMMAND) return;
  // The swapped output state is cleared before the command is posted, so the canvas handles it
  // with that already done.
  if (m_commandServices.clearOutputSwapped) m_commandServices.clearOutputSwapped();
  RelayToCanvas(id, !(id == cmd::kTransfer && PlaylistReadInProgress()));
}

// Rule A needs a canvas. When there is one, the canvasUpdate hook may settle the item's state by
// returning true; otherwise the item is enabled.
void CMainFrame::UpdateRuleA(CCmdUI* c) {
  if (GetCanvasView() == nullptr) {
    c->Enable(false);
    return;
  }
  const FrameCommandServices& s = m_commandServices;
  if (s.canvasUpdate && s.canvasUpdate(c)) return;
  c->Enable(true);
}

// Rule B depends on the current channel. On an external board the channel's document is asked
// first and the canvas second, and an item neither of them settles is disabled. On other channels
// the item is enabled only in server mode with a board panel present.
void CMainFrame::UpdateRuleB(CCmdUI* c) {
  const FrameCommandServices& s = m_commandServices;
  if (s.currentChannelIsExternalBoard && s.currentChannelIsExternalBoard()) {
    if (s.channelDocumentUpdate && s.channelDocumentUpdate(c)) return;
    if (s.canvasUpdate && s.canvasUpdate(c)) return;
    c->Enable(false);
    return;
  }
  c->Enable(m_serverMode && s.boardPanelExists && s.boardPanelExists());
}

// Runs the sheet and, once it is confirmed, stores the preferences and then passes them on to the
// outputs, the canvas and the message path. Cancelling returns before any of that.
void CMainFrame::OnPreferences() {
  FrameCommandServices& s = m_commandServices;
  const bool manager = s.hasChannelManager && s.hasChannelManager();
  // Noted before the sheet opens, since the sheet may change the directory. The comparison further
  // down refreshes the effects bar only when it differs.
  const std::string effects = GetAssetDirectory("EFFECTS");
  if (!s.runPreferenceSheet || !s.runPreferenceSheet()) return;
  // Erased only once the sheet is confirmed, so that Cancel leaves the air alone.
  if (manager && s.eraseAllOutputs) s.eraseAllOutputs();
  // False writes the preferences out; ImportUserProfile passes true to read them back in.
  if (m_preferences) m_preferences->Serialize(false);
  RefreshPlayPreferences();
  ReapplyObelLocks(*this);
  if (manager && s.showOutputWindows) s.showOutputWindows(Pref("DISPLAY ALL FB", 0) != 0);
  // These steps concern the canvas, so they are skipped while there is none.
  if (GetCanvasView() != nullptr) {
    if (s.setPreviewClone) s.setPreviewClone(Pref("CLONE PREVIEW", 0) != 0);
    if (GetAssetDirectory("EFFECTS") != effects && s.refreshEffectsBar) s.refreshEffectsBar();
    if (s.updateCanvasTitle) s.updateCanvasTitle();
  }
  // Done after each confirmed sheet, whether or not the directory changed.
  if (m_services.resetMessagePath) m_services.resetMessagePath(GetMessagesDirectory());
}

// The dialog starts from the current channel's raster when there is one, and otherwise from the
// frame's own size, pixel aspect and rate. The confirmed values go to the frame first and to the
// channels through the hooks afterwards.
void CMainFrame::OnCanvasResolution() {
  FrameCommandServices& s = m_commandServices;
  FrameCommandServices::Resolution resolution;
  std::optional<FrameCommandServices::Resolution> raster;
  if (s.hasChannelManager && s.hasChannelManager() && s.currentChannelRaster) raster = s.currentChannelRaster();
  if (raster) {
    resolution = *raster;
    // Keeps four decimals: an aspect of 0.909090909 is offered as 0.9091.
    resolution.pixelAspect = std::round(resolution.pixelAspect * 10000.0) / 10000.0;
  } else {
    resolution.size = m_canvasSize;
    resolution.pixelAspect = GetPixelAspect();
    resolution.frameRate = GetFramesPerSecond();
  }
  if (!s.runCanvasResolution || !s.runCanvasResolution(resolution)) return;
  SetPixelAspect(resolution.pixelAspect);
  // A rate of zero or less leaves the present frame rate in force.
  if (resolution.frameRate > 0) SetFramesPerSecond(float(resolution.frameRate));
  // Forced, so the canvas raster is reset even when the size stayed the same and only the aspect
  // or the rate changed.
  ApplyCanvasSize(resolution.size, true);
  if (s.takeNewResolution) s.takeNewResolution();
  // Channels count from 1 and the flags from 0, so channel 1 reads element 0.
  for (int channel = 1; channel <= 4; ++channel) {
    if (resolution.antialiasChanged[size_t(channel - 1)] && s.applyAntialias) s.applyAntialias(channel);
  }
  if (s.updateCanvasTitle) s.updateCanvasTitle();
}

void CMainFrame::ApplyCanvasSize(SIZE size, bool force) {
  // The comparison is with the stored preferences and not with m_canvasSize. An unforced call with
  // the stored size changes nothing and does not reset the raster.
  if (!force && m_preferences && m_preferences->GetInt("VIDEORES CX") == size.cx &&
      m_preferences->GetInt("VIDEORES CY") == size.cy) {
    return;
  }
  SetPref("VIDEORES CX", size.cx);
  SetPref("VIDEORES CY", size.cy);
  const SIZE old = m_canvasSize;
  m_canvasSize = size;
  // The safe title area keeps its proportions. From 960x720 to 1920x1080 the factors are 2 and
  // 1.5, so a horizontal edge value of 48 becomes 96 and a vertical one of 36 becomes 54. An old
  // size of zero or less is not scaled from, which avoids a division by zero.
  if ((old.cx != size.cx || old.cy != size.cy) && old.cx > 0 && old.cy > 0) {
    const double sx = double(size.cx) / old.cx, sy = double(size.cy) / old.cy;
    m_safeTitle[0] *= sx;
    m_safeTitle[2] *= sx;
    m_safeTitle[1] *= sy;
    m_safeTitle[3] *= sy;
  }
  if (m_commandServices.resetCanvasRaster) m_commandServices.resetCanvasRaster();
}

// Elements 0 and 2 are horizontal and 1 and 3 vertical, as ApplyCanvasSize scales them.
void CMainFrame::SetSafeTitle(const std::array<double, 4>& rect) {
  for (size_t i = 0; i < 4; ++i) m_safeTitle[i] = rect[i];
}

// Leaving playout mode asks for the password if one is stored; entering it asks for none. The mode
// flips only after these checks, and ApplyPlayoutMode then shows the result.
void CMainFrame::OnPlayoutMode() {
  FrameCommandServices& s = m_commandServices;
  if (m_playoutMode) {
    const std::string stored = ReadPasswordHash();
    if (!stored.empty()) {
      std::optional<bool> matched = s.askPassword ? s.askPassword(stored) : std::nullopt;
      // No answer, which includes an unset askPassword hook, keeps playout mode on.
      if (!matched) return;
      if (!*matched) {
        if (s.showError) s.showError("Invalid Password");
        // The mode has not changed, so the button is set back to its pressed state.
        if (s.setPlayoutButton) s.setPlayoutButton(true);
        return;
      }
    }
  } else if (s.saveWindowLayout) {
    // Saved before the mode is applied, while the tool bars that playout mode hides are still in
    // place.
    s.saveWindowLayout();
  }
  m_playoutMode = !m_playoutMode;
  ApplyPlayoutMode();
}

// Works from m_playoutMode as already set, so the caller changes the flag first.
void CMainFrame::ApplyPlayoutMode() {
  FrameCommandServices& s = m_commandServices;
  if (s.setPlayoutButton) s.setPlayoutButton(m_playoutMode);
  if (s.applyPlayoutModeMenus) s.applyPlayoutModeMenus(m_playoutMode);
  if (m_playoutMode) {
    for (int bar = 0; bar < 2; ++bar) {
      // Visibility must be read before the bar is hidden on the next line, or the way back would
      // find both bars marked as hidden.
      m_toolsVisibleAtPlayout[bar] = s.isBarVisible && s.isBarVisible(bar);
      if (s.showBar) s.showBar(bar, false);
    }
    return;
  }
  // The two bars return together, and only if both were visible when playout mode began.
  if (m_toolsVisibleAtPlayout[0] && m_toolsVisibleAtPlayout[1] && s.showBar) {
    s.showBar(0, true);
    s.showBar(1, true);
  }
}

void CMainFrame::OnFullScreen() {
  m_fullScreen = !m_fullScreen;
  if (m_commandServices.setFullScreen) m_commandServices.setFullScreen(m_fullScreen);
}

// Stops the channel's output first and then one further thing: the playlist if it runs, otherwise
// the audio clip and the canvas. The result speaks for the channel's output alone, so false can
// come back although a playlist was stopped.
bool CMainFrame::StopChannel(int channel) {
  FrameCommandServices& s = m_commandServices;
  bool result = false;
  // When this hook is set it replaces the route through the document entirely, and an empty answer
  // from it counts as false.
  if (s.stopChannelOutput) {
    result = s.stopChannelOutput(channel).value_or(false);
  } else if (IReadDocument* document = GetActiveDocument(); document && document->HasChannelManager()) {
    IReadChannel* target = document->GetChannel(channel);
    if (target != nullptr && (target->HasOutputManager() || target->IsPlaying())) {
      target->Stop();
      result = true;
    }
  }
  // A running playlist takes the stop for itself; the audio clip and the canvas are then left
  // alone.
  if (s.isPlaylistRunning && s.isPlaylistRunning()) {
    if (s.stopPlaylist) s.stopPlaylist();
    return result;
  }
  if (s.stopAudioClip) s.stopAudioClip();
  if (ICanvasLink* view = GetCanvasView()) {
    // A playing canvas channel gets the canvas's own stop command. Otherwise Escape is sent, but
    // only while the canvas has the focus, so that a stop does not disturb a canvas the operator
    // is not working in.
    if (s.canvasChannelPlaying && s.canvasChannelPlaying()) {
      view->PostCommand(int(cmd::kCanvasStop));
    } else if (s.canvasHasFocus && s.canvasHasFocus() && s.sendCanvasEscape) {
      s.sendCanvasEscape();
    }
  }
  return result;
}

void CMainFrame::OnOverstrike() {
  m_insertMode = !m_insertMode;
  if (m_messages.recordMacroLine) {
    // The macro names the opposite of the flag: turning insert mode on records False for
    // OverstrikeEnabled.
    m_messages.recordMacroLine(std::string("Kesto.ActiveCanvas.OverstrikeEnabled ") +
                               (m_insertMode ? "False" : "True") + "\r\n");
  }
  if (m_commandServices.showInsertMode) m_commandServices.showInsertMode(m_insertMode);
  if (m_messages.setPaneText) {
    m_messages.setPaneText(0, m_insertMode ? "Insert Mode Enabled" : "Overstrike Mode Enabled", int(kStatusGreen));
  }
}

// The preferences were applied: an Obel device whose lock changed loses its channel (a new one is made
// at the next start).
static void ReapplyObelLocks(CMainFrame& frame) {
  // An unset hook and a hook that returns null both end here without any change.
  const auto& channelManager = frame.Messages().channelManager;
  if (CFrameBufferMgr* manager = channelManager ? channelManager() : nullptr) manager->ReapplyObelAssignments();
}

// ---- user profiles ----

bool CMainFrame::ExportRegistryToFile(const std::string& section, const std::string& path) {
  // An empty section name exports the program's whole registry root.
  const std::string key = section.empty() ? std::string(kRegistryRoot) : SectionPath(section);
  return Registry::ExportToFile(HKEY_CURRENT_USER, key, path) == LONG(ERROR_SUCCESS);
}

bool CMainFrame::ImportRegistryFile(const std::string& path) {
  // The same filter serves both passes: the first asks it about each key, and the second writes
  // through it.
  RegImportFilter root;
  root.allowedPrefixes = {std::string("HKEY_CURRENT_USER\\") + kRegistryRoot};
  // A first pass writes nothing: it parses the whole file and finds keys outside the program's root.
  // A file with either fault is refused whole.
  bool outside = false;
  RegImportFilter check;
  check.allow = [&](std::string_view key) {
    if (!root.Allows(key)) outside = true;
    // Refusing each key is what keeps this pass from writing; the lambda only notes whether one
    // fell outside the root.
    return false;
  };
  if (!Registry::ImportFile(path, check).Ok() || outside) return false;
  return Registry::ImportFile(path, root).Ok();
}

// Preferences, canvas size and Obel locks are taken up again whether or not the import succeeded.
// The window layout and the event follow only a successful one.
bool CMainFrame::ImportUserProfile(const std::string& path) {
  const bool imported = ImportRegistryFile(path);
  if (m_preferences) m_preferences->Serialize(true);
  // Comes after the preferences were read again, so it sees the imported values; a missing one
  // keeps the present dimension.
  m_canvasSize = SIZE{Pref("VIDEORES CX", m_canvasSize.cx), Pref("VIDEORES CY", m_canvasSize.cy)};
  ReapplyObelLocks(*this);
  // The profile's window layout is applied to the open windows.
  if (imported) {
    // Only the application's own main frame restores the layout, so another frame object importing
    // a profile leaves the windows alone.
    if (CKestoApp* app = GetKestoApp(); app != nullptr && app->GetMainFrame() == this) app->RestoreWindowLayout();
    // Plug-ins and automation clients hear that the settings were restored (the current channel).
    IReadDocument* document = GetActiveDocument();
    // Without an active document the event carries channel 0.
    if (m_messages.fireEvent) m_messages.fireEvent(10, document != nullptr ? document->GetCurrentChannelNumber() : 0);
  }
  return imported;
}

}  // namespace kesto
