#include "playout/FrameBufferMemory.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl_resources/contexts/PBufferContext.h"
#include "platform/Registry.h"
#include "playout/ChannelRaster.h"
#include "playout/SceneManager.h"

namespace kesto {
namespace {

constexpr DWORD kFreeSlotWaitMs = 100;

void PutBig(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBig(png, uint32_t(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBig(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

}  // namespace

bool WriteRgbaPng(const std::filesystem::path& file, const uint8_t* rgba, int32_t width, int32_t height) {
  if (!rgba || width <= 0 || height <= 0) return false;
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * size_t(height));
  for (int32_t y = height - 1; y >= 0; --y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba + size_t(y) * row, rgba + size_t(y + 1) * row);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig(header, uint32_t(width));
  PutBig(header, uint32_t(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  return std::fclose(out) == 0 && written;
}

CFrameBufferMemory::CFrameBufferMemory(IChannelManager* manager, int32_t frameCount)
    : CFrameBuffer(manager), m_frameCount(frameCount > 0 ? frameCount : 1) {}

CFrameBufferMemory::~CFrameBufferMemory() {
  StopPlayThreads();  // no play may render into a source that goes
  CFrameBufferMemory::ShutdownBoard();
}

bool CFrameBufferMemory::InitBoard(int32_t, const int32_t*, bool) {
  if (GetVideoStandard() < 0) SetVideoStandard(0);
  m_source = std::make_unique<CMemorySrc>(GetVideoStandard(), this, m_frameCount);
  m_rendered = 0;
  return true;
}

void CFrameBufferMemory::ShutdownBoard() {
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
  // A running source follows the new size.
  if (m_source) m_source = std::make_unique<CMemorySrc>(standard, this, m_frameCount);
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

bool CFrameBufferMemory::StartBoardPlayback(int32_t) { return m_source != nullptr; }

bool CFrameBufferMemory::EndBoardPlayback(int32_t, bool, bool) { return m_source != nullptr; }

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
  std::unique_ptr<CCaptureFrameItem> slot = m_source->GetFreeFrame();
  while (!slot) {
    if (IsAborted()) return false;
    WaitForSingleObject(m_source->GetFreeEvent(), kFreeSlotWaitMs);
    slot = m_source->GetFreeFrame();
  }
  CSceneManager* side = GetOutputSceneManager() ? GetOutputSceneManager() : GetCanvasSceneManager();
  uint8_t finished = 1;
  RenderFrame(*side, GetOutputWidth(), GetOutputHeight(), reinterpret_cast<uint8_t*>(slot->pixels.data()),
              kPixelFormatRGBA, 0, &finished, &scenes);
  slot->frame = GetPlayFrame();
  WriteFrameFile(*slot);
  ++m_rendered;
  m_source->QueueFrame(std::move(slot));
  SetFieldMode(0);
  return finished != 0;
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

void CFrameBufferMemory::WriteFrameFile(const CCaptureFrameItem& slot) const {
  if (m_frameFolder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(m_frameFolder, error);
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", m_rendered.load() + 1);
  WriteRgbaPng(m_frameFolder / name, reinterpret_cast<const uint8_t*>(slot.pixels.data()), GetOutputWidth(),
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
