// What RTF read into a text window does: justification, fonts (the operator's styles by hot key or name),
// colours, text, and the timed events RTF attaches to the text, with the frame events they leave for
// playback.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/Guid.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "text2d/FontStyleSource.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Both hooks are plain pointers that start out null and are only stored and loaded here, so
// whoever sets one keeps the object alive. With no font source the font lookups answer
// E_INVALIDARG. With no line sender frame events still fire, just without a protocol line.
std::atomic<IFontStyleSource*> g_fontStyles{nullptr};
std::atomic<FrameEventLineSender> g_lineSender{nullptr};

// The index is the speed number RTF sends, so the order of the entries is part of the format:
// number 3 is 1.0 and number 10 is 24.0.
constexpr float kSpeeds[] = {0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 24.0f};
constexpr int32_t kSpeedCount = int32_t(sizeof kSpeeds / sizeof kSpeeds[0]);

// Event kinds RTF sends.
enum : int32_t {
  // RtfEvent::kind is compared with these values directly, so they must stay as they are. A kind
  // not listed ends in the default branch of DoEvent with E_FAIL.
  kFrameEvent = 1, kTransition = 2, kPause = 3, kSpeed = 4, kRate = 5, kField = 6, kFlush = 7, kX = 8, kY = 9, kLoop = 10
};

void FreshGuid(EFFPAR& eff) {
  const GUID guid = NewGuid();
  static_assert(sizeof guid == sizeof eff.m_StyleGuid);
  std::memcpy(eff.m_StyleGuid, &guid, sizeof guid);
}

// A colour in the low 24 bits and its alpha in the high byte, as RTF hands them over.
COLORREF& SlotColour(EFFPAR& eff, int32_t slot) { return slot == 0 ? eff.m_FaceColor : eff.m_EdgeColor[0]; }

// A name that goes into a protocol line: backslashes and control characters would forge its fields.
std::string LineSafe(const std::string& name) {
  std::string out;
  // The cast to unsigned char is needed because std::iscntrl is undefined for a negative char,
  // which a letter outside ASCII can be. The name "A\B" comes out as "AB".
  for (char c : name)
    if (c != '\\' && !std::iscntrl(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

}  // namespace

void SetFontStyleSource(IFontStyleSource* source) { g_fontStyles.store(source); }
IFontStyleSource* GetFontStyleSource() { return g_fontStyles.load(); }
void SetFrameEventLineSender(FrameEventLineSender sender) { g_lineSender.store(sender); }

// Numbers off either end of the table take the nearest entry: -5 gives 0.0 and 40 gives 24.0.
float CWindow2D::SpeedForNumber(int32_t number) { return kSpeeds[std::clamp(number, 0, kSpeedCount - 1)]; }

HRESULT CWindow2D::SetJustification(int32_t justification) {
  // Zero or a negative number leaves the justification as it is and still counts as success.
  if (justification > 0) m_Engine.DLObject().RowJustifyEx(justification, 0);
  return S_OK;
}

// Besides filling the font, this loads m_Eff, which SetFont later hands to the engine, so the
// lookup has to come before SetFont. Number -1 takes font and look back from the engine; other
// numbers ask the style source. When the lookup fails, font and m_Eff are left untouched.
HRESULT CWindow2D::GetHotKeyFont(int32_t number, LOGFONTA& font) {
  CVelmar2dCGDLObject& dl = m_Engine.DLObject();
  if (number == -1) {
    font = dl.GetFont();
    EFFPAR eff = dl.GetEff();
    // A bitmap font belongs to its face: another face drops the link.
    const BitmapFontRecord* bitmap = eff.GetBitmapFontPointer();
    // A face name that fills the whole array has no terminator, so the length is bounded by
    // LF_FACESIZE.
    if (bitmap && !bitmap->NameMatch(std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)))) {
      eff.SetBitmapFontPointer(nullptr);
      dl.SetEff(eff);
    }
    m_Eff = eff;
    return S_OK;
  }
  IFontStyleSource* styles = GetFontStyleSource();
  if (!styles) return E_INVALIDARG;
  char hotKey[32];
  // From 10 upwards only the last digit counts, with Shift added: 7 asks for "Alt + 7" and 12 for
  // "Alt + Shift + 2".
  if (number <= 9)
    std::snprintf(hotKey, sizeof hotKey, "Alt + %d", int(number));
  else
    std::snprintf(hotKey, sizeof hotKey, "Alt + Shift + %d", int(number % 10));
  FontStyleMatch match;
  if (!styles->FindByHotKey(hotKey, match)) return E_INVALIDARG;
  // A style without a browser frame brings only its font, and the look in m_Eff stays. Otherwise
  // the bitmap link comes from the match and replaces the one copied along with its look.
  if (match.hasBrowserFrame) {
    m_Eff = match.eff;
    m_Eff.SetBitmapFontPointer(match.bitmapFont);
  }
  font = match.font;
  return S_OK;
}

HRESULT CWindow2D::GetNamedFont(const char* name, LOGFONTA& font) {
  IFontStyleSource* styles = GetFontStyleSource();
  FontStyleMatch match;
  if (!styles || !name || !styles->FindByName(name, match)) return E_INVALIDARG;
  if (match.hasBrowserFrame) {
    m_Eff = match.eff;
    m_Eff.SetBitmapFontPointer(match.bitmapFont);
  }
  font = match.font;
  return S_OK;
}

HRESULT CWindow2D::SetFont(const LOGFONTA& font) {
  CVelmar2dCGDLObject& dl = m_Engine.DLObject();
  EFFPAR eff = m_Eff;
  const LOGFONTA& current = dl.GetFont();
  // The comparison has to happen before the engine takes the new font. It covers the whole
  // structure, including bytes behind the terminator of the face name, so leftovers there count as
  // a change. The new id goes into the copy for the engine; m_Eff keeps its own.
  if (std::memcmp(&font, &current, sizeof font) != 0) FreshGuid(eff);
  m_Font = font;
  // The text that follows takes the font and the window's look.
  dl.SetFont(font);
  dl.SetEff(eff);
  return S_OK;
}

// Index -1 asks for the window's own colour, read from m_Eff and not from the engine: slot 0 is
// the face, slot 1 the first edge.
HRESULT CWindow2D::GetColor(int32_t slot, int32_t index, COLORREF& colour) {
  // A numbered colour is an entry of the application's colour table, the slot naming its page.
  if (index != -1) return ContentHost().ApplicationColour(slot, index, colour) ? S_OK : E_INVALIDARG;
  if (slot != 0 && slot != 1) return E_INVALIDARG;
  colour = SlotColour(m_Eff, slot);
  return S_OK;
}

// This edits the look the engine holds now and leaves m_Eff alone; GetHotKeyFont(-1) is what
// copies the engine's look back into m_Eff.
HRESULT CWindow2D::SetColor(int32_t slot, COLORREF colour) {
  if (slot != 0 && slot != 1) return E_INVALIDARG;
  CVelmar2dCGDLObject& dl = m_Engine.DLObject();
  const LOGFONTA font = dl.GetFont();
  const EFFPAR current = dl.GetEff();
  EFFPAR eff = current;
  SlotColour(eff, slot) = colour;
  // A texture or a ramp on that part would hide the colour.
  const int part = slot == 0 ? 0 : 1;
  eff.m_HasTexture[part] = 0;
  eff.m_HasRamp[part] = 0;
  if (eff.IsBasicallyTheSame(current)) FreshGuid(eff);
  dl.SetFont(font);
  dl.SetEff(eff);
  return E_NOTIMPL;  // the reader ignores what colours answer
}

HRESULT CWindow2D::AddText(const char16_t* text) {
  if (!text) return E_POINTER;
  m_Engine.DLObject().AddWideText(text);
  return S_OK;
}

// The region keeps ownership of the element returned. The result is null when there is no current
// element to fall back on.
CMyElementObj* CWindow2D::ElementForEvent(const RtfEvent& event) {
  CLegacyRowBased& region = m_Engine.DLObject().Active();
  if (!event.rightToLeft) return region.CurrentElement().get();
  // Right-to-left text: the element after the caret, where the reader put the text just read.
  const CLegacyRowBased::Pos caret = region.Caret();
  const auto& paras = region.Paragraphs();
  if (caret.para < int(paras.size())) {
    const auto& entries = paras[caret.para].entries;
    const uint16_t generation = region.EraseGeneration();
    // Entries can be in the list without being live or without an element, so the search steps
    // over them to the first usable one. If the rest of the paragraph has none, the current
    // element is used.
    for (int i = caret.index; i < int(entries.size()); ++i)
      if (entries[i].m_Element && entries[i].IsLive(generation)) return entries[i].m_Element.get();
  }
  return region.CurrentElement().get();
}

// Trigger -1 runs the event at once, returns what DoEvent answers and leaves the event with the
// caller. In the other cases ownership moves into the window and the caller's pointer is null
// afterwards.
HRESULT CWindow2D::AddTimedEvent(std::unique_ptr<RtfEvent>& event) {
  if (!event) return E_POINTER;
  if (event->trigger == -1) return DoEvent(*event);
  CMyElementObj* element = ElementForEvent(*event);
  if (!element) {
    m_PendingEvents.push_back(std::move(event));
    return S_OK;
  }
  // Events are tied to elements by weak pointers, so they don't keep deleted text alive. Dropping
  // the expired entries here stops the list from growing as text is replaced.
  std::erase_if(m_ElementEvents, [](const ElementEvents& e) { return e.element.expired(); });
  auto it = std::find_if(m_ElementEvents.begin(), m_ElementEvents.end(),
                         [&](const ElementEvents& e) { return e.element.lock().get() == element; });
  if (it == m_ElementEvents.end()) {
    m_ElementEvents.push_back({element->weak_from_this(), {}});
    it = std::prev(m_ElementEvents.end());
  }
  it->events.push_back(std::move(event));
  return S_OK;
}

// The pointer leads into m_ElementEvents, which AddTimedEvent erases from and appends to, so it
// must not be kept across another add.
const std::vector<std::unique_ptr<RtfEvent>>* CWindow2D::EventsAt(const CMyElementObj& element) const {
  for (const ElementEvents& e : m_ElementEvents)
    if (e.element.lock().get() == &element) return &e.events;
  return nullptr;
}

std::vector<std::pair<int, int>> CWindow2D::FrameEvents() const {
  std::lock_guard lock(m_FrameEventLock);
  return {m_FrameEvents.begin(), m_FrameEvents.end()};
}

HRESULT CWindow2D::DoEvent(const RtfEvent& event) {
  // A value that isn't a 32-bit integer reads as 0, which for the loop and flush events means off.
  const int32_t n = event.value.Type() == VT_I4 ? event.value.I4() : 0;
  CNode* node = GetNode();
  ITextManager* manager = m_pTextManager;
  if (!manager) return E_FAIL;
  switch (event.kind) {
    case kFrameEvent: {
      INodeChannel* channel = GetFrameBuffer();
      if (!channel) return S_OK;
      const int32_t frame = channel->GetCurrentFrame();
      {
        // The lock covers only the insertion and is released before the scene is called.
        // FireTriggerEvents later collects the entry under the same frame number.
        std::lock_guard lock(m_FrameEventLock);
        m_FrameEvents.emplace(frame, n);
      }
      if (auto* scene = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr)
        scene->AddTrigger(scene->MiddleTriggers(), frame, node);
      return S_OK;
    }
    case kTransition:
      // The canvas view activates it; a window with no view around it has the scene take it directly.
      if (INodeScene* scene = node ? node->GetScene() : nullptr)
        if (!ContentHost().ActivateCanvasTransition(*this, event.value.Str()))
          scene->ActivateTransition(event.value.Str(), true);
      return E_FAIL;
    case kField: {
      CVelmar2dCGDLObject& dl = m_Engine.DLObject();
      CMyElementOL& ol = dl.Elements();
      // The search starts at region 1, so region 0 can't be chosen by number. The first region
      // numbered n becomes active with its text start moved; without a match the active region
      // stays and the answer is still S_OK.
      for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
        CLegacyRowBased* region = ol.GetTextRegionPtr(i);
        if (region->m_nNumber != n) continue;
        dl.SetActiveTemplate(i);
        region->MoveTextStart(false);
        break;
      }
      return S_OK;
    }
    case kX:
    case kY: {
      CMyElementObj* element = ElementForEvent(event);
      if (!element) return S_OK;
      // Only the named coordinate changes: kX with 120 on an element at (40, 60) places it at
      // (120, 60) in its old size.
      const double x = event.kind == kX ? double(n) : element->GetX0();
      const double y = event.kind == kY ? double(n) : element->GetY0();
      element->Place(x, y, element->GetWidth(), element->GetHeight());
      return S_OK;
    }
    case kLoop:
      if (node) node->SetLooping(n != 0);
      if (!manager->IsIdle()) manager->ArmLoopRequest();
      return S_OK;
    // These steer the streamed text of a continuously updated window.
    case kPause:
      manager->Update(n);
      return S_OK;
    // A speed goes through the table while a rate is used as it comes: 4 means 2.0 as a speed and
    // 4.0 as a rate.
    case kSpeed:
      manager->SetRate(SpeedForNumber(n));
      return S_OK;
    case kRate:
      manager->SetRate(float(n));
      return S_OK;
    case kFlush:
      manager->Flush(n != 0);
      return S_OK;
    default:
      return E_FAIL;
  }
}

bool CWindow2D::FireTriggerEvents(int32_t frame) {
  std::vector<int> fired;
  {
    // The frame's events are taken out under the lock and fired after it is released, so a handler
    // may record new frame events without blocking on it. As they are erased here, asking for the
    // same frame again doesn't repeat them.
    std::lock_guard lock(m_FrameEventLock);
    auto [from, to] = m_FrameEvents.equal_range(frame);
    for (auto it = from; it != to; ++it) fired.push_back(it->second);
    m_FrameEvents.erase(from, to);
  }
  if (fired.empty()) return true;
  CNode* node = GetNode();
  auto* scene = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  CSceneElements* record = scene ? scene->GetRecord() : nullptr;
  const FrameEventLineSender sender = g_lineSender.load();
  for (int n : fired) {
    FireKestoEventEx(n, Variant(int32_t(0)));
    // A record exists only if there was a node with a scene, so node can't be null here.
    if (record && sender) sender(record->GetMessageNumber(), LineSafe(node->GetName()), n);
  }
  return true;
}

}  // namespace kesto
