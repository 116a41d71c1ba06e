// Element capture on a 64 x 48 canvas over a memory channel (headless GL): a 2D image element and a
// text window captured on and off screen, the antialias shrink, GetImageData of the raster and
// SetImageData back into the element, the working image of a captured element saved to a file, and
// WriteToSharedMemory read back by name.

#include <gtest/gtest.h>
#include <Magick++.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "automation/CanvasProxy.h"
#include "automation/AutomationHost.h"
#include "automation/ElementProxy.h"
#include "automation/ImageProxy.h"
#include "automation/NodeProxy.h"
#include "automation/SceneProxy.h"
#include "automation/VideoCaptureProxy.h"
#include "automation/tests/SceneCanvasFixture.h"
#include "canvas/tests/CanvasFixture.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/TextureManager.h"
#include "outside/velmar2dcg/Dib.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

class ElementCapture : public SceneCanvasFixture {
protected:
  ElementCapture() : SceneCanvasFixture("Capture") {}

  // A solid 2D image element (red, green, blue, alpha) of w x h on a node of its own.
  C2DObjectPrimitive* AddSolidImage(const char* name, int32_t w, int32_t h, const uint8_t rgba[4], double scale = 0.05,
                                    const uint8_t* bottom = nullptr) {
    // 32-bit words as the server hands them: 0xAARRGGBB, the top row first.
    auto word = [](const uint8_t* c) {
      return uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    };
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), word(rgba));
    if (bottom != nullptr) std::fill(pixels.begin() + std::ptrdiff_t(size_t(w) * size_t(h / 2)), pixels.end(), word(bottom));
    auto* image = new C2DObjectPrimitive();
    image->SetImageFromServerPixels(pixels.data(), w, h);
    CNode* node = AddNode(image, name);
    image->ResetTransformKeys();
    // Small enough to lie wholly inside the 64 x 48 canvas.
    node->SetKey(XScale, 0, scale, -1, true);
    node->SetKey(YScale, 0, scale, -1, true);
    node->SetKey(Transparency, 0, 0.0, -1, true);
    return image;
  }

  CNode* AddNode(CPrimitive* element, const char* name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(59, false, false);
    return node;
  }

  // Solid quads over the whole canvas, drawn after the elements: the bottom left quarter red, the
  // bottom right blue, the top half green.
  void AddBackdrop() {
    AddNode(new channel_testing::QuadElement(0xFF0000, -1, -1, 0, 0), "Red");
    AddNode(new channel_testing::QuadElement(0x0000FF, 0, -1, 1, 0), "Blue");
    AddNode(new channel_testing::QuadElement(0x00FF00, -1, 0, 1, 1), "Green");
  }

  // The rectangle of an element object on the drawn canvas.
  std::array<int32_t, 4> RectOf(const DispatchPtr& element) {
    view->OnDraw(nullptr);
    std::array<int32_t, 4> r{};
    EXPECT_TRUE(dynamic_cast<CElementProxy*>(element.Get())->ComputeScreenRect(r.data()));
    return r;
  }

  static std::vector<uint8_t> PixelAt(const CapturedPixels& captured, int32_t x, int32_t y) {
    const uint8_t* p = captured.rgba.data() + (size_t(y) * size_t(captured.width) + size_t(x)) * 4;
    return {p[0], p[1], p[2]};
  }

  // The element object of a node, as scripts reach it.
  static DispatchPtr ElementObjectOf(CNode* node) {
    DispatchPtr nodeObject = DispatchPtr::Attach(node->GetProxy(nullptr));
    Variant element;
    EXPECT_EQ(InvokeByName(nodeObject.Get(), "Element", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(int32_t(-1))},
                           &element),
              S_OK);
    IDispatch* object = element.DispatchValue();
    if (object) object->AddRef();
    return DispatchPtr::Attach(object);
  }

  static CImageProxy* ImageOf(const DispatchPtr& elementObject) {
    return CImageProxy::ForElementObject(dynamic_cast<CElementProxy*>(elementObject.Get()));
  }

  static const uint8_t* CentreOf(const CapturedPixels& captured) {
    return captured.rgba.data() + (size_t(captured.height / 2) * size_t(captured.width) + size_t(captured.width / 2)) * 4;
  }

};

TEST_F(ElementCapture, ImageElementOnAndOffScreen) {
  // A white picture in the middle of the canvas, across the edges of the backdrop's quads (drawn over
  // it): what the capture reads shows where on the canvas it read.
  const uint8_t white[4] = {255, 255, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("White", 16, 12, white);
  AddBackdrop();
  DispatchPtr element = ElementObjectOf(image->GetNode());
  ASSERT_TRUE(element);
  const std::array<int32_t, 4> rect = RectOf(element);
  ASSERT_LT(rect[0], 32);
  ASSERT_GT(rect[2], 32);
  ASSERT_LT(rect[1], 24);
  ASSERT_GT(rect[3], 24);
  const std::vector<uint8_t> red = {255, 0, 0}, blue = {0, 0, 255}, green = {0, 255, 0};
  for (bool offscreen : {false, true}) {
    DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
    auto* capture = static_cast<CImageProxy*>(object.Get());
    ASSERT_EQ(InvokeByName(capture, "UsePBuffer", DISPATCH_PROPERTYPUT, {Variant::Bool(offscreen)}, nullptr), S_OK);
    CapturedPixels captured;
    ASSERT_TRUE(capture->CaptureElement(captured)) << offscreen;
    EXPECT_EQ(captured.width, rect[2] - rect[0]) << offscreen;
    EXPECT_EQ(captured.height, rect[3] - rect[1]) << offscreen;
    // Rows bottom-up: the first row is the bottom of the rectangle.
    EXPECT_EQ(PixelAt(captured, 0, 0), red) << offscreen;
    EXPECT_EQ(PixelAt(captured, captured.width - 1, 0), blue) << offscreen;
    EXPECT_EQ(PixelAt(captured, 0, captured.height - 1), green) << offscreen;
    EXPECT_EQ(capture->GetUsePBuffer(), offscreen);
    EXPECT_FALSE(view->IsOutputSuspended());  // the capturing mark was taken off
  }
}

TEST_F(ElementCapture, NodeOutsideTheFrameIsBroughtInAndPutBack) {
  const uint8_t orange[4] = {250, 120, 10, 255};
  C2DObjectPrimitive* image = AddSolidImage("Late", 16, 12, orange);
  CNode* node = image->GetNode();
  DispatchPtr element = ElementObjectOf(node);
  const std::array<int32_t, 4> rect = RectOf(element);
  node->SetInFrame(20, true);
  ASSERT_EQ(memory->GetCurrentFrame(), 0);
  DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
  CapturedPixels captured;
  ASSERT_TRUE(static_cast<CImageProxy*>(object.Get())->CaptureElement(captured));
  EXPECT_EQ(captured.width, rect[2] - rect[0]);
  EXPECT_EQ(node->GetInFrame(), 20);
}

TEST_F(ElementCapture, CapturedElementSavesWithItsAlpha) {
  const uint8_t green[4] = {10, 200, 30, 255};
  (void)green;
  const uint8_t white[4] = {255, 255, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("White", 16, 12, white);
  AddBackdrop();
  DispatchPtr element = ElementObjectOf(image->GetNode());
  view->OnDraw(nullptr);
  Variant imageObject;
  ASSERT_EQ(InvokeByName(element.Get(), "Image", DISPATCH_PROPERTYGET, {}, &imageObject), S_OK);
  ASSERT_NE(imageObject.DispatchValue(), nullptr);
  const fs::path png = folder / "green.png";
  Variant saved;
  ASSERT_EQ(InvokeByName(imageObject.DispatchValue(), "Save", DISPATCH_METHOD, {Variant(png.string()), Variant("")}, &saved),
            S_OK);
  ASSERT_EQ(saved.BoolValue(), VARIANT_TRUE);
  Magick::Image read(png.string());
  // Rows top-down in the file: the top row lies on the green half, the bottom row's left end on the red
  // quarter.
  uint8_t top[4] = {}, bottom[4] = {};
  read.write(0, 0, 1, 1, "RGBA", Magick::CharPixel, top);
  read.write(0, ssize_t(read.rows() - 1), 1, 1, "RGBA", Magick::CharPixel, bottom);
  EXPECT_EQ(std::vector<uint8_t>(top, top + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
  // Alpha complemented on capture and complemented back on save: opaque again.
  EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(ElementCapture, TextWindowOnAndOffScreen) {
  auto* text = new CWindow2D(CWindow2D::kText);
  CNode* node = AddNode(text, "Text");
  DispatchPtr element = ElementObjectOf(node);
  ASSERT_TRUE(element);
  const std::array<int32_t, 4> rect = RectOf(element);
  for (bool offscreen : {false, true}) {
    DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
    auto* capture = static_cast<CImageProxy*>(object.Get());
    ASSERT_EQ(InvokeByName(capture, "UsePBuffer", DISPATCH_PROPERTYPUT, {Variant::Bool(offscreen)}, nullptr), S_OK);
    CapturedPixels captured;
    const bool filled = capture->CaptureElement(captured);
    if (rect[2] - rect[0] > 0 && rect[3] - rect[1] > 0) {
      EXPECT_TRUE(filled) << offscreen;
      EXPECT_EQ(captured.rgba.size(), size_t(captured.width) * size_t(captured.height) * 4);
    } else {
      EXPECT_FALSE(filled) << "an empty rectangle captures nothing";
    }
  }
}

TEST_F(ElementCapture, RasterIntoGetImageDataAndBack) {
  const uint8_t grey[4] = {90, 90, 90, 255};
  C2DObjectPrimitive* image = AddSolidImage("Raster", 4, 3, grey);
  DispatchPtr object = DispatchPtr::Attach(CImageProxy::ForImageElement(image));
  Variant data, w, h;
  ASSERT_EQ(InvokeByName(object.Get(), "GetImageData", DISPATCH_METHOD,
                         {Variant::RefTo(&data), Variant::RefTo(&w), Variant::RefTo(&h)}, nullptr),
            S_OK);
  ASSERT_EQ(w.I4(), 4);
  ASSERT_EQ(h.I4(), 3);
  SafeArray* array = data.ArrayValue();
  ASSERT_NE(array, nullptr);
  // Paint pixel (1, 2): channel 0 red, 1 green, 2 blue, 3 alpha.
  const uint8_t paint[4] = {255, 0, 128, 200};
  for (int32_t c = 0; c < 4; ++c) {
    const int32_t index[3] = {1, 2, c};
    ASSERT_EQ(array->PutElement(index, Variant::Integer(VT_UI1, paint[c])), S_OK);
  }
  ASSERT_EQ(InvokeByName(object.Get(), "SetImageData", DISPATCH_METHOD, {data}, nullptr), S_OK);
  ASSERT_NE(image->block, nullptr);
  const uint8_t* p = image->block->data.data() + (size_t(2) * size_t(image->block->width) + 1) * 4;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 0, 128, 200}));  // the element keeps R, G, B, A
  const uint8_t* other = image->block->data.data();
  EXPECT_EQ(other[0], 90);
  // Read back through the object: the same array.
  Variant again;
  ASSERT_EQ(InvokeByName(object.Get(), "GetImageData", DISPATCH_METHOD,
                         {Variant::RefTo(&again), Variant::RefTo(&w), Variant::RefTo(&h)}, nullptr),
            S_OK);
  EXPECT_EQ(again.ArrayValue()->Bytes(), data.ArrayValue()->Bytes());
  // An array too small for the element is an automation error, and the raster stays.
  std::optional<SafeArray> small = SafeArray::Create(VT_UI1, {{2, 0}, {2, 0}, {4, 0}});
  ASSERT_TRUE(small);
  EXPECT_EQ(InvokeByName(object.Get(), "SetImageData", DISPATCH_METHOD, {Variant::Array(std::move(*small))}, nullptr),
            DISP_E_EXCEPTION);
  p = image->block->data.data() + (size_t(2) * size_t(image->block->width) + 1) * 4;
  EXPECT_EQ(p[0], 255);
}

TEST_F(ElementCapture, SharedMemoryFramesReadByName) {
  const uint8_t white[4] = {255, 255, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("White", 16, 12, white);
  AddBackdrop();
  DispatchPtr element = ElementObjectOf(image->GetNode());
  DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
  Variant ok;
  ASSERT_EQ(InvokeByName(object.Get(), "WriteToSharedMemory", DISPATCH_METHOD, {}, &ok), S_OK);
  EXPECT_EQ(ok.BoolValue(), VARIANT_FALSE);  // not opened yet
  const std::string name = "kesto-capture-frames-" + std::to_string(::getpid());
  ASSERT_EQ(InvokeByName(object.Get(), "OpenSharedMemory", DISPATCH_METHOD, {Variant(name)}, &ok), S_OK);
  ASSERT_EQ(ok.BoolValue(), VARIANT_TRUE);
  const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  auto* view = static_cast<const uint8_t*>(mmap(nullptr, kSharedImageMinimum, PROT_READ, MAP_SHARED, fd, 0));
  close(fd);
  ASSERT_NE(view, MAP_FAILED);
  sem_t* frames = sem_open(SharedFrameCounterName("/" + name).c_str(), 0);
  ASSERT_NE(frames, SEM_FAILED);
  ASSERT_EQ(InvokeByName(object.Get(), "WriteToSharedMemory", DISPATCH_METHOD, {}, &ok), S_OK);
  ASSERT_EQ(ok.BoolValue(), VARIANT_TRUE);
  EXPECT_EQ(sem_trywait(frames), 0);  // one frame counted
  int32_t header[2] = {};
  std::memcpy(header, view, 8);
  EXPECT_EQ(header[0], kCanvasWidth);
  EXPECT_EQ(header[1], kCanvasHeight);
  // Blue, green, red, alpha; the bottom row first: its left end is the red quarter, the top row green.
  const uint8_t* first = view + 8;
  const uint8_t* last = view + 8 + (size_t(kCanvasHeight - 1) * kCanvasWidth + kCanvasWidth - 1) * 4;
  EXPECT_EQ(std::vector<uint8_t>(first, first + 3), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(last, last + 3), (std::vector<uint8_t>{0, 255, 0}));
  sem_close(frames);
  munmap(const_cast<uint8_t*>(view), kSharedImageMinimum);
  object = DispatchPtr();
  EXPECT_LT(shm_open(("/" + name).c_str(), O_RDONLY, 0), 0);  // unlinked with the object
}

TEST_F(ElementCapture, FieldDataHalvesTheRows) {
  const uint8_t white[4] = {255, 255, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("Fields", 16, 12, white);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  const std::array<int32_t, 4> rect = RectOf(element);
  const int32_t w = rect[2] - rect[0], h = rect[3] - rect[1];
  ASSERT_GT(h, 1);
  DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
  Variant whole, half;
  ASSERT_EQ(InvokeByName(object.Get(), "ElementFieldData", DISPATCH_METHOD,
                         {Variant::RefTo(&whole), Variant(0), Variant::Bool(true), Variant(0), Variant(0), Variant::Bool(false),
                          Variant(), Variant(0)},
                         nullptr),
            S_OK);
  EXPECT_EQ(whole.Bytes().size(), size_t(w) * size_t(h) * 4);
  ASSERT_EQ(InvokeByName(object.Get(), "ElementFieldData", DISPATCH_METHOD,
                         {Variant::RefTo(&half), Variant(1), Variant::Bool(false), Variant(1), Variant(0), Variant::Bool(false),
                          Variant(), Variant(0)},
                         nullptr),
            S_OK);
  EXPECT_EQ(half.Bytes().size(), size_t(w) * size_t(h / 2) * 4);
  EXPECT_EQ(memory->GetFieldMode(), 1);  // set back to the field argument
}

}  // namespace
}  // namespace kesto::canvas_testing

#include "automation/ApplicationFiles.h"

namespace kesto::canvas_testing {
namespace {

// Pixels handed by address go from the last raster row upward when the element shows its picture
// flipped, else from the first row down.
TEST_F(ElementCapture, SetImageDataByAddressFollowsTheFlip) {
  const uint8_t grey[4] = {90, 90, 90, 255};
  for (bool flipped : {false, true}) {
    C2DObjectPrimitive* image = AddSolidImage(flipped ? "Flipped" : "Upright", 2, 2, grey);
    image->flip = flipped ? 1 : 0;
    DispatchPtr object = DispatchPtr::Attach(CImageProxy::ForImageElement(image));
    // 0xAARRGGBB, the first row red, the second blue.
    uint32_t pixels[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu};
    ASSERT_EQ(InvokeByName(object.Get(), "SetImageData", DISPATCH_METHOD, {Variant::ByRef(VT_I4, pixels)}, nullptr), S_OK);
    ASSERT_NE(image->block, nullptr);
    const uint8_t* first = image->block->data.data();
    EXPECT_EQ(first[0] == 255 ? "red" : first[2] == 255 ? "blue" : "other", std::string(flipped ? "blue" : "red"))
        << flipped;
  }
}

// The background's image object measures the canvas viewport, at least 100 wide.
TEST_F(ElementCapture, BackgroundDimensionsAreTheViewports) {
  const uint8_t white[4] = {255, 255, 255, 255};
  AddSolidImage("Back", 4, 4, white);
  DispatchPtr element = ElementObjectOf(graph->FindNodeByName("Back"));
  ASSERT_TRUE(element);
  DispatchPtr object = DispatchPtr::Attach(CImageProxy::ForBackground(dynamic_cast<CElementProxy*>(element.Get())));
  view->OnDraw(nullptr);
  Variant w, h;
  Variant ok;
  ASSERT_EQ(InvokeByName(object.Get(), "Dimensions", DISPATCH_METHOD, {Variant::RefTo(&w), Variant::RefTo(&h)}, &ok), S_OK);
  EXPECT_TRUE(ok.IntValue());
  EXPECT_EQ(w.I4(), 100);  // the canvas is 64 wide
  EXPECT_EQ(h.I4(), kCanvasHeight);
  RepointCanvasObjects(nullptr);
  ASSERT_EQ(InvokeByName(object.Get(), "Dimensions", DISPATCH_METHOD, {Variant::RefTo(&w), Variant::RefTo(&h)}, &ok), S_OK);
  EXPECT_FALSE(ok.IntValue());
}

// A canvas whose window is covered is drawn once before the capture reads it.
TEST_F(ElementCapture, CoveredCanvasIsDrawnBeforeTheCapture) {
  const uint8_t white[4] = {255, 255, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("Covered", 16, 12, white);
  AddBackdrop();
  DispatchPtr element = ElementObjectOf(image->GetNode());
  const std::array<int32_t, 4> rect = RectOf(element);
  ASSERT_GT(rect[2] - rect[0], 0);
  view->SetClipBoxEmpty(true);
  DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
  CapturedPixels captured;
  EXPECT_TRUE(static_cast<CImageProxy*>(object.Get())->CaptureElement(captured));
  EXPECT_EQ(PixelAt(captured, 0, 0), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_FALSE(view->IsOutputSuspended());
  view->SetClipBoxEmpty(false);
}

// Off screen, a text window's rectangle goes to the raster's pixel aspect; a template field's is taken
// back into the window's own pixels first.
TEST_F(ElementCapture, TextWindowRectanglesFollowThePixelAspect) {
  CWindow2D window(CWindow2D::kText);
  window.Engine().m_rcFrame = RECT{10, 20, 110, 120};
  window.Engine().m_dPixelScaleX = 2.0;
  window.Engine().m_dPixelScaleY = 2.0;
  struct Case {
    int32_t aspectNum, aspectDen;
    bool field;
    std::array<int32_t, 4> canvas, scaled, expected;
  };
  const Case cases[] = {
      {1, 1, false, {0, 0, 0, 0}, {10, 5, 31, 20}, {10, 5, 31, 20}},
      {2, 1, false, {0, 0, 0, 0}, {11, 5, 31, 20}, {5, 5, 16, 20}},
      {2, 1, true, {50, 40, 71, 60}, {0, 0, 0, 0}, {10, 10, 16, 20}},
      {1, 1, false, {0, 0, 0, 0}, {-4, -3, 90, 70}, {0, 0, 64, 48}},  // kept inside the raster
  };
  for (const Case& c : cases) {
    SceneRaster raster{kCanvasWidth, kCanvasHeight, c.aspectNum, c.aspectDen, 0, 0, 30.0f};
    std::array<int32_t, 4> out{};
    TextWindowRasterRect(window, raster, c.canvas.data(), c.scaled.data(), c.field, out[0], out[1], out[2], out[3]);
    EXPECT_EQ(out, c.expected) << c.aspectNum << " " << c.field;
  }
}

// Load without a file name opens no second dialog over one that is open.
TEST_F(ElementCapture, LoadOpensNoDialogOverAnOpenOne) {
  struct Dialogs : IFileDialogService {
    std::optional<std::string> SelectFile(const FileDialogRequest&) override {
      ++asked;
      return std::nullopt;
    }
    bool IsDialogOpen() override { return open; }
    bool open = true;
    int asked = 0;
  } dialogs;
  SetFileDialogService(&dialogs);
  DispatchPtr object = DispatchPtr::Attach(new CImageProxy());
  Variant result;
  EXPECT_EQ(InvokeByName(object.Get(), "Load", DISPATCH_METHOD, {Variant(""), Variant(""), Variant("RGBA")}, &result), S_OK);
  EXPECT_EQ(result.Type(), VT_EMPTY);
  EXPECT_EQ(dialogs.asked, 0);
  dialogs.open = false;
  EXPECT_EQ(InvokeByName(object.Get(), "Load", DISPATCH_METHOD, {Variant(""), Variant(""), Variant("RGBA")}, &result), S_OK);
  EXPECT_EQ(dialogs.asked, 1);
  SetFileDialogService(nullptr);
}

}  // namespace
}  // namespace kesto::canvas_testing

namespace kesto::canvas_testing {
namespace {

// A small quad in the canvas's top right corner that notes, each time it is drawn, whether the canvas drew its
// background colour then and whether the channel's pixel capture drew it.
class WatchingQuad : public channel_testing::QuadElement {
public:
  WatchingQuad(const CMfcglView* view, const CFrameBuffer* channel)
      : QuadElement(0xFFFFFF, 0.9f, 0.9f, 1.0f, 1.0f), m_view(view), m_channel(channel) {}
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override {
    backgroundAtDraw.push_back(m_view->IsDefaultBackground());
    pixelCaptureAtDraw.push_back(m_channel->IsRenderingToBuffer());
    return QuadElement::RenderAt(values, frame, field);
  }
  std::vector<bool> backgroundAtDraw;
  std::vector<bool> pixelCaptureAtDraw;

private:
  const CMfcglView* m_view;
  const CFrameBuffer* m_channel;
};

// Every capture draws without the canvas's background colour and puts the switch back as it was.
TEST_F(ElementCapture, CapturesDrawWithoutTheBackgroundColour) {
  const uint8_t white[4] = {255, 255, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("Plain", 16, 12, white);
  auto* watching = new WatchingQuad(view.get(), memory);
  AddNode(watching, "Watching");
  DispatchPtr element = ElementObjectOf(image->GetNode());
  RectOf(element);
  for (bool on : {true, false}) {
    view->SetDefaultBackground(on);
    for (bool offscreen : {false, true}) {
      watching->backgroundAtDraw.clear();
      DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
      auto* capture = static_cast<CImageProxy*>(object.Get());
      ASSERT_EQ(InvokeByName(capture, "UsePBuffer", DISPATCH_PROPERTYPUT, {Variant::Bool(offscreen)}, nullptr), S_OK);
      CapturedPixels captured;
      ASSERT_TRUE(capture->CaptureElement(captured)) << offscreen;
      Variant field;
      ASSERT_EQ(InvokeByName(capture, "ElementFieldData", DISPATCH_METHOD,
                             {Variant::RefTo(&field), Variant(0), Variant::Bool(true), Variant(0), Variant(0),
                              Variant::Bool(false), Variant(), Variant(0)},
                             nullptr),
                S_OK);
      EXPECT_FALSE(field.Bytes().empty());
      ASSERT_GE(watching->backgroundAtDraw.size(), 2u) << offscreen;
      EXPECT_EQ(std::count(watching->backgroundAtDraw.begin(), watching->backgroundAtDraw.end(), true), 0)
          << on << " " << offscreen;
      EXPECT_EQ(view->IsDefaultBackground(), on) << offscreen;
    }
  }
}

// While a scene document is being saved, an on-screen capture reads the canvas as drawn into its
// window instead of asking the channel's pixel capture; it reads the same rectangle. Off screen the
// channel's pixel capture still renders the rectangle's part of the frame.
TEST_F(ElementCapture, CaptureDuringASaveReadsTheDrawnCanvas) {
  const uint8_t white[4] = {255, 255, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("Saved", 16, 12, white);
  AddBackdrop();
  auto* watching = new WatchingQuad(view.get(), memory);
  AddNode(watching, "Watching");
  DispatchPtr element = ElementObjectOf(image->GetNode());
  const std::array<int32_t, 4> rect = RectOf(element);
  struct Case {
    bool saving;
    bool offscreen;
    bool pixelCapture;  // the channel's pixel capture drew the frame
  };
  const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, true}, {true, true, true}};
  const std::vector<uint8_t> red = {255, 0, 0}, blue = {0, 0, 255}, green = {0, 255, 0};
  for (const Case& c : cases) {
    std::optional<CTimelineDoc::SavingMark> saving;
    if (c.saving) saving.emplace(*document);
    EXPECT_EQ(CTimelineDoc::IsAnySceneDocBeingSaved(), c.saving);
    watching->pixelCaptureAtDraw.clear();
    DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
    auto* capture = static_cast<CImageProxy*>(object.Get());
    ASSERT_EQ(InvokeByName(capture, "UsePBuffer", DISPATCH_PROPERTYPUT, {Variant::Bool(c.offscreen)}, nullptr), S_OK);
    CapturedPixels captured;
    ASSERT_TRUE(capture->CaptureElement(captured)) << c.saving << c.offscreen;
    EXPECT_EQ(captured.width, rect[2] - rect[0]);
    EXPECT_EQ(captured.height, rect[3] - rect[1]);
    // Rows bottom-up: the backdrop's red and blue quarters at the bottom, green on top.
    EXPECT_EQ(PixelAt(captured, 0, 0), red) << c.saving << c.offscreen;
    EXPECT_EQ(PixelAt(captured, captured.width - 1, 0), blue) << c.saving << c.offscreen;
    EXPECT_EQ(PixelAt(captured, 0, captured.height - 1), green) << c.saving << c.offscreen;
    ASSERT_FALSE(watching->pixelCaptureAtDraw.empty());
    EXPECT_EQ(watching->pixelCaptureAtDraw.back(), c.pixelCapture) << c.saving << c.offscreen;
  }
  EXPECT_FALSE(CTimelineDoc::IsAnySceneDocBeingSaved());
  EXPECT_FALSE(document->IsBeingSaved());
}

}  // namespace
}  // namespace kesto::canvas_testing

namespace kesto::canvas_testing {
namespace {

// Records the program's full-screen preparation of a capture.
class FullScreenHost : public IAutomationHost {
public:
  bool PrepareFullScreenCapture(CNode& node, double& saved) override {
    prepared.push_back(&node);
    saved = 0.25;
    return accept;
  }
  void EndFullScreenCapture(CNode& node, double saved) override { ended.emplace_back(&node, saved); }
  bool accept = true;
  std::vector<CNode*> prepared;
  std::vector<std::pair<CNode*, double>> ended;
};

}  // namespace

TEST_F(ElementCapture, TemplateRegionsOfAFullScreenTextSceneAreCapturedFullScreen) {
  auto* text = new CWindow2D(CWindow2D::kText);
  CNode* node = AddNode(text, "Text");
  ASSERT_GE(text->Engine().DLObject().AddTemplate(RECT{0, 0, 30, 20}, 1), 0);
  DispatchPtr nodeObject = DispatchPtr::Attach(node->GetProxy(nullptr));
  auto elementAt = [&](int32_t index) {
    Variant element;
    EXPECT_EQ(InvokeByName(nodeObject.Get(), "Element", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(index)},
                           &element),
              S_OK);
    IDispatch* object = element.DispatchValue();
    if (object) object->AddRef();
    return DispatchPtr::Attach(object);
  };
  DispatchPtr region = elementAt(0);
  DispatchPtr whole = elementAt(-1);
  ASSERT_TRUE(region);
  ASSERT_EQ(dynamic_cast<CElementProxy*>(region.Get())->GetKind(), kTemplateElementKind);

  FullScreenHost host;
  SetAutomationHost(&host);
  const struct {
    const char* what;
    bool fullScreenScene;
    bool windowFull;
    bool useRegion;
    bool accept;
    size_t prepared, ended;
  } cases[] = {
      {"a region of a full-screen text scene", true, false, true, true, 1, 1},
      {"the scene is not in full-screen text mode", false, false, true, true, 0, 0},
      {"the window is full screen already", true, true, true, true, 0, 0},
      {"the whole window, no region", true, false, false, true, 0, 0},
      {"the program made no full-screen step", true, false, true, false, 1, 0},
  };
  for (const auto& c : cases) {
    host.prepared.clear();
    host.ended.clear();
    host.accept = c.accept;
    graph->SetFullScreen2DText(c.fullScreenScene);
    text->m_bFullRaster = c.windowFull;
    DispatchPtr object = DispatchPtr::Attach(ImageOf(c.useRegion ? region : whole));
    CapturedPixels captured;
    static_cast<CImageProxy*>(object.Get())->CaptureElement(captured);
    EXPECT_EQ(host.prepared.size(), c.prepared) << c.what;
    ASSERT_EQ(host.ended.size(), c.ended) << c.what;
    if (c.ended == 1) {
      EXPECT_EQ(host.prepared[0], node) << c.what;
      EXPECT_EQ(host.ended[0], std::make_pair(node, 0.25)) << c.what << ": the saved transparency goes back";
    }
  }
  text->m_bFullRaster = false;
  SetAutomationHost(nullptr);
}

// During a save an off-screen capture of a text window draws the window alone: the backdrop behind it
// is left out, where the drawn frame shows it.
TEST_F(ElementCapture, ATextWindowIsCapturedAloneDuringASave) {
  AddBackdrop();
  auto* text = new CWindow2D(CWindow2D::kText);
  CNode* node = AddNode(text, "Text");
  ASSERT_TRUE(text->CreateEngineWindow(nullptr, 32, 24));  // an empty window
  DispatchPtr element = ElementObjectOf(node);
  ASSERT_TRUE(element);
  view->OnDraw(nullptr);
  // The window's drawn extent, as a draw of its text would leave it.
  text->m_ClipBox[2] = 32;
  text->m_ClipBox[3] = 24;
  std::array<int32_t, 4> rect{};
  ASSERT_TRUE(dynamic_cast<CElementProxy*>(element.Get())->ComputeScreenRect(rect.data()));
  ASSERT_GT(rect[2] - rect[0], 0);
  ASSERT_GT(rect[3] - rect[1], 0);
  auto captureOffScreen = [&](bool saving, CapturedPixels& captured) {
    text->m_ClipBox[2] = 32;  // a draw of the empty window leaves it no extent
    text->m_ClipBox[3] = 24;
    std::optional<CTimelineDoc::SavingMark> mark;
    if (saving) mark.emplace(*document);
    DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
    auto* capture = static_cast<CImageProxy*>(object.Get());
    EXPECT_EQ(InvokeByName(capture, "UsePBuffer", DISPATCH_PROPERTYPUT, {Variant::Bool(true)}, nullptr), S_OK);
    return capture->CaptureElement(captured);
  };
  auto anyBackdrop = [](const CapturedPixels& captured) {
    for (size_t i = 0; i + 3 < captured.rgba.size(); i += 4)
      if (captured.rgba[i] == 255 || captured.rgba[i + 1] == 255 || captured.rgba[i + 2] == 255) return true;
    return false;
  };
  CapturedPixels framed, alone;
  ASSERT_TRUE(captureOffScreen(false, framed));
  EXPECT_TRUE(anyBackdrop(framed)) << "the frame shows the backdrop through the empty window";
  ASSERT_TRUE(captureOffScreen(true, alone));
  EXPECT_GT(alone.width, 0);
  EXPECT_FALSE(anyBackdrop(alone)) << "drawn alone, the empty window is all clear";
}

}  // namespace kesto::canvas_testing
