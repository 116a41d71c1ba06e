#include "app/ui/MemoryOutput.h"

#include <chrono>
#include <optional>
#include <thread>
#include <cstring>

#include "app/VideoResolution.h"
#include "playout/FrameBufferMemory.h"
#include "playout/FrameBufferMgr.h"
#include "playout/MemorySrc.h"

namespace kesto {
namespace {

// The manager makes back-end channels only through its channel factory; while the memory channel is
// added, the factory answers the DVI kind (a back-end kind no board discovery looks for) with it, and
// the factory it replaced comes back afterwards.
std::unique_ptr<CFrameBuffer> MakeMemoryChannel(int32_t kind, IChannelManager* manager) {
  if (kind != kBoardKindDVI) return nullptr;
  return std::make_unique<CFrameBufferMemory>(manager, MemoryOutput::kFrameSlots);
}

constexpr auto kIdleWait = std::chrono::milliseconds(2);
constexpr int32_t kScanProgressive = 0x20;

// The channel standards 0-3 in the order their presets are looked up by size.
const VideoResolution* const kStandardPresets[] = {&ResD1_525, &ResD1_625, &ResHd1080i, &ResHd720p};

}  // namespace

uint32_t OutputFrame::PixelFromTop(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const size_t at = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
  if (at + 4 > rgba.size()) return 0;
  return uint32_t(rgba[at]) | uint32_t(rgba[at + 1]) << 8 | uint32_t(rgba[at + 2]) << 16 | uint32_t(rgba[at + 3]) << 24;
}

int32_t MemoryOutput::VideoFormatFor(const SceneRaster& raster) {
  const VideoResolution preset = BuildResolution(raster.width, raster.height);
  for (int32_t standard = 0; standard < 4; ++standard) {
    const VideoResolution& known = *kStandardPresets[standard];
    if (known.width != preset.width || known.height != preset.height) continue;
    const bool film = known.height == ResHd1080p24.height && raster.frameRate > 0 && raster.frameRate < 24.5f;
    return film ? (standard | kScanProgressive) : standard;
  }
  return 0;
}

std::unique_ptr<MemoryOutput> MemoryOutput::AddTo(CFrameBufferMgr& manager, const SceneRaster& raster,
                                                 const std::function<bool(int32_t)>& loadStored) {
  if (manager.GetHighestChannelNumber() > 0) return nullptr;
  const ChannelFactory previous = CFrameBufferMgr::SetChannelFactory(&MakeMemoryChannel);
  CFrameBufferMgr::ChannelPtr channel = manager.CreateChannel(kBoardKindDVI, 0, nullptr, false);
  CFrameBufferMgr::SetChannelFactory(previous);
  auto* memory = dynamic_cast<CFrameBufferMemory*>(channel.get());
  // Before the output starts, so that its first frame already has the stored size.
  const bool stored = memory != nullptr && loadStored && loadStored(memory->GetNumber());
  const SceneRaster chosen = stored ? memory->GetRaster() : raster;
  if (memory == nullptr || !memory->SetVideoFormat(VideoFormatFor(chosen)) || !memory->InitBoard(0, nullptr, false)) {
    if (channel) manager.RemoveChannel(channel.get());
    return nullptr;
  }
  memory->SetFrameFolder(CFrameBufferMemory::BoardFrameFolder());
  return std::make_unique<MemoryOutput>(std::move(channel));
}

MemoryOutput::MemoryOutput(std::shared_ptr<CFrameBuffer> channel)
    : m_channel(std::move(channel)), m_memory(dynamic_cast<CFrameBufferMemory*>(m_channel.get())) {
  if (m_memory != nullptr) m_thread = std::thread([this] { Run(); });
}

MemoryOutput::~MemoryOutput() { Stop(); }

void MemoryOutput::Stop() {
  m_running.store(false);
  if (m_thread.joinable()) m_thread.join();
  m_changed.notify_all();
  m_memory = nullptr;
  m_channel.reset();
}

CFrameBufferMemory* MemoryOutput::Channel() const { return m_memory; }

int32_t MemoryOutput::ChannelNumber() const { return m_channel ? m_channel->GetNumber() : -1; }

OutputFrame MemoryOutput::LatestFrame() const {
  std::lock_guard lock(m_lock);
  return m_latest;
}

bool MemoryOutput::WaitForFrames(int64_t count, int timeoutMs) const {
  std::unique_lock lock(m_lock);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_taken.load() > count || !m_running.load(); }) &&
         m_taken.load() > count;
}

void MemoryOutput::Run() {
  using Clock = std::chrono::steady_clock;
  // The time the next frame goes on air, as a board shows them at the channel's rate; none while the
  // output waits for a play's first frame.
  std::optional<Clock::time_point> due;
  while (m_running.load()) {
    if (due) std::this_thread::sleep_until(*due);
    CMemorySrc* source = m_memory->GetMemorySource();
    const bool playing = m_memory->IsPlaying();
    // A frame time of a play that passes with no frame rendered is a late frame: the source reports it.
    std::unique_ptr<CCaptureFrameItem> slot = source != nullptr ? source->TakeFrame(playing && due.has_value()) : nullptr;
    const float rate = m_memory->GetFrameRate();
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (rate > 0 ? rate : 29.97)));
    if (!slot) {
      if (!playing) due.reset();
      if (due) *due += period;
      else std::this_thread::sleep_for(kIdleWait);
      continue;
    }
    // A drain that fell behind starts again from now instead of catching up.
    const Clock::time_point now = Clock::now();
    due = (due && *due + period > now) ? *due + period : now + period;
    {
      std::lock_guard lock(m_lock);
      m_latest.number = slot->frame;
      m_latest.width = source->GetWidth();
      m_latest.height = source->GetHeight();
      const size_t bytes = std::min(size_t(m_latest.width) * size_t(m_latest.height) * 4, slot->pixels.size() * 4);
      m_latest.rgba.resize(bytes);
      std::memcpy(m_latest.rgba.data(), slot->pixels.data(), bytes);
      m_taken.fetch_add(1);
    }
    m_changed.notify_all();
    source->ReturnFrame(std::move(slot));
  }
}

}  // namespace kesto
