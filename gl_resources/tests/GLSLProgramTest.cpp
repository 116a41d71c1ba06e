// GLSL programs built from shader files beside the test binary, on a headless context.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Prompt.h"
#include "GLResourceTestSupport.h"

namespace {

// Writes shader files into the Shaders folder beside the test binary and removes them afterwards.
class GlslProgramTest : public kesto::testing::HostDeviceTest {
protected:
  // As a member this outlives TearDown, so the entry points still work while the test body's
  // programs are destroyed and the fixture is torn down.
  kesto::testing::EglExtensionsReset extensionsReset;
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // code below would run without a context.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    ASSERT_TRUE(GLExtensions().shaderObjects);
    kesto::SetPrompt(&prompt);
  }
  void TearDown() override {
    // The prompt is a member of this fixture, so the global pointer has to be cleared before the
    // fixture is destroyed.
    kesto::SetPrompt(nullptr);
    for (const std::string& file : m_files) std::filesystem::remove(file);
    HostDeviceTest::TearDown();
  }
  // Creates the folder when needed and notes the path, so TearDown removes the file even when an
  // ASSERT ends the test early.
  std::string WriteShader(const std::string& name, const std::string& text) {
    const std::string path = kesto::gl::ProgramFolder() + "Shaders/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // shader loads it.
    std::ofstream(path) << text;
    m_files.push_back(path);
    return path;
  }
  // Returns a heap shader, or null after deleting one whose file did not load. The caller holds
  // its single reference until a successful Attach hands it to a program.
  template <class Shader>
  Shader* Load(const std::string& relative) {
    auto* shader = new Shader();
    if (shader->LoadFile(relative.c_str())) return shader;
    delete shader;
    return nullptr;
  }

  kesto::ScriptedPrompt prompt;

private:
  std::vector<std::string> m_files;
};

// The attribute feeds the varying that the fragment shader reads. A linker may drop an unused
// attribute, and the lookup of "weight" would then find nothing.
const char* kTestVertex = R"(
attribute float weight;
varying float shade;
void main() { shade = weight; gl_Position = ftransform(); }
)";
// Each uniform contributes to the output colour, because the test compares the complete list of
// active uniforms and an unused one could be missing from it.
const char* kTestFragment = R"(
uniform float scale;
uniform vec3 tint;
uniform int mode;
varying float shade;
void main() { gl_FragColor = vec4(tint * scale * shade, float(mode)); }
)";

TEST_F(GlslProgramTest, BuildsFromFilesAndListsItsVariables) {
  WriteShader("kesto_test_program.vert", kTestVertex);
  WriteShader("kesto_test_program.frag", kTestFragment);
  CGLSLProgram program;
  program.SetName("Test");
  // One name uses a backslash and the next a slash; both have to reach the files just written.
  auto* vertex = Load<CGLSLVertexShader>("Shaders\\kesto_test_program.vert");
  auto* fragment = Load<CGLSLFragmentShader>("Shaders/kesto_test_program.frag");
  ASSERT_NE(vertex, nullptr);
  ASSERT_NE(fragment, nullptr);
  EXPECT_EQ(fragment->GetSource(), kTestFragment);
  ASSERT_TRUE(program.Attach(vertex));
  ASSERT_TRUE(program.Attach(fragment));
  ASSERT_TRUE(program.Build());
  EXPECT_TRUE(prompt.Asked().empty());

  std::vector<std::string> uniforms;
  for (int n = 0; n < program.Uniforms()->GetCount(); ++n) uniforms.push_back(program.Uniforms()->Get(n)->GetName());
  // The driver may report active uniforms in any order, so the names are sorted before the
  // comparison.
  std::sort(uniforms.begin(), uniforms.end());
  // The built-in matrix of ftransform is an active uniform too.
  EXPECT_EQ(uniforms, (std::vector<std::string>{"gl_ModelViewProjectionMatrix", "mode", "scale", "tint"}));
  EXPECT_NE(program.Attributes()->FindByName("weight"), nullptr);
  EXPECT_EQ(program.GetUniform("missing"), nullptr);
  EXPECT_EQ(program.GetUniform("Scale"), nullptr);  // names match exactly

  // Uniform values go to the program in use, so it is made current before any of them is set.
  ASSERT_TRUE(program.Use(true));
  CGLSLUniform* tint = program.GetUniform("tint");
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->GetType(), unsigned(GL_FLOAT_VEC3_ARB));
  // The count passed is 3, so the trailing nines are not part of the value.
  const float colour[5] = {0.25f, 0.5f, 0.75f, 9, 9};
  EXPECT_TRUE(tint->SetFloats(colour, 3));
  const float other[5] = {1, 1, 1, 1, 1};
  EXPECT_TRUE(tint->SetFloats(other, 5));  // not a vector size: nothing changes
  EXPECT_FALSE(tint->SetFloats(nullptr, 3));
  float read[4] = {0, 0, 0, 0};
  EXPECT_FALSE(tint->GetValue(read));  // callers use the array
  // These are the components of the first call: had the five-element call written anything, they
  // would read 1.
  EXPECT_FLOAT_EQ(read[0], 0.25f);
  EXPECT_FLOAT_EQ(read[2], 0.75f);
  const int mode = 1;
  EXPECT_TRUE(program.GetUniform("mode")->SetInts(&mode, 1));
  EXPECT_TRUE(program.Use(false));
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
}

// Both files load, because loading only reads the text; the missing semicolon shows up when Build
// compiles. The broken shader is attached first, so Build stops there, shows one prompt with that
// shader's own log and neither compiles the second shader nor links.
TEST_F(GlslProgramTest, ASyntaxErrorStopsTheBuildWithThatShadersLog) {
  WriteShader("kesto_test_broken.frag", "void main() { gl_FragColor = vec4(1.0) }\n");
  WriteShader("kesto_test_fine.frag", "void main() { gl_FragColor = vec4(1.0); }\n");
  CGLSLProgram program;
  auto* broken = Load<CGLSLFragmentShader>("Shaders/kesto_test_broken.frag");
  auto* fine = Load<CGLSLFragmentShader>("Shaders/kesto_test_fine.frag");
  ASSERT_TRUE(broken && fine);
  ASSERT_TRUE(program.Attach(broken));
  ASSERT_TRUE(program.Attach(fine));
  EXPECT_FALSE(program.Build());
  std::string log;
  ASSERT_TRUE(broken->GetInfoLog(log));
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, log);
  GLint status = -1;
  ASSERT_TRUE(fine->GetParameter(GL_OBJECT_COMPILE_STATUS_ARB, GL_INT, &status));
  EXPECT_EQ(status, 0);  // the shader after the broken one was never compiled
  GLint linked = -1;
  ASSERT_TRUE(program.GetParameter(GL_OBJECT_LINK_STATUS_ARB, GL_INT, &linked));
  EXPECT_EQ(linked, 0);
  EXPECT_EQ(program.Uniforms()->GetCount(), 0);
}

TEST_F(GlslProgramTest, NamesOutsideTheShadersFolderAndMissingFilesAreReported) {
  const std::string folder = kesto::gl::ProgramFolder();
  // A name and the full path it should resolve to; an empty path means the name is refused. The
  // first row shows that resolving does not require the file to exist.
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"Shaders\\kesto_no_such.frag", folder + "Shaders/kesto_no_such.frag"},
      {"Shaders/sub/x.frag", folder + "Shaders/sub/x.frag"},
      {"Shaders/../secret.frag", ""},
      {"Shaders\\..\\secret.frag", ""},
      {"/etc/passwd", ""},
      {"Other/x.frag", ""},
      {"Shaders/", ""},
      {"C:\\Shaders\\x.frag", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kesto::gl::ShaderPath(c.name), c.path) << c.name;

  CGLSLFragmentShader shader;
  EXPECT_FALSE(shader.LoadFile("Shaders\\kesto_no_such.frag"));
  // A refused name fails like a missing file and also raises a prompt, hence the two prompts
  // counted below.
  EXPECT_FALSE(shader.LoadFile("Shaders/../CMakeCache.txt"));
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Shader file " + folder + "Shaders/kesto_no_such.frag not found!");
  EXPECT_TRUE(shader.GetSource().empty());
}

// Attach takes over the caller's reference instead of adding one. The new shader's single
// reference goes to the first program, and AddRef supplies another for the second, making 2.
// Releasing the first program drops the count to 1.
TEST_F(GlslProgramTest, ProgramsReleaseTheirShadersOnce) {
  auto* shared = new CGLSLFragmentShader();
  ASSERT_TRUE(shared->SetSource("void main() { gl_FragColor = vec4(0.0); }"));
  // This program is on the heap because its last Release destroys it, while the second is an
  // ordinary local.
  auto* first = new CGLSLProgram();
  CGLSLProgram second;
  ASSERT_TRUE(first->Attach(shared));
  shared->AddRef();
  ASSERT_TRUE(second.Attach(shared));
  EXPECT_EQ(shared->RefCount(), 2);
  EXPECT_EQ(first->Release(), 0);
  EXPECT_EQ(shared->RefCount(), 1);  // still held by the second program
  ASSERT_TRUE(second.Build());
  // The shader may be gone after this call, so the pointer must not be used again.
  EXPECT_TRUE(second.Detach(shared));  // its last reference goes with it
  EXPECT_TRUE(second.Attached().empty());
  EXPECT_FALSE(second.Detach(nullptr));

  // A program without uniforms answers null for any name.
  EXPECT_EQ(second.Uniforms()->GetCount(), 0);
  EXPECT_EQ(second.GetUniform("anything"), nullptr);
}

// A plain TEST, so no context is created. The lookup returns null for every name, and each call on
// the program has to fail cleanly instead of calling a null entry point.
TEST(GlslProgramNoContext, WithoutEntryPointsEverythingAnswersFalse) {
  SetGLExtensionSource({+[](const char*) -> kesto::PROC { return nullptr; }, +[]() -> const char* { return ""; }});
  LoadGLExtensions();
  CGLSLProgram program;
  EXPECT_FALSE(program.IsValid());
  EXPECT_FALSE(program.Create());
  EXPECT_FALSE(program.Build());
  EXPECT_FALSE(program.Use(true));
  EXPECT_FALSE(program.Use(false));
  EXPECT_EQ(program.GetUniform("x"), nullptr);
  auto* shader = new CGLSLVertexShader();
  EXPECT_FALSE(shader->SetSource("void main() {}"));
  EXPECT_FALSE(program.Attach(shader));
  // The refused Attach took no reference, so the shader still belongs to the test.
  delete shader;
  // The table is shared by the process and no fixture member resets it here, so the default source
  // is restored by hand.
  SetGLExtensionSource({});
}

// Every shipped shader compiles and links in the pairings its users build.
TEST_F(GlslProgramTest, ShippedShadersBuild) {
  // Each inner list is one program, and its first file names it in a failure message.
  const std::vector<std::vector<std::string>> programs = {
      {"RemovePremult.frag"},
      {"TintShift.frag", "TintShift.vert"},
      {"SpecularFilter.frag", "FFVertex.vert"},
      {"Blur.frag"},
      {"GlowFragMult.frag"},
      {"Blur2DText.frag"},
      {"MetalPaint.frag", "MetalPaint.vert"},
      {"Refract.frag", "Refract.vert"},
      {"AlphaMap.frag", "TintShift.vert"},
      {"TranscodeYuva.frag"},
  };
  for (const auto& files : programs) {
    CGLSLProgram program;
    for (const std::string& file : files) {
      const std::string name = "Shaders\\" + file;
      // The cast gives both branches of the conditional a common pointer type, since the vertex
      // and fragment classes are otherwise unrelated to each other.
      CGLSLShader* shader = file.ends_with(".vert") ? static_cast<CGLSLShader*>(Load<CGLSLVertexShader>(name))
                                                    : Load<CGLSLFragmentShader>(name);
      ASSERT_NE(shader, nullptr) << file;
      ASSERT_TRUE(program.Attach(shader));
    }
    // EXPECT rather than ASSERT lets the remaining pairings build after one fails.
    EXPECT_TRUE(program.Build()) << files[0];
  }
  // Turns each recorded prompt into a failure carrying its text, so a compile log appears in the
  // test output.
  for (const auto& question : prompt.Asked()) ADD_FAILURE() << question.text;
}

}  // namespace
