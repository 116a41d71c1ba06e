// A picture in a scene with its own camera: the camera stands back by its distance offset and the
// picture still shows one picture pixel per output pixel.

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/DefaultProjection.h"
#include "elements/SceneObjects.h"
#include "gl_resources/tests/TexturePoolSupport.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

class CameraPicture : public TexturePoolTest {
protected:
  void SetUp() override {
    TexturePoolTest::SetUp();
    if (HasFatalFailure()) return;
    SetTextureManager(pool.get());
    SetImageElementHost(&imageHost);
    SetSceneObjectFactory(&factory);
    CPrimitive().GetVideoFormat(&savedRaster);
    CPrimitive::KeepVideoFormat(SceneRaster{});
    scene = std::make_unique<CSceneGraph>(true, nullptr);
    channel.currentScene = scene.get();
    scene->SetChannel(&channel);
    host->ClearColor(0, 0, 0, 1);
    host->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    scene.reset();
    CPrimitive::KeepVideoFormat(savedRaster);
    SetSceneObjectFactory(nullptr);
    SetImageElementHost(nullptr);
    SetTextureManager(nullptr);
    TexturePoolTest::TearDown();
  }
  uint32_t Rgb(int x, int y) {
    host->Finish();
    return Gl().ReadPixel(x, y) >> 8;
  }

  CSceneObjectFactory factory;
  TestImageHost imageHost;
  FakeSceneChannel channel;
  SceneRaster savedRaster;
  std::unique_ptr<CSceneGraph> scene;
};

TEST_F(CameraPicture, PictureKeepsOnePixelPerPixelThroughTheCameraOffset) {
  std::vector<uint32_t> pixels(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) pixels[size_t(y) * 32 + x] = x < 16 ? 0xFFFF0000u : 0xFF0000FFu;
  auto* image = new C2DObjectPrimitive();
  image->SetImageFromServerPixels(pixels.data(), 32, 32);
  auto* node = new CNode(image, scene.get(), true);
  node->SetName("Picture");
  ASSERT_GE(scene->AddNode(node, nullptr, -1, false), 0);
  image->ResetTransformKeys();  // at the depth a new element gets
  auto* camera = dynamic_cast<ICameraElement*>(scene->GetCameraElement());
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(camera->HasDistanceOffset());

  // As a channel draws: the default projection, the camera's values, the elements' values, the pass.
  SetDefaultProjection(host);
  scene->UpdateFrame(KindCamera, 0, 0, true);
  scene->UpdateFrame(0x33, 0, 0, true);
  scene->ApplyCameraAtFrame(0, 0);
  scene->Render(-1, 0, 0, 1);
  // The picture's rows: 32 output rows for its 32, centred; its columns are its pixel aspect wide.
  host->Finish();
  int left = 99, right = -1, top = 99, bottom = -1;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (Gl().ReadPixel(x, y) >> 8) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_EQ(top, 16);
  EXPECT_EQ(bottom, 47);
  EXPECT_NEAR(right - left + 1, 32 * image->GetPixelAspect(), 1.0);
  EXPECT_NEAR((left + right) / 2.0, 31.5, 0.5);
  EXPECT_EQ(Rgb(left + 2, 32), 0xFF0000u);
  EXPECT_EQ(Rgb(right - 2, 32), 0x0000FFu);
}

}  // namespace
}  // namespace kesto::testing
