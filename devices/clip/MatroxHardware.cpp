/*
 * Runs the clip player's operations on one worker thread and gives callers blocking methods for
 * them. A device method fills a request, Send posts it under g_postLock, and the worker handles it
 * and fulfils the answer the caller waits for. InitPlayer sets up the player on the calling thread
 * and starts the worker if that succeeds; without a worker, posted calls fail at once. Shutdown
 * releases the player's graph but leaves the worker running, so a later Start only sends an init
 * message. GetLastError and VerifyFile use the player directly, past the queue.
 */
#include "devices/clip/MatroxHardware.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "clip_bridge/MatroxInterface.h"
#include "devices/clip/OSServiceMgr.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

constexpr const char* kNotAvailable = "The Internal Clip Player is not available";
constexpr const char* kEventName = "MatroxHWEvent";
constexpr uint32_t kQuitJoinMs = 10000;


// Serialises every post-and-wait of the process; a port selection posts inside the same hold.
std::recursive_mutex g_postLock;

// The named event the worker sets after each message, for whoever waits on the name.
HANDLE& HwEventSlot() {
  // Null until InitPlayer first succeeds, which is why users test it before setting or resetting.
  static HANDLE event = nullptr;
  return event;
}

std::shared_ptr<MatroxRequest> Request(uint32_t message) {
  auto r = std::make_shared<MatroxRequest>();
  r->message = message;
  return r;
}


}  // namespace

// ---- the worker ----

CMatroxThread::CMatroxThread(tolvex::CMatroxInterface* player) : m_player(player) {
  // Started in the constructor body, when the queue, the lock and the other members already exist
  // for Run to use.
  m_thread = std::thread([this] { Run(); });
}

CMatroxThread::~CMatroxThread() { Stop(); }

// Ends the worker and tells whether it has let go of the player. The quit message queues behind
// earlier requests, so those are handled first. A second call finds no joinable thread and returns
// the stored result, which also keeps get_future from being called twice on the same promise.
bool CMatroxThread::Stop() {
  if (!m_thread.joinable()) return m_joined;
  Post(Request(kMatroxQuit));
  auto finished = m_finished.get_future();
  m_joined = finished.wait_for(std::chrono::milliseconds(kQuitJoinMs)) == std::future_status::ready;
  if (m_joined) {
    m_thread.join();
  } else {
    m_thread.detach();  // hangs in the player: it keeps what it holds
  }
  return m_joined;
}

bool CMatroxThread::Post(std::shared_ptr<MatroxRequest> request) {
  {
    std::lock_guard lock(m_lock);
    m_queue.push_back(std::move(request));
  }
  m_wake.notify_one();
  return true;
}

void CMatroxThread::Run() {
  m_id.store(std::this_thread::get_id());
  for (;;) {
    std::shared_ptr<MatroxRequest> request;
    {
      std::unique_lock lock(m_lock);
      m_wake.wait(lock, [this] { return !m_queue.empty(); });
      request = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Leaves without an answer, so nobody may wait on the future of a quit request.
    if (request->message == kMatroxQuit) break;
    MatroxRequest::Answer answer;
    try {
      Handle(*request, answer);
    } catch (const std::exception& error) {
      SceneLog("Clip Devices", "Matrox worker: message 0x%X failed: %s", request->message, error.what());
    } catch (...) {
      SceneLog("Clip Devices", "Matrox worker: message 0x%X failed", request->message);
    }
    // Also reached after an exception, with whatever the answer held by then, so the caller wakes
    // up instead of sitting out its time-out.
    request->answer.set_value(answer);
    if (HANDLE event = HwEventSlot()) SetEvent(event);
  }
  // Comes last, so that the join in Stop has next to nothing left to wait for.
  m_finished.set_value();
}

// Runs on the worker thread. The message decides which answer field is filled: result for success,
// value for frames and durations, port for board numbers. LoopFrame, RebuildFG and SwitchNextClip
// fill none, so their callers cannot learn from the answer whether they worked.
void CMatroxThread::Handle(MatroxRequest& r, MatroxRequest::Answer& a) {
  tolvex::CMatroxInterface& p = *m_player;
  switch (r.message) {
    case kMatroxPlay: a.result = p.Play(r.a1, r.a2, r.a3, r.a4); break;
    case kMatroxLoad:
      // Cleared first so that an error text read after this load does not stem from an earlier
      // operation.
      p.SetLastError("");
      // The casts turn a frame of -1, meaning not given, into 4294967295 for the player.
      a.result = p.Load(r.clip, r.loop, r.audio, r.video, uint32_t(r.in), uint32_t(r.out), uint32_t(r.third),
                        r.keyDelay, r.audioDelay);
      break;
    case kMatroxLoopFrame: p.LoopFrame(r.value); break;
    case kMatroxReleaseFG: p.ReleaseFG(); a.result = true; break;
    case kMatroxStop: a.result = p.Stop(); break;
    case kMatroxJog: a.result = p.Jog(r.value); break;
    case kMatroxFastFwd: a.result = p.FastFwd(); break;
    case kMatroxRewind: a.result = p.Rewind(); break;
    case kMatroxNextFrame: a.result = p.NextFrame(); break;
    case kMatroxPrevFrame: a.result = p.PrevFrame(); break;
    case kMatroxGotoTimeCode: a.result = p.GotoTimeCode(r.value); break;
    case kMatroxRebuildFG: p.RebuildFG(); break;
    case kMatroxClipDuration: a.value = p.ClipDuration(0); break;
    case kMatroxGetTimeCode: a.value = int(p.GetTimeCode()); break;
    case kMatroxInit: a.result = p.Init(); break;
    case kMatroxEnableScrubbing: a.result = p.EnableScrubbing(); break;
    case kMatroxDisableScrubbing: a.result = p.DisableScrubbing(); break;
    case kMatroxIsScrubbing: a.result = p.IsScrubbing(); break;
    case kMatroxGetScrubPosition: a.value = int(p.GetScrubPosition()); break;
    case kMatroxSetActiveBoard: a.result = p.SetActiveBoard(r.port); break;
    case kMatroxGetActiveBoard: a.port = p.GetActiveBoard(); break;
    case kMatroxSwitchNextClip: p.SwitchNextClip(); break;
    case kMatroxIsPlaying: a.result = p.IsPlaying(); break;
    case kMatroxClearPrevClips: a.result = p.ClearPrevClips(); break;
    case kMatroxGetNumberOfBoards: a.port = p.GetNumberOfBoards(); break;
    case kMatroxHardwareIsServer: a.result = p.HardwareIsServer(); break;
    case kMatroxShowBlack: a.result = p.ShowBlack(r.a4 == 1); break;
    default: break;
  }
}

// ---- the device ----

CMatroxHardware::CMatroxHardware() : m_player(std::make_unique<tolvex::CMatroxInterface>()) {}

CMatroxHardware::~CMatroxHardware() {
  std::unique_ptr<CMatroxThread> thread;
  {
    std::lock_guard lock(m_threadLock);
    // Taken out under the lock but stopped after it, so the lock is not held while the worker
    // finishes.
    thread = std::move(m_thread);
    m_running.store(false);
  }
  // A worker stuck in the player still uses it: leave the player to it rather than free it under it.
  if (thread && !thread->Stop()) (void)m_player.release();
}

// The caller must hold g_postLock. True means that an answer came, not that the operation
// succeeded; that is in the answer's result.
bool CMatroxHardware::SendLocked(std::shared_ptr<MatroxRequest> request, MatroxRequest::Answer* answer, int port,
                                 uint32_t timeoutMs) {
  if (!m_thread) return false;
  // Selected within the same hold of the lock, so no other Send can switch boards between the
  // selection and the request.
  if (port > 0) SelectPort(0, port);
  auto future = request->answer.get_future();
  // Reset before posting; done afterwards, it could wipe out the signal for this very message.
  if (HANDLE event = HwEventSlot()) ResetEvent(event);
  if (!m_thread->Post(request)) return false;
  // Giving up does not withdraw the request: it stays queued or running, and the shared pointer
  // keeps it alive for the late answer.
  if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
    SceneLog("Clip Devices", "Matrox worker: no answer to message 0x%X within %u ms", request->message, timeoutMs);
    return false;
  }
  if (answer) *answer = future.get();
  return true;
}

bool CMatroxHardware::Send(std::shared_ptr<MatroxRequest> request, MatroxRequest::Answer* answer, int port) {
  std::lock_guard lock(g_postLock);
  return SendLocked(std::move(request), answer, port, m_postTimeoutMs.load());
}

// For messages with at most one number in and one out. Without an answer valueOut is left alone,
// so the zero its callers preset is what they return.
bool CMatroxHardware::Simple(uint32_t message, int port, int value, int* valueOut) {
  auto r = Request(message);
  r->value = value;
  MatroxRequest::Answer a;
  if (!Send(r, &a, port)) return false;
  if (valueOut) *valueOut = a.value;
  return a.result;
}

bool CMatroxHardware::Load(int, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame,
                           int keyDelay, int audioDelay) {
  auto r = Request(kMatroxLoad);
  r->clip = clip;
  // Flags of 3 give audio and video without loop, 7 adds the loop; the other load flags are
  // ignored here.
  r->loop = (flags & kClipLoadLoop) ? 1 : 0;
  r->audio = (flags & kClipLoadAudio) ? 1 : 0;
  r->video = (flags & kClipLoadVideo) ? 1 : 0;
  r->in = inFrame, r->out = outFrame, r->third = thirdFrame, r->keyDelay = keyDelay, r->audioDelay = audioDelay;
  MatroxRequest::Answer a;
  return Send(r, &a) && a.result;
}

bool CMatroxHardware::Play(int dev, int a1, int a2, int a3, bool a4) {
  auto r = Request(kMatroxPlay);
  r->a1 = a1, r->a2 = a2, r->a3 = a3, r->a4 = a4 ? 1 : 0;
  MatroxRequest::Answer a;
  // The device number serves as the port: above 0 it selects that board first, while 0 plays on
  // the current one.
  return Send(r, &a, dev) && a.result;
}

bool CMatroxHardware::Stop(int) { return Simple(kMatroxStop); }
bool CMatroxHardware::Jog(int, int speed) { return Simple(kMatroxJog, 0, speed); }
bool CMatroxHardware::FastFwd(int) { return Simple(kMatroxFastFwd); }
bool CMatroxHardware::Rewind(int) { return Simple(kMatroxRewind); }
bool CMatroxHardware::StepForward(int) { return Simple(kMatroxNextFrame); }
bool CMatroxHardware::StepBack(int) { return Simple(kMatroxPrevFrame); }
bool CMatroxHardware::SetTimeCode(int, int frame) { return Simple(kMatroxGotoTimeCode, 0, frame); }

int CMatroxHardware::GetTimeCode(int) {
  int value = 0;
  Simple(kMatroxGetTimeCode, 0, 0, &value);
  return value;
}

int CMatroxHardware::GetDuration() {
  int value = 0;
  Simple(kMatroxClipDuration, 0, 0, &value);
  return value;
}

bool CMatroxHardware::SetLoopIn(int frame) {
  // The worker reports no result for this message, so the return value does not depend on it.
  Simple(kMatroxLoopFrame, 0, frame);
  return true;
}

// Gives the outcome of the last initialisation without asking the worker, so it does not block.
bool CMatroxHardware::IsConnected(int) { return m_initialised.load(); }

// Blanks the output by loading an empty clip, playing it and stopping. The two pauses give the
// player time between the steps and make the call block for at least a second. A negative device
// number keeps the current board.
bool CMatroxHardware::Clear(int dev) {
  if (!Running()) return false;
  if (dev >= 0 && !SelectPort(0, dev)) return false;
  RebuildFG();
  Load(dev, "", 7, 0, 100, 100, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Play(dev, -1, -1, -1, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Stop(dev);
  return true;
}

bool CMatroxHardware::Browse(std::string& path) {
  const std::string folder = path.empty() ? ClipDeviceHost().ClipFilesFolder() : path;
  std::string chosen;
  if (!ClipDeviceHost().BrowseFile("Select AVI File", "AVI Files (*.avi)|*.avi|WAV Files (*.wav)|*.wav|All Files|*.*", folder,
                         chosen)) {
    // The path is emptied on cancel, so the caller's start folder cannot pass for a chosen clip.
    path.clear();
    return false;
  }
  path = chosen;
  return true;
}

bool CMatroxHardware::Configure(int*) {
  const std::string command = GetProfileString("Matrox", "ConfigureCommand", "");
  return !command.empty() && RunProgramAndWait(command);
}

int CMatroxHardware::GetPortCount(int) {
  // A known count is reused; zero means not known yet and is asked for again on each call.
  if (m_portCount.load() > 0) return m_portCount.load();
  auto r = Request(kMatroxGetNumberOfBoards);
  MatroxRequest::Answer a;
  if (Send(r, &a)) {
    // With one board the count and the board number are both 1, which the shortcuts in
    // GetActivePort and SelectPort build on.
    m_port.store(a.port);
    m_portCount.store(a.port);
  }
  return m_portCount.load();
}

int CMatroxHardware::GetActivePort(int) {
  if (m_portCount.load() == 1) return m_port.load();
  auto r = Request(kMatroxGetActiveBoard);
  MatroxRequest::Answer a;
  // Without an answer the last known port is returned.
  if (Send(r, &a)) m_port.store(a.port);
  return m_port.load();
}

bool CMatroxHardware::SelectPort(int, int port) {
  if (m_portCount.load() == 1 && port == m_port.load()) return true;
  // With two boards port 3 is refused. While the count is still 0, so is each port above 0, so
  // GetPortCount has to succeed first.
  if (port > m_portCount.load()) return false;
  m_port.store(port);
  auto r = Request(kMatroxSetActiveBoard);
  r->port = port;
  MatroxRequest::Answer a;
  return Send(r, &a) && a.result;
}

int CMatroxHardware::GetLastError(char* buffer, int size) {
  std::string text;
  if (!m_player) {
    text = kNotAvailable;
  } else {
    text = m_player->GetLastError();
    if (text.empty() && !m_initialised.load()) text = kNotAvailable;
  }
  if (buffer && size > 0) {
    // Keeps one byte for the terminator: a buffer of 8 takes 7 characters. The return value
    // reflects the full text, even with no buffer given.
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.empty() ? 0 : 1;
}

bool CMatroxHardware::VerifyFile(const std::string& path) {
  // An initialised player examines the file itself; before that, only the existence of a regular
  // file can be checked.
  if (m_initialised.load() && m_player) return m_player->VerifyFileInfo(path);
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) return true;
  if (m_player) m_player->SetLastError("The specified file does not exist");
  return false;
}

void CMatroxHardware::RebuildFG() { Simple(kMatroxRebuildFG); }
bool CMatroxHardware::EnableScrubbing() { return Simple(kMatroxEnableScrubbing); }
bool CMatroxHardware::DisableScrubbing() { return Simple(kMatroxDisableScrubbing); }
bool CMatroxHardware::IsScrubbing() { return Simple(kMatroxIsScrubbing); }
int CMatroxHardware::GetScrubPosition() {
  int value = 0;
  Simple(kMatroxGetScrubPosition, 0, 0, &value);
  return value;
}
bool CMatroxHardware::SwitchNextClip() {
  Simple(kMatroxSwitchNextClip);
  return true;
}
bool CMatroxHardware::IsPlaying() { return Simple(kMatroxIsPlaying); }
bool CMatroxHardware::ClearPrevClips() { return Simple(kMatroxClearPrevClips); }
bool CMatroxHardware::HardwareIsServer() { return Simple(kMatroxHardwareIsServer); }

bool CMatroxHardware::ShowBlack(bool on) {
  auto r = Request(kMatroxShowBlack);
  r->a4 = on ? 1 : 0;
  MatroxRequest::Answer a;
  return Send(r, &a) && a.result;
}

int CMatroxHardware::GetSwitcherDelay() {
  if (!Running()) return 0;
  // A configured delay wins over the tests below but is capped, so 5000 becomes 2000.
  if (std::optional<uint32_t> delay = GetProfileDword("Matrox", "Delay")) return int(std::min<uint32_t>(*delay, 2000));
  // Stays in force when the registry key cannot be opened, which leads to 1000 on a server.
  DWORD frames = 30;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Matrox\\DigiSuite\\FileStreams", &key) == 0) {
    RegGetDword(key, "SwitcherQueueInFrames", &frames);
    RegCloseKey(key);
  }
  // The queue length matters only on a server: 30 frames or more give 1000, 15 to 29 give 500, 8
  // to 14 give 250 and fewer than 8 give 300.
  if (!HardwareIsServer()) return 200;
  if (frames > 29) return 1000;
  if (frames > 14) return 500;
  if (frames < 8) return 300;
  return 250;
}

// The cast is needed because asking for the count may post a message and fill the cache.
int32_t CMatroxHardware::PortCount() const { return const_cast<CMatroxHardware*>(this)->GetPortCount(0); }
void CMatroxHardware::SetActivePort(int32_t port) { SelectPort(0, port); }
int32_t CMatroxHardware::SwitcherDelay() const { return const_cast<CMatroxHardware*>(this)->GetSwitcherDelay(); }

bool CMatroxHardware::InitPlayer() {
  if (!m_player) m_player = std::make_unique<tolvex::CMatroxInterface>();
  if (!m_thread) {
    // A run that did not end cleanly may have left the board's driver wedged.
    if (GetProfileInt("KestoStatus", "Exit", 0) == 2) {
      ClipDeviceHost().ShowSplashText("Restarting Internal Clip Player...");
      COSServiceMgr service("DigiCtrl");
      service.Restart(10000);
    } else {
      WriteProfileInt("KestoStatus", "Exit", 2);
    }
  }
  ClipDeviceHost().ShowSplashText("Initializing Internal Clip Player...");
  bool ok = false;
  try {
    // Called directly on this thread, as the worker is created only after success. An exception
    // counts as a failed start.
    ok = m_player->Init();
  } catch (...) {
    ok = false;
  }
  m_initialised.store(ok);
  if (ok) {
    // Manual reset and initially signalled, so a waiter is not held up before the first message.
    if (!HwEventSlot()) HwEventSlot() = CreateEvent(nullptr, TRUE, TRUE, kEventName);
    std::lock_guard lock(m_threadLock);
    if (!m_thread) {
      m_thread = std::make_unique<CMatroxThread>(m_player.get());
      m_running.store(true);
    }
  } else {
    std::lock_guard lock(m_threadLock);
    m_thread.reset();
    m_running.store(false);
  }
  // Forces a fresh query, as the boards may differ after a new start. Without a worker the query
  // fails and the count stays 0.
  m_portCount.store(0);
  GetPortCount(0);
  ClipDeviceHost().ShowSplashText("");
  return m_initialised.load();
}

bool CMatroxHardware::Start(uint32_t timeoutMs) {
  // Held throughout, so two callers cannot both find the worker missing and initialise the player
  // twice.
  std::lock_guard lock(g_postLock);
  if (m_thread) {
    auto r = Request(kMatroxInit);
    MatroxRequest::Answer a;
    // A zero time-out is the caller's "no limit": the boards' start-up takes seconds.
    if (!SendLocked(r, &a, 0, timeoutMs == 0 || timeoutMs == 0xFFFFFFFFu ? kPostTimeoutMs : timeoutMs)) return false;
    m_initialised.store(a.result);
    // True says that the worker answered; whether the player came up is told by IsConnected.
    return true;
  }
  InitPlayer();
  return true;
}

bool CMatroxHardware::Shutdown(uint32_t timeoutMs) {
  std::unique_lock threadLock(m_threadLock);
  // On the worker's own thread the wait below could not end, since that thread would have to
  // handle the message itself.
  if (m_thread && m_thread->IsCurrent()) return false;
  if (m_thread) {
    auto r = Request(kMatroxReleaseFG);
    auto future = r->answer.get_future();
    if (HANDLE event = HwEventSlot()) ResetEvent(event);
    // Posted directly rather than through Send, which would first wait for g_postLock and so for a
    // call still stuck in the player.
    m_thread->Post(r);
    threadLock.unlock();
    // Zero here means not waiting at all, unlike in Start, where it stands for the default limit.
    const auto wait = timeoutMs == 0xFFFFFFFFu ? std::chrono::milliseconds(kPostTimeoutMs) : std::chrono::milliseconds(timeoutMs);
    const bool done = future.wait_for(wait) == std::future_status::ready;
    if (done) m_initialised.store(false);
    return done;
  }
  if (m_player) m_player->ReleaseFG();
  m_initialised.store(false);
  return true;
}

CAllHardware* BuiltInMatroxDevice() {
  // Kept to the end of the process like the other built-in devices.
  static CMatroxHardware* device = new CMatroxHardware();
  return device;
}

}  // namespace kesto
