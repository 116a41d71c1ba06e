/*
 * Checks a scene element that shows one glyph or a whole text block, using a fake text window in
 * place of the real one. The record tests write bytes to memory with Store and read them with
 * Load, whose result is the number of bytes left over, or with CauseOf, which yields the cause of
 * the archive error. The answer tests cover the element's hold on its engine element and the
 * switches it sets through the window. The layout tests need a device: they let the element place
 * itself and set its keys, then check the keys, the composed picture, the drawn pixels and the
 * model-view matrix.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "elements/2DCharPrimitive.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"

namespace kesto {
namespace {

using testing::CauseOf;
using testing::Load;
using testing::Store;

// A window that projects window pixels (y down) to scene units of a tenth, y up, and keeps the engine
// element switches the element sets.
class FakeWindow : public I2DCharWindow {
public:
  CNode* GetWindowNode() const override { return node; }
  bool IsInAnimatedList(const CMyElementObj&) const override { return true; }
  bool IsElementAnimated(const CMyElementObj& e) const override { return animated.count(&e) > 0; }
  // The switches live in sets keyed by the element's address, so a test can ask the window what
  // the primitive did to an engine element without looking into the element itself.
  void SetElementAnimated(CMyElementObj& e, bool on) override {
    if (on) animated.insert(&e);
    else animated.erase(&e);
  }
  bool IsElementDeleted(const CMyElementObj& e) const override { return deleted.count(&e) > 0; }
  void SetElementDeleted(CMyElementObj& e, bool on) override {
    if (on) deleted.insert(&e);
    else deleted.erase(&e);
  }
  // Counts the requests, so a test can tell that a layout asked for the glyph's texture exactly
  // once.
  void UpdateElementTexture(CMyElementObj&) override { ++recached; }
  bool GetCharTextureRect(CMyElementObj&, GlyphRect& r) override {
    r = glyph;
    return true;
  }
  int32_t GetFontCacheId(const CMyElementObj&) const override { return fontId; }
  bool GetRowSpan(const CMyElementObj&, double& top, double& bottom) const override {
    top = rowTop;
    bottom = rowBottom;
    return hasRow;
  }
  bool PrepareProjection() override { return true; }
  // Ten pixels make one unit and y is negated: pixel (20, 10) becomes (2, -1). The expected
  // positions and sizes in the layout tests rest on this.
  bool ProjectPoint(double x, double y, double& X, double& Y) override {
    X = x / 10;
    Y = -y / 10;
    return true;
  }
  bool GetBlockLayout(CMyElementObj&, BlockLayout& out) override {
    out = layout;
    return true;
  }
  std::string GetBlockName(const CMyElementObj&) const override { return "Field 1"; }
  void SetupMaterial(int32_t, const FrameValues*) override {
    CGL* gl = GL(-1);
    gl->Enable(GL_TEXTURE_2D, nullptr);
    // GL_MODULATE multiplies the texels by the current colour, so an alpha set for a fade reaches
    // the textured picture.
    gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  // The 64 by 64 area matches the raster that CharacterLayout sets up.
  void GetDrawArea(double offset[2], double size[2], double origin[2]) const override {
    offset[0] = offset[1] = origin[0] = origin[1] = 0;
    size[0] = size[1] = 64;
  }

  CNode* node = nullptr;
  std::set<const CMyElementObj*> animated, deleted;
  int recached = 0;
  GlyphRect glyph;
  int32_t fontId = 7;
  bool hasRow = false;
  double rowTop = 0, rowBottom = 0;
  BlockLayout layout;
};

// An element on a node of its own.
struct Placed {
  // The reference taken here is the one the destructor gives back, so the node lives as long as
  // this object.
  Placed(CMyElementObj* e, I2DCharWindow* w) : element(new C2DCharPrimitive(e, w)), node(new CNode(element, nullptr, true)) {
    node->AddRef();
  }
  ~Placed() { CNode::Release(node); }
  double Key(int32_t param) const {
    // The start value is no plausible key: if the node has none, the caller's comparison fails as
    // well as the check below.
    double v = -999;
    EXPECT_TRUE(node->GetKeyAt(param, node->GetInFrame(), &v, nullptr)) << AnimParamName(param);
    return v;
  }
  // Must stay declared before node: members are initialised in declaration order, and the node's
  // initialiser already uses this pointer.
  C2DCharPrimitive* element;
  CNode* node;
};

// A zeroed font and default effects are enough, since the tests supply glyph rectangles and
// bitmaps through the window and no text is rasterised here.
StylePtr Style() { return CTextStyle::Make(LOGFONTA{}, EFFPAR{}); }

// ---- the record ----

std::unique_ptr<CTextureDIB> Picture(int w, int h) {
  auto p = std::make_unique<CTextureDIB>();
  EXPECT_TRUE(p->CreateDIB(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each channel follows x or y or is fixed, so swapped rows, columns or channels show up in a
      // comparison. Pixel (2, 1), for example, is 20, 20, 200, 253. The first channel wraps once x
      // passes 25, which the 3 by 2 picture used here never reaches.
      uint8_t* px = p->Dib().Pixels() + (size_t(y) * w + x) * 4;
      px[0] = uint8_t(10 * x), px[1] = uint8_t(20 * y), px[2] = 200, px[3] = uint8_t(255 - x);
    }
  return p;
}

// The size is written as 3 by 4 but must read back as 0 by 0, which is the state that makes the
// element lay itself out again. Position, row scale, centring switch and pixels must survive
// unchanged.
TEST(CharacterElementRecord, RoundTripKeepsPlaceAndPictureButNotSize) {
  C2DCharPrimitive stored;
  stored.m_CanvasSize[0] = 3, stored.m_CanvasSize[1] = 4;
  stored.m_CanvasPos[0] = 1.5f, stored.m_CanvasPos[1] = -2.5f;
  stored.m_RowScale = 0.75;
  stored.m_bCentreOnRow = 0;
  stored.SetBlockPicture(Picture(3, 2));
  const auto bytes = Store([&](Archive& ar) { stored.Serialize(ar); });

  // Registration has to come before CreateElement, which looks the class up by its type number.
  Register2DCharElement();
  std::unique_ptr<CPrimitive> made(CreateElement(Type2DChar));
  auto* read = dynamic_cast<C2DCharPrimitive*>(made.get());
  ASSERT_NE(read, nullptr) << "type 17 is registered";
  // Set to the opposite of the stored 0, so the later check proves that the field was read and not
  // merely left at its default.
  read->m_bCentreOnRow = 1;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { read->Serialize(ar); }), 0u);
  EXPECT_EQ(read->m_CanvasSize[0], 0.0f);  // laid out again
  EXPECT_EQ(read->m_CanvasSize[1], 0.0f);
  EXPECT_EQ(read->m_CanvasPos[0], 1.5f);
  EXPECT_EQ(read->m_CanvasPos[1], -2.5f);
  EXPECT_EQ(read->m_RowScale, 0.75);
  EXPECT_EQ(read->m_bCentreOnRow, 0);
  EXPECT_EQ(read->m_TextureScale, 1.0);
  ASSERT_NE(read->GetBlockPicture(), nullptr);
  const CDib& a = stored.GetBlockPicture()->Dib();
  const CDib& b = read->GetBlockPicture()->Dib();
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  // Compares the raw 24 bytes, 3 by 2 pixels of 4 bytes, which is meaningful only after the two
  // size assertions above have passed.
  EXPECT_EQ(std::memcmp(a.Pixels(), b.Pixels(), 3 * 2 * 4), 0);
  EXPECT_EQ(read->GetTypeId(), Type2DChar);
  EXPECT_EQ(read->GetKind(), Kind2DCharacter);
}

// A record of a version: the base record, then the element's fields as that version wrote them.
std::vector<uint8_t> Record(int32_t version, const std::function<void(Archive&)>& picture = {}) {
  return Store([&](Archive& ar) {
    C2DCharPrimitive base;
    // The qualified call bypasses the override and writes just the base part; a plain call would
    // append the element's own fields in the current version and the hand-written ones would
    // follow them.
    base.CPrimitive::Serialize(ar);
    // After the version come the size, 8 by 9, and the position, 2 and 3. The 0 or 1 that follows
    // says whether a picture comes next.
    ar << LONG(version) << 8.0f << 9.0f << 2.0f << 3.0f;
    ar << LONG(picture ? 1 : 0);
    if (picture) picture(ar);
    // Fields were added at the end: version 2 brought the row scale and version 3 the centring
    // switch. A version 1 record therefore ends with the picture flag or the picture.
    if (version >= 2) ar << 0.5;
    if (version >= 3) ar << LONG(1);
  });
}

TEST(CharacterElementRecord, OlderVersionsFillDefaults) {
  struct Case {
    int32_t version;
    double rowScale;
    int32_t centre;
  };
  for (Case c : {Case{1, 1.0, 0}, Case{2, 0.5, 0}, Case{3, 0.5, 1}}) {
    C2DCharPrimitive e;
    // Neither 3.0 nor 5 is an expected result, so a field that an old record lacks must be
    // actively set to its default, 1.0 or 0, for the check to pass.
    e.m_RowScale = 3.0;
    e.m_bCentreOnRow = 5;
    EXPECT_EQ(Load(Record(c.version), [&](Archive& ar) { e.Serialize(ar); }), 0u) << c.version;
    EXPECT_EQ(e.m_RowScale, c.rowScale) << c.version;
    EXPECT_EQ(e.m_bCentreOnRow, c.centre) << c.version;
    EXPECT_EQ(e.m_CanvasPos[0], 2.0f);
    EXPECT_EQ(e.m_CanvasSize[0], 0.0f);
    EXPECT_EQ(e.GetBlockPicture(), nullptr);
  }
}

TEST(CharacterElementRecord, BadRecordsRaiseTheirErrors) {
  auto header = [](int32_t w, int32_t h, uint16_t bits) {
    // The inner lambda captures by value because it is returned and runs later inside Record, when
    // the parameters of the outer one are gone. The fields add up to the 40 bytes announced in the
    // first.
    return [=](Archive& ar) {
      ar << DWORD(40) << LONG(w) << LONG(h) << WORD(1) << WORD(bits) << DWORD(0) << DWORD(0) << LONG(0) << LONG(0)
         << DWORD(0) << DWORD(0);
    };
  };
  std::vector<uint8_t> shortHeader = Record(1);
  // Cut the record inside the picture header: has-picture set, then 12 of its 40 bytes.
  shortHeader.resize(shortHeader.size() - 4);
  // Version 1 writes nothing after the picture flag, so the four bytes cut off above were exactly
  // that flag. It is put back as a little-endian 1, and the 12 bytes after it leave the header 28
  // short.
  shortHeader.insert(shortHeader.end(), {1, 0, 0, 0});
  shortHeader.insert(shortHeader.end(), 12, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
  };
  // Each kind of damage has its own cause. The third header is complete but promises 1000 x 1000 x
  // 4 = 4,000,000 bytes of pixels, while just the 12 bytes of row scale and centring switch follow
  // it.
  const Case cases[] = {
      {"version 4", Record(4), ArchiveException::badSchema},
      {"short picture header", shortHeader, ArchiveException::badIndex},
      {"pixels past the end", Record(3, header(1000, 1000, 32)), ArchiveException::generic},
  };
  for (const Case& c : cases) {
    C2DCharPrimitive e;
    EXPECT_EQ(CauseOf(c.bytes, [&](Archive& ar) { e.Serialize(ar); }), c.cause) << c.what;
  }
}

TEST(CharacterElementRecord, PictureThatCannotBeMadeIsSkippedWhole) {
  // A 24-bit picture is not one the element composes: it keeps none but reads on to the row scale.
  const auto bytes = Record(3, [](Archive& ar) {
    // Two pixels of 3 bytes make 6, padded to 8 for a four-byte boundary, so two rows take the 16
    // bytes given as the image size. The reader must step over exactly these, or the row scale
    // would be read from the wrong place.
    ar << DWORD(40) << LONG(2) << LONG(2) << WORD(1) << WORD(24) << DWORD(0) << DWORD(16) << LONG(0) << LONG(0)
       << DWORD(0) << DWORD(0);
    const uint8_t rows[16] = {};
    ar.Write(rows, sizeof rows);
  });
  C2DCharPrimitive e;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { e.Serialize(ar); }), 0u);
  EXPECT_EQ(e.GetBlockPicture(), nullptr);
  EXPECT_EQ(e.m_RowScale, 0.5);
  EXPECT_EQ(e.m_bCentreOnRow, 1);
}

// ---- answers ----

TEST(CharacterElement, KeepsItsGlyphAfterTheTextDropsIt) {
  auto glyph = std::make_shared<CMyCharObj>(u'A', 1, Style());
  std::weak_ptr<CMyElementObj> seen = glyph;
  // The element gets a raw pointer yet must share ownership: once the test drops its own
  // reference, the weak pointer stays alive until the element goes.
  auto element = std::make_unique<C2DCharPrimitive>(glyph.get(), nullptr);
  glyph.reset();
  ASSERT_FALSE(seen.expired());
  EXPECT_EQ(element->GetEngineElement()->GetCode(), u'A');
  element.reset();
  EXPECT_TRUE(seen.expired());
}

TEST(CharacterElement, BlockPictureSizes) {
  struct Case {
    double w, h;
    bool ok;
    int32_t pw, ph;
  };
  // Sides are rounded up to powers of two: 1500 to 2048 and 300 to 512, while 2048 stays as it is.
  // A side of 10 becomes 32 rather than 16. A side of 2049 may grow to 4096, but one that is
  // already 4096 is refused.
  const Case cases[] = {
      {1500, 300, true, 2048, 512}, {3000, 300, true, 4096, 512}, {5000, 300, false, 0, 0},
      {300, 4096, false, 0, 0},     {2048, 20, true, 2048, 32},   {10, 2049, true, 32, 4096},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that a refusal writes 0 to both results instead of leaving them
    // alone.
    int32_t w = -1, h = -1;
    EXPECT_EQ(C2DCharPrimitive::BlockPictureSize(c.w, c.h, w, h), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.ph) << c.w << "x" << c.h;
  }
}

TEST(CharacterElement, BindingTextsAndRelease) {
  FakeWindow window;
  // This glyph lives on the stack with no shared owner, so binding must also work where no
  // ownership can be taken. The element is declared after the glyph and the window and so is
  // destroyed before them.
  CMyCharObj glyph(u'A', 1, Style());
  glyph.Place(12, 30, 8, 10);
  Placed owner(nullptr, nullptr);  // stands in for the window's node
  owner.node->SetName("Title");
  window.node = owner.node;

  C2DCharPrimitive e(&glyph, &window);
  EXPECT_TRUE(window.IsElementAnimated(glyph));  // the engine element now animates
  EXPECT_EQ(e.m_nCachedFontId, 7);
  EXPECT_EQ(e.m_nCachedX, 12);
  EXPECT_EQ(e.m_nCachedY, 30);
  EXPECT_EQ(e.GetDetailText(), "owned by Title");
  std::string text = "keep";
  // A refused text query still clears the caller's string, so the old content cannot be mistaken
  // for an answer.
  EXPECT_FALSE(e.GetTextValue(22, 0, &text));
  EXPECT_TRUE(text.empty());
  // Both start at 1, so a sum of 0 shows that the call wrote them.
  double w = 1, h = 1;
  e.GetExtent(&w, &h);
  EXPECT_EQ(w + h, 0.0);
  LOGFONTA font{};
  EFFPAR eff;
  EXPECT_TRUE(e.GetStyle(font, eff));

  e.ReleaseResources();
  EXPECT_TRUE(window.IsElementDeleted(glyph));
  // Undo: a glyph that moved meanwhile is laid out again.
  e.m_CanvasSize[0] = e.m_CanvasSize[1] = 5;
  // The glyph moves from x 12, which the element cached when it was bound, to x 40. Restoring has
  // to notice the difference and zero the canvas size, since the old layout no longer fits.
  glyph.Place(40, 30, 8, 10);
  e.RestoreResources();
  EXPECT_FALSE(window.IsElementDeleted(glyph));
  EXPECT_EQ(e.m_CanvasSize[0], 0.0f);
}

// ---- layout, with a device ----

class CharacterLayout : public testing::HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    // The raster has the same 64 by 64 size as the draw area FakeWindow reports; the base set-up
    // runs first.
    CPrimitive::KeepVideoFormat(SceneRaster{64, 64, 1, 1});
  }
};

// The rectangle of 20 by 10 pixels becomes 2 by 1 units with its lower edge at y -1, and the x
// centre is half the width, 1. Without a row the y centre is half the height, 0.5. On a row from 0
// to 30 the middle is pixel 15, or y -1.5, which lies -0.5 from the lower edge.
TEST_F(CharacterLayout, GlyphPlacesItselfAndKeysItsCentre) {
  struct Case {
    const char* what;
    bool row;
    double yCentre;
  };
  for (Case c : {Case{"no row", false, 0.5}, Case{"on its row", true, -0.5}}) {
    FakeWindow window;
    window.glyph = GlyphRect{0, 0, 20, 10};
    window.hasRow = c.row;
    window.rowTop = 0;
    window.rowBottom = 30;
    CMyCharObj glyph(u'B', 1, Style());
    Placed p(&glyph, &window);
    ASSERT_TRUE(p.element->SetDefaultKeys()) << c.what;
    EXPECT_EQ(window.recached, 1);
    EXPECT_FLOAT_EQ(p.element->m_CanvasPos[0], 0) << c.what;
    EXPECT_FLOAT_EQ(p.element->m_CanvasPos[1], -1) << c.what;
    EXPECT_FLOAT_EQ(p.element->GetGlyphWidth(false), 2) << c.what;
    EXPECT_FLOAT_EQ(p.element->GetGlyphHeight(false), 1) << c.what;
    EXPECT_DOUBLE_EQ(p.Key(XCenter), 1.0) << c.what;
    EXPECT_DOUBLE_EQ(p.Key(YCenter), c.yCentre) << c.what;
    EXPECT_DOUBLE_EQ(p.Key(XScale), 1.0) << c.what;  // the base keys were set once
    EXPECT_EQ(p.element->m_bDefaultKeysPending, 0);
  }
}

TEST_F(CharacterLayout, BlockComposesItsGlyphsIntoAPicture) {
  FakeWindow window;
  CDib red;
  ASSERT_TRUE(red.Create(4, 4));
  // Opaque red in all 16 pixels. The bytes are in R, G, B, A order, which PixelAt returns as
  // 0xFF0000FF with alpha on top.
  for (int i = 0; i < 16; ++i) std::memcpy(red.Pixels() + i * 4, "\xFF\x00\x00\xFF", 4);
  window.layout.left = 10;
  window.layout.top = 20;
  window.layout.width = 40;
  window.layout.height = 10;
  BlockRow row;
  row.scaling = 0.8;
  BlockGlyph g;
  g.bitmap = &red;
  g.rect = GlyphRect{14, 22, 18, 26};
  row.glyphs.push_back(g);
  BlockGlyph space = g;
  // The space keeps the red bitmap, so an empty spot in the picture proves that the flag was
  // honoured and not that there was nothing to copy.
  space.space = true;
  space.rect = GlyphRect{30, 20, 34, 24};
  row.glyphs.push_back(space);
  window.layout.rows.push_back(row);

  CLegacy2DElement block(CMyElementObj::kRegion, 3, Style(), nullptr, 40, 10, "Field 1");
  Placed p(&block, &window);
  ASSERT_TRUE(p.element->SetDefaultKeys());
  const CTextureDIB* picture = p.element->GetBlockPicture();
  ASSERT_NE(picture, nullptr);
  // The box of 40 by 10 is rounded up to 64 by 32. The glyph at (14, 22) lands at (4, 2) once the
  // box corner (10, 20) is subtracted, and the space would have landed at (20, 0).
  EXPECT_EQ(picture->Dib().Width(), 64);
  EXPECT_EQ(picture->Dib().Height(), 32);
  EXPECT_EQ(picture->Dib().PixelAt(4, 2), 0xFF0000FFu);  // the glyph, relative to the box
  EXPECT_EQ(picture->Dib().PixelAt(20, 0) >> 24, 0u);      // the space left nothing
  EXPECT_EQ(p.element->m_RowScale, 0.8);
  EXPECT_EQ(p.node->GetName(), "Field 1");
  // Placed from the box at the picture's size; a block's centre is the middle of its picture.
  EXPECT_FLOAT_EQ(p.element->m_CanvasPos[0], 1.0f);
  // The width is that of the picture, 64 / 10, and not of the box, which would give 4. The height
  // is likewise 32 / 10 = 3.2.
  EXPECT_FLOAT_EQ(p.element->GetGlyphWidth(false), 6.4f);
  EXPECT_NEAR(p.Key(YCenter), 3.2 / 2, 1e-6);

  window.SetElementDeleted(block, true);
  EXPECT_FALSE(p.element->BuildBlockTexture());  // a deleted block is not composed
}

TEST_F(CharacterLayout, BlockDrawsItsPictureWhereItWasPlaced) {
  FakeWindow window;
  Placed owner(nullptr, nullptr);
  window.node = owner.node;
  CLegacy2DElement block(CMyElementObj::kRegion, 4, Style(), nullptr, 4, 4);
  Placed p(&block, &window);
  auto picture = std::make_unique<CTextureDIB>();
  ASSERT_TRUE(picture->CreateDIB(4, 4));
  for (int i = 0; i < 16; ++i) std::memcpy(picture->Dib().Pixels() + i * 4, "\x00\xFF\x00\xFF", 4);
  // Handing in a ready picture and setting the canvas fields below skips the layout, so the test
  // covers drawing alone.
  p.element->SetBlockPicture(std::move(picture));
  // The lower-left quarter of the view.
  p.element->m_CanvasPos[0] = p.element->m_CanvasPos[1] = -1;
  p.element->m_CanvasSize[0] = p.element->m_CanvasSize[1] = 1;
  FrameValues v{};
  // The other values stay zero, but a zero scale would collapse the picture to nothing.
  v[XScale] = v[YScale] = v[ZScale] = 1;

  struct Case {
    const char* what;
    double transparency;
    bool deleted;
    int green;
  };
  // Blending over cleared black makes the green channel a direct measure of the alpha: 50 percent
  // transparency leaves about half of 255. A deleted element must draw nothing even though it
  // still has its picture.
  for (Case c : {Case{"opaque", 0, false, 255}, Case{"half", 50, false, 127}, Case{"deleted", 0, true, 0}}) {
    host->ClearColor(0, 0, 0, 0);
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->Enable(GL_BLEND, nullptr);
    host->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    // Set on each pass in both directions, because the window and the element are shared by the
    // three cases.
    window.SetElementDeleted(block, c.deleted);
    v[Transparency] = c.transparency;
    p.element->SetFrameValues(&v);
    p.element->Draw(&v, nullptr, 0);
    // The commands must have completed before the pixels are read back.
    host->Finish();
    std::vector<uint8_t> px(size_t(Width()) * Height() * 4);
    ::glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    auto at = [&](int x, int y) { return &px[(size_t(y) * Width() + x) * 4]; };  // y up
    EXPECT_NEAR(at(16, 16)[1], c.green, 2) << c.what;
    EXPECT_EQ(at(16, 16)[0], 0) << c.what;
    EXPECT_EQ(at(48, 48)[1], 0) << c.what;  // nothing outside its place
  }
  // FakeWindow's SetupMaterial switched texturing on, and the state would otherwise stay on in the
  // context.
  host->Disable(GL_TEXTURE_2D, nullptr);
}

// The row scale multiplies the x scale alone, while the texture scale divides both: 2 and 4 with a
// texture scale of 2 give 1 and 2. The translation starts from 1 - 0.5 = 0.5. With centring on the
// row, a centre of 1 is squeezed to 0.5, and scaling by 4 about it gives 0.5 + 0.5 - 4 x 0.5 = -1.
// With the switch off the centre has no effect.
TEST_F(CharacterLayout, FrameTransformFoldsInRowAndTextureScale) {
  struct Case {
    const char* what;
    double rowScale, textureScale, xScale, yScale;
    int32_t centreOnRow;
    double centreX;
    float m00, m11, m30;  // x scale, y scale and x translation of the model-view matrix
  };
  const Case cases[] = {
      {"plain", 1, 1, 2, 3, 0, 0, 2, 3, 0.5f},
      {"squeezed row", 0.5, 1, 2, 1, 0, 0, 1, 1, 0.5f},
      {"picture scale", 1, 2, 2, 4, 0, 0, 1, 2, 0.5f},
      // The row's squeeze comes before the centre: it moves the centre with the characters.
      {"squeezed row, centre ignored", 0.5, 1, 4, 1, 0, 1, 2, 1, 0.5f},
      {"squeezed row about a centre", 0.5, 1, 4, 1, 1, 1, 2, 1, -1.0f},
      {"row squeeze undoing the scale", 0.5, 1, 2, 1, 1, 1, 1, 1, 0.5f},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    C2DCharPrimitive e(nullptr, &window);
    e.m_CanvasPos[0] = 1;  // placed at x 1, moved back by the key's -0.5
    e.m_RowScale = c.rowScale;
    e.m_TextureScale = c.textureScale;
    e.m_bCentreOnRow = c.centreOnRow;
    FrameValues v{};
    v[XPosition] = -0.5;
    v[XScale] = c.xScale;
    v[YScale] = c.yScale;
    v[ZScale] = 1;
    // Adding the position puts the centre in the form in which frame values carry it; without that
    // the transform would work with a centre 0.5 off.
    v[XCenter] = c.centreX + v[XPosition];  // relative centres are kept as centre + position
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    e.ApplyFrameTransform(&v, 0, 0);
    GLfloat m[16];
    ::glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The matrix is stored by columns, so 0 and 5 are the x and y scale on the diagonal and 12 is
    // the x translation.
    EXPECT_FLOAT_EQ(m[0], c.m00) << c.what;
    EXPECT_FLOAT_EQ(m[5], c.m11) << c.what;
    EXPECT_NEAR(m[12], c.m30, 1e-6) << c.what;
  }
}

}  // namespace
}  // namespace kesto
