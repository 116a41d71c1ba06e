#pragma once
// The properties document: the one text style the font and effect pages edit, bound to the open scene
// document whose current style it mirrors. It keeps a copy of the style last drawn into the font sample
// so the sample is redrawn only when the style really changed. It is never a file of its own: Save and
// Save As save the bound scene document. It hears every hint of the scene document (as that document's
// style view) and hands them to its own views.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/TimelineDocHost.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/Archive.h"
#include "platform/WinTypes.h"

class BitmapFontRecord;

namespace kesto {

class CTimelineDoc;
struct FontStyleRecord;  // a row of the font-style database

// Hints the style document sends its views.
inline constexpr uint32_t kHintStyleSourceBound = 65554;  // 0x10012: a scene document was bound

// A font sample control: draws a style and keeps the style it drew last.
class IFontSample {
public:
  virtual ~IFontSample() = default;
  // `text` null: the sample's own text.
  virtual void RenderSample(const LOGFONTA& font, const EFFPAR& effects, const std::string* text) = 0;
  virtual const LOGFONTA& GetSampleFont() const = 0;
  virtual const EFFPAR& GetSampleEffects() const = 0;
  virtual void Invalidate() = 0;
};

// The asset browser's frame, as a font-style request names it.
class IFontStyleBrowserFrame {
public:
  virtual ~IFontStyleBrowserFrame() = default;
  // Copies the record's font and effects into the properties document and (toScene) the scene
  // document's current style, then notifies the views.
  virtual void ApplyFontStyle(FontStyleRecord& record, bool toScene) = 0;
};

// What the font pages hand over when a font style was dropped or chosen in the asset browser.
struct BrowserFontStyleRequest {
  FontStyleRecord* record = nullptr;
  IFontStyleBrowserFrame* frame = nullptr;
};

// A view of the style document (the properties view).
class IStyleDocView {
public:
  virtual ~IStyleDocView() = default;
  virtual void OnStyleUpdate(ITimelineView* sender, uint32_t hint, void* object) = 0;
  // Redraws the view window with its children at once, erasing the background.
  virtual void RedrawNow() {}
  // The view as the scene document knows its senders (none when it never sends hints).
  virtual ITimelineView* AsTimelineView() { return nullptr; }
};

// The application's side: the scene document's own Save and Save As.
class IStyleDocHost {
public:
  virtual ~IStyleDocHost() = default;
  virtual void SaveSceneDocument(CTimelineDoc& document, bool saveAs) = 0;
};

class CStyleDoc;
// Who takes an asset dropped on a style page (a font style of the asset browser, kind 3): it finds the
// browser's record by the drop's name and location and applies it (ApplyBrowserFontStyle); false when
// it took nothing.
using StyleAssetDropHandler =
    std::function<bool(CStyleDoc& document, int kind, const std::string& name, const std::string& location)>;
void SetStyleAssetDropHandler(StyleAssetDropHandler handler);

class CStyleDoc : public ITimelineStyleView {
public:
  static constexpr int32_t kVersion = 2;
  static constexpr uint32_t kSaveCommand = 57603;
  static constexpr uint32_t kSaveAsCommand = 57604;

  // Finds the bitmap font a stored style links to (face name, stored key); the engine's lookup unless
  // replaced.
  using BitmapFontLookup = std::function<BitmapFontRecord*(const std::string& face, uint32_t key)>;

  explicit CStyleDoc(IStyleDocHost* host = nullptr);
  ~CStyleDoc() override;
  CStyleDoc(const CStyleDoc&) = delete;
  CStyleDoc& operator=(const CStyleDoc&) = delete;

  // ---- views ----
  void AddView(IStyleDocView* view);
  void RemoveView(IStyleDocView* view);
  IStyleDocView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
  void UpdateAllViews(ITimelineView* sender, uint32_t hint, void* object);

  // ---- binding ----
  // Binds to a scene document (null unbinds): its current style is copied in and the views hear
  // hints 65554 and 9. Without a view only the source is stored.
  void SetStyleSource(CTimelineDoc* source);
  CTimelineDoc* GetStyleSource() const { return m_source; }

  // ---- commands ----
  void OnCloseDocument();
  void OnFileSave();
  void OnFileSaveAs();
  // True when the command was the document's.
  bool OnCommand(uint32_t id);
  void ApplyBrowserFontStyle(const BrowserFontStyleRequest* request);
  void UpdateFontSample(IFontSample* sample, bool force);
  // An asset dropped on a page; false when no handler took it.
  bool OnDropAsset(int kind, const std::string& name, const std::string& location);

  // ---- stored form ----
  void Serialize(Archive& ar);
  void SetBitmapFontLookup(BitmapFontLookup lookup) { m_lookup = std::move(lookup); }

  // ---- the style ----
  LOGFONTA& StyleFont() { return m_styleFont; }
  EFFPAR& StyleEffects() { return m_styleEffects; }
  const LOGFONTA& SampleFont() const { return m_sampleFont; }
  const EFFPAR& SampleEffects() const { return m_sampleEffects; }
  int32_t GetReloadFlag() const { return m_reload; }
  void SetReloadFlag(int32_t value) { m_reload = value; }
  // The scene document's current style is copied in (hints 9 and 12).
  void CopyStyleFromSource();
  // A colour-ramp change (message 2028): the ramp and its drawing case become the component's (0 the
  // face, 1 to 6 the edges) and the ramp-changed flag is set.
  void TakeRamp(int component, const AnchorInformation& ramp, int drawingCase);
  bool RampChanged() const { return m_rampChanged; }
  void SetRampChanged(bool changed) { m_rampChanged = changed; }

  // ---- ITimelineStyleView ----
  ITimelineView* AsView() override;
  void UpdateStyleDocument(ITimelineView* sender, uint32_t hint, void* object) override;
  void DetachStyleSource() override;

private:
  void HoldBitmapFont(BitmapFontRecord* record);

  IStyleDocHost* m_host;
  CTimelineDoc* m_source = nullptr;
  LOGFONTA m_styleFont{};
  EFFPAR m_styleEffects;
  LOGFONTA m_sampleFont{};
  EFFPAR m_sampleEffects;
  int32_t m_reload = 0;
  std::vector<IStyleDocView*> m_views;
  BitmapFontLookup m_lookup;
  BitmapFontRecord* m_heldFont = nullptr;  // one share of the font the last read linked
  bool m_closed = false;
  bool m_rampChanged = false;
};

}  // namespace kesto
