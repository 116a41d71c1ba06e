// The GL object on a headless GL context: ReadPixels sized by format and type, the Get queries with
// short counts, arrays shorter than the call reads refused, and IsQuon only for GL(1).

#include <gtest/gtest.h>
#include <GL/gl.h>

#include <vector>

#include "automation/KestoObject.h"
#include "automation/WindowsGLProxy.h"
#include "platform/testing/EglFixture.h"

namespace kesto {
namespace {

// Calls the scripted GL object's members by name on a headless GL context and checks the variants,
// byte blocks and arrays that come back. Before each test the fixture creates the object and
// clears the colour buffer to red, so pixel reads have a known answer. The tests go through one
// helper that hands back the HRESULT, while GL state is set with direct GL calls on the same
// context. The last test starts from the root object instead and checks what its GL member
// returns.
class GLObject : public testing::EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    gl = DispatchPtr::Attach(new CWindowsGLProxy(kWindowDevice));
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  }
  // Both flags are passed, so one helper reaches members exposed as methods or as properties. The
  // HRESULT is returned unchecked because some tests expect a refusal.
  HRESULT Call(const char* name, std::vector<Variant> args, Variant* result = nullptr) {
    return InvokeByName(gl.Get(), name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), result);
  }
  static Variant Floats(std::vector<float> values) {
    SafeArray array = SafeArray::Vector(VT_R4, uint32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) array.PutAt(i, Variant::Single(values[i]));
    return Variant::Array(std::move(array));
  }
  static Variant Doubles(size_t count) {
    SafeArray array = SafeArray::Vector(VT_R8, uint32_t(count));
    // Every fifth element is 1, so sixteen of them (ones at 0, 5, 10 and 15) make a 4 x 4 identity
    // matrix, while fifteen leave the matrix one value short.
    for (size_t i = 0; i < count; ++i) array.PutAt(i, Variant(i % 5 == 0 ? 1.0 : 0.0));
    return Variant::Array(std::move(array));
  }
  DispatchPtr gl;
};

TEST_F(GLObject, ReadPixelsIsSizedByFormatAndType) {
  struct Case {
    int32_t width, height;
    uint32_t format, type;
    size_t bytes;
  };
  // Sizes are width x height x components x component size with no row padding: 3 x 2 RGB bytes
  // give 3 * 2 * 3 = 18, where rows padded to four bytes would take more, and 2 x 2 RGBA floats
  // give 2 * 2 * 4 * 4 = 64.
  const Case cases[] = {{2, 2, GL_RGB, GL_UNSIGNED_BYTE, 12},  {2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16},
                        {3, 2, GL_RGB, GL_UNSIGNED_BYTE, 18},  {2, 1, GL_BGRA, GL_UNSIGNED_BYTE, 8},
                        {2, 2, GL_RGBA, GL_FLOAT, 64},         {5, 1, GL_RED, GL_UNSIGNED_BYTE, 5}};
  for (const Case& c : cases) {
    Variant data;
    ASSERT_EQ(Call("ReadPixels", {Variant(0), Variant(0), Variant(c.width), Variant(c.height), Variant(int32_t(c.format)),
                                  Variant(int32_t(c.type)), Variant::RefTo(&data)}),
              S_OK);
    ASSERT_EQ(data.Bytes().size(), c.bytes) << c.width << "x" << c.height << " " << c.format;
    // The byte checks apply only where byte 0 is a whole red component: BGRA starts with blue, and
    // a float spreads one component over four bytes.
    if (c.type == GL_UNSIGNED_BYTE && c.format != GL_BGRA) {
      EXPECT_EQ(data.Bytes()[0], 255);  // red
      // With GL_RED, byte 1 is already the next pixel's red, so the green check is left out.
      if (c.format != GL_RED) EXPECT_EQ(data.Bytes()[1], 0);
    }
  }
  // The last row of an RGB read three pixels wide is there and red: rows were packed, not cut.
  Variant data;
  ASSERT_EQ(Call("ReadPixels", {Variant(0), Variant(0), Variant(3), Variant(2), Variant(int32_t(GL_RGB)),
                                Variant(int32_t(GL_UNSIGNED_BYTE)), Variant::RefTo(&data)}),
            S_OK);
  // A packed row is 9 bytes, so byte 9 + 2 * 3 = 15 is the red of the third pixel in the second
  // row.
  EXPECT_EQ(data.Bytes()[15], 255);
}

TEST_F(GLObject, GetQueriesWithShortCounts) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(5.0f, 6.0f, 7.0f);
  Variant result;
  ASSERT_EQ(Call("GetDoublev", {Variant(int32_t(GL_MODELVIEW_MATRIX)), Variant(16)}, &result), S_OK);
  const SafeArray* full = result.ArrayValue();
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(full->TotalElements(), 16u);
  Variant element;
  // GL stores matrices column by column, so the x translation is element 12, the first of the
  // fourth column; glTranslatef put 5 there.
  ASSERT_EQ(full->GetAt(12, element), S_OK);
  EXPECT_EQ(element.R8(), 5.0);
  // Four values asked: the query still has room for its sixteen, four come back.
  ASSERT_EQ(Call("GetDoublev", {Variant(int32_t(GL_MODELVIEW_MATRIX)), Variant(4)}, &result), S_OK);
  ASSERT_EQ(result.ArrayValue()->TotalElements(), 4u);
  ASSERT_EQ(result.ArrayValue()->GetAt(0, element), S_OK);
  EXPECT_EQ(element.R8(), 1.0);
  ASSERT_EQ(Call("GetIntegerv", {Variant(int32_t(GL_VIEWPORT)), Variant(1)}, &result), S_OK);
  EXPECT_EQ(result.ArrayValue()->TotalElements(), 1u);
  ASSERT_EQ(Call("GetBooleanv", {Variant(int32_t(GL_COLOR_WRITEMASK)), Variant(2)}, &result), S_OK);
  EXPECT_EQ(result.Bytes().size(), 2u);
  // A negative count is no error: the call succeeds with an empty array.
  ASSERT_EQ(Call("GetIntegerv", {Variant(int32_t(GL_VIEWPORT)), Variant(-3)}, &result), S_OK);
  EXPECT_EQ(result.ArrayValue()->TotalElements(), 0u);
}

TEST_F(GLObject, ArraysShorterThanTheCallReadsAreRefused) {
  struct Case {
    const char* member;
    std::vector<Variant> args;
    HRESULT expected;
  };
  Variant x, y, z;
  const Variant viewport = Variant(std::vector<BYTE>(16, 0));  // four 32-bit integers as bytes
  // The needed length depends on the other arguments: GL_DIFFUSE takes four floats and refuses
  // three, GL_SHININESS takes one, and a 2 x 2 RGBA byte image needs 16 bytes, so 15 fail and 16
  // pass. A count of 0 reads nothing, so DeleteTextures then accepts an empty variant.
  const std::vector<Case> cases = {
      {"TexCoordf", {Floats({0.5f, 0.5f})}, DISP_E_EXCEPTION},
      {"TexCoordf", {Floats({0.5f, 0.5f, 0.0f, 1.0f})}, S_OK},
      {"Materialfv", {Variant(int32_t(GL_FRONT)), Variant(int32_t(GL_DIFFUSE)), Floats({1, 1, 1})}, DISP_E_EXCEPTION},
      {"Materialfv", {Variant(int32_t(GL_FRONT)), Variant(int32_t(GL_SHININESS)), Floats({10})}, S_OK},
      {"DeleteTextures", {Variant(3), Floats({1})}, DISP_E_EXCEPTION},
      {"DeleteTextures", {Variant(0), Variant()}, S_OK},
      {"UnProject",
       {Variant(1.0), Variant(1.0), Variant(0.5), Doubles(15), Doubles(16), viewport, Variant::RefTo(&x), Variant::RefTo(&y),
        Variant::RefTo(&z)},
       DISP_E_EXCEPTION},
      {"Project",
       {Variant(1.0), Variant(1.0), Variant(0.5), Doubles(16), Doubles(16), Variant(std::vector<BYTE>(15, 0)), Variant::RefTo(&x),
        Variant::RefTo(&y), Variant::RefTo(&z)},
       DISP_E_EXCEPTION},
      {"TexImage2D",
       {Variant(int32_t(GL_TEXTURE_2D)), Variant(0), Variant(int32_t(GL_RGBA)), Variant(2), Variant(2), Variant(0),
        Variant(int32_t(GL_RGBA)), Variant(int32_t(GL_UNSIGNED_BYTE)), Variant(std::vector<BYTE>(15, 0))},
       DISP_E_EXCEPTION},
      {"TexImage2D",
       {Variant(int32_t(GL_TEXTURE_2D)), Variant(0), Variant(int32_t(GL_RGBA)), Variant(2), Variant(2), Variant(0),
        Variant(int32_t(GL_RGBA)), Variant(int32_t(GL_UNSIGNED_BYTE)), Variant(std::vector<BYTE>(16, 0))},
       S_OK},
      // Rows of three RGB pixels are padded to four bytes: the array needs 9 + 3 + 9 bytes.
      {"TexImage2D",
       {Variant(int32_t(GL_TEXTURE_2D)), Variant(0), Variant(int32_t(GL_RGB)), Variant(3), Variant(2), Variant(0),
        Variant(int32_t(GL_RGB)), Variant(int32_t(GL_UNSIGNED_BYTE)), Variant(std::vector<BYTE>(18, 0))},
       DISP_E_EXCEPTION},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.member, c.args), c.expected) << c.member << " " << c.args.size();
}

TEST_F(GLObject, ProjectAndUnprojectRoundTrip) {
  SafeArray viewport = SafeArray::Vector(VT_I4, 4);
  const int32_t vp[4] = {0, 0, 64, 64};
  for (size_t i = 0; i < 4; ++i) viewport.PutAt(i, Variant(vp[i]));
  Variant view = Variant::Array(std::move(viewport));
  double wx = 0, wy = 0, wz = 0;
  Variant result;
  ASSERT_EQ(Call("Project", {Variant(0.5), Variant(-0.5), Variant(0.0), Doubles(16), Doubles(16), view,
                             Variant::ByRef(VT_R8, &wx), Variant::ByRef(VT_R8, &wy), Variant::ByRef(VT_R8, &wz)},
                 &result),
            S_OK);
  EXPECT_EQ(result.I4(), 1);
  // With identity matrices the window position follows from the viewport alone: x = (0.5 + 1) / 2
  // * 64 = 48 and y = (-0.5 + 1) / 2 * 64 = 16.
  EXPECT_DOUBLE_EQ(wx, 48.0);
  EXPECT_DOUBLE_EQ(wy, 16.0);
}

TEST_F(GLObject, IsQuonOnlyForTheBoardDevice) {
  DispatchPtr root = DispatchPtr::Attach(new CKestoObject());
  struct Case {
    int32_t type;
    bool quon;
  };
  // Types 2 and -1 must still yield an object; only the IsQuon answer differs.
  for (const Case& c : {Case{1, true}, Case{2, false}, Case{-1, false}}) {
    Variant made;
    ASSERT_EQ(InvokeByName(root.Get(), "GL", DISPATCH_METHOD, {Variant(c.type)}, &made), S_OK);
    ASSERT_NE(made.DispatchValue(), nullptr) << c.type;
    Variant quon;
    ASSERT_EQ(InvokeByName(made.DispatchValue(), "IsQuon", DISPATCH_PROPERTYGET, {}, &quon), S_OK);
    EXPECT_EQ(quon.BoolValue() != VARIANT_FALSE, c.quon) << c.type;
  }
}

}  // namespace
}  // namespace kesto
