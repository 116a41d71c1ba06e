/*
 * Reads and writes the versioned document record and, on reading, fits the file's raster to the
 * current output. Write emits the current layout only, while Read takes the version first and then
 * just the fields that version had, so the two must agree on field order. Background, custom
 * objects and scene record pass through the host in stream order. The raster is settled and handed
 * to the host before the scene record is read. When Read throws on a bad field, the fields already
 * read stay changed in the caller's record.
 */
#include "document/MessageArchive.h"

#include "scene/SceneGraph.h"

#include <cmath>

namespace kesto {
namespace {

constexpr int32_t kHighDefinitionFrom = 576;  // heights above this are high definition
// Bounds of what a document record may hold; beyond them the record is broken.
constexpr int32_t kMaxRasterSide = 16384;
constexpr double kMaxAspect = 1000.0;
constexpr float kMaxFrameRate = 1000.0f;

double RoundTo5Decimals(double v) {
  // half away from zero
  return std::round(v * 100000.0) / 100000.0;
}

bool Near(double a, double b) { return a == b || std::fabs(a - b) < 0.0001; }
// Exact comparison also works for an output aspect: 1422/1000 divided as doubles gives the same
// value as the literal 1.422.
bool Is14(double a) { return a == 1.4 || a == 1.422; }

// Picks the aspect when file and output have the same size. A match keeps the file's raster, and
// 1.4 in the file matches 1.422 on the output. Otherwise the file's aspect and the height decide:
// at height 486, 0.9 on a 1.2 output gives 1.2.
double SameSizeAspect(double a, double ca, int32_t ch, bool& fileRaster) {
  if (Near(a, ca) || (a == 1.4 && ca == 1.422)) {
    fileRaster = true;
    return a;
  }
  if (ch > kHighDefinitionFrom) {
    if (a == 1.2) return 0.9;
    if (Is14(a)) return 1.067;
    return 1.0;
  }
  if (a == 0.9) return 1.2;
  if (a == 1.067) return 1.422;
  if (Is14(a)) return 1.067;
  return 0.9;
}

// Reached only with equal widths and different heights of at most 576, since OtherSizeAspect has
// already returned for taller ones. For example, 0.9 in the file on a 1.422 output gives 1.2.
// Pairs outside the table keep the file's aspect but still take the output's rate, because
// fileRaster stays false.
double SameWidthAspect(double a, double ca, bool& fileRaster) {
  if (Near(a, ca)) {
    fileRaster = true;
    return a;
  }
  if (a == 1.2 || a == 0.9) {
    if (ca == 1.067) return 0.9;
    if (Is14(ca)) return 1.2;
    return a;
  }
  if (Is14(a) || a == 1.067) {
    if (ca == 0.9) return 1.067;
    if (ca == 1.2) return 1.422;
    return a;
  }
  return a;
}

// The aspect for a file raster of another size than the output; sets height when the row names one.
double OtherSizeAspect(int32_t w, int32_t& h, double a, double ca, int32_t cw, int32_t ch, bool& fileRaster) {
  // The first matching row wins, so their order matters. A 1080 file on a 720 output with aspect
  // 1.0 gets 1.0 here; the ch < h row further down would give it 0.75.
  if (ch == 720 && h > kHighDefinitionFrom) return 1.0;
  if (ch == 1080 && h == 720) return 1.0;
  if (ch < h && h > kHighDefinitionFrom) return (Is14(ca) || ca == 1.2) ? 1.0 : 0.75;
  if (ch > h && ch > kHighDefinitionFrom) {
    if (h == kHighDefinitionFrom) return 1.422;
    return 1.2;
  }
  if (cw != w) {
    fileRaster = true;
    return a;
  }
  return SameWidthAspect(a, ca, fileRaster);
}

SceneRaster MakeRaster(int32_t w, int32_t h, double aspect, float rate) {
  SceneRaster r;
  r.width = w;
  r.height = h;
  auto [num, den] = AspectToFraction(aspect);
  r.aspectNum = num;
  r.aspectDen = den;
  r.word1 = 0;
  r.word2 = 0;
  r.frameRate = rate;
  return r;
}

}  // namespace

std::pair<int32_t, int32_t> AspectToFraction(double aspect) {
  // At most 5 rounds: the value has 5 decimals, and stopping at a whole value (within a rounding error)
  // keeps aspects like 0.57 from running on until the numerator overflows.
  // An aspect no fraction of 32-bit words can hold gives the square pixel.
  constexpr double kLargest = 2147483647.0;
  if (!std::isfinite(aspect) || std::fabs(aspect) >= kLargest) return {1, 1};
  double v = RoundTo5Decimals(aspect);
  int32_t den = 1;
  // 0.57 becomes 5.7 and then 57, giving 57/100. The size test before each multiplication keeps v
  // within 32 bits, so a large value may stop with fewer decimals.
  for (int round = 0; round < 5 && std::fabs(v - std::round(v)) >= 1e-6 && std::fabs(v) * 10.0 < kLargest; ++round) {
    v *= 10.0;
    den *= 10;
  }
  return {int32_t(std::round(v)), den};
}

FittedRaster FitRaster(int32_t width, int32_t height, double aspect, float rate, const SceneRaster& current) {
  FittedRaster out;
  const int32_t cw = current.width;
  const int32_t ch = current.height;
  const double ca = current.aspectDen != 0 ? double(current.aspectNum) / double(current.aspectDen) : 1.0;
  const float cr = current.frameRate;
  // An output rate of 25 and a file rate of 50 give 0.5. A file rate of 0, which Read accepts,
  // leaves the factor at 0.
  if (cr != rate && rate != 0.0f) out.rateFactor = cr / rate;

  bool fileRaster = false;
  int32_t h = height;
  double a = (cw == width && ch == height) ? SameSizeAspect(aspect, ca, ch, fileRaster)
                                           : OtherSizeAspect(width, h, aspect, ca, cw, ch, fileRaster);
  // Both branches keep the file's size. They differ in aspect and rate: the file's own pair, or
  // the picked aspect with the output's rate.
  out.raster = fileRaster ? MakeRaster(width, height, aspect, rate) : MakeRaster(width, h, a, cr);
  return out;
}

void SceneGraphArchiveHost::SerializeSceneRecord(Archive& ar, int32_t version) {
  m_graph->SerializeSceneRecord(ar, version);
}

void SceneGraphArchiveHost::ResetToDefaultNodes() {
  if (m_graph) m_graph->CreateDefaultNodes();
}

// Handles both directions, so the block layout stands in one place: a present flag and, when it is
// 1, a reserved word, the kind and the object's own record.
bool MessageArchive::SerializeBackground(Archive& ar, DocumentRecord& record, IMessageArchiveHost& host) {
  if (ar.IsStoring()) {
    // A 2D image background lives inside the scene record instead.
    const bool present = record.hasBackground && record.backgroundKind != 0 && record.backgroundKind != 4;
    ar << LONG(present ? 1 : 0);
    if (!present) return false;
    ar << LONG(0) << LONG(record.backgroundKind);
    // The host takes the kind by reference, so it gets a copy and the stored record stays as it
    // was.
    int32_t kind = record.backgroundKind;
    host.SerializeBackgroundObject(ar, kind);
    return true;
  }
  LONG present = 0;
  ar >> present;
  if (present == 0) {
    record.hasBackground = false;
    return false;
  }
  if (present != 1) throw ArchiveException(ArchiveException::badFormat, "bad background block");
  LONG reserved = 0;
  LONG kind = 0;
  ar >> reserved >> kind;
  int32_t objectKind = kind;
  host.SerializeBackgroundObject(ar, objectKind);
  record.hasBackground = true;
  // Stored after the call because the host can change the kind while it loads the object.
  record.backgroundKind = objectKind;
  return true;
}

void MessageArchive::Write(Archive& ar, const DocumentRecord& record, IMessageArchiveHost& host) {
  if (!host.HasSceneGraph()) throw ArchiveException(ArchiveException::generic, "no scene graph");
  ar << LONG(kDocumentRecordVersion) << LONG(record.lastFrame) << LONG(record.width) << LONG(record.height);
  ar << record.aspect << record.frameRate << LONG(record.currentNodeId);
  for (int16_t c : record.counters) ar << SHORT(c);
  DocumentRecord copy = record;
  SerializeBackground(ar, copy, host);
  host.SerializeCustomObjects(ar, false);
  host.SerializeSceneRecord(ar, kDocumentRecordVersion);
  ar << record.versionText << LONG(record.preloadFrame);
  // Read skips the same ten words, so the two counts must agree.
  for (int i = 0; i < 10; ++i) ar << LONG(0);
}

void MessageArchive::Read(Archive& ar, DocumentRecord& record, IMessageArchiveHost& host) {
  if (!host.HasSceneGraph()) throw ArchiveException(ArchiveException::generic, "no scene graph");
  LONG version = 0;
  ar >> version;
  if (version < 0) throw ArchiveException(ArchiveException::badFormat, "bad document version");
  ar.SetObjectSchema(UINT(version));
  if (version > kDocumentRecordVersion) {
    host.ResetToDefaultNodes();
    throw ArchiveException(ArchiveException::badSchema, "document version too new");
  }
  record.version = version;
  record.rateFactor = 0.0f;
  record.hasTrailer = false;

  // Up to version 6 the scene record follows the version directly; size, aspect, rate and counters
  // keep the values the caller passed in.
  if (version <= 6) {
    record.raster = host.CurrentRaster();
  } else {
    LONG v = 0;
    if (version >= 9) ar >> v, record.lastFrame = v;
    ar >> v, record.width = v;
    ar >> v, record.height = v;
    if (record.width < 0 || record.width > kMaxRasterSide || record.height < 0 || record.height > kMaxRasterSide)
      throw ArchiveException(ArchiveException::badFormat, "bad raster size");
    if (version >= 8) {
      ar >> record.aspect >> record.frameRate;
      // Pixel aspects and frame rates are small positive numbers; anything else is a broken record.
      if (!std::isfinite(record.aspect) || record.aspect < 0.0 || record.aspect > kMaxAspect)
        throw ArchiveException(ArchiveException::badFormat, "bad pixel aspect");
      if (!std::isfinite(record.frameRate) || record.frameRate < 0.0f || record.frameRate > kMaxFrameRate)
        throw ArchiveException(ArchiveException::badFormat, "bad frame rate");
    } else {
      host.PresetResolution(record.width, record.height, record.aspect, record.frameRate);
    }
    if (version >= 10) ar >> v, record.currentNodeId = v;
    const size_t counters = version >= 12 ? 7 : version >= 11 ? 5 : 0;
    for (size_t i = 0; i < counters; ++i) ar >> record.counters[i];
    if (version >= 13) SerializeBackground(ar, record, host);
    if (version >= 14) host.SerializeCustomObjects(ar, version == 14);
    if (host.AutoStandardsConversion()) {
      FittedRaster fit = FitRaster(record.width, record.height, record.aspect, record.frameRate,
                                   host.CurrentRaster());
      record.raster = fit.raster;
      record.rateFactor = fit.rateFactor;
    } else {
      record.raster = MakeRaster(record.width, record.height, record.aspect, record.frameRate);
    }
  }
  host.SetSceneRaster(record.raster);
  // Sets the schema again so that the scene record is read under the document version even if a
  // host call above changed it.
  ar.SetObjectSchema(UINT(version));
  host.SerializeSceneRecord(ar, version);
  if (version < 16) return;
  LONG preload = 0;
  ar >> record.versionText >> preload;
  record.preloadFrame = preload;
  LONG skipped = 0;
  for (int i = 0; i < 10; ++i) ar >> skipped;
  record.hasTrailer = true;
}

}  // namespace kesto
