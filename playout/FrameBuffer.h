#pragma once
// One output channel "FB%d": its canvas and output scene managers, the contexts it renders through,
// its status text, video options, board settings and the virtual contract that the board back-ends
// override. The base class is the channel of the Obel board and of a channel without a board.
//
// Threads: the user-interface thread calls almost everything; the output play thread, the workers and
// the transport call the play, status, frame and event operations. Flags polled across threads are
// atomics, the status text is read and written under the status lock.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "platform/Wgl.h"
#include "platform/WinTypes.h"
#include "playout/BoardTake.h"
#include "playout/ChannelHooks.h"
#include "playout/FBPlayThread.h"
#include "playout/FrameReadback.h"
#include "playout/FrameBufferMgrHooks.h"
#include "playout/SceneChannel.h"
#include "playout/ViewRegion.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

class CPBufferContext;
class CDib;
class CQuonGLContext;
class IBoardFieldAnimation;
class CGLContext;
class CGL;
class CPrecisionTimer;

namespace kesto {

class CSceneManager;
class CSceneElements;
class CSceneGraph;
class CNode;
struct CTurnedReads;

// One pause of the current animation.
struct PAUSETABLE {
  // 2 delay, 3 wait for GPI input, 4 no pause on a board (the canvas's preview play holds there),
  // 5 pulse a GPI output without waiting, any other kind: wait for a key press.
  int32_t kind = 0;
  int32_t value = 0;  // kind 2: frames; kinds 3 and 5: GPI number; else 0
  int32_t frame = 0;  // from the scene start
  uint8_t typeOn = 0;  // 1: the pause of a soft type-on text window
};

// One loop of the current animation.
struct loopstruct {
  int32_t count = -1;  // passes through the loop; -1: endless
  int32_t firstFrame = 0;
  int32_t lastFrame = 0;
};

// Board kinds, tested as masks: a back-end reports exactly one bit.
enum BoardKind : int32_t {
  kBoardKindBase = 1,
  kBoardKindAja = 4,
  kBoardKindTarq = 8,
  kBoardKindDVI = 16,
  kBoardKindLeitch = 32,
};

// Pixel formats of reads.
constexpr int32_t kPixelFormatRGBA = 6408;
constexpr int32_t kPixelFormatBGRA = 32993;

// One request of RenderToBuffer.
struct RenderBufferRequest {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;  // none: GetReadbackBuffer is asked
  int32_t pixelFormat = kPixelFormatBGRA;
  int32_t flags = 0;  // bit 0: read and flush even without buffer; bit 1: second field first
  const int32_t* origin = nullptr;    // x, y; none: 0, 0
  const int32_t* readSize = nullptr;  // width, height; none: the full size
  uint8_t* result = nullptr;          // left for the caller
  int32_t forceViewport = 0;
};

// The settings of one output position of a board configuration record.
struct BoardOutputSettings {
  int32_t videoFormat = -1;
  int32_t settings[5] = {};  // each 1 = on: options 0/1, 2/3, 19/20, 9/8, 6/7
  int32_t option18 = 0;
  int16_t option17 = 0;
  int8_t boardWordB = 0;
  int32_t option25 = 0;
  int32_t genlockSource = 0;
  int32_t option23Setting = 0;  // 1: option 23, else 24
  int32_t option23Value = 0;
  uint32_t optionMask = 0;
};
struct BoardConfigRecord {
  uint8_t version = 0;
  BoardOutputSettings outputs[4];
};

class COutputPlayThread;
class ICutTransitions;
class CGpiPin;

// The channel's map of timed events, stretched when a running play is extended.
class ITimedEvents {
public:
  virtual ~ITimedEvents() = default;
  // Entries after the pivot move to pivot + (frame - pivot) * speed.
  virtual void Rescale(int32_t pivot, double speed) = 0;
};

// The page that opens a channel's advanced settings: its window and the selected board's output options
// word (bit n is output option 26 + n), which the dialog may edit in place.
struct AdvancedSettingsParent {
  void* window = nullptr;
  uint32_t* optionBits = nullptr;
};

class CFrameBuffer : public ISceneChannel {
public:
  // The creation function: a channel without manager.
  static std::unique_ptr<CFrameBuffer> CreateObject();
  explicit CFrameBuffer(IChannelManager* manager);
  virtual ~CFrameBuffer();
  CFrameBuffer(const CFrameBuffer&) = delete;
  CFrameBuffer& operator=(const CFrameBuffer&) = delete;

  // ---- board contract (virtual, overridden by the back-ends) ----
  virtual bool InitBoard(int32_t count, const int32_t* devices, bool takeOver);
  virtual void ShutdownBoard();
  virtual bool MakeCurrentChannel(bool notify);
  virtual bool IsManagerFlagged() { return false; }
  virtual bool IsCurrentChannel() const;
  virtual bool ConfigureBoard() { return false; }
  virtual int32_t GetBoardKind() const { return kBoardKindBase; }
  virtual bool SwapBoardWith(int32_t kindMask, CFrameBuffer* other);
  virtual int32_t GetBoardCapabilities() { return 0; }
  virtual bool GetBoardVersionText(std::string* text);
  virtual bool GetOutputGeometry(int32_t* a, int32_t* b, int32_t* c, int32_t mode);
  virtual bool InitTranscodeShader(bool force);
  virtual bool TranscodeOutputFrame() { return false; }
  // Reads the frame the play thread rendered into the pixels (bottom row first). The base waits for
  // the device and reads at once; a back-end may start the read here and take the pixels later.
  virtual void ReadOutputFrame(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels);
  // A back-end whose reads keep the lines of one field (ReadOutputField) has each field of an
  // interlaced frame drawn over the whole surface and read on its own: no field stencil is drawn,
  // and the frame is the same byte for byte. Every back-end does, unless it reads its frames some
  // other way.
  virtual bool ReadsOutputFields() const { return true; }
  // Such a back-end has each field drawn into the lower half of the surface, its lines one under
  // the other (half the pixels to fill), unless it answers false here.
  virtual bool DrawsFieldsAtHalfHeight() const { return true; }
  // A back-end may keep a target of one field's rows for those fields: its clears and the driver's
  // passes then cover half the pixels of the surface's. With `on` it binds that target of the
  // field's `lines` (0 or 1), `width` by `rows`, on the calling thread's context (false: the field
  // goes to the surface); without, it gives back the target bound before.
  // A back-end that renders turned frames (RenderTurnedFrame) binds the channel's own field targets.
  virtual bool BindFieldTarget(bool on, int32_t width, int32_t rows, int32_t lines);
  // Reads the lines of one parity (0 the bottom line and every second one above, 1 the others) of
  // the field just drawn into the same lines of the pixels; the base reads them at once. A field
  // drawn at half height holds its lines one under the other from the bottom of the surface.
  virtual void ReadOutputField(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels, int32_t lines,
                               bool halfHeight);
  virtual void SelectClipDevicePort();
  virtual int32_t GetBoardIndex() const { return m_boardIndex; }
  virtual int32_t GetBoardSlot() const { return m_boardSlot; }
  virtual void SetBoardSlot(int32_t slot) { m_boardSlot = slot; }
  virtual bool GetBoardId(std::string* id);
  virtual bool GetBoardTypeText(std::string* text);
  virtual bool ApplyBoardSettings(const BoardConfigRecord& config);
  virtual bool GetGenlockSource(int32_t* source);
  virtual bool SetGenlockSource(int32_t source);
  virtual bool GetVideoFormat(int32_t* code);
  virtual bool SetVideoFormat(int32_t code);
  virtual int32_t GetGenlockSourceMask() { return 0; }
  virtual bool IsInterlaced() const;
  virtual bool IsHighDefinition() const;
  virtual bool SupportsStandardDefinition() const;
  virtual bool IsExternalBoard() const;
  virtual bool IsBoardBackEnd() const;
  virtual bool TestOptionBits(uint32_t mask) const { return (m_videoOptions.load() & mask) == mask; }
  virtual bool SetOptionBits(uint32_t mask, bool on);
  virtual bool GetVideoOption(int32_t code) const;
  virtual bool SetVideoOption(int32_t code, int32_t value);
  virtual bool SetVideoOptions(uint32_t mask);
  virtual bool GetBoardStatusText(std::string* text);
  virtual bool RenderScene(int32_t displayList, CSceneElements* scene);
  virtual bool GoToFrame(int32_t frame);
  virtual bool ReportStreamError(int32_t code);
  // The board repeated a frame or showed it late: a stream error at the frame (true when reported).
  bool OnFrameLate(int32_t frame) { return ReportStreamError(frame); }
  virtual bool ClearOutput(uint32_t option) {
    (void)option;
    return true;
  }
  virtual void Erase();
  virtual bool StartBoardPlayback(int32_t param);
  virtual bool RenderFrameToBoard(int32_t frame, bool progressive);
  // The play thread's frame: the given scenes of the output side, in GetScenes order. True when the
  // scenes have finished. The base has no board and answers false.
  virtual bool RenderFrameToBoard(int32_t frame, bool progressive, const std::vector<CSceneElements*>& scenes);
  virtual bool EndBoardPlayback(int32_t frame, bool wait, bool aborted);
  virtual bool TransferToOutput();
  virtual bool TakeWithEffect(bool prepareOnly, int32_t effect, int32_t frame);
  virtual bool DownloadAnimation(CSceneElements* record, const uint8_t* pixels);
  virtual bool CueOrPlay(bool prompt, int32_t frame, int32_t value);
  virtual int32_t PlayOnBoard(int32_t value) { (void)value; return 0; }
  virtual int32_t PlayLegacy() { return 0; }
  virtual bool TakeWithCutEffects(void* effects) { (void)effects; return false; }
  // Plays a playlist line through the main frame; the line is the playlist's (opaque here).
  struct PlayLineRequest {
    int32_t number = 0;          // the number the line gives as the message's first parameter
    void* line = nullptr;        // the playlist line
    bool cutNeedsSetup = false;  // the line carries a cut transition not yet set up
  };
  // The block of window message 1141.
  // A block the main frame never handled still sets the event, so a waiting caller is released.
  struct PlayLineBlock {
    PlayLineBlock() = default;
    PlayLineBlock(const PlayLineBlock&) = delete;
    PlayLineBlock& operator=(const PlayLineBlock&) = delete;
    ~PlayLineBlock();
    int32_t zero = 0;
    int32_t channel = 0;
    HANDLE event = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE when none
    void* line = nullptr;
  };
  virtual bool PlayLine(bool synchronous, const PlayLineRequest* line);
  // Sets up the cut transition a playlist line carries (with the channel's context current).
  virtual bool SetupCutEffect(const PlayLineRequest* line) {
    (void)line;
    return false;
  }
  virtual bool Cue(bool prompt, int32_t value);
  virtual void StopPlayback(bool force);
  virtual int32_t Preload(bool markPlaying) { (void)markPlaying; return 0; }
  virtual bool IsPreloaded() const { return m_preloaded.load(); }
  virtual bool IsPreloading() const { return m_preloading.load(); }
  void SetPreloadedFlag(bool on) { m_preloaded.store(on); }
  void SetPreloadingFlag(bool on) { m_preloading.store(on); }
  virtual bool SetPlaying(bool on);
  bool IsPlaying() const override { return m_playing.load(); }
  virtual uint8_t* GetReadbackBuffer(int32_t flags) { (void)flags; return m_readbackBuffer; }
  virtual uint8_t* GetOutgoingFrame(uint8_t* buffer) { (void)buffer; return nullptr; }
  virtual bool SignalBoardAbort() { return false; }
  virtual bool IsBoardInterfaceReady() const { return false; }
  virtual bool WaitBoardReady(DWORD milliseconds) { (void)milliseconds; return true; }
  virtual bool SupportsVideoInput() const { return false; }
  virtual bool SupportsKeyInput() const { return HasBoardContext(); }
  virtual bool SupportsCaptureInput() const { return HasBoardContext(); }
  virtual bool SupportsAncillaryData() const { return false; }
  virtual bool HasAdvancedSettings() const { return false; }
  virtual bool ShowAdvancedSettings(AdvancedSettingsParent* parent) { (void)parent; return false; }
  virtual bool GetBoardSerialNumber(std::string* text) const { (void)text; return false; }
  // The vertical picture adjustment in lines that the advanced settings keep.
  virtual int32_t GetVerticalAdjust() const { return 0; }
  virtual int32_t GetCaptureCount() const { return 1; }
  virtual bool CaptureStill(int32_t index) { (void)index; return false; }
  virtual bool FreezeCapture(int32_t index) { (void)index; return false; }
  virtual bool ReleaseCapture(int32_t index) { (void)index; return false; }
  virtual bool IsFeatureAvailable(int32_t code) const { (void)code; return false; }
  virtual bool GetBoardFlag(int32_t bit) const;
  virtual void SetBoardFlag(int32_t bit, bool on);
  virtual int32_t GetBoardWordC() const { return m_boardWordC; }
  virtual void SetBoardWordC(int32_t value) { m_boardWordC = value; }
  virtual uint8_t* GetCapturedFrame() { return nullptr; }
  virtual void FreeCapturedFrame(uint8_t* pixels) { (void)pixels; }
  virtual int32_t GetBoardWordA() const { return m_boardWordA; }
  virtual void SetBoardWordA(int32_t value) { m_boardWordA = value; }
  virtual int32_t GetBoardWordB() const { return m_boardWordB; }
  virtual bool SetBoardWordB(int32_t value) {
    m_boardWordB = value;
    return true;
  }
  virtual int32_t GetSwitcherDelay() const;
  virtual std::string GetCaption();
  virtual std::string GetDeviceText() const { return {}; }
  virtual std::string GetChannelLabel() const;
  virtual std::string GetCaptionSuffix() const { return {}; }
  virtual void SetAbort(bool on);
  virtual bool IsAborted() const;
  virtual void SetOutputCleared(bool on) { m_outputCleared.store(on); }
  virtual bool IsOutputCleared() const { return m_outputCleared.load(); }
  virtual void SetContinue(bool on);
  virtual bool IsContinueRequested() const { return false; }
  virtual bool ReleaseKeyPause(int32_t type);
  // Kind 2: the pending end triggers of the scenes of both scene managers fire; true when one did.
  virtual bool FireEndTriggers(int32_t kind);
  virtual void SetStopRequest(bool on) { m_stopRequest.store(on); }
  virtual bool IsStopRequested() const { return m_stopRequest.load(); }
  // The manager's rate; 29.97 without manager.
  virtual float GetFrameRate() const;
  virtual bool HasPostedStatus() const;
  virtual void SetFieldOutput(bool on) { m_fieldOutput.store(on); }
  virtual bool IsFieldOutput() const { return m_fieldOutput.load(); }
  virtual void ReleaseNonDisplayContext();
  virtual bool ReleaseBoardBuffers() { return false; }
  virtual bool HasPendingPlayData() const { return false; }
  virtual bool SetVideoStandard(int32_t standard);
  virtual bool IsStandardSupported(int32_t standard) const { (void)standard; return false; }
  virtual int32_t GetMaxPreloadFrames() const { return 0; }
  virtual int32_t GetMinPreloadFrames() const { return 0; }
  virtual int32_t GetOutputHeight() const { return m_outputHeight; }
  virtual int32_t GetOutputWidth() const { return m_outputWidth; }
  // A channel with a board context plays its cut takes frame by frame without preloading.
  virtual bool BeginPreload(int32_t frames) { (void)frames; return HasBoardContext(); }
  virtual bool PreloadFrame(int32_t frame, bool progressive);
  virtual int32_t GetBoardStatusCode(int32_t arg) const { (void)arg; return 0; }
  virtual int32_t GetBoardErrorCode(int32_t arg) const { (void)arg; return 0; }
  virtual void OnBoardIdle() {}
  virtual void SetPauseHold(bool on) { (void)on; }

  // ---- scenes and the document ----
  CSceneElements* GetCurrentScene() const;
  CSceneGraph* GetSceneGraph() const;
  CSceneElements* GetActiveScene() const;
  CSceneElements* GetOutputActiveScene() const;
  CSceneElements* FindSceneByIndex(int32_t serial) const;
  CSceneElements* FindSceneByName(const std::string& name) const;
  CSceneElements* FindSceneByMessage(const std::string& message) const;
  CSceneElements* FindSceneByDescription(const std::string& text) const;
  bool OwnsScene(const CSceneElements* scene) const;
  void ListScenes(std::vector<CSceneElements*>* list, bool outputSide) const;
  bool SetCurrentSceneOn(CSceneElements* scene, bool outputSide);
  void PutSceneOnCanvas(CSceneElements* scene, const std::string& path, bool replace);
  void ReaddSceneToCanvas(CSceneElements* scene);
  bool CreateNewScene(bool applyToDocument, const std::string* name, bool nameDocument);
  CSceneGraph* CreateSceneForNewDocument();
  bool ActivateScene(bool load);
  bool PrepareNewScene(int32_t flags);
  bool CloseScene(int32_t flags, CSceneElements* scene = nullptr);
  void SelectSceneInTree(CSceneElements* scene);
  void NotifySceneChanged(CSceneElements* scene) override;
  std::string GetCurrentMessageName() const;
  // The message name of the scene on the output side (the one taken last), or the current one without.
  std::string GetOutputMessageName() const;
  // The message name of a scene name: after the last backslash, before ".kst", digits without
  // their leading zeros.
  static std::string MessageNameOf(const std::string& sceneName);
  std::string GetSceneName(const CSceneElements* scene = nullptr) const;
  std::string GetSceneBaseName(const CSceneElements* scene = nullptr) const;
  void SetSceneBaseName(const std::string& text, CSceneElements* scene = nullptr);
  void ClearSceneBaseName(CSceneElements* scene = nullptr);
  void SetSceneLabel(const std::string& text, CSceneElements* scene = nullptr);
  std::string GetSceneLabel(const CSceneElements* scene = nullptr) const;
  IChannelDocument* GetChannelDocument() const;
  // ---- a board take's squeezeback ----
  // The squeezeback manager of the channel's document; none without document.
  ISqueezeBackMgr* GetSqueezeBackMgr() const;
  // Before a board take starts: with a squeezer there, the live squeeze is held (active 0) and the
  // manager returned for the two calls below; else none.
  ISqueezeBackMgr* HoldSqueezeForTake();
  // Once the board animation is ready: active again, and the effect of the current frame sent.
  static void SendHeldSqueeze(ISqueezeBackMgr* held);
  // The take starts the squeeze at the board's timecode word, or at once with -1 (no effect parameters).
  static bool StartHeldSqueeze(ISqueezeBackMgr* held, int32_t timecode);
  IChannelMainFrame* GetChannelMainFrame() const;
  IChannelView* GetCanvasViewWindow() const;
  IChannelView* GetView() const { return m_view.load(); }
  bool ReadMessageIntoChannel(const std::string& name, bool keepFrame, bool notify);
  bool ReadMessageAsFullPage(const std::string& name, bool keepFrame, bool notify);
  // ---- the scene as one picture ----
  // The node that holds the picture.
  static constexpr const char* kFlattenedImageName = "Flattened Image";
  // Renders the current scene at the current frame and replaces its elements by one 2D image element
  // holding the picture, over the scene's length; true on success.
  bool FlattenSceneToImage();
  // Reads the named message on the channel (made the current channel) and, when read, flattens it.
  // A non-zero option keeps the current frame; otherwise the picture is taken at the scene's end.
  bool LoadMessageAsImage(const std::string& name, uint8_t option, bool notify);
  // The node made by FlattenSceneToImage, or none.
  CNode* GetFlattenedImageNode() const;
  bool SwapScenesWith(CFrameBuffer* other);
  bool Close();
  CSceneManager* GetCanvasSceneManager() const { return m_canvasManager.get(); }
  CSceneManager* GetOutputSceneManager() const { return m_outputManager.get(); }
  IChannelManager* GetManager() const { return m_manager; }

  // ---- numbers and kinds ----
  int32_t GetNumber() const { return m_number.load(); }
  void SetNumber(int32_t number);
  // The rules of IsHighDefinition and SupportsStandardDefinition for a kind without a channel; the
  // document is the active scene document (none: no document).
  static bool IsHighDefinitionKind(int32_t kind, int32_t boardIndex, const IChannelDocument* document);
  static bool SupportsStandardDefinitionKind(int32_t kind, const IChannelDocument* document);
  bool IsProgressive() const;
  int32_t GetVideoStandard() const { return m_videoStandard; }
  int32_t GetVideoFormatCode() const { return m_videoFormat; }
  uint32_t GetVideoOptionBits() const { return m_videoOptions.load(); }

  // ---- views ----
  void AttachView(IChannelView* view);
  bool CreateView(IChannelView* created);
  bool DetachView();

  // ---- status ----
  void SetStatusText(const std::string& text);
  std::string GetStatusText();
  bool HasStatusText() const;
  bool ReportStatusChange(const std::string& text);
  void ShowStatusText(const std::string& text);
  void PostStatusText(const std::string& text) override;
  std::string GetPostedStatus() const;

  // ---- frames ----
  void SetCurrentFrame(int32_t frame, bool updateTransport);
  void SetPlayFrame(int32_t frame) { m_playFrame.store(frame); }
  void SetFieldMode(int32_t mode) { m_fieldMode.store(mode); }
  void SetFrameOrPlayFrame(int32_t frame, bool playFrame);
  int32_t GetPlayFrame() const { return m_playFrame.load(); }
  int32_t GetEndFrame() const { return m_endFrame.load(); }
  void SetEndFrame(int32_t frame) { m_endFrame.store(frame); }
  int32_t GetPlayEndFrame() const { return m_playEndFrame.load(); }
  void SetPlayEndFrame(int32_t frame) { m_playEndFrame.store(frame); }
  int32_t GetCurrentFrame() const { return m_currentFrame.load(); }
  int32_t GetFieldMode() const { return m_fieldMode.load(); }
  int32_t GetDisplayFrame() const;
  int32_t GetDisplayEndFrame() const;
  void SetTransportFrame(int32_t frame, bool step);
  int32_t GetTransportFrame() const;
  int32_t WaitTransportFrame(DWORD milliseconds);
  void SetTransportFollow(bool on) { m_transportFollow.store(on); }
  IChannelTransport* GetTransport() const { return m_transport.get(); }
  // The transport operations; false without transport (and, but for the first three, without a
  // running timer).
  virtual bool TransportGoTo(int32_t frame);
  // Starts the transport's timer at the current scene's frame period with a pause countdown.
  virtual bool TransportStart(int32_t delay);
  virtual bool TransportStop();
  // A count queues a pause of that many frames at the frame; 0 clears the countdown.
  virtual bool TransportPause(int32_t frame, int32_t count);
  virtual bool TransportClearPause();
  virtual bool TransportStep();

  // ---- flags and events ----
  bool GetPromptToPlay() const override { return m_promptToPlay.load(); }
  void SetPromptToPlay(bool on) override { m_promptToPlay.store(on); }
  bool IsPreviewPlaying() const override { return m_previewPlaying.load(); }
  void SetPreviewPlaying(bool on) { m_previewPlaying.store(on); }
  bool HasBoardContext() const { return m_boardContext != nullptr; }
  CQuonGLContext* GetBoardContext() const { return m_boardContext.get(); }
  bool IsAntialiasActive() const { return m_antialiasActive; }
  void SetAntialias(bool active, int32_t index) {
    m_antialiasActive = active;
    m_antialiasIndex = index;
  }
  int32_t GetAntialiasIndex() const { return m_antialiasIndex; }
  bool IsCueing() const { return m_cueing.load(); }
  void SetCueing(bool on) { m_cueing.store(on); }
  bool IsHeldByView() const { return m_heldByView.load(); }
  bool IsLoopMode() const { return m_loop.load(); }
  bool IsHeld() const { return m_heldByView.load() || m_heldMirror.load(); }
  void SetHeldByView(bool on) {
    m_heldByView.store(on);
    m_heldMirror.store(on);
  }
  void SetHeld(bool on) { SetHeldByView(on); }
  bool IsResume() const { return m_resume.load(); }
  void SetResume(bool on) { m_resume.store(on); }
  void SetLoopMode(bool on) { m_loop.store(on); }
  // The take flag: a take that came while the channel played (the playlist's Take sets it). While the
  // channel draws a field (its field mode is not 0) it is neither read nor changed.
  bool IsTakePending() const { return m_fieldMode.load() == 0 && m_takePending.load() != 0; }
  void SetTakePending(bool on) {
    if (m_fieldMode.load() == 0) m_takePending.exchange(on ? 1 : 0);
  }
  bool IsOutputSwapped() const { return m_outputSwapped.load(); }
  void SetOutputSwapped(bool on) override { m_outputSwapped.store(on); }
  bool IsExpressTake() const { return m_expressTake.load(); }
  void SetExpressTake(bool on) { m_expressTake.store(on); }
  bool IsFullPagePending() const { return m_fullPagePending.load(); }
  void SetFullPagePending(bool on) { m_fullPagePending.store(on); }
  bool IsRenderingToBuffer() const { return m_renderingToBuffer.load(); }
  // Also while a cut take plays on the board: its play thread hands the cut-out over after the take
  // itself has ended.
  bool IsCutTake() const { return m_cutTake.load() || m_boardCutPlaying.load(); }
  bool IsBoardCutPlaying() const { return m_boardCutPlaying.load(); }
  void SetCutTake(bool on) { m_cutTake.store(on); }
  void SetPlayingEvents(bool signalled, bool includeCanvas);
  HANDLE GetPlayingEvent() const { return m_playingEvent; }
  HANDLE GetAsyncStopEvent() const { return m_asyncStopEvent; }
  HANDLE GetExtensionEvent() const { return m_extensionEvent; }
  int32_t GetReadbackPixelFormat() const { return m_readbackPixelFormat; }
  void SetReadbackPixelFormat(int32_t format) { m_readbackPixelFormat = format; }
  void SetReadbackBuffer(uint8_t* buffer) { m_readbackBuffer = buffer; }
  std::vector<PAUSETABLE>& PauseTable() { return m_pauseTable; }
  std::vector<loopstruct>& LoopTable() { return m_loopTable; }
  double GetPlaySpeed() const { return m_playSpeed.load(); }

  // ---- small operations ----
  CNode* GetFullPageNode() const;
  intptr_t GetLastUndoValue() const;
  void SetMultiEffectTake(bool on);
  bool IsMultiEffectTake() const { return m_multiEffectTake.load(); }
  int32_t GetContextBufferIndex() const { return m_contextBufferIndex; }

  // ---- clocks ----
  void AttachClockManager(std::unique_ptr<IClockManager> manager);
  IClockManager* GetClockManager() const { return m_clockManager.get(); }
  bool WakeClocks();
  // A zero-terminated list of command codes (1 lock, 2 unlock, 4 stop/wake with the first/last,
  // 8/16 hold on/off, 32/64 refresh the dialog, 64 rebuilding it).
  bool ClockCommand(const int32_t* commands);

  // ---- contexts ----
  bool UsesObelDevice(int32_t device) const;
  bool SetGLContextActive(bool activate, bool keep);
  CPBufferContext* GetOffscreenContext(int32_t width, int32_t height);
  CPBufferContext* GetAlternateContext(int32_t width, int32_t height);
  CPBufferContext* GetNonDisplayContext(bool create);
  // Makes the non-display context current (made when missing); `wasCurrent` says whether it already was,
  // so that ReleaseNonDisplayCurrent leaves a caller's context as it found it.
  bool MakeNonDisplayCurrent(bool* wasCurrent);
  void ReleaseNonDisplayCurrent(bool wasCurrent);
  bool CreateNonDisplayContext(const SceneRaster& raster, bool recreate);
  bool AcquireNonDisplayContext(int32_t standard, bool recreate);
  bool IsContextValid() const;
  SceneRaster GetOffscreenRaster() const;
  // The board context made again on the same boards, so that it takes the channel's present antialias
  // flag; refused (false) without one, or while the channel is busy or playing. False also when the
  // boards did not open again: the channel is then left without a board context.
  bool RecreateBoardContext();
  // The board context was made with another antialias flag than the channel now holds.
  bool BoardAntialiasDiffers() const;

  // ---- object textures and element snapshots ----
  // Frame-buffer objects are available and the canvas view has its context.
  bool UsesObjectTextureFBO() const;
  // The scene of `source` drawn with only that node listed (its scene's snapshot source set by the
  // caller) into a frame-buffer object in the context current on the thread, or into the channel's
  // off-screen context; a new picture (the caller owns it), or null.
  CDib* SnapshotWithFBO(CNode* source, int32_t kind);
  CDib* SnapshotWithPBuffer(CNode* source, int32_t kind, int32_t flag);
  // The picture handed to the target element's part and layer (the element copies it).
  bool SnapshotToLayer(CNode* source, CNode* target, int32_t part, int32_t layer, bool fbo);

  // ---- rendering ----
  bool RenderSceneToTarget(bool clear, int32_t displayList, CGL* device, CSceneElements* scene);
  void SetupBlendState(bool on, CSceneElements* scene);
  bool IsSceneReady(CSceneGraph* graph) const;
  bool RefreshSceneBlendMode(CSceneGraph* graph);
  bool RenderBackground(CSceneElements* scene);
  bool RenderBackground(CSceneElements* scene, CGL* device);
  // flag 1: stencil value 255 (else 128); flag 2: swap the two line patterns; flag 4: blacken the
  // other field first; flag 8: the state of the field only, over a stencil of zeros and without
  // the drawing of either pattern (the field's lines are kept apart on the read instead).
  void SetupField(int32_t field, int32_t width, int32_t height, int32_t flags);
  // Whether a scene draws nothing through the depth or the stencil buffer: no 3D element, no camera,
  // no two-pass rendering, no mask or key, no object effect.
  static bool DrawsWithoutDepthOrStencil(CSceneGraph& graph);
  // Whether every element of a scene draws through the device, or makes a colour clear the device
  // holds back before it draws by itself (3D characters): the pass may then leave its colour clear
  // to the first drawing, and out under a picture that covers the target opaquely. Depth and stencil
  // are cleared as the scene needs them.
  static bool DefersColourClear(CSceneGraph& graph);
  // The play thread's passes of scenes that need neither buffer: nothing clears them and neither test
  // is on while the scenes draw.
  void SetPassesWithoutDepthOrStencil(bool on) { m_noDepthOrStencil = on; }
  bool PassesWithoutDepthOrStencil() const { return m_noDepthOrStencil; }
  bool RenderToBuffer(const RenderBufferRequest& request);
  bool CopyFrameTo(CFrameBuffer* target);
  // flag 1: clear depth only; 2: do not swap; 4: depth writes during the clear; 8: refresh without
  // the scene overlays.
  bool DrawToWindow(int32_t flags, void* deviceContext);

  // ---- grabs ----
  bool FullPageGrab();

  // ---- rasters ----
  SceneRaster GetSceneRaster(const CSceneElements* scene = nullptr) const;
  bool SetCurrentSceneRaster(const SceneRaster& raster);
  SceneRaster GetRaster() const;
  void SetRaster(const SceneRaster& raster);
  // The channel raster's pixel aspect (numerator / denominator).
  float GetChannelPixelAspect() const;
  bool GetStandardSize(SIZE* size) const;
  static bool GetVideoStandardSize(int32_t standard, SIZE* size);
  static bool IsSupportedRaster(int32_t width, int32_t height);
  bool CopyFieldLines(uint8_t* destination, const uint8_t* source, int32_t firstLine) const;

  // ---- view regions ----
  // The regions are the user-interface thread's; what a play thread reads of them (a camera element's
  // view kind and eye) it reads through ReadViewState, and changes made while the channel may play go
  // through the setters, all under the view lock.
  ViewRegion& GetViewport(int32_t index);
  ViewRegion& GetCurrentViewport();
  void SetViewport(int32_t index, const ViewRegion& region);
  void SetViewKind(int32_t index, int32_t kind);
  struct ViewState {
    int32_t kind = 0;
    std::array<float, 3> eye{};
  };
  ViewState ReadViewState(int32_t index) const;
  bool IsChannelMultiView() const { return m_multiView.load(); }
  void SetMultiView(bool on);
  void SetCurrentViewRegion(int32_t index) { m_currentRegion = index & 3; }
  int32_t GetCurrentViewRegion() const { return m_currentRegion.load(); }
  void SetSelectedViewRegion(int32_t index) { m_selectedRegion = index & 3; }
  int32_t GetSelectedViewRegion() const { return m_selectedRegion.load(); }

  // ---- ISceneChannel: what the scene managers use of their channel ----
  INodeChannel* GetNodeChannel() override;
  // The channel whose scene link this is (what GetNodeChannel gave its scenes); null for another link.
  static CFrameBuffer* FromNodeChannel(INodeChannel* link);
  int32_t GetChannelNumber() const override { return GetNumber(); }
  CSceneElements* CreateNewScene() override;
  CSceneManager* GetCanvasSide() override { return m_canvasManager.get(); }
  void ResetViewRegions() override;
  bool HasCanvasContext() const override;
  bool IsAnyContextCurrent() const override;
  bool MakeCanvasContextCurrent(bool current) override;
  int32_t GetCanvasFrame() const override { return GetCurrentFrame(); }
  void NotifyViews(int32_t hint) override;
  // A side deletes its scenes: the document's undo list, whose events name their nodes, is emptied.
  void ClearUndo(bool withContext) override;
  // A side's scenes go or a play starts: the main frame clears the channel's stream-error status.
  void ClearStreamError() override;
  void SetDocumentPathName(const std::string& name) override;
  void SelectInSceneTree(CSceneElements* scene) override { SelectSceneInTree(scene); }
  ReceiverId GetMainFrame() const override;
  bool GetOsgSendCanvas() const override;
  bool IsReadWithTake() const override;
  void ShowError(const std::string& text) override;

  // ---- take, play and erase ----
  bool StartPlayThread(CSceneManager& side) override;
  void StopPlayThread(CSceneManager& side) override;
  // Ends every side's play thread; a back-end calls it first in its destructor, so no play renders
  // through a half-destroyed channel.
  void StopPlayThreads();
  // One frame of the given scenes of a side, read into the pixels (see COutputPlayThread::RenderFrame).
  bool RenderFrame(CSceneManager& side, int32_t width, int32_t height, uint8_t* pixels, int32_t pixelFormat,
                   int32_t options, uint8_t* finished, const std::vector<CSceneElements*>* scenes);
  // Draws one scene of a play: it becomes its side's current scene, commits its request in the first
  // pass and is drawn through the channel; true when it has finished.
  bool RenderStep(CSceneElements& scene, bool firstPass);
  bool StartPlayback(bool prompt);
  // The canvas plays its scene in its own view on the preview worker; false without one.
  bool StartPreviewPlay();
  // The canvas's play of its scene: refused (false) without a canvas view with a context, while the
  // board play runs or while the channel plays already; otherwise the preview play.
  bool PlayFromCanvas();
  // The preview worker's job: 1 after a play, 0 when it did not start.
  virtual int32_t RunPreviewPlay();
  // Stops the preview play (bounded); the playing flag.
  bool StopPlayThread();
  void FinishPlay();
  // The end of a play: sets the done event, tells the canvas view (unless a group that is not
  // self-owned waits for it) and leaves the synchronised play.
  void SignalPlayEnd();
  // ---- synchronised play ----
  // Joins the group (its AddRef) and holds it until the play ends; null leaves the current one.
  void AttachSyncPlay(std::shared_ptr<ISyncPlay> play);
  std::shared_ptr<ISyncPlay> GetSyncPlay() const;
  // The channel's play is cued: with a group, waits for its common start (false: the group stopped).
  bool AwaitSyncStart();
  // Leaves the group (its Release); nothing without one.
  void DetachSyncPlay();
  // The done event a synchronised play waits for (manual reset, set at the end of every play).
  HANDLE GetDoneEvent() const { return m_asyncStopEvent; }
  void ResetSceneState(bool clearCueing);
  // Readies a scene for drawing at a frame; a board out of texture memory while playing says so.
  static constexpr const char* kOutOfTextureMemoryText = "Obel Out of Texture Memory.\nScene may not play back successfully";
  bool RenderStill(int32_t flags, CSceneElements* scene, int32_t frame, int32_t field);
  bool PrepareSceneGraph(CSceneGraph* graph);
  // The clip element whose playback starts with the next frame or pause release.
  bool StartPendingClip(CSceneGraph* graph);
  bool PlayPendingClip(bool seek, int32_t frame);
  void ForgetPendingClip(CSceneGraph* graph);
  void ForgetClipElement(const CPrimitive* element);
  CPrimitive* GetPendingClip() const { return m_pendingClip.load(); }
  // The board mixer swaps program and preview (a mix of `mix` steps, -1: a cut unless the board
  // context spans several devices) and the next board buffer becomes the one drawn into.
  bool SwapOutputBuffers(int32_t mix);
  // Starts the canvas scene's board field animation again; false without one.
  bool ReplayBoardAnimation();
  // The effect parameters of the board takes: the board video effect a take mixes its picture in with
  // (kind 0: none, the picture is cut in).
  void SetBoardEffect(const BoardEffectParams& params);
  BoardEffectParams GetBoardEffect() const;
  // The board field animation of the canvas scene (made by the board take; none: no animation).
  void SetBoardAnimation(std::unique_ptr<IBoardFieldAnimation> animation);
  IBoardFieldAnimation* GetBoardAnimation() const { return m_boardAnimation.get(); }
  // Plays the canvas scene's clock and scroll windows; 0 when it has none.
  int32_t PlayTextAnimations();
  bool SetLoopMode(bool on, bool notify);
  bool IsBusy() const { return IsCueing() || IsHeldByView(); }
  bool ConfirmAnimationReady();
  bool CanStartPlayback(bool prompt);
  bool CanStartPlayback() override { return CanStartPlayback(true); }
  // Seconds-worth of frames to add to the running play, taken by the next scene render.
  void AddPendingExtension(int32_t count) { m_pendingExtension.fetch_add(count); }
  bool ApplyPendingExtension();
  bool StopOutputScene(int32_t flags);
  bool StopCanvasScene();
  bool TransferIfNeeded();
  void ClearPlayTables();
  void AfterWorkerJob();
  // ---- the cue/play and preview workers ----
  bool IsCueWorkerRunning() const { return m_cueWorkerRunning.load(); }
  bool IsPreviewWorkerRunning() const { return m_previewWorkerRunning.load(); }
  CFBPlayThread* GetCueWorker() const { return m_cueWorker.get(); }
  CFBPlayThread* GetPreviewWorker() const { return m_previewWorker.get(); }
  // An aborted board play is not sent to the board again.
  void SetAbortReportSuppressed(bool on) { m_noAbortReport.store(on); }
  bool IsAbortReportSuppressed() const { return m_noAbortReport.load(); }
  // Ends both workers (bounded); a back-end calls it first in its destructor, like StopPlayThreads.
  void StopWorkers();
  // The timed events of the running play (none: nothing to stretch). Not owned.
  void SetTimedEvents(ITimedEvents* events) { m_timedEvents.store(events); }
  // Builds the map of timed events from the canvas scene (at a board play or cue start).
  void PrepareTimedEvents();
  // Ends the play's map: every mixer element gets its restart mark, then the map goes.
  void ClearTimedEvents();
  ITimedEvents* GetTimedEvents() const { return m_timedEvents.load(); }
  // The channel's cut transitions as the play thread draws them (none: no cut transitions).
  void SetCutTransitions(ICutTransitions* transitions) { m_cutTransitions.store(transitions); }
  // Replace the default cut-in or cut-out by a transition of that name ("None": none). 0.
  int32_t SetCutEffectIn(const std::string& name);
  int32_t SetCutEffectOut(const std::string& name);
  void SetTakeCutIn(ICutEffect* effect);
  void SetTakeCutOut(ICutEffect* effect);
  bool HasCutInTransition() const override;
  bool GetCutOutFrameCount(int32_t* frames) const override;
  bool IsTakeWithEffect() const override { return IsCutTake(); }
  // The transitions of a take line: its cut-out and cut-in (either may be none).
  struct CutTakeLine {
    ICutEffect* cutOut = nullptr;
    ICutEffect* cutIn = nullptr;
  };
  // A board channel (a back-end, or a channel with a board context) takes the line with its
  // transitions (false); without line it cues or plays.
  virtual bool TakeWithCutEffects(const CutTakeLine* line);
  // Prepares the line's transitions (none: the defaults) for the output; the longer length, 0 none.
  int32_t SetupCutEffect(const CutTakeLine* line);
  bool SetupTakeCutEffects();
  // The scene's own cut-out, else the take's.
  ICutEffect* GetTakeCutOutEffect(CSceneElements* scene);
  bool EnsureEffectFrameBuffer();
  // The default transitions for a board back-end's frames: the incoming frame is rendered into the
  // pixels (a buffer of its own without them) in the format; the longer length, 0 without defaults.
  int32_t SetupDefaultEffect(int32_t width, int32_t height, int32_t format, uint8_t* pixels);
  // Frame n of the default transitions into RGBA pixels; false without default transitions. With
  // fields, field 1 or 2 draws that field's lines only and field 0 draws both, field 2 first.
  bool RenderEffect(int32_t frame, uint8_t* pixels, bool fields = false, int32_t field = 0);
  // The back-end's last output frame (RGBA) for the default cut-out; none by default.
  virtual const uint8_t* GetOutgoingFrame() { return nullptr; }

  // ---- pause points of a board play ----
  // Enters or goes on with a pause of the pause table; true when the pause is over. A direct call
  // that is not over waits (key, GPI) until it is released or the channel is aborted.
  bool HandlePause(const PAUSETABLE* entry);
  // Fires a GPI output (kind 5, none) or starts a GPI input wait (kind 3: the pin's pause event).
  HANDLE BeginGPIPause(const PAUSETABLE* entry);
  // The board play's pause callback.
  static bool PauseCallback(const PAUSETABLE* entry, CFrameBuffer* channel);
  // Goes on with the pending pause (an entry given becomes it).
  bool ResumePause(const PAUSETABLE* entry);
  // Releases a key pause (or a GPI pause without GPI) that a play waits in; false when none waits.
  bool ReleaseHeldPause();
  int32_t GetPauseCountdown() const { return m_pauseCountdown.load(); }
  // Forgets the delay count and the pending pause of an earlier play (a new frame queue starts clean).
  void ResetPauseCounters() {
    m_pauseCountdown.store(0);
    m_pendingPause.store(nullptr);
    m_pauseHeld.store(false);
  }
  bool IsPauseHeld() const { return m_pauseHeld.load(); }
  ICutTransitions* GetCutTransitions() const { return m_cutTransitions.load(); }
  // The prompt-to-play preference StartPlayback and CueOrPlay take when asked to prompt.
  void SetPromptToPlayPreference(bool on) { m_promptPreference.store(on); }
  bool GetPromptToPlayPreference() const { return m_promptPreference.load(); }

  // ---- what the automation asks of a channel ----
  // Stops the output side: bit 4 forces it, bit 1 stops every output scene; false when there was
  // nothing to stop.
  bool StopOutput(int32_t flags) { return StopOutputScene(flags); }
  // Whether the record is among the channel's canvas-side or output-side scenes.
  bool HoldsScene(const CSceneElements* scene) const { return OwnsScene(scene); }
  // A new empty scene on the canvas side, made current (the document shows it when the channel is
  // current); its scene graph, or none.
  CSceneGraph* AddNewScene();
  // The channel's state flags, by state number 0 to 41; false for another number (or no place).
  static constexpr int32_t kStateCount = 42;
  virtual bool GetState(int32_t state, int32_t* value) const;
  virtual bool SetState(int32_t state, int32_t value);
  // The board's control command (keyer, key enable, shape, ancillary data); a channel without a
  // board refuses it.
  virtual bool SendBoardControl(int32_t command) {
    (void)command;
    return false;
  }
  // Whether the channel can play a second scene beside another channel; no channel here offers it.
  virtual bool IsReadyForSecondPlay() const { return false; }
  virtual bool IsCapturing() const { return false; }
  // Stops this channel number's clip playback; the base has none to stop.
  virtual bool ClearClip() { return true; }
  // The serial number of the channel's board; empty without one.
  virtual std::string GetSerialNumberText() const { return {}; }
  // The video-input options, bits 0 to 8 (an option of 9 or more is ignored); a board adds what an
  // option does on it after the base has stored the bit.
  static constexpr int32_t kVideoInputOptions = 9;
  virtual void SetVideoInputOption(int32_t option, bool on);
  bool GetVideoInputOption(int32_t option) const;
  // The channel's graphics-import pixel-aspect setting, -1 unset.
  int32_t GetImportAspectSetting() const { return m_importAspect.load(); }
  void SetImportAspectSetting(int32_t value) { m_importAspect.store(value); }
  // Waits for the board's next frame signal: the frame number it carries; -1 at once without a
  // signal (a channel that does not play on a board has none), -2 when none came in the time.
  virtual int32_t WaitForNextFrame(DWORD milliseconds) {
    (void)milliseconds;
    return -1;
  }

protected:
  // The cue of a canvas scene: an animated scene (or a synchronised play) goes to the cue/play
  // worker, a static one is taken at once with TakeWithEffect.
  bool CueOnWorker(bool prompt, int32_t frame, int32_t value);

  // The play thread's frame into a back-end's `buffer`, top row first: drawn on the channel's own
  // targets and read straight into the buffer turned over. `held` (none: read whole) says what the
  // buffer holds and is made what it holds after, so that only what changed since is read; whoever
  // writes the buffer otherwise makes it unknown. Gives what RenderFrame gives (false, too, without a
  // buffer or raster).
  bool RenderTurnedFrame(CSceneManager& side, uint8_t* buffer, CFrameReadback::Held* held, int32_t pixelFormat,
                         int32_t options, uint8_t* finished, const std::vector<CSceneElements*>* scenes);
  // A read of the frame, or of one field's lines, into `pixels` turned over, only what changed where
  // `held` says what they hold (on the play thread).
  void ReadTurned(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels, int32_t lines, bool halfHeight,
                  CFrameReadback::Held* held);
  // Forgets the channel's own targets (the board and its contexts go).
  void ForgetChannelTargets();

  // For back-ends that drive a standard: the standard and the output size it gives.
  void StoreVideoStandard(int32_t standard, int32_t width, int32_t height) {
    m_videoStandard = standard;
    m_outputWidth = width;
    m_outputHeight = height;
  }

private:
  // Both scene managers are there (not so while the channel is destroyed).
  bool HasBothSides() const;
  // The blend state of a scene render without its stencil clear; true when the stencil is to be cleared.
  bool ApplyBlendState(CSceneElements* scene);
  // A cut take on the board: the canvas scenes go to the output side, whose play thread draws each
  // frame off screen and puts it on the board.
  bool TakeCutOnBoard();
  // The take of a picture on the Quon board: the scene compiled into the board field animation,
  // mixed in by the board video effect of the channel.
  bool TakeOnBoard(bool prepareOnly, int32_t frame);
  // The canvas scene's board field animation, reset or made, created on the board for the graph.
  IBoardTakeAnimation* PrepareTakeAnimation(CSceneGraph* graph);
  // The board device draws no scene itself: the scene is drawn off screen (RGBA, bottom row first) and
  // the picture (RGBA or BGRA) compiled into a list on the board, with the board context current; the
  // list, 0 when none could be made.
  bool RenderBoardPicture(CSceneElements* scene, std::vector<uint8_t>* pixels);
  uint32_t CompileBoardPicture(const uint8_t* pixels, int32_t pixelFormat);
  // Steps the animation to its end in chunks of 16 fields, pumping messages; false after an abort.
  bool PollBoardAnimation(IBoardTakeAnimation& animation);
  // Draws an RGBA frame (bottom row first) on the board and swaps it out.
  bool DrawFrameOnBoard(int32_t width, int32_t height, const uint8_t* pixels);
  // The board's raster becomes the output size of a channel that has none.
  void TakeBoardRaster();
  IChannelView* ReleaseCanvasBoard();
  class NodeChannel;
  class WorkerAdapter;
  CFBPlayThread* WorkerFor(bool preview);
  bool TakeViewContext(IChannelView& view);
  // The preview's frames; true when the scene reached its end (not a stop, a hold or a static scene).
  bool PreviewFrameLoop(IChannelView& view, CSceneElements& record, CSceneGraph& graph);
  bool IsHoldPauseAt(int32_t frame) const;
  void PostCanvasViewMessage(UINT message, WPARAM wParam, LPARAM lParam);
  SceneRaster CurrentOrChannelRaster() const;
  bool OnPlayThread() const;
  void ForgetSceneTexts(const CSceneElements* scene);
  CSceneManager* SideForSwap() const;
  CSceneGraph* CanvasGraph() const;
  // Message 1125 to the main frame: reads a message by number or name; the main frame's answer.
  LRESULT SendReadMessage(const std::string& name) const;
  std::unique_ptr<CPBufferContext> MakeOffscreen(const SceneRaster& raster) const;
  int32_t ContextAntialiasMode() const;
  bool ContextMatches(CPBufferContext* context, int32_t width, int32_t height) const;
  COutputPlayThread* PlayThreadOf(CSceneManager& side, bool create);
  bool AfterTransfer(CSceneManager* side);
  bool AskOnUserInterface(const std::string& text, const std::string& caption, unsigned type, bool cancellable);
  ReceiverId PromptReceiver();
  void ForgetPromptReceiver();

  // Fields, in the order of the channel's record.
  std::atomic<bool> m_transportFollow{false};
  std::unique_ptr<CPrecisionTimer> m_timer;
  int32_t m_boardIndex = -1;
  int32_t m_boardSlot = -1;
  std::atomic<int32_t> m_videoFormat{-1};
  std::atomic<uint32_t> m_videoOptions{0};
  CSceneGraph* m_createdGraph = nullptr;
  int32_t m_boardWordA = 0;
  int32_t m_boardWordB = 0;
  uint8_t* m_readbackBuffer = nullptr;
  uint32_t m_boardFlags = 0;
  int32_t m_boardWordC = 0;
  mutable std::mutex m_rasterLock;
  SceneRaster m_channelRaster{};  // guarded by the raster lock
  std::atomic<bool> m_antialiasActive{false};
  std::atomic<int32_t> m_antialiasIndex{0};
  std::string m_postedStatus;
  std::atomic<bool> m_fieldOutput{false};
  // The off-screen context slots; a context handed out is kept from deletion by its in-use lock.
  mutable std::recursive_mutex m_contextLock;
  std::unique_ptr<CPBufferContext> m_offscreen;
  std::unique_ptr<CPBufferContext> m_alternate;
  HANDLE m_playingEvent = nullptr;
  std::vector<PAUSETABLE> m_pauseTable;
  std::vector<loopstruct> m_loopTable;
  std::atomic<int32_t> m_outputWidth{-1};
  std::atomic<int32_t> m_outputHeight{-1};
  std::atomic<int32_t> m_videoStandard{-1};
  int32_t m_readbackPixelFormat = kPixelFormatBGRA;
  std::atomic<bool> m_preloaded{false};
  std::atomic<bool> m_preloading{false};
  std::atomic<int32_t> m_number{0};
  std::atomic<IChannelView*> m_view{nullptr};
  std::atomic<bool> m_scenePendingActivation{false};
  struct SavedContext {
    HGLRC context = nullptr;
    void* dc = nullptr;
  };
  // Each thread keeps its own stack: the pairs of SetGLContextActive run on one thread.
  std::mutex m_savedContextLock;
  std::map<std::thread::id, std::vector<SavedContext>> m_savedContexts;
  std::atomic<bool> m_multiView{false};
  ViewRegion m_regions[4];
  mutable std::mutex m_viewLock;
  // ---- play threads: declared before the managers, whose destructors still stop their thread ----
  std::mutex m_playThreadsLock;
  std::map<const CSceneManager*, std::unique_ptr<COutputPlayThread>> m_playThreads;
  std::atomic<ICutTransitions*> m_cutTransitions{nullptr};
  std::atomic<bool> m_promptPreference{false};
  std::mutex m_promptReceiverLock;
  ReceiverId m_promptReceiver = 0;
  // ---- end of play threads ----
  // ---- workers: stopped before anything they use goes ----
  std::unique_ptr<IWorkerChannel> m_workerAdapter;
  std::unique_ptr<CFBPlayThread> m_cueWorker;
  std::unique_ptr<CFBPlayThread> m_previewWorker;
  std::atomic<bool> m_cueWorkerRunning{false};
  std::atomic<bool> m_previewWorkerRunning{false};
  std::atomic<bool> m_noAbortReport{false};
  std::atomic<ITimedEvents*> m_timedEvents{nullptr};
  std::mutex m_timedEventsLock;
  std::unique_ptr<ITimedEvents> m_timedEventMap;  // the map PrepareTimedEvents made
  std::atomic<CPrimitive*> m_pendingClip{nullptr};
  std::unique_ptr<IBoardFieldAnimation> m_boardAnimation;
  mutable std::mutex m_boardEffectLock;
  BoardEffectParams m_boardEffect;
  std::unique_ptr<CSceneManager> m_outputManager;
  std::unique_ptr<CSceneManager> m_canvasManager;
  std::atomic<bool> m_outputSwapped{false};
  std::atomic<bool> m_cutTake{false};
  std::atomic<bool> m_boardCutPlaying{false};  // a cut take plays on the board until its play ends
  std::vector<uint8_t> m_boardFrame;           // the play thread's frame for the board
  std::atomic<bool> m_playing{false};
  std::atomic<bool> m_cueing{false};
  std::atomic<bool> m_previewPlaying{false};
  std::atomic<bool> m_heldMirror{false};
  std::atomic<bool> m_heldByView{false};
  std::atomic<bool> m_aborting{false};
  std::atomic<bool> m_boardPlayAbort{false};
  std::atomic<bool> m_stopRequest{false};
  std::atomic<bool> m_outputCleared{false};
  std::atomic<bool> m_resume{false};
  std::atomic<bool> m_loop{false};
  std::atomic<int32_t> m_currentFrame{0};
  std::atomic<int32_t> m_playFrame{0};
  std::atomic<int32_t> m_endFrame{0};
  std::atomic<int32_t> m_playEndFrame{0};
  std::atomic<int32_t> m_fieldMode{0};
  std::atomic<int32_t> m_takePending{0};
  // The context whose stencil the field set-up left holding no field's lines (null: none); the next
  // scene drawn in that context takes it back. A scene drawn in another context (the canvas's window,
  // on the user-interface thread) leaves it: the mark is the context's, whichever thread draws in it.
  std::atomic<void*> m_stencilHoldsNoField{nullptr};
  bool m_noDepthOrStencil = false;  // the play thread's, for its passes
  std::atomic<bool> m_promptToPlay{true};
  std::atomic<bool> m_multiEffectTake{false};
  std::atomic<bool> m_fullPagePending{false};
  std::atomic<bool> m_expressTake{false};
  std::unique_ptr<IClockManager> m_clockManager;
  int32_t m_contextBufferIndex = 1;
  HANDLE m_asyncStopEvent = nullptr;
  mutable std::mutex m_syncPlayLock;
  std::shared_ptr<ISyncPlay> m_syncPlay;
  std::unique_ptr<IChannelTransport> m_transport;
  std::unique_ptr<ICutTransitions> m_ownCuts;  // made by the program's maker
  std::atomic<int32_t> m_pauseCountdown{0};  // -1 while waiting for a key or GPI
  std::atomic<const PAUSETABLE*> m_pendingPause{nullptr};
  std::atomic<bool> m_pauseHeld{false};
  std::atomic<bool> m_pauseWaiting{false};   // a key (or GPI without GPI) pause waits for release
  std::atomic<bool> m_pauseReleased{false};
  std::atomic<CGpiPin*> m_pausePin{nullptr};
  HANDLE m_pauseReleaseEvent = nullptr;      // set by a release, so waits need not poll
  mutable std::mutex m_statusLock;
  std::string m_statusText;
  std::atomic<int32_t> m_pendingExtension{0};
  HANDLE m_extensionEvent = nullptr;
  std::atomic<double> m_playSpeed{1.0};
  std::atomic<int32_t> m_currentRegion{0};
  std::atomic<int32_t> m_selectedRegion{0};
  std::atomic<bool> m_renderingToBuffer{false};
  std::recursive_mutex m_backEndLock;
  std::unique_ptr<CQuonGLContext> m_boardContext;
  std::unique_ptr<CTurnedReads> m_turned;  // made at the first turned frame
  std::vector<int32_t> m_boardDevices;  // the Obel devices the board context was made on
  IChannelManager* m_manager = nullptr;
  std::unique_ptr<NodeChannel> m_nodeChannel;
  CSceneElements* m_createdRecord = nullptr;
  // The base name and label texts of the channel's scene records (guarded by the status lock).
  struct SceneTexts {
    std::string baseName;
    std::string label;
  };
  std::map<const CSceneElements*, SceneTexts> m_sceneTexts;
  std::atomic<int32_t> m_importAspect{-1};
  std::atomic<uint32_t> m_videoInputOptions{0};
  std::atomic<int32_t> m_states[kStateCount] = {};
};

}  // namespace kesto
