/*
 * Checks the texture-size helpers and the per-type chains of material layers, using meshes that
 * have no drawing context. Layers are reached by triangle type and layer number, and the accessors
 * answer 1 when they reach the layer and 0 when they refuse. Setting a layer to type 0 without the
 * keep flag removes it, which relinks the chain. Operations that create textures are refused here
 * because no context is current.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "text_geometry/MeshObject.h"

namespace {

TEST(Materials, PowerOfTwoSizes) {
  // The switch to the next power comes halfway: 47 stays at 32, while 48, midway between 32 and
  // 64, goes up. Results stay within 32 to 8192.
  struct {
    int n, pow2;
  } cases[] = {{0, 32}, {47, 32}, {48, 64}, {95, 64}, {96, 128}, {1535, 1024}, {1536, 2048}, {6143, 4096}, {6144, 8192}, {100000, 8192}};
  for (const auto& c : cases) EXPECT_EQ(CMeshObject::GetPow2(c.n), c.pow2) << c.n;
  // Sizes go up to a power of two, stop at 4096 and are then divided: 300 becomes 512 and halves
  // to 256, 5000 becomes 4096 and halves to 2048. One negative size zeroes both outputs, even
  // beside a valid 5.
  struct {
    int w, h;
    unsigned divisor;
    int ow, oh;
  } next[] = {{300, 5000, 2, 256, 2048}, {0, 1, 1, 1, 1}, {3, 2049, 1, 4, 4096}, {-1, 5, 1, 0, 0}, {64, 64, 4, 16, 16}};
  for (const auto& c : next) {
    int in[2] = {c.w, c.h}, out[2] = {-9, -9};
    CMeshObject::NextPower2(in, c.divisor, out);
    EXPECT_EQ(out[0], c.ow) << c.w;
    EXPECT_EQ(out[1], c.oh) << c.h;
  }
}

TEST(Materials, AccessorsReachTheirLayerOrRefuse) {
  CMeshObject mesh;
  float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f}, back[4] = {};
  EXPECT_EQ(mesh.SetMaterialColorProperty(TriangleEdges, GL_SPECULAR, rgba), 1);
  EXPECT_EQ(mesh.GetMaterialColorProperty(TriangleEdges, GL_SPECULAR, back), 1);
  EXPECT_FLOAT_EQ(back[2], 0.3f);
  EXPECT_EQ(mesh.SetMaterialColorProperty(TriangleEdges, GL_SHININESS, rgba), 0);
  EXPECT_EQ(mesh.SetMaterialColorProperty(3, GL_DIFFUSE, rgba), 0);
  EXPECT_EQ(mesh.SetMaterialTextureRotate(TriangleFaces, 45, 1), 0);  // no layer 1

  // Transparency goes in as a percentage and is read back as opacity: 1 - 30 / 100 = 0.7.
  EXPECT_EQ(mesh.SetMaterialTextureTransparency(TriangleFaces, 30, 0), 1);
  float opacity = 0;
  mesh.GetMaterialTextureTransparency(TriangleFaces, &opacity, 0);
  EXPECT_FLOAT_EQ(opacity, 0.7f);
  int type = -1;
  EXPECT_EQ(mesh.GetMaterialTextureType(TriangleFaces, nullptr, 0), 0);
  EXPECT_EQ(mesh.GetMaterialTextureType(TriangleFaces, &type, 0), 1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(mesh.SetMaterialTextureFileName(TriangleFaces, "a.png", 0), 0);  // only image layers take names
  mesh.SetMaterialTextureType(TriangleFaces, 4, 0, true);
  EXPECT_EQ(mesh.SetMaterialTextureFileName(TriangleFaces, "a.png", 0), 1);
  EXPECT_EQ(mesh.SetExtendFaceTextureToAll(true, TriangleFaces, 0), 1);
  EXPECT_TRUE(mesh.GetExtendFaceTextureToAll());
  EXPECT_EQ(mesh.GetTextureCount(-1), 1);
  // Starts as true so that the false below must have been written by the call.
  bool loaded = true;
  mesh.GetMaterialTextureIsLoaded(TriangleFaces, &loaded, 0);
  EXPECT_FALSE(loaded);
}

TEST(Materials, RemovingLayerZeroKeepsItsColoursAndTakesTheNextLayersTexture) {
  CMeshObject mesh;
  MaterialProperties* first = mesh.GetMaterialLayer(TriangleCorners, 0);
  first->diffuse[1] = 0.9f;
  first->shininess = 12;
  first->textureType = 3;
  // The chain is linked by hand, so both nextLayer and previousLayer have to be set for every
  // pair.
  MaterialProperties* second = CMeshObject::NewMaterial();
  MaterialProperties* third = CMeshObject::NewMaterial();
  first->nextLayer = second;
  second->previousLayer = first;
  second->nextLayer = third;
  third->previousLayer = second;
  second->textureType = 4;
  second->rotation = 33;
  second->textureFileName = "second.png";
  second->diffuse[1] = 0.1f;
  third->textureType = 3;
  EXPECT_EQ(mesh.GetTextureCount(TriangleCorners), 3);

  // The struct of layer 0 stays at its address and takes over the texture fields of the second
  // layer, while its own diffuse colour and shininess remain. The second layer drops out of the
  // chain, so the third must point back to the first.
  ASSERT_EQ(mesh.SetMaterialTextureType(TriangleCorners, 0, 0, false), 1);
  MaterialProperties* now = mesh.GetMaterialLayer(TriangleCorners, 0);
  EXPECT_EQ(now, first);
  EXPECT_FLOAT_EQ(now->diffuse[1], 0.9f);
  EXPECT_FLOAT_EQ(now->shininess, 12);
  EXPECT_EQ(now->textureType, 4);
  EXPECT_FLOAT_EQ(now->rotation, 33);
  EXPECT_EQ(now->textureFileName, "second.png");
  EXPECT_EQ(now->previousLayer, nullptr);
  ASSERT_EQ(now->nextLayer, third);
  EXPECT_EQ(third->previousLayer, now);

  // A deeper layer set to type 0 leaves the chain; with keep it stays.
  EXPECT_EQ(mesh.SetMaterialTextureType(TriangleCorners, 0, 1, true), 1);
  EXPECT_EQ(mesh.GetMaterialLayer(TriangleCorners, 1), third);
  EXPECT_EQ(mesh.SetMaterialTextureType(TriangleCorners, 0, 1, false), 1);
  EXPECT_EQ(mesh.GetMaterialLayer(TriangleCorners, 1), nullptr);
  EXPECT_EQ(now->nextLayer, nullptr);

  // The last layer 0 stays in place with type 0.
  EXPECT_EQ(mesh.SetMaterialTextureType(TriangleCorners, 0, 0, false), 1);
  EXPECT_EQ(mesh.GetMaterialLayer(TriangleCorners, 0), first);
  EXPECT_EQ(mesh.GetTextureCount(TriangleCorners), 0);
}

TEST(Materials, TextureOperationsNeedACurrentContext) {
  CMeshObject mesh;
  std::vector<unsigned char> pixels(12);
  _AUX_RGBImageRec image;
  image.sizeX = 2;
  image.sizeY = 2;
  image.data = pixels.data();
  // Gives layer 0 an image type first, so the refusal of the first call below does not come from a
  // layer that cannot hold an image.
  mesh.SetMaterialTextureType(TriangleFaces, 3, 0, true);
  EXPECT_EQ(mesh.SetMaterialTextureProperty(TriangleFaces, "a.png", &image, 3, true, 0, nullptr), 0);
  EXPECT_EQ(mesh.SetMaterialTextureProperty(7, "a.png", &image, 3, true, 0, nullptr), 0);
}

}  // namespace
