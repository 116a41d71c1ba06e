/*
 * Moves font style, message and picture rows between database recordsets and in-memory records,
 * and checks whether a style's font is present. A reader opens the recordset if needed, copies the
 * bound columns by name and then steps on, so repeated calls walk through the rows. A writer turns
 * the record into a list of column names and parameters for Update or AddNew, and changes the
 * caller's record on the way, as texts are cut there. A font style's effects are split: the face
 * and edge 0 have columns of their own, while edges 1 to 5 share one packed byte column.
 */
#include "assets_db/AssetRecords.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/Schema.h"
#include "assets_db/Thumbnails.h"
#include "platform/FontFamilies.h"
#include "platform/Guid.h"

namespace kesto {
namespace {

using Values = std::vector<std::pair<std::string, odbc::Param>>;

// Offsets of the packed effect data.
constexpr size_t kPackedHShear = 0, kPackedVShear = 40, kPackedHFlip = 80, kPackedVFlip = 100,
                 kPackedDistance = 120, kPackedAngle = 140, kPackedBlur = 160, kPackedKind = 180,
                 kPackedColour = 200, kPackedTransparency = 220, kPackedTransparencyDO = 240,
                 kPackedSoftness = 260, kPackedUseTexture = 280, kPackedExtra = 300, kPackedFontLink = 316,
                 kPackedGuid = 320, kPackedTextures = 340;
// Ties the offsets to the declared size: five paths from offset 340 and one spare byte must end at
// 1616, which makes a slot (1616 - 340 - 1) / 5 = 255 bytes. The spare byte stays zero, as do
// bytes 336 to 339 between the GUID and the paths. Stored rows follow these offsets, so moving one
// would misread them.
static_assert(kPackedTextures + 5 * kTexturePathSize + 1 == kPackedEffectDataSize);

// Marks a texture block that holds no data. A record's block is compared with it byte by byte, a
// stored column as 16-bit characters.
constexpr char kUninitialized[] = "Uninitialized";
constexpr size_t kUninitializedLength = 13;

// Writes the lowest byte first whatever the machine's own order, so 0x01020304 becomes 04 03 02
// 01. The vector must already reach four bytes past the offset.
void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int.
uint32_t GetLe32(const std::vector<uint8_t>& in, size_t at) {
  return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}
// Copies the bit pattern with memcpy, since reading a double through an integer pointer would
// break the aliasing rules. GetDouble reverses it bit for bit.
void PutDouble(std::vector<uint8_t>& out, size_t at, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) out[at + i] = uint8_t(bits >> (8 * i));
}
double GetDouble(const std::vector<uint8_t>& in, size_t at) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(in[at + i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// The length counts bytes: a text of 300 bytes keeps its first 254.
void Cut(std::string& text, size_t length = kMaxRecordText) {
  if (text.size() > length) text.resize(length);
}

// A bound column of the current row by name.
const FieldValue& Column(const CBrowserRecordset& rs, const char* name) {
  const TableDef* table = FindAssetTable(rs.GetTableName());
  // A column's position in the schema must equal its position among the bound fields. The search
  // stops at the bound count, so a column that is not bound yields the default value below instead
  // of an index out of range.
  for (size_t i = 0; i < table->columns.size() && int(i) < rs.BoundColumns(); ++i)
    if (table->columns[i].name == name) return rs.Field(int(i));
  // Static because a reference to it is returned and must outlive the call.
  static const FieldValue none;
  return none;
}
// Keeps 32 bits only, which is why LastModified is read through Column as a full 64-bit value.
int32_t Int(const CBrowserRecordset& rs, const char* name) { return int32_t(Column(rs, name).integer); }
double Real(const CBrowserRecordset& rs, const char* name) { return Column(rs, name).number; }
const std::string& Text(const CBrowserRecordset& rs, const char* name) { return Column(rs, name).text; }

// Clearing the slot first leaves nothing of a longer former path behind. At most 254 bytes go into
// the 255, so a closing zero remains.
void SetPath(char* slot, const std::string& text) {
  std::memset(slot, 0, kTexturePathSize);
  std::memcpy(slot, text.data(), std::min(text.size(), kMaxRecordText));
}
// The length is bounded by the slot, so a path that fills it without a closing zero is not read
// past its end.
std::string PathOf(const char* slot) { return std::string(slot, strnlen(slot, kTexturePathSize)); }

odbc::Param TextParam(const std::string& text) { return odbc::Param::OfText(text); }
odbc::Param IntParam(int64_t v) { return odbc::Param::OfInteger(v); }
odbc::Param RealParam(double v) { return odbc::Param::OfDouble(v); }
odbc::Param BytesParam(const std::vector<uint8_t>& bytes) {
  return odbc::Param::OfBytes(std::string(bytes.begin(), bytes.end()));
}
// Formats in UTC, so the stored time does not depend on the machine's time zone: 86400 becomes
// 1970-01-02 00:00:00.
odbc::Param TimeParam(int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return TextParam(text);
}
odbc::Param ThumbnailParam(const CDib& thumbnail) {
  std::vector<uint8_t> bytes;
  // A thumbnail that cannot be saved does not stop the write; its column gets a default parameter
  // and the other values still go out.
  if (!SaveThumbnailBytes(bytes, thumbnail)) return odbc::Param{};
  return BytesParam(bytes);
}
void ReadThumbnail(const CBrowserRecordset& rs, CDib& thumbnail) {
  const std::string& stored = Text(rs, "LargeThumbnailBitmap");
  // A caller may reuse one record for many rows, so the former row's picture is dropped before the
  // new bytes are tried.
  thumbnail.Destroy();
  LoadThumbnailBytes(std::vector<uint8_t>(stored.begin(), stored.end()), &thumbnail);
}

// Opens the recordset when it is not open yet; false when it cannot be opened or stands on no row.
bool OnARow(CBrowserRecordset& rs) {
  // A recordset that is already open stays on its current row, which lets successive reads
  // continue where the last one stopped.
  if (!rs.IsOpen() && !rs.OpenReporting(true, true)) return false;
  return rs.HasRecord();
}

// ---- font styles ----

Values FontStyleValues(FontStyleRecord& r) {
  for (std::string* text : {&r.styleName, &r.typeface, &r.comments, &r.keywords, &r.height, &r.edge, &r.hotKey})
    Cut(*text);
  const EFFPAR& e = r.effects;
  const LOGFONTA& f = r.font;
  // A block that still bears the marker is written as zeros, so the marker is not stored as
  // texture data. The caller's block is cleared too.
  if (std::memcmp(r.textureBlock, kUninitialized, kUninitializedLength) == 0)
    std::memset(r.textureBlock, 0, sizeof r.textureBlock);
  // In m_HasTexture index 0 is the face and index 1 + n is edge n, so UseTexture takes 0 and
  // FXUseTexture takes 1. Some columns carry a field of another name: FXTransparencyDO holds
  // m_EdgeBlur, FXSoftness holds m_FaceBlur, and Reserved1 and Reserved2 hold the bitmap font
  // number and the edge count. ReadFontStyle must use the same pairs.
  return {
      {"LargeThumbnailBitmap", ThumbnailParam(r.largeThumbnail)},
      {"StyleName", TextParam(r.styleName)},
      {"Typeface", TextParam(r.typeface)},
      {"Comments", TextParam(r.comments)},
      {"Keywords", TextParam(r.keywords)},
      {"Height", TextParam(r.height)},
      {"Edge", TextParam(r.edge)},
      {"LastModified", TimeParam(r.lastModified)},
      {"TexturePath", TextParam(PathOf(e.m_FaceTexture))},
      {"FXTexturePath", TextParam(PathOf(e.m_EdgeTexture[0]))},
      {"UseTexture", IntParam(e.m_HasTexture[0])},
      {"FXUseTexture", IntParam(e.m_HasTexture[1])},
      {"FXEdgeHShear", RealParam(e.m_EdgeHShear[0])},
      {"FXEdgeVShear", RealParam(e.m_EdgeVShear[0])},
      {"FXEdgeHFlip", IntParam(uint8_t(e.m_EdgeHFlip[0]))},
      {"FXEdgeVFlip", IntParam(uint8_t(e.m_EdgeVFlip[0]))},
      {"FXEdgeDistance", IntParam(e.m_EdgeSize[0])},
      {"FXEdgeAngle", IntParam(e.m_EdgeAngle[0])},
      {"FXEdgeBlur", IntParam(e.m_EdgeFilter[0])},
      {"FXEdgeChoice", IntParam(e.m_EdgeType[0])},
      {"FXEdgeColor", IntParam(int32_t(e.m_EdgeColor[0]))},
      {"FXEdgeTransparency", IntParam(e.m_EdgeTransparency[0])},
      {"FXEdgeTransparencyDO", IntParam(e.m_EdgeTransparencyDO[0])},
      {"FXEdgeSoftness", IntParam(e.m_EdgeSoftness[0])},
      {"Reserved1", IntParam(r.rgbFontNumber)},
      {"Reserved2", IntParam(e.m_NumEdges)},
      {"PackedEffectData", BytesParam(PackEffectData(e))},
      {"FXBodyColor", IntParam(int32_t(e.m_FaceColor))},
      {"FXBodyHShear", RealParam(e.m_HShear)},
      {"FXBodyVShear", RealParam(e.m_VShear)},
      {"FXBodyRotate", IntParam(e.m_Rotation)},
      {"FXBodyHFlip", IntParam(uint8_t(e.m_HFlip))},
      {"FXBodyVFlip", IntParam(uint8_t(e.m_VFlip))},
      {"FXBodyASP", RealParam(e.m_Aspect)},
      {"FXSampleRatio", IntParam(e.m_SampleRatio)},
      {"FXAntiF", IntParam(e.m_Filter)},
      {"FXAnitA", IntParam(e.m_AntiAlias)},
      {"FXTransparency", IntParam(e.m_Transparency)},
      {"FXTransparencyDO", IntParam(e.m_EdgeBlur)},
      {"FXSoftness", IntParam(e.m_FaceBlur)},
      {"FXLeading", IntParam(e.m_Leading)},
      {"FXKerning", IntParam(e.m_Kerning)},
      {"FXSpaceWidth", IntParam(e.m_SpaceWidth)},
      {"FontHeight", IntParam(f.lfHeight)},
      {"FontWidth", IntParam(f.lfWidth)},
      {"FontEscapement", IntParam(f.lfEscapement)},
      {"FontOrientation", IntParam(f.lfOrientation)},
      {"FontWeight", IntParam(f.lfWeight)},
      {"FontItalic", IntParam(f.lfItalic)},
      {"FontUnderline", IntParam(f.lfUnderline)},
      {"FontStrikeOut", IntParam(f.lfStrikeOut)},
      {"FontCharSet", IntParam(f.lfCharSet)},
      {"FontOutPrecision", IntParam(f.lfOutPrecision)},
      {"FontClipPrecision", IntParam(f.lfClipPrecision)},
      {"FontQuality", IntParam(f.lfQuality)},
      {"FontPitchAndFamily", IntParam(f.lfPitchAndFamily)},
      {"FontFaceName", TextParam(std::string(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE)))},
      {"HotKey", TextParam(r.hotKey)},
      {"Texture", BytesParam(std::vector<uint8_t>(r.textureBlock, r.textureBlock + kTextureBlockSize))},
      {"MorventFontFile", TextParam(r.morventFontFile)},
  };
}

// "Uninitialized" as the upgrade wrote it: 13 little-endian 16-bit characters.
bool IsUninitializedTexture(const std::string& stored) {
  // A value of up to 26 bytes has no room for more than the marker and counts as unset, an empty
  // one included. This also keeps the loop below inside the string.
  if (stored.size() <= 2 * kUninitializedLength) return true;
  for (size_t i = 0; i < kUninitializedLength; ++i)
    if (stored[2 * i] != kUninitialized[i] || stored[2 * i + 1] != 0) return false;
  return true;
}

void ReadTextureBlock(const std::string& stored, uint8_t* block) {
  // Zeroing first serves both cases: an unset value leaves the whole block zero, and a stored
  // value of 1000 bytes leaves the last 400 zero. Longer values are cut at 1400.
  std::memset(block, 0, kTextureBlockSize);
  if (IsUninitializedTexture(stored)) return;
  std::memcpy(block, stored.data(), std::min(stored.size(), kTextureBlockSize));
}

// ---- messages and pictures ----

template <class Record>
void CutAssetTexts(Record& r) {
  for (std::string* text : {&r.author, &r.title, &r.comments, &r.keywords, &r.subject, &r.pathAndFile}) Cut(*text);
  // A GUID text shorter than 10 characters counts as missing. The new one stays in the caller's
  // record, so writing the same record again keeps its GUID.
  if (r.guidText.size() < 10) r.guidText = NewGuidText();
}

template <class Record>
Values AssetValues(Record& r, int assetType) {
  // Must run before the list is built, because the parameters are made from the cut texts and the
  // final GUID.
  CutAssetTexts(r);
  return {{"LargeThumbnailBitmap", ThumbnailParam(r.largeThumbnail)},
          {"Author", TextParam(r.author)},
          {"Title", TextParam(r.title)},
          {"Keywords", TextParam(r.keywords)},
          {"Comments", TextParam(r.comments)},
          {"LastModified", TimeParam(r.lastModified)},
          {"Subject", TextParam(r.subject)},
          {"PathAndFile", TextParam(r.pathAndFile)},
          {"AssetType", IntParam(assetType)},
          {"AssetGUID", TextParam(r.guidText)}};
}

// Messages are stored with asset type 0 and pictures with 1; the number is the one column they do
// not share.
Values MessageValues(MessageRecord& r) {
  Values values = AssetValues(r, 0);
  values.emplace_back("MessageNumber", IntParam(r.messageNumber));
  return values;
}

template <class Record>
void ReadAsset(CBrowserRecordset& rs, Record& r) {
  // The row holds neither fileState nor smallThumbnail, so a reused record keeps its former values
  // for both.
  ReadThumbnail(rs, r.largeThumbnail);
  r.author = Text(rs, "Author");
  r.title = Text(rs, "Title");
  r.comments = Text(rs, "Comments");
  r.keywords = Text(rs, "Keywords");
  r.subject = Text(rs, "Subject");
  r.id = Int(rs, "ID");
  r.lastModified = Column(rs, "LastModified").integer;
  r.pathAndFile = Text(rs, "PathAndFile");
  r.guidText = Text(rs, "AssetGUID");
}

}  // namespace

std::vector<uint8_t> PackEffectData(const EFFPAR& e) {
  std::vector<uint8_t> out(kPackedEffectDataSize, 0);
  // Slot i holds edge i + 1, as edge 0 has its own columns. For edge 3, i is 2, so its horizontal
  // shear lies at 0 + 8 * 2 = 16 and its colour at 200 + 4 * 2 = 208.
  for (int i = 0; i < 5; ++i) {
    const int edge = i + 1;
    PutDouble(out, kPackedHShear + 8 * i, e.m_EdgeHShear[edge]);
    PutDouble(out, kPackedVShear + 8 * i, e.m_EdgeVShear[edge]);
    PutLe32(out, kPackedHFlip + 4 * i, uint32_t(e.m_EdgeHFlip[edge]));
    PutLe32(out, kPackedVFlip + 4 * i, uint32_t(e.m_EdgeVFlip[edge]));
    PutLe32(out, kPackedDistance + 4 * i, uint32_t(e.m_EdgeSize[edge]));
    PutLe32(out, kPackedAngle + 4 * i, uint32_t(e.m_EdgeAngle[edge]));
    PutLe32(out, kPackedBlur + 4 * i, uint32_t(e.m_EdgeFilter[edge]));
    PutLe32(out, kPackedKind + 4 * i, uint32_t(e.m_EdgeType[edge]));
    PutLe32(out, kPackedColour + 4 * i, e.m_EdgeColor[edge]);
    PutLe32(out, kPackedTransparency + 4 * i, uint32_t(e.m_EdgeTransparency[edge]));
    PutLe32(out, kPackedTransparencyDO + 4 * i, uint32_t(e.m_EdgeTransparencyDO[edge]));
    PutLe32(out, kPackedSoftness + 4 * i, uint32_t(e.m_EdgeSoftness[edge]));
    // Any nonzero flag is stored as exactly 1, the one value that UnpackEffectData takes as on.
    PutLe32(out, kPackedUseTexture + 4 * i, e.m_HasTexture[1 + edge] ? 1 : 0);
    std::memcpy(&out[kPackedTextures + kTexturePathSize * i], e.m_EdgeTexture[edge], kTexturePathSize);
  }
  for (int i = 1; i <= 4; ++i) PutLe32(out, kPackedExtra + 4 * (i - 1), uint32_t(e.m_EdgeExtra[i]));
  PutLe32(out, kPackedFontLink, e.m_BitmapFontLink);
  std::memcpy(&out[kPackedGuid], e.m_StyleGuid, 16);
  return out;
}

void UnpackEffectData(std::vector<uint8_t> in, EFFPAR& e) {
  // Works on the function's own copy, as the bytes come by value. From here on every offset is in
  // range, and a short or empty column gives zeros for the fields it lacks.
  in.resize(kPackedEffectDataSize, 0);
  for (int i = 0; i < 5; ++i) {
    const int edge = i + 1;
    e.m_EdgeHShear[edge] = GetDouble(in, kPackedHShear + 8 * i);
    e.m_EdgeVShear[edge] = GetDouble(in, kPackedVShear + 8 * i);
    e.m_EdgeHFlip[edge] = int32_t(GetLe32(in, kPackedHFlip + 4 * i));
    e.m_EdgeVFlip[edge] = int32_t(GetLe32(in, kPackedVFlip + 4 * i));
    e.m_EdgeSize[edge] = int32_t(GetLe32(in, kPackedDistance + 4 * i));
    e.m_EdgeAngle[edge] = int32_t(GetLe32(in, kPackedAngle + 4 * i));
    e.m_EdgeFilter[edge] = int32_t(GetLe32(in, kPackedBlur + 4 * i));
    e.m_EdgeType[edge] = int32_t(GetLe32(in, kPackedKind + 4 * i));
    e.m_EdgeColor[edge] = GetLe32(in, kPackedColour + 4 * i);
    e.m_EdgeTransparency[edge] = int32_t(GetLe32(in, kPackedTransparency + 4 * i));
    e.m_EdgeTransparencyDO[edge] = int32_t(GetLe32(in, kPackedTransparencyDO + 4 * i));
    e.m_EdgeSoftness[edge] = int32_t(GetLe32(in, kPackedSoftness + 4 * i));
    e.m_HasTexture[1 + edge] = GetLe32(in, kPackedUseTexture + 4 * i) == 1 ? 1 : 0;
    char* slot = e.m_EdgeTexture[edge];
    std::memcpy(slot, &in[kPackedTextures + kTexturePathSize * i], kTexturePathSize);
    slot[kTexturePathSize - 1] = 0;  // a text, whatever the row held
  }
  for (int i = 1; i <= 4; ++i) e.m_EdgeExtra[i] = int32_t(GetLe32(in, kPackedExtra + 4 * (i - 1)));
  // The font link stored at offset 316 is not taken back; ReadFontStyle sets the bitmap font
  // pointer to null itself.
  std::memcpy(e.m_StyleGuid, &in[kPackedGuid], 16);
}

void CopyTextureBlock(EFFPAR& effects, uint8_t* block, bool toEffects) {
  // The block is a raw copy of the structure's bytes, so changing the members inside this section
  // changes the meaning of blocks already saved.
  uint8_t* section = effects.Bytes() + EFFPAR::kTextureSectionOffset;
  if (!toEffects) {
    std::memcpy(block, section, kTextureBlockSize);
    return;
  }
  std::memcpy(section, block, kTextureBlockSize);
  for (int edge = 0; edge < kEdgeCount; ++edge)
    if (effects.m_HasRamp[1 + edge] != 0) effects.m_HasTexture[1 + edge] = 1;
  std::memset(effects.m_Tail, 0, sizeof(int32_t));  // the member after the section
}

bool ReadFontStyle(CFontStyleRecordset& rs, FontStyleRecord& r) {
  // Availability is not part of the row: the record keeps its former value until
  // CheckFontAvailable runs.
  if (!OnARow(rs)) return false;
  ReadThumbnail(rs, r.largeThumbnail);
  const std::string& packed = Text(rs, "PackedEffectData");
  // Fills edges 1 to 5 only. The face and edge 0 follow from their columns, and all must be in
  // place before Validate runs.
  UnpackEffectData(std::vector<uint8_t>(packed.begin(), packed.end()), r.effects);
  r.styleName = Text(rs, "StyleName");
  r.typeface = Text(rs, "Typeface");
  r.comments = Text(rs, "Comments");
  r.keywords = Text(rs, "Keywords");
  r.height = Text(rs, "Height");
  r.edge = Text(rs, "Edge");
  r.lastModified = Column(rs, "LastModified").integer;
  r.id = Int(rs, "ID");

  EFFPAR& e = r.effects;
  e.m_FaceColor = COLORREF(Int(rs, "FXBodyColor"));
  e.m_HShear = Real(rs, "FXBodyHShear");
  e.m_VShear = Real(rs, "FXBodyVShear");
  e.m_Rotation = Int(rs, "FXBodyRotate");
  e.m_HFlip = uint8_t(Int(rs, "FXBodyHFlip"));
  e.m_VFlip = uint8_t(Int(rs, "FXBodyVFlip"));
  e.m_Aspect = Real(rs, "FXBodyASP");
  e.m_SampleRatio = Int(rs, "FXSampleRatio");
  e.m_Filter = Int(rs, "FXAntiF");
  e.m_AntiAlias = Int(rs, "FXAnitA");
  e.m_Transparency = Int(rs, "FXTransparency");
  e.m_EdgeBlur = Int(rs, "FXTransparencyDO");
  e.m_FaceBlur = Int(rs, "FXSoftness");
  e.m_Leading = Int(rs, "FXLeading");
  e.m_Kerning = Int(rs, "FXKerning");
  e.m_SpaceWidth = Int(rs, "FXSpaceWidth");
  // Only a stored 1 counts as on; 2 or -1 reads as off.
  e.m_HasTexture[0] = Int(rs, "UseTexture") == 1 ? 1 : 0;

  e.m_EdgeHShear[0] = Real(rs, "FXEdgeHShear");
  e.m_EdgeVShear[0] = Real(rs, "FXEdgeVShear");
  e.m_EdgeHFlip[0] = uint8_t(Int(rs, "FXEdgeHFlip"));
  e.m_EdgeVFlip[0] = uint8_t(Int(rs, "FXEdgeVFlip"));
  e.m_EdgeSize[0] = Int(rs, "FXEdgeDistance");
  e.m_EdgeAngle[0] = Int(rs, "FXEdgeAngle");
  e.m_EdgeFilter[0] = Int(rs, "FXEdgeBlur");
  e.m_EdgeType[0] = Int(rs, "FXEdgeChoice");
  e.m_EdgeColor[0] = COLORREF(Int(rs, "FXEdgeColor"));
  e.m_EdgeTransparency[0] = Int(rs, "FXEdgeTransparency");
  e.m_EdgeTransparencyDO[0] = Int(rs, "FXEdgeTransparencyDO");
  e.m_EdgeSoftness[0] = Int(rs, "FXEdgeSoftness");
  e.m_HasTexture[1] = Int(rs, "FXUseTexture") == 1 ? 1 : 0;

  // A count of 0 with edge type 3 becomes one edge, while 0 with type 0 stays at no edges.
  int32_t edges = Int(rs, "Reserved2");
  if (edges == 0 && e.m_EdgeType[0] != 0) edges = 1;  // rows from before the edge count
  e.m_NumEdges = edges;
  SetPath(e.m_EdgeTexture[0], Text(rs, "FXTexturePath"));
  SetPath(e.m_FaceTexture, Text(rs, "TexturePath"));
  // A row written by another program could lay glyphs out beyond any screen: every field is brought
  // into its range, as a message's or a style document's style is.
  e.Validate();

  LOGFONTA& f = r.font;
  f.lfHeight = Int(rs, "FontHeight");
  f.lfWidth = Int(rs, "FontWidth");
  f.lfEscapement = Int(rs, "FontEscapement");
  f.lfOrientation = Int(rs, "FontOrientation");
  f.lfWeight = Int(rs, "FontWeight");
  f.lfItalic = uint8_t(Int(rs, "FontItalic"));
  f.lfUnderline = uint8_t(Int(rs, "FontUnderline"));
  f.lfStrikeOut = uint8_t(Int(rs, "FontStrikeOut"));
  f.lfCharSet = uint8_t(Int(rs, "FontCharSet"));
  f.lfOutPrecision = uint8_t(Int(rs, "FontOutPrecision"));
  f.lfClipPrecision = uint8_t(Int(rs, "FontClipPrecision"));
  f.lfQuality = uint8_t(Int(rs, "FontQuality"));
  f.lfPitchAndFamily = uint8_t(Int(rs, "FontPitchAndFamily"));
  // Clearing the whole name and copying at most LF_FACESIZE - 1 bytes keeps a closing zero, even
  // for a longer stored name.
  std::memset(f.lfFaceName, 0, LF_FACESIZE);
  const std::string& face = Text(rs, "FontFaceName");
  std::memcpy(f.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
  BoundFont(f);

  r.morventFontFile = Text(rs, "MorventFontFile");
  r.hotKey = Text(rs, "HotKey");
  // A pointer has no meaning in a stored row, so one left from an earlier use of the record is
  // cleared.
  e.SetBitmapFontPointer(nullptr);
  r.rgbFontNumber = Int(rs, "Reserved1");
  ReadTextureBlock(Text(rs, "Texture"), r.textureBlock);
  // Must follow the last column read, since those calls take the current row. Its outcome does not
  // alter the return value: the record is already complete, and the next call finds out whether a
  // row is left.
  rs.MoveNextReporting();
  return true;
}

void UpdateFontStyleRow(CFontStyleRecordset& rs, FontStyleRecord& r) { rs.Update(FontStyleValues(r)); }
// The ID is not among the written columns and the record is not passed to AddNew, so r.id keeps
// its old value after an add.
void AddFontStyleRow(CFontStyleRecordset& rs, FontStyleRecord& r) { rs.AddNew(FontStyleValues(r)); }

bool ReadMessage(CMessageRecordset& rs, MessageRecord& r) {
  if (!OnARow(rs)) return false;
  ReadAsset(rs, r);
  r.messageNumber = Int(rs, "MessageNumber");
  rs.MoveNextReporting();
  return true;
}

void UpdateMessageRow(CMessageRecordset& rs, MessageRecord& r) { rs.Update(MessageValues(r)); }
void AddMessageRow(CMessageRecordset& rs, MessageRecord& r) { rs.AddNew(MessageValues(r)); }

bool ReadBitmap(CBitmapRecordset& rs, BitmapRecord& r) {
  if (!OnARow(rs)) return false;
  // The row's AssetType is not checked here, so which rows come up as pictures depends on the
  // recordset.
  ReadAsset(rs, r);
  rs.MoveNextReporting();
  return true;
}

void UpdateBitmapRow(CBitmapRecordset& rs, BitmapRecord& r) { rs.Update(AssetValues(r, 1)); }
void AddBitmapRow(CBitmapRecordset& rs, BitmapRecord& r) { rs.AddNew(AssetValues(r, 1)); }

bool IsFontFamilyInstalled(const std::string& family) {
  static std::once_flag once;
  static std::set<std::string> families;  // lower case
  // The first caller fills the set while others wait; afterwards it is only read and needs no
  // lock. Fonts installed later do not enter it while the program runs.
  std::call_once(once, [] {
    // This return still counts as done for call_once, so after a failed start the set stays empty
    // and FontFaceInstalled alone decides.
    if (FcInit() != FcTrue) return;
    // An empty pattern matches every font, and the object set limits the answer to family names.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      // One font can carry several family names, so n counts up until none is left. The strings
      // belong to the font set, hence the copy before it is destroyed.
      for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
        std::string lower(reinterpret_cast<const char*>(name));
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        families.insert(lower);
      }
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  });
  std::string lower = family;
  // Must lower the name just as the set's entries were lowered. The unsigned char matters, as
  // tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // A face the machine lacks counts when a family stands in for it.
  return families.count(lower) != 0 || FontFaceInstalled(family);
}

int32_t CheckFontAvailable(FontStyleRecord& r, int32_t* changed) {
  bool present;
  // A style with a bitmap font number or a font file is not looked up by family. With a file, that
  // file must exist; with a number alone it counts as present.
  if (r.rgbFontNumber != 0 || !r.morventFontFile.empty()) {
    // With an error code the check does not throw, and a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    present = r.morventFontFile.empty() || std::filesystem::exists(r.morventFontFile, ec);
  } else {
    present = IsFontFamilyInstalled(std::string(r.font.lfFaceName, strnlen(r.font.lfFaceName, LF_FACESIZE)));
  }
  const int32_t old = r.availability;
  // Compares with the old state, before it is overwritten below. The flag is set but not cleared
  // here, so a caller starts it at 0 and may pass one flag through many styles. Missing to present
  // sets it; present to present leaves it alone.
  if (changed && (old == FontNotChecked || (old == FontPresent && !present) || (old == FontMissing && present)))
    *changed = 1;
  r.availability = present ? FontPresent : FontMissing;
  return r.availability;
}

}  // namespace kesto
