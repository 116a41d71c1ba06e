/*
 * Pins down how a timeline document's header is turned into bytes and back, and how its picture
 * format is normalised on the way. The table tests call the aspect and raster fitting functions
 * directly; the archive tests run MessageArchive over a memory stream. A fake host stands in for
 * the scene, so each sub-record is one recognisable integer and a misplaced read shows up as a
 * wrong marker or as leftover bytes. Input comes either from a real store pass or from hand-built
 * bytes, which is how older versions and damaged files are produced.
 */
#include "document/MessageArchive.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kesto {
namespace {

SceneRaster Raster(int32_t w, int32_t h, int32_t num, int32_t den, float rate) {
  SceneRaster r;
  r.width = w;
  r.height = h;
  r.aspectNum = num;
  r.aspectDen = den;
  r.frameRate = rate;
  return r;
}

TEST(AspectFraction, Table) {
  // Fractions are decimal and not reduced: 0.75 gives 75/100 and 1.2 gives 12/10, so code
  // comparing num and den sees those exact pairs. Precision stops at five decimals, hence 0.123456
  // rounds to 12346/100000. For 1e9 + 0.5 even a denominator of 10 would push the numerator past
  // 32 bits, so it is rounded to a whole number over 1.
  struct Case {
    double aspect;
    int32_t num, den;
  } cases[] = {{0.9, 9, 10},     {1.067, 1067, 1000}, {0.75, 75, 100},    {1.422, 1422, 1000},
               {1.0, 1, 1},      {1.2, 12, 10},       {0.57, 57, 100},    {0.123456, 12346, 100000},
               {1.4, 14, 10},
               // No fraction of 32-bit words holds these: the square pixel, never an overflowing conversion.
               {1e300, 1, 1},    {-1e300, 1, 1},      {std::nan(""), 1, 1}, {1e9 + 0.5, 1000000001, 1}};
  for (const Case& c : cases) {
    auto [num, den] = AspectToFraction(c.aspect);
    EXPECT_EQ(num, c.num) << c.aspect;
    EXPECT_EQ(den, c.den) << c.aspect;
  }
}

TEST(FitRaster, Table) {
  // w, h, a and r describe the file's raster, and current is the one it is fitted to. There is no
  // outW because the width must come through unchanged. The aspect result depends on both sides:
  // 0.9 at 720x486 becomes 12/10 when current has that size at 12/10, but stays 9/10 when current
  // is 720x400 at 1067/1000.
  struct Case {
    const char* name;
    int32_t w, h;
    double a;
    float r;
    SceneRaster current;
    int32_t outH, num, den;
    float outRate;
  } cases[] = {
      {"SD onto HD", 720, 576, 1.067, 25.0f, Raster(1920, 1080, 1, 1, 25.0f), 576, 1422, 1000, 25.0f},
      {"same size 0.9 on 1.2", 720, 486, 0.9, 29.97f, Raster(720, 486, 12, 10, 29.97f), 486, 12, 10, 29.97f},
      {"HD onto SD 0.9", 1920, 1080, 1.0, 29.97f, Raster(720, 486, 9, 10, 29.97f), 1080, 75, 100, 29.97f},
      {"same size matching", 720, 486, 0.9, 29.97f, Raster(720, 486, 9, 10, 29.97f), 486, 9, 10, 29.97f},
      {"same size 1.4 on 1.422", 720, 576, 1.4, 25.0f, Raster(720, 576, 1422, 1000, 25.0f), 576, 14, 10, 25.0f},
      {"same size HD 1.2", 1280, 720, 1.2, 25.0f, Raster(1280, 720, 1, 1, 25.0f), 720, 9, 10, 25.0f},
      {"same size SD 1.067", 720, 576, 1.067, 25.0f, Raster(720, 576, 12, 10, 25.0f), 576, 1422, 1000, 25.0f},
      {"720 onto 1080", 1280, 720, 1.0, 25.0f, Raster(1920, 1080, 1, 1, 25.0f), 720, 1, 1, 25.0f},
      {"other width keeps file", 640, 480, 1.0, 30.0f, Raster(720, 400, 9, 10, 25.0f), 480, 1, 1, 30.0f},
      {"same width 0.9 on 1.067", 720, 486, 0.9, 29.97f, Raster(720, 400, 1067, 1000, 29.97f), 486, 9, 10,
       29.97f},
      {"same width 1.2 on 1.422", 720, 486, 1.2, 29.97f, Raster(720, 400, 1422, 1000, 29.97f), 486, 12, 10,
       29.97f},
      {"same width 1.4 on 1.2", 720, 486, 1.4, 29.97f, Raster(720, 400, 12, 10, 29.97f), 486, 1422, 1000,
       29.97f},
  };
  for (const Case& c : cases) {
    FittedRaster fit = FitRaster(c.w, c.h, c.a, c.r, c.current);
    EXPECT_EQ(fit.raster.width, c.w) << c.name;
    EXPECT_EQ(fit.raster.height, c.outH) << c.name;
    EXPECT_EQ(fit.raster.aspectNum, c.num) << c.name;
    EXPECT_EQ(fit.raster.aspectDen, c.den) << c.name;
    EXPECT_FLOAT_EQ(fit.raster.frameRate, c.outRate) << c.name;
    EXPECT_EQ(fit.raster.word1, 0) << c.name;
    EXPECT_EQ(fit.raster.word2, 0) << c.name;
  }
}

// The factor is the current rate divided by the file's rate, here 29.97 / 25 = 1.1988. Equal rates
// give 0 and not 1, so a caller must test for 0 before multiplying by it.
TEST(FitRaster, DifferentRateGivesFactor) {
  FittedRaster fit = FitRaster(720, 486, 0.9, 25.0f, Raster(720, 486, 9, 10, 29.97f));
  EXPECT_FLOAT_EQ(fit.rateFactor, 29.97f / 25.0f);
  EXPECT_EQ(FitRaster(720, 486, 0.9, 25.0f, Raster(720, 486, 9, 10, 25.0f)).rateFactor, 0.0f);
}

// A host whose scene record is a marker int32 and whose sub-records are single int32s, so byte-built
// files show exactly which parts were read.
class FakeHost : public IMessageArchiveHost {
public:
  // When false, reading even a minimal version 6 file must fail with the generic cause.
  bool graph = true;
  bool autoConv = false;
  // Also the raster expected for a version 6 file, which holds no size, aspect or rate of its own.
  SceneRaster current = Raster(1920, 1080, 1, 1, 25.0f);
  SceneRaster sceneRaster;
  int32_t sceneMarker = 0;
  // Starts at -1, which no test file uses as a valid version, so a scene record that was skipped
  // can be told apart.
  int32_t sceneVersion = -1;
  int32_t customReads = 0;
  bool customOlder = false;
  int32_t backgroundValue = 0;
  bool defaultNodes = false;

  bool HasSceneGraph() const override { return graph; }
  // Notes the version on both store and load, so a test can check which one MessageArchive handed
  // down.
  void SerializeSceneRecord(Archive& ar, int32_t version) override {
    sceneVersion = version;
    if (ar.IsStoring()) {
      ar << LONG(sceneMarker);
    } else {
      LONG v = 0;
      ar >> v;
      sceneMarker = v;
    }
  }
  void ResetToDefaultNodes() override { defaultNodes = true; }
  // Leaves kind alone, so a kind that survives the round trip was carried by MessageArchive
  // itself.
  void SerializeBackgroundObject(Archive& ar, int32_t& /*kind*/) override {
    if (ar.IsStoring()) {
      ar << LONG(backgroundValue);
    } else {
      LONG v = 0;
      ar >> v;
      backgroundValue = v;
    }
  }
  // The value read is dropped. What matters is that its four bytes are consumed, which keeps the
  // following scene marker aligned, and that the call is counted.
  void SerializeCustomObjects(Archive& ar, bool olderLayout) override {
    customOlder = olderLayout;
    if (ar.IsStoring()) {
      ar << LONG(0x55);
    } else {
      LONG v = 0;
      ar >> v;
      ++customReads;
    }
  }
  // Fills in what a version 7 file lacks, since it stores only width and height: 486 lines give
  // 0.9 and 29.97, any other height 1.067 and 25.
  void PresetResolution(int32_t, int32_t height, double& aspect, float& rate) const override {
    aspect = height == 486 ? 0.9 : 1.067;
    rate = height == 486 ? 29.97f : 25.0f;
  }
  SceneRaster CurrentRaster() const override { return current; }
  bool AutoStandardsConversion() const override { return autoConv; }
  void SetSceneRaster(const SceneRaster& r) override { sceneRaster = r; }
};

// Builds a file by hand, field by field. Each call returns the same object, so the chain reads in
// file order.
class Bytes {
public:
  Bytes& I32(int32_t v) { return Put(&v, 4); }
  Bytes& I16(int16_t v) { return Put(&v, 2); }
  Bytes& F64(double v) { return Put(&v, 8); }
  Bytes& F32(float v) { return Put(&v, 4); }
  Bytes& Str(const std::string& s) {
    uint8_t n = uint8_t(s.size());
    Put(&n, 1);
    return Put(s.data(), s.size());
  }
  std::vector<uint8_t> data;

private:
  // Appends the value's bytes as they lie in memory, with no padding between fields, so an I16
  // followed by an I32 takes exactly six bytes.
  Bytes& Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
};

// left is written only if Read returns. When it throws, the exception passes through and left
// keeps the caller's value, which is why the tests that check it start it at 1 and not 0.
void ReadBytes(const std::vector<uint8_t>& bytes, DocumentRecord& record, FakeHost& host, uint64_t* left) {
  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  MessageArchive::Read(ar, record, host);
  *left = ar.Remaining();
}

TEST(MessageArchive, WriteThenReadBack) {
  FakeHost host;
  host.sceneMarker = 1234;
  host.backgroundValue = 77;
  DocumentRecord out;
  out.lastFrame = 300;
  out.width = 1920;
  out.height = 1080;
  out.aspect = 1.0;
  out.frameRate = 25.0f;
  out.currentNodeId = 5;
  out.counters = {1, 2, 3, 4, 5, 6, 7};
  out.hasBackground = true;
  out.backgroundKind = 2;
  out.versionText = "1.0 (42)";
  out.preloadFrame = 12;

  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    MessageArchive::Write(ar, out, host);
    // Pushes buffered bytes into the stream before its contents are taken below.
    ar.Flush();
  }
  // A second host and record, so the values checked can't be left over from the writing side.
  FakeHost reader;
  DocumentRecord in;
  uint64_t left = 1;
  ReadBytes(stream.Bytes(), in, reader, &left);
  EXPECT_EQ(left, 0u);
  // The test sets no version on the record it writes; 17 is what the store pass puts in the file.
  EXPECT_EQ(in.version, 17);
  EXPECT_EQ(in.lastFrame, 300);
  EXPECT_EQ(in.width, 1920);
  EXPECT_EQ(in.height, 1080);
  EXPECT_EQ(in.aspect, 1.0);
  EXPECT_EQ(in.frameRate, 25.0f);
  EXPECT_EQ(in.currentNodeId, 5);
  EXPECT_EQ(in.counters, out.counters);
  EXPECT_TRUE(in.hasBackground);
  EXPECT_EQ(in.backgroundKind, 2);
  EXPECT_EQ(reader.backgroundValue, 77);
  EXPECT_EQ(reader.customReads, 1);
  EXPECT_FALSE(reader.customOlder);
  EXPECT_EQ(reader.sceneMarker, 1234);
  EXPECT_EQ(reader.sceneVersion, 17);
  EXPECT_EQ(in.versionText, "1.0 (42)");
  EXPECT_EQ(in.preloadFrame, 12);
  EXPECT_TRUE(in.hasTrailer);
  EXPECT_EQ(reader.sceneRaster.aspectNum, 1);
  EXPECT_EQ(reader.sceneRaster.height, 1080);
}

// Kind 2 is stored, while kinds 4 and 0 are written as absent even with hasBackground set. The
// flag wins the other way too: kind 2 without it is absent.
TEST(MessageArchive, BackgroundPresentOnlyForStoredKinds) {
  struct Case {
    bool has;
    int32_t kind;
    int32_t present;
  } cases[] = {{true, 2, 1}, {true, 4, 0}, {true, 0, 0}, {false, 2, 0}};
  for (const Case& c : cases) {
    FakeHost host;
    DocumentRecord rec;
    rec.hasBackground = c.has;
    rec.backgroundKind = c.kind;
    MemoryStream stream;
    {
      Archive ar(stream, Archive::store);
      EXPECT_EQ(MessageArchive::SerializeBackground(ar, rec, host), c.present == 1);
      ar.Flush();
    }
    // Neither 0 nor 1, so it can't be mistaken for a flag that was read.
    int32_t present = -1;
    std::memcpy(&present, stream.Bytes().data(), 4);
    EXPECT_EQ(present, c.present) << c.kind;
    // An absent background is just the four-byte flag. A stored one is 16 bytes, four of which are
    // the fake host's value.
    EXPECT_EQ(stream.Bytes().size(), c.present ? 16u : 4u);
  }
}

TEST(MessageArchive, NewerVersionIsBadSchemaAndRestoresDefaultNodes) {
  FakeHost host;
  DocumentRecord rec;
  Bytes b;
  // 18 is one above the version that Write stores, the smallest that must be refused.
  b.I32(18).I32(0).I32(0);
  try {
    uint64_t left = 0;
    ReadBytes(b.data, rec, host, &left);
    FAIL() << "no exception";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::badSchema);
    // Fixes the numeric value as well as the name, so reordering the enum breaks this test.
    EXPECT_EQ(int(e.m_cause), 7);
  }
  // The refusal must still leave the scene with its default nodes, so the reset has to happen
  // before the exception leaves Read.
  EXPECT_TRUE(host.defaultNodes);
}

TEST(MessageArchive, ErrorsTable) {
  struct Case {
    const char* name;
    bool graph;
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
  };
  Bytes negative;
  negative.I32(-1).I32(0);
  Bytes truncated;
  // Ends after the width, so reading the height runs off the end.
  truncated.I32(17).I32(0).I32(720);
  Bytes badBackground;
  badBackground.I32(13).I32(0).I32(720).I32(486).F64(0.9).F32(29.97f).I32(-1);
  // The seven counters must be there, or the 9 below would be consumed as counter data and never
  // reach the background flag, which may be only 0 or 1.
  for (int i = 0; i < 7; ++i) badBackground.I16(0);
  badBackground.I32(9);
  // The bytes stop right after the node id. A bad raster must therefore be rejected before the
  // counters are read, since otherwise the cause would be endOfFile and not badFormat. The vector
  // is returned by value, so it outlives the temporary builder.
  auto raster = [](int32_t width, int32_t height, double aspect, float rate) {
    return Bytes().I32(13).I32(0).I32(width).I32(height).F64(aspect).F32(rate).I32(-1).data;
  };
  const Case cases[] = {
      {"no graph", false, Bytes().I32(6).I32(0).data, ArchiveException::generic},
      {"aspect 1e300", true, raster(720, 486, 1e300, 29.97f), ArchiveException::badFormat},
      {"aspect not a number", true, raster(720, 486, std::nan(""), 29.97f), ArchiveException::badFormat},
      {"negative aspect", true, raster(720, 486, -0.9, 29.97f), ArchiveException::badFormat},
      {"rate not a number", true, raster(720, 486, 0.9, std::nanf("")), ArchiveException::badFormat},
      {"negative width", true, raster(-720, 486, 0.9, 29.97f), ArchiveException::badFormat},
      {"height past any raster", true, raster(720, 1 << 30, 0.9, 29.97f), ArchiveException::badFormat},
      {"negative version", true, negative.data, ArchiveException::badFormat},
      {"truncated header", true, truncated.data, ArchiveException::endOfFile},
      {"bad background flag", true, badBackground.data, ArchiveException::badFormat},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.graph = c.graph;
    DocumentRecord rec;
    try {
      uint64_t left = 0;
      ReadBytes(c.bytes, rec, host, &left);
      // Records the failure without returning, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name;
    }
  }
}

TEST(MessageArchive, OlderVersionsTable) {
  struct Case {
    int32_t version;
    std::vector<uint8_t> bytes;
    int32_t width, height;
    int32_t num, den;
    float rate;
    int32_t currentNode;
    std::array<int16_t, 7> counters;
    int32_t customReads;
    bool customOlder;
    bool trailer;
  };
  // Preset into the record before each read. A counter still at -9 afterwards was not in the file,
  // as with the last two in version 11.
  const std::array<int16_t, 7> keep = {-9, -9, -9, -9, -9, -9, -9};

  Bytes v6;
  // 606 is the scene marker in every file here. It comes last, so it reads back correctly only if
  // all earlier fields had the right size.
  v6.I32(6).I32(606);
  Bytes v7;
  v7.I32(7).I32(720).I32(486).I32(606);
  Bytes v9;
  // Version 9 carries its own aspect and rate. With conversion off, 1.067 stays 1067/1000 and is
  // not fitted to the host's raster.
  v9.I32(9).I32(100).I32(720).I32(576).F64(1.067).F32(25.0f).I32(606);
  Bytes v11;
  // Version 11 adds the current node id and five counters, against seven from the header13 layout.
  v11.I32(11).I32(100).I32(720).I32(486).F64(0.9).F32(29.97f).I32(3);
  for (int16_t i = 1; i <= 5; ++i) v11.I16(i);
  v11.I32(606);
  auto header13 = [](Bytes& b, int32_t version) {
    b.I32(version).I32(100).I32(1920).I32(1080).F64(1.0).F32(25.0f).I32(4);
    for (int16_t i = 1; i <= 7; ++i) b.I16(i);
    b.I32(0);       // no background
    b.I32(0x55);    // custom objects
    b.I32(606);     // scene record
  };
  // Versions 14 and 15 have identical bytes apart from the version number. Only the older-layout
  // flag passed for the custom objects differs: true for 14, false for 15.
  Bytes v14;
  header13(v14, 14);
  Bytes v15;
  header13(v15, 15);

  const Case cases[] = {
      {6, v6.data, 1920, 1080, 1, 1, 25.0f, -1, keep, 0, false, false},
      {7, v7.data, 720, 486, 9, 10, 29.97f, -1, keep, 0, false, false},
      {9, v9.data, 720, 576, 1067, 1000, 25.0f, -1, keep, 0, false, false},
      {11, v11.data, 720, 486, 9, 10, 29.97f, 3, {1, 2, 3, 4, 5, -9, -9}, 0, false, false},
      {14, v14.data, 1920, 1080, 1, 1, 25.0f, 4, {1, 2, 3, 4, 5, 6, 7}, 1, true, false},
      {15, v15.data, 1920, 1080, 1, 1, 25.0f, 4, {1, 2, 3, 4, 5, 6, 7}, 1, false, false},
  };
  for (const Case& c : cases) {
    FakeHost host;
    DocumentRecord rec;
    rec.counters = keep;
    rec.preloadFrame = 33;
    uint64_t left = 1;
    ReadBytes(c.bytes, rec, host, &left);
    // Nothing may remain, so a field skipped at the end of a layout is caught too.
    EXPECT_EQ(left, 0u) << c.version;
    EXPECT_EQ(rec.version, c.version);
    EXPECT_EQ(host.sceneMarker, 606) << c.version;
    EXPECT_EQ(host.sceneVersion, c.version);
    EXPECT_EQ(host.sceneRaster.width, c.width) << c.version;
    EXPECT_EQ(host.sceneRaster.height, c.height) << c.version;
    EXPECT_EQ(host.sceneRaster.aspectNum, c.num) << c.version;
    EXPECT_EQ(host.sceneRaster.aspectDen, c.den) << c.version;
    EXPECT_FLOAT_EQ(host.sceneRaster.frameRate, c.rate) << c.version;
    EXPECT_EQ(rec.currentNodeId, c.currentNode) << c.version;
    EXPECT_EQ(rec.counters, c.counters) << c.version;
    EXPECT_EQ(host.customReads, c.customReads) << c.version;
    EXPECT_EQ(host.customOlder, c.customOlder) << c.version;
    EXPECT_EQ(rec.hasTrailer, c.trailer) << c.version;
    EXPECT_EQ(rec.preloadFrame, 33) << c.version;  // no trailer: stays
    // Stays 0 even where the rates differ, as in version 7 with 29.97 against the host's 25,
    // because automatic conversion is off.
    EXPECT_EQ(rec.rateFactor, 0.0f) << c.version;
  }
}

TEST(MessageArchive, AutoConversionFitsAndRemembersRate) {
  FakeHost host;
  host.autoConv = true;
  // Same size as the file but another aspect and rate, so both get replaced: 0.9 becomes 12/10 and
  // 25 becomes 29.97.
  host.current = Raster(720, 486, 12, 10, 29.97f);
  Bytes b;
  b.I32(9).I32(0).I32(720).I32(486).F64(0.9).F32(25.0f).I32(1);
  DocumentRecord rec;
  uint64_t left = 1;
  ReadBytes(b.data, rec, host, &left);
  EXPECT_EQ(host.sceneRaster.aspectNum, 12);
  EXPECT_EQ(host.sceneRaster.aspectDen, 10);
  EXPECT_FLOAT_EQ(host.sceneRaster.frameRate, 29.97f);
  // The file's own rate is gone from the scene raster by now; the factor of 1.1988 is what still
  // relates the two.
  EXPECT_FLOAT_EQ(rec.rateFactor, 29.97f / 25.0f);
}

}  // namespace
}  // namespace kesto
