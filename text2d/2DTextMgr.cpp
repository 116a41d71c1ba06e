/*
 * Keeps a window's streamed text as segments keyed by text region and moves a view over them for
 * crawls and rolls. Prepare starts a play, AddRegionText builds segments through SegmentHost and
 * places them, and StreamDraw leads through Advance, which moves the offset, to DrawSegments.
 * Offsets, bounds and segments share one lock that nested methods take again, so it has to be
 * recursive. Layout and events run outside that lock. The window's collectors at the end group its
 * elements into the numbered units that segments are built from.
 */
#include "text2d/2DTextMgr.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cwctype>

#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Boxes are ordered left, right, top, bottom. A box is empty only if neither extent is positive,
// so {0, 100, 5, 5} with no height still counts.
bool Empty(const float b[4]) { return !(b[1] - b[0] > 0 || b[3] - b[2] > 0); }

// A timed event of the text, carried by a segment's trigger item until it fires.
struct EventPayload : ITextTriggerPayload {
  explicit EventPayload(std::unique_ptr<RtfEvent> e) : event(std::move(e)) {}
  std::unique_ptr<RtfEvent> event;
};

// Moves each event into an item of its own and leaves the caller's list empty; null entries are
// dropped.
std::vector<TextTriggerItem> ItemsOf(std::vector<std::unique_ptr<RtfEvent>>& events) {
  std::vector<TextTriggerItem> items;
  for (std::unique_ptr<RtfEvent>& e : events) {
    if (!e) continue;
    TextTriggerItem item;
    // Trigger and offset are copied before the event itself is moved into the payload, after which
    // e is null.
    item.kind = e->trigger;
    item.offset = e->offset;
    item.payload = std::make_unique<EventPayload>(std::move(e));
    items.push_back(std::move(item));
  }
  events.clear();
  return items;
}

// Code 0 counts as blank as well, so an element without a character is treated like a space.
bool IsBlankCode(char16_t code) { return code == 0 || std::iswspace(wint_t(code)); }

}  // namespace

// ---- the window side of a segment ---------------------------------------------------------------------

class C2DTextMgr::SegmentHost : public I2DTextVBOHost {
public:
  // Holds plain references, so the window and the manager must outlive it. The manager creates it
  // only when it has a window.
  SegmentHost(CWindow2D& window, C2DTextMgr& manager) : m_w(window), m_m(manager) {}

  // Glyph textures are refreshed before the units are collected. An index out of range skips the
  // refresh and is then refused by CollectRegionTextUnits with E_INVALIDARG. Blanks are asked for,
  // so they take part in the units.
  HRESULT CollectRegionUnits(int region, std::multimap<int, ElementPtr>& out) override {
    CMyElementOL& ol = m_w.Engine().DLObject().Elements();
    if (region == 0) {
      m_w.GlyphTextures().RecacheElements(nullptr, 0);
    } else if (region > 0 && region < ol.GetNumberOfTextRegions()) {
      m_w.GlyphTextures().RecacheElements(nullptr, ol.GetTextRegionPtr(region)->m_nNumber);
    }
    return m_w.CollectRegionTextUnits(&out, region, true);
  }
  bool GlyphQuad(const CMyCharObj& glyph, TextQuad& quad, int& page) override {
    CCacheChar entry;
    CGlyphTextures::GlyphQuad q;
    // The glyph is cached first, so that the rectangle lookup on the next line can find it. On
    // failure quad and page stay untouched.
    m_w.GlyphTextures().CacheGlyph(glyph);
    if (!m_w.GlyphTextures().GetCharTextureRect(entry, glyph, q, nullptr)) return false;
    quad = TextQuad{q.left, q.top, q.right, q.bottom, q.ua, q.va, q.ub, q.vb};
    page = entry.m_Page;
    return true;
  }
  double RowScale(const CMyCharObj& glyph) const override { return m_w.GetRowScaling(glyph); }
  bool ImageQuad(const CMyElementObj& image, TextQuad& quad, bool& madeByText, double& aspect) override {
    CPrimitive* object = m_w.FindElementPrimitive(image);
    if (!object) return false;
    madeByText = m_w.IsStreamedObject(object);
    // While text is read on air only the objects that text inserted belong to the segment.
    if (m_w.m_bReadingOnAir.load() && !madeByText) return false;
    // A movie laid out again waits to come into view before it plays.
    if (auto* movie = dynamic_cast<IEmbeddedMovie*>(object)) movie->ResetEmbeddedStart();
    // Pictures, flipbooks and movies lie in their item's box; a picture's texture may fill only part of it.
    const float left = float(image.GetX0()), top = float(image.GetY0());
    // The fallback is the whole box with v running from 1 at the top to 0 at the bottom. An item
    // at 10,20 of 30 by 40 spans 10,20 to 40,60.
    quad = TextQuad{left, top, left + float(image.GetWidth()), top + float(image.GetHeight()), 0.f, 1.f, 1.f, 0.f};
    CGlyphTextures::GlyphQuad q;
    uint32_t texture = 0;
    float fraction = 1.0f;
    if (m_w.GlyphTextures().GetEmbeddedImageQuad(image, q, texture, fraction))
      quad = TextQuad{q.left, q.top, q.right, q.bottom, q.ua, q.va, q.ub, q.vb};
    aspect = 1.0;
    return true;
  }
  bool DrawImage(const CMyElementObj& image, const TextQuad& quad, CGL* device) override {
    IEmbeddedMediaHost* media = m_w.GlyphTextures().MediaHost();
    // Corners are rounded separately to whole pixels, halves away from zero: 10.5 becomes 11.
    // StreamDraw sets m_values just for the length of its draw.
    const RECT rect{LONG(std::lround(quad.x0)), LONG(std::lround(quad.y0)), LONG(std::lround(quad.x1)),
                    LONG(std::lround(quad.y1))};
    return media && media->DrawEmbedded(image.GetId(), rect, m_m.m_values, device);
  }
  void ImageInView(const CMyElementObj& image) override {
    // Counterpart of the reset in ImageQuad: a movie laid out again gets its start only once its
    // item is reported in view.
    if (auto* movie = dynamic_cast<IEmbeddedMovie*>(m_w.FindElementPrimitive(image))) movie->StartEmbeddedIfDue(&m_w);
  }
  unsigned ImageTexture(const CMyElementObj& image) override {
    CGlyphTextures::GlyphQuad q;
    uint32_t texture = 0;
    float fraction = 1.0f;
    // Zero stands for an item that has no texture quad.
    return m_w.GlyphTextures().GetEmbeddedImageQuad(image, q, texture, fraction) ? texture : 0;
  }
  void ReleaseImage(const CMyElementObj& image) override {
    // Only objects that the text itself inserted are released; pictures belonging to the window
    // otherwise are left alone.
    if (CPrimitive* object = m_w.FindElementPrimitive(image))
      if (m_w.IsStreamedObject(object)) m_w.ReleaseEmbeddedObject(object);
  }
  bool RegionHasRect(int region) override { return m_w.HasFieldBackground(region); }
  bool RegionRect(int region, float bounds[4]) override {
    // Read into a local first, so the caller's bounds change only on success.
    float b[4];
    if (!m_w.GetTemplateFieldBounds(region, b)) return false;
    std::copy(b, b + 4, bounds);
    return true;
  }
  void DrawRegionDecoration(int region, bool beforeText, CGL* device) override {
    // Back to front draws a field's background before its text, front to back after it.
    m_w.DrawFieldBackground(region, !beforeText, m_m.m_values, device);
  }
  float Opacity() const override { return m_w.m_fFrameAlpha; }
  bool LoadPage(int page, CGL* device) override {
    CDeviceTexLoader loader(device);
    return m_w.Engine().DLObject().Elements().FontCache().LoadTex(page, loader);
  }
  int ScrollKind() const override { return m_w.GetWindowKind(); }
  int ScrollDirection() const override {
    // Every kind other than a roll reports the crawl direction, so a caller has to look at
    // ScrollKind as well.
    return m_w.GetWindowKind() == CWindow2D::kRoll ? m_w.m_nRollDirection : m_w.m_nCrawlDirection;
  }
  bool ViewRect(float view[4]) const override {
    m_m.GetViewRect(view);
    return true;
  }
  void TakeElementItems(const CMyElementObj& element, std::vector<TextTriggerItem>& out) override {
    // The events leave the window here, so laying out the same element a second time finds none
    // and they cannot fire twice.
    std::vector<std::unique_ptr<RtfEvent>> events = m_w.TakeElementEvents(element);
    std::vector<TextTriggerItem> items = ItemsOf(events);
    for (TextTriggerItem& i : items) out.push_back(std::move(i));
  }
  void FireItem(ITextTriggerPayload& payload) override {
    // A payload of another type, or one without an event, is ignored.
    if (auto* p = dynamic_cast<EventPayload*>(&payload); p && p->event) m_w.DoEvent(*p->event);
  }

private:
  CWindow2D& m_w;
  C2DTextMgr& m_m;
};

// ---- the manager ----------------------------------------------------------------------------------

C2DTextMgr::C2DTextMgr(CWindow2D* window)
    : m_window(window), m_host(window ? std::make_unique<SegmentHost>(*window, *this) : nullptr) {}

// Segments hold a plain pointer to the host, so they are destroyed here while the host still
// exists.
C2DTextMgr::~C2DTextMgr() { Clear(); }

float C2DTextMgr::GetRate() const {
  std::lock_guard lock(m_lock);
  return m_rate;
}
int C2DTextMgr::GetHold() const {
  std::lock_guard lock(m_lock);
  return m_hold;
}
void C2DTextMgr::GetOffset(float& x, float& y) const {
  std::lock_guard lock(m_lock);
  x = m_offset[0];
  y = m_offset[1];
}
void C2DTextMgr::SetOffset(float x, float y) {
  std::lock_guard lock(m_lock);
  m_offset[0] = x;
  m_offset[1] = y;
}
void C2DTextMgr::GetBounds(float out[4]) const {
  std::lock_guard lock(m_lock);
  std::copy(m_bounds, m_bounds + 4, out);
}
// m_bounds holds two boxes: the first four values grow with the text, the last four keep the
// rectangle that Start found.
void C2DTextMgr::GetStartBounds(float out[4]) const {
  std::lock_guard lock(m_lock);
  std::copy(m_bounds + 4, m_bounds + 8, out);
}
bool C2DTextMgr::IsEndRequested() const {
  std::lock_guard lock(m_lock);
  return m_endRequest;
}
bool C2DTextMgr::IsWrapped() const {
  std::lock_guard lock(m_lock);
  return m_wrapped;
}
bool C2DTextMgr::FollowsKeys() const {
  std::lock_guard lock(m_lock);
  return m_followKeys;
}
size_t C2DTextMgr::SegmentCount() const {
  std::lock_guard lock(m_lock);
  return m_segments.size();
}
// The pointers stay owned by the map. They end with the next replace, flush, clear or draw that
// removes the segment, so they must not be kept.
std::vector<C2DTextVBO*> C2DTextMgr::Segments(int key) const {
  std::lock_guard lock(m_lock);
  std::vector<C2DTextVBO*> out;
  auto [from, to] = m_segments.equal_range(key);
  for (auto it = from; it != to; ++it) out.push_back(it->second.get());
  return out;
}
void C2DTextMgr::SetViewSize(float width, float height) {
  std::lock_guard lock(m_lock);
  m_view[0] = width;
  m_view[1] = height;
}

void C2DTextMgr::GetViewRect(float out[4]) const {
  std::lock_guard lock(m_lock);
  // Same order as the bounds: left, right, top, bottom. An offset of 50 and a width of 200 give 50
  // to 250.
  out[0] = m_offset[0];
  out[1] = m_offset[0] + m_view[0];
  out[2] = m_offset[1];
  out[3] = m_offset[1] + m_view[1];
}

void C2DTextMgr::SetRate(float rate) {
  std::lock_guard lock(m_lock);
  m_rate = rate;
}

void C2DTextMgr::ArmLoopRequest() {
  std::lock_guard lock(m_lock);
  // The request waits until Advance reaches the end of the text. It is not armed while a second
  // lap is already showing.
  if (!m_wrapped) m_endRequest = true;
}

void C2DTextMgr::Update(int hold) {
  std::lock_guard lock(m_lock);
  m_hold = hold;
  // A hold of -1 on a running manager means finish. The state stops the movement at once, the next
  // counted draw takes the hold from 1 to 0, and the one after it sets kIdle. In other states the
  // -1 is simply stored.
  if (hold == -1 && m_state.load() == kRunning) {
    m_state = kEnding;
    m_hold = 1;
  }
}

HRESULT C2DTextMgr::Start() {
  if (!m_window) return E_POINTER;
  {
    // The lock covers only the setup and is released before the layout below, which AddRegionText
    // builds without it.
    std::lock_guard lock(m_lock);
    // The window's own rectangle in its text pixels.
    m_bounds[0] = 0;
    // A view size that was never set falls back to the window's size, and the lines below store it
    // as the view as well.
    m_bounds[1] = m_view[0] > 0 ? m_view[0] : float(m_window->m_nWidth);
    m_bounds[2] = 0;
    m_bounds[3] = m_view[1] > 0 ? m_view[1] : float(m_window->m_nHeight);
    if (m_view[0] <= 0) m_view[0] = m_bounds[1];
    if (m_view[1] <= 0) m_view[1] = m_bounds[3];
    // Must come before AddRegionText, which refuses any state but running.
    m_state = kRunning;
    m_hold = 0;
    m_endRequest = false;
    m_wrapped = false;
    // Copied before any text widens the bounds, so Advance can still take the length of the
    // original rectangle from the second half.
    std::copy(m_bounds, m_bounds + 4, m_bounds + 4);
  }
  std::vector<std::unique_ptr<RtfEvent>> none;
  // All regions are built in replace mode and there are no events to attach.
  AddRegionText(-1, 1, none);
  const int kind = m_window->GetWindowKind();
  const float rate = kind == CWindow2D::kCrawl || kind == CWindow2D::kRoll ? float(m_window->GetAnimationRate(true)) : 0.0f;
  std::lock_guard lock(m_lock);
  // The view goes back to the origin only after the first text is in place. Following the keys is
  // switched on again here, since Advance turns it off for good once the node's out frame has
  // passed.
  m_offset[0] = m_offset[1] = 0;
  m_followKeys = true;
  if (kind == CWindow2D::kCrawl || kind == CWindow2D::kRoll) m_rate = rate;
  return S_OK;
}

// A null return means that the allocation failed. A failed build still returns its segment, with
// the error beside it in result.
std::unique_ptr<C2DTextVBO> C2DTextMgr::BuildSegment(int field, HRESULT& result) {
  auto segment = std::unique_ptr<C2DTextVBO>(new (std::nothrow) C2DTextVBO(m_window, m_host.get(), field));
  if (!segment) {
    result = E_OUTOFMEMORY;
    return nullptr;
  }
  result = segment->Build();
  return segment;
}

// Mode 2 appends behind the existing text and any other mode replaces the region's segments; field
// -1 takes all regions. A call refused with an error leaves the events with the caller, because
// they are taken only once the state has been confirmed under the lock.
HRESULT C2DTextMgr::AddRegionText(int field, int mode, std::vector<std::unique_ptr<RtfEvent>>& events) {
  if (m_state.load() != kRunning || !m_window) return E_FAIL;
  if (field == -1) {
    const int regions = m_window->Engine().DLObject().Elements().GetNumberOfTextRegions();
    std::vector<std::pair<int, Segment>> built;
    for (int i = 0; i < regions; ++i) {
      HRESULT hr = S_OK;
      Segment s = BuildSegment(i, hr);
      // Nothing has been handed to the map yet, so running out of memory here leaves the shown
      // text as it was.
      if (hr == E_OUTOFMEMORY) return hr;
      if (s) built.emplace_back(i, std::move(s));
    }
    std::lock_guard lock(m_lock);
    // The state is tested again because the layout ran without the lock and the play may have
    // ended meanwhile.
    if (m_state.load() != kRunning) return E_FAIL;
    m_batching = true;
    for (auto& p : built) m_pending.push_back(std::move(p));
    m_batching = false;
    float origin[2];
    // Taken once for the whole batch. Each append widens the bounds, so asking again per region
    // would line the regions up one behind the other instead of keeping them on a common start.
    AppendOrigin(origin);
    std::vector<TextTriggerItem> items = ItemsOf(events);
    bool first = true;
    for (auto& [key, segment] : m_pending) {
      // The events belong to the batch, not to a region, so the first segment carries them and
      // they fire once.
      if (first) segment->AddItems(std::move(items));
      first = false;
      if (mode == 2)
        Append(key, std::move(segment), origin);
      else
        Replace(key, std::move(segment));
    }
    m_pending.clear();
    return S_OK;
  }
  HRESULT hr = S_OK;
  Segment segment = BuildSegment(field, hr);
  if (!segment) return hr;
  std::lock_guard lock(m_lock);
  if (m_state.load() != kRunning) return E_FAIL;
  // Safe to move the events only now that nothing below can refuse the segment.
  segment->AddItems(ItemsOf(events));
  if (mode == 2) {
    float origin[2];
    AppendOrigin(origin);
    Append(field, std::move(segment), origin);
  } else {
    Replace(field, std::move(segment));
  }
  return S_OK;
}

void C2DTextMgr::WidenBounds(const float b[4]) {
  if (Empty(b)) return;
  // Empty bounds are replaced, not joined, so the single point left by Flush does not stretch the
  // box. Otherwise 0 to 720 joined with 720 to 900 gives 0 to 900.
  if (Empty(m_bounds)) {
    std::copy(b, b + 4, m_bounds);
    return;
  }
  m_bounds[0] = std::min(m_bounds[0], b[0]);
  m_bounds[1] = std::max(m_bounds[1], b[1]);
  m_bounds[2] = std::min(m_bounds[2], b[2]);
  m_bounds[3] = std::max(m_bounds[3], b[3]);
}

void C2DTextMgr::Replace(int key, Segment segment) {
  std::lock_guard lock(m_lock);
  // Removes every segment under the key, including those appended later. The bounds are only ever
  // widened here, so they keep the room of the text that went.
  m_segments.erase(key);
  float b[4];
  segment->GetBounds(b, true);
  WidenBounds(b);
  m_segments.emplace(key, std::move(segment));
}

void C2DTextMgr::AppendOrigin(float origin[2]) const {
  std::lock_guard lock(m_lock);
  origin[0] = origin[1] = 0;
  switch (m_window->GetWindowKind()) {
    case CWindow2D::kCrawl:
      // New text starts at the end of the old text or at the far edge of the view, whichever lies
      // further on, so it never appears in the middle of the picture. With text up to 900, offset
      // 500 and a view of 720 the origin is 1220.
      origin[0] = m_window->m_nCrawlDirection == 1 ? std::max(m_bounds[1], m_offset[0] + m_view[0])
                                                   : std::min(m_offset[0], m_bounds[0]);
      break;
    case CWindow2D::kRoll:
      origin[1] = m_window->m_nRollDirection == 1 ? std::max(m_bounds[3], m_offset[1] + m_view[1])
                                                  : std::min(m_offset[1], m_bounds[2]);
      break;
    default:
      break;
  }
}

void C2DTextMgr::Append(int key, Segment segment, const float origin[2]) {
  std::lock_guard lock(m_lock);
  float b[4];
  segment->GetBounds(b, false);
  float x = 0, y = 0;
  switch (m_window->GetWindowKind()) {
    case CWindow2D::kCrawl:
      // Direction 1 puts the near edge on the origin: for 1220 and a box from 10 to 310 the shift
      // is 1210, giving 1220 to 1520. Otherwise the far edge meets the origin: for 0 the shift is
      // -310, giving -300 to 0.
      x = m_window->m_nCrawlDirection == 1 ? origin[0] - b[0] : origin[0] - (b[1] - b[0]) - b[0];
      break;
    case CWindow2D::kRoll:
      y = m_window->m_nRollDirection == 1 ? origin[1] - b[2] : origin[1] - (b[3] - b[2]) - b[2];
      break;
    default:
      break;
  }
  segment->SetOffset(x, y);
  // Measured again after the shift, since the bounds have to cover the text where it now lies.
  segment->GetBounds(b, true);
  WidenBounds(b);
  // The map allows several segments per key, so appended text stands beside the earlier segments
  // of its region.
  m_segments.emplace(key, std::move(segment));
}

// Drops the text only; offset, bounds and state stay as they are.
void C2DTextMgr::Clear() {
  std::lock_guard lock(m_lock);
  m_segments.clear();
  m_pending.clear();
}

void C2DTextMgr::Flush(bool clearAll) {
  std::lock_guard lock(m_lock);
  // The bounds shrink to a point at the view's offset, so that text appended after a full clear
  // starts from where the view is now.
  m_bounds[0] = m_bounds[1] = m_offset[0];
  m_bounds[2] = m_bounds[3] = m_offset[1];
  if (clearAll) {
    Clear();
    return;
  }
  float view[4];
  GetViewRect(view);
  bool first = true;
  for (auto it = m_segments.begin(); it != m_segments.end();) {
    float b[4];
    it->second->GetBounds(b, true);
    // The comparisons are strict: with a view from 0 to 720, a segment from 720 to 900 merely
    // touches it and is removed.
    const bool meets = b[0] < view[1] && view[0] < b[1] && b[2] < view[3] && view[2] < b[3];
    if (!meets) {
      it = m_segments.erase(it);
      continue;
    }
    // The first segment kept replaces the point set above and later ones widen it. If none is
    // kept, the point remains and counts as empty.
    if (first) {
      std::copy(b, b + 4, m_bounds);
      first = false;
    } else {
      m_bounds[0] = std::min(m_bounds[0], b[0]);
      m_bounds[1] = std::max(m_bounds[1], b[1]);
      m_bounds[2] = std::min(m_bounds[2], b[2]);
      m_bounds[3] = std::max(m_bounds[3], b[3]);
    }
    ++it;
  }
}

bool C2DTextMgr::NodeLoops() const {
  CNode* node = m_window ? m_window->GetNode() : nullptr;
  // Without a window or a node the text does not loop.
  return node && node->IsLooping();
}

void C2DTextMgr::FireRequest() {
  // The window registers playback event 80 at the channel's current frame.
  RtfEvent request;
  request.trigger = -1;
  request.kind = 1;
  request.value = Variant(int32_t(kRequestEvent));
  m_window->DoEvent(request);
}

// Moves the offset of a crawl or roll by one step. A result of 1 tells Draw to show a second copy
// of the text for the gap at the end of a lap; other kinds of window return 0 and do not move.
int C2DTextMgr::Advance(int frame, int field) {
  if (!m_window) return 0;
  const int kind = m_window->GetWindowKind();
  if (kind != CWindow2D::kCrawl && kind != CWindow2D::kRoll) return 0;
  const bool roll = kind == CWindow2D::kRoll;
  const int axis = roll ? 1 : 0;
  CNode* node = m_window->GetNode();
  const bool playing = m_window->IsScenePlaying();
  const bool loop = NodeLoops();
  // Only noted while the lock is held; the event itself goes out after the block, because it may
  // call back into this manager.
  bool request = false;
  int result = 0;
  {
    std::lock_guard lock(m_lock);
    const int direction = roll ? m_window->m_nRollDirection : m_window->m_nCrawlDirection;
    // The text moves only while the scene plays, no hold is left and the state is running. The
    // checks for the end below still apply when it stands still.
    const bool moving = playing && m_hold < 1 && m_state.load() == kRunning;
    // Length of the start rectangle along the scrolling axis, taken from the second half of
    // m_bounds.
    const float w0 = m_bounds[4 + axis * 2 + 1] - m_bounds[4 + axis * 2];
    float& offset = m_offset[axis];
    const float low = m_bounds[axis * 2], high = m_bounds[axis * 2 + 1];
    if (m_followKeys) {
      const int out = node ? node->GetOutFrame() - (m_window->m_bContinuousUpdate ? 1 : 0) : -1;
      // With no rate the position comes from the node's animated percentage: 50 percent of a
      // length of 720 gives 360 in direction 1 and -360 otherwise. With a rate set, the stepping
      // below takes over even before the out frame.
      if (frame <= out && m_rate == 0) {
        FrameValuesRef values = node->GetFrameValues(frame, field, false);
        if (!values) return E_FAIL;
        const float p = float((*values.get())[EffectPct]);
        offset = p * 0.01f * w0 * (direction == 1 ? 1.0f : -1.0f);
        return 0;
      }
      if (frame > out) m_followKeys = false;
    }
    // A field takes half a step: at a rate of 4, fields 1 and 2 move 2 each, as far as field 0
    // moves in one go.
    const float step = field > 0 ? m_rate / 2 : m_rate;
    bool wrap = false;
    if (direction == 1) {
      if (moving) offset += step;
      if (offset < high) {
        // While the remaining text still fills the start length, one copy is enough. With the end
        // at 1000 and a length of 720, offset 200 leaves 800 and returns 0; offset 400 leaves 600,
        // and a looping node then needs the second copy.
        if (high - offset >= w0) return 0;
        if (loop) m_wrapped = true;
        return m_wrapped ? 1 : 0;
      }
      // The armed request is used up here, so it fires once for the end that was reached.
      if (m_endRequest) {
        request = true;
        m_endRequest = false;
      }
      // Without a loop the view is parked exactly at the end, so it does not run on into empty
      // space.
      if (!loop && !m_wrapped)
        offset = high;
      else
        wrap = true;
    } else {
      if (moving) offset -= step;
      // Mirror of the case above, measured from the low edge. With low 0 and a length of 720,
      // offset -300 shows a gap, and the end is reached at -720.
      if (low - w0 < offset) {
        if (low <= offset) return 0;
        if (loop) m_wrapped = true;
        return m_wrapped ? 1 : 0;
      }
      if (m_endRequest) {
        request = true;
        m_endRequest = false;
      }
      if (!loop && !m_wrapped)
        offset = low - w0;
      else
        wrap = true;
    }
    if (wrap) {
      // In direction 1 the overshoot is kept, so the speed stays even: offset 1004 over a text
      // from 0 to 1000 goes on at 4.
      offset = direction == 1 ? offset - (high - low) : high;
      // Reached without a loop only if looping was switched off while the second copy was showing.
      // This lap is begun once more, and the request is armed for its end.
      if (!loop) m_endRequest = true;
      m_wrapped = false;
    }
  }
  if (request) FireRequest();
  return result;
}

bool C2DTextMgr::HasPassed(const C2DTextVBO& segment, const float view[4]) const {
  // A segment with items left is never treated as passed, or its events would be lost with it.
  if (segment.ItemCount() > 0) return false;
  float b[4];
  segment.GetBounds(b, true);
  switch (m_window->GetWindowKind()) {
    case CWindow2D::kCrawl: return m_window->m_nCrawlDirection == 1 ? b[1] <= view[0] : b[0] >= view[1];
    case CWindow2D::kRoll: return m_window->m_nRollDirection == 1 ? b[3] <= view[2] : b[2] >= view[3];
    default: return false;
  }
}

// Walks and erases m_segments without locking, so the caller has to hold the lock, as Draw does.
void C2DTextMgr::DrawSegments(float ox, float oy, int frame, int field, CGL* gl,
                              std::vector<std::unique_ptr<ITextTriggerPayload>>& fired) {
  (void)frame;
  (void)field;
  const float view[4] = {ox, ox + m_view[0], oy, oy + m_view[1]};
  if (gl) {
    gl->PushMatrix();
    gl->Translatef(-ox, -oy, 0);
  }
  const bool loop = NodeLoops();
  for (auto it = m_segments.begin(); it != m_segments.end();) {
    // Without a device the items are still updated, so timed events fire even when nothing is
    // drawn.
    const HRESULT hr = gl ? it->second->Draw(view, gl, &fired) : (it->second->UpdateItems(view, &fired), S_OK);
    const bool outside = hr < 0 || !gl;
    // A looping text keeps its passed segments, because the next lap shows them again.
    if (outside && !loop && HasPassed(*it->second, view)) {
      it = m_segments.erase(it);
      continue;
    }
    ++it;
  }
  if (gl) gl->PopMatrix();
}

int C2DTextMgr::Draw(int frame, int field, CGL* device) {
  // The offset moves first, so the segments are drawn at this field's position.
  const int r = Advance(frame, field);
  std::vector<std::unique_ptr<ITextTriggerPayload>> fired;
  {
    std::lock_guard lock(m_lock);
    DrawSegments(m_offset[0], m_offset[1], frame, field, device, fired);
    if (r == 1) {
      const bool roll = m_window->GetWindowKind() == CWindow2D::kRoll;
      const int direction = roll ? m_window->m_nRollDirection : m_window->m_nCrawlDirection;
      const int axis = roll ? 1 : 0;
      const float width = m_bounds[axis * 2 + 1] - m_bounds[axis * 2];
      float o[2] = {m_offset[0], m_offset[1]};
      // The view is shifted by one full length, so that the next lap joins the end of this one. At
      // offset 400 over a text from 0 to 1000 it starts at -600, which puts the text's beginning
      // 600 into the view, just where the first copy ends.
      o[axis] += direction == 1 ? -width : width;
      DrawSegments(o[0], o[1], frame, field, device, fired);
    }
  }
  // Items fire once no lock is held: their events may steer this manager.
  for (std::unique_ptr<ITextTriggerPayload>& p : fired)
    if (m_host && p) m_host->FireItem(*p);
  // Field 1 leaves the hold alone, so a frame drawn as fields 1 and 2 is counted once.
  if (field == 1) return 0;
  std::lock_guard lock(m_lock);
  // An ending manager goes idle only after its hold has run out, on a later draw than the last
  // countdown.
  if (m_hold > 0)
    --m_hold;
  else if (m_state.load() == kEnding)
    m_state = kIdle;
  return 0;
}

// ---- the window's hooks -----------------------------------------------------------------------------

bool C2DTextMgr::StreamsText() const {
  if (!m_window || IsIdle() || !m_window->m_bContinuousUpdate) return false;
  const int kind = m_window->GetWindowKind();
  return kind == CWindow2D::kText || kind == CWindow2D::kCrawl || kind == CWindow2D::kRoll;
}

// Follows the scene: the first call while it is busy starts the text, and the first call after it
// stops clears it. The result says whether this manager draws the text now.
bool C2DTextMgr::Prepare() {
  if (!m_window) return false;
  const int kind = m_window->GetWindowKind();
  CNode* node = m_window->GetNode();
  auto* scene = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  const bool busy = scene && scene->IsBusy();
  const bool wanted = m_window->m_bContinuousUpdate &&
                      (kind == CWindow2D::kText || kind == CWindow2D::kCrawl || kind == CWindow2D::kRoll);
  if (!busy) {
    if (m_started) {
      // The play has ended: the streamed text goes with it.
      m_started = false;
      m_state = kIdle;
      Clear();
    }
    return false;
  }
  // m_started keeps later calls in the same play from starting again, which would rebuild the text
  // and put the offset back to zero.
  if (wanted && !m_started) {
    m_started = true;
    Start();
  }
  return StreamsText();
}

void C2DTextMgr::StreamRebuild() { Prepare(); }

void C2DTextMgr::StreamDraw(CGL* device, int frame, int field, const FrameValues* values, float viewWidth,
                            float viewHeight) {
  {
    std::lock_guard lock(m_lock);
    // A size that is not positive leaves the last known one in place.
    if (viewWidth > 0) m_view[0] = viewWidth;
    if (viewHeight > 0) m_view[1] = viewHeight;
  }
  // The values belong to the caller and are lent for this one draw; the pointer is cleared
  // afterwards so that no later call can use it.
  m_values = values;
  Draw(frame, field, device);
  m_values = nullptr;
}

// ---- the window's text units ------------------------------------------------------------------------

HRESULT CWindow2D::CollectTextUnits(std::multimap<int, ElementPtr>* out, bool includeRegions, bool includeBlanks) {
  if (!out) return E_POINTER;
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  CLegacyRowBased& text = *ol.GetTextRegionPtr(0);
  // The rows are brought up to date before anything reads them, and the erase generation below
  // decides which of their entries are still live.
  text.UpdateIfNeeded();
  const uint16_t generation = ol.m_wEraseGeneration;
  const bool frontToBack = DrawHost().FrontToBack(*this);
  // What ends a unit depends on the window: each glyph for type-on and spline, each blank as well
  // for a crawl, and the row's end for all. In a crawl "AB CD" gives unit 0 with A, B and the
  // blank, and unit 1 with C and D.
  const bool perGlyph = m_nKind == kTypeOn || m_nKind == kSpline;
  const bool spaceBreaks = m_nKind == kCrawl || m_nKind == kSpline;
  int unit = 0;
  bool used = false;
  std::vector<ElementPtr> deferred;
  // Deferred glyphs go in before the number moves on, so they come last within their own unit; a
  // multimap keeps equal keys in the order of insertion. A unit that received nothing uses up no
  // number.
  auto close = [&] {
    for (ElementPtr& e : deferred) out->emplace(unit, std::move(e));
    deferred.clear();
    if (used) ++unit;
    used = false;
  };
  for (const CLegacyRow& row : text.Rows()) {
    close();
    for (const CLegacyRowEntry& entry : row.Entries()) {
      if (!entry.m_Element || !entry.IsLive(generation)) continue;
      const ElementPtr& e = entry.m_Element;
      if (IsElementDeleted(*e) || IsElementHidden(*e)) continue;
      const int kind = e->GetKind();
      // A nested region joins the current unit and ends it, as a picture does below, so the text
      // behind it starts a new one.
      if (kind == CMyElementObj::kRegion) {
        if (!includeRegions) continue;
        out->emplace(unit, e);
        used = true;
        close();
        continue;
      }
      if (e->IsImage()) {
        out->emplace(unit, e);
        used = true;
        close();
        continue;
      }
      const bool blank = IsBlankCode(e->GetCode());
      // Skipped blanks cannot end a unit either, so without them a crawl's row stays in one piece
      // unless a region or picture divides it.
      if (blank && !includeBlanks) continue;
      const auto* glyph = dynamic_cast<const CMyCharObj*>(e.get());
      if (glyph && !blank && NeedsDeferredDraw(*glyph, frontToBack)) {
        deferred.push_back(e);
      } else {
        out->emplace(unit, e);
      }
      used = true;
      if (perGlyph || (blank && spaceBreaks)) close();
    }
  }
  // The last row has no successor to close it, so its deferred glyphs are written out here.
  close();
  return S_OK;
}

HRESULT CWindow2D::CollectRegionTextUnits(std::multimap<int, ElementPtr>* out, int field, bool includeBlanks) {
  if (!out) return E_POINTER;
  // The value that AddRegionText takes for all regions is refused here, because units are
  // collected for one region at a time.
  if (field == -1) return E_INVALIDARG;
  if (field == 0) return CollectTextUnits(out, false, includeBlanks);
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  if (field < 0 || field >= ol.GetNumberOfTextRegions()) return E_INVALIDARG;
  CLegacyRowBased& region = *ol.GetTextRegionPtr(field);
  region.UpdateIfNeeded();
  const uint16_t generation = ol.m_wEraseGeneration;
  const bool frontToBack = DrawHost().FrontToBack(*this);
  int unit = 0;
  bool used = false;
  std::vector<ElementPtr> deferred;
  auto close = [&] {
    for (ElementPtr& e : deferred) out->emplace(unit, std::move(e));
    deferred.clear();
    if (used) ++unit;
    used = false;
  };
  for (const CLegacyRow& row : region.Rows()) {
    close();
    for (const CLegacyRowEntry& entry : row.Entries()) {
      if (!entry.m_Element || !entry.IsLive(generation)) continue;
      const ElementPtr& e = entry.m_Element;
      if (IsElementDeleted(*e) || IsElementHidden(*e)) continue;
      // Regions are left out, so each call returns only the text and pictures of the region asked
      // for.
      if (e->GetKind() == CMyElementObj::kRegion) continue;
      // Pictures are never blank, so their code is not asked for.
      const bool blank = !e->IsImage() && IsBlankCode(e->GetCode());
      if (blank && !includeBlanks) continue;
      const auto* glyph = dynamic_cast<const CMyCharObj*>(e.get());
      if (glyph && !blank && NeedsDeferredDraw(*glyph, frontToBack))
        deferred.push_back(e);
      else
        out->emplace(unit, e);
      used = true;
      // Only type-on divides a region's row. A crawl or spline keeps the row whole here, unlike in
      // the main text.
      if (m_nKind == kTypeOn) close();
    }
  }
  close();
  return S_OK;
}

std::vector<std::unique_ptr<RtfEvent>> CWindow2D::TakeElementEvents(const CMyElementObj& element) {
  std::vector<std::unique_ptr<RtfEvent>> out;
  for (auto it = m_ElementEvents.begin(); it != m_ElementEvents.end(); ++it) {
    // An entry whose element no longer exists yields a null pointer and so matches nothing.
    if (it->element.lock().get() != &element) continue;
    // The events are moved out before the entry is erased. The loop must stop afterwards, because
    // erasing makes the iterator invalid.
    out = std::move(it->events);
    m_ElementEvents.erase(it);
    break;
  }
  return out;
}

}  // namespace kesto
