/*
 * Collects a graph's mixer elements into a frame-ordered map when a play is prepared, and runs the
 * restart hook on each of them when the play's events are cleared. The channel owns the current
 * map and also publishes it as a raw atomic pointer; both change together under the channel's
 * lock. The map has its own lock, taken per call, so a walk can interleave with a rescale.
 */
#include "playout/TimedEvents.h"

#include <atomic>
#include <new>

#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
std::atomic<MixerRestartHook> g_mixerRestart{nullptr};
}  // namespace

void SetMixerRestartHook(MixerRestartHook hook) { g_mixerRestart.store(hook); }
MixerRestartHook GetMixerRestartHook() { return g_mixerRestart.load(); }

CTimedEventMap::~CTimedEventMap() { Clear(true); }

// With false the pointers are dropped undeleted, so the caller must already hold them elsewhere.
void CTimedEventMap::Clear(bool deleteEvents) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (deleteEvents) {
    for (auto& entry : m_events) delete entry.second;
  }
  m_events.clear();
}

void CTimedEventMap::Insert(int32_t frame, CTimedEvent* event) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_events.emplace(frame, event);  // a multimap puts equal keys after those already there
}

bool CTimedEventMap::Build(CSceneGraph* graph) {
  if (!graph) return false;
  // Clear and Insert each take the non-recursive m_lock, so holding it here would deadlock.
  Clear(true);
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (!element || element->GetType() != TypeSDMixer) continue;
    CTimedEvent* event = new (std::nothrow) CTimedEvent(TypeSDMixer, element);
    if (!event) {
      Clear(true);
      return false;
    }
    Insert(node->GetInFrame(), event);
  }
  return true;
}

CTimedEvent* CTimedEventMap::FindNextOfKind(int32_t kind, const CTimedEvent* after) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto at = m_events.begin();
  // The place is found again by pointer, not by a kept iterator, so a walk can continue after
  // Rescale has swapped the container.
  if (after) {
    while (at != m_events.end() && at->second != after) ++at;
    if (at == m_events.end()) return nullptr;
    ++at;
  }
  for (; at != m_events.end(); ++at) {
    if (at->second && at->second->kind == kind) return at->second;
  }
  return nullptr;
}

void CTimedEventMap::Rescale(int32_t pivot, double speed) {
  std::lock_guard<std::mutex> lock(m_lock);
  std::multimap<int32_t, CTimedEvent*> rescaled;
  for (const auto& [frame, event] : m_events) {
    // Frames up to the pivot stay; later ones have their distance scaled and the fraction cut off.
    // Pivot 100 and speed 0.5 move frame 151 to 125.
    const int32_t moved = frame > pivot ? int32_t(pivot + double(frame - pivot) * speed) : frame;
    rescaled.emplace(moved, event);
  }
  m_events.swap(rescaled);
}

size_t CTimedEventMap::Count() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_events.size();
}

int32_t CTimedEventMap::FrameOf(const CTimedEvent* event) const {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [frame, held] : m_events) {
    if (held == event) return frame;
  }
  return -1;
}

int32_t RestartMixers(const CTimedEventMap& map) {
  // Read once, so one hook serves the whole walk; with none set the answer is 0.
  const MixerRestartHook restart = GetMixerRestartHook();
  int32_t marked = 0;
  for (CTimedEvent* event = map.FindNextOfKind(TypeSDMixer, nullptr); event;
       event = map.FindNextOfKind(TypeSDMixer, event)) {
    if (!event->element || !restart) continue;
    restart(event->element);
    ++marked;
  }
  return marked;
}

// ---- the channel's map ----

void CFrameBuffer::PrepareTimedEvents() {
  auto map = std::make_unique<CTimedEventMap>();
  map->Build(CanvasGraph());  // a failed build leaves an empty map
  // Declared outside the block so that the replaced map is destroyed after the lock is released.
  std::unique_ptr<ITimedEvents> old;
  {
    std::lock_guard<std::mutex> lock(m_timedEventsLock);
    old = std::move(m_timedEventMap);
    m_timedEventMap = std::move(map);
    m_timedEvents.store(m_timedEventMap.get());
  }
}

void CFrameBuffer::ClearTimedEvents() {
  std::unique_ptr<ITimedEvents> owned;
  {
    std::lock_guard<std::mutex> lock(m_timedEventsLock);
    owned = std::move(m_timedEventMap);
    if (m_timedEvents.load() == owned.get()) m_timedEvents.store(nullptr);
  }
  // The map is already detached here, so the hook runs without the channel's lock. With no map the
  // cast gives null and nothing is restarted.
  if (auto* map = dynamic_cast<CTimedEventMap*>(owned.get())) RestartMixers(*map);
}

}  // namespace kesto
