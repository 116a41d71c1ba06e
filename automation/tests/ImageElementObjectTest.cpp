// The 2D image element object and its database link on a 64 x 48 canvas over a memory channel
// (headless GL): the choice of the object, loads from a file and from an image object, the storage
// switches, the alpha border, the link's settings word, and the invalid-item error once the element
// has gone.

#include <gtest/gtest.h>
#include <Magick++.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "automation/BackgroundProxy.h"
#include "automation/CanvasProxy.h"
#include "automation/DBLinkProxy.h"
#include "document/DBLinkSettings.h"
#include "automation/ElementProxy.h"
#include "automation/ImageElementProxy.h"
#include "automation/ImageProxy.h"
#include "automation/NodeProxy.h"
#include "automation/SceneProxy.h"
#include "automation/VideoCaptureProxy.h"
#include "automation/tests/SceneCanvasFixture.h"
#include "canvas/tests/CanvasFixture.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "properties/PaletteStore.h"
#include "gl_resources/textures/TextureManager.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

class ImageElementObject : public SceneCanvasFixture {
protected:
  ImageElementObject() : SceneCanvasFixture("Images") {}

  // A solid 2D image element of w x h (0xAARRGGBB words) on a node of its own.
  C2DObjectPrimitive* AddSolidImage(const char* name, int32_t w, int32_t h, uint32_t word) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), word);
    auto* image = new C2DObjectPrimitive();
    image->SetImageFromServerPixels(pixels.data(), w, h);
    auto* node = new CNode(image, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(59, false, false);
    image->ResetTransformKeys();
    node->SetKey(XScale, 0, 0.05, -1, true);
    node->SetKey(YScale, 0, 0.05, -1, true);
    return image;
  }

  // A PNG of w x h in one colour.
  std::string WritePng(const char* name, size_t w, size_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {r, g, b});
    Magick::Image picture(w, h, "RGB", Magick::CharPixel, rgb.data());
    const std::string path = (folder / name).string();
    picture.write(path);
    return path;
  }

  static DispatchPtr ElementObjectOf(CNode* node) {
    DispatchPtr nodeObject = DispatchPtr::Attach(node->GetProxy(nullptr));
    Variant element = Get(nodeObject.Get(), "Element", {Variant(int32_t(-1))});
    IDispatch* object = element.DispatchValue();
    if (object) object->AddRef();
    return DispatchPtr::Attach(object);
  }

  static std::pair<Variant, std::string> Call(IDispatch* object, const char* name, std::vector<Variant> args,
                                              WORD flags = DISPATCH_METHOD) {
    Variant result;
    ExcepInfo error;
    const HRESULT hr = InvokeByName(object, name, flags, std::move(args), &result, &error);
    if (hr == DISP_E_EXCEPTION) return {Variant(), error.description};
    if (hr != S_OK) return {Variant(), "hr " + std::to_string(hr)};
    return {result, "ok"};
  }
  static Variant Get(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    auto [value, outcome] = Call(object, name, std::move(args), DISPATCH_PROPERTYGET | DISPATCH_METHOD);
    EXPECT_EQ(outcome, "ok") << name;
    return value;
  }
  static void Put(IDispatch* object, const char* name, Variant value) {
    auto [result, outcome] = Call(object, name, {std::move(value)}, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(outcome, "ok") << name;
  }

  // The element's picture as read through an image object of its raster: width, height, the centre
  // pixel's red, green and blue.
  static std::vector<int> PictureOf(C2DObjectPrimitive* image) {
    DispatchPtr object = DispatchPtr::Attach(CImageProxy::ForImageElement(image));
    std::optional<Magick::Image> built = static_cast<CImageProxy*>(object.Get())->BuildWorkingImage();
    if (!built) return {};
    const Magick::ColorRGB c = built->pixelColor(built->columns() / 2, built->rows() / 2);
    return {int(built->columns()), int(built->rows()), int(c.red() * 255 + 0.5), int(c.green() * 255 + 0.5),
            int(c.blue() * 255 + 0.5)};
  }

};

TEST(DBLinkSettingsWord, PacksFourBytes) {
  struct Case {
    int32_t word;
    std::array<uint8_t, 4> fields;  // enabled, numeric, decimal places, reserved
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0}},
      {0x01020304, {4, 1, 2, 3}},
      {int32_t(0xFF000001u), {1, 255, 0, 0}},
      {int32_t(0x80FF7F00u), {0, 128, 255, 127}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 4> fields{};
    UnpackDBLinkSettings(c.word, &fields[0], &fields[1], &fields[2], &fields[3]);
    EXPECT_EQ(fields, c.fields) << c.word;
    EXPECT_EQ(PackDBLinkSettings(c.fields[0], c.fields[1], c.fields[2], c.fields[3]), c.word) << c.word;
  }
}

TEST(DBLinkObject, WithoutAHolderAnswersNeutrally) {
  DispatchPtr link = DispatchPtr::Attach(new CDBLinkProxy());
  Variant v;
  ASSERT_EQ(InvokeByName(link.Get(), "RecordNumber", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(v.I4(), -1);
  ASSERT_EQ(InvokeByName(link.Get(), "Enabled", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(v.I4(), 0);
  ASSERT_EQ(InvokeByName(link.Get(), "DecimalPlaces", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(v.I4(), 0);
  ASSERT_EQ(InvokeByName(link.Get(), "DataSource", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(v.Str(), "");
  // Puts without a holder change nothing and raise nothing.
  EXPECT_EQ(InvokeByName(link.Get(), "Table", DISPATCH_PROPERTYPUT, {Variant("t")}, nullptr), S_OK);
}

TEST_F(ImageElementObject, IsChosenForImageElementsWithKindZero) {
  C2DObjectPrimitive* image = AddSolidImage("Red", 8, 8, 0xFFFF0000u);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  ASSERT_TRUE(element);
  EXPECT_NE(dynamic_cast<C2DObjElementProxy*>(element.Get()), nullptr);
  EXPECT_EQ(Get(element.Get(), "Type").I4(), kImageElementKind);
  EXPECT_DOUBLE_EQ(Get(element.Get(), "PixelAspect").R8(), image->GetPixelAspect());
  image->SetPixelAspect(1.25);
  EXPECT_DOUBLE_EQ(Get(element.Get(), "PixelAspect").R8(), 1.25);
  // Node: a new node object over the element's node.
  Variant node = Get(element.Get(), "Node");
  ASSERT_NE(node.DispatchValue(), nullptr);
  EXPECT_EQ(Get(node.DispatchValue(), "Name").Str(), "Red");
}

TEST_F(ImageElementObject, FileNameLoadsAndReadsBack) {
  C2DObjectPrimitive* image = AddSolidImage("Picture", 8, 8, 0xFFFF0000u);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  const std::string green = WritePng("green.png", 20, 10, 0, 255, 0);
  Put(element.Get(), "FileName", Variant(green));
  EXPECT_EQ(Get(element.Get(), "FileName").Str(), green);
  EXPECT_EQ(PictureOf(image), (std::vector<int>{20, 10, 0, 255, 0}));
  // A missing file leaves the picture as it was.
  Put(element.Get(), "FileName", Variant((folder / "missing.png").string()));
  EXPECT_EQ(PictureOf(image), (std::vector<int>{20, 10, 0, 255, 0}));
  // LoadFromURL: a plain path loads; anything but a string gives False. (The pool stretches a picture
  // smaller than its least side; this one is not, so the element holds the file's own size.)
  const std::string blue = WritePng("blue.png", 12, 8, 0, 0, 255);
  EXPECT_TRUE(Call(element.Get(), "LoadFromURL", {Variant(blue)}).first.BoolValue());
  EXPECT_EQ(PictureOf(image), (std::vector<int>{12, 8, 0, 0, 255}));
  EXPECT_FALSE(Call(element.Get(), "LoadFromURL", {Variant(int32_t(7))}).first.BoolValue());
  // Image put with an image object of a file loads that file.
  DispatchPtr file = DispatchPtr::Attach(CImageProxy::ForFile(green));
  Put(element.Get(), "Image", Variant::Dispatch(file.Get()));
  EXPECT_EQ(PictureOf(image), (std::vector<int>{20, 10, 0, 255, 0}));
}

TEST_F(ImageElementObject, ReplaceModeBelongsToTheObject) {
  C2DObjectPrimitive* image = AddSolidImage("Mode", 8, 8, 0xFFFF0000u);
  DispatchPtr first = ElementObjectOf(image->GetNode());
  Put(first.Get(), "ReplaceMode", Variant(int32_t(3)));
  EXPECT_EQ(Get(first.Get(), "ReplaceMode").I4(), 3);
  DispatchPtr second = ElementObjectOf(image->GetNode());
  EXPECT_EQ(Get(second.Get(), "ReplaceMode").I4(), 0);
}

TEST_F(ImageElementObject, RGBAImagePutReplacesThePixels) {
  C2DObjectPrimitive* image = AddSolidImage("Pixels", 8, 8, 0xFFFF0000u);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  struct Case {
    const char* map;
    std::vector<uint8_t> pixel;  // one pixel in the map
    std::vector<int> expected;   // centre red, green, blue
  };
  const Case cases[] = {
      {"RGBA", {10, 200, 30, 255}, {10, 200, 30}},
      {"BGRA", {10, 200, 30, 255}, {30, 200, 10}},
      {"RGB", {90, 80, 70}, {90, 80, 70}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 4 * 6; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
    DispatchPtr source = DispatchPtr::Attach(CImageProxy::ForPixels(pixels, 4, 6, c.map));
    Put(element.Get(), "RGBAImage", Variant::Dispatch(source.Get()));
    std::vector<int> expected = {4, 6};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(PictureOf(image), expected) << c.map;
  }
  // An image object with neither pixels nor a file, and a value that is no image object, change nothing.
  const std::vector<int> before = PictureOf(image);
  DispatchPtr empty = DispatchPtr::Attach(CImageProxy::ForPixels({}, 0, 0, "RGBA"));
  Put(element.Get(), "RGBAImage", Variant::Dispatch(empty.Get()));
  (void)Call(element.Get(), "RGBAImage", {Variant(int32_t(5))}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(PictureOf(image), before);
  // RGBAImage get is an image object over the element's raster.
  Variant got = Get(element.Get(), "RGBAImage");
  ASSERT_NE(got.DispatchValue(), nullptr);
  auto* gotImage = dynamic_cast<CImageProxy*>(got.DispatchValue());
  ASSERT_NE(gotImage, nullptr);
  std::optional<Magick::Image> built = gotImage->BuildWorkingImage();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->columns(), 4u);
  // Image get over a node captures this element object.
  EXPECT_NE(Get(element.Get(), "Image").DispatchValue(), nullptr);
}

TEST_F(ImageElementObject, StorageSwitchesAndAlphaBorder) {
  C2DObjectPrimitive* image = AddSolidImage("Switches", 8, 8, 0xFFFF0000u);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  struct Case {
    const char* member;
    uint8_t C2DObjectPrimitive::*field;
  };
  const Case cases[] = {{"EmbedImageData", &C2DObjectPrimitive::embedImageData},
                        {"CompressImageData", &C2DObjectPrimitive::compressImageData}};
  for (const Case& c : cases) {
    for (bool on : {true, false, true}) {
      Put(element.Get(), c.member, Variant::Bool(on));
      EXPECT_EQ(image->*c.field != 0, on) << c.member;
      EXPECT_EQ(Get(element.Get(), c.member).BoolValue() != VARIANT_FALSE, on) << c.member;
    }
  }
  // The alpha border is kept with the pooled picture of a file.
  Put(element.Get(), "FileName", Variant(WritePng("border.png", 16, 16, 255, 255, 255)));
  EXPECT_FALSE(Get(element.Get(), "AntiAlias").BoolValue());
  // Off on an element without a border changes nothing.
  Put(element.Get(), "AntiAlias", Variant::Bool(false));
  EXPECT_EQ(image->alphaBorderOn, 0);
  Put(element.Get(), "AntiAlias", Variant::Bool(true));
  EXPECT_EQ(image->alphaBorderOn != 0, Get(element.Get(), "AntiAlias").BoolValue() != VARIANT_FALSE);
  EXPECT_NE(image->alphaBorderOn, 0);
  Put(element.Get(), "AntiAlias", Variant::Bool(false));
  EXPECT_EQ(image->alphaBorderOn, 0);
  EXPECT_FALSE(Get(element.Get(), "AntiAlias").BoolValue());
}

TEST_F(ImageElementObject, StorageSwitchesSurviveTheElementsRecord) {
  C2DObjectPrimitive* image = AddSolidImage("Stored", 8, 8, 0xFFFF0000u);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  Put(element.Get(), "FileName", Variant(WritePng("stored.png", 8, 4, 10, 20, 30)));
  for (bool embed : {false, true}) {
    Put(element.Get(), "EmbedImageData", Variant::Bool(embed));
    const std::vector<uint8_t> bytes = testing::Store([&](Archive& ar) { image->Serialize(ar); });
    C2DObjectPrimitive reopened;
    EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { reopened.Serialize(ar); }), 0u) << embed;
    EXPECT_EQ(reopened.embedImageData != 0, embed);
    EXPECT_EQ(reopened.imagePath, image->imagePath) << embed;
  }
}

TEST_F(ImageElementObject, DatabaseLinkSettingsReachTheElement) {
  C2DObjectPrimitive* image = AddSolidImage("Linked", 8, 8, 0xFFFF0000u);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  Variant linkValue = Get(element.Get(), "DBLink");
  IDispatch* link = linkValue.DispatchValue();
  ASSERT_NE(link, nullptr);
  Put(link, "DataSource", Variant("Sports"));
  Put(link, "Table", Variant("Scores"));
  Put(link, "Field", Variant("Logo"));
  Put(link, "RecordNumber", Variant(int32_t(12)));
  EXPECT_EQ(image->dbDataSource, "Sports");
  EXPECT_EQ(image->dbTable, "Scores");
  EXPECT_EQ(image->dbField, "Logo");
  EXPECT_EQ(image->dbRecordNumber, 12);
  // Through the element's record to a new link object.
  image->dbTable = "Teams";
  image->dbSettings = 0x03020500;  // byte 1 a further setting, decimal places set elsewhere
  Variant again = Get(element.Get(), "DBLink");
  EXPECT_EQ(Get(again.DispatchValue(), "Table").Str(), "Teams");
  EXPECT_EQ(Get(again.DispatchValue(), "Enabled").I4(), 0);
  // Enabled takes 1 for any non-zero value and keeps the other bytes.
  Put(link, "Enabled", Variant::Bool(true));
  EXPECT_EQ(Get(link, "Enabled").I4(), 1);
  EXPECT_EQ(image->dbSettings, 0x03020501);
  Put(link, "Enabled", Variant(int32_t(0)));
  EXPECT_EQ(image->dbSettings, 0x03020500);
  // An image element's link has no decimal places: 0, puts ignored.
  Put(link, "DecimalPlaces", Variant(int32_t(2)));
  EXPECT_EQ(Get(link, "DecimalPlaces").I4(), 0);
  EXPECT_EQ(image->dbSettings, 0x03020500);
}

TEST_F(ImageElementObject, MembersRaiseInvalidItemOnceTheElementHasGone) {
  C2DObjectPrimitive* image = AddSolidImage("Doomed", 8, 8, 0xFFFF0000u);
  CNode* node = image->GetNode();
  DispatchPtr nodeObject = DispatchPtr::Attach(node->GetProxy(nullptr));
  DispatchPtr element = ElementObjectOf(node);
  Variant link = Get(element.Get(), "DBLink");
  ASSERT_NE(link.DispatchValue(), nullptr);
  Call(nodeObject.Get(), "Delete", {});
  ASSERT_EQ(graph->FindNodeByName("Doomed"), nullptr);
  for (const char* member : {"FileName", "EmbedImageData", "PixelAspect", "DBLink", "AntiAlias"})
    EXPECT_EQ(Call(element.Get(), member, {}, DISPATCH_PROPERTYGET).second, "Invalid Item") << member;
  EXPECT_EQ(Call(element.Get(), "FileName", {Variant("x.png")}, DISPATCH_PROPERTYPUT).second, "Invalid Item");
  for (const char* member : {"Enabled", "Table", "RecordNumber"})
    EXPECT_EQ(Call(link.DispatchValue(), member, {}, DISPATCH_PROPERTYGET).second, "Invalid Item") << member;
  // What needs no element still answers.
  EXPECT_EQ(Get(element.Get(), "ReplaceMode").I4(), 0);
}

// ---- the background object ----

class BackgroundObject : public ImageElementObject {
protected:
  void TearDown() override {
    SetBackgroundPalettes(nullptr);
    ImageElementObject::TearDown();
  }
  DispatchPtr SceneBackground() {
    DispatchPtr scene = DispatchPtr::Attach(graph->GetProxy(nullptr));
    Variant background = Get(scene.Get(), "Background");
    IDispatch* object = background.DispatchValue();
    if (object) object->AddRef();
    return DispatchPtr::Attach(object);
  }
};

TEST_F(BackgroundObject, SetColorGivesTheSceneASolidBackground) {
  DispatchPtr background = SceneBackground();
  ASSERT_NE(dynamic_cast<CBackgroundProxy*>(background.Get()), nullptr);
  EXPECT_EQ(Get(background.Get(), "Type").I4(), kPlainElementKind);
  EXPECT_TRUE(Call(background.Get(), "SetColor", {Variant(int32_t(0x0000FF)), Variant(int32_t(128))}).first.BoolValue());
  auto* solid = dynamic_cast<CBackground*>(graph->GetBackground());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->mode, 0);
  EXPECT_EQ(solid->colour, COLORREF(0x0000FF));
  EXPECT_FLOAT_EQ(solid->alpha, 128.0f / 255.0f);
  // Name reads as nothing and cannot be set.
  Put(background.Get(), "Name", Variant("Sky"));
  EXPECT_EQ(Get(background.Get(), "Name").Str(), "");
}

TEST_F(BackgroundObject, PaletteEntriesInAndOutOfRange) {
  CCALColorGradient gradient;
  PaletteStore palettes(gradient);
  ColorPaletteEntry entry;
  entry.bSolidColor = 1;
  entry.RGBcolor = 0x00FF00;
  entry.alpha = 51;
  ASSERT_TRUE(palettes.SetEntry(6, 15, entry));
  SetBackgroundPalettes(&palettes);
  DispatchPtr background = SceneBackground();
  struct Case {
    int32_t palette, entry;
    bool raises;
  };
  const Case cases[] = {{0, 1, true}, {8, 1, true}, {1, 0, true}, {1, 17, true}, {-1, -1, true}, {7, 16, false}};
  for (const Case& c : cases) {
    auto [result, outcome] =
        Call(background.Get(), "SetPaletteEntry", {Variant(c.palette), Variant(c.entry)});
    if (c.raises) {
      EXPECT_EQ(outcome, "Invalid palette entry") << c.palette << "," << c.entry;
    } else {
      EXPECT_EQ(outcome, "ok");
      EXPECT_TRUE(result.BoolValue());
    }
  }
  auto* solid = dynamic_cast<CBackground*>(graph->GetBackground());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->mode, 0);
  EXPECT_EQ(solid->colour, COLORREF(0x00FF00));
  EXPECT_FLOAT_EQ(solid->alpha, 51.0f / 255.0f);
}

TEST_F(BackgroundObject, FileNameImportsWithTheApplyMode) {
  DispatchPtr background = SceneBackground();
  EXPECT_EQ(Get(background.Get(), "FileName").Str(), "");
  Put(background.Get(), "ApplyMode", Variant(int32_t(1)));
  Put(background.Get(), "ApplyMode", Variant(int32_t(2)));  // only 0 and 1 are taken
  EXPECT_EQ(Get(background.Get(), "ApplyMode").I4(), 1);
  const std::string path = WritePng("backdrop.png", 16, 8, 200, 100, 50);
  Put(background.Get(), "FileName", Variant(path));
  auto* picture = dynamic_cast<C2DObjectPrimitive*>(graph->GetBackground());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->imagePath, path);
  EXPECT_EQ(picture->drawMode, 1);
  EXPECT_EQ(PictureOf(picture), (std::vector<int>{16, 8, 200, 100, 50}));
  // A new object reads the picture's file and mode; putting 0 writes the mode into the element.
  DispatchPtr again = SceneBackground();
  EXPECT_EQ(Get(again.Get(), "FileName").Str(), path);
  EXPECT_EQ(Get(again.Get(), "ApplyMode").I4(), 1);
  Put(again.Get(), "ApplyMode", Variant(int32_t(0)));
  EXPECT_EQ(picture->drawMode, 0);
  // A file that does not load leaves the background as it was.
  Put(again.Get(), "FileName", Variant((folder / "missing.png").string()));
  EXPECT_EQ(graph->GetBackground(), picture);
  // Image get captures the background.
  EXPECT_NE(Get(again.Get(), "Image").DispatchValue(), nullptr);
}

}  // namespace
}  // namespace kesto::canvas_testing
