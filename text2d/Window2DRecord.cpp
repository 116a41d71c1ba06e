// The text window's record inside the message file: its geometry and switches, the Morvent block, the
// advanced effects, the engine window's own record, backgrounds, embedded objects and element nodes.
// Every older version is read; a newer one is read as the newest, as later windows only append.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>
#include <vector>

#include "platform/Archive.h"
#include "platform/GlyphOutline.h"
#include "platform/Variant.h"
#include "text2d/AdvncdTextFX.h"
#include "text2d/TemplateFields.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

ITextRecordHost g_defaultRecordHost;
// Null stands for the default host, which RecordHost() then returns. The pointer is not owned
// here, so a host passed to SetRecordHost must stay alive for as long as it is set.
std::atomic<ITextRecordHost*> g_recordHost{nullptr};

// One stored effect entry is a 4-byte key followed by the in block and the out block. ReadEffects
// divides the bytes left by this size to bound the count.
constexpr size_t kEffectEntryBytes = 4 + 2 * TextEffectRecord::kSize;

void WriteRect(Archive& ar, const RECT& r) { ar << LONG(r.left) << LONG(r.top) << LONG(r.right) << LONG(r.bottom); }
int32_t ReadInt(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

[[noreturn]] void BadFormat(const char* what) {
  throw ArchiveException(ArchiveException::badFormat, std::string("bad format: ") + what);
}

// Window coordinates and sizes stay far inside 32 bits, so that a corner plus a size, or a size taken
// from two corners, cannot overflow.
constexpr int32_t kMaxCoordinate = 1 << 24;
// A corner plus a size reaches at most 16777216 + 65536 = 16842752, and two corners differ by at
// most 33554432, both well inside 32 bits.
constexpr int32_t kMaxWindowSide = 1 << 16;

// An out-of-range value throws instead of being clamped, so loading stops at the first bad
// coordinate.
int32_t ReadCoordinate(Archive& ar) {
  const int32_t v = ReadInt(ar);
  if (v < -kMaxCoordinate || v > kMaxCoordinate) BadFormat("window coordinate out of range");
  return v;
}
int32_t ReadSide(Archive& ar) {
  const int32_t v = ReadInt(ar);
  if (v < -kMaxWindowSide || v > kMaxWindowSide) BadFormat("window size out of range");
  return v;
}
// The four declarators are evaluated left to right, which keeps the reads in the order WriteRect
// stores them. Passing the calls as ordinary function arguments would leave that order
// unspecified.
RECT ReadRect(Archive& ar) {
  const LONG l = ReadCoordinate(ar), t = ReadCoordinate(ar), r = ReadCoordinate(ar), b = ReadCoordinate(ar);
  return RECT{l, t, r, b};
}

// A stored effect block passes through the effect record, so names come back terminated.
std::unique_ptr<std::array<uint8_t, 152>> ReadEffectBlock(Archive& ar) {
  TextEffectRecord::Bytes raw{};
  ar.Read(raw.data(), raw.size());
  return std::make_unique<std::array<uint8_t, 152>>(TextEffectRecord::FromBytes(raw).ToBytes());
}
void WriteEffectBlock(Archive& ar, const std::unique_ptr<std::array<uint8_t, 152>>& block) {
  // An absent half is stored as an empty (invalid) record so the entry keeps its two blocks.
  const TextEffectRecord::Bytes bytes = block ? *block : TextEffectRecord{}.ToBytes();
  ar.Write(bytes.data(), bytes.size());
}

// The cast to unsigned char matters: toupper is undefined for negative values, which plain char
// can hold for bytes above 127.
std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The family name the font resolves to, as the outline metrics report it; empty when none serves it.
std::string FamilyOf(const LOGFONTA& font, HDC dc) {
  if (!dc || font.lfFaceName[0] == 0) return {};
  HFONT handle = CreateFontIndirectA(&font);
  if (!handle) return {};
  HGDIOBJ previous = SelectObject(dc, handle);
  std::string family;
  // The first call only asks for the size. It gives 0 for a font without outlines, such as a
  // raster font, and the family then stays empty.
  const UINT needed = GetOutlineTextMetricsA(dc, 0, nullptr);
  if (needed >= sizeof(OUTLINETEXTMETRICA)) {
    std::vector<uint8_t> buffer(needed);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
    // otmpFamilyName holds a byte offset from the start of the buffer, not an address, hence the
    // check against the buffer size and the addition to data().
    if (GetOutlineTextMetricsA(dc, needed, otm) && otm->otmpFamilyName < needed)
      family.assign(reinterpret_cast<const char*>(buffer.data() + otm->otmpFamilyName));
  }
  // The font has to be selected out of the DC before it is deleted.
  if (previous) SelectObject(dc, previous);
  DeleteObject(handle);
  return family;
}

}  // namespace

void CWindow2D::SetRecordHost(ITextRecordHost* host) { g_recordHost.store(host); }
ITextRecordHost& CWindow2D::RecordHost() {
  ITextRecordHost* host = g_recordHost.load();
  return host ? *host : g_defaultRecordHost;
}

// Gathers the default font, the default style of each text region and the cached styles, resolves
// each to an upper-case family name and lets the host map it. Fonts that do not resolve, or that
// the host does not map, are left out of the joined list.
std::string CWindow2D::CollectFontNames() {
  std::vector<LOGFONTA> fonts{m_Engine.m_DefaultFont};
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i)
    if (const CLegacyRowBased* region = ol.GetTextRegionPtr(i); region && region->DefaultStyle())
      fonts.push_back(region->DefaultStyle()->m_Font);
  CCALFontCache& cache = ol.FontCache();
  // Style ids are taken as consecutive from 0; the first id without a style ends the walk.
  for (int id = 0;; ++id) {
    const StylePtr style = cache.StyleOf(id);
    if (!style) break;
    fonts.push_back(style->m_Font);
  }

  std::list<std::string> names;
  HDC dc = CreateCompatibleDC(nullptr);
  const ITextRecordHost& host = RecordHost();
  for (const LOGFONTA& font : fonts) {
    const std::string family = Upper(FamilyOf(font, dc));
    std::string mapped;
    if (family.empty() || !host.MapFontFamily(family, mapped)) continue;
    AddDataSourceName(names, mapped);  // the same head-of-list, no-duplicates rule
  }
  if (dc) DeleteDC(dc);
  return JoinDataSourceNames(names);
}

// ---- writing ----

namespace {

// The flag word is always written, and the 16 names and the table follow only when it is 1. The
// names come from the host's font object, the table from the window.
void WriteMorventBlock(CWindow2D& w, Archive& ar) {
  IMvtFontObject* font = CWindow2D::RecordHost().MvtFont();
  const bool block = font && (w.m_pMvtFont || w.m_bMvtBlock);
  ar << LONG(block ? 1 : 0);
  if (!block) return;
  for (int i = 0; i < 16; ++i) ar << font->GetFontName(i);
  for (int32_t v : w.m_MvtTable) ar << LONG(v);
}

void WriteEffects(CWindow2D& w, Archive& ar) {
  // Pruning comes before the count is written, so the count matches the entries that follow.
  // Storing can therefore change m_Effects.
  w.PruneTextEffects();
  ar << LONG(w.m_Effects.size());
  for (const auto& [key, pair] : w.m_Effects) {
    ar << LONG(key);
    WriteEffectBlock(ar, pair.in);
    WriteEffectBlock(ar, pair.out);
  }
}

}  // namespace

// ---- reading ----

namespace {

void ReadMorventBlock(CWindow2D& w, Archive& ar) {
  ITextRecordHost& host = CWindow2D::RecordHost();
  host.CancelMvtFontBrowse();
  IMvtFontObject* font = host.MvtFont();
  for (int i = 0; i < 16; ++i) {
    ar >> w.m_MvtFontNames[size_t(i)];
    if (font) font->SetFontName(i, w.m_MvtFontNames[size_t(i)]);
  }
  for (int32_t& v : w.m_MvtTable) v = ReadInt(ar);
  w.m_bMvtBlock = 1;
  // Without a font object the names and the table have still been read, so the archive stands at
  // the next field and the window keeps the values.
  if (!font) return;
  w.m_pMvtFont = font;
  w.AttachMorventGlyphs();
  font->SetTable(w.m_MvtTable);
  host.NotifyMvtFontViews(font);
  font->MarkForRebuild();
}

void ReadEffects(CWindow2D& w, Archive& ar) {
  const int32_t count = ReadInt(ar);
  // The check runs before any entry is read. With 152-byte blocks an entry takes 308 bytes, so
  // 1000 bytes left allow 3 entries and a count of 4 is refused. The negative test must come
  // first, as the cast would turn such a count into a huge one.
  if (count < 0 || uint64_t(count) > ar.Remaining() / kEffectEntryBytes) BadFormat("effect count larger than the bytes left");
  for (int32_t i = 0; i < count; ++i) {
    const int32_t key = ReadInt(ar);
    CWindow2D::EffectAssignment pair;
    pair.in = ReadEffectBlock(ar);
    pair.out = ReadEffectBlock(ar);
    w.m_Effects.try_emplace(uint32_t(key), std::move(pair));  // a repeated key keeps the first; the copy is freed
  }
}

}  // namespace

// Storing writes only the newest layout; loading walks the same fields in the same order, and each
// version test tells from which version a field is present. A change to one branch needs its match
// in the other.
void CWindow2D::Serialize(Archive& ar) {
  // The base record takes the object schema; a version-12 window still needs to see it.
  UINT schema = UINT(-1);
  if (ar.IsLoading()) {
    schema = ar.GetObjectSchema();
    ar.SetObjectSchema(schema);
  }
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion) << LONG(m_nKind);
    // The size is derived from m_rcWindow, not from m_nWidth and m_nHeight, and is written twice:
    // here near the start, and again after the text rectangle.
    const int width = m_rcWindow.right - m_rcWindow.left, height = m_rcWindow.bottom - m_rcWindow.top;
    ar << LONG(width) << LONG(height) << LONG(m_bFrameShown) << LONG(m_nVScrollRange) << LONG(m_nHScrollRange);
    WriteRect(ar, m_rcFrame);
    ar << LONG(m_bFresh) << m_sTitle;
    WriteRect(ar, m_rcWindow);
    WriteRect(ar, m_rcText);
    ar << LONG(m_nReservedPair[0]) << LONG(m_nReservedPair[1]) << LONG(width) << LONG(height);
    WriteRect(ar, m_rcTitleBar);
    for (int v : m_ClipBox) ar << LONG(v);
    ar << BYTE(m_bFade) << BYTE(m_bRandomTypeOn) << LONG(m_nTypeOnSeed);
    WriteMorventBlock(*this, ar);
    WriteEffects(*this, ar);
    ar << LONG(m_b3DTransform ? 1 : 0) << LONG(m_nCrawlDirection) << LONG(m_nRollDirection) << LONG(m_nReservedWord);
    // Four zero words hold their place in the layout; the loading branch reads and drops them from
    // version 16 on.
    for (int i = 0; i < 4; ++i) ar << LONG(0);
    ar << LONG(m_bIdentityMeasure ? 1 : 0);

    const Variant fonts{CollectFontNames()};
    SetProperty(kFontNamesProperty, &fonts, kInternalProperties);
    std::list<std::string> sources;
    CollectDataSourceNames(sources);
    const Variant dsns{JoinDataSourceNames(sources)};
    SetProperty(kDsnsProperty, &dsns, kInternalProperties);
    const Variant lock{int32_t(m_nTemplateLock)};
    SetProperty(kTemplateLockProperty, &lock, kInternalProperties);

    m_Engine.Serialize(ar);
    SerializeBackgrounds(ar);
    SerializeEmbeddedObjects(ar);
    ar << LONG(m_bAnimatedElements ? 1 : 0);
    SerializeElementNodes(ar, kRecordVersion);
    return;
  }

  m_bLoadingMark = true;
  m_bFresh = 0;
  int32_t v = ReadInt(ar);
  // This keeps the number as stored, so a version 12 record treated as 13 below still reports 12.
  m_nLoadedRecordVersion = v;
  if (v == 12 && schema == 13) {
    // Version 12 was also written with the current background form; the object schema tells them apart.
    v = 13;
    ar.SetObjectSchema(13);
  }
  if (v >= 2) m_nKind = ReadInt(ar);
  m_nWidth = ReadSide(ar);
  m_nHeight = ReadSide(ar);
  // Records before version 7 carry no window position, so the window starts at the origin.
  m_rcWindow = RECT{0, 0, m_nWidth, m_nHeight};
  m_bFrameShown = ReadInt(ar);
  if (v >= 3) {
    m_nVScrollRange = ReadInt(ar);
    m_nHScrollRange = ReadInt(ar);
  }
  m_rcFrame = v >= 4 ? ReadRect(ar) : m_rcWindow;
  if (v >= 6) {
    ReadInt(ar);  // the fresh flag is stored but a read window is never fresh
    m_bFresh = 0;
  }
  // Older records have no clip box, so values left from before the load are cleared.
  if (v < 7) std::fill(std::begin(m_ClipBox), std::end(m_ClipBox), 0);
  if (v >= 7) {
    ar >> m_sTitle;
    m_rcWindow = ReadRect(ar);
    m_rcText = ReadRect(ar);
    m_nReservedPair[0] = ReadInt(ar);
    m_nReservedPair[1] = ReadInt(ar);
    m_nWidth = ReadSide(ar);
    m_nHeight = ReadSide(ar);
    m_rcTitleBar = ReadRect(ar);
    for (int& c : m_ClipBox) c = ReadInt(ar);
    if (v >= 10) ar >> m_bFade >> m_bRandomTypeOn;
    if (v >= 11) m_nTypeOnSeed = ReadInt(ar);
    // The stored size wins over the stored right and bottom. A rectangle of 100, 50, 740, 530 with
    // size 600 by 400 ends up with right 700 and bottom 450.
    m_rcWindow.right = m_rcWindow.left + m_nWidth;
    m_rcWindow.bottom = m_rcWindow.top + m_nHeight;
  }
  // The flag word is consumed inside the condition, and only from version 8 on; the order of the
  // two tests keeps older records aligned.
  if (v >= 8 && ReadInt(ar) == 1) ReadMorventBlock(*this, ar);
  if (v >= 14) ReadEffects(*this, ar);
  if (v >= 15) m_b3DTransform = ReadInt(ar) == 1;
  if (v >= 16) {
    m_nCrawlDirection = ReadInt(ar);
    m_nRollDirection = ReadInt(ar);
    m_nReservedWord = ReadInt(ar);
    for (int i = 0; i < 4; ++i) ReadInt(ar);
  }
  // Records before version 19 have no such word and get the switch turned on.
  m_bIdentityMeasure = v >= 19 ? ReadInt(ar) == 1 : 1;
  if (v == 17) ReadInt(ar);  // a word only that version carried

  Variant lock{int32_t(0)};
  // A window without the property gets lock 0.
  m_nTemplateLock = GetProperty(kTemplateLockProperty, &lock, kInternalProperties) ? lock.I4() : 0;

  m_Engine.Serialize(ar);
  m_Engine.m_nWindowKind = m_nKind;
  // Versions 5 to 12 use the old background form and 13 onwards the current one; earlier records
  // have no backgrounds.
  if (v >= 5 && v <= 12) SerializeBackgroundsOld(ar);
  if (v >= 13) SerializeBackgrounds(ar);
  if (v >= 7) SerializeEmbeddedObjects(ar);
  if (v >= 9) {
    m_bAnimatedElements = ReadInt(ar) == 1;
    SerializeElementNodes(ar, v);
  }
  // Effects are read ahead of the engine and the element nodes, so pruning waits until the whole
  // record is in.
  if (v >= 14 && !m_Effects.empty()) PruneTextEffects();
}

// ---- Morvent glyphs ----

const void* CWindow2D::MorventGlyphSource::FontData(int fontIndex) const {
  // The font is looked up through the window on each call, so a changed m_pMvtFont takes effect at
  // once; with none set the data is null and the flag byte is 0.
  const auto* font = static_cast<const IMvtFontObject*>(m_window.m_pMvtFont);
  return font ? font->FontData(fontIndex) : nullptr;
}

uint8_t CWindow2D::MorventGlyphSource::FlagByte(int fontIndex, char16_t code) const {
  const auto* font = static_cast<const IMvtFontObject*>(m_window.m_pMvtFont);
  return font ? font->FlagByte(fontIndex, code) : 0;
}

}  // namespace kesto
