/*
 * Draws meshes through the window device on a headless context and checks what arrives: pixels,
 * logged device calls, or GL state read back directly. The fixture makes the device adopt the
 * context before each test and gives its record up afterwards. The tests run from a whole extruded
 * letter through batching of triangle runs and outline state to texture layers and the material
 * that corners borrow from faces. Call counts come from the device's own log, so drawing has to go
 * through the device to be seen.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/EglFixture.h"
#include "render_device/HostGL.h"
#include "render_device/ThreadDeviceState.h"
#include "text_geometry/CharacterObject.h"
#include "text_geometry/DrawingParameters.h"
#include "OutlineFixtures.h"

namespace {

// Drawing on the window device over the fixture's headless context.
class MeshDrawingTest : public kesto::testing::EglTest {
protected:
  int Width() const override { return 96; }
  int Height() const override { return 96; }

  // The base set-up must come first because it creates the context. The device then looks the
  // context up afresh, and each test starts with a full viewport, a black background and a cleared
  // depth buffer, which the pixel checks rely on.
  void SetUp() override {
    EglTest::SetUp();
    kesto::render::ForgetThreadContext();  // the fixture made its context current without the device
    host = static_cast<CHostGL*>(GL(2));
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->GetCurrentContext(), nullptr);
    host->Viewport(0, 0, Width(), Height());
    host->ClearColor(0, 0, 0, 1);
    host->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    // Has to run before the base TearDown, while the device can still name the current context
    // whose record is freed.
    host->ContextMap().FreeContext(host->CurrentContext());
    EglTest::TearDown();
  }

  // Counts the device's log lines that start with `call` while `draw` runs.
  int CountCalls(const char* call, const std::function<void()>& draw) {
    // The stream belongs to the device once Log has it, so it must be read before Log(nullptr) and
    // must not be closed here.
    FILE* stream = std::tmpfile();
    host->Log(stream);
    draw();
    std::fflush(stream);
    std::rewind(stream);
    int count = 0;
    char line[512];
    // Only the start of each line is compared, so the count also takes in calls whose names merely
    // begin with the given text.
    size_t n = std::strlen(call);
    while (std::fgets(line, sizeof line, stream))
      if (std::strncmp(line, call, n) == 0) ++count;
    host->Log(nullptr);  // closes the stream
    return count;
  }

  CHostGL* host = nullptr;
};

CMeshTriangle Tri(int a, int b, int c, int16_t mode, uint16_t type = TriangleFaces) {
  CMeshTriangle t;
  t.m_vertices[0] = uint16_t(a), t.m_vertices[1] = uint16_t(b), t.m_vertices[2] = uint16_t(c);
  // All normals point at entry 0, so a mesh using these triangles needs at least one normal in its
  // array. The shared index is also what lets a run be drawn with a single normal call.
  t.m_vertexNormals[0] = t.m_vertexNormals[1] = t.m_vertexNormals[2] = 0;
  t.m_faceNormal = 0;
  t.m_drawMode = mode;
  t.m_type = type;
  return t;
}

TEST_F(MeshDrawingTest, DrawnLetterACoversWhereTheLetterIs) {
  auto font = fixtures::MakeFontData("DejaVu Sans");
  CCharacterObject a;
  a.SetFontData(font.get());
  a.SetName("A", false);
  a.SetCurveSmoothness(5);
  a.SetScale(CVector(1, 1, 0.2));
  a.SetCornerStyle(CTextObject::BevelCorners);
  a.SetCornerDepth(0.02f);
  a.ConstructObjectGeometry();
  ASSERT_GT(a.GetTriangles()->GetSize(), 0);
  const CSVector lo = a.GetExtentMinimum(), hi = a.GetExtentMaximum();

  host->MatrixMode(GL_PROJECTION);
  host->LoadIdentity();
  // The margin leaves a strip of background around the letter, which the corner check below
  // samples.
  const double margin = 0.05;
  host->Ortho(lo.x - margin, hi.x + margin, lo.y - margin, hi.y + margin, -1, 1);
  host->MatrixMode(GL_MODELVIEW);
  host->LoadIdentity();
  host->Disable(GL_LIGHTING, nullptr);
  host->Enable(GL_DEPTH_TEST, nullptr);

  CDrawingParameters params;
  params.SetRender();
  ASSERT_EQ(a.DrawObject(&params), 1);
  // Waits until the drawing is complete before pixels are read.
  glFinish();

  // Inverts the Ortho mapping above: lo.x - margin lands on column 0 and hi.x + margin on column
  // 96, one past the last, so points must stay inside the margin.
  auto pixel = [&](double x, double y) {
    int px = int((x - (lo.x - margin)) / (hi.x - lo.x + 2 * margin) * Width());
    int py = int((y - (lo.y - margin)) / (hi.y - lo.y + 2 * margin) * Height());
    return Gl().ReadPixel(px, py);
  };
  // The packed pixel carries red in its top byte.
  auto red = [](unsigned rgba) { return rgba >> 24; };

  // The middle of the crossbar and of each leg near the baseline are ink; the counter above the
  // crossbar, the notch between the legs and the corners are not.
  std::unique_ptr<CGlyph> glyph(a.ConstructGlyph());
  ASSERT_TRUE(glyph);
  // Contour points are in font units, while the mesh is in units of the em square; dividing by
  // this value brings the points into the coordinates that pixel() expects.
  const float em = float(font->GetEMSquare());
  int inside = 0, covered = 0;
  for (int c = 0; c < glyph->GetContourCount(); ++c) {
    const TTPolyContour& contour = glyph->GetContours().ElementAt(c);
    // The contour with a count of 1 is taken as the hole of the A. The mean of its vertices falls
    // inside that hole, and the check on inside afterwards makes sure exactly one such contour was
    // found.
    if (contour.GetInnerContourCount() != 1) continue;
    double cx = 0, cy = 0;
    for (int i = 0; i < contour.GetVertexCount(); ++i) {
      cx += contour.GetVertexOutlinePoint(i).x;
      cy += contour.GetVertexOutlinePoint(i).y;
    }
    cx /= contour.GetVertexCount() * em;
    cy /= contour.GetVertexCount() * em;
    EXPECT_EQ(red(pixel(cx, cy)), 0u) << "the counter of the A is filled";
    ++inside;
  }
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(red(pixel(lo.x - margin / 2, hi.y + margin / 2)), 0u);
  EXPECT_EQ(red(pixel((lo.x + hi.x) / 2, lo.y + 0.02)), 0u) << "the notch between the legs is filled";

  // Every sizeable front-face triangle is drawn at its centre.
  const CMeshTriangleArray& t = *a.GetTriangles();
  const CSVectorArray& v = *a.GetVerticies();
  // Relies on the order of the array: the front-face triangles come first, then the back face with
  // z at or below 0, so the loop can stop at the first triangle of another kind.
  for (int i = 0; i < t.GetSize() && t.ElementAt(i).m_type == TriangleFaces; ++i) {
    const CMeshTriangle& tri = t.ElementAt(i);
    CSVector p0 = v.ElementAt(tri.m_vertices[0]), p1 = v.ElementAt(tri.m_vertices[1]), p2 = v.ElementAt(tri.m_vertices[2]);
    if (p0.z <= 0) break;  // the back face follows
    double area = std::fabs((p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y)) / 2;
    // Slivers may cover no pixel centre near their middle, so only triangles with enough area are
    // sampled.
    if (area < 0.004) continue;
    ++covered;
    EXPECT_GT(red(pixel((p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3)), 0u) << "triangle " << i;
  }
  // Without this the loop could pass by skipping every triangle.
  EXPECT_GT(covered, 2);
}

TEST_F(MeshDrawingTest, FlatRunIsOneBatchAndStripsRestartWhereEdgesDiffer) {
  CMeshObject mesh;
  for (int i = 0; i < 8; ++i) mesh.GetVerticies()->Add(CSVector(float(i % 2), float(i / 2), 0));
  mesh.GetNormals()->Add(CSVector(0, 0, 1));
  // Mode 2 opens the run, 0 continues it and 1 closes it. The call returns the index of the last
  // triangle it drew, here 3, and 4 triangles at 3 vertices each give the 12 logged calls. The
  // normal is sent once because all four share it.
  for (int16_t mode : {2, 0, 0, 1}) mesh.GetTriangles()->Add(Tri(0, 1, 2, mode));
  CDrawingParameters params;
  params.SetRender();
  EXPECT_EQ(CountCalls("Vertex3fv", [&] { EXPECT_EQ(mesh.DrawRenderedFace(&params, 0), 3); }), 12);
  EXPECT_EQ(CountCalls("Normal3fv", [&] { mesh.DrawRenderedFace(&params, 0); }), 1);

  // Two quads that share the reversed edge (1, 3) make one strip; a third that does not starts another.
  CMeshObject strip;
  for (int i = 0; i < 10; ++i) strip.GetVerticies()->Add(CSVector(float(i % 2), float(i / 2), 0));
  strip.GetNormals()->Add(CSVector(0, 0, 1));
  // Builds one quad as the triangles (a, b, d) and (d, c, a). Mode 3 marks a quad with more to
  // follow, and a last mode of 1 ends the run.
  auto band = [](int a, int b, int c, int d, int16_t lastMode) {
    return std::vector<CMeshTriangle>{Tri(a, b, d, 3, TriangleEdges), Tri(d, c, a, lastMode, TriangleEdges)};
  };
  for (auto tri : band(0, 1, 2, 3, 3)) strip.GetTriangles()->Add(tri);
  for (auto tri : band(2, 3, 4, 5, 3)) strip.GetTriangles()->Add(tri);  // goes on from the edge (2, 3)
  for (auto tri : band(6, 7, 8, 9, 1)) strip.GetTriangles()->Add(tri);
  // The first quad's second triangle is (3, 2, 0) and the next quad opens with (2, 3, 5), the same
  // edge reversed, so one strip carries both. The third quad opens with 6 and 7, which forces a
  // second Begin. The result 5 is the index of the last of the six triangles.
  int begins = CountCalls("Begin", [&] { EXPECT_EQ(strip.DrawRenderedQuadStrip(&params, 0), 5); });
  EXPECT_EQ(begins, 2);
  // Default parameters ask for neither rendering nor outline: DrawObject still reports 1 but
  // begins no primitive.
  CDrawingParameters nothing;
  EXPECT_EQ(CountCalls("Begin", [&] { EXPECT_EQ(strip.DrawObject(&nothing), 1); }), 0);
}

TEST_F(MeshDrawingTest, OutlineDrawingRestoresStateAndLeavesDepthTestOn) {
  CMeshObject mesh;
  for (int i = 0; i < 3; ++i) mesh.GetVerticies()->Add(CSVector(float(i), 0, 0));
  mesh.GetNormals()->Add(CSVector(0, 0, 1));
  mesh.GetTriangles()->Add(Tri(0, 1, 2, 0));
  // Lighting and smooth shading are set beforehand so that their return can be checked. Depth
  // testing starts off and ends on, so a caller that wants it off must disable it again after
  // outline drawing.
  host->Enable(GL_LIGHTING, nullptr);
  host->Disable(GL_DEPTH_TEST, nullptr);
  host->ShadeModel(GL_SMOOTH);
  CDrawingParameters params;
  params.SetOutline();
  EXPECT_EQ(mesh.DrawObject(&params), 1);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLint shade = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_SMOOTH);
}

_AUX_RGBImageRec Image(int w, int h, std::vector<unsigned char>& pixels) {
  _AUX_RGBImageRec image;
  image.sizeX = w;
  image.sizeY = h;
  // The record only points into the vector, so the vector must outlive the record and must not be
  // resized while it is in use.
  image.data = pixels.data();
  return image;
}

TEST_F(MeshDrawingTest, TextureLayersLoadAppendAndUploadInTheirByteOrder) {
  CMeshObject mesh;
  std::vector<unsigned char> bgr = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  _AUX_RGBImageRec image = Image(2, 2, bgr);
  ASSERT_EQ(mesh.SetMaterialTextureType(TriangleFaces, 3, 0, true), 1);
  // Layer 2 is refused while only layer 0 exists, since a new layer can only follow directly on
  // the last one.
  EXPECT_EQ(mesh.SetMaterialTextureProperty(TriangleFaces, "pic.png", &image, 3, false, 2, nullptr), 0);
  ASSERT_EQ(mesh.SetMaterialTextureProperty(TriangleFaces, "pic.png", &image, 3, false, 0, nullptr), 1);
  bool loaded = false;
  mesh.GetMaterialTextureIsLoaded(TriangleFaces, &loaded, 0);
  EXPECT_TRUE(loaded);
  GLuint name = *mesh.GetMaterialLayer(TriangleFaces, 0)->textureName;
  glBindTexture(GL_TEXTURE_2D, name);
  std::vector<unsigned char> back(12);
  // A row is 2 * 3 = 6 bytes. The default alignment of 4 would start the second row at byte 8 and
  // write 14 bytes into a buffer of 12.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back[0], 30);  // stored blue-green-red, read as red-green-blue
  EXPECT_EQ(back[2], 10);

  // Layer 1 is appended; a movie layer keeps its name and gets no texture.
  ASSERT_EQ(mesh.SetMaterialTextureProperty(TriangleFaces, "clip.AVI", nullptr, 3, true, 1, nullptr), 1);
  ASSERT_NE(mesh.GetMaterialLayer(TriangleFaces, 1), nullptr);
  std::string file;
  mesh.GetMaterialTextureFileName(TriangleFaces, &file, 1);
  EXPECT_EQ(file, "clip.AVI");
  mesh.GetMaterialTextureIsLoaded(TriangleFaces, &loaded, 1);
  EXPECT_FALSE(loaded);

  // One byte a pixel makes no texture.
  std::vector<unsigned char> grey = {1, 2, 3, 4};
  _AUX_RGBImageRec small = Image(2, 2, grey);
  mesh.SetMaterialTextureType(TriangleEdges, 4, 0, true);
  // Storing the image succeeds; the refusal comes only when the texture is realized, so a result
  // of 1 here does not mean that a texture exists.
  EXPECT_EQ(mesh.SetMaterialTextureProperty(TriangleEdges, "g.png", &small, 1, true, 0, nullptr), 1);
  EXPECT_EQ(mesh.RealizeTexture(TriangleEdges, nullptr), 0);
  EXPECT_EQ(mesh.RealizeMaterial(TriangleEdges, 0), 0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // The live video input needs the board, which this build has not: no texture.
  MaterialProperties* video = mesh.GetMaterialLayer(TriangleCorners, 0);
  video->textureType = 3;
  ASSERT_EQ(mesh.SetMaterialTextureProperty(TriangleCorners, CMeshObject::kVideoInputName, nullptr, 4, true, 0, nullptr), 1);
  EXPECT_EQ(mesh.RealizeTexture(TriangleCorners, nullptr), 0);

  // Removal also deletes the GL texture, which is why the name is no longer known afterwards.
  // Removing a layer that does not exist counts as success.
  EXPECT_EQ(mesh.RemoveTexture(TriangleFaces, 0, nullptr), 1);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(mesh.RemoveTexture(TriangleFaces, 5, nullptr), 1);
}

TEST_F(MeshDrawingTest, CornersBorrowAnExtendingFaceTextureAndItsColours) {
  CCharacterObject mesh;
  std::vector<unsigned char> rgb(4 * 4 * 3, 200);
  _AUX_RGBImageRec image = Image(4, 4, rgb);
  mesh.SetMaterialTextureType(TriangleFaces, 3, 0, true);
  ASSERT_EQ(mesh.SetMaterialTextureProperty(TriangleFaces, "f.png", &image, 3, true, 0, nullptr), 1);
  mesh.SetExtendFaceTextureToAll(true, TriangleFaces, 0);
  mesh.SetMaterialTextureMethod(TriangleFaces, 2, 0);
  mesh.SetMaterialTextureTransparency(TriangleFaces, 30, 0);
  // The corners have no texture of their own, so realizing them falls back to the face layer
  // marked as extending to all.
  ASSERT_EQ(mesh.RealizeMaterial(TriangleCorners, 0), 1);
  GLfloat diffuse[4] = {};
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[0], 0.5f);  // the faces' red, not the corners' green
  EXPECT_FLOAT_EQ(diffuse[1], 0.0f);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint mode = 0;
  // Method 2 selects the combine mode, and the transparency of 30 arrives as the constant colour's
  // alpha of 0.7.
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_COMBINE);
  GLfloat constant[4] = {};
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
  EXPECT_NEAR(constant[3], 0.7f, 1e-6);
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_OBJECT_LINEAR);
}

}  // namespace
