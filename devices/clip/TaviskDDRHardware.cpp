/*
 * Turns the clip operations into calls on one server connection that is made on first need, each
 * under the device's lock. Most operations get the connection from EnsureConnection, which reads
 * the settings again before connecting; Play, SetTimeCode and GetHostName go straight to
 * SetModeLocked and use the settings the engine already holds. Two fields carry state between
 * calls: the last playlist mode result, which decides how Stop behaves, and a stop put off until a
 * later Load or a SetTimeCode to frame 0.
 */
#include "devices/clip/TaviskDDRHardware.h"

#include <cstdlib>
#include <cstring>

#include "outside/velmar2dcg/TaviskDDR.h"
#include "platform/Registry.h"
#include "platform/TimecodeValue.h"

namespace kesto {
namespace {

// Server calls answer 1 on success.
bool Ok(int result) { return result == 1; }

}  // namespace

CTaviskDDRHardware::CTaviskDDRHardware() = default;

CTaviskDDRHardware::~CTaviskDDRHardware() {
  CTaviskFile::CloseLog();
  Disconnect();
}

void CTaviskDDRHardware::LoadSettings() {
  HKEY key = nullptr;
  // Without the section only the enable switch changes; host and modes keep their earlier values.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsSection, &key) != LONG(ERROR_SUCCESS)) {
    CTaviskDDR::EnableDDR(false);
    return;
  }
  // A value that is missing or cannot be read counts as off, so the recorder runs only when
  // EnableDDR is present and not 0.
  auto flag = [key](const char* name) {
    DWORD value = 0;
    return RegGetDword(key, name, &value) == LONG(ERROR_SUCCESS) && value != 0;
  };
  std::string host;
  // A missing or empty host leaves the engine's current host name in place.
  if (RegGetString(key, "DDRHost", &host) == LONG(ERROR_SUCCESS) && !host.empty()) CTaviskDDR::SetHostname(host);
  CTaviskDDR::EnableDDR(flag("EnableDDR"));
  CTaviskDDR::EnablePlaylistMode(flag("PlaylistMode"));
  CTaviskDDR::EnableDualChannel(flag("DualChannel"));
  RegCloseKey(key);
}

// ---- connecting and mode ----------------------------------------------------------------------------

bool CTaviskDDRHardware::ReconnectLocked() {
  // The old connection goes before the settings are read, so the new one is made under the new
  // values. m_playlistMode survives this: after a change from playlist to event mode,
  // SetModeLocked still sends Stop, on the new connection.
  m_connection.reset();
  LoadSettings();
  if (CTaviskDDR::EnableDDR()) {
    m_connection = std::make_unique<CTaviskDDR>();
    SetModeLocked();
  }
  return m_connection && m_connection->IsOpen();
}

bool CTaviskDDRHardware::Reconnect() {
  std::lock_guard lock(m_lock);
  return ReconnectLocked();
}

int CTaviskDDRHardware::SetModeLocked() {
  if (!m_connection && CTaviskDDR::EnableDDR()) m_connection = std::make_unique<CTaviskDDR>();
  if (!m_connection) return 0;
  // A server that cannot be reached (or refuses the channel) is not asked for the mode as well.
  if (!Ok(m_connection->SetChannel())) return 0;
  // The result is kept because any value but 0 makes Stop defer; a 0 leaves Stop immediate.
  if (CTaviskDDR::EnablePlaylistMode()) {
    m_playlistMode = m_connection->PlaylistMode();
    return m_playlistMode;
  }
  if (m_playlistMode) m_connection->Stop();
  m_playlistMode = 0;
  return m_connection->EventMode();
}

int CTaviskDDRHardware::SetMode() {
  std::lock_guard lock(m_lock);
  return SetModeLocked();
}

// True means that a connection object exists, not that the server answered: after a failed connect
// the object stays and each operation reports its own failure. While the recorder is disabled no
// object is kept, so every call reads the settings again and notices when it is enabled.
bool CTaviskDDRHardware::EnsureConnection() {
  if (!m_connection) ReconnectLocked();
  return m_connection != nullptr;
}

bool CTaviskDDRHardware::IsPlaylistModeActive() {
  std::lock_guard lock(m_lock);
  return EnsureConnection() && m_connection->ModeQuery() == 4;
}

bool CTaviskDDRHardware::Disconnect() {
  std::lock_guard lock(m_lock);
  if (!m_connection) return false;
  m_connection->Disconnect();
  m_connection.reset();
  return true;
}

bool CTaviskDDRHardware::HasConnection() {
  std::lock_guard lock(m_lock);
  return m_connection && m_connection->IsOpen();
}

std::string CTaviskDDRHardware::GetHostName() {
  std::lock_guard lock(m_lock);
  if (!m_connection) SetModeLocked();
  return m_connection ? m_connection->Hostname() : std::string();
}

std::string CTaviskDDRHardware::TimecodeText(int frame) {
  // Frame -1 means no position and gives empty text; frame 0 is a real position and is formatted.
  return frame == -1 ? std::string() : CTimeCodeValue::FormatFrames(frame, GetFrameRate());
}

// ---- clip operations ----------------------------------------------------------------------------------

bool CTaviskDDRHardware::Load(int, const std::string& clip, int, int, int, int, int, int) {
  std::lock_guard lock(m_lock);
  if (!EnsureConnection()) return false;
  // The deferred stop is handed over before the event is loaded, and the flag is cleared so that
  // it is passed on once.
  if (m_stopPending) {
    m_connection->PendingStop = true;
    m_stopPending = false;
  }
  // The text "12" loads event 12; text that does not begin with a number loads event 0.
  return Ok(m_connection->LoadEvent(std::atoi(clip.c_str())));
}

bool CTaviskDDRHardware::Play(int, int firstFrame, int lastFrame, int, bool loop) {
  std::lock_guard lock(m_lock);
  if (!m_connection && CTaviskDDR::EnableDDR()) SetModeLocked();
  if (!m_connection) return false;
  return Ok(m_connection->Play(TimecodeText(firstFrame), TimecodeText(lastFrame), loop, 100));
}

bool CTaviskDDRHardware::PreRoll(int, int, int, int) { return false; }
bool CTaviskDDRHardware::Record(int, int, int, int) { return false; }

bool CTaviskDDRHardware::Stop(int) {
  std::lock_guard lock(m_lock);
  if (!EnsureConnection()) return false;
  // A playlist stops when its next item is loaded or the device goes back to the start.
  if (m_playlistMode) {
    // True here means the stop was noted; nothing has been sent to the server yet.
    m_stopPending = true;
    return true;
  }
  return Ok(m_connection->Stop());
}

bool CTaviskDDRHardware::Jog(int, int speed) {
  std::lock_guard lock(m_lock);
  return EnsureConnection() && Ok(m_connection->Jog(speed));
}

bool CTaviskDDRHardware::FastFwd(int) {
  std::lock_guard lock(m_lock);
  return EnsureConnection() && Ok(m_connection->FastForward());
}

bool CTaviskDDRHardware::Rewind(int) {
  std::lock_guard lock(m_lock);
  return EnsureConnection() && Ok(m_connection->Rewind());
}

bool CTaviskDDRHardware::StepForward(int) {
  std::lock_guard lock(m_lock);
  return EnsureConnection() && Ok(m_connection->Jog(1));
}

bool CTaviskDDRHardware::StepBack(int) {
  std::lock_guard lock(m_lock);
  return EnsureConnection() && Ok(m_connection->Jog(-1));
}

bool CTaviskDDRHardware::SetTimeCode(int, int frame) {
  std::lock_guard lock(m_lock);
  if (!m_connection && CTaviskDDR::EnableDDR()) SetModeLocked();
  if (!m_connection) return false;
  // With a stop pending, a move to frame 50 leaves it pending, while a move to frame 0 hands it
  // over before the Goto.
  if (m_stopPending && frame == 0) {
    m_connection->PendingStop = true;
    m_stopPending = false;
  }
  return Ok(m_connection->Goto(TimecodeText(frame)));
}

int CTaviskDDRHardware::GetTimeCode(int) {
  std::lock_guard lock(m_lock);
  if (!EnsureConnection()) return 0;
  int frame = 0;
  // A failed read gives -1, while having no connection gives 0, the same as the first frame.
  return Ok(m_connection->CurrentTimeCode(frame)) ? frame : -1;
}

int CTaviskDDRHardware::GetDuration() {
  std::lock_guard lock(m_lock);
  if (!EnsureConnection()) return 0;
  int frames = 0;
  return Ok(m_connection->Duration(frames)) ? frames : 0;
}

bool CTaviskDDRHardware::IsConnected(int) {
  std::lock_guard lock(m_lock);
  // Without a connection this query does a full reconnect, settings included, so it can block on
  // the network.
  if (!m_connection) return ReconnectLocked();
  if (!CTaviskDDR::EnableDDR()) return false;
  return Ok(m_connection->Connect(0));
}

// Each step takes the lock by itself, and the answer is true whatever the steps returned. Load
// uses only the clip text, and the -1 frames reach the server as empty timecodes.
bool CTaviskDDRHardware::Clear(int dev) {
  Load(dev, "", 7, 0, 100, 100, 0, 0);
  Play(dev, -1, -1, -1, false);
  Stop(dev);
  return true;
}

namespace {
std::function<bool()>& ConfigureDialog() {
  static std::function<bool()> run;
  return run;
}
}  // namespace

void CTaviskDDRHardware::SetConfigureDialog(std::function<bool()> run) { ConfigureDialog() = std::move(run); }

// Calling an empty std::function throws, hence the test first.
bool CTaviskDDRHardware::Configure(int*) { return ConfigureDialog() ? ConfigureDialog()() : false; }

void CTaviskDDRHardware::GetClipTitle(std::string& title) { title = "E&vent #"; }

int CTaviskDDRHardware::GetLastError(char* buffer, int size) {
  std::lock_guard lock(m_lock);
  EnsureConnection();
  // Both tests are needed, since a connection can outlive the enable switch being turned off.
  if (m_connection && CTaviskDDR::EnableDDR()) return m_connection->GetLastHWError(buffer, size);
  if (buffer != nullptr && size > 0) {
    std::strncpy(buffer, kNotEnabledText, size_t(size - 1));
    // strncpy adds no terminator when the text fills the space: a size of 10 keeps "The Tavis" and
    // this null.
    buffer[size - 1] = '\0';
  }
  return 1;
}

bool CTaviskDDRHardware::IsPlaying() { return IsPlaylistModeActive(); }

// The lock is held for the whole wait, so other operations on the device block until it returns.
bool CTaviskDDRHardware::WaitForTimecode(int, int frame) {
  std::lock_guard lock(m_lock);
  return EnsureConnection() && Ok(m_connection->WaitForTimeCode(frame));
}

// The instance is never deleted, so its destructor does not run at exit; only a call to Disconnect
// closes its connection in an orderly way.
CAllHardware* BuiltInTaviskDDRDevice() {
  // Kept to the end of the process like the other built-in devices.
  static CTaviskDDRHardware* device = new CTaviskDDRHardware();
  return device;
}

}  // namespace kesto
