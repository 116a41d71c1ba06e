/*
 * Keeps a working copy of a font and its effects, binds it to a scene document, tells the attached
 * views about changes and stores the style in an archive. SetStyleSource links the two documents
 * and copies the scene's style in; rebinding, closing and destruction clear the scene's back
 * pointer only if it still names this object. Loading works on local values and assigns the
 * members after the last read, so a record cut short leaves the old style in place. m_heldFont
 * owns one reference to the bitmap font found by a load.
 */
#include "properties/StyleDoc.h"

#include <algorithm>
#include <cstring>

#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "text2d/DefaultStyle.h"

namespace kesto {
namespace {

constexpr size_t kFontBytes = sizeof(LOGFONTA);
// The font is stored as raw bytes, so its size is part of the record format; a different layout
// must stop the build.
static_assert(kFontBytes == 60);

void Need(const Archive& ar, size_t bytes) {
  if (ar.Remaining() < bytes) throw ArchiveException(ArchiveException::badFormat, "style record cut short");
}

BitmapFontRecord* EngineLookup(const std::string& face, uint32_t key) {
  return BitmapFontRecord::GetBitmapFont(face, key, 1);
}

// The length is bounded because a face name may fill the whole field and leave no terminator.
std::string FaceName(const LOGFONTA& font) { return std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)); }

}  // namespace

CStyleDoc::CStyleDoc(IStyleDocHost* host) : m_host(host), m_lookup(EngineLookup) {
  InitDefaultStyle(m_styleFont, m_styleEffects, 0);
  m_sampleFont.lfHeight = 0;
  m_sampleEffects.Clear();
}

CStyleDoc::~CStyleDoc() {
  if (m_source != nullptr && m_source->GetStyleView() == this) m_source->SetStyleView(nullptr);
  HoldBitmapFont(nullptr);
}

// Null and repeated views are ignored, so a view hears each hint once.
void CStyleDoc::AddView(IStyleDocView* view) {
  if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CStyleDoc::RemoveView(IStyleDocView* view) { std::erase(m_views, view); }

// With a null sender every view is told; otherwise the view whose timeline side is the sender is
// passed over.
void CStyleDoc::UpdateAllViews(ITimelineView* sender, uint32_t hint, void* object) {
  const std::vector<IStyleDocView*> views = m_views;  // a view may go while it hears the hint
  for (IStyleDocView* view : views) {
    if (sender != nullptr && view->AsTimelineView() == sender) continue;
    view->OnStyleUpdate(sender, hint, object);
  }
}

void CStyleDoc::SetStyleSource(CTimelineDoc* source) {
  // The scene document keeps no pointer to a properties document that let go of it.
  if (m_source != nullptr && m_source != source && m_source->GetStyleView() == this) m_source->SetStyleView(nullptr);
  // The source is kept even when no view is attached, but the back pointer, the style copy and the
  // hints then do not happen.
  m_source = source;
  if (source == nullptr) return;
  IStyleDocView* view = GetFirstView();
  if (view == nullptr) return;
  source->SetStyleView(this);
  // Must precede the hints, so that views reading the style while they handle them find the new
  // one.
  CopyStyleFromSource();
  UpdateAllViews(nullptr, kHintStyleSourceBound, nullptr);
  UpdateAllViews(nullptr, kHintStyleFont, nullptr);
  view->RedrawNow();
}

void CStyleDoc::CopyStyleFromSource() {
  if (m_source == nullptr) return;
  m_styleFont = m_source->GetStyleFont();
  m_styleEffects = m_source->GetStyleEffects();
}

void CStyleDoc::OnCloseDocument() {
  if (m_source != nullptr && m_source->GetStyleView() == this) m_source->SetStyleView(nullptr);
  m_closed = true;
}

void CStyleDoc::OnFileSave() {
  if (m_source != nullptr && m_host != nullptr) m_host->SaveSceneDocument(*m_source, false);
}

void CStyleDoc::OnFileSaveAs() {
  if (m_source != nullptr && m_host != nullptr) m_host->SaveSceneDocument(*m_source, true);
}

// A save command counts as handled even when there is no source or host and nothing is saved.
bool CStyleDoc::OnCommand(uint32_t id) {
  if (id == kSaveCommand) {
    OnFileSave();
    return true;
  }
  if (id == kSaveAsCommand) {
    OnFileSaveAs();
    return true;
  }
  return false;
}

void CStyleDoc::ApplyBrowserFontStyle(const BrowserFontStyleRequest* request) {
  if (request == nullptr || request->record == nullptr || request->frame == nullptr) return;
  request->frame->ApplyFontStyle(*request->record, true);
  m_reload = 1;
}

namespace {
StyleAssetDropHandler& DropHandler() {
  // Created on first use, so a handler can be set during static initialisation in another source
  // file.
  static StyleAssetDropHandler handler;
  return handler;
}
}  // namespace

void SetStyleAssetDropHandler(StyleAssetDropHandler handler) { DropHandler() = std::move(handler); }

bool CStyleDoc::OnDropAsset(int kind, const std::string& name, const std::string& location) {
  const StyleAssetDropHandler& handler = DropHandler();
  return handler && handler(*this, kind, name, location);
}

void CStyleDoc::UpdateFontSample(IFontSample* sample, bool force) {
  if (sample == nullptr) return;
  // The second comparison asks the sample itself, which catches one showing something other than
  // the style last drawn from here. Without a difference the sample is only invalidated.
  const bool changed = force || FontStylesDifferent(m_styleFont, m_styleEffects, m_sampleFont, m_sampleEffects) ||
                       FontStylesDifferent(m_styleFont, m_styleEffects, sample->GetSampleFont(), sample->GetSampleEffects());
  if (changed) {
    sample->RenderSample(m_styleFont, m_styleEffects, nullptr);
    m_sampleFont = m_styleFont;
    m_sampleEffects = m_styleEffects;
  }
  sample->Invalidate();
}

void CStyleDoc::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // Works on a copy, so clearing a dead link for the archive leaves the live effects unchanged.
    EFFPAR effects = m_styleEffects;
    BitmapFontRecord* font = effects.GetBitmapFontPointer();
    // A link to a font that is no longer loaded would announce a record that is not there.
    if (font == nullptr) effects.m_BitmapFontLink = 0;
    ar << LONG(kVersion);
    ar.Write(&m_styleFont, kFontBytes);
    ar.Write(effects.Bytes(), EFFPAR::kSize);
    if (font != nullptr) font->Serialize(ar);
    return;
  }
  Need(ar, sizeof(LONG) + kFontBytes);
  LONG version = 0;
  ar >> version;
  LOGFONTA font{};
  ar.Read(&font, kFontBytes);
  BoundFont(font);
  EFFPAR effects;
  // Records before version 2 have a smaller effects block and no bitmap font after it, so any font
  // held from earlier is let go.
  if (version < 2) {
    Need(ar, EFFPAR::kVersion1Size);
    effects.SerializeVersion1(ar);
    effects.Validate();
    m_styleFont = font;
    m_styleEffects = effects;
    HoldBitmapFont(nullptr);
    return;
  }
  Need(ar, EFFPAR::kSize);
  effects.Serialize(ar);
  effects.Validate();
  const uint32_t storedKey = effects.m_BitmapFontLink;
  BitmapFontRecord* record = nullptr;
  if (storedKey != 0 && m_lookup) {
    // The stored link is only the key of the lookup; it is never followed.
    record = m_lookup(FaceName(font), storedKey);
    if (record != nullptr) {
      try {
        record->Serialize(ar);
      } catch (...) {
        // The reference from the lookup has not yet passed to m_heldFont, so a failed read must
        // give it back here.
        record->Release();
        throw;
      }
    }
  }
  effects.SetBitmapFontPointer(record);
  m_styleFont = font;
  m_styleEffects = effects;
  HoldBitmapFont(record);
}

// Takes over the caller's reference. If a load finds the font already held, the lookup raises this
// document's shares from one to two and the first branch brings them back to one.
void CStyleDoc::HoldBitmapFont(BitmapFontRecord* record) {
  if (m_heldFont == record) {
    if (record != nullptr) record->Release();  // the lookup's extra share: one is held already
    return;
  }
  if (m_heldFont != nullptr) m_heldFont->Release();
  m_heldFont = record;
}

ITimelineView* CStyleDoc::AsView() {
  IStyleDocView* view = GetFirstView();
  return view != nullptr ? view->AsTimelineView() : nullptr;
}

void CStyleDoc::UpdateStyleDocument(ITimelineView* sender, uint32_t hint, void* object) {
  UpdateAllViews(sender, hint, object);
}

void CStyleDoc::DetachStyleSource() { SetStyleSource(nullptr); }

// Component 0 is the face and 1 to 6 are the edges, stored from index 0: component 3 fills
// m_EdgeRamp[2]. Other numbers change nothing and leave m_rampChanged alone.
void CStyleDoc::TakeRamp(int component, const AnchorInformation& ramp, int drawingCase) {
  if (component < 0 || component > 6) return;
  if (component == 0) {
    m_styleEffects.m_FaceRamp = ramp;
    m_styleEffects.m_FaceDrawingCase = drawingCase;
  } else {
    m_styleEffects.m_EdgeRamp[component - 1] = ramp;
    m_styleEffects.m_EdgeDrawingCase[component - 1] = drawingCase;
  }
  m_rampChanged = true;
}

}  // namespace kesto
