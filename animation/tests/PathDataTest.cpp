// Path descriptions: the string table, the copy of a description, the byte-array reader with each of
// its malformed forms, and the block buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "animation/PathData.h"

namespace kesto {
namespace {

// Builds byte arrays word by word.
struct Bytes {
  // Finished bytes in reading order; the tests also push to it or shorten it directly to spoil an
  // otherwise good array.
  std::vector<uint8_t> b;
  // Appends the word low byte first. The cast to unsigned keeps the shift well defined for
  // negative values, so -1 goes out as four 0xFF bytes. Returning the object lets calls be chained
  // in the order the reader meets the words.
  Bytes& W(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  Bytes& F(float v) {
    // The bit pattern is written, not a converted number: 1.0f goes out as the word 0x3F800000.
    int32_t w;
    std::memcpy(&w, &v, 4);
    return W(w);
  }
  // Writes two bytes per unit, low byte first, with neither a length nor a terminator. The caller
  // writes the length word itself, so a test can give one that does not match the text.
  Bytes& Units(const std::u16string& s) {
    for (char16_t c : s) {
      b.push_back(uint8_t(c));
      b.push_back(uint8_t(c >> 8));
    }
    return *this;
  }
  // The three words before the string count. The third is 1 here; a malformed case below writes it
  // as 2 by hand.
  Bytes& Header(int32_t version = 3) { return W(int32_t(CFxData::kMagic)).W(version).W(1); }
  // One operation: kind, value, five parameters, start, end, plane, join.
  Bytes& Op(int32_t kind, float p1 = 0, float start = 0, float end = 0, int32_t plane = 0, int32_t join = 6) {
    // Eleven words, 44 bytes. The value word and the last four parameters stay zero.
    W(kind).W(0).F(p1).F(0).F(0).F(0).F(0).F(start).F(end).W(plane).W(join);
    return *this;
  }
};

// Loads into the caller's description and returns only the status, so whatever was read before a
// failure can still be inspected in it.
PathStatus Read(const Bytes& bytes, CFxData& out) {
  PathByteReader reader(bytes.b.data(), bytes.b.size());
  return out.Load(reader);
}

TEST(PathData, NewDescriptionAndStringTable) {
  CFxData d;
  EXPECT_EQ(d.OpCount(), 0u);
  ASSERT_EQ(d.StringCount(), 1u);
  EXPECT_TRUE(d.StringAt(0)->m_text.empty());
  EXPECT_EQ(d.m_defaultPlane, 0);
  EXPECT_EQ(d.m_defaultJoin, 6);
  // The empty text is already entry 0, so it is found even though adding is not allowed.
  EXPECT_EQ(d.FindOrAddString(u"", false), 0);
  const int a = d.FindOrAddString(u"Arc", true);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(d.FindOrAddString(u"Arc", true), a);
  // Without leave to add, a missing text gives -1 and the table stays as it was.
  EXPECT_EQ(d.FindOrAddString(u"Node", false), -1);
  d.Clear();
  // Clearing drops the initial empty entry too, so a cleared description differs from a new one,
  // which has one string.
  EXPECT_EQ(d.StringCount(), 0u);
  EXPECT_EQ(d.OpCapacity(), 0u);
}

TEST(PathData, AddersTakeTheDefaultsAndCopyKeepsEachKindsWords) {
  CFxData d;
  d.m_defaultJoin = CFxOp::kJoinStraight;
  ASSERT_EQ(d.AddArcOp(1, 2, 3, 4, 5, 10, 20), kPathOk);
  // Defaults are taken when an operation is added. The arc above keeps plane 0, while the node and
  // the quadratic below get 2.
  d.m_defaultPlane = 2;
  ASSERT_EQ(d.AddNodeOp(7, 8, 9, 10, 270), kPathOk);
  ASSERT_EQ(d.AddQuadraticOp(1, 2, 3, -1, 1), kPathOk);
  const CFxOp& arc = *d.FxOpAt(0);
  EXPECT_EQ(arc.Kind(), CFxOp::kArc);
  EXPECT_EQ(arc.join, CFxOp::kJoinStraight);
  EXPECT_EQ(arc.plane, 0);
  const CFxOp& node = *d.FxOpAt(1);
  EXPECT_EQ(node.plane, 2);
  // A node has no parameter range: its x, 7, is held in both start and end. The adder's last
  // argument, the rotation 270, lands in p[1], ahead of the two extents.
  EXPECT_FLOAT_EQ(node.start, 7);
  EXPECT_FLOAT_EQ(node.end, 7);
  EXPECT_FLOAT_EQ(node.p[0], 8);    // YCenter
  EXPECT_FLOAT_EQ(node.p[1], 270);  // Rotation
  EXPECT_FLOAT_EQ(node.p[2], 9);    // HeadExtent
  EXPECT_FLOAT_EQ(node.p[3], 10);   // TailExtent

  // The copy takes this description's defaults and a node's start as its end.
  CFxData withOddNode;
  withOddNode.AddNodeOp(7, 8, 9, 10, 270);
  // Makes end differ from start, which the adder does not do, to show that the copy derives end
  // from start instead of carrying 99 over.
  const_cast<CFxOp*>(withOddNode.FxOpAt(0))->end = 99;
  CFxData copy(withOddNode);
  ASSERT_EQ(copy.OpCount(), 1u);
  EXPECT_FLOAT_EQ(copy.FxOpAt(0)->end, 7);
  EXPECT_EQ(copy.StringCount(), 1u);

  CFxData all(d);
  ASSERT_EQ(all.OpCount(), 3u);
  // The source arc was joined straight and the source node lay in plane 2. The copy has the join 6
  // and plane 0 of a new description, while the parameters, such as the quadratic's third one,
  // survive.
  EXPECT_EQ(all.FxOpAt(0)->join, CFxOp::kJoinCurved);
  EXPECT_EQ(all.FxOpAt(1)->plane, 0);
  EXPECT_FLOAT_EQ(all.FxOpAt(2)->p[2], 3);
}

TEST(PathData, ByteArrayReadsStringsAndOperations) {
  Bytes bytes;
  bytes.Header(2).W(2);
  // An entry is kind, value and length in units, then the units. A length of 0 leaves the entry
  // marked as having no text.
  bytes.W(0).W(0).W(0);                 // an entry without text
  bytes.W(0).W(7).W(3).Units(u"Arc");   // "Arc"
  bytes.W(2).Op(CFxOp::kArc, 5, 0, 90).Op(CFxOp::kNode, 3, 4, 4, 0, 4);
  CFxData d;
  ASSERT_EQ(Read(bytes, d), kPathOk);
  // Two entries were in the array, but the new description's own empty string stays at index 0, so
  // those read start at index 1.
  ASSERT_EQ(d.StringCount(), 3u);
  EXPECT_FALSE(d.StringAt(1)->m_hasText);
  EXPECT_EQ(d.StringAt(2)->m_text, u"Arc");
  EXPECT_EQ(d.StringAt(2)->m_value, 7);
  ASSERT_EQ(d.OpCount(), 2u);
  EXPECT_EQ(d.FxOpAt(0)->Kind(), CFxOp::kArc);
  EXPECT_FLOAT_EQ(d.FxOpAt(0)->end, 90);
  EXPECT_EQ(d.FxOpAt(1)->join, 4);
}

TEST(PathData, MalformedByteArraysGiveTheirStatus) {
  struct Case {
    const char* name;
    Bytes bytes;
    PathStatus status;
    // Operations still in the description after the failed load; those read completely are not
    // rolled back.
    size_t opsKept;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", Bytes(), kPathMalformed, 0});
  cases.push_back({"wrong magic", Bytes().W(0x12345678).W(3).W(1).W(0).W(0), kPathMalformed, 0});
  cases.push_back({"version 4", Bytes().Header(4).W(0).W(0), kPathMalformed, 0});
  cases.push_back({"version 1", Bytes().Header(1).W(0).W(0), kPathMalformed, 0});
  cases.push_back({"third word not 1", Bytes().W(int32_t(CFxData::kMagic)).W(3).W(2).W(0).W(0), kPathMalformed, 0});
  {
    // The single operation is complete, so it is kept, and only the leftover byte makes the load
    // fail.
    Bytes b = Bytes().Header().W(0).W(1).Op(CFxOp::kArc);
    b.b.push_back(0);
    cases.push_back({"one trailing byte", b, kPathMalformed, 1});
  }
  cases.push_back({"negative string length", Bytes().Header().W(1).W(0).W(0).W(-1).W(0), kPathMalformed, 0});
  cases.push_back({"string kind not 0", Bytes().Header().W(1).W(1).W(0).W(0).W(0), kPathMalformed, 0});
  // Four units need eight bytes, but only the four of "ab" follow.
  cases.push_back({"string shorter than its length", Bytes().Header().W(1).W(0).W(0).W(4).Units(u"ab"), kPathMalformed, 0});
  {
    // Two operations take 88 bytes. Cutting two leaves the second with 42 of its 44, so just the
    // first is kept.
    Bytes b = Bytes().Header().W(0).W(2).Op(CFxOp::kArc).Op(CFxOp::kNode);
    b.b.resize(b.b.size() - 2);
    cases.push_back({"short last operation", b, kPathMalformed, 1});
  }
  cases.push_back({"operation count past the data", Bytes().Header().W(0).W(3).Op(CFxOp::kArc), kPathMalformed, 1});
  // An unknown kind gives the out-of-memory status, unlike the other cases, so a caller cannot
  // take that status to mean memory alone.
  cases.push_back({"unknown operation kind", Bytes().Header().W(0).W(1).Op(9), kPathOutOfMemory, 0});
  cases.push_back({"negative operation count", Bytes().Header().W(0).W(-1), kPathMalformed, 0});
  for (const Case& c : cases) {
    CFxData d;
    EXPECT_EQ(Read(c.bytes, d), c.status) << c.name;
    EXPECT_EQ(d.OpCount(), c.opsKept) << c.name;
    EXPECT_TRUE(PathFailed(c.status));
  }
}

TEST(PathData, OperationLoadChecksItsKindAndSaveWritesElevenWords) {
  CFxOp op(CFxOp::kCubic);
  op.p[3] = 2.5f;
  op.start = -1;
  op.end = 1;
  op.join = 5;
  PathBlockBuffer buffer;
  ASSERT_EQ(op.Save(buffer), kPathOk);
  const std::vector<uint8_t> bytes = buffer.Bytes();
  // Eleven words of four bytes.
  ASSERT_EQ(bytes.size(), 44u);
  CFxOp back(CFxOp::kCubic);
  PathByteReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(back.Load(reader), kPathOk);
  EXPECT_FLOAT_EQ(back.p[3], 2.5f);
  EXPECT_EQ(back.join, 5);
  // An operation's kind is fixed when it is made, and loading compares it with the first word.
  // Cubic data therefore cannot be read into a sine operation.
  CFxOp other(CFxOp::kSine);
  PathByteReader again(bytes.data(), bytes.size());
  EXPECT_EQ(other.Load(again), kPathMalformed);

  CXxStringOp text;
  text.m_hasText = true;
  text.m_text = u"path";
  PathBlockBuffer strings;
  ASSERT_EQ(text.Save(strings), kPathOk);
  // Three words for kind, value and length, then four units of two bytes.
  EXPECT_EQ(strings.Size(), 12u + 8u);
}

TEST(PathData, BlockBufferSpansBlocks) {
  PathBlockBuffer buffer;
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  ASSERT_EQ(buffer.Write(data.data(), data.size()), kPathOk);
  // Blocks hold 512 bytes: 1000 bytes fill the first and put 488 in the second, leaving 24 free.
  ASSERT_EQ(buffer.BlockCount(), 2u);
  EXPECT_EQ(buffer.BlockAt(0).free, 0u);
  EXPECT_EQ(buffer.BlockAt(1).free, 24u);
  EXPECT_EQ(buffer.Bytes(), data);
  // A word straddling the block end is split over the two.
  PathBlockBuffer straddle;
  // Leaves two bytes free in the first block. The word's low bytes 1 and 2 go to offsets 510 and
  // 511, and 3 and 4 open the next block, which then has 510 free.
  std::vector<uint8_t> fill(510, 1);
  ASSERT_EQ(straddle.Write(fill.data(), fill.size()), kPathOk);
  ASSERT_EQ(straddle.WriteWord(0x04030201), kPathOk);
  EXPECT_EQ(straddle.BlockAt(0).data[511], 2);
  EXPECT_EQ(straddle.BlockAt(1).data[0], 3);
  EXPECT_EQ(straddle.BlockAt(1).free, 510u);
  // A block that cannot be had fails the write.
  PathBlockBuffer failing;
  failing.FailNextAllocation();
  EXPECT_EQ(failing.WriteWord(1), kPathOutOfMemory);
}

}  // namespace
}  // namespace kesto
