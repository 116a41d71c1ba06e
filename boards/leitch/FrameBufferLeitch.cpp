/*
 * Binds one output channel to a Leitch board and moves pictures from the channel's GL rendering
 * into the board's renderer. InitBoard must succeed first: it sets the board number by which
 * GetRenderer finds the renderer, and with no renderer most calls just fail. A play goes through
 * PrepareFrameQueue, which sizes the input ring, then RenderIntoSlot for each frame,
 * StartBoardPlayback and EndBoardPlayback. Stills and captures share the renderer's single still
 * buffer instead, and m_captured tells whether it holds a capture. Pictures read from GL are
 * turned over and, with option 37, transcoded before the board gets them.
 */
#include "boards/leitch/FrameBufferLeitch.h"

#include <cmath>
#include <cstring>

#include "boards/aja/FrameBufferAja.h"
#include "boards/dvi/FrameBufferDVI.h"
#include "boards/leitch/LeitchBoards.h"
#include "boards/leitch/LeitchLibrary.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "platform/Logger.h"
#include "platform/Prompt.h"
#include "platform/Variant.h"
#include "playout/BoardDiscovery.h"
#include "playout/SceneManager.h"
#include "render_device/GL.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {
// Null until the program installs a dialog, so ShowAdvancedSettings has to test it. The pointer is
// a plain global without a lock.
ILeitchSettingsDialog* g_settingsDialog = nullptr;
}  // namespace

void SetLeitchSettingsDialog(ILeitchSettingsDialog* dialog) { g_settingsDialog = dialog; }
ILeitchSettingsDialog* LeitchSettingsDialog() { return g_settingsDialog; }

// No board is bound yet, so only the channel's own state is set. A standard outside 0 to 3 falls
// back to 2. The picture buffer takes 4 bytes per pixel, so 1920 x 1080 needs 8,294,400 bytes; the
// max with 0 keeps a negative size from turning into a huge size_t.
CFrameBufferLeitch::CFrameBufferLeitch(IChannelManager* manager, int32_t standard) : CFrameBuffer(manager) {
  SetReadbackPixelFormat(kPixelFormatBGRA);
  if (!IsStandardSupported(standard)) standard = 2;
  SIZE size{};
  if (GetVideoStandardSize(standard, &size)) StoreVideoStandard(standard, size.cx, size.cy);
  m_ownPixels.assign(size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4, 0);
  SetPlaying(false);
  SetVideoInputOption(7, true);
}

// The threads stop first, because they may still be using the renderer that is removed next. The
// shader program and texture belong to a GL share group, so a context is made current, where one
// exists, before they are deleted.
CFrameBufferLeitch::~CFrameBufferLeitch() {
  StopWorkers();
  StopPlayThreads();
  if (m_board >= 0 && GetLeitchRenderer(m_board, false)) RemoveLeitchRenderer(m_board);
  bool wasCurrent = false;
  if (m_transcodeProgram || m_transcodeTexture) {
    const bool current = GetNonDisplayContext(false) && MakeNonDisplayCurrent(&wasCurrent);
    DeleteOutputTranscode();
    if (current) ReleaseNonDisplayCurrent(wasCurrent);
  }
}

// The renderer is looked up at each call and not cached, so no stale pointer outlives
// RemoveLeitchRenderer. Callers have to expect null.
CLeitchRenderer* CFrameBufferLeitch::GetRenderer() const {
  return m_board >= 0 ? GetLeitchRenderer(m_board, false) : nullptr;
}

// The channel pointer is the one InitBoard registers. It must have been a CFrameBufferLeitch
// pointer when it became void*: the class has two bases, and a pointer to the other base could
// hold a different address.
int32_t CFrameBufferLeitch::OnFrameEvent(int32_t frame, int32_t kind, void* channel) {
  auto* self = static_cast<CFrameBufferLeitch*>(channel);
  if (!self) return kLtvPointer;
  if (kind == kFrameOnAir) {
    self->GoToFrame(frame);
    return 0;
  }
  if (kind == kFrameLate) {
    self->OnFrameLate(frame);
    return 0;
  }
  return kLtvInvalidArg;
}

// Takes exactly one device. The library has to load before a renderer is asked for, and the owner
// is set before Open. A failed Open does not end the set-up: the callback and the plug-in flags
// are still set, and only the result reports the failure.
bool CFrameBufferLeitch::InitBoard(int32_t count, const int32_t* devices, bool) {
  if (count != 1 || !devices) return false;
  m_board = devices[0];
  if (IChannelMainFrame* frame = GetChannelMainFrame())
    frame->ShowSplashStatus("Booting SD/HD Board " + std::to_string(m_board + 1));
  if (LoadLeitchLibrary() < 0) return false;
  CLeitchRenderer* renderer = GetLeitchRenderer(m_board, true);
  if (!renderer) return false;
  renderer->SetOwner(this);
  const int32_t opened = renderer->Open(m_board, 1);
  int32_t code = -1;
  // The channel adopts the format the board is already running. The low four bits of the format
  // code are the channel's standard, so a code of 0x12 would select standard 2.
  if (opened >= 0 && GetVideoFormat(&code) && code >= 0) SetVideoStandard(code & 0xF);
  renderer->SetFrameCallback(&CFrameBufferLeitch::OnFrameEvent, this);
  IMakoClipPlugin* plugin = MakoClipPlugin();
  m_clipPlugin.store(plugin && plugin->IsLoaded());
  // The loaded flag can be true only with a plug-in present, so testing it first also guards the
  // call through the pointer.
  SetFramePlugin(m_clipPlugin.load() && plugin->HasKestoFrame());
  // Binding a board replaces any output delay set earlier. The frame plug-in also raises the
  // smallest preload from 4 to 8 frames.
  SetOutputDelay(HasFramePlugin() ? 0 : 2);
  return opened >= 0;
}

void CFrameBufferLeitch::ShutdownBoard() {
  ForgetChannelTargets();
  if (GetRenderer()) RemoveLeitchRenderer(m_board);
}

bool CFrameBufferLeitch::SwapBoardWith(int32_t, CFrameBuffer* other) {
  auto* leitch = dynamic_cast<CFrameBufferLeitch*>(other);
  // The cast of a null pointer gives null, so it may stand before this test. The two channels need
  // at least one board kind bit in common.
  if (!other || (other->GetBoardKind() & GetBoardKind()) == 0 || !leitch) return false;
  std::swap(m_board, leitch->m_board);
  return false;
}

bool CFrameBufferLeitch::SelectNextOutput() {
  CLeitchRenderer* renderer = GetRenderer();
  if (!renderer || IsPlaying()) return false;
  return renderer->SelectNextGraphicsChannel() >= 0;
}

bool CFrameBufferLeitch::GetBoardVersionText(std::string* text) { return GetLeitchLibraryVersionText(text); }

// Answers the constant identity without asking the board; GetBoardTypeText is the one that queries
// the library.
bool CFrameBufferLeitch::GetBoardId(std::string* id) {
  if (!id) return false;
  *id = std::to_string(kMakoBoardIdentity);
  return true;
}

bool CFrameBufferLeitch::GetBoardTypeText(std::string* text) {
  uint32_t id = 0;
  const bool mako = GetLeitchBoardId(&id) && id == kMakoBoardIdentity;
  if (text) *text = mako ? "Mako" : "Unknown";
  return mako;
}

// More than a getter: the code read from the board is also handed to the base class, so the
// channel's stored format follows the board. The result is the base class's answer.
bool CFrameBufferLeitch::GetVideoFormat(int32_t* code) {
  CLeitchRenderer* renderer = GetRenderer();
  if (!code || !renderer) return false;
  int32_t standard = 0;
  if (renderer->GetVideoStandard(&standard) < 0) return false;
  *code = LeitchStandardToFormatCode(standard);
  return CFrameBuffer::SetVideoFormat(*code);
}

bool CFrameBufferLeitch::SetVideoFormat(int32_t code) {
  CLeitchRenderer* renderer = GetRenderer();
  const int32_t standard = LeitchFormatCodeToStandard(code);
  if (!renderer || standard < 0) return false;
  int32_t running = 0;
  // The board is written only when its standard differs. A failed read counts as different, so the
  // change is still tried.
  if (renderer->GetVideoStandard(&running) < 0 || running != standard)
    if (renderer->SetVideoStandard(standard) < 0) return false;
  // The clip player follows the board's format.
  if (code != GetVideoFormatCode() && HasClipPlugin()) FireKestoEventEx(18, Variant(int32_t(0)));
  // The base class gets the code last, so the comparison above still sees the previous format and
  // the clip player is told only of a real change.
  return CFrameBuffer::SetVideoFormat(code);
}

bool CFrameBufferLeitch::GetOutputGeometry(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t mode) {
  CLeitchRenderer* renderer = GetRenderer();
  int32_t standard = 0;
  if (!renderer || renderer->GetVideoStandard(&standard) < 0) return false;
  // Each output pointer may be null. Every mode other than 1 answers with the line count.
  if (minimum) *minimum = 0;
  if (nominal) *nominal = 0;
  if (maximum) *maximum = mode == 1 ? LeitchSamplesPerLine(standard) : LeitchLinesPerFrame(standard);
  return true;
}

std::string CFrameBufferLeitch::GetSerialNumberText() const {
  std::string text;
  if (CLeitchRenderer* renderer = GetRenderer()) renderer->GetSystemInfoText(&text);
  return text;
}

void CFrameBufferLeitch::SelectClipDevicePort() {
  IMakoClipPlugin* plugin = MakoClipPlugin();
  if (HasClipPlugin() && plugin && plugin->HasClipDevice()) plugin->Clear(m_board);
}

bool CFrameBufferLeitch::SetVideoOptions(uint32_t mask) {
  // The base class takes the mask first, so the test of option 37 below reads the new setting.
  const bool result = CFrameBuffer::SetVideoOptions(mask);
  if (GetVideoOption(37)) {
    InitTranscodeShader(true);
    return result;
  }
  // With nothing built there is nothing to delete; clearing the flag only withdraws a request for
  // the shader.
  if (!m_transcodeProgram && !m_transcodeTexture) {
    m_transcodeWanted.store(false);
    return result;
  }
  bool wasCurrent = false;
  const bool current = GetNonDisplayContext(false) && MakeNonDisplayCurrent(&wasCurrent);
  DeleteOutputTranscode();
  if (current) ReleaseNonDisplayCurrent(wasCurrent);
  return result;
}

bool CFrameBufferLeitch::ShowAdvancedSettings(AdvancedSettingsParent* parent) {
  if (IsPlaying()) {
    AskUser("Cannot configure Advanced Settings while playing to output", "Kesto", MB_OK | MB_ICONWARNING);
    return false;
  }
  ILeitchSettingsDialog* dialog = LeitchSettingsDialog();
  if (!dialog) return false;
  // The dialog edits a copy, so cancelling leaves the delay, the adjustment and the board order as
  // they were. The page's options word is passed by pointer and is edited in place.
  LeitchSettings settings{GetOutputDelay(), GetVerticalAdjust(), dialog->GetReverseAssignment()};
  if (parent) {
    settings.pageOptions = parent->optionBits;
    settings.pageWindow = parent->window;
  }
  if (!dialog->Run(parent ? parent->window : nullptr, &settings)) return false;
  // The delay is clamped to 0 to 7 frames, so 9 becomes 7. The next call erases the board's
  // framestores even when the adjustment has not changed.
  SetOutputDelay(settings.outputDelay);
  SetVerticalAdjust(settings.verticalAdjust);
  dialog->SetReverseAssignment(settings.reverseAssignment);
  return true;
}

// ---- video input ----

void CFrameBufferLeitch::SetVideoInputOption(int32_t option, bool on) {
  CFrameBuffer::SetVideoInputOption(option, on);
  if (option == 0)
    if (CLeitchRenderer* renderer = GetRenderer()) renderer->SetOutputEnable(0, on);
}

// Works in place on count pixels of 4 bytes with the key in the last byte. Pixels must be visited
// in order, because every fourth one depends on the result of the one before.
void ApplyLeitchCaptureAlpha(uint8_t* pixels, size_t count, bool keyed, bool fullRangeKey) {
  if (!keyed) {
    for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
    return;
  }
  uint8_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * 4;
    // Taking the larger value means no colour exceeds its alpha, as premultiplied pixels require.
    // With a brightest colour of 200 and a scaled key of 128 the alpha becomes 200.
    const int brightest = std::max({p[0], p[1], p[2]});
    int key = p[3];
    // True for pixels 3, 7, 11 and so on: for pixel 3 the alpha byte is at offset 15. The value
    // repeated is the finished alpha of the previous pixel, already raised to its brightest
    // colour, and it is not scaled again.
    if ((i * 4 + 3) % 16 == 15) {
      key = previous;
    } else if (!fullRangeKey) {
      // Stretches 16 to 235 over 0 to 255: 16 gives 0, 126 gives 128 and 235 gives 255. Keys
      // outside that range are clamped, so 10 gives 0.
      key = std::clamp(int(std::lround((key - 16) * 1.1643835616438356)), 0, 255);
    }
    p[3] = uint8_t(std::max(brightest, key));
    previous = p[3];
  }
}

bool CFrameBufferLeitch::CaptureStill(int32_t) {
  CLeitchRenderer* renderer = GetRenderer();
  if (!renderer) return false;
  const bool keyed = GetVideoInputOption(3);
  // An unkeyed capture with option 1 on gives 16 + 4 = 20; a keyed one without it gives 0.
  const uint32_t flags = (keyed ? 0u : 16u) | (GetVideoInputOption(1) ? 4u : 0u);
  CLtvPixelBuffer* still = renderer->CaptureInput(flags);
  if (!still || !still->Data()) return false;
  // The alpha is rewritten inside the renderer's own still buffer, so FreezeCapture and
  // GetCapturedFrame later see the corrected key. The captured flag follows only once this is
  // done.
  ApplyLeitchCaptureAlpha(static_cast<uint8_t*>(still->Data()), still->Size() / 4, keyed, GetVideoInputOption(8));
  m_captured.store(true);
  return true;
}

bool CFrameBufferLeitch::FreezeCapture(int32_t) {
  CLeitchRenderer* renderer = GetRenderer();
  if (!renderer || !m_captured.load()) return false;
  return renderer->ShowStill(renderer->GetStillFrame(), true) >= 0;
}

bool CFrameBufferLeitch::ReleaseCapture(int32_t) {
  m_captured.store(false);
  // The result of the clear is ignored: the capture counts as released even when no renderer is
  // there to clear.
  ClearOutput(0);
  return true;
}

uint8_t* CFrameBufferLeitch::GetCapturedFrame() {
  CLeitchRenderer* renderer = GetRenderer();
  if (!renderer || !m_captured.load()) return nullptr;
  CLtvPixelBuffer* still = renderer->GetStillFrame();
  // Points into the renderer's still buffer, without a copy. The caller must not free it, and a
  // later still or capture overwrites it.
  return still ? static_cast<uint8_t*>(still->Data()) : nullptr;
}

bool CFrameBufferLeitch::IsHighDefinition() const {
  CLeitchRenderer* renderer = GetRenderer();
  int32_t standard = 0;
  // Without a board to ask, high definition is assumed.
  if (!renderer || renderer->GetVideoStandard(&standard) < 0) return true;
  return IsLeitchHd(standard);
}

float CFrameBufferLeitch::GetFrameRate() const {
  CLeitchRenderer* renderer = GetRenderer();
  double rate = 0;
  if (!renderer || renderer->GetFrameRate(&rate) < 0) return CFrameBuffer::GetFrameRate();
  return float(rate);
}

bool CFrameBufferLeitch::SetVideoStandard(int32_t standard) {
  // The same standard costs nothing once the picture buffer exists.
  if (standard == GetVideoStandard() && !m_ownPixels.empty()) return true;
  if (!IsStandardSupported(standard)) return false;
  try {
    SIZE size{};
    if (GetVideoStandardSize(standard, &size)) {
      if (IsPlaying()) return false;
      // The rings are released before the new size is stored, because their frames were made for
      // the old one. The off-screen context is then acquired again for the new standard, but only
      // if one existed.
      ReleasePlaybackResources();
      StoreVideoStandard(standard, size.cx, size.cy);
      if (GetNonDisplayContext(false)) AcquireNonDisplayContext(standard, true);
    }
    m_ownPixels.assign(size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4, 0);
    return true;
  } catch (...) {
    // A change that failed half-way is reported as failed.
    return false;
  }
}

bool CFrameBufferLeitch::SetVideoOption(int32_t code, int32_t value) {
  // The base class's own result is dropped; the answer comes from the cases below. Options 2 and 3
  // answer true even without a renderer.
  CFrameBuffer::SetVideoOption(code, value);
  CLeitchRenderer* renderer = GetRenderer();
  switch (code) {
    case 2:
    case 3:
      // The clip player is told when the video-in layer changes.
      if (renderer && renderer->SetMixEffect(code == 3) >= 0 && HasClipPlugin()) FireKestoEventEx(17, Variant(int32_t(0)));
      return true;
    case 6:
    case 7: {
      // Option 6 sends 17 in the first word and option 7 sends 0; the value argument plays no
      // part.
      const uint32_t record[2] = {code == 6 ? 17u : 0u, 0u};
      return renderer && renderer->SetAncPassThrough(record) >= 0;
    }
    case 17:
    case 18: {
      // The whole genlock record is read, one word is changed and the record is written back, so
      // the other five words keep the board's values. Option 17 with value 3 sets word 5 to 3;
      // option 18 would set word 4.
      uint32_t record[6] = {};
      if (!renderer || renderer->GetGenlock(record) < 0) return false;
      record[code == 17 ? 5 : 4] = uint32_t(value);
      return renderer->SetGenlock(record) >= 0;
    }
    default:
      return false;
  }
}

bool CFrameBufferLeitch::GetGenlockSource(int32_t* source) { return GetLeitchGenlockSource(m_board, source); }

bool CFrameBufferLeitch::SetGenlockSource(int32_t source) { return SetLeitchGenlockSource(m_board, source); }

bool CFrameBufferLeitch::SupportsAncillaryData() const {
  return GetRenderer() != nullptr && HasAncPassThrough();
}

bool CFrameBufferLeitch::SupportsVideoInput() const {
  CLeitchRenderer* renderer = GetRenderer();
  return renderer && renderer->GetVideoInputCount() != 0;
}

bool CFrameBufferLeitch::SupportsKeyInput() const {
  CLeitchRenderer* renderer = GetRenderer();
  // A key needs a second input beside the picture: a board with one input supports video input but
  // no key input.
  return renderer && renderer->GetVideoInputCount() > 1;
}

std::string CFrameBufferLeitch::GetCaptionSuffix() const {
  CLeitchRenderer* renderer = GetRenderer();
  if (!renderer) return {};
  // Channels count from 0, so channel 0 reads "Graphics 1". The leading space separates the text
  // from the caption it follows.
  return " Graphics " + std::to_string(renderer->GetGraphicsChannel() + 1);
}

void CFrameBufferLeitch::SetVerticalAdjust(int32_t lines) {
  if (CLeitchRenderer* renderer = GetRenderer()) renderer->EraseAllFramestores();
  SetBaseVerticalAdjust(lines);
}

// ---- contexts ----

void CFrameBufferLeitch::ReleasePackBuffer() {
  if (!CPixelBuffer::PixelBufferObjectsSupported()) return;
  CPBufferContext* context = GetNonDisplayContext(false);
  if (!context) return;
  bool wasCurrent = false;
  if (!MakeNonDisplayCurrent(&wasCurrent)) return;
  CGL* gl = GL(kPBufferDevice);
  // The unmap acts on the buffer bound to the pack target, so it has to come before the unbinding.
  gl->UnmapBuffer(0x88EB);
  gl->BindBuffer(0x88EB, 0);
  // Unmapping a buffer that is not mapped raises a GL error; draining it here keeps later checks
  // from finding it. The limit of 10 prevents an endless loop if GetError keeps reporting errors.
  for (int i = 0; i < 10 && gl->GetError() != GL_NO_ERROR; ++i) {
  }
  ReleaseNonDisplayCurrent(wasCurrent);
}

bool CFrameBufferLeitch::IsOptionSet(int option) const {
  // The play thread renders in a context of its own, where the renderer's GL pack buffers do not
  // exist: the channel always gives the renderer host-memory slots.
  // Frames come as type 17 only while the transcode shader is ready; otherwise as plain pixels.
  if (option == 37) return GetVideoOption(option) && m_transcodeReady.load();
  return option == 38 || GetVideoOption(option);
}

void CFrameBufferLeitch::TurnOver(uint8_t* pixels) {
  // GL reads the picture bottom line first; the board's framestores start with the top line.
  const int32_t width = GetOutputWidth(), height = GetOutputHeight();
  if (!pixels || width <= 0 || height <= 1) return;
  const size_t row = size_t(width) * 4;
  // The spare row is a member, so its memory is reused from frame to frame. Two threads must
  // therefore not turn pictures over on the same channel at once.
  m_rowSwap.resize(row);
  // Swaps rows from the outside in. With 1080 lines that is 540 swaps, from rows 0 and 1079 to
  // rows 539 and 540; with an odd height the middle row stays in place.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::memcpy(m_rowSwap.data(), pixels + size_t(top) * row, row);
    std::memcpy(pixels + size_t(top) * row, pixels + size_t(bottom) * row, row);
    std::memcpy(pixels + size_t(bottom) * row, m_rowSwap.data(), row);
  }
}

int32_t CFrameBufferLeitch::RenderFlags(bool packBuffer) const {
  // Standard 0 adds 2 and a pack buffer adds 1. The calls here pass false, so they get 2 or 0.
  return (GetVideoStandard() == 0 ? 2 : 0) | (packBuffer ? 1 : 0);
}

// ---- playback ----

bool CFrameBufferLeitch::ClearOutput(uint32_t option) {
  Erase();
  SetOutputCleared(true);
  CLeitchRenderer* renderer = GetRenderer();
  // The channel's own picture is already erased and marked cleared at this point, so false means
  // only that the board was not cleared.
  if (!renderer || renderer->EraseFramestore(nullptr) < 0) return false;
  CFrameBuffer::ClearOutput(option);
  return true;
}

bool CFrameBufferLeitch::StartBoardPlayback(int32_t) {
  if (!HasStatusText() && GetPendingClip()) PlayPendingClip(false, -1);
  CLeitchRenderer* renderer = GetRenderer();
  return renderer && renderer->SignalStart() >= 0;
}

// Fills one slot of the renderer's input ring and submits it. The two answers differ: the return
// value tells whether the picture was finished, while gotSlot tells whether a slot was available.
// Once a slot is taken the code runs on to SubmitFrame even when the picture is unfinished, so the
// slot goes back to the renderer.
bool CFrameBufferLeitch::RenderIntoSlot(int32_t frame, bool progressive, const std::vector<CSceneElements*>* scenes,
                                        bool queued, bool* gotSlot) {
  if (gotSlot) *gotSlot = false;
  CLeitchRenderer* renderer = GetRenderer();
  if (!renderer) return false;
  CLtvPixelBuffer* buffer = renderer->AcquireInputFrame();
  if (!buffer || !buffer->Data()) return false;
  if (gotSlot) *gotSlot = true;
  SetFieldMode(progressive ? 0 : 3);
  SetFieldOutput(!progressive);
  m_renderingMark.store(true);
  const int32_t width = GetOutputWidth(), height = GetOutputHeight();
  const size_t bytes = size_t(std::max(0, width)) * size_t(std::max(0, height)) * 4;
  uint8_t* pixels = static_cast<uint8_t*>(buffer->Data());
  uint8_t finished = 0;
  // Has to precede the render, since the shader runs over the picture before it is read back.
  BeginTranscodeFrame(buffer->PixelType());
  if (queued) {
    buffer->held = CFrameReadback::Held{};  // drawn whole by the queue's render
    bool wasCurrent = false;
    if (MakeNonDisplayCurrent(&wasCurrent)) {
      GL(kPBufferDevice)->Viewport(0, 0, width, height);
      RenderBufferRequest request;
      request.width = width;
      request.height = height;
      request.pixels = pixels;
      request.pixelFormat = kPixelFormatBGRA;
      request.flags = RenderFlags(false);
      RenderToBuffer(request);
      ReleaseNonDisplayCurrent(wasCurrent);
    }
    TurnOver(pixels);
    finished = 1;
  } else {
    // The output side's scenes are preferred; the canvas side stands in when there is no output
    // scene manager.
    CSceneManager* side = GetOutputSceneManager() ? GetOutputSceneManager() : GetCanvasSceneManager();
    const bool fits = side && buffer->Size() >= bytes;
    // This tests the raw option and not IsOptionSet, so with option 37 on but the shader not ready
    // the frame is still read whole.
    if (fits && !GetVideoOption(kLeitchTranscodeOption) && buffer->PixelType() != kLeitchTranscodedType) {
      // Read into the framestore turned over, only what changed since the frame it carried.
      RenderTurnedFrame(*side, pixels, &buffer->held, kPixelFormatBGRA, RenderFlags(false), &finished, scenes);
    } else {
      // Transcoded frames change every pixel after the read (the shader before it): read them whole.
      buffer->held = CFrameReadback::Held{};
      if (fits) RenderFrame(*side, width, height, pixels, kPixelFormatBGRA, RenderFlags(false), &finished, scenes);
      TurnOver(pixels);
    }
  }
  EndTranscodeFrame(pixels);
  m_renderingMark.store(false);
  // The field settings are put back to whole frames, so the next still or preview does not inherit
  // them.
  SetFieldOutput(false);
  SetFieldMode(0);
  // The number must be in place before the submit, after which the renderer's workers may take the
  // buffer.
  buffer->SetFrameNumber(frame);
  // The flag is false only for a direct render that did not finish while no abort was pending.
  renderer->SubmitFrame(buffer, queued || finished != 0 || IsAborted());
  return finished != 0;
}

bool CFrameBufferLeitch::RenderFrameToBoard(int32_t frame, bool progressive,
                                            const std::vector<CSceneElements*>& scenes) {
  return RenderIntoSlot(frame, progressive, &scenes, false, nullptr);
}

bool CFrameBufferLeitch::EndBoardPlayback(int32_t, bool wait, bool) {
  if (CLeitchRenderer* renderer = GetRenderer()) {
    renderer->QueueEndOfStream();
    // The abort comes before the wait, which has no time limit, so an aborted run is told to stop
    // before this thread blocks on it.
    if (IsAborted()) AbortBoardOutput();
    if (wait) renderer->WaitUntilIdle(INFINITE);
  }
  ReleasePackBuffer();
  return true;
}

bool CFrameBufferLeitch::TakeWithEffect(bool prepareOnly, int32_t, int32_t) {
  // A prepare call changes nothing; it only tells whether a renderer exists.
  if (prepareOnly) return GetRenderer() != nullptr;
  if (TransferIfNeeded()) return true;
  if (IsPlaying()) return false;
  m_queueDepth.store(1);
  m_captured.store(false);
  // DownloadAnimation answers false even when the still was shown, so from here the result is
  // false. True can come only from the prepare call or the transfer above.
  const bool shown = DownloadAnimation(nullptr, nullptr);
  PlayTextAnimations();
  return shown;
}

bool CFrameBufferLeitch::DownloadAnimation(CSceneElements*, const uint8_t* pixels) {
  if (IsPlaying() || IsBusy()) return false;
  m_captured.store(false);
  CLeitchRenderer* renderer = GetRenderer();
  bool wasCurrent = false;
  if (!renderer || !MakeNonDisplayCurrent(&wasCurrent)) return false;
  // Must run before the still's type is chosen, because IsOptionSet(37) depends on the shader
  // being ready.
  PrepareTranscodeIfAsked();
  CLtvPixelBuffer* still = renderer->GetStillFrame();
  // The still planes follow the transcode: type 17 only while the shader is ready.
  const uint32_t stillType = GetVideoStandard() >= 2 && IsOptionSet(37) ? 17u : 0u;
  // Configuring may replace the still buffer, so the pointer is fetched again. If it fails, the
  // old buffer is used with its old type, which is why the transcode below asks the buffer for its
  // type.
  if (still && still->PixelType() != stillType && renderer->Configure(LeitchConfig{kLeitchStill, 1, 0}) >= 0)
    still = renderer->GetStillFrame();
  if (still && still->Data()) {
    const int32_t width = GetOutputWidth(), height = GetOutputHeight();
    GL(kPBufferDevice)->Viewport(0, 0, width, height);
    if (CSceneGraph* graph = GetSceneGraph()) {
      RefreshSceneBlendMode(graph);
      PrepareSceneGraph(graph);
    }
    SetFieldMode(0);
    BeginTranscodeFrame(still->PixelType());
    if (pixels) {
      // Pixels from the caller must supply still->Size() bytes with the top line first, since they
      // are copied without being turned over.
      std::memcpy(still->Data(), pixels, still->Size());
    } else {
      RenderBufferRequest request;
      request.width = width;
      request.height = height;
      request.pixels = static_cast<uint8_t*>(still->Data());
      request.pixelFormat = kPixelFormatBGRA;
      RenderToBuffer(request);
      TurnOver(static_cast<uint8_t*>(still->Data()));
    }
    EndTranscodeFrame(static_cast<uint8_t*>(still->Data()));
    SetFieldOutput(false);
    ReportStreamError(0);
    renderer->ShowStill(still, true);
  }
  ReleaseNonDisplayCurrent(wasCurrent);
  return false;
}

bool CFrameBufferLeitch::CueOrPlay(bool prompt, int32_t, int32_t) { return CueOrPlayOnBoard(*this, prompt); }

void CFrameBufferLeitch::StopPlayback(bool) { StopBoardChannelPlayback(*this); }

uint8_t* CFrameBufferLeitch::GetOutgoingFrame(uint8_t* pixels) {
  CLeitchRenderer* renderer = GetRenderer();
  CLtvPixelBuffer* store = renderer ? renderer->GetLastFrame(false) : nullptr;
  if (!store || !store->Data()) return nullptr;
  // Without a buffer the caller gets a pointer into the renderer's frame. A buffer passed in must
  // hold the whole frame, as its size is not checked.
  if (!pixels) return static_cast<uint8_t*>(store->Data());
  std::memcpy(pixels, store->Data(), store->Size());
  return pixels;
}

bool CFrameBufferLeitch::AbortBoardOutput() {
  CLeitchRenderer* renderer = GetRenderer();
  return renderer && renderer->SetStop(true) >= 0;
}

void CFrameBufferLeitch::SetAbort(bool on) {
  // Both flags are needed: the channel's own is what IsAborted reads, and the renderer keeps one
  // for its workers.
  CFrameBuffer::SetAbort(on);
  if (CLeitchRenderer* renderer = GetRenderer()) renderer->SetAbort(on);
}

void CFrameBufferLeitch::ReleaseNonDisplayContext() {
  // GL objects can only be deleted while their context is current, so the rings and the transcode
  // go before the base class releases it. This step is skipped during a play, which is still using
  // them.
  if (GetNonDisplayContext(false) && !IsPlaying()) {
    bool wasCurrent = false;
    if (MakeNonDisplayCurrent(&wasCurrent)) {
      if (CLeitchRenderer* renderer = GetRenderer()) renderer->ReleaseRings();
      DeleteOutputTranscode();
      ReleaseNonDisplayCurrent(wasCurrent);
    }
  }
  CFrameBuffer::ReleaseNonDisplayContext();
}

bool CFrameBufferLeitch::ReleasePlaybackResources() {
  LoopTable().clear();
  PauseTable().clear();
  CLeitchRenderer* renderer = GetRenderer();
  // The loop and pause tables are emptied even without a renderer, though the answer is then
  // false.
  return renderer && renderer->ReleaseRings() >= 0;
}

bool CFrameBufferLeitch::HasPendingPlayData() const {
  // The table accessors are not const; the cast only reads through them.
  auto* self = const_cast<CFrameBufferLeitch*>(this);
  CLeitchRenderer* renderer = GetRenderer();
  return !self->LoopTable().empty() || !self->PauseTable().empty() || (renderer && renderer->InputRing());
}

int32_t CFrameBufferLeitch::GetMinPreloadFrames() const {
  return HasFramePlugin() ? kMinPreloadWithFramePlugin : kMinPreload;
}

bool CFrameBufferLeitch::PrepareFrameQueue(int32_t frames) {
  // A request for 2 frames becomes 4, or 8 with the frame plug-in, and 500 becomes 300.
  const int32_t depth = std::clamp(frames, GetMinPreloadFrames(), GetMaxPreloadFrames());
  m_queueDepth.store(depth);
  CLeitchRenderer* renderer = GetRenderer();
  if (!renderer) return false;
  bool wasCurrent = false;
  const bool current = MakeNonDisplayCurrent(&wasCurrent);
  // The shader is prepared before the ring is configured, so its readiness is settled when the
  // slots are set up. Without a current context the ring is configured all the same.
  if (current) PrepareTranscodeIfAsked();
  const int32_t status = renderer->Configure(LeitchConfig{kLeitchPlayout, uint32_t(depth), 0});
  if (current) ReleaseNonDisplayCurrent(wasCurrent);
  return status >= 0;
}

// The channel counts as playing only while this one frame renders. The result says whether a slot
// was free, so a caller filling the queue can tell when to stop.
bool CFrameBufferLeitch::ShowQueuedFrame(int32_t frame, bool oneFrame) {
  SetPlayFrame(frame);
  SetPlaying(true);
  bool shown = false;
  RenderIntoSlot(frame, oneFrame, nullptr, true, &shown);
  SetPlaying(false);
  return shown;
}

}  // namespace kesto
