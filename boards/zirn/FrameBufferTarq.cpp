/*
 * Runs one output channel on a Zirn board through the CZirnInterface it owns. Scenes are rendered
 * off screen into slots taken from a memory source and queued back, and the interface plays from
 * whichever source it was given: the main one for normal playback, the effect one during
 * PlayEffectOnBoard, which restores the main one at its end. A still bypasses the queue through
 * BltFrame unless some channel is playing. InitBoard creates and boots the interface, and methods
 * that need it test m_zirn first. Sources and buffers belong to one video standard and are rebuilt
 * when it changes.
 */
#include "boards/zirn/FrameBufferTarq.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "boards/dvi/FrameBufferDVI.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnLibrary.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "platform/Registry.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

constexpr int32_t kFrameWidth = 720;
// Spare lines below the picture. DownloadAnimation renders a PAL still one line further down, and
// without them the last line would run past the end of the buffer.
constexpr int32_t kExtraLines = 7;
constexpr uint32_t kClearColour = 0x40000000u;
constexpr DWORD kSourceWaitMs = 100;
// Misses in a row before an effect is given up: 30 waits of 100 ms, about three seconds without a
// free slot.
constexpr int kSourceWaits = 30;
constexpr int kEffectStartAttempts = 11;
constexpr int kPlaybackStartAttempts = 10;
constexpr DWORD kStartRetryMs = 100;
// Longer than the 40 ms a PAL frame lasts, which leaves some slack for each queued frame.
constexpr DWORD kEndWaitPerFrameMs = 50;
constexpr DWORD kStopGraceMs = 150;
constexpr DWORD kEffectSettleMs = 50;
constexpr DWORD kAbortedEndWaitMs = 1000;
constexpr int32_t kStandardNtsc = 0;
constexpr int32_t kStandardPal = 1;
constexpr int32_t kFormatNtsc = 0x210;
constexpr int32_t kFormatPal = 0x311;
constexpr int32_t kBackgroundLineNtsc = 20;
constexpr int32_t kBackgroundLinePal = 23;
constexpr const char* kSettingsKey = "Software\\Velmar\\Kesto\\QuonSabr Config";

// Output options the board channel sends for genlock, standards and the background line.
enum : int32_t {
  kOptionNtsc = 4,
  kOptionPal = 5,
  kOptionGenlockVideoIn = 14,
  kOptionGenlockRefIn = 15,
  kOptionBackgroundLine = 16,
  kOptionGenlockFreeRun950 = 21,
  kOptionGenlockRefIn950 = 22,
};

// A frame read back from GL has its bottom row first; the board takes line 0 first.
void TurnRowsOver(uint32_t* pixels, int32_t width, int32_t height, std::vector<uint32_t>& row) {
  // With one row or none there is nothing to swap.
  if (!pixels || width <= 0 || height <= 1) return;
  // The caller lends the spare row, so repeated frames of one width need no new allocation.
  row.resize(size_t(width));
  const size_t bytes = size_t(width) * sizeof(uint32_t);
  // Swaps pairs from the outside inwards and leaves a middle row where it is. For 576 lines that
  // is 288 swaps, beginning with rows 0 and 575.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::memcpy(row.data(), pixels + size_t(top) * size_t(width), bytes);
    std::memcpy(pixels + size_t(top) * size_t(width), pixels + size_t(bottom) * size_t(width), bytes);
    std::memcpy(pixels + size_t(bottom) * size_t(width), row.data(), bytes);
  }
}

}  // namespace

CFrameBufferTarq::CFrameBufferTarq(IChannelManager* manager, int32_t standard) : CFrameBuffer(manager) {
  SetReadbackPixelFormat(kPixelFormatRGBA);
  for (int32_t option : {2, 6, 7}) SetVideoInputOption(option, true);
  // Any value other than NTSC becomes PAL. The buffer is still empty here, so the call also
  // allocates the frame buffers and creates the sources.
  SetVideoStandard(standard == kStandardNtsc ? kStandardNtsc : kStandardPal);
}

// Workers and play threads stop first, because they may still be using the board and the frame
// sources released after them.
CFrameBufferTarq::~CFrameBufferTarq() {
  StopWorkers();
  StopPlayThreads();
  ShutdownBoard();
  m_mainSource.reset();
  m_effectSource.reset();
  m_board = -1;
}

// ---- the board ----

int32_t CFrameBufferTarq::BoardType() const {
  // 0 stands for an unknown type and covers a missing interface, an unloaded library and an
  // unresolved entry alike. Callers must treat it as no board.
  if (!m_zirn || !IsZirnLibraryLoaded() || !Zirn().DGetZIRNType) return 0;
  return Zirn().DGetZIRNType(m_zirn->GetBoardNumber());
}

// Without an interface the channel's own standard decides.
bool CFrameBufferTarq::IsPalBoard() const { return m_zirn ? m_zirn->IsPal() : GetVideoStandard() == kStandardPal; }

bool CFrameBufferTarq::InitBoard(int32_t count, const int32_t* devices, bool) {
  // One channel drives exactly one board, so any other device count is refused.
  if (count != 1 || !devices) return false;
  m_board = devices[0];
  if (m_zirn) return true;
  m_zirn = std::make_unique<CZirnInterface>(this, m_board, GetVideoStandard() == kStandardPal);
  // The interface is made before this test because its constructor loads the library, and only a
  // loaded library can tell how many boards there are.
  const bool present = IsZirnLibraryLoaded() && Zirn().DGetNumpcZIRN && m_board >= 0 && m_board < Zirn().DGetNumpcZIRN();
  if (present && m_zirn->Boot()) {
    CreateFrameSources();
    return true;
  }
  m_board = -1;
  return false;
}

void CFrameBufferTarq::ShutdownBoard() {
  ForgetChannelTargets();
  if (m_zirn) {
    if (m_zirn->IsBooted()) m_zirn->Shutdown();
    // The interface goes before the sources, since it holds a plain pointer to one of them.
    m_zirn.reset();
  }
  m_mainSource.reset();
  m_effectSource.reset();
  m_board = -1;
}

bool CFrameBufferTarq::SwapBoardWith(int32_t, CFrameBuffer* other) {
  // Board kinds are bit masks; one bit in common is enough to go on to the exact type check.
  if (!other || (other->GetBoardKind() & GetBoardKind()) == 0) return false;
  auto* tarq = dynamic_cast<CFrameBufferTarq*>(other);
  if (!tarq) return false;
  std::swap(m_zirn, tarq->m_zirn);
  // The board number travels with the interface, so both sides read it again after the swap, with
  // -1 for a side left without one.
  m_board = m_zirn ? m_zirn->GetBoardNumber() : -1;
  tarq->m_board = tarq->m_zirn ? tarq->m_zirn->GetBoardNumber() : -1;
  if (m_zirn) m_zirn->SetOwner(this);
  if (tarq->m_zirn) tarq->m_zirn->SetOwner(tarq);
  // Each interface still points at the other channel's source after the swap. This keeps the
  // sources that exist and hands each interface its new owner's main one.
  CreateFrameSources();
  tarq->CreateFrameSources();
  return true;
}

int32_t CFrameBufferTarq::GetBoardCapabilities() {
  const int32_t type = BoardType();
  // The three F types report 16; the FSQ board and an unknown type report 0.
  return type == kZirnTypeF32 || type == kZirnTypeF64 || type == kZirnTypeF64A ? 16 : 0;
}

bool CFrameBufferTarq::GetBoardVersionText(std::string* text) {
  if (!m_zirn) return false;
  // Only a missing interface makes this fail; a version that cannot be read arrives as the text
  // "n/a" with a true result.
  if (text) *text = m_zirn->GetFirmwareVersion();
  return true;
}

bool CFrameBufferTarq::GetOutputGeometry(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t mode) {
  // Mode 1 asks for the horizontal range, any other mode gives the vertical one.
  const bool horizontal = mode == 1;
  if (minimum) *minimum = horizontal ? kHorizontalMin : kVerticalMin;
  if (nominal) *nominal = 0;
  if (maximum) *maximum = horizontal ? kHorizontalMax : kVerticalMax;
  return true;
}

// The id is the type number in decimal, so a type of 0x900 reads "2304".
bool CFrameBufferTarq::GetBoardId(std::string* id) {
  if (!m_zirn || !id) return false;
  *id = std::to_string(BoardType());
  return true;
}

bool CFrameBufferTarq::GetBoardTypeText(std::string* text) {
  if (!text) return false;
  switch (BoardType()) {
    case kZirnTypeF32: *text = "F32/SD"; break;
    case kZirnTypeF64: *text = "F64/SD"; break;
    case kZirnTypeF64A: *text = "F64A/SD"; break;
    case kZirnTypeFsq: *text = "FSQ/SD"; break;
    default: *text = "Unknown Fennic"; break;
  }
  return true;
}

// The same source number means a different board option by type: source 0 is option 22 on the F64A
// but 15 on the others. Source 3, free run, exists only on the F64A. A source without an option is
// refused and nothing is sent.
bool CFrameBufferTarq::SetGenlockSource(int32_t source) {
  const int32_t type = BoardType();
  if (type == 0) return false;
  int32_t option = -1;
  if (type == kZirnTypeF64A) {
    if (source == 0) option = kOptionGenlockRefIn950;
    if (source == 1) option = kOptionGenlockRefIn;
    if (source == 3) option = kOptionGenlockFreeRun950;
  } else {
    if (source == 0) option = kOptionGenlockRefIn;
    if (source == 1) option = kOptionGenlockVideoIn;
  }
  if (option < 0) return false;
  return SetVideoOption(option, 0);
}

// The standard must be accepted before its background line is sent, 20 for NTSC or 23 for PAL, and
// before the base class learns of the format. The result of the background line itself does not
// count.
bool CFrameBufferTarq::SetVideoFormat(int32_t code) {
  if (code == 0 || code == kFormatNtsc) {
    if (!SetVideoOption(kOptionNtsc, 0)) return false;
    SetVideoOption(kOptionBackgroundLine, kBackgroundLineNtsc);
  } else if (code == 1 || code == kFormatPal) {
    if (!SetVideoOption(kOptionPal, 0)) return false;
    SetVideoOption(kOptionBackgroundLine, kBackgroundLinePal);
  } else {
    return false;
  }
  return CFrameBuffer::SetVideoFormat(code);
}

// One bit for each source SetGenlockSource accepts: 11 is bits 0, 1 and 3 for the F64A, 3 is bits
// 0 and 1 for the rest.
int32_t CFrameBufferTarq::GetGenlockSourceMask() { return BoardType() == kZirnTypeF64A ? 11 : 3; }

bool CFrameBufferTarq::SetVideoOption(int32_t code, int32_t value) {
  // The base class gets the value even when there is no board to send it to; the result speaks for
  // the board alone.
  CFrameBuffer::SetVideoOption(code, value);
  if (!m_zirn) return false;
  return m_zirn->SetOption(code, value);
}

bool CFrameBufferTarq::GetBoardSerialNumber(std::string* text) const {
  if (!m_zirn) {
    if (text) *text = "Cannot communicate with FB";
    return false;
  }
  std::string serial;
  const bool ok = m_zirn->GetSerialNumber(serial);
  // Copied on failure too, because the text then names the reason. GetSerialNumberText depends on
  // this and ignores the result.
  if (text) *text = serial;
  return ok;
}

std::string CFrameBufferTarq::GetSerialNumberText() const {
  std::string text;
  GetBoardSerialNumber(&text);
  return text;
}

// The caller's colour is not used; the base class is given kClearColour. The result is that of the
// board command sent last.
bool CFrameBufferTarq::ClearOutput(uint32_t) {
  Erase();
  if (!m_zirn) return false;
  SetOutputCleared(true);
  CFrameBuffer::ClearOutput(kClearColour);
  return m_zirn->SendCommand("\\PB\\\\");
}

bool CFrameBufferTarq::IsBoardInterfaceReady() const { return m_zirn && m_zirn->IsBooted(); }

bool CFrameBufferTarq::WaitBoardReady(DWORD milliseconds) {
  // With no interface there is nothing to wait for, which counts as ready.
  if (!m_zirn) return true;
  // Turns the time into a count of at least one: 500 ms gives 50, and 5 ms still gives 1.
  return m_zirn->WaitReady(std::max<int>(1, int(milliseconds / 10)));
}

bool CFrameBufferTarq::SupportsAncillaryData() const { return BoardType() != kZirnTypeF64A; }

bool CFrameBufferTarq::HasAdvancedSettings() const {
  const std::string comments = ZirnHost().GetVersionComments();
  // The settings are offered only when the version comments end in something other than a digit.
  // The cast is needed because isdigit is undefined for negative char values.
  return !comments.empty() && !std::isdigit(static_cast<unsigned char>(comments.back()));
}

// The operator types a command word, matched exactly and in lower case. A cancelled prompt returns
// false; an unknown word does nothing but still returns true.
bool CFrameBufferTarq::ShowAdvancedSettings(AdvancedSettingsParent*) {
  std::string word;
  if (!ZirnHost().AskString("ZIRN Board First Aid Kit", &word)) return false;
  if (word == "break") {
    if (m_zirn) m_zirn->Break();
  } else if (word == "reboot") {
    if (const ReceiverId frame = GetMainFrame()) SendMessage(frame, kMsgRebootBoard, WPARAM(GetNumber()), LPARAM(this));
  } else if (word == "newfbo") {
    AcquireNonDisplayContext(GetVideoStandard(), true);
  }
  return true;
}

void CFrameBufferTarq::AllocateFrameBuffers() {
  const size_t width = size_t(std::max(0, GetOutputWidth()));
  const size_t height = size_t(std::max(0, GetOutputHeight()));
  // For a 720 by 576 output this is 720 * 583 = 419,760 pixels; the second buffer has no spare
  // lines.
  m_outputBuffer.assign(width * (height + kExtraLines), 0);
  m_secondBuffer.assign(width * height, 0);
}

bool CFrameBufferTarq::SetVideoStandard(int32_t standard) {
  // The check for an empty buffer lets the constructor's first call through even if the standard
  // already matches.
  if (standard == GetVideoStandard() && !m_outputBuffer.empty()) return true;
  SIZE size{};
  if (!IsStandardSupported(standard) || !GetVideoStandardSize(standard, &size)) return false;
  m_mainSource.reset();
  m_effectSource.reset();
  // Stored before the context, buffers and sources are renewed, because the steps below take their
  // size from it.
  StoreVideoStandard(standard, size.cx, size.cy);
  // An off-screen context is replaced only if one already exists; none is created here just for
  // the change.
  if (GetNonDisplayContext(false)) AcquireNonDisplayContext(standard, true);
  AllocateFrameBuffers();
  CreateFrameSources();
  return true;
}

// Fills the caller's buffer, or the channel's own when none is given. A booted board is read back,
// but during an animation the read is skipped and the buffer comes back as it was. With no booted
// board the result is black with zero alpha.
uint8_t* CFrameBufferTarq::GetOutgoingFrame(uint8_t* buffer) {
  uint8_t* into = buffer ? buffer : reinterpret_cast<uint8_t*>(m_outputBuffer.data());
  if (!into) return nullptr;
  if (m_zirn && m_zirn->IsBooted()) {
    if (!m_zirn->IsAnimationRunning() && IsZirnLibraryLoaded())
      Zirn().DBltPixels(m_zirn->GetBoardNumber(), 0, 0, IsPalBoard() ? -576 : -486, kFrameWidth, into, 1, 1);
    return into;
  }
  std::memset(into, 0, size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4);
  return into;
}

bool CFrameBufferTarq::IsSqueezeBackBoard() const { return m_zirn && m_zirn->IsFsqBoard(); }

bool CFrameBufferTarq::IsBoardBooted() const { return m_zirn && m_zirn->IsBooted(); }

// Saving writes the three settings to the registry. Loading does not fill in the settings
// argument: it reads the registry and sends the values straight to the board.
void CFrameBufferTarq::SerializeFsqSettings(bool save, const FsqBoardSettings* settings) {
  HKEY key = nullptr;
  if (save) {
    if (!settings || RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, &key) != LONG(ERROR_SUCCESS)) return;
    RegSetDword(key, "FsqBoard Background", settings->background);
    RegSetDword(key, "FsqBoard Graphic Plane", settings->graphicPlane);
    RegSetDword(key, "FsqBoard Graphic Plane On Top", settings->graphicPlaneOnTop);
    RegCloseKey(key);
    return;
  }
  // Only an FSQ board understands these commands, so loading is skipped for other types.
  if (!IsSqueezeBackBoard() || !m_zirn) return;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, &key) != LONG(ERROR_SUCCESS)) return;
  DWORD background = 0, plane = 0, onTop = 0;
  const bool hasBackground = RegGetDword(key, "FsqBoard Background", &background) == LONG(ERROR_SUCCESS);
  const bool hasPlane = RegGetDword(key, "FsqBoard Graphic Plane", &plane) == LONG(ERROR_SUCCESS);
  const bool hasOnTop = RegGetDword(key, "FsqBoard Graphic Plane On Top", &onTop) == LONG(ERROR_SUCCESS);
  RegCloseKey(key);
  char command[48];
  // A value missing from the registry sends nothing and leaves the board's own setting in place.
  if (hasBackground) {
    std::snprintf(command, sizeof command, "\\SQ\\B\\%d\\1\\\\", background != 0 ? 1 : 0);
    m_zirn->SendCommand(command);
  }
  // Both values travel in one command, so both must be present. Any nonzero value becomes 1: plane
  // 5 with on-top 0 is sent as \SQ\G\1\0\\.
  if (hasPlane && hasOnTop) {
    std::snprintf(command, sizeof command, "\\SQ\\G\\%d\\%d\\\\", plane != 0 ? 1 : 0, onTop != 0 ? 1 : 0);
    m_zirn->SendCommand(command);
  }
}

// ---- frame sources and rendering ----

void CFrameBufferTarq::CreateFrameSources() {
  // Sources that exist are kept and only given their frame counts again, so repeated calls are
  // cheap. To get new ones, as for another standard, the caller must reset them first.
  if (!m_mainSource) m_mainSource = std::make_unique<CMemorySrc>(GetVideoStandard(), this, 0);
  m_mainSource->SetFrameCount(m_preloadCount);
  if (!m_effectSource) m_effectSource = std::make_unique<CMemorySrc>(GetVideoStandard(), this, 0);
  m_effectSource->SetFrameCount(kEffectFrames);
  // Replaces whatever source the interface held, which matters after a swap or a change of
  // standard.
  if (m_zirn) m_zirn->SetFrameSource(m_mainSource.get(), false);
}

bool CFrameBufferTarq::RenderSceneToBuffer(uint8_t* buffer) {
  if (!buffer) return false;
  bool wasCurrent = false;
  if (!MakeNonDisplayCurrent(&wasCurrent)) return false;
  if (CSceneGraph* graph = GetSceneGraph()) PrepareSceneGraph(graph);
  SetFieldMode(0);
  RenderBufferRequest request;
  request.width = GetOutputWidth();
  request.height = GetOutputHeight();
  request.pixels = buffer;
  request.pixelFormat = GetReadbackPixelFormat();
  const bool rendered = RenderToBuffer(request);
  TurnRowsOver(reinterpret_cast<uint32_t*>(buffer), request.width, request.height, m_rowSwap);
  // Given the earlier state, so a context that was already current on entry can be left current
  // for the caller.
  ReleaseNonDisplayCurrent(wasCurrent);
  return rendered;
}

bool CFrameBufferTarq::RenderIntoSlot(CCaptureFrameItem& slot, const std::vector<CSceneElements*>* scenes,
                                      uint8_t* finished) {
  // The output scene manager comes first; the canvas one is used only when there is none.
  CSceneManager* side = GetOutputSceneManager() ? GetOutputSceneManager() : GetCanvasSceneManager();
  if (!side) return false;
  // Lives outside the block below because scenes may point at it until the render call has
  // finished.
  std::vector<CSceneElements*> own;
  if (!scenes) {
    side->GetScenes(own);
    scenes = &own;
  }
  // Read into the slot turned over, only what changed since the frame it carried (a slot taken from
  // the pool without its frame holds nothing known).
  return RenderTurnedFrame(*side, reinterpret_cast<uint8_t*>(slot.pixels.data()), &slot.held, GetReadbackPixelFormat(),
                           0, finished, scenes);
}

int32_t CFrameBufferTarq::ClampPreload(int32_t frames) { return std::clamp(frames, kMinPreload, kMaxPreload); }

bool CFrameBufferTarq::PrepareFrameQueue(int32_t frames) {
  // Brought into the allowed range before it is stored, so later calls to CreateFrameSources use
  // the same count.
  m_preloadCount = ClampPreload(frames);
  if (!m_mainSource) m_mainSource = std::make_unique<CMemorySrc>(GetVideoStandard(), this, 0);
  m_mainSource->SetFrameCount(m_preloadCount);
  // The queue is prepared even without a board; only handing over the source and clearing the
  // pauses need one.
  if (m_zirn) {
    m_zirn->SetFrameSource(m_mainSource.get(), false);
    m_mainSource->ResetLastFrame();
    ResetPauseCounters();
    m_zirn->ClearPauses();
  }
  return true;
}

bool CFrameBufferTarq::ShowQueuedFrame(int32_t frame, bool oneFrame) {
  SetPlayFrame(frame);
  m_renderingMark.store(true);
  SetFieldMode(oneFrame ? 0 : 3);
  bool wasCurrent = false;
  const bool current = MakeNonDisplayCurrent(&wasCurrent);
  if (current && m_mainSource) {
    // When no slot is free this frame is dropped rather than waited for, and the method still
    // returns true.
    if (std::unique_ptr<CCaptureFrameItem> slot = m_mainSource->GetFreeFrame()) {
      uint8_t finished = 0;
      RenderIntoSlot(*slot, nullptr, &finished);
      slot->frame = GetCurrentFrame();
      m_mainSource->QueueFrame(std::move(slot));
    }
  }
  SetFieldMode(0);
  m_renderingMark.store(false);
  return true;
}

bool CFrameBufferTarq::RenderFrameToBoard(int32_t, bool progressive, const std::vector<CSceneElements*>& scenes) {
  m_renderingMark.store(true);
  SetFieldMode(progressive ? 0 : 3);
  SetFieldOutput(!progressive);
  // Used on both ways out, so a missing slot cannot leave the rendering mark or the field modes
  // set.
  auto restore = [this] {
    m_renderingMark.store(false);
    SetFieldMode(0);
    SetFieldOutput(false);
  };
  std::unique_ptr<CCaptureFrameItem> slot =
      m_mainSource ? m_mainSource->WaitForFreeFrame(kSourceWaitMs, [this] { return IsAborted(); }, true) : nullptr;
  // Null after a wait without a free slot, after an abort, or when there is no main source at all.
  if (!slot) {
    restore();
    return false;
  }
  uint8_t finished = 0;
  RenderIntoSlot(*slot, &scenes, &finished);
  slot->frame = GetPlayFrame();
  m_mainSource->QueueFrame(std::move(slot));
  restore();
  // The frame has been queued either way; the result only tells whether the render reported the
  // scenes finished.
  return finished != 0;
}

// ---- playback ----

bool CFrameBufferTarq::StartBoardPlayback(int32_t) {
  if (!m_zirn) return false;
  // The pauses of the play are held on the board; a preview-only pause is not.
  if (m_zirn->GetFrameSource() == m_mainSource.get() && !m_zirn->GetPlayMode())
    for (const PAUSETABLE& pause : PauseTable())
      if (pause.kind != 4) m_zirn->AddPause(pause);
  // Ten attempts with 100 ms after each failure, so about a second passes before the failure is
  // posted. A pending clip gets another chance on every attempt as long as no status text is set.
  for (int attempt = 0; attempt < kPlaybackStartAttempts; ++attempt) {
    if (!HasStatusText() && GetPendingClip()) PlayPendingClip(false, GetPlayFrame());
    if (m_zirn->StartPlay(-1, true)) return true;
    Sleep(kStartRetryMs);
  }
  char text[48];
  std::snprintf(text, sizeof text, "FB%d DID NOT START!", GetNumber());
  PostStatusText(text);
  return false;
}

bool CFrameBufferTarq::EndBoardPlayback(int32_t lastFrame, bool wait, bool reset) {
  if (!m_zirn) return false;
  // The limit is set before the wait, so the board knows where to end while this thread waits for
  // the complete event.
  m_zirn->SetFrameLimit(lastFrame);
  if (wait) {
    const int32_t frames = m_mainSource ? m_mainSource->GetFrameCount() : 0;
    // Eight frames allow 400 ms, and without a source one frame's 50 ms still applies. Running out
    // of time is not reported.
    WaitForSingleObject(m_zirn->GetPlayCompleteEvent(), DWORD(std::max(frames, 1)) * kEndWaitPerFrameMs);
  }
  if (reset) m_zirn->SetFrameLimit(0);
  return true;
}

bool CFrameBufferTarq::CueOrPlay(bool prompt, int32_t, int32_t) { return CueOrPlayOnBoard(*this, prompt); }

bool CFrameBufferTarq::DownloadAnimation(CSceneElements*, const uint8_t* pixels) {
  // A still is refused while the channel is busy or playing, and without an interface or manager.
  if (IsBusy() || !m_zirn || IsPlaying() || !GetManager()) return false;
  MoveTransitionToDisplayFrame();
  // While any channel plays, the still goes through the effect queue as a single frame instead of
  // being written directly.
  if (auto* manager = dynamic_cast<CFrameBufferMgr*>(GetManager()); manager && manager->IsAnyChannelPlaying())
    return PlayEffectOnBoard(pixels, true);
  if (m_zirn->IsTransferActive()) m_zirn->ResetTransfer();
  // Marks the channel as playing during the transfer, so that a second still is refused by the
  // check at the top.
  SetPlaying(true);
  if (GetReadbackPixelFormat() == kPixelFormatBGRA) m_zirn->SendCommand("\\BA\\B\\\\");
  if (!pixels) {
    // A PAL board shows the frame one line lower.
    const size_t offset = IsPalBoard() ? size_t(kFrameWidth) : 0;
    // With the PAL offset the picture starts 720 pixels in, at row 1, while the buffer is sent
    // from row 0.
    RenderSceneToBuffer(reinterpret_cast<uint8_t*>(m_outputBuffer.data() + offset));
    pixels = reinterpret_cast<const uint8_t*>(m_outputBuffer.data());
  }
  // False as the second argument also sends the display command, so the frame appears at once.
  m_zirn->BltFrame(pixels, false);
  SetPlaying(false);
  ReportStreamError(0);
  return true;
}

void CFrameBufferTarq::MoveTransitionToDisplayFrame() {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  try {
    if (CTransformEvent* transition = graph->GetTransformEvent(graph->GetActiveTransitionName(), false, false))
      transition->ResetPlayback(GetDisplayFrame());
  } catch (...) {
    // A still goes out as the scene stands when its transition cannot be moved.
  }
}

bool CFrameBufferTarq::TakeWithEffect(bool prepareOnly, int32_t, int32_t) {
  // A prepare call only answers whether there is an interface; nothing is rendered or sent.
  if (prepareOnly) return m_zirn != nullptr;
  int32_t cutOut = 0;
  // An effect is wanted for a cut-in transition or for a cut-out longer than zero frames.
  const bool withEffect = HasCutInTransition() || (GetCutOutFrameCount(&cutOut) && cutOut > 0);
  // A Shift take hands the scene's roll, crawl or flipbooks to the board's own player. It comes before
  // the hand-over to the output scene manager, which takes every other take.
  const bool shift = GetInputState() && GetInputState()->IsKeyDown(VK_SHIFT);
  if (shift && !IsPlaying() && IsBoardBooted()) {
    // A transfer that failed without being stopped falls through to the normal take below.
    if (m_zirn->TransferAnimation(withEffect)) return true;
    // The operator stopped the transfer: nothing else goes out.
    if (m_zirn->WasTransferAborted()) return false;
  }
  if (TransferIfNeeded()) return true;
  if (IsPlaying() || !IsBoardBooted()) return false;
  // Both positions are noted before the effect or still runs, since either may move them, and are
  // put back afterwards, never below 0.
  const int32_t frame = GetCurrentFrame();
  const int32_t playFrame = GetPlayFrame();
  bool done = false;
  if (!done && withEffect && PlayEffectOnBoard(nullptr, false)) {
    if (const ReceiverId frameWindow = GetMainFrame()) PostMessage(frameWindow, kMsgGoToFrame, WPARAM(frame), GetNumber());
    if (IChannelEvents* events = ChannelServices::ChannelEvents()) events->FireKestoFrame(1, GetNumber(), frame);
    done = true;
  }
  // An effect that was not wanted or did not start falls back to a plain still.
  if (!done) done = DownloadAnimation(nullptr, nullptr);
  SetCurrentFrame(std::max(0, frame), false);
  SetPlayFrame(std::max(0, playFrame));
  PlayTextAnimations();
  return done;
}

// Plays a rendered transition, or one still frame, from the effect source while rendering goes on.
// The first queued frame starts the board and the others follow as slots come free. Then it waits
// for the board to finish and gives the main source back. The result tells whether the board
// started, not whether each frame was shown.
bool CFrameBufferTarq::PlayEffectOnBoard(const uint8_t* pixels, bool still) {
  if (!m_zirn) return false;
  if (m_zirn->IsTransferActive()) m_zirn->ResetTransfer();
  m_zirn->AllocateFields();
  SetPlaying(true);
  bool wasCurrent = false;
  if (!MakeNonDisplayCurrent(&wasCurrent)) {
    // Nothing but the playing mark has to be undone here, since the main source has not been
    // replaced yet.
    SetPlaying(false);
    return false;
  }
  const int32_t width = GetOutputWidth(), height = GetOutputHeight();
  int32_t last = 0;
  // The last frame number, one below the count: 25 frames give 24. A count of 1 or less plays
  // nothing and returns false, and TakeWithEffect then sends a still. For a still the value stays
  // 0, which runs the loop once.
  if (!still) last = SetupDefaultEffect(width, height, kPixelFormatRGBA, nullptr) - 1;
  bool started = false;
  if ((last > 0 || still) && m_effectSource) {
    SetAbort(false);
    m_effectSource->SetFrameCount(m_effectSource->GetFrameCount());
    m_zirn->SetFrameSource(m_effectSource.get(), true);
    m_effectSource->ResetLastFrame();
    int32_t next = 0;
    int misses = 0;
    while (!IsAborted() && next <= last) {
      std::unique_ptr<CCaptureFrameItem> slot = m_effectSource->GetFreeFrame();
      if (!slot) {
        WaitForSingleObject(m_effectSource->GetFreeEvent(), kSourceWaitMs);
        // Only misses in a row count, as every slot obtained sets the counter back to 0.
        if (++misses >= kSourceWaits) {
          SetAbort(true);
          break;
        }
        continue;
      }
      misses = 0;
      slot->frame = next;
      uint8_t* into = reinterpret_cast<uint8_t*>(slot->pixels.data());
      if (still && pixels) {
        // Pixels handed in are copied as they stand, so the caller must supply them with the top
        // row first and in the output size.
        std::memcpy(into, pixels, size_t(width) * size_t(height) * 4);
      } else if (still) {
        RenderSceneToBuffer(into);
      } else {
        RenderEffect(next, into);
        // Effect frames come out bottom row first and are turned here. RenderSceneToBuffer already
        // turns its own, so the still branch must not do it again.
        TurnRowsOver(slot->pixels.data(), width, height, m_rowSwap);
      }
      m_effectSource->QueueFrame(std::move(slot));
      ++next;
      // Playback starts only once a frame is in the queue, so the board has something to show; the
      // remaining frames are rendered while it runs.
      if (!started) {
        for (int attempt = 0; attempt < kEffectStartAttempts && !started; ++attempt) {
          // No pause before the first attempt, so eleven attempts take about one second of
          // waiting.
          if (attempt > 0) Sleep(kStartRetryMs);
          // The board gets the number of frames rather than the last number: 25 when last is 24.
          started = m_zirn->StartPlay(last + 1, !still);
        }
        if (!started) {
          SetAbort(true);
          m_zirn->Break();
          m_zirn->Break();
          break;
        }
      }
    }
  }
  // Rendering is over, so the context is given back before the wait for the board, which can be
  // long.
  ReleaseNonDisplayCurrent(wasCurrent);
  if (started) {
    const HANDLE complete = m_zirn->GetPlayCompleteEvent();
    // Waits in steps of 100 ms so that an abort during playback is noticed.
    while (WaitForSingleObject(complete, kSourceWaitMs) != WAIT_OBJECT_0) {
      if (!IsAborted()) continue;
      // The field thread is told to stop and given a bounded moment before its source changes.
      StopPlayback(false);
      WaitForSingleObject(complete, kAbortedEndWaitMs);
      break;
    }
  }
  if (!still) {
    Sleep(kEffectSettleMs);
    m_zirn->Break();
  }
  // The next normal playback reads from the main source, so it is restored whether or not the
  // effect started.
  m_zirn->SetFrameSource(m_mainSource.get(), false);
  SetAbort(false);
  SetPlaying(false);
  return started;
}

void CFrameBufferTarq::StopPlayback(bool force) {
  // With no cue worker and no animation on the board, the base class can stop everything by
  // itself.
  if (!IsCueWorkerRunning() && !(m_zirn && m_zirn->IsAnimationRunning())) {
    CFrameBuffer::StopPlayback(force);
    return;
  }
  if (m_zirn) {
    m_zirn->SetStopRequest(true);
    // Gives the board up to 150 ms to finish by itself; the stop carries on after that whatever
    // the outcome.
    WaitForSingleObject(m_zirn->GetPlayCompleteEvent(), kStopGraceMs);
  }
  SetFieldMode(0);
  SetPlaying(false);
  SetStatusText("");
  CFrameBuffer::StopPlayback(force);
}

// ---- video capture ----

void CFrameBufferTarq::SetVideoInputOption(int32_t option, bool on) {
  // The base class keeps the option even without a board, which the constructor needs as it sets
  // options before one exists.
  CFrameBuffer::SetVideoInputOption(option, on);
  if (!m_zirn) return;
  // The command's number is the reverse of the option: on sends 0, off sends 1.
  if (option == 0) m_zirn->SendCommand(on ? "\\VB\\0\\\\" : "\\VB\\1\\\\");
  // Sent only when switched on; switching off sends nothing.
  if (option == 1 && on) m_zirn->SendCommand("\\VN\\\\");
}

bool CFrameBufferTarq::CaptureStill(int32_t sample) {
  if (!SampleInRange(sample) || !m_zirn) return false;
  char command[64];
  std::snprintf(command, sizeof command, "\\VZ\\S\\%d\\%d\\%d\\\\", sample == 0 ? kCaptureSamples : 1,
                sample == 0 ? GetVideoInputValue() : 0, GetVideoInputOption(2) ? 1 : 0);
  m_zirn->SendCommand(command);
  std::snprintf(command, sizeof command, "\\VZ\\B\\%d\\\\", sample);
  m_zirn->SendCommand(command);
  return true;
}

bool CFrameBufferTarq::FreezeCapture(int32_t sample) {
  if (!SampleInRange(sample) || !m_zirn) return false;
  char command[48];
  std::snprintf(command, sizeof command, GetVideoInputOption(1) ? "\\VZ\\F\\%d\\1\\\\" : "\\VZ\\F\\%d\\\\", sample);
  return m_zirn->SendCommand(command);
}

bool CFrameBufferTarq::ReleaseCapture(int32_t sample) {
  if (!SampleInRange(sample)) return false;
  // The whole output is cleared; the sample number is only checked for its range.
  return ClearOutput(0);
}

uint8_t* CFrameBufferTarq::GetCapturedFrame() {
  if (!m_zirn) return nullptr;
  const size_t bytes = size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4;
  // Null covers an empty output size, an unbooted board, a running animation and an unloaded
  // library, so callers must test the pointer.
  if (bytes == 0 || !m_zirn->IsBooted() || m_zirn->IsAnimationRunning() || !IsZirnLibraryLoaded()) return nullptr;
  // The caller owns this array and has to hand it to FreeCapturedFrame.
  auto* pixels = new uint8_t[bytes];
  // One line count per standard: the lines read are the lines the board shows.
  Zirn().DBltPixels(m_zirn->GetBoardNumber(), 0, 0, IsPalBoard() ? -576 : -486, kFrameWidth, pixels, 1, 1);
  return pixels;
}

// Matches the new[] in GetCapturedFrame; a null pointer is accepted and does nothing.
void CFrameBufferTarq::FreeCapturedFrame(uint8_t* pixels) { delete[] pixels; }

}  // namespace kesto
