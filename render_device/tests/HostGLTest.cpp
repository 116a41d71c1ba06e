/*
 * Drives the window device over a real GL context and checks three things: what reaches the
 * driver, what the device answers from its own records, and what it replays from an attached
 * command list. The tests act through host and then look from outside, by reading a pixel, asking
 * the driver with plain gl calls or taking the device's log text. Per-context state sits in a
 * record that the thread caches, so tests that change threads or contexts also check that the
 * cache follows. Calls that finish drawing come before each pixel read.
 */
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <thread>

#include "DeviceTestSupport.h"
#include "render_device/testing/HostDeviceTest.h"
#include "render_device/GLCmdList.h"
#include "render_device/HostGL.h"
#include "render_device/LocalMatrix.h"
#include "render_device/ThreadDeviceState.h"

namespace {

using kesto::testing::LogCapture;

// The window device over the fixture's context, in pixel coordinates on a clear target.
class HostGLTest : public kesto::testing::HostDeviceTest {
protected:
  // A fatal failure in the base SetUp returns from that function alone, so it has to be tested
  // here before anything is drawn without a usable context.
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ClearInPixelCoordinates();
  }
  // The legs are twice the target's sides, so the long edge runs through the corner (Width,
  // Height) and the whole target is covered; a test may read whichever pixel it likes. It makes
  // five device calls, a number the command list test counts on.
  void Triangle() {
    host->Begin(GL_TRIANGLES);
    host->Vertex2f(0, 0);
    host->Vertex2f(2.0f * Width(), 0);
    host->Vertex2f(0, 2.0f * Height());
    host->End();
  }
  // ReadPixel packs red in the top byte, alpha in the bottom one.
  static unsigned Channel(unsigned rgba, int i) { return (rgba >> (24 - 8 * i)) & 0xFF; }
};

TEST_F(HostGLTest, DrawsThroughTheHostAndAnswersFromIt) {
  host->Color4f(1, 0, 0, 1);
  Triangle();
  host->Finish();
  const unsigned pixel = Gl().ReadPixel(Width() / 2, Height() / 2);
  EXPECT_EQ(Channel(pixel, 0), 255u);
  EXPECT_EQ(Channel(pixel, 1), 0u);
  EXPECT_EQ(host->GetError(), GLenum(GL_NO_ERROR));
  ASSERT_NE(host->GetString(GL_RENDERER), nullptr);
  EXPECT_TRUE(host->IsEnabled(GL_BLEND) == GL_FALSE);
  // Unlike glBegin, the device's Begin returns a value. End follows at once because GL rejects
  // GenLists and NewList inside an open batch.
  EXPECT_EQ(host->Begin(GL_POINTS), 0x1C00);
  host->End();
  const GLuint list = host->GenLists(1);
  EXPECT_NE(list, 0u);
  host->NewList(list, GL_COMPILE);
  host->EndList();
  EXPECT_TRUE(host->IsList(list) == GL_TRUE);
  host->DeleteLists(list, 1);
}

TEST_F(HostGLTest, GluProjectionsMatchTheSoftwareStacks) {
  host->MatrixMode(GL_PROJECTION);
  host->LoadIdentity();
  host->Perspective(60, 1.5, 1, 100);
  host->MatrixMode(GL_MODELVIEW);
  // The line of sight is (-3, 0, -4), of length 5, and its dot product with the up vector (0, 1,
  // 0) is 0.
  host->LookAt(3, 0, 4, 0, 0, 0, 0, 1, 0);
  host->Rotatef(30, 1, 1, 0);
  host->Translatef(1, 2, 3);
  host->Scalef(2, 2, 0.5f);
  // The up vector is square to the line of sight, where both LookAt forms agree.
  CLocalMatrix local;
  local.MatrixMode(GL_PROJECTION);
  local.Perspective(60, 1.5, 1, 100);
  local.MatrixMode(GL_MODELVIEW);
  local.LookAt(3, 0, 4, 0, 0, 0, 0, 1, 0);
  local.Rotatef(30, 1, 1, 0);
  local.Translatef(1, 2, 3);
  local.Scalef(2, 2, 0.5f);
  for (GLenum pname : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
    GLdouble driver[16], ours[16];
    host->GetDoublev(pname, driver);
    local.GetDoublev(pname, ours);
    // The tolerance is wider than the one for the software stacks alone, since a driver may keep
    // its matrices in single precision.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(driver[i], ours[i], 1e-5) << pname << " element " << i;
  }
  GLdouble model[16], proj[16], x = 0, y = 0, z = 0;
  GLint view[4];
  host->GetDoublev(GL_MODELVIEW_MATRIX, model);
  host->GetDoublev(GL_PROJECTION_MATRIX, proj);
  host->GetIntegerv(GL_VIEWPORT, view);
  EXPECT_EQ(view[2], Width());
  // gluProject fails when clip w is zero, that is, for a point in the plane of the eye. Here
  // LookAt puts the origin 5 in front of the eye and the later rotation and translation bring it
  // about 3.64 back, so w is about 1.36.
  EXPECT_EQ(host->Project(0, 0, 0, model, proj, view, &x, &y, &z), GL_TRUE);
}

// The log stands for the driver calls: a switch that changes nothing must leave no line. The plain
// glIsEnabled calls then ask the driver itself, to show that the logged switches did arrive.
TEST_F(HostGLTest, RepeatedEnableAndDisableStayAwayFromTheDriver) {
  LogCapture log(*host);
  host->Disable(GL_BLEND, nullptr);
  EXPECT_EQ(log.Take(), "") << "already disabled";
  host->Enable(GL_BLEND, nullptr);
  host->Enable(GL_BLEND, nullptr);
  EXPECT_EQ(log.Take(), "Enable (GL_BLEND)\n");
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  host->Time(true);
  host->Enable(GL_BLEND, nullptr);
  EXPECT_EQ(log.Take(), "") << "no line, no timing line";
  host->Disable(GL_BLEND, nullptr);
  const std::string text = log.Take();
  // rfind from position 0 is a test for the beginning of the text; what follows "took " is a
  // measured time and can't be compared.
  EXPECT_EQ(text.rfind("Disable (GL_BLEND)\nDisable took ", 0), 0u) << text;
  host->Disable(GL_BLEND, nullptr);
  EXPECT_EQ(log.Take(), "");
  host->Time(false);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(HostGLTest, VersionAndExtensionsComeFromTheCurrentContext) {
  LogCapture log(*host);
  ASSERT_NE(host->Version(), nullptr);
  EXPECT_EQ(std::string(host->Version()), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  EXPECT_EQ(log.Take(), "") << "Version writes no line";
  ASSERT_TRUE(host->HasExtension("GL_ARB_multitexture"));
  EXPECT_EQ(log.Take(), "GetString (1F03)\n") << "the string is fetched through the device, once";
  EXPECT_TRUE(host->HasExtension("GL_ARB_vertex_buffer_object"));
  // A prefix of GL_ARB_multitexture, so a plain substring search would wrongly find it; the name
  // has to match as a whole.
  EXPECT_FALSE(host->HasExtension("GL_ARB_multi"));
  EXPECT_EQ(log.Take(), "");
  EXPECT_NE(host->GetFunction("glMultiTexCoord4fARB"), nullptr);
  EXPECT_NE(host->GetFunction("glBlendEquation"), nullptr) << "a core entry point";
  // The platform's address lookup may return a non-null pointer even for a name the driver does
  // not know, so the pointer alone proves nothing.
  EXPECT_EQ(host->GetFunction("glKestoNoSuchFunctionARB"), nullptr) << "named by no extension string";
  EXPECT_EQ(host->GetFunction("glKestoNoSuchFunctionARB"), nullptr);
  // An extension's entry point is handed out exactly when its extension is listed.
  const std::pair<const char*, const char*> gated[] = {{"glBindProgramNV", "GL_NV_vertex_program"},
                                                       {"glBlendEquationEXT", "GL_EXT_blend_minmax"},
                                                       {"glGenBuffersARB", "GL_ARB_vertex_buffer_object"}};
  for (const auto& [entry, extension] : gated)
    EXPECT_EQ(host->GetFunction(entry) != nullptr, host->HasExtension(extension)) << entry;
}

TEST_F(HostGLTest, WithoutACurrentContextNothingIsAnswered) {
  // A GL context is current per thread, so the new thread starts with none while the fixture's
  // stays current on this one.
  std::thread other([this] {
    EXPECT_EQ(host->CurrentContext(), nullptr);
    EXPECT_FALSE(host->HasExtension("GL_ARB_multitexture"));
    EXPECT_EQ(host->GetFunction("glMultiTexCoord4fARB"), nullptr);
    EXPECT_EQ(host->CommandList(), nullptr);
    CGLCmdList unattached;
    host->CommandList(&unattached);  // no record to attach it to
    EXPECT_FALSE(host->InBegin());
  });
  // Joining first keeps the device in use by one thread at a time and gets the other thread's
  // results in before the test ends.
  other.join();
  EXPECT_EQ(host->CommandList(), nullptr) << "this thread's context has no list";
}

TEST_F(HostGLTest, MultipassReplayWritesOnlyAlpha) {
  // Reference: one plain pass.
  host->Enable(GL_BLEND, nullptr);
  host->BlendFunc(GLenum(GL_ONE), GLenum(GL_ZERO));
  host->Color4f(0.2f, 0.4f, 0.6f, 0.5f);
  Triangle();
  host->Finish();
  const unsigned plain = Gl().ReadPixel(8, 8);
  // Wipes the reference drawing, as otherwise matching colours below could simply be left over
  // from the first pass.
  host->Clear(GL_COLOR_BUFFER_BIT);

  auto* list = new CGLCmdList;
  host->CommandList(list);
  ASSERT_EQ(host->CommandList(), list);
  host->Color4f(0.2f, 0.4f, 0.6f, 0.5f);
  Triangle();
  host->Finish();
  const unsigned twice = Gl().ReadPixel(8, 8);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Channel(twice, c), Channel(plain, c)) << "colour channel " << c;
  // Half of 255 is 127.5, which may round to 127 or 128, hence the slack of 1. The sum below, 0.75
  // * 255 = 191.25, gets the same.
  EXPECT_NEAR(int(Channel(plain, 3)), 128, 1);
  // Alpha pass: 0.5 * (1 - 0.5) added to the 0.5 already there.
  EXPECT_NEAR(int(Channel(twice, 3)), 191, 1);
  EXPECT_EQ(list->Count(), 5) << "Begin, three vertices and End; the colour before Begin was cleared";
  EXPECT_EQ(host->CommandList(), list) << "re-attached after the replay";
  // The alpha pass needs its own blend factors and colour mask, so the driver is asked directly
  // whether the caller's settings are back in force.
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ZERO);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (GLboolean m : mask) EXPECT_TRUE(m);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(HostGLTest, CallListsReplayOutsideABatchOnlyWithinOne) {
  const GLuint list = host->GenLists(1);
  // The list is left empty, so calling it draws nothing and the recorded counts are all that
  // matters.
  host->NewList(list, GL_COMPILE);
  host->EndList();
  auto* commands = new CGLCmdList;
  host->CommandList(commands);
  host->Begin(GL_TRIANGLES);
  host->CallList(list);
  EXPECT_TRUE(host->InBegin());
  EXPECT_EQ(commands->Count(), 2) << "inside a batch the call is only recorded";
  host->End();
  EXPECT_EQ(commands->Count(), 3);
  host->CallList(list);
  EXPECT_EQ(commands->Count(), 1) << "outside a batch: cleared, recorded, replayed alone";
  GLuint lists[1] = {list};
  host->CallLists(1, GL_UNSIGNED_INT, lists);
  // Had the earlier CallList been kept, this would be 2; CallLists starts the recording over in
  // the same way.
  EXPECT_EQ(commands->Count(), 1);
  host->DeleteLists(list, 1);
  EXPECT_EQ(host->GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HostGLTest, TheThreadKeepsItsContextRecordUntilTheContextGoes) {
  CContextData* record = host->ContextData();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(host->ContextData(), record);
  EXPECT_EQ(kesto::render::CurrentThreadState().hostContextData, record);
  // The flag marks the old record. Comparing addresses would not do, since the new record may be
  // allocated where the freed one was.
  host->InBegin(true);
  EXPECT_TRUE(host->InBegin());
  host->ContextMap().FreeContext(host->CurrentContext());
  CContextData* fresh = host->ContextData();
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(host->InBegin()) << "a freed record is not reached through the thread's cache";

  kesto::testing::EglContext second(8, 8);
  ASSERT_TRUE(second.Ok());
  // The thread's cache still points to the first context's record; dropping it makes the next
  // lookup start from the context that is current now.
  kesto::render::ForgetThreadContext();
  CContextData* other = host->ContextData();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, fresh);
  EXPECT_EQ(other->context, second.Context());
  // The second record is freed while its context still exists. The fixture's context is then made
  // current again and the cache dropped once more, or ContextData could answer with the freed
  // record.
  host->ContextMap().FreeContext(second.Context());
  ASSERT_TRUE(Gl().MakeCurrent());
  kesto::render::ForgetThreadContext();
  EXPECT_EQ(host->ContextData()->context, Gl().Context());
}

}  // namespace
