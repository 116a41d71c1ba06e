/*
 * Holds the main window's state and rules apart from the window itself: the host supplies title,
 * status line and timer, and m_services holds optional callbacks that are tested before use. The
 * constructor loads the preferences and publishes the play settings, OnCreate attaches the host
 * and starts the timer, and each tick hands one timecode to the playlists and the board sheet.
 * OnDestroy stops the timer and lets the host go; the destructor withdraws the play settings.
 * Preference setters store the value first and then tell the running parts.
 */
#include "app/MainFrame.h"

#include "devices/clip/PciTimecodeBoard.h"
#include "app/Toolbars.h"
#include "scene/DrawingServices.h"
#include "boards/zirn/ZirnPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/Profile.h"
#include "playout/PlayThread.h"
#include "scene/GpiManager.h"
#include "platform/Clipboard.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

bool IsNativeAbsolute(const std::string& path) { return Paths::IsNativeAbsolute(path); }

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The name and extension after the last separator (or the drive).
std::string NameAndExtension(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  // Without a separator the cut falls on the drive's colon, so "c:a.tga" gives "a.tga"; with
  // neither, the whole path is the name.
  if (cut == std::string::npos) cut = HasDrive(path) ? 1 : std::string::npos;
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Native folders join with '/', stored Windows folders with a backslash.
std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // A folder without a backslash counts as native, so "c:/images" and "logos\a.tga" join to
  // "c:/images/logos/a.tga". Under a folder with backslashes the name is appended as it stands.
  bool native = IsNativeAbsolute(folder) || folder.find('\\') == std::string::npos;
  std::string tail = name;
  if (native) std::replace(tail.begin(), tail.end(), '\\', '/');
  if (IsSeparator(folder.back())) return folder + tail;
  return folder + (native ? '/' : '\\') + tail;
}

}  // namespace

std::string TimecodeText(const Timecode& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", t.hours, t.minutes, t.seconds, t.frames);
  return text;
}

// Hours to seconds come from the local clock, and the frame is the share of the current second,
// rounded down: 500 ms at 25 frames per second is 12.5, so frame 12.
Timecode TimecodeOfDay(std::chrono::system_clock::time_point now, float framesPerSecond) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count();
  // The conversion to time_t may round up in some libraries, which would make the remainder, and
  // so the frame, negative.
  if (ms < 0) ms = 0;
  Timecode t;
  t.hours = local.tm_hour;
  t.minutes = local.tm_min;
  t.seconds = local.tm_sec;
  t.frames = int(double(ms) * framesPerSecond / 1000.0);
  return t;
}

// The play threads' view of the main frame's play preferences: copies the user-interface thread refreshes
// when the preferences load or change, so the threads never read the preference store itself.
class MainFramePlayPreferences : public IPlayPreferences {
public:
  int32_t GetTarqPreloadFrames() const override { return m_preloadFrames.load(); }
  bool GetStatusUpdatesDuringPlay() const override { return m_statusUpdates.load(); }
  // The two values are stored one after the other, so a play thread may briefly see a new count
  // with the old status flag.
  void Set(int32_t preloadFrames, bool statusUpdates) {
    m_preloadFrames.store(preloadFrames);
    m_statusUpdates.store(statusUpdates);
  }

private:
  std::atomic<int32_t> m_preloadFrames{2};
  std::atomic<bool> m_statusUpdates{true};
};

CMainFrame::CMainFrame(const std::string& assetRoot, std::filesystem::path pathRoot, bool vgaCanvas,
                       std::pair<int, int> screen)
    : m_paths(pathRoot.empty() ? Registry::Folder() / "files" : std::move(pathRoot)) {
  m_preferences = std::make_unique<CPreferences>(assetRoot, vgaCanvas);
  m_preferences->SetScreenSize(screen.first, screen.second);
  // The canvas size and the play settings below are read from the preferences, so these have to be
  // loaded first.
  m_preferences->Serialize(true);
  m_clipboardFormat = RegisterClipboardFormat("SceneFormat");
  m_canvasSize = SIZE{m_preferences->GetInt("VIDEORES CX"), m_preferences->GetInt("VIDEORES CY")};
  m_playPreferences = std::make_unique<MainFramePlayPreferences>();
  RefreshPlayPreferences();
  // A bare pointer is handed out while the frame keeps ownership, which is why the destructor has
  // to withdraw it.
  SetPlayPreferences(m_playPreferences.get());
  SerializeSafeTitle(true);
  m_statusPanes.Setup(m_insertMode);
  // A coloured status text (a warning or a state the operator must see) goes to the log as well.
  m_statusPanes.SetLogger([this](const std::string& text) {
    if (Logging()) Log(text, "StatusText", 3);
  });
  InstallCommandTable();
  // The PCI timecode board: the frame's external timecode while one is present.
  m_timecodeBoard = std::make_unique<CPciTimecodeBoard>();
  // Both callbacks ask for the board at the time of the call, so a board that is no longer present
  // gives no timecode rather than a stale pointer.
  m_services.timecodeBoardPresent = [this] { return GetTimecodeBoard() != nullptr; };
  m_services.readTimecodeBoard = [this]() -> std::optional<Timecode> {
    uint32_t bcd = 0;
    CPciTimecodeBoard* board = GetTimecodeBoard();
    if (board == nullptr || !board->ReadTimeBuffer(bcd)) return std::nullopt;
    // Each byte packs two decimal digits, with hours in the top byte and frames in the lowest:
    // 0x10203015 reads as 10:20:30:15.
    auto digits = [](uint32_t byte) { return int((byte >> 4) & 0xF) * 10 + int(byte & 0xF); };
    return Timecode{digits(bcd >> 24), digits((bcd >> 16) & 0xFF), digits((bcd >> 8) & 0xFF), digits(bcd & 0xFF)};
  };
}

CPciTimecodeBoard* CMainFrame::GetTimecodeBoard() const {
  return m_timecodeBoard != nullptr && m_timecodeBoard->IsPresent() ? m_timecodeBoard.get() : nullptr;
}

CMainFrame::~CMainFrame() {
  // A window still attached lets go of the frame's bar and hooks.
  if (m_host != nullptr) m_host->Attach(nullptr);
  m_host = nullptr;
  m_gpiManager.reset();
  // Withdrawn only while this frame's object is still the installed one, so that another's is left
  // in place.
  if (InstalledPlayPreferences() == m_playPreferences.get()) SetPlayPreferences(nullptr);
  m_preferences.reset();
  SceneDrawSettings::SetTrue3DOrdering(false);  // not stored: the next start begins without it
  WriteProfileString(kPlayoutSection, "PlayOut", m_playoutMode ? "true" : "false");
  SerializeSafeTitle(false);
}

bool CMainFrame::OnCreate(MainFrameHost* host, bool serverMode) {
  m_host = host;
  m_serverMode = serverMode;
  if (m_host != nullptr) m_host->Attach(this);
  if (m_host != nullptr) m_host->ShowSplashStatus("Initializing toolbars...");
  // The operator's playout mode of the last run.
  if (ReadPlayoutModeAtStart()) {
    m_playoutMode = true;
    ApplyPlayoutMode();
  }
  // Presence is sampled once here. CurrentTimecode goes by this flag, so a board that appears
  // later is not consulted.
  if (m_services.timecodeBoardPresent) m_timecodeBoardPresent = m_services.timecodeBoardPresent();
  // If the timer cannot be started, m_created stays false and OnDestroy has no timer to stop.
  // Without a host the frame is created with no timer.
  if (m_host != nullptr && !m_host->StartTimer(kTimecodeTimerId, kTimecodeTimerPeriodMs)) return false;
  m_created = true;
  return true;
}

// True on the first showing alone; later calls leave the title as it is.
bool CMainFrame::OnShowWindow() {
  if (m_shown) return false;
  m_shown = true;
  if (m_host != nullptr) m_host->SetTitle("Kesto");
  return true;
}

Timecode CMainFrame::CurrentTimecode() {
  if (m_timecodeBoardPresent && m_services.readTimecodeBoard) {
    // A board that fails to answer costs nothing but this reading: the clock below fills in, and
    // the board is asked again next time.
    if (std::optional<Timecode> board = m_services.readTimecodeBoard()) return *board;
  }
  auto now = m_services.now ? m_services.now() : std::chrono::system_clock::now();
  return TimecodeOfDay(now, GetFramesPerSecond());
}

// The timecode is taken at the first listener and reused for the rest, so all of them show the
// same frame within a tick and an idle tick reads no clock.
void CMainFrame::OnTimer(int id) {
  if (id != kTimecodeTimerId) return;
  std::optional<Timecode> timecode;  // taken only when someone listens
  auto take = [&]() -> const Timecode& {
    if (!timecode) timecode = CurrentTimecode();
    return *timecode;
  };
  // A copy is walked because a view may add or remove views while it is being called; such changes
  // count from the next tick.
  std::vector<TimecodeReceiver*> playlists = m_playlists;
  for (TimecodeReceiver* view : playlists) view->OnTimecode(take());
  if (m_boardSheet) m_boardSheet(TimecodeText(take()));
}

void CMainFrame::SetGpiManager(std::unique_ptr<IGpiManager> manager) { m_gpiManager = std::move(manager); }

// Runs once, however often it is called. The host is used up to the end and then cleared, so the
// destructor does not detach it a second time.
void CMainFrame::OnDestroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  // The manager stores its settings and leaves the hub while the hub still runs.
  m_gpiManager.reset();
  // The panel removes the boards' transfer files this run made.
  m_zirnPanel.reset();
  if (m_host != nullptr && m_created) m_host->KillTimer(kTimecodeTimerId);
  // With two addresses this stores Count 2, URL0 and URL1. When m_urls holds no list, the stored
  // one is left as it was.
  if (m_urls) {
    WriteProfileInt(kBrowseToolbarSection, "Count", int(m_urls->size()));
    for (size_t i = 0; i < m_urls->size(); ++i) {
      WriteProfileString(kBrowseToolbarSection, "URL" + std::to_string(i), (*m_urls)[i]);
    }
  }
  if (m_host != nullptr) m_host->Attach(nullptr);
  m_host = nullptr;
}

void CMainFrame::SetStatusText(const std::string& text) {
  if (m_host != nullptr) m_host->SetStatusText(text);
}

// Duplicates are not filtered: a view added twice is called twice a tick, and one
// RemovePlaylistView takes out both entries.
void CMainFrame::AddPlaylistView(TimecodeReceiver* view) {
  if (view != nullptr) m_playlists.push_back(view);
}

void CMainFrame::RemovePlaylistView(TimecodeReceiver* view) { std::erase(m_playlists, view); }

void CMainFrame::SetBoardConfigSheet(std::function<void(const std::string&)> sheet) { m_boardSheet = std::move(sheet); }

void CMainFrame::SetDefaultAnimLength(int frames) {
  if (!m_preferences) return;
  m_preferences->SetInt("DEFAULTANIMLENGTH", frames);
  if (m_services.setDefaultAnimLength) m_services.setDefaultAnimLength(frames);
}

void CMainFrame::SetDefaultInterpolation(int value) {
  if (!m_preferences) return;
  m_preferences->SetInt("DEFAULT_INTERPOLATION", value);
  if (m_services.setDefaultInterpolation) m_services.setDefaultInterpolation(value);
}

void CMainFrame::SetPreviewMode(int value) {
  if (!m_preferences) return;
  m_preferences->SetInt("PREVIEW_MODE", value);
  // Mode 0 also ends looping on the channel; other modes leave the loop setting alone.
  if (value == 0 && m_services.setChannelLoopMode) m_services.setChannelLoopMode(false);
}

int CMainFrame::GetGraphicsImportAspectMode() const {
  // A negative answer, or no callback, means the channel has no setting of its own. Zero is a real
  // setting and wins over the preference.
  int own = m_services.channelImportAspectMode ? m_services.channelImportAspectMode() : -1;
  return own >= 0 ? own : Pref("PIXEL ASPECT FOR GRAPHICS IMPORT", 0);
}

int CMainFrame::GetAutoStandardsMode() const {
  // Same rule as for the import aspect: -1 falls through to the preference, 0 does not.
  int own = m_services.channelAutoStandardsMode ? m_services.channelAutoStandardsMode() : -1;
  return own >= 0 ? own : Pref("AUTO STDS CONV", 0);
}

// Requests below 2 are raised to 2, so 0 stores 2. The play threads' copy is refreshed at once,
// and the result is read back from the store.
int CMainFrame::SetTarqPreloadFrames(int frames) {
  if (!m_preferences) return 0;
  if (frames < 2) frames = 2;
  m_preferences->SetInt("TARQ PRELOAD FRAMES", frames);
  RefreshPlayPreferences();
  return m_preferences->GetInt("TARQ PRELOAD FRAMES");
}

// Has to follow a change to either preference, since the play threads see these copies and not the
// store. It does nothing until the copy object exists.
void CMainFrame::RefreshPlayPreferences() {
  if (m_playPreferences) m_playPreferences->Set(GetTarqPreloadFrames(), GetStatusUpdatesDuringPlay() != 0);
}

void CMainFrame::SetPixelAspect(double aspect) {
  if (m_preferences) m_preferences->SetPixelAspect(aspect);
}

void CMainFrame::SetFramesPerSecond(float rate) {
  // Written as a negated comparison so that NaN is refused together with zero and negative rates.
  if (!m_preferences || !(rate > 0.0f)) return;
  // A false answer from the preferences ends the call here, and the time windows are not notified.
  if (!m_preferences->SetFramesPerSecond(rate)) return;
  if (m_services.notifyTimeWindows) m_services.notifyTimeWindows();
}

// Index 0 to 4 maps to names counted from 1, so index 2 reads "OBEL3_LOCK"; an index outside that
// range reads as unlocked.
int CMainFrame::GetObelLock(int index) const {
  if (index < 0 || index > 4) return 0;
  std::string name = "OBEL" + std::to_string(index + 1) + "_LOCK";
  return Pref(name.c_str(), 0);
}

// Native absolute paths are tested as they are, others after m_paths has resolved them. The
// error_code overload turns an unreadable path into false instead of an exception.
bool CMainFrame::FolderUsable(const std::string& folder) const {
  if (folder.empty()) return false;
  std::error_code error;
  if (IsNativeAbsolute(folder)) return std::filesystem::is_directory(folder, error);
  std::optional<std::filesystem::path> file = m_paths.Resolve(folder);
  return file && std::filesystem::is_directory(*file, error);
}

bool CMainFrame::FileExists(const std::string& path) const {
  if (path.empty()) return false;
  std::error_code error;
  if (IsNativeAbsolute(path)) return std::filesystem::is_regular_file(path, error);
  std::optional<std::filesystem::path> file = m_paths.Resolve(path);
  // A path that does not resolve, or that names a folder, counts as no file.
  return file && std::filesystem::is_regular_file(*file, error);
}

std::string CMainFrame::GetAssetDirectory(const std::string& type) {
  std::string folder = Folder(type);
  if (FolderUsable(folder)) return folder;
  char text[1024];
  std::snprintf(text, sizeof text, "Cannot access %s directory %s", type.c_str(), folder.c_str());
  SetStatusText(text);
  // The message folder is returned even when it cannot be reached, so callers must expect an
  // unusable path. Other types fall back to the working directory, which is empty if it cannot be
  // read.
  if (type == "MESSAGES") return folder;
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

bool CMainFrame::SetAssetDirectory(const std::string& type, const std::string& folder) {
  if (!m_preferences || !m_preferences->SetCustomPath(type, folder)) return false;
  // Told only after the preferences accepted the folder, so a refused one never reaches the
  // message path.
  if (type == "MESSAGES" && m_services.resetMessagePath) m_services.resetMessagePath(folder);
  return true;
}

// Tries the path first, in the type's folder if it is relative, and then, for a full or network
// path, the bare file name in that folder: a missing "d:/old/logo.tga" is looked for as "logo.tga"
// there. On success path holds the place found; on failure it keeps the caller's text.
bool CMainFrame::FindAssetFile(std::string& path, const std::string& type) {
  const std::string given = path;
  std::string candidate = path;
  bool drive = HasDrive(candidate);
  // This reads a relative path whose first folder is a single letter as a drive.
  if (!drive && candidate.size() >= 3 && std::isalpha(static_cast<unsigned char>(candidate[0])) && candidate[1] == '/') {
    candidate.insert(candidate.begin() + 1, ':');  // "c/images/a.tga" is "c:/images/a.tga"
    drive = true;
  }
  // A native absolute path is as full as one with a drive.
  bool full = drive || IsNativeAbsolute(candidate);
  bool network = candidate.rfind("\\\\", 0) == 0 || candidate.rfind("//", 0) == 0;
  bool prefixed = !full && !network;
  std::string folder = Folder(type);
  if (prefixed) candidate = JoinFolder(folder, candidate);
  if (FileExists(candidate)) {
    path = candidate;
    return true;
  }
  // A relative path was already tried in the type's folder, so only full and network paths get
  // this second attempt.
  if (!prefixed) {
    std::string inFolder = JoinFolder(folder, NameAndExtension(candidate));
    if (FileExists(inFolder)) {
      path = inFolder;
      return true;
    }
  }
  path = given;
  return false;
}

void CMainFrame::CheckRenderModeSupport(int newMode, int oldMode) {
  if (!m_services.canvasHasBlendFuncSeparate) return;
  // Mode 3 is treated as mode 0 on both sides: going from 3 to 0 asks nothing, while going from 1
  // to 3 is checked like 1 to 0. Beyond that, only a change into 0 or 4 is checked.
  if (newMode == 3) newMode = 0;
  if (oldMode == 3) oldMode = 0;
  if (newMode == oldMode || (newMode != 0 && newMode != 4)) return;
  std::optional<bool> extension = m_services.canvasHasBlendFuncSeparate();
  if (!extension) return;  // no active scene document or canvas
  if (*extension) {
    AskUser("Your video card may not support this mode in hardware.\n"
            "Output will appear with correct key, but may render slower.",
            "Rendering Mode: Check speed", MB_OK);
  } else {
    AskUser("Your video card or OpenGL driver does not support this mode.\n"
            "Output will appear with incorrect key, and may render slower.",
            "Rendering Mode: Not supported", unsigned(MB_OK) | MB_ICONWARNING);
  }
}

void CMainFrame::SetTimecodeControl(TimecodeControl* control, int value, bool mainWindowIsFrame) const {
  if (control == nullptr) return;
  // The preference's rate applies only when the main window is this frame; otherwise the control
  // runs at 30.
  control->SetFrameRate(mainWindowIsFrame ? GetFramesPerSecond() : 30.0f);
  control->SetValue(value);
}

int CMainFrame::GetImportOption(int option) const {
  if (option < 0 || option >= kImportOptionCount) return 0;
  // Two sets of options are kept: set 1 while the template bar is visible, set 0 while it is
  // hidden or no callback is given.
  int set = m_services.templateBarVisible && m_services.templateBarVisible() ? 1 : 0;
  return m_importOptions[set][option];
}

void CMainFrame::SetImportOption(int option, int value) {
  if (option < 0 || option >= kImportOptionCount) return;
  // The set is chosen at the time of the call, so a value stored with the bar visible does not
  // show once it is hidden.
  int set = m_services.templateBarVisible && m_services.templateBarVisible() ? 1 : 0;
  m_importOptions[set][option] = value;
}

}  // namespace kesto
