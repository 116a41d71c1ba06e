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

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "automation/CanvasProxy.h"
#include "automation/ElementProxy.h"
#include "automation/ImageProxy.h"
#include "automation/NodeProxy.h"
#include "automation/SceneProxy.h"
#include "automation/VideoCaptureProxy.h"
#include "canvas/tests/CanvasFixture.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/Dib.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kCanvasWidth = 64;
constexpr int32_t kCanvasHeight = 48;

class ElementCapture : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    if (HasFatalFailure()) return;
    window = std::make_unique<FakeViewWindow>(kCanvasWidth, kCanvasHeight);
    CreateCanvas();
    RepointCanvasObjects(view.get());
    InstallSceneProxyMaker();
    InstallNodeObjectMaker();
    SetMainFrameCheck([] { return true; });
    graph = new CSceneGraph(false, document.get());
    graph->SetName("Capture");
    const SceneRaster raster{kCanvasWidth, kCanvasHeight, 1, 1, 0, 0, 30.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("Capture");
    graph->SetRecord(record);
    graph->SetChannel(memory->GetNodeChannel());
    record->SetFrameBuffer(memory->GetNodeChannel());
    memory->PutSceneOnCanvas(record, "", false);
    ASSERT_EQ(document->GetSceneGraph(), graph);
    folder = fs::temp_directory_path() / ("kesto-capture-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }

  void TearDown() override {
    RemoveNodeObjectMaker();
    CSceneGraph::SetProxyMaker(nullptr);
    SetMainFrameCheck(nullptr);
    RepointCanvasObjects(nullptr);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    CanvasFixture::TearDown();
  }

  // A solid 2D image element (red, green, blue, alpha) of w x h on a node of its own.
  C2DObjectPrimitive* AddSolidImage(const char* name, int32_t w, int32_t h, const uint8_t rgba[4]) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], rgba, 4);
    CDib picture;
    EXPECT_TRUE(picture.CreateDibFromPixels(w, h, pixels.data(), 32, nullptr, CDib::pfRgb));
    auto* image = new C2DObjectPrimitive();
    image->finalName = 1;
    double sx = 1, sy = 1;
    EXPECT_TRUE(image->BuildPixelFrame(picture, w, h, w, h, &sx, &sy, 0, false));
    AddNode(image, name);
    image->ResetTransformKeys();
    return image;
  }

  CNode* AddNode(CPrimitive* element, const char* name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(59, false, false);
    return node;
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

  CSceneGraph* graph = nullptr;
  fs::path folder;
};

TEST_F(ElementCapture, ImageElementOnAndOffScreen) {
  const uint8_t orange[4] = {250, 120, 10, 255};
  C2DObjectPrimitive* image = AddSolidImage("Orange", 16, 12, orange);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  ASSERT_TRUE(element);
  for (bool offscreen : {false, true}) {
    DispatchPtr object = DispatchPtr::Attach(ImageOf(element));
    auto* capture = static_cast<CImageProxy*>(object.Get());
    ASSERT_EQ(InvokeByName(capture, "UsePBuffer", DISPATCH_PROPERTYPUT, {Variant::Bool(offscreen)}, nullptr), S_OK);
    CapturedPixels captured;
    ASSERT_TRUE(capture->CaptureElement(captured)) << offscreen;
    int32_t rect[4] = {};
    ASSERT_TRUE(dynamic_cast<CElementProxy*>(element.Get())->ComputeScreenRect(rect));
    EXPECT_EQ(captured.width, rect[2] - rect[0]) << offscreen;
    EXPECT_EQ(captured.height, rect[3] - rect[1]) << offscreen;
    ASSERT_GT(captured.width, 2);
    const uint8_t* centre = CentreOf(captured);
    EXPECT_EQ(std::vector<uint8_t>(centre, centre + 3), std::vector<uint8_t>(orange, orange + 3)) << offscreen;
    EXPECT_EQ(capture->GetUsePBuffer(), offscreen);
    // The canvas was put back: not capturing any more.
    EXPECT_FALSE(view->IsOutputSuspended());
  }
}

TEST_F(ElementCapture, CapturedElementSavesWithItsAlpha) {
  const uint8_t green[4] = {10, 200, 30, 255};
  C2DObjectPrimitive* image = AddSolidImage("Green", 16, 12, green);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  Variant imageObject;
  ASSERT_EQ(InvokeByName(element.Get(), "Image", DISPATCH_PROPERTYGET, {}, &imageObject), S_OK);
  ASSERT_NE(imageObject.DispatchValue(), nullptr);
  const fs::path png = folder / "green.png";
  Variant saved;
  ASSERT_EQ(InvokeByName(imageObject.DispatchValue(), "Save", DISPATCH_METHOD, {Variant(png.string()), Variant("")}, &saved),
            S_OK);
  ASSERT_EQ(saved.BoolValue(), VARIANT_TRUE);
  Magick::Image read(png.string());
  Magick::ColorRGB centre = read.pixelColor(read.columns() / 2, read.rows() / 2);
  EXPECT_NEAR(centre.green() * 255, 200, 1);
  EXPECT_NEAR(centre.alpha() * 255, 255, 1);  // complemented on capture, complemented back on save
}

TEST_F(ElementCapture, TextWindowOnAndOffScreen) {
  auto* text = new CWindow2D(CWindow2D::kText);
  CNode* node = AddNode(text, "Text");
  DispatchPtr element = ElementObjectOf(node);
  ASSERT_TRUE(element);
  int32_t rect[4] = {};
  ASSERT_TRUE(dynamic_cast<CElementProxy*>(element.Get())->ComputeScreenRect(rect));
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
  const uint8_t blue[4] = {0, 0, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("Blue", 64, 48, blue);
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
  const uint8_t* centre = view + 8 + (size_t(kCanvasHeight / 2) * kCanvasWidth + kCanvasWidth / 2) * 4;
  EXPECT_EQ(std::vector<uint8_t>(centre, centre + 3), (std::vector<uint8_t>{255, 0, 0}));  // blue, green, red
  sem_close(frames);
  munmap(const_cast<uint8_t*>(view), kSharedImageMinimum);
  object = DispatchPtr();
  EXPECT_LT(shm_open(("/" + name).c_str(), O_RDONLY, 0), 0);  // unlinked with the object
}

TEST_F(ElementCapture, FieldDataHalvesTheRows) {
  const uint8_t white[4] = {255, 255, 255, 255};
  C2DObjectPrimitive* image = AddSolidImage("Fields", 16, 12, white);
  DispatchPtr element = ElementObjectOf(image->GetNode());
  int32_t rect[4] = {};
  ASSERT_TRUE(dynamic_cast<CElementProxy*>(element.Get())->ComputeScreenRect(rect));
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
