/*
 * Exercises the parts of CWindow2D that lean on the program around it: pixel measure, texture
 * filters, names, property maps, keyboard layouts, row swaps, the extra canvas draw, depth keys
 * and pixel aspect. Fake hosts play that program; they are registered through static setters,
 * answer from plain fields and record the calls they get. A test sets those fields, builds a
 * window, calls it and compares the window's state and the record with a table of cases. Because
 * hosts and video format are shared by the windows, the fixtures install them before each test and
 * take them back after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/TexFilter.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/Node.h"
#include "scene/tests/PropertyBagFakes.h"
#include "scene/tests/SceneFakes.h"
#include "scene/TemplateMatch.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// A column-major orthographic projection, as glOrtho makes it.
std::array<double, 16> Ortho(double l, double r, double b, double t, double n, double f) {
  // The braces zero the terms not set below. Ortho(0, 720, ...) gives m[0] = 2/720 and m[12] = -1,
  // so x = 0 lands on -1 and x = 720 on +1.
  std::array<double, 16> m{};
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  m[15] = 1;
  return m;
}

// A column-major perspective projection, as glFrustum makes it.
std::array<double, 16> Frustum(double l, double r, double b, double t, double n, double f) {
  // Setting m[11] to -1 copies -z into w, and the later division by w makes the scale depend on
  // depth. m[15] has to stay 0, which the braces see to.
  std::array<double, 16> m{};
  m[0] = 2 * n / (r - l);
  m[5] = 2 * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
  return m;
}

constexpr std::array<double, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A pixel is 2/width wide in normalized coordinates, and dividing by the x scale gives scene
// units. The unit ortho has scale 1 on 200 pixels, so 2/200 = 0.01 across and 2/100 = 0.02 down.
// In the frustum w is the distance, so at -2 the pixel is 0.01 * 2 = 0.02 units.
TEST(UnitsPerPixel, MeasuresSceneUnitsOfOnePixel) {
  struct Case {
    const char* what;
    std::array<double, 16> modelview, projection;
    int viewport[4];
    double depth;
    double x, y;
  };
  std::array<double, 16> scaled = kIdentity;
  scaled[0] = 2;  // the model-view doubles x: a pixel is half a unit
  const Case cases[] = {
      {"pixel ortho", kIdentity, Ortho(0, 720, 0, 486, -10, 10), {0, 0, 720, 486}, -2, 1.0, 1.0},
      {"unit ortho", kIdentity, Ortho(-1, 1, -1, 1, -10, 10), {0, 0, 200, 100}, -2, 0.01, 0.02},
      {"scaled model-view", scaled, Ortho(0, 720, 0, 486, -10, 10), {0, 0, 720, 486}, -2, 0.5, 1.0},
      // In perspective the units grow with the depth: -3.2 is 1.6 times -2.
      {"frustum at -2", kIdentity, Frustum(-1, 1, -1, 1, 1, 100), {0, 0, 200, 200}, -2, 0.02, 0.02},
      {"frustum at -3.2", kIdentity, Frustum(-1, 1, -1, 1, 1, 100), {0, 0, 200, 200}, -3.2, 0.032, 0.032},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects -1, so a measure that returns true without writing its output still fails.
    double out[2] = {-1, -1};
    ASSERT_TRUE(CWindow2D::MeasureUnitsPerPixel(c.modelview.data(), c.projection.data(), c.viewport, c.depth, out));
    EXPECT_NEAR(out[0], c.x, 1e-9);
    EXPECT_NEAR(out[1], c.y, 1e-9);
  }
}

// A failed measure returns false and leaves the caller's numbers alone, so that an earlier result
// can survive a bad matrix.
TEST(UnitsPerPixel, SingularMatricesMeasureNothing) {
  const std::array<double, 16> zero{};
  const int viewport[4] = {0, 0, 720, 486};
  double out[2] = {7, 7};
  EXPECT_FALSE(CWindow2D::MeasureUnitsPerPixel(kIdentity.data(), zero.data(), viewport, -2, out));
  EXPECT_EQ(out[0], 7);
  // A viewport without area has no pixel to measure, even though the matrices here can be
  // inverted.
  const int empty[4] = {0, 0, 0, 0};
  EXPECT_FALSE(CWindow2D::MeasureUnitsPerPixel(kIdentity.data(), Ortho(0, 1, 0, 1, -1, 1).data(), empty, -2, out));
}

// A new measure is due when the viewport lacks a width or a height, or when either unit is
// negative. Zero units do not ask for one, as the last case shows.
TEST(UnitsPerPixel, RemeasuredWithoutViewportOrWithNegativeUnits) {
  struct Case {
    int viewportWidth, viewportHeight;
    double ux, uy;
    bool needed;
  };
  const Case cases[] = {{720, 486, 1, 1, false}, {0, 486, 1, 1, true}, {720, 0, 1, 1, true},
                        {720, 486, -1, 1, true}, {720, 486, 1, -0.5, true}, {720, 486, 0, 0, false}};
  for (const Case& c : cases) {
    CWindow2D w;
    w.m_Viewport[2] = c.viewportWidth;
    w.m_Viewport[3] = c.viewportHeight;
    w.m_UnitsPerPixel[0] = c.ux;
    w.m_UnitsPerPixel[1] = c.uy;
    EXPECT_EQ(w.NeedsUnitsMeasure(), c.needed) << c.viewportWidth << "x" << c.viewportHeight << " " << c.ux << "," << c.uy;
  }
}

// The device's own matrices: the identity-measure switch leaves the model-view out.
class UnitsPerPixelOnDevice : public kesto::testing::HostDeviceTest {};

// The projection spans exactly Width() by Height() units, so one pixel is one unit until the
// model-view comes in. Its x scale of 4 then makes a pixel 1/4 = 0.25 units wide and leaves y at
// 1.
TEST_F(UnitsPerPixelOnDevice, IdentitySwitchIgnoresTheModelView) {
  host->MatrixMode(GL_PROJECTION);
  host->Ortho(0, Width(), 0, Height(), -10, 10);
  host->MatrixMode(GL_MODELVIEW);
  host->Scalef(4.f, 1.f, 1.f);
  // Both turns use the same device matrices; only the switch differs, so the difference in x comes
  // from the model-view alone.
  for (const auto& [identity, x] : {std::pair{uint8_t(1), 1.0}, std::pair{uint8_t(0), 0.25}}) {
    CWindow2D w;
    w.m_bIdentityMeasure = identity;
    w.m_Viewport[2] = Width();
    w.m_Viewport[3] = Height();
    ASSERT_TRUE(w.MeasureUnitsPerPixel(host));
    EXPECT_NEAR(w.m_UnitsPerPixel[0], x, 1e-6) << "identity " << int(identity);
    EXPECT_NEAR(w.m_UnitsPerPixel[1], 1.0, 1e-6);
  }
}

// ---- the program around the window --------------------------------------------------------------

class ExtrasHost : public ITextWindowExtrasHost {
public:
  // Fills in the size even when it answers false, so a caller has to go by the result and not by
  // the numbers.
  bool CanvasResolution(int& w, int& h) const override {
    w = canvasWidth;
    h = canvasHeight;
    return canvasKnown;
  }
  // Counted apart from the restores, so that a test can check that each switch of context is
  // paired with a way back.
  bool MakeCanvasContextCurrent(CWindow2D&) override {
    ++contextSwitches;
    return true;
  }
  void RestoreContext(CWindow2D&) override { ++contextRestores; }
  bool PerElementMapsOff(const CWindow2D&) const override { return mapsOff; }
  void ActivateKeyboardLayout(unsigned layout) override { activated.push_back(layout); }
  bool IsStandardRaster(const CWindow2D&) const override { return standard; }
  // Keeps the calls in order, since the restore has to be told from the change before it.
  bool SetRasterPixelAspect(CWindow2D&, int num, int den) override {
    aspects.emplace_back(num, den);
    return true;
  }
  bool ProjectPoint(const CWindow2D&, const double in[3], double out[3]) const override {
    for (int i = 0; i < 3; ++i) out[i] = in[i] * 10;  // pixels are tenths of units
    return true;
  }
  // The exact inverse of ProjectPoint, so a point that is not moved in between comes back where it
  // was.
  bool UnprojectPoint(const CWindow2D&, const double in[3], double out[3]) const override {
    for (int i = 0; i < 3; ++i) out[i] = in[i] / 10;
    return true;
  }

  // The canvas has the size that the fixture gives the raster, so the format does not count as
  // shrunk unless a test widens it.
  bool canvasKnown = true;
  int canvasWidth = 720, canvasHeight = 486;
  int contextSwitches = 0, contextRestores = 0;
  bool mapsOff = false;
  std::vector<unsigned> activated;
  bool standard = true;
  std::vector<std::pair<int, int>> aspects;
};

// Supplies the current keyboard layout and counts the requests to redraw. Activating a layout goes
// to ExtrasHost and does not change the one reported here.
class LayoutHost : public ITextWindowHost {
public:
  unsigned KeyboardLayout() const override { return layout; }
  void InvalidateCanvas() override { ++invalidations; }
  unsigned layout = 0x409;
  int invalidations = 0;
};

// Gives each test a known raster, both hosts and the two properties the windows use. The raster's
// 10:11 aspect shows up again as the restored value in the Morvent test.
class Window2DExtrasTest : public ::testing::Test {
protected:
  void SetUp() override {
    CPrimitive().GetVideoFormat(&saved);
    // Starting from the saved format changes only the size and aspect and leaves its other
    // settings as they were.
    SceneRaster raster = saved;
    raster.width = 720;
    raster.height = 486;
    raster.aspectNum = 10;
    raster.aspectDen = 11;
    CPrimitive::KeepVideoFormat(raster);
    CWindow2D::SetHost(&host);
    CWindow2D::SetExtrasHost(&extras);
    // Both are defined before a test builds its window. The test at the end of the keyboard
    // section covers a window without this setup.
    bags.system.Define("_Texture Filter", Variant(int32_t(0)));
    bags.system.Define("KeyboardLayout", Variant(std::string()));
  }
  // The hosts are members of the fixture, so the static pointers to them have to be cleared before
  // it is destroyed.
  void TearDown() override {
    CWindow2D::SetExtrasHost(nullptr);
    CWindow2D::SetHost(nullptr);
    CPrimitive::KeepVideoFormat(saved);
  }
  // Changes the size in the shared format and keeps the rest, such as the aspect. It lasts until
  // the next call or until TearDown puts the saved format back.
  static void SetRasterSize(int width, int height) {
    SceneRaster r;
    CPrimitive().GetVideoFormat(&r);
    r.width = width;
    r.height = height;
    CPrimitive::KeepVideoFormat(r);
  }

  SceneRaster saved;
  LayoutHost host;
  ExtrasHost extras;
  testing::PropertyBagGuard bags;
};

// ---- texture filters ------------------------------------------------------------------------------

int32_t Packed(GLenum minFilter, float anisotropy) {
  // Builds the expected numbers with the filter class itself, so the tests do not depend on how
  // the bits are laid out.
  CTexFilter f;
  f.SetMinFilter(minFilter, 0);
  f.SetAnisotropy(anisotropy, 0);
  return int32_t(f.GetPacked());
}

// The effective filter is worked out on demand. A scene camera, element nodes or a raster wider
// than the canvas each turn a plain linear filter into trilinear with anisotropy 2, while the
// stored value stays what the user set.
TEST_F(Window2DExtrasTest, PerspectiveElementNodesAndShrunkFormatsGetMipmapsWithoutStoringThem) {
  const int32_t linear = Packed(GL_LINEAR, 1.0f);
  const int32_t trilinear = Packed(GL_LINEAR_MIPMAP_LINEAR, 2.0f);
  const int32_t nearestMip = Packed(GL_NEAREST_MIPMAP_NEAREST, 1.0f);
  struct Case {
    const char* what;
    int32_t stored;
    bool camera, elementNodes;
    int rasterWidth;
    int32_t applied;
  };
  // The base case has none of the three reasons, and the next three add one each. With 1920
  // against a canvas of 720 the picture is scaled down. The last case has a reason too, but its
  // filter already uses mipmaps and is not replaced.
  const Case cases[] = {
      {"flat window on a canvas-sized format", linear, false, false, 720, linear},
      {"scene camera", linear, true, false, 720, trilinear},
      {"element nodes", linear, false, true, 720, trilinear},
      {"format wider than the canvas", linear, false, false, 1920, trilinear},
      {"stored mipmaps stay as they are", nearestMip, true, false, 720, nearestMip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRasterSize(c.rasterWidth, 486);
    CWindow2D w;
    w.SetTextureFilter(c.stored);
    w.m_b3DTransform = c.camera;
    w.m_bAnimatedElements = c.elementNodes;
    EXPECT_EQ(w.EffectiveTextureFilter(0), c.applied);
    EXPECT_EQ(w.GetTextureFilter(), c.stored);
  }
}

// Follows a filter from the window to its glyph cache: nearest turns the cache's filtering off and
// linear turns it on. The cache is looked up anew for each check, because a change of filtering
// may lead to another shared cache.
TEST_F(Window2DExtrasTest, SettingTheFilterReachesTheGlyphCacheInTheCanvasContext) {
  CWindow2D w;
  // The window's cache, which is the one shared by windows of its style and filtering.
  const auto cache = [&w]() -> CCALFontCache& { return w.Engine().DLObject().Elements().FontCache(); };
  w.SetTextureFilter(Packed(GL_NEAREST, 1.0f));
  EXPECT_FALSE(cache().IsTextureFilter());
  EXPECT_EQ(w.GetTextureFilter(), Packed(GL_NEAREST, 1.0f));
  w.ReapplyTextureFilter();  // stores and hands on the same value again
  EXPECT_FALSE(cache().IsTextureFilter());
  w.SetTextureFilter(Packed(GL_LINEAR, 1.0f));
  EXPECT_TRUE(cache().IsTextureFilter());
  // Three calls hand a filter on, two sets and one reapply. Each makes its own switch, the reapply
  // included although its value is unchanged, and each is matched by a restore.
  EXPECT_EQ(extras.contextSwitches, 3);
  EXPECT_EQ(extras.contextRestores, 3);
}

// Unlike the effective filter above, turning the scene camera on rewrites the stored value.
// Turning it off leaves a linear filter as it is.
TEST_F(Window2DExtrasTest, UseSceneCameraUpgradesAStoredFilterWithoutMipmaps) {
  CWindow2D w;
  w.SetTextureFilter(Packed(GL_LINEAR, 1.0f));
  w.SetUseSceneCamera(false);
  EXPECT_EQ(w.GetTextureFilter(), Packed(GL_LINEAR, 1.0f));
  w.SetUseSceneCamera(true);
  EXPECT_EQ(w.m_b3DTransform, 1);
  EXPECT_EQ(w.GetTextureFilter(), Packed(GL_LINEAR_MIPMAP_LINEAR, 2.0f));
}

// ---- texture names --------------------------------------------------------------------------------

TEST_F(Window2DExtrasTest, BackgroundImageNamesOnlyInImageMode) {
  // The object is set in all three cases, so only the mode decides whether its path is listed.
  C2DObjectPrimitive image;
  image.imagePath = "logo.png";
  image.embedImageData = 1;
  struct Case {
    int mode;
    size_t names;
  };
  for (const Case& c : {Case{CVelmar2dCGWnd::bkgImage, 1}, Case{CVelmar2dCGWnd::bkgColour, 0}, Case{0, 0}}) {
    CWindow2D w;
    w.Engine().m_nBkgMode = c.mode;
    // The window gets the address of a local object that the test owns and that outlives the
    // window.
    w.Engine().m_pBkgObject = &image;
    std::vector<std::string> names;
    w.CollectFileNames(&names);
    EXPECT_EQ(names.size(), c.names) << "mode " << c.mode;
  }
}

// Two fields show the same image, and its path must appear once. The list is compared whole, so a
// duplicate or an extra name fails.
TEST_F(Window2DExtrasTest, FieldBackgroundImagesAreCollectedOnce) {
  C2DObjectPrimitive image;
  image.imagePath = "field.png";
  CWindow2D w;
  CVelmar2dCGDLObject& dl = w.Engine().DLObject();
  for (int n = 1; n <= 2; ++n) {
    const int index = dl.AddTemplate(RECT{0, 0, 50, 20}, n);
    CLegacyRowBased* field = dl.Elements().GetTextRegionPtr(index);
    ASSERT_NE(field, nullptr);
    field->m_nBkgMode = CVelmar2dCGWnd::bkgImage;
    field->m_pBkgObject = &image;
  }
  std::vector<std::string> names;
  w.CollectFileNames(&names);
  EXPECT_EQ(names, std::vector<std::string>{"field.png"});
}

// ---- names ----------------------------------------------------------------------------------------

TEST_F(Window2DExtrasTest, FieldGuidsAreRegisteredAndUnregisteredThroughTheWindow) {
  // Covers both uses of RegisterName: with a map it adds names, with a null map it takes the
  // registration back.
  CWindow2D w;
  w.SetName("window-guid");
  CVelmar2dCGDLObject& dl = w.Engine().DLObject();
  CLegacyRowBased* field = dl.Elements().GetTextRegionPtr(dl.AddTemplate(RECT{0, 0, 50, 20}, 1));
  CLegacyRowBased* blank = dl.Elements().GetTextRegionPtr(dl.AddTemplate(RECT{0, 30, 50, 50}, 2));
  ASSERT_TRUE(field && blank);
  // Any non-zero bytes will do; the second field keeps its initial GUID and so counts as having
  // none.
  for (int i = 0; i < 16; ++i) field->m_PropertyGUID[i] = BYTE(i + 1);
  const std::string guid = field->PropertyGUID();
  // Indexing alone creates the entry. It has to exist beforehand, or the check for its removal
  // below would prove nothing.
  bags.manager.containers[guid];

  std::map<std::string, CPrimitive*> names;
  w.RegisterName(&names);
  // The size is checked first because the lookups below use operator[], which would add a missing
  // key. Both names lead to the window, since the map holds primitives and the field is reached
  // through its window.
  EXPECT_EQ(names.size(), 2u);  // the field and the window; the field without a GUID is left out
  EXPECT_EQ(names[guid], &w);
  EXPECT_EQ(names["window-guid"], &w);

  // Null means unregister: the field's property container is dropped and its GUID cleared, which
  // makes it equal to that of the field that never had one.
  w.RegisterName(nullptr);
  EXPECT_EQ(bags.manager.containers.count(guid), 0u);
  EXPECT_EQ(field->PropertyGUID(), blank->PropertyGUID());  // cleared
}

// A match has to carry everything needed to reach the field: the window, the region, its index and
// the element that anchors it in the text. The field sought is the second one, so stopping at the
// first region would fail.
TEST_F(Window2DExtrasTest, AFieldIsFoundByItsPropertyGuid) {
  CWindow2D w;
  CVelmar2dCGDLObject& dl = w.Engine().DLObject();
  dl.AddTemplate(RECT{0, 0, 50, 20}, 1);
  const int index = dl.AddTemplate(RECT{0, 30, 50, 50}, 2);
  CLegacyRowBased* field = dl.Elements().GetTextRegionPtr(index);
  ASSERT_NE(field, nullptr);
  for (int i = 0; i < 16; ++i) field->m_PropertyGUID[i] = BYTE(0xA0 + i);

  TemplateMatch match;
  ASSERT_TRUE(w.FindTemplateMatch(field->PropertyGUID(), &match));
  EXPECT_EQ(match.element, &w);
  EXPECT_EQ(match.region, field);
  EXPECT_EQ(match.regionIndex, index);
  ASSERT_NE(match.textElement, nullptr);
  EXPECT_EQ(match.textElement, w.RegionAnchor(*field)) << "the field's own element in the window's text";
  EXPECT_FALSE(w.FindTemplateMatch("{00000000-0000-0000-0000-000000000001}", &match));
}

// ---- property maps and keyboard layouts -----------------------------------------------------------

TEST_F(Window2DExtrasTest, ElementMapsByKindAndSwitch) {
  // A region's own map is used for text and roll windows, and just when a region is given and the
  // switch is not off. Otherwise the window's map answers, so a caller still gets a map.
  CMyMapStringToOb regionMap;
  struct Case {
    const char* what;
    int kind;
    bool mapsOff, withRegion;
    bool regionMap;
  };
  const Case cases[] = {
      {"text window field", CWindow2D::kText, false, true, true},
      {"roll field", CWindow2D::kRoll, false, true, true},
      {"clock uses the window's map", CWindow2D::kClock, false, true, false},
      {"spline uses the window's map", CWindow2D::kSpline, false, true, false},
      {"switched off", CWindow2D::kText, true, true, false},
      {"glyph", CWindow2D::kText, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    extras.mapsOff = c.mapsOff;
    CWindow2D w(c.kind);
    // The region is built on the side and passed in directly; it is not one of the window's
    // template fields.
    CLegacyRowBased region(&w.Engine().DLObject().Elements(), 1, RECT{0, 0, 10, 10}, nullptr);
    region.m_pNameSpaceMap = &regionMap;
    CMyMapStringToOb* own = w.GetPropertyMap(CWindow2D::kInternalProperties);
    ASSERT_NE(own, nullptr);
    CMyMapStringToOb* got = w.GetElementPropertyMap(nullptr, c.withRegion ? &region : nullptr);
    EXPECT_EQ(got, c.regionMap ? &regionMap : own);
  }
}

// The scope kInternalProperties stays with the window whatever field is active. Another scope,
// here -1, follows the caret: to the field's map when a field is active, back to the window's when
// the free text is.
TEST_F(Window2DExtrasTest, ActiveFieldAnswersForEveryOtherScope) {
  CMyMapStringToOb fieldMap;
  CWindow2D w;
  CVelmar2dCGDLObject& dl = w.Engine().DLObject();
  const int index = dl.AddTemplate(RECT{0, 0, 50, 20}, 1);
  dl.Elements().GetTextRegionPtr(index)->m_pNameSpaceMap = &fieldMap;
  CMyMapStringToOb* own = w.GetPropertyMap(CWindow2D::kInternalProperties);
  dl.SetActiveTemplate(0);
  EXPECT_EQ(w.GetPropertyMap(-1), own);  // the caret is in the free text
  dl.SetActiveTemplate(index);
  EXPECT_EQ(w.GetPropertyMap(-1), &fieldMap);
  EXPECT_EQ(w.GetPropertyMap(CWindow2D::kInternalProperties), own);
}

// The layout is stored as hexadecimal text, so 0x40c comes back as "0x40c". Restoring returns the
// stored layout in each case and activates it only if asked to and if the host reports another
// one.
TEST_F(Window2DExtrasTest, KeyboardLayoutRoundTripsAndActivatesOnlyADifferentOne) {
  CWindow2D w;
  host.layout = 0x40c;
  EXPECT_EQ(w.StoreKeyboardLayout(nullptr), 1);
  Variant stored;
  ASSERT_TRUE(w.GetProperty(CWindow2D::kKeyboardLayoutProperty, &stored, CWindow2D::kInternalProperties));
  EXPECT_EQ(stored.Str(), "0x40c");

  EXPECT_EQ(w.RestoreKeyboardLayout(nullptr, true), 0x40cu);
  EXPECT_TRUE(extras.activated.empty());  // already the current one
  // The current layout now differs from the stored one, so the two calls below differ only in the
  // flag that allows activation.
  host.layout = 0x409;
  EXPECT_EQ(w.RestoreKeyboardLayout(nullptr, false), 0x40cu);
  EXPECT_TRUE(extras.activated.empty());
  EXPECT_EQ(w.RestoreKeyboardLayout(nullptr, true), 0x40cu);
  EXPECT_EQ(extras.activated, std::vector<unsigned>{0x40c});
}

// Text is read as hexadecimal with or without the prefix: "1033" means 0x1033, which is 4147, and
// not decimal 1033. A number is taken as it is, so 1036 stays 1036 (0x40c). Text that is no number
// gives 0.
TEST_F(Window2DExtrasTest, StoredLayoutTextsParse) {
  struct Case {
    Variant value;
    unsigned layout;
  };
  const Case cases[] = {{Variant(std::string("0x409")), 0x409}, {Variant(std::string("1033")), 0x1033},
                        {Variant(std::string("zz")), 0},          {Variant(int32_t(1036)), 1036},
                        {Variant(std::string()), 0}};
  for (const Case& c : cases) {
    CWindow2D w;
    ASSERT_TRUE(w.SetProperty(CWindow2D::kKeyboardLayoutProperty, &c.value, CWindow2D::kInternalProperties));
    EXPECT_EQ(w.RestoreKeyboardLayout(nullptr, false), c.layout);
  }
}

// Uses no fixture, so neither the property nor the hosts are set up. Zero then means that there is
// nothing stored.
TEST(Window2DExtrasNoProperties, KeyboardLayoutsAnswerZeroWithoutAMap) {
  CWindow2D w;
  EXPECT_EQ(w.StoreKeyboardLayout(nullptr), 0);
  EXPECT_EQ(w.RestoreKeyboardLayout(nullptr, true), 0u);
}

// ---- rows -----------------------------------------------------------------------------------------

TEST_F(Window2DExtrasTest, SwapRowsInvalidatesTheCanvasOnlyOnAChange) {
  // Just the address matters: a non-null view tells the window that there is a canvas to redraw.
  int view = 0;
  struct Case {
    bool hasView;
    int caretRow, rows;
    bool changed;
    int invalidations;
  };
  // The first case changes the text and redraws. The second changes nothing and so must not
  // redraw. The third changes the text without a view, so the result is true while the count stays
  // 0.
  const Case cases[] = {{true, 1, 1, true, 1}, {true, 0, 1, false, 0}, {false, 1, -1, true, 0}};
  for (const Case& c : cases) {
    host.invalidations = 0;
    CWindow2D w;
    w.m_pCanvasView = c.hasView ? &view : nullptr;
    CVelmar2dCGDLObject& dl = w.Engine().DLObject();
    dl.SetWideText(u"a\rb\rc");
    dl.Active().SetCaret(c.caretRow, 0);
    EXPECT_EQ(w.SwapRows(c.rows), c.changed);
    EXPECT_EQ(host.invalidations, c.invalidations);
  }
}

// ---- the extra canvas draw ----------------------------------------------------------------------

class CanvasDrawHost : public ITextWindowExtrasHost {
public:
  // Logs the steps of a draw by name, so that a test can compare their order as well as their
  // number.
  bool ChannelContextValid(const CWindow2D&) const override { return true; }
  bool BeginCanvasDraw(CWindow2D&) override {
    calls.push_back("begin");
    return true;
  }
  // The call is logged even when it answers false, which is why "bind" also appears in the case
  // without a buffer, where no "unbind" may follow.
  bool BindCanvasFrameBuffer(CWindow2D&) override {
    calls.push_back("bind");
    return hasBuffer;
  }
  void UnbindCanvasFrameBuffer(CWindow2D&) override { calls.push_back("unbind"); }
  // Answers from the field, which SetSceneRenderFlag does not change; a case therefore keeps the
  // flag it started with.
  bool SceneRenderFlag(const CWindow2D&) const override { return renderFlag; }
  void SetSceneRenderFlag(CWindow2D&, bool on) override { calls.push_back(on ? "raise" : "lower"); }
  void EndCanvasDraw(CWindow2D&) override { calls.push_back("end"); }
  bool FrameBufferObjectsAvailable() const override { return fbo; }
  bool hasBuffer = false, renderFlag = true, fbo = false;
  std::vector<std::string> calls;
};

class ExtraCanvasDraw : public kesto::testing::HostDeviceTest {
protected:
  void SetUp() override {
    // The device comes up before the extras host is registered, and TearDown undoes the two in the
    // opposite order.
    HostDeviceTest::SetUp();
    CWindow2D::SetExtrasHost(&canvas);
  }
  void TearDown() override {
    CWindow2D::SetExtrasHost(nullptr);
    HostDeviceTest::TearDown();
  }
  CanvasDrawHost canvas;
  int view = 0;
};

// A load leaves a mark that asks for one extra draw if the window has element nodes. The mark is
// cleared even when nothing is drawn, and a second call finds no work.
TEST_F(ExtraCanvasDraw, RunsOnceAfterALoadWithElementNodes) {
  struct Case {
    const char* what;
    bool elementNodes, hasBuffer, renderFlag;
    std::vector<std::string> calls;
  };
  // The lists show the pairing: what is begun is ended, a buffer is unbound only if it was bound,
  // and the flag is raised and lowered only if it was down at the start.
  const Case cases[] = {
      {"read without element nodes", false, true, true, {}},
      {"no off-screen buffer", true, false, true, {"begin", "bind", "end"}},
      {"buffer, render flag up", true, true, true, {"begin", "bind", "unbind", "end"}},
      {"buffer, render flag down", true, true, false, {"begin", "bind", "raise", "lower", "unbind", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    canvas.calls.clear();
    canvas.hasBuffer = c.hasBuffer;
    canvas.renderFlag = c.renderFlag;
    CWindow2D w;
    w.m_pCanvasView = &view;
    w.m_bAnimatedElements = c.elementNodes;
    w.m_bLoadingMark = true;
    w.ExtraCanvasDraw(nullptr);
    EXPECT_EQ(canvas.calls, c.calls);
    EXPECT_FALSE(w.m_bLoadingMark);
    canvas.calls.clear();
    w.ExtraCanvasDraw(nullptr);  // once only
    EXPECT_TRUE(canvas.calls.empty());
  }
  // GL returns x, y, width and height in this order, so index 2 is the width.
  GLint viewport[4];
  host->GetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], Width());  // the stored viewport comes back
}

// With no load mark the draw depends on two things: framebuffer objects are available, and the
// view mode was on last time but is off now. Taking either away stops it.
TEST_F(ExtraCanvasDraw, WithoutALoadRunsWhenTheViewModeHasJustTurnedOff) {
  struct Case {
    bool fbo, lastViewMode, runs;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    canvas.calls.clear();
    canvas.fbo = c.fbo;
    canvas.hasBuffer = false;
    CWindow2D w;
    w.m_pCanvasView = &view;
    w.m_bLastViewMode = c.lastViewMode;  // the view mode is off now (no host)
    w.ExtraCanvasDraw(nullptr);
    EXPECT_EQ(!canvas.calls.empty(), c.runs) << c.fbo << c.lastViewMode;
  }
}

// ---- position keys ------------------------------------------------------------------------------

TEST_F(Window2DExtrasTest, PositionKeysMoveDeeperThroughTheProjection) {
  // The keys go through the projection and back. The depth -1.0 becomes -10 pixels, moves by 1.2
  // to -8.8 and returns as -0.88.
  testing::FakeScene scene;
  auto* window = new CWindow2D();
  testing::NodeRef node(new CNode(window, &scene, true));
  node->SetScene(&scene);
  node->GetActiveAnimation()->SetDuration(20);
  std::string transition;
  node->GetTransitionName(transition);
  // The scene's active transition is set to the node's own, whatever name the node gave it.
  scene.active = transition;
  const int in = node->GetInFrame();
  // The two channels get keys on different frames, so that a key added on the wrong channel or
  // frame can be noticed afterwards.
  ASSERT_TRUE(node->SetKey(0, in + 4, 5.0, 0, true));
  ASSERT_TRUE(node->SetKey(2, in + 10, -1.0, 0, true));
  node->RebuildFrameCache();

  EXPECT_TRUE(window->ShiftPositionKeysInDepth());
  double value = 0;
  int32_t mode = 0;
  // The projection scales by ten: 1.2 pixels of depth are 0.12 units; x and y come back unchanged.
  ASSERT_TRUE(node->GetKeyAt(2, in + 10, &value, &mode));
  EXPECT_NEAR(value, -0.88, 1e-9);
  ASSERT_TRUE(node->GetKeyAt(0, in + 4, &value, &mode));
  EXPECT_NEAR(value, 5.0, 1e-9);
  EXPECT_FALSE(node->GetKeyAt(2, in + 4, &value, &mode));  // only keys that existed are set
  EXPECT_FALSE(node->GetKeyAt(0, in + 7, &value, &mode));
}

// The keys belong to the node, so a window outside a node reports false and does nothing.
TEST(Window2DExtrasNoNode, NothingToShiftWithoutANode) {
  CWindow2D w;
  EXPECT_FALSE(w.ShiftPositionKeysInDepth());
}

// ---- Morvent pixel aspect -------------------------------------------------------------------------

TEST_F(Window2DExtrasTest, MorventTextDrawsAtItsOwnAspectAndRestoresTheRasters) {
  struct Case {
    int block;
    bool standard;
    std::vector<std::pair<int, int>> calls;
  };
  // Each pair is one change of the raster's aspect: first the block's own, 4:3 on a standard
  // raster and 1:1 on others, then the 10:11 from SetUp. Without the block the scope makes no
  // calls.
  const Case cases[] = {{1, true, {{4, 3}, {10, 11}}}, {1, false, {{1, 1}, {10, 11}}}, {0, true, {}}};
  for (const Case& c : cases) {
    extras.aspects.clear();
    extras.standard = c.standard;
    CWindow2D w;
    w.m_bMvtBlock = c.block;
    { const CWindow2D::MorventAspectScope scope(w); }
    // The scope ended at its closing brace above, so the restoring call is already in the list.
    EXPECT_EQ(extras.aspects, c.calls);
  }
}

}  // namespace
}  // namespace kesto
