/*
 * Streams rendered frames to an AJA board through its AutoCirculate ring and programs the board's
 * registers. A run goes Configure, Preload, OnFrame for the preroll, Start, further OnFrame calls,
 * BlockUntilLastFrameEmitted and Stop; m_configured and m_running mark how far it has come, and
 * m_running also decides what the callback hears. Each delivery reads the ring status, transfers
 * the picture with retries and slows the caller when the ring is nearly full. VEXenaConfig keeps
 * one process-wide board list behind a lock.
 */
#include "boards/aja/XenaSink.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace kesto {
namespace {

constexpr uint32_t kXenaAudioChannels = 6;

struct XenaRange {
  int32_t minimum;
  int32_t nominal;
  int32_t maximum;
};
constexpr XenaRange kXenaVertical[2] = {{1, 1123, 1124}, {1, 744, 746}};
constexpr XenaRange kXenaHorizontal[2] = {{0, 1902, 2192}, {0, 1261, 1648}};

// Shared by every VEXenaConfig object, so its fields are touched only under the lock. The once
// flag stays set after the first probe, even when that found no board.
struct XenaBoards {
  std::mutex lock;
  bool once = false;
  int32_t count = 0;
  std::unique_ptr<CNTV2Status> status[VEXenaConfig::kStatusObjects];
};

XenaBoards& XenaB() {
  static XenaBoards boards;
  return boards;
}

bool XenaRangeOf(const XenaRange* table, int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t index) {
  if (index < 0 || index > 1) return false;
  if (minimum) *minimum = table[index].minimum;
  if (nominal) *nominal = table[index].nominal;
  if (maximum) *maximum = table[index].maximum;
  return true;
}

}  // namespace

// ---- VEXenaSink ----

VEXenaSink::VEXenaSink(int32_t board, int32_t kind, int32_t pixelFormat) : VEFrameSink(board, kind, pixelFormat) {}

VEXenaSink::~VEXenaSink() = default;

bool VEXenaSink::ReadStatus(Ntv2AutoCirculateStatus* status) {
  Ntv2AutoCirculateArgs args;
  args.command = kNtv2AcStatus;
  args.channel = uint32_t(m_acChannel);
  args.status = status;
  return m_kit.AutoCirculate(args);
}

// Counters are cleared before the early return, so a sink still configured starts its next run
// from zero without a new ring set-up. m_configured is set only after the init command succeeds,
// so a failed attempt can be repeated.
bool VEXenaSink::Configure(VEFrameBuffer*) {
  m_framesSequencedOut = 0;
  m_failedTransfers.store(0);
  if (m_configured.load()) return true;
  if (m_board < 0 || !m_kit.Open(uint32_t(m_board))) return false;
  m_outputChannel = 1;
  m_acChannel = 0;
  Ntv2AutoCirculateArgs stop;
  stop.command = kNtv2AcStop;
  m_kit.AutoCirculate(stop);
  m_kit.WriteRegister(ntv2reg::kCh1Control, 0, 1u << 12, 12);
  m_kit.WriteRegister(ntv2reg::kCh1Control, 0, 1u, 0);
  m_kit.SetFrameBufferFormat(0, uint32_t(m_pixelFormat));
  const int32_t buffers = int32_t(m_kit.GetNumFrameBuffers());
  m_firstFrame = 0;
  // The last buffer stays outside the ring for Preload's held picture. With 8 buffers the ring is
  // frames 0 to 6 and m_ringLength is 6 - 0 - 1 = 5; max keeps the bound from going negative when
  // fewer than 2 are reported.
  m_lastFrame = std::max(0, buffers - 2);
  m_ringLength = m_lastFrame - m_firstFrame - 1;
  m_transfer = Ntv2TransferRecord{};
  m_transfer.channel = uint32_t(m_acChannel);
  m_transfer.pixelFormat = uint32_t(m_pixelFormat);
  m_transfer.audioChannels = kXenaAudioChannels;
  m_transfer.repeatCount = 1;
  m_transfer.desiredFrame = -1;
  m_kit.WriteRegister(ntv2reg::kCh1Control, 0, 1u << 5, 5);
  Ntv2AutoCirculateArgs init;
  init.command = kNtv2AcInit;
  init.firstFrame = m_firstFrame;
  init.lastFrame = m_lastFrame;
  init.withAudio = 0;
  if (!m_kit.AutoCirculate(init)) return false;
  m_configured.store(true);
  return true;
}

bool VEXenaSink::ConfigureForKind(int32_t kind) {
  VEFrameBuffer frame(kVEPixelFormatConfigure, kind, true);
  return Configure(&frame);
}

// Copies the picture now shown into the last frame buffer and switches output to it, as preroll
// transfers into the ring cannot overwrite that one. If the read or the copy fails, the output
// stays where it is and preload still succeeds.
bool VEXenaSink::Preload(int32_t, bool flag) {
  uint32_t shown = 0;
  if (m_kit.GetOutputFrame(0, &shown)) {
    uint32_t width = 0, height = 0;
    const uint32_t buffers = m_kit.GetNumFrameBuffers();
    if (buffers > 0 && m_kit.GetFrameSize(&width, &height)) {
      std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
      const uint32_t bytes = uint32_t(picture.size());
      // The picture on air stays while the ring fills.
      if (m_kit.DmaReadFrame(shown, picture.data(), bytes) && m_kit.DmaWriteFrame(buffers - 1, picture.data(), bytes))
        m_kit.SetOutputFrame(0, buffers - 1);
    }
  }
  m_framesSequencedOut = 0;
  if (flag)
    if (IFrameSinkCallback* callback = m_callback.load()) callback->FramesSequencedOut(0);
  m_showFirstFrame = flag;
  return true;
}

// m_running goes up before the start command, so an OnFrame after this call reports progress and
// no longer subtracts the preroll depth.
bool VEXenaSink::Start() {
  m_running.store(true);
  Ntv2AutoCirculateArgs start;
  start.command = kNtv2AcStart;
  m_kit.AutoCirculate(start);
  m_kit.SubscribeOutputVerticalEvent(true);
  return true;
}

bool VEXenaSink::OnFrame(VEFrameBuffer* frame) {
  if (!m_kit.IsOpen() || !frame || !frame->GetData()) return false;
  IFrameSinkCallback* callback = m_callback.load();
  m_transfer.videoBuffer = reinterpret_cast<uintptr_t>(frame->GetData());
  m_transfer.videoSize = frame->GetSize();
  m_transfer.dmaOffset = 0;
  m_transfer.audioBuffer = 0;
  m_transfer.audioSize = 0;
  Ntv2AutoCirculateStatus before;
  ReadStatus(&before);
  // Emitted frames are those processed less those dropped, and failed transfers are added to the
  // board's own drops. With 100 processed, 2 dropped and 1 failed the callback gets 98 and 3.
  if (m_running.load() && callback)
    callback->SinkProcessedFrame(int32_t(before.framesProcessed - before.framesDropped),
                                 int32_t(before.framesDropped) + m_failedTransfers.load());
  bool transferred = false;
  Ntv2AutoCirculateStatus after = before;
  for (int attempt = 0; attempt < kTransferAttempts && !transferred; ++attempt) {
    if (m_showFirstFrame) {
      m_kit.SetOutputFrame(0, uint32_t(m_firstFrame));
      m_showFirstFrame = false;
    }
    Ntv2AutoCirculateArgs transfer;
    transfer.command = kNtv2AcTransfer;
    transfer.channel = uint32_t(m_acChannel);
    transfer.transfer = &m_transfer;
    transfer.status = &after;
    transferred = m_kit.AutoCirculate(transfer);
  }
  ++m_framesSequencedOut;
  if (callback) {
    // Before Start the prerolled frames are held back from the count: at depth 3 the first three
    // deliveries report 0 and a fourth would report 1.
    const int32_t count = m_running.load() ? m_framesSequencedOut : std::max(0, m_framesSequencedOut - m_prerollDepth.load());
    callback->FramesSequencedOut(count);
  }
  if (!transferred) {
    // A frame that never reached the board is a dropped frame, and the channel hears of it.
    const int32_t failed = m_failedTransfers.fetch_add(1) + 1;
    if (callback) {
      callback->SinkProcessedFrame(int32_t(after.framesProcessed - after.framesDropped),
                                   int32_t(after.framesDropped) + failed);
      callback->FramesDropped(m_framesSequencedOut, int32_t(after.framesDropped) + failed, 1);
    }
    return false;
  }
  // Holds the caller back while the ring is nearly full, which paces it to the output. With a ring
  // length of 5 the wait begins at a buffer level of 3; the check against 2 keeps the threshold
  // from going negative on a tiny ring.
  if (m_ringLength >= 2 && int32_t(after.bufferLevel) >= m_ringLength - 2) m_kit.WaitForField0();
  if (m_running.load() && callback && after.framesDropped != 0)
    callback->FramesDropped(m_framesSequencedOut, int32_t(after.framesDropped) + m_failedTransfers.load(), 0);
  return true;
}

// Polls once per vertical interrupt, at most 100 times, until the ring's buffer level is 0. A
// failed status read also ends the wait, so a board that stops answering cannot hold the thread
// through all the intervals.
void VEXenaSink::BlockUntilLastFrameEmitted() {
  VEDebugOutput("BlockUntilLastFrameEmitted ENTERED \n");
  for (int i = 0; i < kDrainIntervals; ++i) {
    Ntv2AutoCirculateStatus status;
    const bool read = ReadStatus(&status);
    IFrameSinkCallback* callback = m_callback.load();
    if (m_running.load() && callback)
      callback->SinkProcessedFrame(int32_t(status.framesProcessed - status.framesDropped),
                                   int32_t(status.framesDropped) + m_failedTransfers.load());
    if (!read || status.bufferLevel == 0) {
      if (m_kind != 1) m_kit.WaitForField0();
      VEDebugOutput("BlockUntilLastFrameEmitted EXITING NICELY\n");
      return;
    }
    m_kit.WaitForVerticalInterrupt();
  }
  VEDebugOutput("BlockUntilLastFrameEmitted EXITING BADLY\n");
}

// Clearing m_configured makes the next Configure set the ring up again, and ShowStill refuses
// until then.
bool VEXenaSink::Stop() {
  m_running.store(false);
  Ntv2AutoCirculateArgs stop;
  stop.command = kNtv2AcStop;
  stop.channel = uint32_t(m_acChannel);
  m_kit.AutoCirculate(stop);
  m_configured.store(false);
  return true;
}

bool VEXenaSink::ShowStill(const uint8_t* pixels) {
  if (!m_configured.load()) return false;
  CNTV2Status kit{uint32_t(m_board)};
  uint32_t width = 0, height = 0, shown = 0;
  if (!kit.GetFrameSize(&width, &height) || !kit.GetOutputFrame(0, &shown) || !pixels) return false;
  const uint32_t buffers = kit.GetNumFrameBuffers();
  if (buffers < 2) return false;
  // Writes to a buffer that is not on air and switches to it afterwards, so a half-written picture
  // is not shown. With 8 buffers, frame 7 on air gives 6, and another frame gives 7.
  const uint32_t target = shown == buffers - 1 ? buffers - 2 : buffers - 1;
  if (!kit.DmaWriteFrame(target, pixels, width * height * 4)) return false;
  return kit.SetOutputFrame(0, target);
}

// ---- VEXenaConfig ----

VEXenaConfig::VEXenaConfig() {
  XenaBoards& b = XenaB();
  std::lock_guard guard(b.lock);
  if (b.once) return;
  b.once = true;
  for (int i = 0; i < kStatusObjects; ++i) b.status[i] = std::make_unique<CNTV2Status>(uint32_t(i));
  int32_t count = 0;
  // Boards are counted from 0 up to the first that does not open, at most 8, so one behind a gap
  // is not counted.
  while (count < kMaxBoards) {
    CNTV2Status probe{uint32_t(count)};
    if (!probe.IsOpen()) break;
    ++count;
  }
  b.count = count;
}

int32_t VEXenaConfig::GetBoardCount() const {
  std::lock_guard guard(XenaB().lock);
  return XenaB().count;
}

std::string VEXenaConfig::GetVersionText(int32_t board) const {
  XenaBoards& b = XenaB();
  std::lock_guard guard(b.lock);
  if (board < 0 || board >= kStatusObjects || !b.status[board]) return {};
  return b.status[board]->GetVersionText();
}

int32_t VEXenaConfig::GetKeyMode(int32_t board) {
  CNTV2VidProc proc{uint32_t(board)};
  uint32_t keyed = 0;
  return proc.ReadRegister(ntv2reg::kVidProcControl, &keyed, 1u << 10, 10) && keyed ? 2 : 0;
}

bool VEXenaConfig::GetProcessorBit(int32_t board, bool which) {
  CNTV2VidProc proc{uint32_t(board)};
  uint32_t value = 0;
  if (!proc.ReadRegister(ntv2reg::kVidProcControl, &value)) return false;
  return which ? (value & 1u) != 0 : (value & (1u << 6)) == 0;
}

bool VEXenaConfig::SetUpProcessor(int32_t board, int32_t mode, bool primary, bool b, bool c) {
  CNTV2VidProc proc{uint32_t(board)};
  if (!proc.IsOpen()) return false;
  // Gives 0x3020 for primary and 0x302 otherwise. Mode 0 overwrites the whole field with 0x1010
  // below, so there the choice has no lasting effect.
  const uint32_t selectors = primary ? (2u << 4) | (3u << 12) : 2u | (3u << 8);
  proc.WriteRegister(ntv2reg::kMixerSources, selectors, 0xFFFFu, 0);
  switch (mode) {
    case 0:
      proc.WriteRegister(ntv2reg::kVidProcControl, 0x2u, 0x700u, 8);
      proc.WriteRegister(ntv2reg::kMixerSources, (1u << 4) | (1u << 12), 0xFFFFu, 0);
      proc.WriteRegister(ntv2reg::kVidProcControl, 5u, 0x3Fu, 0);
      proc.WriteRegister(ntv2reg::kMixCoefficient, 0x10000u);
      break;
    case 1:
      proc.WriteRegister(ntv2reg::kVidProcControl, 1u, 0x3Fu, 0);
      proc.WriteRegister(ntv2reg::kVidProcControl, 0x2u, 0x700u, 8);
      break;
    case 2: {
      // c adds bit 6, and b picks bit 0 in place of bit 4: both give 0x41, b alone 0x01, c alone
      // 0x50 and neither 0x10.
      const uint32_t low = b ? (c ? 0x41u : 0x01u) : (c ? 0x50u : 0x10u);
      proc.WriteRegister(ntv2reg::kVidProcControl, low, 0xFFu, 0);
      proc.WriteRegister(ntv2reg::kVidProcControl, 0x4u, 0x700u, 8);
      break;
    }
    default:
      return false;
  }
  return true;
}

bool VEXenaConfig::GetVerticalRange(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t index) {
  return XenaRangeOf(kXenaVertical, minimum, nominal, maximum, index);
}

bool VEXenaConfig::GetHorizontalRange(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t index) {
  return XenaRangeOf(kXenaHorizontal, minimum, nominal, maximum, index);
}

// Both timings share one register, vertical in the upper 16 bits and horizontal in the lower; the
// masks let either change without disturbing the other. A vertical value of 1123 lands as 0x0463
// in the upper half.
bool VEXenaConfig::SetVerticalTiming(int32_t board, int32_t value) {
  CNTV2Status kit{uint32_t(board)};
  return kit.WriteRegister(ntv2reg::kOutputTiming, uint32_t(value), 0xFFFF0000u, 16);
}

bool VEXenaConfig::SetHorizontalTiming(int32_t board, int32_t value) {
  CNTV2Status kit{uint32_t(board)};
  return kit.WriteRegister(ntv2reg::kOutputTiming, uint32_t(value), 0xFFFFu, 0);
}

bool VEXenaConfig::SetOutputControl(int32_t board, bool on) {
  CNTV2Status kit{uint32_t(board)};
  return kit.WriteRegister(ntv2reg::kCh1Control, on ? 1u : 0u, 1u << 10, 10);
}

void VEXenaConfig::ResetForTesting() {
  XenaBoards& b = XenaB();
  std::lock_guard guard(b.lock);
  b.once = false;
  b.count = 0;
  for (auto& status : b.status) status.reset();
}

int32_t GetXenaBoardCount() { return VEXenaConfig().GetBoardCount(); }

void InitXenaBoard(int32_t board, bool showLast) {
  TimeIt timer("INIT!!!************");
  CNTV2Status kit{uint32_t(board)};
  if (!kit.IsOpen()) return;
  uint32_t width = 0, height = 0;
  kit.GetFrameSize(&width, &height);
  if (!showLast) kit.SetOutputFrame(0, 0);
  kit.SetPCIAccessFrame(0, 0);
  kit.WaitForVerticalInterrupt();
  kit.SetFrameBufferFormat(0, uint32_t(kVEPixelFormatConfigure));
  kit.WriteRegister(ntv2reg::kCh2Control, 1u, 1u << 7, 7);
  const uint32_t buffers = kit.GetNumFrameBuffers();
  std::vector<uint8_t> black(size_t(width) * size_t(height) * 4, 0);
  for (uint32_t frame = 0; frame < buffers; ++frame) kit.DmaWriteFrame(frame, black.data(), uint32_t(black.size()));
  // Switched only now, after the clearing loop; done earlier, the old content of the last buffer
  // would appear first.
  if (showLast && buffers > 0) kit.SetOutputFrame(0, buffers - 1);
}

}  // namespace kesto
