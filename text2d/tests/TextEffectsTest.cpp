/*
 * Checks text effects from their stored form to the key frames they produce. A record converts to
 * and from 152 fixed bytes, and a file holds a version, a record size and then the In and Out
 * records. The applicator works on pointers to the two records: a pass is begun, then characters
 * are handed over one by one in text order, and the applicator keeps running delays and positions
 * between those calls. Where an Out effect depends on the In effect, a measuring pass over the
 * same characters comes before the one that sets the final keys.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "text2d/AdvncdTextFX.h"

namespace kesto {
namespace {

using testing::CauseOf;
using testing::Load;
using testing::Store;

// ---- the record ----

TEST(TextEffectRecordLayout, FieldsSitAtTheirOffsets) {
  // These offsets are the file format, since the same bytes go into the file. Moving a field would
  // make existing files read wrongly even if the round trip at the end still passed.
  TextEffectRecord r;
  r.SetName("Fly");
  r.valid = 1;
  r.direction = 2;
  r.offset = 50;
  r.kernRate = 10;
  r.rotationAxis = 1;
  r.duration = 30;
  r.use = -1;
  r.scale = 2.5;
  r.offsetByRow = 1;
  const auto b = r.ToBytes();
  auto at = [&](size_t o) {
    int32_t v;
    // Copying the bytes avoids reading an integer through a pointer into a byte array, which would
    // break the aliasing rules.
    std::memcpy(&v, b.data() + o, 4);
    return v;
  };
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "Fly");
  EXPECT_EQ(at(52), 1);
  EXPECT_EQ(at(56), 2);
  EXPECT_EQ(at(60), 50);
  EXPECT_EQ(at(76), 10);
  EXPECT_EQ(at(88), 1);
  EXPECT_EQ(at(100), 30);
  EXPECT_EQ(at(104), 2);  // apply to all by default
  EXPECT_EQ(at(108), -1);
  double scale;
  std::memcpy(&scale, b.data() + 120, 8);
  EXPECT_EQ(scale, 2.5);
  EXPECT_EQ(at(144), 1);
  EXPECT_EQ(TextEffectRecord::FromBytes(b).ToBytes(), b);
}

TEST(TextEffectRecordLayout, NamesAreAlwaysTerminated) {
  TextEffectRecord::Bytes b{};
  // The name takes the bytes before offset 52, here filled to the last one. Reading has to put a
  // zero at byte 51, which leaves 51 characters; SetName cuts a name of 80 to the same length.
  std::memset(b.data(), 'x', TextEffectRecord::kNameBytes);  // no terminator in the field
  const TextEffectRecord r = TextEffectRecord::FromBytes(b);
  EXPECT_EQ(r.GetName(), std::string(51, 'x'));
  EXPECT_EQ(r.ToBytes()[51], 0);

  TextEffectRecord named;
  named.SetName(std::string(80, 'y'));
  EXPECT_EQ(named.GetName().size(), 51u);
}

// Two records count as the same effect when they would look alike in motion, so name, delays,
// duration, scope, use and row offset may differ. Direction, blur, scale and the valid flag may
// not.
TEST(TextEffectRecordLayout, SameEffectIgnoresNameTimingAndScope) {
  TextEffectRecord a;
  a.valid = 1;
  a.direction = 1;
  a.offset = 50;
  struct Case {
    const char* what;
    void (*change)(TextEffectRecord&);
    bool same;
  };
  const Case cases[] = {
      {"name", [](TextEffectRecord& r) { r.SetName("other"); }, true},
      {"delays", [](TextEffectRecord& r) { r.characterDelay = 3; r.rowDelay = 4; }, true},
      {"duration", [](TextEffectRecord& r) { r.duration = 99; }, true},
      {"scope and use", [](TextEffectRecord& r) { r.applyTo = 0; r.use = 1; r.offsetByRow = 1; }, true},
      {"direction", [](TextEffectRecord& r) { r.direction = 2; }, false},
      {"blur", [](TextEffectRecord& r) { r.blurHeight = 2; }, false},
      {"scale", [](TextEffectRecord& r) { r.scale = 1.5; }, false},
      {"valid", [](TextEffectRecord& r) { r.valid = 0; }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps the changes from adding up, so a failure points to one group of
    // fields.
    TextEffectRecord b = a;
    c.change(b);
    EXPECT_EQ(a.IsSameEffect(b), c.same) << c.what;
  }
}

// ---- the ".tfx" file ----

TextEffectRecord Sample(int32_t seed) {
  TextEffectRecord r;
  r.SetName("Effect " + std::to_string(seed));
  r.valid = 1;
  r.direction = seed % 5;
  r.offset = 10 * seed;
  r.fadeRate = seed;
  r.duration = 20 + seed;
  r.scale = 0.5 * seed;
  return r;
}

// Writes the header as given, without matching it to the body, so that tests can build files whose
// version or size is wrong.
std::vector<uint8_t> FileBytes(int32_t version, int32_t size, const std::vector<uint8_t>& body) {
  return Store([&](Archive& ar) {
    ar << LONG(version) << LONG(size);
    ar.Write(body.data(), body.size());
  });
}

TEST(TextEffectFileFormat, WritesThreeHundredTwelveBytes) {
  const TextEffectRecord in = Sample(3), out = Sample(4);
  const auto bytes = Store([&](Archive& ar) { TextEffectFile::Write(ar, in, out); });
  // Two integers of 4 bytes and two records of 152 make 8 + 304 = 312.
  ASSERT_EQ(bytes.size(), 312u);
  int32_t version, size;
  std::memcpy(&version, bytes.data(), 4);
  std::memcpy(&size, bytes.data() + 4, 4);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(size, 152);
  TextEffectRecord a, b;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { TextEffectFile::Read(ar, a, b); }), 0u);
  EXPECT_EQ(a.ToBytes(), in.ToBytes());
  EXPECT_EQ(b.ToBytes(), out.ToBytes());
}

// A body of 303 bytes is one short of two records, and three bytes do not even fill the header.
// The size 0x7FFFFFFF would overflow 32 bits when doubled, so it has to be refused before such
// arithmetic is relied on. The reader reports one cause for them all.
TEST(TextEffectFileFormat, RefusesNewerVersionsAndShortFiles) {
  const std::vector<uint8_t> body(304, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"version 2", FileBytes(2, 152, body)},
      {"short body", FileBytes(1, 152, std::vector<uint8_t>(303, 0))},
      {"no header", std::vector<uint8_t>{1, 0, 0}},
      {"negative size", FileBytes(1, -4, body)},
      {"size past the end", FileBytes(1, 0x7FFFFFFF, body)},
  };
  for (const Case& c : cases) {
    TextEffectRecord a, b;
    EXPECT_EQ(CauseOf(c.bytes, [&](Archive& ar) { TextEffectFile::Read(ar, a, b); }), ArchiveException::badSchema)
        << c.what;
  }
}

TEST(TextEffectFileFormat, SmallerRecordFillsOnlyItsStartAndLeavesDefaults) {
  const auto in = Sample(7).ToBytes(), out = Sample(8).ToBytes();
  // The stated size of 100 covers both records, so the second one starts at byte 100 of the body
  // and not at 152.
  std::vector<uint8_t> body(in.begin(), in.begin() + 100);
  body.insert(body.end(), out.begin(), out.begin() + 100);
  // Records that held something else before: none of it may survive the read.
  TextEffectRecord a = Sample(1), b = Sample(2);
  a.scale = b.scale = 9.0;
  a.offsetByRow = b.offsetByRow = 1;
  a.applyTo = b.applyTo = 0;
  EXPECT_EQ(Load(FileBytes(1, 100, body), [&](Archive& ar) { TextEffectFile::Read(ar, a, b); }), 0u);
  const auto ra = a.ToBytes(), rb = b.ToBytes();
  EXPECT_TRUE(std::equal(ra.begin(), ra.begin() + 100, in.begin()));
  EXPECT_TRUE(std::equal(rb.begin(), rb.begin() + 100, out.begin()));
  // Sample(1) had duration 21 before the read. Getting 0 shows that the record is reset to its
  // defaults before the bytes from the file are laid over it.
  EXPECT_EQ(a.duration, 0);  // offset 100 was not in the file
  EXPECT_EQ(a.applyTo, 2);
  EXPECT_EQ(a.scale, 1.0);
  EXPECT_EQ(b.offsetByRow, 0);
}

TEST(TextEffectFileFormat, LargerRecordSkipsItsTail) {
  const auto in = Sample(5).ToBytes(), out = Sample(6).ToBytes();
  std::vector<uint8_t> body(in.begin(), in.end());
  // The 8 filler bytes follow each record, since 160 is 8 more than 152. Skipping them only at the
  // end would start the Out record inside the filler.
  body.insert(body.end(), 8, 0xEE);
  body.insert(body.end(), out.begin(), out.end());
  body.insert(body.end(), 8, 0xEE);
  TextEffectRecord a, b;
  EXPECT_EQ(Load(FileBytes(1, 160, body), [&](Archive& ar) { TextEffectFile::Read(ar, a, b); }), 0u);
  EXPECT_EQ(a.ToBytes(), in);
  EXPECT_EQ(b.ToBytes(), out);
}

class TextEffectFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep runs in parallel from sharing a folder.
    dir = std::filesystem::temp_directory_path() /
          ("kesto_tfx_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    SetPrompt(&prompt);
    // The last used folder is remembered outside the test object, so it is forgotten both before
    // and after a test; otherwise the result would depend on which test ran earlier.
    TextEffectFile::ForgetFolder();
  }
  void TearDown() override {
    SetPrompt(nullptr);
    TextEffectFile::ForgetFolder();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  ScriptedPrompt prompt;
};

TEST_F(TextEffectFiles, SaveAndRecallThroughTheApplicator) {
  TextEffectRecord in = Sample(2), out = Sample(3);
  const std::string path = (dir / "wipe.tfx").string();
  EXPECT_TRUE(CAdvncdTextFX(&in, &out).SerializeFile(path, false));
  EXPECT_EQ(std::filesystem::file_size(path), 312u);
  // The argument is the fallback for when no folder is remembered. After a successful save the
  // folder of that file is returned in its place.
  EXPECT_EQ(TextEffectFile::Folder("/effects"), dir.string());

  TextEffectRecord a, b;
  EXPECT_TRUE(CAdvncdTextFX(&a, &b).SerializeFile(path, true));
  EXPECT_EQ(a.ToBytes(), in.ToBytes());
  EXPECT_EQ(b.ToBytes(), out.ToBytes());
  EXPECT_TRUE(prompt.Asked().empty());
}

// A missing record or an empty path is turned down without a message, whereas a file that cannot
// be opened or read is shown to the user. No failure changes the remembered folder, so the
// fallback comes back at the end.
TEST_F(TextEffectFiles, FailuresAnswerFalse) {
  TextEffectRecord a, b;
  EXPECT_FALSE(CAdvncdTextFX(&a, nullptr).SerializeFile((dir / "x.tfx").string(), false));
  EXPECT_FALSE(CAdvncdTextFX(&a, &b).SerializeFile("", false));
  EXPECT_TRUE(prompt.Asked().empty());

  EXPECT_FALSE(CAdvncdTextFX(&a, &b).SerializeFile((dir / "missing.tfx").string(), true));
  const std::string v2 = (dir / "v2.tfx").string();
  const auto bytes = FileBytes(2, 152, std::vector<uint8_t>(304, 0));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(v2, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  EXPECT_FALSE(CAdvncdTextFX(&a, &b).SerializeFile(v2, true));
  EXPECT_EQ(prompt.Asked().size(), 2u);  // each failure was shown
  EXPECT_EQ(TextEffectFile::Folder("/effects"), "/effects");
}

// ---- key frames ----

// A character node spanning frames [in, in + frames - 1].
struct CharNode {
  explicit CharNode(int32_t in = 0, int32_t frames = 151) : node(new CNode(new CPrimitive(), nullptr, true)) {
    // This reference keeps the node alive for the test and is paired with the Release in the
    // destructor.
    node->AddRef();
    node->GetActiveAnimation()->SetDuration(frames);
    node->SetInFrame(in, false);
  }
  ~CharNode() { CNode::Release(node); }
  // Asks for a key set exactly on the frame, not for a value between keys. A missing key fails the
  // test by itself, and the odd start value makes the caller's comparison fail too.
  double KeyAt(int32_t param, int32_t frame) const {
    double v = -12345;
    EXPECT_TRUE(node->GetKeyAt(param, frame, &v, nullptr)) << AnimParamName(param) << " @" << frame;
    return v;
  }
  bool HasKey(int32_t param, int32_t frame) const { return node->GetKeyAt(param, frame, nullptr, nullptr); }
  CNode* node;
};

// Leaves the remaining fields at their defaults, so a test switches on just the part of the effect
// it is about.
TextEffectRecord Effect(int32_t direction, int32_t duration) {
  TextEffectRecord r;
  r.valid = 1;
  r.direction = direction;
  r.duration = duration;
  return r;
}

TEST(TextEffectKeys, InactiveRecordsLeaveTracksAlone) {
  TextEffectRecord in = Effect(1, 20);
  in.valid = 0;
  in.offset = 50;
  in.fadeRate = 50;
  CharNode c;
  // A key that was there beforehand shows that an inactive effect neither replaces nor clears a
  // track, and the missing transparency key that it adds none.
  c.node->SetKey(XPosition, 10, 7.0, ModeLinear, true);
  CAdvncdTextFX fx(&in, nullptr);
  fx.BeginPass(false);
  EXPECT_FALSE(fx.ApplyToElement(c.node, nullptr, false));
  EXPECT_EQ(c.KeyAt(XPosition, 10), 7.0);
  EXPECT_FALSE(c.HasKey(Transparency, 0));
}

// A kern rate of 10 spreads neighbours by 1 unit, counted from the anchor character. With five
// characters the centre is index 2, so index 0 starts at -2 and index 4 at 2; left anchoring
// counts from index 0 and right anchoring from index 4.
TEST(TextEffectKeys, KernSpreadsAroundTheAnchor) {
  struct Case {
    int32_t anchor;
    std::vector<double> x;
  };
  const Case cases[] = {
      {TextEffectRecord::kAnchorCentre, {-2, -1, 0, 1, 2}},
      {TextEffectRecord::kAnchorLeft, {0, 1, 2, 3, 4}},
      {TextEffectRecord::kAnchorRight, {-4, -3, -2, -1, 0}},
  };
  for (const Case& c : cases) {
    TextEffectRecord in = Effect(TextEffectRecord::kStatic, 20);
    in.kernRate = 10;
    in.anchor = c.anchor;
    CAdvncdTextFX fx(&in, nullptr);
    fx.BeginPass(false);
    // The row length has to be known before the first character, because centre and right
    // anchoring count from it. The applicator then advances its own index with each character, so
    // one object serves the whole row.
    fx.SetRowElementCount(5);
    for (int i = 0; i < 5; ++i) {
      CharNode ch;
      fx.ApplyToElement(ch.node, nullptr, false);
      EXPECT_DOUBLE_EQ(ch.KeyAt(XPosition, 0), c.x[i]) << "anchor " << c.anchor << " char " << i;
      EXPECT_EQ(ch.KeyAt(XPosition, 20), 0.0);
    }
  }
}

// An offset of 50 moves by 5 units. The In effect ends at the resting place and the Out effect
// leaves it in the same direction, so left to right runs from -5 to 0 and later from 0 to 5.
TEST(TextEffectKeys, DirectionsMoveInAndOut) {
  struct Case {
    int32_t direction;
    int32_t param;
    double inStart, outEnd;
  };
  const Case cases[] = {
      {TextEffectRecord::kLeftToRight, XPosition, -5, 5},
      {TextEffectRecord::kRightToLeft, XPosition, 5, -5},
      {TextEffectRecord::kTopToBottom, YPosition, 5, -5},
      {TextEffectRecord::kBottomToTop, YPosition, -5, 5},
  };
  for (const Case& c : cases) {
    TextEffectRecord in = Effect(c.direction, 20), out = Effect(c.direction, 20);
    in.offset = out.offset = 50;
    CharNode ch(0, 100);
    CAdvncdTextFX fx(&in, &out);
    fx.BeginPass(true);
    fx.ApplyToElement(ch.node, nullptr, false);
    fx.BeginPass(false);
    fx.ApplyToElement(ch.node, nullptr, false);
    EXPECT_EQ(ch.KeyAt(c.param, 0), c.inStart) << c.direction;
    EXPECT_EQ(ch.KeyAt(c.param, 20), 0.0) << c.direction;
    // The Out effect ends on the character's last frame, 20 frames after it starts.
    EXPECT_EQ(fx.GetOutStart(), 79);
    EXPECT_EQ(ch.KeyAt(c.param, 79), 0.0) << c.direction;
    EXPECT_EQ(ch.KeyAt(c.param, 99), c.outEnd) << c.direction;
  }
}

// Half of a duration of 30 is 15 frames. The character delay of 4 moves the start along 10, 14 and
// 18, so the fades end at 25, 29 and 33.
TEST(TextEffectKeys, FadeCompletesAfterItsShareOfTheDuration) {
  TextEffectRecord in = Effect(TextEffectRecord::kStatic, 30);
  in.fadeRate = 50;
  in.characterDelay = 4;
  CAdvncdTextFX fx(&in, nullptr);
  fx.BeginPass(false);
  for (int i = 0; i < 3; ++i) {
    CharNode ch(10);
    fx.ApplyToElement(ch.node, nullptr, false);
    const int32_t start = 10 + 4 * i;  // the running start
    EXPECT_EQ(ch.KeyAt(Transparency, start), 100.0) << i;
    EXPECT_EQ(ch.KeyAt(Transparency, start + 15), 0.0) << i;
    EXPECT_EQ(ch.KeyAt(Transparency, 10), 100.0) << i;  // hidden from its first frame
    double mid = -1;
    // Reads the evaluated track and not the stored key, so it also shows that the key takes effect
    // at that frame.
    ASSERT_TRUE(ch.node->GetParamValue(Transparency, &mid, start + 15, 0));
    EXPECT_EQ(mid, 0.0);
  }
}

TEST(TextEffectKeys, RowDelaysAccumulate) {
  TextEffectRecord in = Effect(TextEffectRecord::kLeftToRight, 30);
  in.offset = 50;
  in.rowDelay = 10;
  for (bool byRow : {false, true}) {
    in.offsetByRow = byRow;
    CAdvncdTextFX fx(&in, nullptr);
    fx.BeginPass(false);
    std::vector<int32_t> starts, ends;
    for (int row = 0; row < 3; ++row) {
      CharNode ch;
      fx.ApplyToElement(ch.node, nullptr, row > 0);
      for (int32_t f = 0; f < 151; ++f)
        if (ch.HasKey(XPosition, f) && ch.KeyAt(XPosition, f) == -5.0) starts.push_back(f);
      for (int32_t f = 1; f < 151; ++f)
        if (ch.HasKey(XPosition, f) && ch.KeyAt(XPosition, f) == 0.0) ends.push_back(f);
    }
    // Each row's running start moves by the accumulated delay (10, then 20); frame 0 also holds the
    // start value of a delayed character.
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 0, 10, 0, 20})) << byRow;
    // Without the row offset the rows arrive together at frame 30, so the third row, starting at
    // 20, has just 10 frames to move. With it the ends shift along with the starts to 30, 40 and
    // 50 and each row keeps its 30 frames.
    const std::vector<int32_t> expectedEnds = byRow ? std::vector<int32_t>{30, 40, 50} : std::vector<int32_t>{30, 30, 30};
    EXPECT_EQ(ends, expectedEnds);
  }
}

TEST(TextEffectKeys, EmptyRowsStillDelay) {
  TextEffectRecord in = Effect(TextEffectRecord::kStatic, 20);
  in.fadeRate = 100;
  in.rowDelay = 5;
  for (bool emptyRow : {false, true}) {
    CAdvncdTextFX fx(&in, nullptr);
    fx.BeginPass(false);
    CharNode first, next;
    fx.ApplyToElement(first.node, nullptr, false);
    // An empty row has no character to hand over, so it has to be reported by this call for its
    // delay to count. The next row then starts at frame 10 and not at 5.
    if (emptyRow) fx.SkipEmptyRow();
    fx.ApplyToElement(next.node, nullptr, true);
    // The next row starts after the accumulated delays: 5, or 5 + 10 past an empty row.
    const int32_t start = emptyRow ? 10 : 5;
    EXPECT_EQ(next.KeyAt(Transparency, start), 100.0) << emptyRow;
    // Checks the start frame of the other case, so that a start written at both frames cannot
    // pass.
    EXPECT_FALSE(next.HasKey(Transparency, emptyRow ? 5 : 10)) << emptyRow;
  }
}

TEST(TextEffectKeys, MeasuringFindsTheLatestInEndForEveryOutStart) {
  TextEffectRecord in = Effect(TextEffectRecord::kStatic, 20), out = Effect(TextEffectRecord::kStatic, 10);
  in.characterDelay = 5;
  in.fadeRate = out.fadeRate = 100;
  CAdvncdTextFX fx(&in, &out);
  // Both passes have to walk the characters in the same order, since the delays build up from call
  // to call.
  auto walk = [&](std::vector<CharNode>& chars) {
    for (CharNode& ch : chars) fx.ApplyToElement(ch.node, nullptr, false);
  };
  // The vector is built at its final size. A copied CharNode would hold the same node without a
  // reference of its own and release it twice.
  std::vector<CharNode> chars(3);
  for (CharNode& ch : chars) ch.node->GetActiveAnimation()->SetDuration(60);
  fx.BeginPass(true);
  walk(chars);
  // The answer is 20, the In duration counted from frame 0. The delay of 5 per character does not
  // push it further.
  EXPECT_EQ(fx.GetOutStart(), 20);
  fx.BeginPass(false);
  walk(chars);
  // Every character leaves after its last frame's Out effect, fading from 49 to 59.
  for (CharNode& ch : chars) {
    EXPECT_EQ(ch.KeyAt(Transparency, 49), 0.0);
    EXPECT_EQ(ch.KeyAt(Transparency, 59), 100.0);
  }
}

// Axis 0, 1 and 2 turn about X, Y and Z, from 90 back to 0. The "to" kind of scaling grows from 1
// to the scale and the "from" kind runs from the scale back to 1. A direction that is not scaled
// holds 1.0 at the start and gets no end key.
TEST(TextEffectKeys, RotationAndScaling) {
  struct Case {
    int32_t axis, scaling;
    int32_t rotParam;
    bool x, y;
    double from, to;
  };
  const Case cases[] = {
      {0, TextEffectRecord::kToVertical, XRotation, false, true, 1.0, 3.0},
      {1, TextEffectRecord::kFromHorizontal, YRotation, true, false, 3.0, 1.0},
      {2, TextEffectRecord::kFromBoth, ZRotation, true, true, 3.0, 1.0},
  };
  for (const Case& c : cases) {
    TextEffectRecord in = Effect(TextEffectRecord::kStatic, 20);
    in.rotation = 90;
    in.rotationAxis = c.axis;
    in.scaling = c.scaling;
    in.scale = 3.0;
    CAdvncdTextFX fx(&in, nullptr);
    fx.BeginPass(false);
    CharNode ch;
    fx.ApplyToElement(ch.node, nullptr, false);
    EXPECT_EQ(ch.KeyAt(c.rotParam, 0), 90.0);
    EXPECT_EQ(ch.KeyAt(c.rotParam, 20), 0.0);
    EXPECT_EQ(ch.KeyAt(YScale, 0), c.y ? c.from : 1.0) << c.scaling;
    EXPECT_EQ(ch.KeyAt(XScale, 0), c.x ? c.from : 1.0) << c.scaling;
    EXPECT_EQ(ch.HasKey(YScale, 20), c.y);
    EXPECT_EQ(ch.HasKey(XScale, 20), c.x);
    // When both directions are scaled, Y stands for the pair.
    const int32_t ended = c.y ? YScale : XScale;
    EXPECT_EQ(ch.KeyAt(ended, 20), c.to) << c.scaling;
  }
}

// The sharp character fades in exactly as its blurred copy fades out, from 100 to 0 against 0 to
// 100. The fade rate is left at its default, so this fade comes from the blur. A width alone is
// enough to ask for a copy, even with height 0.
TEST(TextEffectKeys, BlurredCopyCrossFades) {
  TextEffectRecord in = Effect(TextEffectRecord::kStatic, 20);
  in.blurWidth = 4;
  CAdvncdTextFX fx(&in, nullptr);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(fx.GetBlurSize(w, h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 0);
  fx.BeginPass(false);
  CharNode ch, blur;
  fx.ApplyToElement(ch.node, blur.node, false);
  EXPECT_EQ(ch.KeyAt(Transparency, 0), 100.0);
  EXPECT_EQ(ch.KeyAt(Transparency, 20), 0.0);
  EXPECT_EQ(blur.KeyAt(Transparency, 0), 0.0);
  EXPECT_EQ(blur.KeyAt(Transparency, 20), 100.0);

  TextEffectRecord sharp = Effect(TextEffectRecord::kStatic, 20);
  CAdvncdTextFX plain(&sharp, nullptr);
  EXPECT_FALSE(plain.GetBlurSize(w, h));
  plain.BeginPass(false);
  CharNode c2, b2;
  plain.ApplyToElement(c2.node, b2.node, false);
  // The caller may hand over a copy although the effect has no blur, so it has to be hidden from
  // the start or it would show on top of the character.
  EXPECT_EQ(b2.KeyAt(Transparency, 0), 100.0);  // the unused copy stays hidden
}

TEST(TextEffectKeys, ScopesAndRebinding) {
  TextEffectRecord row = Effect(0, 10), field = Effect(0, 10), off = Effect(0, 10);
  row.applyTo = TextEffectRecord::kCurrentRow;
  field.applyTo = TextEffectRecord::kCurrentTemplate;
  off.applyTo = TextEffectRecord::kCurrentRow;
  off.valid = 0;
  CAdvncdTextFX fx(&row, nullptr);
  EXPECT_TRUE(fx.HasRowScope());
  EXPECT_FALSE(fx.HasTemplateScope());
  // Setting the records that are already bound answers false and a different pair answers true, so
  // the result tells whether the binding changed.
  EXPECT_FALSE(fx.SetEffects(&row, nullptr));
  EXPECT_TRUE(fx.SetEffects(&off, &field));
  EXPECT_FALSE(fx.HasRowScope());  // an inactive record has no scope
  EXPECT_TRUE(fx.HasTemplateScope());
  // This asks whether the In record is active, and it is not, because its valid flag is 0. The
  // template scope found above therefore comes from the Out record.
  EXPECT_FALSE(fx.IsInActive());
  EXPECT_TRUE(fx.IsOutActive());
}

}  // namespace
}  // namespace kesto
