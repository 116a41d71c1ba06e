// The text window's backgrounds, template fields and embedded media: the background and embedded-object
// sub-records of its record, pictures and movies taken from RTF text, and the per-frame template update.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/ElementFactory.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Carries the backgrounds and embedded media of a text window and its fields through load, save,
// insertion and per-frame updates. The engine holds backgrounds as plain pointers, and those read
// from a record are owned by m_OwnedBackgrounds. Embedded objects are shared pointers in
// m_ObjectTable, keyed by element id; m_StreamedObjects and m_pLastInserted merely point at them
// and must be cleaned when an entry goes. RTF media enter through InsertMedia, whose insert
// methods fill the table and both of these. Region 0 is the window's own text, and fields start at
// 1.
constexpr int kModeSolid = CVelmar2dCGWnd::bkgColour;
constexpr int kModeRamp = CVelmar2dCGWnd::bkgRamp;
constexpr int kModeImage = CVelmar2dCGWnd::bkgImage;
// Engine element ids key the table; the last 16-bit key is never stored.
constexpr uint32_t kLargestKey = 0xFFFE;

// The engine keeps background and picture objects as untyped pointers to the element base.
CPrimitive* ElementOf(void* object) { return static_cast<CPrimitive*>(object); }
// The class decides, not the mode: null or an object of another class gives null. The untyped
// pointer must have been stored as a CPrimitive pointer, because ElementOf casts it straight back
// to one.
CBackground* BackgroundOf(void* object) { return object ? dynamic_cast<CBackground*>(ElementOf(object)) : nullptr; }
C2DObjectPrimitive* ImageOf(void* object) {
  return object ? dynamic_cast<C2DObjectPrimitive*>(ElementOf(object)) : nullptr;
}

// The object a background mode selects: the image for 4, the background for the other non-zero modes.
CPrimitive* ObjectOfMode(int mode, void* object) {
  if (mode == 0) return nullptr;
  if (mode == kModeImage) return ImageOf(object);
  return BackgroundOf(object);
}

// The mode written for what a window or region holds: 0 for nothing, or for a mode its object does not fit.
int StoredMode(int mode, void* object) {
  // An image mode without an image object becomes 0, and so does a lower mode without a
  // CBackground. The writers rely on this, since a mode in the record promises the object that
  // follows it.
  if (!BackgroundOf(object) && !ImageOf(object)) return 0;
  if (mode == kModeImage && !ImageOf(object)) return 0;
  if (mode < kModeImage && !BackgroundOf(object)) return 0;
  return mode;
}

// The mode must have gone through StoredMode first, as the cast results are used without a null
// check. Modes other than these three write no object.
void WriteBackgroundObject(Archive& ar, int mode, void* object) {
  if (mode == kModeSolid || mode == kModeRamp) BackgroundOf(object)->Serialize(ar);
  else if (mode == kModeImage) ImageOf(object)->Serialize(ar);
}

std::unique_ptr<CPrimitive> ReadImage(Archive& ar) {
  auto image = std::make_unique<C2DObjectPrimitive>();
  image->Serialize(ar);
  return image;
}

// Mirrors WriteBackgroundObject mode for mode. A mode that writes nothing must read nothing here,
// or the rest of the record would be read from the wrong place.
std::unique_ptr<CPrimitive> ReadBackgroundObject(Archive& ar, int mode) {
  if (mode == kModeSolid || mode == kModeRamp) {
    auto background = std::make_unique<CBackground>(0, COLORREF(0), 1.0f);
    background->Serialize(ar);
    return background;
  }
  if (mode == kModeImage) return ReadImage(ar);
  return nullptr;
}

// A count of regions read from a record: each needs at least its int32 word.
int32_t ReadRegionCount(Archive& ar) {
  LONG count = 0;
  ar >> count;
  // With 40 bytes left, at most 10 regions are accepted. The product is taken in 64 bits so that a
  // huge count cannot wrap around and pass.
  if (count < 0 || uint64_t(count) * 4 > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "text window backgrounds with a bad region count");
  return count;
}

// The picture an embedded object shows: the image itself, or a movie's frame picture.
C2DObjectPrimitive* PictureOf(CPrimitive* object) {
  if (auto* image = dynamic_cast<C2DObjectPrimitive*>(object)) return image;
  if (auto* movie = dynamic_cast<IEmbeddedMovie*>(object)) return movie->GetImageElement();
  return nullptr;
}

// An unknown kind gives null, and the caller then reads no object for that entry.
std::shared_ptr<CPrimitive> MakeEmbeddedObject(int32_t kind) {
  switch (kind) {
    case CEmbeddedObjectWords::kImage: return std::make_shared<C2DObjectPrimitive>();
    case CEmbeddedObjectWords::kFlipbook:
    case CEmbeddedObjectWords::kMovie: {
      std::shared_ptr<CPrimitive> object(CreateElement(kind == CEmbeddedObjectWords::kMovie ? TypeMovie : TypeFlipbook));
      // Its record follows and cannot be stepped over without the class that reads it.
      if (!object) throw ArchiveException(ArchiveException::badClass, "embedded flipbook or movie without its element class");
      return object;
    }
    default: return nullptr;
  }
}

// Holds the engine's undo off while a playing scene takes an insertion, and restores it.
class UndoHold {
public:
  // The switch is static and so shared by all windows. Its value is noted before it is changed,
  // and the destructor puts that value back instead of clearing it, so nested holds work.
  explicit UndoHold(bool hold) : m_hold(hold), m_before(CVelmar2dCGWnd::M_bDisableUndo) {
    if (m_hold) CVelmar2dCGWnd::M_bDisableUndo = true;
  }
  ~UndoHold() {
    if (m_hold) CVelmar2dCGWnd::M_bDisableUndo = m_before;
  }

private:
  bool m_hold;
  bool m_before;
};

}  // namespace

// ---- backgrounds ----------------------------------------------------------------------------------

CPrimitive* CWindow2D::GetBackgroundObject() const { return ObjectOfMode(m_Engine.m_nBkgMode, m_Engine.m_pBkgObject); }

bool CWindow2D::HasBackground() {
  // With a template background in use, only the engine's active template counts and the window's
  // own object is not asked.
  if (m_Engine.m_bTemplateBkg) return m_Engine.GetActiveTemplateBKG() != nullptr;
  return GetBackgroundObject() != nullptr;
}

CPrimitive* CWindow2D::GetActiveTemplateBackground() { return ElementOf(m_Engine.GetActiveTemplateBKG()); }

// Field 0 stands for the window and is judged by its mode and object together. For other fields
// the object's class alone decides, whatever mode the region has.
bool CWindow2D::HasFieldBackground(int field) const {
  if (field < 0) return false;
  if (field == 0) return GetBackgroundObject() != nullptr;
  // The engine answers its regions only through its mutable face; nothing here changes them.
  const CLegacyRowBased* region = const_cast<CVelmar2dCGWnd&>(m_Engine).DLObject().Elements().GetTextRegionPtr(field);
  return region && (ImageOf(region->m_pBkgObject) || BackgroundOf(region->m_pBkgObject));
}

HRESULT CWindow2D::DrawFieldBackground(int field, bool frontToBack, const FrameValues* values, CGL* device) {
  // The caller may ask in both drawing passes; the one that does not match the host's order is
  // turned away here, so the background is drawn in just one of them.
  if (frontToBack != DrawHost().FrontToBack(*this)) return E_FAIL;
  if (field < 0) return E_INVALIDARG;
  if (!HasFieldBackground(field) || !device) return E_POINTER;
  if (field == 0) {
    // The position comes from the drawn rectangle and the size from the text rectangle. A drawn
    // corner at 10.6, 20.4 with a text area of 300 by 50 gives 11, 20, 311, 70.
    const int left = int(std::lround(m_DrawnRect[0])), top = int(std::lround(m_DrawnRect[1]));
    const RECT rect{left, top, left + (m_rcText.right - m_rcText.left), top + (m_rcText.bottom - m_rcText.top)};
    DrawHost().DrawBackgroundObject(m_Engine.m_pBkgObject, m_Engine.m_nBkgMode, rect, values, device);
    return S_OK;
  }
  DrawRegionBackground(*m_Engine.DLObject().Elements().GetTextRegionPtr(field), values, device);
  return S_OK;
}

// ---- template fields ------------------------------------------------------------------------------

bool CWindow2D::GetTemplateFieldBounds(int field, float bounds[4]) {
  if (field <= 0 || !bounds) return false;
  const CLegacyRowBased* region = m_Engine.DLObject().Elements().GetTextRegionPtr(field);
  if (!region) return false;
  const RECT r = region->GetRect();
  // The order is left, right, top, bottom, not that of a RECT: a field at left 10, top 20, right
  // 110, bottom 60 gives 10, 110, 20, 60.
  bounds[0] = float(r.left);
  bounds[1] = float(r.right);
  bounds[2] = float(r.top);
  bounds[3] = float(r.bottom);
  return true;
}

// Takes waiting texts from m_FieldFeed into their fields and returns true if at least one field
// got a new one. Only then are a redraw requested, the draw data posted and the event pulsed, in
// that order, so a thread woken by the event finds the data posted.
bool CWindow2D::DynamicTemplateUpdate() {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  bool updated = false;
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    std::u16string text;
    // A negative number means the field is not fed. The text is set before UpdateIfNeeded, so the
    // update below already works on the new rows.
    if (region.m_nNumber >= 0 && m_FieldFeed.Take(region.m_nNumber, text)) {
      region.SetText(text, 1);  // the field keeps the look it was given
      updated = true;
    }
    // Runs for each field, fed or not, since a field may need an update for other reasons.
    region.UpdateIfNeeded();
  }
  if (!updated) return false;
  ITextMediaHost& host = TextMediaHost();
  if (host.IsLoggingOn()) host.WriteLog("Main", 1, "Dynamic Template Update for " + m_sTitle);
  // The next draw takes the new rows and caches their glyphs.
  m_Engine.m_bRedrawRequest = true;
  m_Engine.PostDrawData();
  m_TemplateEvent.Pulse();
  return true;
}

void CWindow2D::ClearFieldThreadData() {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    // SetTlsData hands back the data it replaces, and the reference held on it is released here.
    // The pending update is then cleared too, so it cannot bring the old data back.
    if (CDioTlsData* previous = region.SetTlsData(nullptr)) previous->Release();
    region.SetTLSUpdate(nullptr, false);
  }
}

// Offers each field's current m_pThreadData as its update; ClearFieldThreadData is the counterpart
// that empties both.
void CWindow2D::CommitFieldThreadData() {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    region.SetTLSUpdate(region.m_pThreadData, false);
  }
}

// Gathers the sources of live images in all regions and of the fields themselves; region 0 has no
// source of its own asked for. The result is the length of the whole list, including names the
// caller had already put in.
int CWindow2D::CollectDataSourceNames(std::list<std::string>& names) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
    const CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    for (const Paragraph& p : region.Paragraphs())
      for (const CLegacyRowEntry& entry : p.entries) {
        if (!entry.m_Element || !entry.IsLive(ol.m_wEraseGeneration)) continue;
        if (entry.m_Element->GetKind() != CMyElementObj::kImage) continue;
        auto* image = dynamic_cast<C2DObjectPrimitive*>(FindElementPrimitive(*entry.m_Element));
        // Only the low byte of dbSettings decides: 0x101 adds the image's source, 0x100 does not.
        if (image && (image->dbSettings & 0xFF) != 0) AddDataSourceName(names, image->dbDataSource);
      }
    if (i > 0) AddDataSourceName(names, TextMediaHost().RegionDataSource(*this, region));
  }
  return int(names.size());
}

// ---- embedded objects -----------------------------------------------------------------------------

CPrimitive* CWindow2D::FindElementPrimitive(const CMyElementObj& element) const {
  // The id is checked before it is narrowed to 16 bits; otherwise id 0x10001 would become key 1
  // and find another element's object. The pointer returned belongs to the table entry.
  if (!element.IsImage() || element.GetId() > kLargestKey) return nullptr;
  const auto* entry = m_ObjectTable.Find(uint16_t(element.GetId()));
  return entry && entry->m_pData ? entry->m_pData->object.get() : nullptr;
}

std::string CWindow2D::GetElementName(const CMyElementObj& element) const {
  const auto* picture = dynamic_cast<const CLegacy2DElement*>(&element);
  if (!picture) return {};
  // An element's own name wins. Only an image without one falls back to the name kept in its
  // object, so an unnamed movie gives an empty string.
  if (!picture->GetName().empty() || element.GetKind() != CMyElementObj::kImage) return picture->GetName();
  const auto* image = dynamic_cast<const C2DTextImage*>(FindElementPrimitive(element));
  return image ? image->GetImageName() : std::string();
}

// Drops one use of an object and returns true if an entry was found, even when other uses keep it.
// After the last use the table lets go of the object, so the caller should not count on its
// pointer any longer.
bool CWindow2D::ReleaseEmbeddedObject(CPrimitive* element) {
  if (!element || m_ObjectTable.IsEmpty()) return false;
  auto& map = m_ObjectTable.m_Map;
  auto holds = [&](const auto& kv, bool byName) {
    const auto& data = kv.second->m_pData;
    if (!data || !data->object) return false;
    if (!byName) return data->object.get() == element;
    return !element->name.empty() && data->object->name == element->name;
  };
  // The whole table is searched for the object itself before names are tried, so another object
  // with the same name cannot be taken first. An empty name matches nothing.
  auto it = std::find_if(map.begin(), map.end(), [&](const auto& kv) { return holds(kv, false); });
  if (it == map.end()) it = std::find_if(map.begin(), map.end(), [&](const auto& kv) { return holds(kv, true); });
  if (it == map.end()) return false;
  // The object goes with its entry: an entry other text still uses keeps it.
  if (--it->second->m_nRefCount > 0) return true;
  // The address is taken and removed from the other two holders before the erase, which may
  // destroy the object.
  const CPrimitive* object = it->second->m_pData->object.get();
  m_StreamedObjects.erase(object);
  if (m_pLastInserted == object) m_pLastInserted = nullptr;
  map.erase(it);
  return true;
}

// Answers from kind and use count alone: a movie or flipbook in use counts whether or not it is
// running at the moment.
bool CWindow2D::HoldsPlayingMedia() const {
  for (const auto& [key, entry] : m_ObjectTable.m_Map)
    if (entry->m_nRefCount > 0 && entry->m_pData && entry->m_pData->object &&
        (entry->m_pData->kind == CEmbeddedObjectWords::kMovie || entry->m_pData->kind == CEmbeddedObjectWords::kFlipbook))
      return true;
  return false;
}

// All three go together, since the set and the last-inserted pointer would otherwise point at
// objects the table has dropped.
void CWindow2D::ClearEmbeddedObjects() {
  m_ObjectTable.Clear();
  m_StreamedObjects.clear();
  m_pLastInserted = nullptr;
}

// The record is the table first and then the objects, in the order of the keys the table's
// Serialize returns. Both directions follow that list, so an object is matched to its entry by
// position alone.
void CWindow2D::SerializeEmbeddedObjects(Archive& ar) {
  if (ar.IsStoring()) {
    // A copy of the live entries names the objects in the order the table record lists them.
    CObjectTable stored;
    stored.m_bChangedOnly = m_ObjectTable.m_bChangedOnly;
    for (const auto& [key, entry] : m_ObjectTable.m_Map) {
      if (entry->m_nRefCount <= 0 || key == CObjectTable::kReservedKey || !entry->m_pData) continue;
      auto words = std::make_unique<CEmbeddedObjectWords>();
      // The object is shared with the live entry, not copied.
      words->object = entry->m_pData->object;
      words->kind = entry->m_pData->kind;
      stored.Add(key, std::move(words), 1).m_bChanged = entry->m_bChanged;
    }
    const std::vector<uint16_t> keys = stored.Serialize(ar);
    for (uint16_t key : keys) {
      stored.Find(key)->m_pData->object->Serialize(ar);
      // The changed mark is cleared in the live table, because the copy is thrown away after the
      // write.
      m_ObjectTable.Find(key)->m_bChanged = false;
    }
    return;
  }
  const std::vector<uint16_t> keys = m_ObjectTable.Serialize(ar);
  for (uint16_t key : keys) {
    auto* entry = m_ObjectTable.Find(key);
    if (!entry || !entry->m_pData) continue;
    std::shared_ptr<CPrimitive> object = MakeEmbeddedObject(entry->m_pData->kind);
    if (!object) continue;
    try {
      object->Serialize(ar);
    } catch (const ArchiveException&) {
      // This handler comes before the wider one, so a broken record ends the load instead of
      // passing as one lost object.
      throw;
    } catch (const std::exception&) {
      object.reset();
    }
    // A failed object leaves its entry in the table with a null pointer, so users of the table
    // have to check for it.
    entry->m_pData->object = object;
    if (!object) continue;
    if (C2DObjectPrimitive* picture = PictureOf(object.get())) {
      picture->SetDrawMode(3);
      // A picture without data is reported but stays in the table, so its element keeps its
      // object.
      if (!picture->HasImageData()) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s \"%s\" cannot be loaded in text window \"%s\"",
                      object->GetTypeName().c_str(), picture->imagePath.c_str(), m_sTitle.c_str());
        AskUser(text, "", MB_OK);
      }
    }
    // An entry with no use left still had to be read, because its object stands in the record. Its
    // resources are freed at once while the object stays.
    if (entry->m_nRefCount <= 0) {
      if (auto* image = dynamic_cast<C2DObjectPrimitive*>(object.get())) image->ReleaseResources(true, true);
      else object->ReleaseResources();
    }
  }
}

// ---- background sub-records -----------------------------------------------------------------------

namespace {

// Gives a read object to the window (owner) and points the engine's window or region at it.
template <class Target>
void TakeBackground(std::vector<std::unique_ptr<CPrimitive>>& owned, Target& target, int mode,
                    std::unique_ptr<CPrimitive> object) {
  // The raw pointer is taken before the move; handing over the unique_ptr does not move the
  // object, so the pointer stays valid. A null object sets the mode and clears the pointer. The
  // object replaced stays owned until PruneBackgrounds runs.
  target.m_nBkgMode = mode;
  target.m_pBkgObject = object.get();
  if (object) owned.push_back(std::move(object));
}

// Frees the read backgrounds that neither the window nor any region points at any more.
void PruneBackgrounds(std::vector<std::unique_ptr<CPrimitive>>& owned, const CVelmar2dCGWnd& engine) {
  CMyElementOL& ol = const_cast<CVelmar2dCGWnd&>(engine).DLObject().Elements();
  // Must run after all regions have been set: until then a region may still point at an object
  // from an earlier load. The window's pointer is compared separately, which is why the loop
  // starts at field 1.
  std::erase_if(owned, [&](const std::unique_ptr<CPrimitive>& object) {
    if (engine.m_pBkgObject == object.get()) return false;
    for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i)
      if (ol.GetTextRegionPtr(i)->m_pBkgObject == object.get()) return false;
    return true;
  });
}

}  // namespace

void CWindow2D::SerializeBackgroundsOld(Archive& ar) {
  if (ar.IsStoring()) {
    SerializeBackgrounds(ar);  // only the current form is ever written
    return;
  }
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  LONG present = 0;
  ar >> present;
  // In this form a flag of 1 announces an image and other values announce nothing. Without the
  // flag the present background stays, whereas the current form overwrites it.
  if (present == 1) TakeBackground(m_OwnedBackgrounds, m_Engine, kModeImage, ReadImage(ar));
  const int32_t count = ReadRegionCount(ar);
  for (int32_t i = 0; i < count; ++i) {
    ar >> present;
    if (present != 1) continue;
    // The image is read even when the region does not exist, so that the following flag is found
    // in its place; an unclaimed image is freed at the end of the turn. Item 0 of the record
    // belongs to region 1.
    std::unique_ptr<CPrimitive> image = ReadImage(ar);
    if (CLegacyRowBased* region = ol.GetTextRegionPtr(i + 1))
      TakeBackground(m_OwnedBackgrounds, *region, kModeImage, std::move(image));
  }
  PruneBackgrounds(m_OwnedBackgrounds, m_Engine);
}

void CWindow2D::SerializeBackgrounds(Archive& ar) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  if (ar.IsStoring()) {
    // The corrected mode is written back into the engine as well, so saving can reset a mode that
    // does not fit its object.
    m_Engine.m_nBkgMode = StoredMode(m_Engine.m_nBkgMode, m_Engine.m_pBkgObject);
    ar << LONG(m_Engine.m_nBkgMode);
    WriteBackgroundObject(ar, m_Engine.m_nBkgMode, m_Engine.m_pBkgObject);
    // The window's own region is not counted: three regions give a count of 2.
    ar << LONG(ol.GetNumberOfTextRegions() - 1);
    for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
      CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
      region.m_nBkgMode = StoredMode(region.m_nBkgMode, region.m_pBkgObject);
      ar << LONG(region.m_nBkgMode);
      WriteBackgroundObject(ar, region.m_nBkgMode, region.m_pBkgObject);
    }
    return;
  }
  LONG mode = 0;
  ar >> mode;
  TakeBackground(m_OwnedBackgrounds, m_Engine, mode, ReadBackgroundObject(ar, mode));
  const int32_t count = ReadRegionCount(ar);
  for (int32_t i = 0; i < count; ++i) {
    ar >> mode;
    // As in the old form, the object is read before its region is looked up. Mode 0 yields no
    // object and so clears the region's background.
    std::unique_ptr<CPrimitive> object = ReadBackgroundObject(ar, mode);
    if (CLegacyRowBased* region = ol.GetTextRegionPtr(i + 1))
      TakeBackground(m_OwnedBackgrounds, *region, mode, std::move(object));
  }
  PruneBackgrounds(m_OwnedBackgrounds, m_Engine);
}

// ---- media from RTF -------------------------------------------------------------------------------

HRESULT CWindow2D::InsertMedia(const RtfMedia& media) {
  // The name may fill its whole field without a terminator, so its length is limited to the field
  // size.
  const std::string name(media.name, strnlen(media.name, RtfMedia::kNameSize));
  // A record without a name brings no file; it sets the alpha inversion of the movie inserted
  // last.
  if (name.empty()) {
    ApplyMovieInvertAlpha(media);
    return S_OK;
  }
  if (m_Engine.DLObject().InTemplate()) return E_FAIL;
  // A playing scene takes insertions only if the window updates continuously. Template fields take
  // none at all.
  const bool playing = IsScenePlaying();
  if (playing && !m_bContinuousUpdate) return E_FAIL;
  if (media.kind < 0 || media.kind > 2) return E_FAIL;
  ITextMediaHost& host = TextMediaHost();
  const std::filesystem::path folder = host.MediaFolder(media.kind == 2 ? "MOVIES" : "IMAGES");
  const std::optional<std::filesystem::path> file = ResolveMediaName(folder, name, host);
  if (!file) return E_FAIL;
  const std::string path = file->string();
  const std::string item = MediaItemName(*file);
  // Lives to the end of the method, so both insert calls below run with undo held off while the
  // scene plays.
  UndoHold undo(playing);
  if (media.kind == 0) {
    // The merge switch is static and so affects other loads too. It is set for this one file and
    // then put back.
    const bool mergeBefore = CDib::m_bMergeLayers;
    CDib::m_bMergeLayers = CDib::MultipleLayerFile(path);
    InsertImageFile(path, item);
    CDib::m_bMergeLayers = mergeBefore;
    return S_OK;
  }
  if (media.kind == 2) InsertMovieFile(path, item);
  return E_FAIL;  // movies and flipbooks give no success the reader counts
}

// Returns 1 in every case, so the result does not tell whether an image was inserted. The canvas
// context is made current around the load and released on both outcomes.
int CWindow2D::InsertImageFile(const std::string& path, const std::string& name) {
  ITextMediaHost& host = TextMediaHost();
  if (!host.HasCanvasView()) return 1;
  host.MakeCanvasContextCurrent(true);
  if (!path.empty()) {
    auto image = std::make_shared<C2DObjectPrimitive>();
    host.ReadNoPreMultiplySetting();
    CVelmar2dCGDLObject& dl = m_Engine.DLObject();
    // The element's id keys its table entry, so it must fit one.
    if (image->LoadImage(path, true) && dl.Elements().NewElementId() < kLargestKey) {
      // The id returned here ties the text element to its table entry. The uses of image.get()
      // must stand before the move below, which leaves image empty.
      const uint32_t id = dl.AddBmp(CMyElementObj::kImage, image.get(), image->imageWidth, image->imageHeight);
      image->SetDrawMode(3);
      image->SetImageName(name.c_str());
      // Objects inserted while the scene plays are also noted here, until they are released or the
      // table is cleared.
      if (IsScenePlaying()) m_StreamedObjects.insert(image.get());
      m_pLastInserted = static_cast<CPrimitive*>(image.get());
      auto words = std::make_unique<CEmbeddedObjectWords>();
      words->object = std::move(image);
      words->kind = CEmbeddedObjectWords::kImage;
      m_ObjectTable.Add(uint16_t(id), std::move(words), 1);
    }
  }
  host.MakeCanvasContextCurrent(false);
  return 1;
}

int CWindow2D::InsertMovieFile(const std::string& path, const std::string& name) {
  std::shared_ptr<CPrimitive> object(CreateElement(TypeMovie));
  auto* movie = dynamic_cast<IEmbeddedMovie*>(object.get());
  // Without a movie class from the factory nothing is inserted, and the result is still 1.
  if (!movie) return 1;
  std::array<bool, 8> switches{};
  switches[0] = true;
  movie->SetMovieOptions(path, switches);
  movie->SetMovieRange(0, -1, 0);
  movie->SetPreload(false, false);
  ITextMediaHost& host = TextMediaHost();
  host.MakeCanvasContextCurrent(true);
  C2DObjectPrimitive* picture = movie->LoadMovie(0) ? movie->GetImageElement() : nullptr;
  CVelmar2dCGDLObject& dl = m_Engine.DLObject();
  if (picture && dl.Elements().NewElementId() < kLargestKey) {
    // The text element refers to the movie object but takes its size from the frame picture, which
    // is why the movie has to be loaded first.
    const uint32_t id = dl.AddBmp(CMyElementObj::kMovie, object.get(), picture->imageWidth, picture->imageHeight);
    picture->SetDrawMode(3);
    picture->SetImageName(("Movie--" + name).c_str());
    if (IsScenePlaying()) m_StreamedObjects.insert(object.get());
    m_pLastInserted = object.get();
    auto words = std::make_unique<CEmbeddedObjectWords>();
    words->object = std::move(object);
    words->kind = CEmbeddedObjectWords::kMovie;
    m_ObjectTable.Add(uint16_t(id), std::move(words), 1);
  }
  host.MakeCanvasContextCurrent(false);
  return 1;  // a movie that did not load goes with `object`
}

// Has an effect only while the last object inserted is a movie: an image inserted after it takes
// its place, and releasing that movie clears the pointer.
void CWindow2D::ApplyMovieInvertAlpha(const RtfMedia& media) {
  CPrimitive* last = static_cast<CPrimitive*>(m_pLastInserted);
  ITextMediaHost& host = TextMediaHost();
  if (!last || last->GetTypeId() != TypeMovie || !host.HasCanvasView()) return;
  auto* movie = dynamic_cast<IEmbeddedMovie*>(last);
  if (!movie) return;
  movie->SetInvertAlpha(media.invertAlpha != 0);
  // The switch is set first and the texture refreshed after it, within the canvas context, so that
  // the picture shown takes up the new setting.
  host.MakeCanvasContextCurrent(true);
  movie->RefreshTexture();
  host.MakeCanvasContextCurrent(false);
}

}  // namespace kesto
