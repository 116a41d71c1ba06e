/*
 * Collects fields in a chunk under construction and sends it to the board when it is full.
 * EnsureChunk makes the chunk, AddFields fills it, Play moves it into the queue, and ReclaimOne
 * then waits for a played chunk if too many are queued. The queue owns what was sent; m_lastSent
 * only points into it, to chain the next chunk and to wait on. A chunk that is only partly full
 * goes out when the caller calls Play.
 */
#include "animation/StreamAnimation.h"

#include <algorithm>
#include <atomic>

#include "render_device/GL.h"

namespace kesto {
namespace {

std::atomic<AnimationPreferenceReader> g_preferenceReader{nullptr};

constexpr DWORD kReclaimSliceMs = 16;

}  // namespace

void SetAnimationPreferenceReader(AnimationPreferenceReader reader) { g_preferenceReader.store(reader); }

int AnimationPreference(const char* name, int fallback) {
  AnimationPreferenceReader reader = g_preferenceReader.load();
  return reader ? reader(name, fallback) : fallback;
}

CStreamAnimation::CStreamAnimation(float frameRate, bool interlaced, int listsPerField, int outputCount, CGL* device)
    : CAnimation(listsPerField, std::max(1, outputCount)), m_frameRate(frameRate), m_interlaced(interlaced) {
  int size = AnimationPreference("DEFAULTSTREAMSIZE", kDefaultChunk);
  if (size < 1) size = kDefaultChunk;
  if (interlaced) size *= 2;
  const int outputs = GetOutputCount();
  // Rounds up to a multiple of the outputs: 30 fields with 4 outputs become 32, while the
  // interlaced 60 stay 60.
  m_chunkSize = (size + outputs - 1) / outputs * outputs;
  if (device) EnsureChunk(device);
}

CStreamAnimation::~CStreamAnimation() { Reset(nullptr); }

bool CStreamAnimation::EnsureChunk(CGL* device) {
  if (m_building) return true;
  auto chunk = std::make_unique<CVlmAnimation>(GetListsPerField(), GetOutputCount());
  if (!chunk->AllocateFields(m_chunkSize, nullptr, device)) return false;
  // m_lastSent is null before the first send and after that chunk was reclaimed; the new chunk
  // then starts without a predecessor.
  if (m_lastSent)
    chunk->SetChain(m_lastSent->BoardAnimation());
  else
    chunk->ClearChain(-1);
  m_building = std::move(chunk);
  return true;
}

bool CStreamAnimation::AddFields(int count, const VlmPair* pairs, CGL* device) {
  if (count <= 0 || pairs == nullptr || m_stopped) return false;
  if (!EnsureChunk(device)) return false;
  if (!m_building->AddField(count, pairs, device, true)) return false;
  if (m_building->FieldCount() >= m_building->AllocatedFields()) return Play(device);
  return true;
}

uint32_t CStreamAnimation::ListIdFor(int k, CGL* device) {
  if (!EnsureChunk(device)) return 0;
  return m_building->ListIdFor(k);
}

bool CStreamAnimation::Play(CGL* device) {
  if (!device) device = GL(kQuonDevice);
  if (!m_building) return false;
  const int step = 2 * GetOutputCount();
  // The field count should be a multiple of twice the outputs. With 2 outputs the step is 4, so 6
  // fields leave a remainder and the last field is appended.
  if (m_building->FieldCount() % step != 0) m_building->AppendLastField(device, nullptr, true);
  CVlmAnimation* chunk = m_building.get();
  if (!chunk->Play(device)) {
    m_building.reset();
    return false;
  }
  // Ownership passes to the queue here, and the emptied m_building makes EnsureChunk start a new
  // chunk.
  m_queue.Items().push_back(m_building.release());
  m_lastSent = chunk;
  // The third queued chunk makes this call block until one has been played or the stop event
  // comes.
  if (m_queue.Items().size() > size_t(kQueueLimit)) return ReclaimOne();
  return true;
}

// Waits until some queued chunk has been played and deletes it, which releases its lists; false when
// the stop event came first.
bool CStreamAnimation::ReclaimOne() {
  auto& items = m_queue.Items();
  while (!items.empty()) {
    std::vector<HANDLE> events;
    for (CVlmAnimation* chunk : items) events.push_back(chunk->EndEvent());
    // The stop event goes last, so its index equals the number of chunks and every lower index
    // names a chunk.
    if (m_stop) events.push_back(m_stop);
    const DWORD result = WaitForMultipleObjects(DWORD(events.size()), events.data(), FALSE, kReclaimSliceMs);
    if (result == WAIT_TIMEOUT) continue;
    if (result == WAIT_FAILED) return false;
    size_t index = 0;
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + events.size()) index = result - WAIT_OBJECT_0;
    else if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + events.size()) index = result - WAIT_ABANDONED_0;
    if (index == items.size()) {
      SetEvent(m_stop);  // the owner still has to see it
      m_stopped = true;
      return false;
    }
    CVlmAnimation* done = items[index];
    items.erase(items.begin() + long(index));
    // Cleared before the delete, or the next chunk would be chained to a deleted one.
    if (done == m_lastSent) m_lastSent = nullptr;
    delete done;
    return true;
  }
  return true;
}

bool CStreamAnimation::Wait(DWORD milliseconds) {
  if (m_lastSent) return m_lastSent->Wait(milliseconds);
  return m_queue.WaitAll(milliseconds);
}

bool CStreamAnimation::Stop(CGL* device) { return m_queue.StopAll(device); }

bool CStreamAnimation::Reset(CGL* device) {
  Stop(device);
  m_queue.StopAndClear(device);
  m_lastSent = nullptr;
  m_building.reset();
  m_runs.clear();
  return true;
}

bool CStreamAnimation::AddRun(uint32_t first, uint32_t count) {
  return m_building ? m_building->AddRun(first, count) : false;
}

bool CStreamAnimation::RemoveList(uint32_t id) { return m_building ? m_building->RemoveList(id) : false; }

}  // namespace kesto
