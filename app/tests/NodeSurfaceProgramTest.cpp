// A script gives a node's surface a picture file in the running program: a 2D image takes the file as
// its picture (its sides kept within 8 to 2048 pixels) and shows it on air, and a 3D model's surfaces
// report the texture units they use.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/WavefrontModel.h"
#include "platform/PngFile.h"
#include "playout/FrameBuffer.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

class NodeSurfaceProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-node-surface"); }

  // A picture file of one colour (0xAABBGGRR).
  std::string Picture(const char* name, int width, int height, uint32_t rgba) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], &rgba, 4);
    const std::filesystem::path file = m_folder.Path() / name;
    return WriteRgbaPng(file, pixels.data(), width, height) ? file.string() : std::string();
  }

  // Adds an element on a node of the canvas scene with the canvas's context current.
  template <class Make>
  CNode* AddNode(const char* name, Make make) {
    CMfcglView* canvas = m_session->Canvas();
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    if (!canvas->MakeCurrent()) return nullptr;
    CPrimitive* element = make();
    CNode* node = nullptr;
    if (element != nullptr) {
      CSceneGraph* graph = Channel()->GetSceneGraph();
      node = new CNode(element, graph, true);
      node->SetName(name);
      graph->AddNode(node, nullptr, -1, false);
      element->ResetTransformKeys();
    }
    canvas->ReleaseCurrent(wasCurrent);
    return node;
  }

  // Pixels of the frame near a colour (0xAABBGGRR, alpha left out).
  static int PixelsOf(const OutputFrame& frame, uint32_t rgb) {
    int count = 0;
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint32_t p = frame.PixelFromTop(x, y);
        bool near = true;
        for (int shift : {0, 8, 16})
          near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) < 40;
        if (near) ++count;
      }
    return count;
  }
};

TEST_F(NodeSurfaceProgramTest, ApplyTextureGivesAnImageItsPictureOnAir) {
  const std::string green = Picture("green.png", 64, 64, 0xFF00FF00u);
  const std::string red = Picture("red.png", 64, 64, 0xFF0000FFu);
  const std::string tall = Picture("tall.png", 4, 3000, 0xFFFF0000u);
  ASSERT_FALSE(green.empty() || red.empty() || tall.empty());
  C2DObjectPrimitive* image = nullptr;
  ASSERT_NE(AddNode("Pic", [&] {
              image = new C2DObjectPrimitive();
              if (!image->OpenImage(green, true)) return static_cast<CPrimitive*>(nullptr);
              return static_cast<CPrimitive*>(image);
            }),
            nullptr);

  // A picture of 4 x 3000 pixels is taken at 8 x 2048.
  ASSERT_EQ(RunMacroScript("ActiveCanvas.Scene.Element(\"Pic\").ApplyTexture 0, 1, \"" + tall + "\"\r\n"), 0)
      << GetMacroEngineErrorText();
  EXPECT_EQ(image->imageWidth, 8);
  EXPECT_EQ(image->imageHeight, 2048);

  // The take hands the canvas scene to the output.
  ASSERT_EQ(RunMacroScript("ActiveCanvas.Scene.Element(\"Pic\").ApplyTexture 0, 1, \"" + red + "\"\r\n"), 0)
      << GetMacroEngineErrorText();
  const int64_t before = Output().FrameCount();
  m_session->Canvas()->TransferSceneToOutput();
  const OutputFrame frame = WaitForFrame(before, [](const OutputFrame& f) { return PixelsOf(f, 0x0000FF) > 500; });
  EXPECT_GT(PixelsOf(frame, 0x0000FF), 500) << "the applied picture is not on air";
  EXPECT_EQ(PixelsOf(frame, 0x00FF00), 0) << "the old picture is still on air";

}

TEST_F(NodeSurfaceProgramTest, SurfaceUnitsCountsTheTexturedLayersOfAModel) {
  const std::string obj = (m_folder.Path() / "square.obj").string();
  std::ofstream(obj) << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
  const std::string red = Picture("red.png", 16, 16, 0xFF0000FFu);
  C3DObjectPrimitive* model = nullptr;
  ASSERT_NE(AddNode("Square", [&] {
              model = static_cast<C3DObjectPrimitive*>(Create3DObjectPrimitive(obj, false, false));
              return static_cast<CPrimitive*>(model);
            }),
            nullptr);
  // Two layers of the surface get a picture through the script; surface 0 answers for all surfaces.
  ASSERT_EQ(RunMacroScript("Set n = ActiveCanvas.Scene.Element(\"Square\")\r\n"
                           "If n.SurfaceUnits(0) <> 0 Then Err.Raise 1, , \"before: \" & n.SurfaceUnits(0)\r\n"
                           "n.ApplyTexture 1, 0, \"" + red + "\"\r\n"
                           "n.ApplyTexture 1, 1, \"" + red + "\"\r\n"
                           "If n.SurfaceUnits(0) <> 2 Then Err.Raise 2, , \"after: \" & n.SurfaceUnits(0)\r\n"
                           "If n.SurfaceUnits(1) <> 0 Then Err.Raise 3\r\n"),
            0)
      << GetMacroEngineErrorText();
  const SurfaceLayer* layer = model->GetLayer(0, 0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->textureFile, red);
  EXPECT_EQ(layer->textureKind, 1);
}

}  // namespace
}  // namespace kesto
