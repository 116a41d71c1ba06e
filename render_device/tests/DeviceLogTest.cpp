/*
 * Checks the text a bare CGL writes for its calls, its neutral answers, and the recording and
 * replay of commands, all without a driver. LogCapture collects the log text, and the tables pair
 * a call with the line or value expected from it. Further tests cover opening and owning log
 * streams, timing lines, clearing errors and timecode arithmetic. Where a result depends on a
 * driver or on a recording list, a small subclass overrides just the methods involved.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"
#include "render_device/GLCmdList.h"

namespace {

using kesto::testing::LogCapture;

// Prints the pointer with the C library's own %p, so expected lines agree with it however the
// platform spells an address. The format must contain exactly one %p.
std::string Fmt(const char* format, const void* p) {
  char text[128];
  std::snprintf(text, sizeof text, format, p);
  return text;
}

// The format is a parameter because the log lines differ: MakeCurrent shows the thread id in
// hexadecimal, while lines such as GenLists and BindTexture show it in decimal.
std::string Tid(const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, long(gettid()));
  return text;
}

// One call and the exact text it must log. The label is used in failure messages, but "stipple"
// and "reading blend" also select their own checks in the loop.
struct LineCase {
  const char* what;
  std::function<void(CGL&)> call;
  std::string line;
};

// Makes a pointer with a known number, so its logged form can be written out in the table. It must
// go only to calls that print the pointer and do not follow it.
void* H(uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST(DeviceLog, EachFamilyWritesItsLine) {
  // Static, because the lambdas in the table capture nothing and could not use ordinary locals.
  static unsigned long value = 0;
  static int intValue = 0;
  static GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  static GLdouble plane[4] = {1, 2, 3, 4};
  static GLint viewport[4] = {0, 0, 720, 486};
  static GLint params[4] = {};
  // The register numbers are logged in hexadecimal: 144 and 145 appear as 90 and 91.
  static tagRegData writes[2] = {{144, 0xFF}, {145, 1}};
  static GLubyte stipple[128] = {};
  // The 128 bytes are logged as 32-bit words, four to a line on eight lines. On a little-endian
  // machine byte 0 is the lowest of the first word, giving 1, and 0x80 in byte 127 is the highest
  // of the last, giving 80000000.
  stipple[0] = 0x01;
  stipple[127] = 0x80;
  // The spelling of each line is pinned down, uneven spots included. TexImage2D logs the internal
  // format in decimal and the format in hexadecimal, so GL_RGBA shows up as both 6408 and 1908.
  // Some constants are named and others fall back to numbers: GL_QUADS by name but GL_TRIANGLES as
  // 4, GL_LINEAR by name but GL_CLAMP as 2900. BlendFunc with two GL_ZERO factors and an unknown
  // matrix mode leave the brackets empty.
  const std::vector<LineCase> cases = {
      {"handles", [](CGL& d) { d.CreateContext(2, static_cast<void**>(H(0x1234))); }, "CreateContext (2, 1234)\n"},
      {"handle", [](CGL& d) { d.DeleteContext(H(0xABC)); }, "DeleteContext (ABC)\n"},
      {"floats", [](CGL& d) { d.Scalef(1.0f, 2.5f, -3.0f); }, "Scalef (1, 2.5, -3)\n"},
      {"vector", [](CGL& d) { d.Color4fv(colour); }, "Color4fv (0.25, 0.5, 0.75, 1)\n"},
      {"blanks alone", [](CGL& d) { d.MixerControl(H(0xA), 1, 2, 3, 4); }, "MixerControl (A 1 2 3 4)\n"},
      {"blanks alone", [](CGL& d) { d.AlphaFunc(GL_GREATER, 0.5f); }, "AlphaFunc (204 0.5)\n"},
      {"blanks alone", [](CGL& d) { d.Vertex2i(3, 4); }, "Vertex2i (3 4)\n"},
      {"blanks alone", [](CGL& d) { d.Vertexf(1, 2, 3, 4); }, "Vertexf (1 2 3 4)\n"},
      {"video get", [](CGL& d) { d.VideoIOCSR(&value); }, Fmt("(Get)VideoIOCSR (%p)\n", &value)},
      {"video set", [](CGL& d) { d.VideoIOCSR(0x1Ful, vlmBitopSet); }, "(Set)VideoIOCSR (1F, 0)\n"},
      {"no blank", [](CGL& d) { d.VideoStandard(3); }, "(Set)VideoStandard(3)\n"},
      {"no blank", [](CGL& d) { d.VideoStandard(&intValue); }, Fmt("(Get)VideoStandard(%p)\n", &intValue)},
      {"no blank", [](CGL& d) { d.SlotDelay(2ul, &value); }, Fmt("(Get)SlotDelay(2 %p)\n", &value)},
      {"no blank", [](CGL& d) { d.VideoIOReset(); }, "VideoIOReset()\n"},
      {"no blank", [](CGL& d) { d.VideoIOGetRegister(0x2Aul, &value); }, "VideoIOGetRegister(002A)\n"},
      {"void", [](CGL& d) { d.GetVideoType(); }, "GetVideoType(void)\n"},
      {"void", [](CGL& d) { d.GetFrameRate(); }, "GetFrameRate(void)\n"},
      {"make current", [](CGL& d) { d.MakeCurrent(H(0x10), H(0x2F)); }, "MakeCurrent (10, 2F) Thread: " + Tid("%lx") + "\n"},
      {"thread", [](CGL& d) { d.GenLists(3); }, "GenLists (3) Thread: " + Tid("%ld") + "\n"},
      {"thread", [](CGL& d) { d.GenTextures(2, static_cast<GLuint*>(H(0x40))); }, "GenTextures (2, 40) Thread: " + Tid("%ld") + "\n"},
      {"thread", [](CGL& d) { d.BindTexture(GL_TEXTURE_2D, 7); }, "BindTexture (DE1, 7) Thread: " + Tid("%ld") + "\n"},
      {"image", [](CGL& d) { d.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, H(0x100)); },
       "TexImage2D (GL_TEXTURE_2D, 0, 6408, 64, 32, 0 1908, 1401, 100) Thread: " + Tid("%ld") + "\n"},
      {"image", [](CGL& d) { d.TexSubImage2D(0x8513, 1, 2, 3, 4, 5, GL_RGB, GL_FLOAT, H(0x8)); },
       "TexSubImage2D (8513, 1, 2, 3, 4, 5 1907, 1406, 8) Thread: " + Tid("%ld") + "\n"},
      {"named cap", [](CGL& d) { d.Enable(GL_BLEND, nullptr); }, "Enable (GL_BLEND)\n"},
      {"named cap", [](CGL& d) { d.Disable(GL_LIGHT7, nullptr); }, "Disable (GL_LIGHT7)\n"},
      {"named cap", [](CGL& d) { d.Enable(0x809D, nullptr); }, "Enable (GL_MULTISAMPLE_ARB)\n"},
      {"other cap", [](CGL& d) { d.Enable(0xABCD, nullptr); }, "Enable (abcd)\n"},
      {"draw buffer", [](CGL& d) { d.DrawBuffer(GL_BACK, H(5)); }, "DrawBuffer (GL_BACK 5)\n"},
      {"draw buffer", [](CGL& d) { d.DrawBuffer(0x0C00 + 7, H(5)); }, "DrawBuffer (C07 5)\n"},
      {"begin", [](CGL& d) { d.Begin(GL_QUADS); }, "Begin (GL_QUADS)\n"},
      {"begin", [](CGL& d) { d.Begin(GL_TRIANGLES); }, "Begin (4)\n"},
      {"blend", [](CGL& d) { d.BlendFunc(GLenum(GL_SRC_ALPHA), GLenum(GL_ONE_MINUS_SRC_ALPHA)); },
       "BlendFunc (GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA)\n"},
      {"blend", [](CGL& d) { d.BlendFunc(GLenum(GL_SRC_ALPHA_SATURATE), GLenum(GL_ONE)); },
       "BlendFunc (GL_SRC_ALPHA_SATURATE GL_ONE)\n"},
      {"blend", [](CGL& d) { d.BlendFunc(GLenum(GL_ZERO), GLenum(GL_ZERO)); }, "BlendFunc ()\n"},
      {"blend", [](CGL& d) { d.BlendFuncSeparate(1, 2, 3, 4); }, "BlendFunc (1, 2, 3, 4)\n"},
      {"matrix mode", [](CGL& d) { d.MatrixMode(GL_PROJECTION); }, "MatrixMode (GL_PROJECTION)\n"},
      {"matrix mode", [](CGL& d) { d.MatrixMode(0x1800); }, "MatrixMode ()\n"},
      {"depth mask", [](CGL& d) { d.DepthMask(GL_FALSE); }, "DepthMask (GL_FALSE)\n"},
      {"tex env", [](CGL& d) { d.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); },
       "TexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)\n"},
      {"tex env", [](CGL& d) { d.TexEnvi(1, 2, 3); }, "TexEnvi (1, 2, 3)\n"},
      {"tex parameter", [](CGL& d) { d.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR); },
       "TexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)\n"},
      {"tex parameter", [](CGL& d) { d.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP); },
       "TexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 2900)\n"},
      {"lower case", [](CGL& d) { d.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); }, "TexGeni (2000, 2500, 9218)\n"},
      {"lower case", [](CGL& d) { d.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, params); },
       Fmt("GetTexParameteriv (de1, 2800, %p)\n", params)},
      {"lower case", [](CGL& d) { d.PushAttrib(0xABCDE); }, "PushAttrib (abcde)\n"},
      {"quarv", [](CGL& d) { d.ScheduleQuarvWrite(0x10, 2, writes); }, "ScheduleQuarvWrite (10 (90 => FF) (91 => 1))\n"},
      {"stipple", [](CGL& d) { d.PolygonStipple(stipple); }, ""},
      {"clip plane", [](CGL& d) { d.ClipPlane(GL_CLIP_PLANE0, plane); }, "ClipPlane (3000, 1, 2, 3, 4)\n"},
      {"pick", [](CGL& d) { d.PickMatrix(1, 2, 3, 4, viewport); }, "PickMatrix (1, 2, 3, 4, 0, 0, 720, 486)\n"},
      {"map", [](CGL& d) { d.Map2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, colour); },
       "Map2f (DB7, 0, 1, 3, 4, 0, 1, 12, 4, Points follow)\n"},
      {"wide text", [](CGL& d) { d.AnimPlay(H(1), H(2), H(3), u"Go \u00e9"); }, "AnimPlay (1 2 3 Go \xc3\xa9)\n"},
      {"two blanks", [](CGL& d) { d.TexCoord3f(1, 2, 3); }, "TexCoord3f (1, 2  3)\n"},
      {"table", [](CGL& d) { d.LoadFunctionTable(); }, "LoadFunctionTable ()\n"},
      {"timecode", [](CGL& d) { d.SetTimeCode(H(0xC), 1, 2, 3, 4); }, "SetTimeCode (C, 1, 2, 3, 4)\n"},
      {"quiet", [](CGL& d) { d.Version(); d.Build(); d.GetInList(); d.HasExtension("GL_EXT_fog"); d.GetTextureError();
                             // These calls share one entry whose expected text is empty, so a line
                             // written by one of them fails the entry as a whole.
                             d.SetTextureError(true); d.Interlaced(); d.FrameRateMult(); d.TexMemAllocated();
                             unsigned long p = 0; d.ConvertToTimeCode(10ul, 25.0f, &p); d.Multipass(true); },
       ""},
      {"conveniences", [](CGL& d) { d.XYZRotatef(0, 90, 0); }, "Rotatef (90, 0, 1, 0)\n"},
      {"conveniences", [](CGL& d) { d.XYZRotatef(0, 0, 0); }, ""},
      {"conveniences", [](CGL& d) { d.XYZRotatef(10, 20, 30); },
       "Rotatef (10, 1, 0, 0)\nRotatef (20, 0, 1, 0)\nRotatef (30, 0, 0, 1)\n"},
      {"conveniences", [](CGL& d) { d.Colorf(1, 0, 0, 1); }, "Color4f (1, 0, 0, 1)\n"},
      {"reading blend", [](CGL& d) { GLenum s, t; d.BlendFunc(&s, &t); }, ""},
  };
  // One device serves the whole table, so a case must not leave behind state that changes a later
  // line. Taking the log after each call keeps the cases apart.
  CGL device;
  LogCapture log(device);
  for (const auto& c : cases) {
    c.call(device);
    const std::string got = log.Take();
    if (std::string(c.what) == "stipple") {
      char head[64];
      // The mask's address is known only at run time, so the heading is built here. %lX matches
      // the log's upper-case digits without a prefix.
      std::snprintf(head, sizeof head, "PolygonStipple (%lX Mask follows)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stipple)));
      EXPECT_EQ(got, std::string(head) + "\n1 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 80000000\n");
    } else if (std::string(c.what) == "reading blend") {
      // The call logs the addresses of its two local variables, which the test cannot know, so
      // only the line starts are compared: BE1, the source factor, is read first, then BE0, the
      // destination.
      EXPECT_EQ(got.rfind("GetIntegerv (BE1, ", 0), 0u) << got;
      EXPECT_NE(got.find("\nGetIntegerv (BE0, "), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, c.line) << c.what;
    }
  }
}

// Answers are carried as double so that flags, counts, pointers and rates fit one table. The
// values used convert exactly, which is why plain equality works.
struct ResultCase {
  const char* what;
  std::function<double(CGL&)> call;
  double expected;
};

// Reduces a pointer to 1 or 0, since only null or not null matters in the table.
double P(const void* p) { return p ? 1.0 : 0.0; }

TEST(DeviceLog, BaseOperationsAnswerNeutrally) {
  // Neutral does not always mean zero: GetObelSlot and RenderMode give -1, Begin gives 7168, and
  // Interlaced and FrameRateMult give 1. The frame rate is written as double(29.97f) because
  // widening the float does not yield the double 29.97.
  const std::vector<ResultCase> cases = {
      {"Version", [](CGL& d) { return P(d.Version()); }, 0},
      {"Build", [](CGL& d) { return double(d.Build()); }, 0},
      {"IsQuon", [](CGL& d) { return double(d.IsQuon()); }, 0},
      {"CommandList", [](CGL& d) { return P(d.CommandList()); }, 0},
      {"SwapBuffers", [](CGL& d) { return double(d.SwapBuffers(nullptr)); }, 0},
      {"CreateContext", [](CGL& d) { return P(d.CreateContext(1, nullptr)); }, 0},
      {"MakeCurrent", [](CGL& d) { return double(d.MakeCurrent(nullptr, nullptr)); }, 0},
      {"HasExtension", [](CGL& d) { return double(d.HasExtension("GL_ARB_multitexture")); }, 0},
      {"GetObelSlot", [](CGL& d) { return double(d.GetObelSlot(nullptr)); }, -1},
      {"BitCount", [](CGL& d) { return double(d.BitCount(nullptr)); }, 0},
      {"VideoIOKeyerEnable", [](CGL& d) { return double(d.VideoIOKeyerEnable()); }, 0},
      {"GetFrameRate", [](CGL& d) { return double(d.GetFrameRate()); }, double(29.97f)},
      {"FrameRateMult", [](CGL& d) { return double(d.FrameRateMult()); }, 1},
      {"TexMemAllocated", [](CGL& d) { return double(d.TexMemAllocated()); }, 0},
      {"Interlaced", [](CGL& d) { return double(d.Interlaced()); }, 1},
      {"SegmentFrame", [](CGL& d) { return double(d.SegmentFrame()); }, 0},
      {"GetTimeCode", [](CGL& d) { unsigned long v = 0; return double(d.GetTimeCode(nullptr, &v)); }, 0},
      {"CreateAnimation", [](CGL& d) { return P(d.CreateAnimation(nullptr, 0)); }, 0},
      {"AnimAddField", [](CGL& d) { return double(d.AnimAddField(nullptr, nullptr, 0, nullptr)); }, 0},
      {"AnimPlay", [](CGL& d) { return double(d.AnimPlay(nullptr, nullptr, nullptr, nullptr)); }, 0},
      {"IsEnabled", [](CGL& d) { return double(d.IsEnabled(GL_BLEND)); }, 0},
      {"GetError", [](CGL& d) { return double(d.GetError()); }, 0},
      {"GetString", [](CGL& d) { return P(d.GetString(GL_VERSION)); }, 0},
      {"RenderMode", [](CGL& d) { return double(d.RenderMode(GL_RENDER)); }, -1},
      {"Begin", [](CGL& d) { return double(d.Begin(GL_POINTS)); }, 7168},
      {"GenLists", [](CGL& d) { return double(d.GenLists(1)); }, 0},
      {"IsTexture", [](CGL& d) { return double(d.IsTexture(1)); }, 0},
      {"MapBuffer", [](CGL& d) { return P(d.MapBuffer(0, 0)); }, 0},
      {"UseFontBitmaps", [](CGL& d) { return double(d.UseFontBitmaps(nullptr, 0, 0, 0)); }, 0},
      {"Project", [](CGL& d) { return double(d.Project(0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)); }, 0},
      {"ScaleImage", [](CGL& d) { return double(d.ScaleImage(0, 0, 0, 0, nullptr, 0, 0, 0, nullptr)); }, 0},
      {"GetInList", [](CGL& d) { return double(d.GetInList()); }, 0},
      {"GetTextureError", [](CGL& d) { return double(d.GetTextureError()); }, 0},
      {"HasVideoInput", [](CGL& d) { return double(d.HasVideoInput()); }, 0},
  };
  CGL device;
  for (const auto& c : cases) EXPECT_EQ(c.call(device), c.expected) << c.what;
}

// A device that keeps its command list itself, as a host device keeps one per context.
class RecordingDevice : public CGL {
public:
  // Only the pointer is kept. The list stays the test's own local and must outlive the calls made
  // on the device.
  void CommandList(CGLCmdList* list) override { m_list = list; }
  CGLCmdList* CommandList() override { return m_list; }

private:
  CGLCmdList* m_list = nullptr;
};

TEST(DeviceRecording, RecordsExactlyTheImmediateModeCallsWithCopiedValues) {
  RecordingDevice device;
  CGLCmdList list;
  // From here on the device has a list, so immediate-mode calls are added to it.
  device.CommandList(&list);
  GLfloat v[4] = {1, 2, 3, 4};
  GLfloat shine = 8;
  GLuint names[2] = {5, 6};
  device.Begin(GL_TRIANGLES);
  device.Color4f(1, 0, 0, 1);
  device.Color4fv(v);
  device.Vertex2f(1, 2);
  device.Vertex3f(1, 2, 3);
  device.Color3f(0, 1, 0);
  device.Color3fv(v);
  device.Vertex3fv(v);
  device.Vertex4fv(v);
  device.Normal3fv(v);
  device.Vertex2fv(v);
  device.Vertex2i(7, 8);
  device.CallList(9);
  device.CallLists(2, GL_UNSIGNED_INT, names);
  device.TexCoord2f(0.5f, 0.25f);
  device.TexCoord3f(1, 2, 3);
  device.TexCoord2fv(v);
  device.Materialfv(GL_FRONT, GL_SHININESS, &shine);
  device.Materialf(GL_FRONT, GL_SHININESS, 4);
  device.TexCoordf(1, 2, 3, 4);
  device.Vertexf(1, 2, 3, 4);
  // Recorded as a single entry although it is a convenience for Color4f; on replay it shows up as
  // a Color4f line.
  device.Colorf(0, 0, 1, 1);
  device.End();
  // None of these is recorded.
  device.Recti(0, 0, 1, 1);
  // The nine calls from Recti to BlendFunc must leave the count alone, among them Normalf,
  // although its close relative Normal3fv is recorded.
  device.EdgeFlag(GL_TRUE);
  device.Normalf(0, 0, 1);
  device.SecondaryColorf(1, 1, 1);
  device.MultiTexCoordf(GL_TEXTURE0, 0, 0, 0, 1);
  device.Scalef(1, 1, 1);
  device.MatrixMode(GL_MODELVIEW);
  device.Enable(GL_BLEND, nullptr);
  device.BlendFunc(GLenum(GL_ONE), GLenum(GL_ZERO));
  // The calls from Begin to End number 23; the later ones would bring the count to 32. An
  // assertion, because the replay is compared entry by entry.
  ASSERT_EQ(list.Count(), 23);

  // The caller's arrays may change or go away before the replay.
  v[0] = 100;
  // If the list had kept pointers instead of values, the replayed lines would show 100 where 1 is
  // expected.
  shine = 99;
  names[0] = 55;
  // A plain CGL has no command list, so replaying into it records nothing again, and its log shows
  // just the replay.
  CGL target;
  LogCapture log(target);
  for (int i = 0; i < list.Count(); ++i) list.At(i)->Execute(&target);
  // A null target must be tolerated and write nothing, or the line count below would be off.
  list.At(0)->Execute(nullptr);
  // Lines ending in '*' carry the address of the recorded copy.
  const std::vector<std::string> expected = {
      "Begin (4)", "Color4f (1, 0, 0, 1)", "Color4fv (1, 2, 3, 4)", "Vertex2f (1, 2)", "Vertex3f (1, 2, 3)",
      "Color3f (0, 1, 0)", "Color3fv (1, 2, 3)", "Vertex3fv (1, 2, 3)", "Vertex4fv (1, 2, 3, 4)",
      "Normal3fv (1, 2, 3)", "Vertex2fv (1, 2)", "Vertex2i (7 8)", "CallList (9)", "CallLists (2, 1405, *",
      "TexCoord2f (0.5, 0.25)", "TexCoord3f (1, 2  3)", "TexCoord2fv (1, 2)", "Materialfv (404, 1601, *",
      "Materialf (404, 1601, 4)", "TexCoordf (1 2 3 4)", "Vertexf (1 2 3 4)", "Color4f (0, 0, 1, 1)", "End ()"};
  std::vector<std::string> lines;
  const std::string text = log.Take();
  // Splits at line ends and leaves the newline out of each piece. Text after a last newline would
  // not be collected.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  // Must hold before the loop, which uses one index for both vectors; the whole text is printed if
  // it does not.
  ASSERT_EQ(lines.size(), expected.size()) << text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (expected[i].back() == '*') {
      // For these lines only the part before the '*' is compared, because the copy's address
      // varies between runs.
      EXPECT_EQ(lines[i].rfind(expected[i].substr(0, expected[i].size() - 1), 0), 0u) << lines[i];
      char callers[32];
      // Builds the array's address as the log would print it, closing bracket included, so that
      // finding it would show the caller's own array was passed on.
      std::snprintf(callers, sizeof callers, "%lX)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(names)));
      EXPECT_EQ(lines[i].find(callers), std::string::npos) << "replays a copy, not the caller's array";
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
}

// The log shows only addresses for Materialfv and CallLists. Here a probe reads through the
// pointers during replay to check the values themselves.
TEST(DeviceRecording, ReplayedCopiesKeepTheRecordedValues) {
  RecordingDevice device;
  CGLCmdList list;
  device.CommandList(&list);
  std::vector<GLfloat> colour = {0.5f, 0.25f, 1, 1};
  GLfloat shine = 8;
  std::vector<GLuint> names = {5, 6};
  device.Color4fv(colour.data());
  device.Materialfv(GL_FRONT, GL_SHININESS, &shine);
  device.CallLists(2, GL_UNSIGNED_INT, names.data());
  // Assigning the same number of elements reuses the vector's storage, so a pointer kept by the
  // list would now read 9 instead of the recorded colour.
  colour.assign(4, 9.0f);
  shine = 1;
  names.assign(2, 0);

  // Copies the data out while Execute runs, so the checks do not rely on the pointers afterwards.
  // The lengths follow the calls made: four colour components, one value for shininess, and n list
  // names read as GLuint, matching GL_UNSIGNED_INT.
  struct Probe : CGL {
    std::vector<GLfloat> colour, material;
    std::vector<GLuint> lists;
    void Color4fv(const GLfloat* v) override { colour.assign(v, v + 4); }
    void Materialfv(GLenum, GLenum, const GLfloat* p) override { material.assign(p, p + 1); }
    void CallLists(GLsizei n, GLenum, const GLvoid* l) override {
      lists.assign(static_cast<const GLuint*>(l), static_cast<const GLuint*>(l) + n);
    }
  } probe;
  for (int i = 0; i < list.Count(); ++i) list.At(i)->Execute(&probe);
  EXPECT_EQ(probe.colour, (std::vector<GLfloat>{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(probe.material, (std::vector<GLfloat>{8}));
  EXPECT_EQ(probe.lists, (std::vector<GLuint>{5, 6}));
}

TEST(DeviceLogFile, OpenLogAsksWhetherToTruncate) {
  const std::string dir = ::testing::TempDir();
  // The process id in the name keeps test processes running at the same time out of each other's
  // file.
  const std::string path = dir + "/kesto-gl-" + std::to_string(getpid()) + ".log";
  {
    // The file must exist with known text beforehand, so that truncation can be told from
    // appending.
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("old line\n", f);
    std::fclose(f);
  }
  kesto::ScriptedPrompt prompt;
  kesto::SetPrompt(&prompt);
  // Answers are used in order: No for the first device below, Yes for the second.
  prompt.Answer(kesto::IDNO);
  prompt.Answer(kesto::IDYES);
  {
    // Its own scope ends this device before the next one opens the same path.
    CGL device;
    ASSERT_TRUE(device.OpenLog(path.c_str()));
    device.Flush();
  }
  {
    CGL device;
    ASSERT_TRUE(device.OpenLog(path.c_str()));
    device.Finish();
    // A null path succeeds and leaves the device without a log. It asks nothing, as the count of
    // two prompts below confirms.
    EXPECT_TRUE(device.OpenLog(nullptr));
    EXPECT_EQ(device.Log(), nullptr);
    EXPECT_FALSE(device.WriteLog(true, "dropped\n"));
  }
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, path);
  EXPECT_EQ(asked[0].caption, "GL Logging - Truncate?");
  EXPECT_EQ(asked[0].type, unsigned(kesto::MB_YESNO) | unsigned(kesto::MB_ICONQUESTION));
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[128];
  // The old line or the first device's heading would come first had the Yes not emptied the file.
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::string first = line;
  std::fclose(f);
  EXPECT_EQ(first.rfind("LOG OPENED on ", 0), 0u) << "Yes truncated the old text: " << first;
  // Date and time vary, so after the prefix only the length is checked. The fields have two digits
  // each, which makes the sample line as long as a real one, newline included.
  EXPECT_EQ(first.size(), std::string("LOG OPENED on 01/02/03 at 04:05:06\n").size());

  // An unopenable path reports and leaves the device without a log.
  prompt.Answer(kesto::IDYES);
  CGL device;
  // The directory does not exist, so opening fails with error 2, shown as 0x2 in the caption.
  EXPECT_FALSE(device.OpenLog((dir + "/no-such-dir/x.log").c_str()));
  EXPECT_EQ(device.Log(), nullptr);
  const auto all = prompt.Asked();
  // Two prompts from before, one more truncate question and then the error report make four.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].caption.rfind("Error(0x2) opening log file:\n", 0), 0u) << all[3].caption;
  // The prompt is a local of this test, so it is unregistered before it goes out of scope.
  kesto::SetPrompt(nullptr);
  std::remove(path.c_str());
}

TEST(DeviceLogFile, StreamOwnershipAndLoggingFlag) {
  CGL device;
  // Setting a stream switches logging on by itself, and setting null further down switches it off.
  device.Log(stderr);
  EXPECT_TRUE(device.Logging());
  FILE* file = std::tmpfile();
  device.Log(file);  // standard error is not closed
  EXPECT_GE(std::fprintf(stderr, "%s", ""), 0);
  device.Log(file);  // the same stream stays open
  EXPECT_GE(std::fprintf(file, "x"), 0);
  device.Log(nullptr);
  EXPECT_FALSE(device.Logging());
  // Logging switched on with no stream writes nowhere instead of into a null stream.
  device.EnableLogging(true);
  EXPECT_FALSE(device.WriteLog(true, "nothing %d\n", 1));
  device.Scalef(1, 2, 3);
  // Timing needs a stream to write to: asking for it without one leaves it off, and TimeLog
  // reports that nothing was written.
  device.Time(true);
  EXPECT_FALSE(device.Time());
  EXPECT_FALSE(device.TimeLog("Scalef"));
}

TEST(DeviceLogFile, TimingLinesFollowCallLines) {
  CGL device;
  LogCapture log(device);
  // Timing is off until asked for, so this writes nothing and the captured text starts with the
  // Begin line.
  EXPECT_FALSE(device.TimeLog("Begin"));
  device.Time(true);
  EXPECT_TRUE(device.Time());
  EXPECT_EQ(device.Begin(GL_QUADS), 7168);
  // Called by hand, the way a device method does after its driver call, so the timing line lands
  // behind the call's own line.
  EXPECT_TRUE(device.TimeLog("Begin"));
  const std::string text = log.Take();
  EXPECT_EQ(text.rfind("Begin (GL_QUADS)\nBegin took ", 0), 0u) << text;
  // The elapsed time cannot be predicted. The check looks at the last nine characters instead: a
  // blank, "seconds" and the newline.
  EXPECT_EQ(text.substr(text.size() - 9), " seconds\n");
}

// A device whose driver has errors waiting.
class ErrorDevice : public CGL {
public:
  // Errors are handed out oldest first, and 0 is returned once the queue is empty, as glGetError
  // does.
  std::deque<GLenum> errors;
  // Counts calls including those answered with 0, so a test can see how long the device kept
  // asking.
  int asked = 0;
  GLenum GetError() override {
    ++asked;
    if (errors.empty()) return 0;
    const GLenum e = errors.front();
    errors.pop_front();
    return e;
  }
  unsigned long timecode = 0;
  bool readable = true;
  bool GetTimeCode(void*, unsigned long* packed) override {
    // On failure the output is left untouched, so callers have to go by the result.
    if (readable) *packed = timecode;
    return readable;
  }
  float rate = 29.97f;
  float GetFrameRate() override { return rate; }
};

// A maximum below 1 still clears one error. With 3 pending and a maximum of 2 it stops after two
// questions; with a maximum of 10 it needs a fourth, answered by 0, to learn that the stack is
// empty. With none pending it asks once and clears nothing.
TEST(DeviceErrors, ClearErrorStackClearsUpToMaxButAlwaysAsksOnce) {
  struct Case {
    int pending;
    int max;
    int cleared;
    int asked;
  } cases[] = {{1, 0, 1, 1}, {1, -5, 1, 1}, {3, 2, 2, 2}, {3, 10, 3, 4}, {0, 5, 0, 1}};
  for (const auto& c : cases) {
    ErrorDevice device;
    LogCapture log(device);
    // Codes count up from 0x500, so the log also shows the order in which the errors were cleared.
    for (int i = 0; i < c.pending; ++i) device.errors.push_back(GLenum(0x500 + i));
    EXPECT_EQ(device.ClearErrorStack(c.max), c.cleared);
    EXPECT_EQ(device.asked, c.asked);
    std::string expected;
    for (int i = 0; i < c.cleared; ++i) expected += "CGL::ClearErrorStack() clearing error 50" + std::to_string(i) + "\n";
    EXPECT_EQ(log.Take(), expected);
  }
}

TEST(DeviceTimecode, ConversionsAndBiasUseTheDeviceRate) {
  ErrorDevice device;
  // A code holds hours, minutes, seconds and frames in one byte each, its hexadecimal digits read
  // as decimal ones: this is 00:00:59:29. At 29.97, counted as 30 a second, that is frame 1799,
  // and one more makes 1800, or 00:01:00:00.
  unsigned long packed = 0x00005929;
  EXPECT_FALSE(device.BiasTimeCode(nullptr, 5));
  EXPECT_TRUE(device.BiasTimeCode(&packed, 1));
  EXPECT_EQ(packed, 0x00010000ul);
  // The same time with the two top bits of the hour byte set. Even a bias of 0 rewrites the code,
  // which drops them.
  packed = 0xC0005929;
  EXPECT_TRUE(device.BiasTimeCode(&packed, 0));
  EXPECT_EQ(packed, 0x00005929ul) << "flag bits come back cleared";

  unsigned long out = 0;
  EXPECT_TRUE(device.ConvertToTimeCode(1800ul, 29.97f, &out));
  EXPECT_EQ(out, 0x00010000ul);
  EXPECT_TRUE(device.ConvertToTimeCode(1, 2, 3, 4, &out));
  EXPECT_EQ(out, 0x01020304ul);
  unsigned long frames = 0;
  EXPECT_TRUE(device.ConvertFromTimeCode(0x01020304ul, 25.0f, &frames));
  // 01:02:03:04 is 3723 seconds; at 25 frames that makes 93075, plus 4 gives 93079.
  EXPECT_EQ(frames, 93079ul);
  unsigned char h = 0, m = 0, s = 0, f = 0;
  EXPECT_TRUE(device.ConvertFromTimeCode(0x01020304ul, &h, &m, nullptr, &f));
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 0) << "null out-pointers are skipped";
  EXPECT_EQ(f, 4);
  // A null output is accepted and still counts as success, whereas BiasTimeCode refuses a null
  // code.
  EXPECT_TRUE(device.ConvertToTimeCode(5ul, 25.0f, nullptr));
  EXPECT_FALSE(device.ConvertToTimeCode(5ul, 0.0f, &out)) << "a zero whole rate cannot count";
}

TEST(DeviceTimecode, FramesUntilTimeCodeAndItsErrors) {
  ErrorDevice device;
  device.timecode = 0x00000100;  // 00:00:01:00
  // From one second to two is 30 frames at 29.97, as the rate is rounded to a whole number.
  EXPECT_EQ(device.FramesUntilTimeCode(nullptr, 0x00000200), 30);
  // The target is frame 10, its digits being decimal, so the answer is 10 - 30 = -20: a time
  // already passed gives a negative count.
  EXPECT_EQ(device.FramesUntilTimeCode(nullptr, 0x00000010), -20);
  device.rate = 25.0f;
  EXPECT_EQ(device.FramesUntilTimeCode(nullptr, 0x00000200), 25);
  device.readable = false;
  // kNoFrames is a reserved answer, since zero and negative counts are real results. It covers a
  // code that cannot be read and, below, a rate of 0.2 that rounds to 0.
  EXPECT_EQ(device.FramesUntilTimeCode(nullptr, 0x00000200), CGL::kNoFrames);
  device.readable = true;
  device.rate = 0.2f;
  EXPECT_EQ(device.FramesUntilTimeCode(nullptr, 0x00000200), CGL::kNoFrames);
  CGL base;
  EXPECT_EQ(base.FramesUntilTimeCode(nullptr, 0x00000200), CGL::kNoFrames) << "the base cannot read a code";
}

}  // namespace
