// Small document services around the scene records and the channels: the current frame, the object
// counters, the scene background, the bitmap font of the current style, the board animations of the
// channels' scenes and the list of custom objects.

#include <atomic>
#include <utility>

#include "document/TimelineDoc.h"
#include "elements/Background.h"
#include "elements/CustomPrimitive.h"
#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
// Serves small document requests by passing them to the active scene's record, the channel
// manager, the style effects or the custom object list. Counters live in the scene record, so they
// follow whichever scene is active. The bitmap font has two holders that are kept in step: the
// style effects' link, and m_bitmapFont, which owns a counted share. Closing a channel's scene
// either moves the style's font into that share or relinks it and gives the share up. Board
// animations are handled with the board context current, and custom objects are walked by index
// past empty slots.
constexpr int32_t kCounterKinds = 8;
constexpr int32_t kClockRefreshCommand = 32;
constexpr uint32_t kHintSceneClosedByChannel = 17;
}  // namespace

// ---------------------------------------------------------------------------------------------------
// The current frame and the canvas context

void CTimelineDoc::SetCurrentFrame(int32_t frame) {
  // The frame is stored before the scene is looked up, so it is kept even when no scene is active.
  // Only a scene that has a channel also gets its loop mode switched off.
  m_currentFrame = frame;
  CSceneElements* record = GetActiveScene();
  if (!record) return;
  if (CFrameBuffer* channel = ChannelOf(record)) channel->SetLoopMode(false, false);
}

bool CTimelineDoc::MakeCanvasContextCurrent(bool on) {
  // Releasing needs no canvas and reports success in every case; only making the context current
  // can fail, for example when there is no canvas.
  if (!on) {
    m_host->ReleaseHostContext();
    return true;
  }
  ITimelineCanvas* canvas = GetCanvas();
  return canvas && canvas->MakeContextCurrent(true);
}

int32_t CTimelineDoc::QueryChannelManager(int32_t a, int32_t b) const {
  return m_channels ? m_channels->QueryValue(a, b) : -1;
}

// ---------------------------------------------------------------------------------------------------
// Object counters

int16_t CTimelineDoc::NextObjectCounter(int32_t kind) {
  CSceneElements* record = GetActiveScene();
  if (!record || kind < 0 || kind >= kCounterKinds) return 0;
  // Kinds 4 and 5 share one counter. With that counter at 6, asking for kind 5 stores and returns
  // 7, and asking for kind 4 next returns 8. The getter and the setter apply the same mapping, so
  // the three stay consistent.
  if (kind == 5) kind = 4;
  const auto next = int16_t(record->GetObjectCounter(kind) + 1);
  record->SetObjectCounter(kind, next);
  return next;
}

int16_t CTimelineDoc::GetObjectCounter(int32_t kind) const {
  CSceneElements* record = GetActiveScene();
  if (!record || kind < 0 || kind >= kCounterKinds) return 0;
  if (kind == 5) kind = 4;
  return record->GetObjectCounter(kind);
}

bool CTimelineDoc::SetObjectCounter(int32_t kind, int32_t value) {
  CSceneElements* record = GetActiveScene();
  // Valid kinds run from 0 to 7. Here a refusal is reported as false, whereas the two functions
  // above answer 0, which a counter can also hold.
  if (!record || kind < 0 || kind >= kCounterKinds) return false;
  if (kind == 5) kind = 4;
  record->SetObjectCounter(kind, int16_t(value));
  return true;
}

// ---------------------------------------------------------------------------------------------------
// The scene background

bool CTimelineDoc::SetSceneBackgroundObject(CPrimitive* background, bool updateKinds, CSceneElements* record) {
  if (!record) record = GetActiveScene();
  CSceneGraph* graph = record ? record->GetSceneGraph() : nullptr;
  // The same background is not set twice. Without a graph nothing is set, yet the kinds below are
  // still updated on request and the result is still true.
  if (graph && graph->GetBackground() != background) graph->SetBackground(background);
  if (updateKinds) {
    int32_t kind = 0;
    // A CBackground reports its own kind, another primitive counts as 4 and null as 0. Both
    // members get the same value, so previous and current kind agree afterwards.
    if (auto* own = dynamic_cast<CBackground*>(background)) kind = own->GetBackgroundKind();
    else if (background) kind = 4;
    m_previousBackgroundKind = kind;
    m_backgroundKind = kind;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// The bitmap font of the current style

void CTimelineDoc::ReleaseBitmapFont() {
  // The member is emptied before the release, so it never points at a record whose share is
  // already gone, and a second call does nothing.
  if (BitmapFontRecord* held = std::exchange(m_bitmapFont, nullptr)) held->Release();
}

void CTimelineDoc::RelinkStyleBitmapFont(BitmapFontRecord* font) {
  if (m_styleEffects.GetBitmapFontPointer() != font) m_styleEffects.SetBitmapFontPointer(font);
  if (BitmapFontRecord* linked = m_styleEffects.GetBitmapFontPointer()) {
    // The font maps onto itself: every character keeps its picture under the style's face.
    const auto mappings = linked->m_bitmapMap;
    // The walk goes over a copy of the map, so the SetMapping calls on the same record cannot
    // disturb the iteration.
    for (const auto& [code, path] : mappings) linked->SetMapping(code, path);
    linked->SetFaceName(m_styleFont.lfFaceName);
  }
  // The held share is dropped on every path, including a null font. A caller that passes the held
  // record itself must therefore take another share first.
  ReleaseBitmapFont();
}

void CTimelineDoc::ReleaseHeldBitmapFont(BitmapFontRecord* except) {
  // Passing null as the exception releases whatever is held; passing the held record leaves it
  // alone.
  if (m_bitmapFont && m_bitmapFont != except) ReleaseBitmapFont();
}

void CTimelineDoc::RestoreHeldBitmapFont() {
  if (!m_bitmapFont) return;
  // The relink releases the held share; the style's link keeps the record by its key only, so the
  // share moves to the style's side first.
  BitmapFontRecord* held = m_bitmapFont;
  held->IncrementShareCount();
  RelinkStyleBitmapFont(held);
  held->Release();
}

void CTimelineDoc::OnChannelSceneClosed(CSceneElements* record) {
  BitmapFontRecord* own = m_styleEffects.GetBitmapFontPointer();
  if (m_justLoaded) {
    // If the style already uses the held record, its share is kept as it is. Otherwise the old
    // share is released and a new one is taken, so exactly one share belongs to m_bitmapFont.
    if (own && own != m_bitmapFont) {
      ReleaseBitmapFont();
      own->IncrementShareCount();
      m_bitmapFont = own;
    }
    m_styleEffects.SetBitmapFontPointer(nullptr);
  } else {
    // The style's font is relinked to itself, which rewrites its mappings and face name and also
    // gives up the held share.
    RelinkStyleBitmapFont(own);
  }
  if (CFrameBuffer* channel = GetCurrentChannel()) {
    const int32_t commands[] = {kClockRefreshCommand, 0};
    channel->ClockCommand(commands);
  }
  NotifyViews(nullptr, kHintSceneClosedByChannel, record);
}

// ---------------------------------------------------------------------------------------------------
// Board animations of the channels' scenes

void CTimelineDoc::ForEachSceneBoardAnimation(int32_t operation) {
  if (!m_channels) return;
  CQuonGLContext* board = m_channels->GetCurrentBoardContext();
  // MakeCurrent is called only when the context is not current yet, and the result is remembered.
  // The end of the function then undoes just its own switch and leaves a caller's current context
  // in place.
  const bool made = board && !board->IsCurrent() && board->MakeCurrent(true);
  const int32_t highest = m_channels->GetHighestChannelNumber();
  // Channel numbers start at 1 and include the highest. Gaps and channels without a board
  // animation are skipped.
  for (int32_t number = 1; number <= highest; ++number) {
    CFrameBuffer* channel = m_channels->GetChannel(number).get();
    if (!channel || !channel->GetBoardAnimation()) continue;
    switch (operation) {
      case 1: channel->ReplayBoardAnimation(); break;
      case 2: channel->GetBoardAnimation()->ClearChain(-1); break;
      case 3: channel->SetBoardAnimation(nullptr); break;
      default: break;
    }
  }
  if (made) board->MakeCurrent(false);
}

// ---------------------------------------------------------------------------------------------------
// Custom objects

void CTimelineDoc::AddCustomObject(std::unique_ptr<CCustomPrimitive> object) {
  m_customObjects->Add(std::move(object), true);
}

CCustomPrimitive* CTimelineDoc::GetCustomObject(int32_t index) const {
  // The sign is tested before the conversion, because -1 as size_t would become a huge index.
  if (index < 0) return nullptr;
  return m_customObjects->GetAt(size_t(index));
}

CCustomPrimitive* CTimelineDoc::FindCustomObject(int32_t identifier) const {
  for (size_t i = 0; i < m_customObjects->GetSize(); ++i) {
    CCustomPrimitive* object = m_customObjects->GetAt(i);
    if (object && object->GetListId() == identifier) return object;
  }
  return nullptr;
}

void CTimelineDoc::RemoveCustomObject(int32_t identifier) {
  for (size_t i = 0; i < m_customObjects->GetSize(); ++i) {
    CCustomPrimitive* object = m_customObjects->GetAt(i);
    // Only the first match is removed, and the loop ends there because a removal may change the
    // index of later entries.
    if (object && object->GetListId() == identifier) return m_customObjects->RemoveAt(i);
  }
}

void CTimelineDoc::ClearCustomObjects() { m_customObjects->Clear(); }

int32_t CTimelineDoc::CountCustomObjects() const {
  int32_t count = 0;
  // Empty slots are not counted: three slots with one empty give 2. The result is therefore not an
  // upper limit for the indexes of GetCustomObject.
  for (size_t i = 0; i < m_customObjects->GetSize(); ++i) count += m_customObjects->GetAt(i) ? 1 : 0;
  return count;
}

void CTimelineDoc::RefreshCustomObjects() { m_customObjects->RegisterAll(); }

namespace {
std::atomic<CTimelineDoc::CustomObjectUpdateHook> g_customObjectUpdate{nullptr};
}  // namespace

void CTimelineDoc::SetCustomObjectUpdateHook(CustomObjectUpdateHook hook) { g_customObjectUpdate.store(hook); }

void CTimelineDoc::UpdateCustomObjects() {
  // The hook is loaded once, so the pointer tested is the pointer called even if another hook is
  // installed during the walk.
  const CustomObjectUpdateHook hook = g_customObjectUpdate.load();
  if (!hook) return;
  // A handler may add or remove custom objects: the list is walked by index and re-read each step.
  for (size_t i = 0; i < m_customObjects->GetSize(); ++i)
    if (CCustomPrimitive* object = m_customObjects->GetAt(i)) hook(object);
}

}  // namespace kesto
