/*
 * Exercises how an element's Serialize writes its versioned binary record and reads back current
 * and older layouts. Rec builds records by hand, value by value, while Write and Read pass an
 * element through an in-memory archive. TagEffect and FakeProperties stand in for the effects and
 * property containers that a record can carry. Serialize reaches both through process-wide hooks,
 * so the fixture installs the effect creator before each test and clears both hooks afterwards. A
 * test that needs containers must install its own FakeProperties before it reads or writes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "scene/ElementRecord.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "PropertyBagFakes.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

using testing::FakeElement;

class Rec {
public:
  Rec& I(int32_t v) { ar << LONG(v); return *this; }
  Rec& B(uint8_t v) { ar << BYTE(v); return *this; }
  Rec& S(const std::string& v) { ar << v; return *this; }
  Rec& Ints(std::initializer_list<int32_t> vs) {
    for (int32_t v : vs) I(v);
    return *this;
  }
  // Flushing comes first so that bytes still held by the archive reach ms before they are copied
  // out.
  std::vector<uint8_t> Bytes() { ar.Flush(); return ms.Bytes(); }

private:
  // ms has to stay declared before ar: members are constructed in declaration order and ar is
  // built on ms. Destruction runs in reverse, so ar goes while its stream still exists.
  MemoryStream ms;
  Archive ar{ms, Archive::store};
};

// An effect of a given kind whose record is one int32.
class TagEffect : public CObjectEffect {
public:
  TagEffect(int32_t kind, CPrimitive* owner) : kind(kind) { m_pOwner = m_pTarget = owner; }
  // Only tag is stored here. The kind of a loaded effect arrives through the constructor, by way
  // of MakeEffect.
  void Serialize(Archive& ar) override {
    if (ar.IsStoring()) ar << LONG(tag);
    else ar >> tag;
  }
  int32_t GetKind() const override { return kind; }
  void UpdateKeyFrames(bool) override {}
  int32_t kind;
  int32_t tag = 0;
};

// Hands the caller a raw new object to own. It accepts any kind, so the refusal of kind 11 in
// BadRecordsAreRefused does not come from here.
CObjectEffect* MakeEffect(int32_t kind, CPrimitive* owner) { return new TagEffect(kind, owner); }

// Containers are a text each; copies get GUIDs "copy-1", "copy-2", ...
class FakeProperties : public IElementRecordProperties {
public:
  bool InDocument(const Archive&) const override { return inDocument; }
  bool HasContainer(const std::string& guid) const override { return containers.count(guid) != 0; }
  // at() throws for an unknown guid, so HasContainer has to be asked first.
  void WriteContainer(Archive& ar, const std::string& guid) override { ar << containers.at(guid); }
  // The counter goes up before the name is built, so the first copy is "copy-1". The text is
  // stored under that new name, never under the guid it was written from.
  std::string ReadContainer(Archive& ar, CPrimitive*) override {
    std::string guid = "copy-" + std::to_string(++made);
    ar >> containers[guid];
    return guid;
  }
  std::string ReadPropertyBagMap(Archive& ar, CPrimitive* e) override { return ReadContainer(ar, e); }
  void RenameOldNamespaces(CPrimitive*) override { ++renames; }
  bool inDocument = false;
  std::map<std::string, std::string> containers;
  int made = 0;
  int renames = 0;
};

std::vector<uint8_t> Write(CPrimitive& e) {
  MemoryStream ms;
  Archive ar(ms, Archive::store);
  e.Serialize(ar);
  ar.Flush();
  return ms.Bytes();
}

// Besides loading, this checks that the record was consumed to its last byte and that the
// archive's schema is the same after Serialize as before it. An exception from Serialize skips
// both checks and reaches the caller, which BadRecordsAreRefused relies on.
void Read(CPrimitive& e, std::vector<uint8_t> bytes, UINT schema = UINT(-1)) {
  MemoryStream ms(std::move(bytes));
  Archive ar(ms, Archive::load);
  ar.SetObjectSchema(schema);
  e.Serialize(ar);
  EXPECT_EQ(ar.Remaining(), 0u);
  EXPECT_EQ(ar.GetObjectSchema(), schema);
}

// Fields 5-26 of a current record with plain values.
Rec& CurrentTail(Rec& r, uint8_t maskBits = 0, int32_t repeat = 1) {
  // The repeat value sits third from the end, ahead of the stored wrap 0x2901 and the coordinate
  // mode 0.
  return r.B(maskBits).Ints({0, 0, 0, 0, 0, 0x1B02, 0x405, 1, 1, 1, 1, 1, 0, 0, -1, 0, 0, repeat, 0x2901, 0});
}

class ElementRecord : public ::testing::Test {
protected:
  void SetUp() override { SetObjectEffectCreator(&MakeEffect); }
  void TearDown() override {
    // Clearing both hooks keeps a pointer to one test's local FakeProperties from reaching the
    // next test, and gives tests that install none a null property system.
    SetObjectEffectCreator(nullptr);
    SetElementRecordProperties(nullptr);
  }
};

TEST_F(ElementRecord, WriteReadWriteIsByteIdentical) {
  FakeElement e(TypeCharacter3D);
  e.classFlag = 1;
  e.lockAspect = 1;
  e.active = false;
  e.flagA = e.flagE = e.flagD = true;
  e.animatesItself = e.compositeTransform = true;
  e.showMotionPath = true;
  e.maskBits = 40;
  e.maskOption = true;
  e.polygonMode = 0x1B01;
  e.cullFace = 0;
  e.multisampleMode = 2;
  e.lighting = false;
  e.separateSpecular = false;
  e.storedInts[0] = 1;
  e.storedInts[1] = 0;
  e.storedInts[2] = 1;
  e.textureUnits[0].eyeLinear = 1;
  e.textureWrap = 0x812F;
  e.texCoordMode = 0x2402;
  auto* effect = new TagEffect(3, &e);
  effect->tag = 77;
  // The element takes ownership here, so tag is set through the raw pointer beforehand.
  e.AddObjectEffect(std::unique_ptr<CObjectEffect>(effect));
  e.AddObjectEffect(std::make_unique<TagEffect>(7, &e));
  const auto first = Write(e);
  EXPECT_EQ(GetLastElementRecordVersion(), 21);

  FakeElement back(TypeCharacter3D);
  Read(back, first);
  // Equal bytes alone would not reveal a field that is never stored, because both writes would
  // omit it. The field checks below cover that for the values they name.
  EXPECT_EQ(Write(back), first);
  EXPECT_FALSE(back.active);
  EXPECT_TRUE(back.compositeTransform);
  EXPECT_EQ(back.maskBits, 40);
  EXPECT_EQ(back.multisampleMode, 2);
  EXPECT_EQ(back.texCoordMode, 0x2402);
  ASSERT_EQ(back.GetObjectEffectCount(), 2);
  // Effects are numbered from 1. The cast is sound because MakeEffect builds nothing but
  // TagEffect.
  EXPECT_EQ(static_cast<TagEffect*>(back.GetObjectEffect(1))->tag, 77);
  EXPECT_EQ(back.GetObjectEffect(2)->GetKind(), 7);
  // A loaded effect must belong to the element that read it, not to the one that wrote it.
  EXPECT_EQ(back.GetObjectEffect(1)->m_pOwner, &back);
}

// Sets one bit at a time and asks all ten predicates, so a bit that lands in the wrong field or in
// two fields fails. Writing the element again must then give the same single bit.
TEST_F(ElementRecord, PackedFlagBits) {
  struct Case {
    int bit;
    std::function<bool(const CPrimitive&)> isSet;
  };
  const std::vector<Case> cases = {
      {0, [](const CPrimitive& p) { return p.classFlag != 0; }},
      {1, [](const CPrimitive& p) { return p.centreRelative != 0; }},
      {2, [](const CPrimitive& p) { return p.lockAspect != 0; }},
      {3, [](const CPrimitive& p) { return p.active; }},
      {4, [](const CPrimitive& p) { return p.flagA; }},
      {5, [](const CPrimitive& p) { return p.flagE; }},
      {6, [](const CPrimitive& p) { return p.reflectionMapping && p.texCoordMode == 0x8512; }},
      {7, [](const CPrimitive& p) { return p.eyeLinearMapping && p.texCoordMode == 0x2400; }},
      {8, [](const CPrimitive& p) { return p.animatesItself; }},
      {9, [](const CPrimitive& p) { return p.compositeTransform; }},
  };
  for (const Case& c : cases) {
    // Fields 25-26 left out so the mapping bits decide the coordinate mode; a v20 record has no
    // packed word, so the two are tested through a v21 record whose last fields repeat the mode.
    const int32_t mode = c.bit == 6 ? 0x8512 : c.bit == 7 ? 0x2400 : 0;
    Rec r;
    r.I(21).I(1 << c.bit).S("").B(0).Ints({0, 0, 0, 0, 0, 0x1B02, 0x405, 1, 1, 1, 1, 1, 0, 0, -1, 0, 0, 1, 0x2901,
                                          mode});
    FakeElement e;
    Read(e, r.Bytes());
    for (const Case& other : cases)
      EXPECT_EQ(other.isSet(e), other.bit == c.bit) << "bit " << c.bit << " read as bit " << other.bit;
    const auto out = Write(e);
    // Bytes 0-3 hold the version and bytes 4-7 the packed word, lowest byte first. For bit 9 the
    // word is 0x200, so out[5] is 2 and the other three are 0.
    const uint32_t word = uint32_t(out[4]) | uint32_t(out[5]) << 8 | uint32_t(out[6]) << 16 | uint32_t(out[7]) << 24;
    EXPECT_EQ(word, 1u << c.bit);
  }
}

TEST_F(ElementRecord, MaskBitsAndRepeatFlag) {
  Rec r;
  r.I(21).I(0).S("");
  CurrentTail(r, 200, 2);
  FakeElement e;
  Read(e, r.Bytes());
  // The stored 200 comes back as 64, whereas the 40 and the 3 used in other tests come back
  // unchanged.
  EXPECT_EQ(e.maskBits, 64);
  // Repeat 2 makes the wrap clamp, but fields 25-26 then store it as written.
  EXPECT_EQ(e.textureWrap, 0x2901);

  Rec old;
  // Version 16 spells its flags out as separate integers instead of one packed word. The record
  // ends at the repeat value 2 with no stored wrap after it, so here the 2 decides the wrap.
  old.I(16).Ints({0, 1, 0, 1, 0, 0, 0, 0}).S("").B(0).Ints({0, 0, 0, 0, 0, 0, 0x1B02, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2});
  FakeElement e16;
  Read(e16, old.Bytes());
  EXPECT_EQ(e16.textureWrap, 0x2900);
  EXPECT_EQ(e16.legacyTextureFilter, 0);
}

// A version 4 record is just the version and six integers, so everything else checked here has to
// come from defaults, some of which depend on the element's type. A group, for example, gets
// lighting but no depth test or depth write.
TEST_F(ElementRecord, VersionFourDefaultsByType) {
  struct Case { int32_t type; bool depth; bool lighting; };
  for (Case c : {Case{TypeGroup, false, true}, Case{TypeCharacter3D, true, true}, Case{Type2DObject, false, false},
                 Case{TypeMovie, false, false}}) {
    FakeElement e(c.type);
    // Starting from a nonzero value proves that reading resets cullFace instead of leaving it
    // alone.
    e.cullFace = 0x405;
    Read(e, Rec().Ints({4, 1, 1, 0, 1, 1, 0}).Bytes());
    EXPECT_TRUE(e.active);
    EXPECT_TRUE(e.flagA);
    EXPECT_FALSE(e.lockAspect);
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.cullFace, 0);
    EXPECT_EQ(e.polygonMode, 0x1B02);
    EXPECT_EQ(e.depthTest, c.depth) << c.type;
    EXPECT_EQ(e.depthWrite, c.depth) << c.type;
    EXPECT_EQ(e.lighting, c.lighting) << c.type;
    EXPECT_EQ(e.storedInts[2], -1);
    EXPECT_EQ(e.recordVersion, 4);
    EXPECT_EQ(GetLastElementRecordVersion(), 4);
  }
}

TEST_F(ElementRecord, LinkBlockAndBagMapDependOnDocumentSchema) {
  testing::PropertyBagGuard bags;
  for (const char* name : {"Enable", "Link", "Link.Yes.HRef", "Type", "Type.Object.1.ClassID",
                           "Type.Object.1.CodeBase", "Type.Object.1.Text"})
    bags.system.Define(name, Variant(std::string()), {-1}, kItvNamespace);
  auto itv = [&](CPrimitive& e, const char* name) {
    const Variant v = bags.manager.Value(e.name, kItvNamespace, name);
    return v.IsEmpty() ? std::string("<none>") : v.Str();
  };
  FakeProperties props;
  SetElementRecordProperties(&props);
  // Both variants claim version 14 and differ only in the link block. The schema given to Read
  // decides whether the block is expected: 14 takes it, 17 does not. A wrong choice would misalign
  // the fields that follow.
  auto v14 = [](bool withLink) {
    Rec r;
    r.Ints({14, 1, 1, 0, 1, 0, 0});
    if (withLink) r.S("http://x").I(1).S("HRef");
    r.Ints({0, 0}).S("").B(3).Ints({0, 0}).Ints({0, 0, 0}).I(0).Ints({0x1B02, 0, 1, 1, 1, 1, 0});
    return r.Bytes();
  };
  FakeElement a;
  Read(a, v14(true), 14);
  EXPECT_EQ(itv(a, "Enable"), "Yes");
  EXPECT_EQ(itv(a, "Link"), "Yes");
  EXPECT_EQ(itv(a, "Link.Yes.HRef"), "http://x");
  EXPECT_EQ(itv(a, "Type"), "");
  FakeElement b;
  Read(b, v14(false), 17);
  EXPECT_EQ(b.name, "") << "no link block, so no container was needed";
  EXPECT_EQ(b.maskBits, 3);

  // Version 8 in a schema-14 document: the link block and the mapping pair, no bag map.
  FakeElement c;
  // The 0 after "t.swf" turns Enable off, and "Flash" produces an object description instead of a
  // link. The closing pair 0, 1 selects eye-linear mapping, hence mode 0x2400.
  Read(c, Rec().Ints({8, 0, 1, 0, 1, 0, 0}).S("t.swf").I(0).S("Flash").Ints({0, 1}).Bytes(), 14);
  EXPECT_EQ(c.texCoordMode, 0x2400);
  // Still zero after three reads, so none of them took a container through the record fake.
  EXPECT_EQ(props.made, 0);
  EXPECT_EQ(itv(c, "Enable"), "No");
  EXPECT_EQ(itv(c, "Link"), "No");
  EXPECT_EQ(itv(c, "Type"), "Object");
  EXPECT_EQ(itv(c, "Type.Object.1.ClassID"), "ShockwaveFlash.ShockwaveFlash");
  EXPECT_EQ(itv(c, "Type.Object.1.CodeBase"), GetFlashPlayerLocation());
  EXPECT_EQ(itv(c, "Type.Object.1.Text"),
            "<PARAM NAME=\"MOVIE\" VALUE=\"t.swf\"><PARAM NAME=\"PLAY\" VALUE=\"true\">"
            "<PARAM NAME=\"LOOP\" VALUE=\"true\"><PARAM NAME=\"QUALITY\" VALUE=\"high\">");
  // The same in a schema-17 document reads the bag map (here a container text) first; its container
  // lives in the record fake alone, so the bag system steps aside.
  SetPropertyBagSystem(nullptr);
  FakeElement d;
  Read(d, Rec().Ints({8, 0, 1, 0, 1, 0, 0}).S("bags").Ints({1, 0}).Bytes(), 17);
  EXPECT_EQ(d.name, "copy-1");
  EXPECT_EQ(props.containers["copy-1"], "bags");
  EXPECT_TRUE(d.reflectionMapping);
}

TEST_F(ElementRecord, ContainerTravelsInlineOnlyOutsideDocuments) {
  FakeProperties props;
  props.containers["guid-a"] = "payload";
  SetElementRecordProperties(&props);
  FakeElement e;
  e.SetName("guid-a");

  props.inDocument = true;
  // Inside a document the guid alone travels, so the copy refers to the same container.
  const auto inDoc = Write(e);
  FakeElement docCopy;
  Read(docCopy, inDoc);
  EXPECT_EQ(docCopy.name, "guid-a");

  props.inDocument = false;
  FakeElement pasted;
  // Outside a document the container's text follows the guid, and the reader stores it as a new
  // container, so the pasted element does not share the original's.
  Read(pasted, Write(e));
  EXPECT_EQ(pasted.name, "copy-1");
  EXPECT_EQ(props.containers["copy-1"], "payload");

  FakeElement orphan;
  orphan.SetName("gone");
  // The write finishes before the read starts on the same element. With no container behind
  // "gone", the name comes back empty, which also shows that reading replaces the old name.
  Read(orphan, Write(orphan));
  EXPECT_EQ(orphan.name, "");
}

TEST_F(ElementRecord, BadRecordsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
  };
  auto current = [](std::function<void(Rec&)> fill) {
    Rec r;
    fill(r);
    return r.Bytes();
  };
  // The expected cause separates similar faults: a reserved length of -4 is a bad format, while
  // 400 with no bytes behind it is a bad schema. An effect count of 1000 is refused as a bad
  // format, not as an end of file. The container and bag map cases depend on no property system
  // being installed.
  const std::vector<Case> cases = {
      {"version 9", Rec().I(9).Bytes(), ArchiveException::badSchema},
      {"negative reserved length",
       current([](Rec& r) { r.I(21).I(0).S("").B(0).Ints({0, -4}); }), ArchiveException::badFormat},
      {"reserved block past the end",
       current([](Rec& r) { r.I(21).I(0).S("").B(0).Ints({0, 400}); }), ArchiveException::badSchema},
      {"unknown effect kind",
       current([](Rec& r) { r.I(21).I(0).S("").B(0).Ints({0, 0, 0, 0, 1, 11, 0, 0x1B02}); }),
       ArchiveException::badFormat},
      {"effect count beyond the bytes",
       current([](Rec& r) { r.I(21).I(0).S("").B(0).Ints({0, 0, 0, 0, 1000}); }), ArchiveException::badFormat},
      {"inline container without a property system",
       current([](Rec& r) { r.I(21).I(0).S("guid").S("x"); }), ArchiveException::badFormat},
      {"motion path without a path reader",
       current([](Rec& r) { r.Ints({12, 0, 0, 0, 1, 0, 0, 0, 0}).S("").B(0).Ints({0, 0, 1, 0, 0}); }),
       ArchiveException::badFormat},
      {"bag map without a property system", Rec().Ints({6, 0, 0, 0, 1, 0, 0}).Bytes(), ArchiveException::badFormat},
      {"truncated", current([](Rec& r) { r.I(21).I(0).S(""); }), ArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    FakeElement e;
    try {
      Read(e, c.bytes);
      // Reached only when Read returns normally. An exception of another type is not caught here
      // and ends the test before the remaining cases run.
      ADD_FAILURE() << c.what << ": read";
    } catch (const ArchiveException& ex) {
      EXPECT_EQ(ex.m_cause, c.cause) << c.what;
    }
  }
}

}  // namespace
}  // namespace kesto
