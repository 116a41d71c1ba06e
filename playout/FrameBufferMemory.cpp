#include "playout/FrameBufferMemory.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gl_resources/contexts/PBufferContext.h"
#include "platform/PngFile.h"
#include "platform/Wgl.h"
#include "platform/Registry.h"
#include "playout/ChannelRaster.h"
#include "playout/SceneManager.h"

namespace kesto {
namespace {

constexpr DWORD kFreeSlotWaitMs = 100;
constexpr int32_t kEraseFrameWaits = 10;

}  // namespace

CFrameBufferMemory::CFrameBufferMemory(IChannelManager* manager, int32_t frameCount)
    : CFrameBuffer(manager), m_frameCount(frameCount > 0 ? frameCount : 1) {}

CFrameBufferMemory::~CFrameBufferMemory() {
  StopWorkers();  // no play may render into a source that goes
  StopPlayThreads();
  CFrameBufferMemory::ShutdownBoard();
}

bool CFrameBufferMemory::InitBoard(int32_t, const int32_t*, bool) {
  if (GetVideoStandard() < 0) SetVideoStandard(0);
  m_source = std::make_unique<CMemorySrc>(GetVideoStandard(), this, m_frameCount);
  m_rendered = 0;
  return true;
}

void CFrameBufferMemory::ShutdownBoard() {
  // A frame still on its way is dropped with the source; the buffers go with their context.
  m_readback.Forget();
  m_targets.Abandon();
  if (m_reading && m_source) m_source->ReturnFrame(std::move(m_reading));
  m_reading.reset();
  m_source.reset();
  CFrameBuffer::ShutdownBoard();
}

bool CFrameBufferMemory::GetBoardTypeText(std::string* text) {
  if (!text) return false;
  *text = m_source ? "Memory" : "Offline";
  return m_source != nullptr;
}

bool CFrameBufferMemory::IsHighDefinition() const { return GetVideoStandard() == 2 || GetVideoStandard() == 3; }

bool CFrameBufferMemory::SetVideoStandard(int32_t standard) {
  SIZE size;
  if (!GetVideoStandardSize(standard, &size)) return false;
  StoreVideoStandard(standard, size.cx, size.cy);
  // A running source follows the new size in place (its consumer keeps the same source); a frame on its
  // way in the old size is dropped.
  if (m_source) {
    m_readback.Forget();
    m_reading.reset();
    m_source->SetVideoStandard(standard);
  }
  return true;
}

float CFrameBufferMemory::GetFrameRate() const {
  SceneRaster raster;
  return GetVideoStandardRaster(GetVideoStandard(), &raster) ? raster.frameRate : CFrameBuffer::GetFrameRate();
}

bool CFrameBufferMemory::ClearOutput(uint32_t option) {
  if (m_source) m_source->SetFrameCount(m_frameCount);
  SetOutputCleared(true);
  return CFrameBuffer::ClearOutput(option);
}

void CFrameBufferMemory::Erase() {
  CFrameBuffer::Erase();
  if (!m_source) return;
  ReportStreamError(0);
  // A consumer that takes no frames leaves no slot: the erase does not wait on it for long.
  int32_t waits = 0;
  std::unique_ptr<CCaptureFrameItem> slot =
      m_source->WaitForFreeFrame(kFreeSlotWaitMs, [&waits] { return ++waits > kEraseFrameWaits; });
  if (!slot) return;
  std::fill(slot->pixels.begin(), slot->pixels.end(), 0u);
  slot->frame = 0;
  QueueRendered(std::move(slot));
}

bool CFrameBufferMemory::StartBoardPlayback(int32_t) {
  if (!m_source) return false;
  // A take starts with no stream error showing; the output's clock starts at its first frame.
  ReportStreamError(0);
  // As on a board, the document's squeeze goes live once the animation is ready to play.
  SendHeldSqueeze(HoldSqueezeForTake());
  return true;
}

bool CFrameBufferMemory::EndBoardPlayback(int32_t, bool, bool) {
  FlushReadback();
  return m_source != nullptr;
}

bool CFrameBufferMemory::BeginPreload(int32_t frames) { return m_source && frames <= m_frameCount; }

bool CFrameBufferMemory::PreloadFrame(int32_t frame, bool progressive) {
  return m_source && !RenderFrameToBoard(frame, progressive);
}

bool CFrameBufferMemory::GetBoardStatusText(std::string* text) {
  if (!text) return false;
  if (!m_source) {
    *text = "Offline";
    return false;
  }
  *text = std::to_string(m_rendered.load()) + " frames";
  return true;
}

bool CFrameBufferMemory::CueOrPlay(bool prompt, int32_t frame, int32_t value) {
  if (!m_source) return false;
  // A scene a take put on air plays where it is, on the output side's play thread: the canvas then
  // holds only the empty scene the take left it.
  if (IsOutputSwapped() && !GetSyncPlay()) return !StartPlayback(prompt);
  PrepareTimedEvents();
  return CueOnWorker(prompt, frame, value);
}

int32_t CFrameBufferMemory::PlayLegacy() {
  if (!m_source) return 0;
  PrepareTimedEvents();
  if (!CanStartPlayback(GetPromptToPlay())) {
    ClearTimedEvents();
    SetCueing(false);
    DetachSyncPlay();
    return 0;
  }
  SetPlaying(true);
  SetPlayEndFrame(GetEndFrame());
  int32_t played = 0;
  // A channel of a synchronised play is cued now and waits for the group's common start.
  const bool go = AwaitSyncStart();
  if (go) SendHeldSqueeze(HoldSqueezeForTake());
  for (int32_t frame = GetPlayFrame(); go && frame <= GetPlayEndFrame() && !IsAborted(); ++frame) {
    SetPlayFrame(frame);
    if (RenderFrameToBoard(frame, !IsInterlaced())) break;
    ++played;
  }
  ClearTimedEvents();
  // The transport stops while the channel still plays, so the end is announced once: the play
  // completed (13) or was aborted (9). FinishPlay, after the playing flag is cleared, raises nothing.
  TransportStop();
  SetPlaying(false);
  SetCueing(false);
  FinishPlay();
  SignalPlayEnd();
  return played;
}

bool CFrameBufferMemory::TakeWithEffect(bool prepareOnly, int32_t, int32_t frame) {
  if (!m_source) return false;
  SetAbort(false);
  if (prepareOnly) return true;
  ReportStreamError(0);
  // The squeeze is held while the still is drawn, then goes live with the squeezeback the still holds.
  ISqueezeBackMgr* held = HoldSqueezeForTake();
  const bool taken = !RenderFrameToBoard(frame < 0 ? GetCurrentFrame() : frame, !IsInterlaced());
  SendHeldSqueeze(held);
  return taken;
}

bool CFrameBufferMemory::RenderFrameToBoard(int32_t frame, bool) {
  if (!m_source) return true;
  std::unique_ptr<CCaptureFrameItem> slot = m_source->GetFreeFrame();
  while (!slot) {
    // The play ends instead of waiting for a consumer that an abort has stopped.
    if (IsAborted()) return true;
    WaitForSingleObject(m_source->GetFreeEvent(), kFreeSlotWaitMs);
    slot = m_source->GetFreeFrame();
  }
  const bool rendered = RenderInto(*slot, frame);
  if (!rendered) {
    m_source->ReturnFrame(std::move(slot));
    return true;
  }
  WriteFrameFile(*slot);
  ++m_rendered;
  m_source->QueueFrame(std::move(slot));
  return false;
}

bool CFrameBufferMemory::RenderFrameToBoard(int32_t, bool progressive,
                                            const std::vector<CSceneElements*>& scenes) {
  if (!m_source) return true;
  SetFieldMode(progressive ? 0 : 3);
  // The slot keeps what it held: the frame is read into it over the frame it carried last.
  std::unique_ptr<CCaptureFrameItem> slot = m_source->GetFreeFrame(true);
  while (!slot) {
    if (IsAborted()) {
      FlushReadback();
      return false;
    }
    WaitForSingleObject(m_source->GetFreeEvent(), kFreeSlotWaitMs);
    slot = m_source->GetFreeFrame(true);
  }
  CSceneManager* side = GetOutputSceneManager() ? GetOutputSceneManager() : GetCanvasSceneManager();
  uint8_t finished = 1;
  uint8_t* pixels = reinterpret_cast<uint8_t*>(slot->pixels.data());
  // Drawn into the channel's own RGBA target, the frame is read as the consumer takes it; where the
  // target cannot be made, the frame is drawn on the surface.
  const bool onTarget = m_targets.BindFrame(GetOutputWidth(), GetOutputHeight());
  // The reads keep what the slot holds up to date (the render catches what its scenes throw).
  m_held = &slot->held;
  m_heldPixels = pixels;
  RenderFrame(*side, GetOutputWidth(), GetOutputHeight(), pixels, kPixelFormatRGBA, 0, &finished, &scenes);
  m_held = nullptr, m_heldPixels = nullptr;
  if (onTarget) m_targets.UnbindFrame();
  slot->frame = GetPlayFrame();
  // The frame before this one has had a whole frame to arrive: it goes out now, this one next time.
  FlushReadback();
  if (m_readback.Pending(pixels)) m_reading = std::move(slot);
  else QueueRendered(std::move(slot));
  if (finished != 0 || IsAborted()) FlushReadback();
  SetFieldMode(0);
  return finished != 0;
}

bool CFrameBufferMemory::BindFieldTarget(bool on, int32_t width, int32_t rows, int32_t lines) {
  return m_targets.BindField(on, width, rows, lines);
}

void CFrameBufferMemory::ReadOutputFrame(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels) {
  m_readback.Start(width, height, pixelFormat, pixels, CFrameReadback::kAllLines, false, HeldBy(pixels));
}

void CFrameBufferMemory::ReadOutputField(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels,
                                         int32_t lines, bool halfHeight) {
  m_readback.Start(width, height, pixelFormat, pixels, lines, halfHeight, HeldBy(pixels));
}

CFrameReadback::Held* CFrameBufferMemory::HeldBy(const uint8_t* pixels) const {
  // Only the slot being rendered says what it holds; any other destination is read whole.
  return pixels == m_heldPixels ? m_held : nullptr;
}

void CFrameBufferMemory::QueueRendered(std::unique_ptr<CCaptureFrameItem> slot) {
  WriteFrameFile(*slot);
  ++m_rendered;
  m_source->QueueFrame(std::move(slot));
}

void CFrameBufferMemory::FlushReadback() {
  if (!m_reading) return;
  m_readback.Complete(reinterpret_cast<const uint8_t*>(m_reading->pixels.data()));
  QueueRendered(std::move(m_reading));
}

bool CFrameBufferMemory::RenderInto(CCaptureFrameItem& slot, int32_t frame) {
  CPBufferContext* context = GetNonDisplayContext(true);
  if (!context) return false;
  const bool wasCurrent = context->IsCurrent();
  if (!wasCurrent && !context->MakeCurrent(true)) return false;
  const int32_t playFrame = GetPlayFrame();
  SetPlayFrame(frame);
  RenderBufferRequest request;
  request.width = GetOutputWidth();
  request.height = GetOutputHeight();
  request.pixels = reinterpret_cast<uint8_t*>(slot.pixels.data());
  request.pixelFormat = kPixelFormatRGBA;
  const bool rendered = RenderToBuffer(request);
  SetPlayFrame(playFrame);
  if (!wasCurrent) context->MakeCurrent(false);
  slot.frame = frame;
  return rendered;
}

void CFrameBufferMemory::SetFrameFolder(const std::filesystem::path& folder) {
  m_frameWriter = folder.empty() ? nullptr : std::make_unique<FrameFileWriter>(folder);
}

void CFrameBufferMemory::WriteFrameFile(const CCaptureFrameItem& slot) const {
  if (!m_frameWriter) return;
  m_frameWriter->Offer(m_rendered.load() + 1, reinterpret_cast<const uint8_t*>(slot.pixels.data()), GetOutputWidth(),
                       GetOutputHeight());
}

std::filesystem::path CFrameBufferMemory::BoardFrameFolder() {
  if (const char* env = std::getenv("KESTO_QUON_FRAMES"); env && *env) return env;
  HKEY key = nullptr;
  std::string folder;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonEmulator", &key) == 0) {
    RegGetString(key, "FrameFolder", &folder);
    RegCloseKey(key);
  }
  return folder;
}

}  // namespace kesto
