/*
 * Turns clip device calls into requests that a worker thread handles one after another. Load,
 * Play, Stop and their like go through Send, which posts an AudioRequest and waits on its future
 * for the worker's lastError. The open element, its file and its position belong to the handlers
 * and have no lock of their own, since they run on the worker or, without one, under the inline
 * lock. The playing flag is shared with waiting callers and the notify callback. A load has to
 * come before a play, which otherwise answers that the device is not ready.
 */
#include "devices/clip/AudioHardware.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "devices/clip/AudioMci.h"
#include "devices/clip/ClipDeviceHost.h"
#include "devices/clip/ClipDevices.h"
#include "platform/Profile.h"
#include "platform/Sync.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// The worker's thread messages, numbered as the Matrox device's operations of the same kind.
constexpr uint32_t kAudioPlay = 0x4C3, kAudioLoad = 0x4C4, kAudioClose = 0x4C6, kAudioStop = 0x4C7,
                   kAudioToStart = 0x4CD, kAudioCheck = 0x4D2, kAudioQuit = 0x4FF;
constexpr uint32_t kQuitJoinMs = 10000;

std::mutex g_outputLock;
std::string g_output;

HANDLE& HwEvent() {
  static HANDLE event = nullptr;
  return event;
}

}  // namespace

// ---- the notify object ----

void CAudioHWDefNotifyWnd::OnNotify() {
  // This test comes before the ignore mark is read, so a notice that finds the flag down leaves
  // the mark as it is.
  if (!m_device->GetPlayingFlag()) return;
  if (m_ignoreNext.exchange(false)) return;  // the notice of a stop
  m_device->SetPlayingFlag(false);
  // The device keeps its own flag right whoever listens; the panel hears of the end on its own thread.
  if (const ReceiverId window = m_device->NotifyWindow()) PostMessage(window, CAudioHardware::kMciNotifyMessage, 1, 0);
}

// ---- the worker ----

CAudioHWThread::CAudioHWThread(CAudioHardware* device, CAudioHWDefNotifyWnd* notify, bool startWorker)
    : m_device(device), m_notify(notify) {
  // A manual-reset event, signalled at first. Send and Shutdown reset it before they post, and it
  // is set again once a request has been answered.
  if (!HwEvent()) HwEvent() = CreateEvent(nullptr, TRUE, TRUE, "AudioHWEvent");
  try {
    // Throws the type std::thread itself throws when it cannot start, so both cases take the same
    // way into inline mode.
    if (!startWorker) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    m_inline = true;
    // No worker: every request does its media control work on the caller's thread.
    SceneLog("Clip Devices", "audio worker could not be started; the audio device works on its callers' threads");
  }
}

CAudioHWThread::~CAudioHWThread() { Stop(); }

bool CAudioHWThread::Stop() {
  if (m_inline) {
    std::lock_guard turn(m_inlineLock);
    CloseOpen();
    return true;
  }
  // After a join or a detach the thread is no longer joinable, so a second call returns the first
  // result. It must not go further, because get_future may be called just once on m_finished.
  if (!m_thread.joinable()) return m_joined;
  auto quit = std::make_shared<AudioRequest>();
  quit->message = kAudioQuit;
  // Quit goes to the back of the queue, so requests posted earlier are handled first and count
  // towards the waiting time.
  Post(quit);
  auto finished = m_finished.get_future();
  m_joined = finished.wait_for(std::chrono::milliseconds(kQuitJoinMs)) == std::future_status::ready;
  if (m_joined) m_thread.join();
  else m_thread.detach();
  return m_joined;
}

void CAudioHWThread::Post(std::shared_ptr<AudioRequest> request) {
  if (m_inline) {
    std::lock_guard turn(m_inlineLock);
    if (request->message == kAudioQuit) {
      CloseOpen();
    } else {
      Handle(*request);
    }
    // The answer is ready before Post returns, so in inline mode the caller's wait on the future
    // ends at once.
    request->error.set_value(lastError.load());
    if (HwEvent()) SetEvent(HwEvent());
    return;
  }
  {
    std::lock_guard lock(m_lock);
    m_queue.push_back(std::move(request));
  }
  m_wake.notify_one();
}

std::string CAudioHWThread::Alias() {
  std::lock_guard lock(m_aliasLock);
  return m_alias;
}

void CAudioHWThread::Run() {
  m_id.store(std::this_thread::get_id());
  for (;;) {
    std::shared_ptr<AudioRequest> request;
    {
      std::unique_lock lock(m_lock);
      m_wake.wait(lock, [this] { return !m_queue.empty(); });
      request = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Quit leaves the loop before the answer below, so its own promise stays unset. Stop waits on
    // m_finished instead, which is set after the element is closed.
    if (request->message == kAudioQuit) break;
    try {
      Handle(*request);
    } catch (...) {
      SceneLog("Clip Devices", "audio worker: message 0x%X failed", request->message);
    }
    // Also reached after an exception, with whatever lastError then holds, so the caller need not
    // wait out its time limit.
    request->error.set_value(lastError.load());
    if (HwEvent()) SetEvent(HwEvent());
  }
  CloseOpen();
  m_finished.set_value();
}

void CAudioHWThread::Handle(AudioRequest& r) {
  switch (r.message) {
    case kAudioLoad: Load(r.file); break;
    case kAudioPlay: PlayOpen(); break;
    case kAudioStop: StopOpen(); break;
    case kAudioClose: CloseOpen(); break;
    case kAudioToStart: ToStart(); break;
    case kAudioCheck: Check(); break;
    default: break;
  }
}

void CAudioHWThread::Load(const std::string& file) {
  if (m_deviceId > 0 && m_openFile == file) {
    // ToStart leaves lastError alone when the position is already 0. Without this line an earlier
    // error would be reported for this load.
    lastError.store(0);
    ToStart();
    return;
  }
  if (m_deviceId > 0) {
    if (m_position != 0) StopOpen();
    CloseOpen();
  }
  // The counter gives each open its own alias, with the suffixes 0, 1, 2 and so on, and a failed
  // open uses up a number too.
  const std::string alias = std::string(kAudioDeviceName) + std::to_string(m_aliasCounter++);
  int id = -1;
  const int error = mci::OpenElement(file, alias, &id);
  lastError.store(error);
  // The previous element is closed by now, so a failed open leaves the device with nothing open.
  if (error != 0) return;
  m_deviceId = id;
  m_openFile = file;
  m_position = 0;
  atStart.store(true);
  // Of the values set here, the alias is a string that other threads read through OpenAlias, hence
  // its lock. atStart is atomic, and the rest stay with the handlers.
  std::lock_guard lock(m_aliasLock);
  m_alias = alias;
}

void CAudioHWThread::PlayOpen() {
  if (m_deviceId <= 0) {
    lastError.store(mci::kErrorDeviceNotReady);
    return;
  }
  // The callback captures the notify object, which belongs to the device, and not this object,
  // which the device can replace after a Shutdown that timed out.
  CAudioHWDefNotifyWnd* notify = m_notify;
  // The flag goes up before the player starts: a short sound can end, and its notice come, before Play
  // returns. The notice of a play that is still going is the one Play's halt of it gives.
  if (m_device->GetPlayingFlag()) m_notify->IgnoreNext();
  m_device->SetPlayingFlag(true);
  const int error = mci::Play(m_deviceId, CAudioHardware::OutputDevice(), [notify](int, bool) { notify->OnNotify(); });
  lastError.store(error);
  if (error != 0) {
    m_device->SetPlayingFlag(false);
    return;
  }
  // Any value but 0 makes a later StopOpen or ToStart do its work instead of returning early.
  m_position = -1;
  atStart.store(false);
}

void CAudioHWThread::StopOpen() {
  if (m_deviceId <= 0 || m_position == 0) return;
  if (m_device->GetPlayingFlag()) m_notify->IgnoreNext();
  // The flag comes down after the stop, not before: a notice arriving during mci::Stop must find
  // it up to use up the ignore mark. Otherwise the mark would stay and swallow the end of the next
  // play.
  lastError.store(mci::Stop(m_deviceId));
  m_device->SetPlayingFlag(false);
}

void CAudioHWThread::CloseOpen() {
  if (m_deviceId <= 0) return;
  mci::Close(m_deviceId);
  m_device->SetPlayingFlag(false);
  m_deviceId = -1;
  m_openFile.clear();
  m_position = -1;
  atStart.store(false);
  std::lock_guard lock(m_aliasLock);
  m_alias.clear();
}

void CAudioHWThread::ToStart() {
  if (m_deviceId <= 0) {
    lastError.store(mci::kErrorDeviceNotReady);
    return;
  }
  if (m_position == 0) return;
  if (m_device->GetPlayingFlag()) m_notify->IgnoreNext();
  const int error = mci::SeekToStart(m_deviceId);
  lastError.store(error);
  if (error != 0) return;
  m_position = 0;
  atStart.store(true);
  m_device->SetPlayingFlag(false);
}

void CAudioHWThread::Check() {
  // An open element counts as connected. With none, the output is tried, so IsConnected reports
  // whether it can be opened, and success also clears the last error.
  lastError.store(m_deviceId > 0 ? 0 : mci::OpenType(CAudioHardware::OutputDevice()));
}

// ---- the device ----

CAudioHardware::CAudioHardware(bool startWorker) : m_startWorker(startWorker) {}

CAudioHardware::~CAudioHardware() {
  Shutdown(10000);
  std::unique_ptr<CAudioHWThread> thread;
  {
    std::lock_guard lock(m_threadLock);
    thread = std::move(m_thread);
    m_running.store(false);
  }
  // Stop returns false when the worker is detached but still running. Releasing the pointer keeps
  // the queue and locks it uses from being destroyed.
  if (thread && !thread->Stop()) (void)thread.release();  // stuck: it keeps what it holds
}

void CAudioHardware::SetOutputDevice(const std::string& device) {
  std::lock_guard lock(g_outputLock);
  g_output = device;
}

std::string CAudioHardware::OutputDevice() {
  {
    std::lock_guard lock(g_outputLock);
    if (!g_output.empty()) return g_output;
  }
  return GetProfileString(kAudioDeviceName, "Device", "default");
}

CAudioHWThread* CAudioHardware::Thread() {
  std::lock_guard lock(m_threadLock);
  if (!m_thread) {
    m_thread = std::make_unique<CAudioHWThread>(this, &m_notify, m_startWorker);
    // False in inline mode, although the thread object exists and takes requests.
    m_running.store(m_thread->HasWorker());
  }
  return m_thread.get();
}

bool CAudioHardware::Send(uint32_t message, const std::string& file) {
  CAudioHWThread* thread = Thread();
  auto request = std::make_shared<AudioRequest>();
  request->message = message;
  request->file = file;
  auto future = request->error.get_future();
  // Reset before the post. Done afterwards, it could wipe out the signal of a worker that had
  // already answered.
  if (HwEvent()) ResetEvent(HwEvent());
  thread->Post(request);
  // A late answer goes to this request's own block and is dropped.
  if (future.wait_for(std::chrono::milliseconds(kPostTimeoutMs)) != std::future_status::ready) {
    SceneLog("Clip Devices", "audio worker: no answer to message 0x%X", message);
    return false;
  }
  const int error = future.get();
  m_lastError.store(error);
  return error == 0;
}

// A request carries just a message and a file, so the device number, flags, frames and delays are
// dropped. Play likewise ignores its frame range and loop.
bool CAudioHardware::Load(int, const std::string& clip, int, int, int, int, int, int) { return Send(kAudioLoad, clip); }
bool CAudioHardware::Play(int, int, int, int, bool) { return Send(kAudioPlay); }
bool CAudioHardware::Stop(int) { return Send(kAudioStop); }
bool CAudioHardware::Rewind(int) { return Send(kAudioToStart); }
bool CAudioHardware::SetTimeCode(int, int) { return Send(kAudioToStart); }
bool CAudioHardware::IsConnected(int) { return Send(kAudioCheck); }

bool CAudioHardware::Browse(std::string& path) {
  // An incoming path serves as the starting folder, and an empty one means the host's clip folder.
  // Cancelling clears the path.
  const std::string folder = path.empty() ? ClipDeviceHost().ClipFilesFolder() : path;
  std::string chosen;
  if (!ClipDeviceHost().BrowseFile("Select Audio File", "Waveform Files (*.wav)|*.wav", folder, chosen)) {
    path.clear();
    return false;
  }
  path = chosen;
  return true;
}

bool CAudioHardware::Configure(int*) {
  const std::string command = GetProfileString(kAudioDeviceName, "ConfigureCommand", "");
  return !command.empty() && RunProgramAndWait(command);
}

bool CAudioHardware::Shutdown(uint32_t timeoutMs) {
  std::unique_lock lock(m_threadLock);
  if (!m_thread) return true;
  // The worker cannot wait for an answer that it has to give itself.
  if (m_thread->IsCurrent()) return false;
  auto request = std::make_shared<AudioRequest>();
  request->message = kAudioClose;
  auto future = request->error.get_future();
  if (HwEvent()) ResetEvent(HwEvent());
  m_thread->Post(request);
  // The post is made under the lock so the thread object cannot be taken away meanwhile. The wait
  // is not, so OpenAlias and IsAtStart need not block for its length.
  lock.unlock();
  const bool done = future.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
  if (done) {
    // The worker stays alive after a close in time, ready for the next Send.
    m_lastError.store(future.get());
  } else if (timeoutMs > 0) {
    // After a time-out the thread object is taken out, so the next Send starts a new one. Stop may
    // add up to 10 seconds to the wait. A time-out of 0 just posts the close and keeps the worker.
    std::unique_ptr<CAudioHWThread> thread;
    {
      std::lock_guard again(m_threadLock);
      thread = std::move(m_thread);
      m_running.store(false);
    }
    if (thread && !thread->Stop()) (void)thread.release();
  }
  return done;
}

int CAudioHardware::GetLastError(char* buffer, int size) {
  const int error = m_lastError.load();
  const std::string text = mci::ErrorText(error);
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  // A missing buffer or error text also gives 0, so 0 alone does not prove success;
  // LastErrorNumber gives the bare number.
  if (error == 0 || text.empty() || buffer == nullptr || size <= 0) return 0;
  std::snprintf(buffer, size_t(size), "%s", text.c_str());
  return error;
}

bool CAudioHardware::VerifyFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool CAudioHardware::GetPlayingFlag() { return m_playing.load(); }

void CAudioHardware::SetPlayingFlag(bool on) {
  {
    // The store is made under the lock that WaitUntilNotPlaying checks under. Without it, a change
    // between that check and the sleep would be missed, and the waiter would run to its time
    // limit.
    std::lock_guard lock(m_playingLock);
    m_playing.store(on);
  }
  m_playingChanged.notify_all();
}

bool CAudioHardware::WaitUntilNotPlaying(int milliseconds) {
  std::unique_lock lock(m_playingLock);
  return m_playingChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_playing.load(); });
}

std::string CAudioHardware::OpenAlias() {
  std::lock_guard lock(m_threadLock);
  return m_thread ? m_thread->Alias() : std::string();
}

bool CAudioHardware::IsAtStart() {
  std::lock_guard lock(m_threadLock);
  return m_thread && m_thread->atStart.load();
}

int CAudioHardware::LastErrorNumber() { return m_lastError.load(); }

CAllHardware* BuiltInAudioDevice() {
  // The device is never deleted, so its destructor does not run at process exit and cannot hold
  // the exit up waiting for the worker.
  static CAudioHardware* device = new CAudioHardware();
  return device;
}

}  // namespace kesto
