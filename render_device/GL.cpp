/*
 * Gives the base render device its default behaviour: a call is written to the log when logging is
 * open, some calls are also added to the attached command list for replay on another device, and a
 * neutral value is returned. Bodies come from the slot table through the macros below, or are
 * written out by hand where the log shows symbolic names or the call has logic of its own.
 * WriteLog builds one line from several pieces, and the piece marked as the end flushes the stream
 * and restarts the timer. The rotation, error and timecode helpers reach the device through its
 * virtual calls, so a derived device's overrides take effect in them.
 */
#include "render_device/GL.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/Prompt.h"
#include "platform/TextCodec.h"
#include "render_device/GLCmdList.h"
#include "render_device/SmpteTimeCode.h"
#include "render_device/ThreadDeviceState.h"

namespace {

// Helpers of the slot table's log values and recordings.
unsigned long Hx(const volatile void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }
const void* Pv(const volatile void* p) { return const_cast<const void*>(p); }
// Reads one element of an array argument for a log line. A null array gives 0.0, so logging a call
// never dereferences a null pointer.
template <class T>
double At(const T* v, int i) {
  return v ? double(v[i]) : 0.0;
}
int AtInt(const GLint* v, int i) { return v ? v[i] : 0; }
// Takes arguments and ignores them, which keeps the compiler quiet about unused parameters. The
// macros pass an argument list with its own parentheses, so "Unused Args" expands to a complete
// call.
template <class... T>
void Unused(const T&...) {}

// Copies N floats by value, so that a recorded command can hold them after the caller's array has
// gone. A non-null pointer must lead to at least N floats; null gives N zeros.
template <size_t N>
std::array<GLfloat, N> Copy(const GLfloat* v) {
  std::array<GLfloat, N> values{};
  if (v) std::memcpy(values.data(), v, sizeof(GLfloat) * N);
  return values;
}

// Material parameters take one, three or four values depending on the name.
std::vector<GLfloat> CopyMaterial(GLenum pname, const GLfloat* params) {
  // The count must match what GL reads for the name, because exactly that many floats are read
  // from the caller: one for GL_SHININESS, three for GL_COLOR_INDEXES, four for the rest. Taking
  // four for a shininess would read past a single float. Null gives zeros of the same count.
  size_t count = 4;
  if (pname == GL_SHININESS) count = 1;
  if (pname == GL_COLOR_INDEXES) count = 3;
  if (!params) return std::vector<GLfloat>(count, 0.0f);
  return std::vector<GLfloat>(params, params + count);
}

// Bytes that one list name takes in a CallLists array. An unknown type gives 0, which makes
// CopyLists return an empty vector instead of reading memory of unknown length.
size_t ListNameSize(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES:
      return 2;
    case GL_3_BYTES:
      return 3;
    case GL_4_BYTES:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
      return 4;
    default:
      return 0;
  }
}

std::vector<unsigned char> CopyLists(GLsizei n, GLenum type, const GLvoid* lists) {
  // The sign of n is tested before the cast, since a negative count would turn into a huge size_t.
  // For example, 3 names of GL_3_BYTES give 9 bytes, while n = -1 or null lists give 0 and nothing
  // is read.
  const size_t bytes = n > 0 && lists ? size_t(n) * ListNameSize(type) : 0;
  const auto* first = static_cast<const unsigned char*>(lists);
  return bytes ? std::vector<unsigned char>(first, first + bytes) : std::vector<unsigned char>();
}

// Wraps the callable in a heap-allocated command and hands it to the list. Replay happens later,
// so the callable must hold its data by value and not refer to the caller's locals.
template <class Call>
void Record(CGLCmdList* list, Call call) {
  list->Add(new kesto::render::CallCommand<Call>(std::move(call)));
}

long ThreadId() { return long(gettid()); }

// Returns null for a capability without a name here; StringizeState then prints the number in hex.
const char* CapName(GLenum cap) {
  switch (cap) {
    case GL_DEPTH_TEST: return "GL_DEPTH_TEST";
    case GL_BLEND: return "GL_BLEND";
    case GL_COLOR_MATERIAL: return "GL_COLOR_MATERIAL";
    case GL_LINE_SMOOTH: return "GL_LINE_SMOOTH";
    case GL_POLYGON_SMOOTH: return "GL_POLYGON_SMOOTH";
    case GL_LIGHTING: return "GL_LIGHTING";
    case GL_LIGHT0: return "GL_LIGHT0";
    case GL_LIGHT1: return "GL_LIGHT1";
    case GL_LIGHT2: return "GL_LIGHT2";
    case GL_LIGHT3: return "GL_LIGHT3";
    case GL_LIGHT4: return "GL_LIGHT4";
    case GL_LIGHT5: return "GL_LIGHT5";
    case GL_LIGHT6: return "GL_LIGHT6";
    case GL_LIGHT7: return "GL_LIGHT7";
    case GL_TEXTURE_2D: return "GL_TEXTURE_2D";
    case GL_TEXTURE_GEN_S: return "GL_TEXTURE_GEN_S";
    case GL_TEXTURE_GEN_T: return "GL_TEXTURE_GEN_T";
    case 0x809D: return "GL_MULTISAMPLE_ARB";
    default: return nullptr;
  }
}

const char* FilterName(GLint value) {
  switch (value) {
    case GL_NEAREST: return " GL_NEAREST";
    case GL_LINEAR: return " GL_LINEAR";
    case GL_NEAREST_MIPMAP_NEAREST: return " GL_NEAREST_MIPMAP_NEAREST";
    case GL_LINEAR_MIPMAP_NEAREST: return " GL_LINEAR_MIPMAP_NEAREST";
    case GL_NEAREST_MIPMAP_LINEAR: return " GL_NEAREST_MIPMAP_LINEAR";
    case GL_LINEAR_MIPMAP_LINEAR: return " GL_LINEAR_MIPMAP_LINEAR";
    default: return nullptr;
  }
}

const char* TexParameterName(GLenum pname) {
  switch (pname) {
    case GL_TEXTURE_MIN_FILTER: return " GL_TEXTURE_MIN_FILTER,";
    case GL_TEXTURE_MAG_FILTER: return " GL_TEXTURE_MAG_FILTER,";
    case GL_TEXTURE_WRAP_S: return " GL_TEXTURE_WRAP_S,";
    case GL_TEXTURE_WRAP_T: return " GL_TEXTURE_WRAP_T,";
    default: return nullptr;
  }
}

// UTF-16 text of the board calls as UTF-8 for the log.
std::string Narrow(const WCHAR* text) {
  return text ? kesto::Utf16ToUtf8(text) : std::string("(null)");
}

}  // namespace

// ---- generated base bodies ----

#define KGL_BASE_LOG(Ret, Name, Params, Args, Neutral, Line) \
  Ret CGL::Name Params {                                     \
    Unused Args;                                             \
    if (LogOpen()) LogLine Line;                             \
    return Neutral;                                          \
  }
// For slots that neither log nor record: the body only returns its neutral value.
#define KGL_BASE_QUIET(Ret, Name, Params, Args, Neutral) \
  Ret CGL::Name Params {                                 \
    Unused Args;                                         \
    return Neutral;                                      \
  }
// Logs and records independently, so a list is filled even with logging off. The [=] capture
// copies the arguments themselves; for a pointer that is only the address, so data behind it would
// have to outlive the recording. KGL_BASE_RECV exists for slots that need other captures.
#define KGL_BASE_REC(Ret, Name, Params, Args, Neutral, Line)                           \
  Ret CGL::Name Params {                                                               \
    if (LogOpen()) LogLine Line;                                                       \
    if (CGLCmdList* recording = CommandList()) Record(recording, [=](CGL* d) { d->Name Args; }); \
    return Neutral;                                                                    \
  }
// Removes the parentheses around a capture list. The table has to write the list as (a, b) so that
// its commas stay inside one macro argument, while the lambda needs the bare a, b.
#define KGL_STRIP(...) __VA_ARGS__
// Like KGL_BASE_REC, but the slot states what the lambda captures and which arguments the replay
// passes, so an array can be copied into the command and the copy replayed.
#define KGL_BASE_RECV(Ret, Name, Params, Args, Neutral, Line, Capture, Replay)                                \
  Ret CGL::Name Params {                                                                                      \
    if (LogOpen()) LogLine Line;                                                                              \
    if (CGLCmdList* recording = CommandList()) Record(recording, [KGL_STRIP Capture](CGL* d) { d->Name Replay; });      \
    return Neutral;                                                                                           \
  }
// Expands to nothing: a slot of this kind gets no generated body and needs a hand-written
// definition.
#define KGL_BASE_OWN(...)
#define KGL_SLOT(kind, route, Ret, Name, Params, Args, ...) KGL_BASE_##kind(Ret, Name, Params, Args, __VA_ARGS__)
#include "render_device/DeviceSlots.inc"
#undef KGL_SLOT

// ---- construction and the log ----

CGL::CGL() { kesto::render::CurrentThreadState().type = kWindowDevice; }

// Closes a log stream that is still open; Log leaves stderr alone.
CGL::~CGL() { Log(nullptr); }

// A null path closes the log and counts as success. Otherwise only a Yes truncates the file, and
// any other answer appends. The new stream replaces the old one before success is tested, so a
// failed open also ends the previous log and leaves logging off.
bool CGL::OpenLog(const char* path) {
  if (!path) {
    Log(nullptr);
    return true;
  }
  const int answer = kesto::AskUser(path, "GL Logging - Truncate?", unsigned(kesto::MB_YESNO) | unsigned(kesto::MB_ICONQUESTION));
  // Cleared so that the code in the message comes from this fopen and not from an earlier failure.
  // It is saved straight after the open because later calls may change errno.
  errno = 0;
  FILE* stream = std::fopen(path, answer == kesto::IDYES ? "w" : "a");
  const int error = stream ? 0 : errno;
  Log(stream);
  if (!LogOpen()) {
    char message[324];
    // snprintf cuts a long path to fit the buffer and still terminates the text.
    std::snprintf(message, sizeof message, "Error(0x%x) opening log file:\n%s", unsigned(error), path);
    kesto::AskUser(path, message, unsigned(kesto::MB_OK) | unsigned(kesto::MB_ICONWARNING));
    return false;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16], clock[16];
  std::strftime(date, sizeof date, "%m/%d/%y", &local);
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  WriteLog(true, "LOG OPENED on %s at %s\n", date, clock);
  return true;
}

// Takes over the stream: it is closed here when replaced, unless it is stderr. Logging is switched
// off before the exchange and on again only after the old stream is closed, so the order of these
// steps matters. Passing the current stream returns early, as going on would close the very stream
// being installed; the logging switch then stays as it was.
void CGL::Log(FILE* stream) {
  FILE* current = Log();
  if (stream == current) return;
  m_logging = false;
  m_log = stream;
  if (current && current != stderr) std::fclose(current);
  m_logging = stream != nullptr;
}

// Writes one piece of text. With endOfLine set it flushes and, when timing is on, restarts the
// timer, but it adds no newline: the format must carry its own. Returns false when the text was
// dropped.
bool CGL::WriteLog(bool endOfLine, const char* format, ...) {
  // Logging switched on without a stream has nowhere to write: drop the text.
  if (!LogOpen()) return false;
  va_list args;
  va_start(args, format);
  std::vfprintf(Log(), format, args);
  va_end(args);
  if (endOfLine) {
    std::fflush(Log());
    if (m_timing) m_timer.Restart();
  }
  return true;
}

// Does the work of WriteLog with endOfLine set, in a single write. The steps are repeated here
// because a variadic function cannot pass its "..." on to another one.
void CGL::LogLine(const char* format, ...) {
  if (!LogOpen()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(Log(), format, args);
  va_end(args);
  std::fflush(Log());
  if (m_timing) m_timer.Restart();
}

// Hands the stream and name to the timer for the time since its last restart. The test is Time(),
// which looks at the timing switch and the stream but not at the logging switch, so
// EnableLogging(false) alone does not stop these entries.
bool CGL::TimeLog(const char* name) {
  if (!Time()) return false;
  m_timer.LogSplit(Log(), name, nullptr);
  return true;
}

bool CGL::Time() { return m_timing && Log(); }

void CGL::Time(bool on) { m_timing = on; }

int32_t CGL::TexMemAllocated() { return m_texMemory; }

// Writes without ending the line, so the caller must finish it with a WriteLog that has endOfLine
// set.
void CGL::StringizeState(GLenum cap) {
  if (const char* name = CapName(cap)) {
    WriteLog(false, "%s", name);
  } else {
    WriteLog(false, "%x", cap);
  }
}

// ---- operations with their own line ----

void CGL::DrawBuffer(GLenum mode, void* ctx) {
  if (!LogOpen()) return;
  WriteLog(false, "DrawBuffer (");
  switch (mode) {
    case GL_NONE: WriteLog(false, "GL_NONE"); break;
    case GL_FRONT: WriteLog(false, "GL_FRONT"); break;
    case GL_BACK: WriteLog(false, "GL_BACK"); break;
    default: WriteLog(false, "%X", mode); break;
  }
  WriteLog(true, " %lX)\n", Hx(ctx));
}

bool CGL::MakeCurrent(void* ctx, void* dc) {
  LogLine("MakeCurrent (%lX, %lX) Thread: %lx\n", Hx(ctx), Hx(dc), ThreadId());
  return false;
}

void CGL::ScheduleQuarvWrite(unsigned long when, int count, tagRegData* writes) {
  if (!LogOpen()) return;
  WriteLog(false, "ScheduleQuarvWrite (%lX", when);
  // The pointer is tested in the loop condition, so null writes with a positive count still give a
  // complete line, just without pairs.
  for (int i = 0; writes && i < count; ++i) WriteLog(false, " (%X => %X)", writes[i].reg, writes[i].value);
  WriteLog(true, ")\n");
}

bool CGL::AnimPlay(void* ctx, void* anim, void* playRecord, const WCHAR* text) {
  // The outer test repeats the one in LogLine on purpose: the arguments are evaluated before the
  // call, and without it the text would be converted to UTF-8 even with logging off.
  if (LogOpen()) LogLine("AnimPlay (%lX %lX %lX %s)\n", Hx(ctx), Hx(anim), Hx(playRecord), Narrow(text).c_str());
  return false;
}

void CGL::Enable(GLenum cap, void* ctx) {
  Unused(ctx);
  if (!LogOpen()) return;
  WriteLog(false, "Enable (");
  StringizeState(cap);
  WriteLog(true, ")\n");
}

void CGL::Disable(GLenum cap, void* ctx) {
  Unused(ctx);
  if (!LogOpen()) return;
  WriteLog(false, "Disable (");
  StringizeState(cap);
  WriteLog(true, ")\n");
}

// Reads errors until GetError returns 0 or max have been taken, and returns how many were taken.
// With three errors pending and max 2 it returns 2 and leaves the third. The limit also ends the
// loop on a device that keeps reporting an error. The test comes last, so one error is read even
// when max is 0.
int CGL::ClearErrorStack(int max) {
  int count = 0;
  do {
    const GLenum error = GetError();
    if (error == 0) break;
    ++count;
    WriteLog(true, "CGL::ClearErrorStack() clearing error %X\n", error);
  } while (count < max);
  return count;
}

void CGL::XRotatef(GLfloat angle) { Rotatef(angle, 1.0f, 0.0f, 0.0f); }
void CGL::YRotatef(GLfloat angle) { Rotatef(angle, 0.0f, 1.0f, 0.0f); }
void CGL::ZRotatef(GLfloat angle) { Rotatef(angle, 0.0f, 0.0f, 1.0f); }

// Zero angles are skipped, which saves a matrix multiplication and a recorded command. The order
// is fixed: GL multiplies each rotation onto the right of the matrix, so a vertex is turned about
// Z first, then Y, then X. Swapping the calls changes the result whenever two angles are in use.
void CGL::XYZRotatef(GLfloat x, GLfloat y, GLfloat z) {
  if (x != 0.0f) XRotatef(x);
  if (y != 0.0f) YRotatef(y);
  if (z != 0.0f) ZRotatef(z);
}

void CGL::Colorf(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { Color4f(r, g, b, a); }

int CGL::Begin(GLenum mode) {
  if (LogOpen()) {
    WriteLog(false, "Begin (");
    switch (mode) {
      case GL_QUADS: WriteLog(false, "GL_QUADS"); break;
      case GL_POLYGON: WriteLog(false, "GL_POLYGON"); break;
      default: WriteLog(false, "%X", mode); break;
    }
    WriteLog(true, ")\n");
  }
  // Recorded outside the logging test, so the list receives the call whether or not it is logged.
  if (CGLCmdList* list = CommandList()) Record(list, [=](CGL* d) { d->Begin(mode); });
  return 0x1C00;
}

// The pointer overload reads the current factors through the device's GetIntegerv, while the value
// overload below takes new ones. The casts rely on GLenum and GLint having the same size.
void CGL::BlendFunc(GLenum* src, GLenum* dst) {
  GetIntegerv(GL_BLEND_SRC, reinterpret_cast<GLint*>(src));
  GetIntegerv(GL_BLEND_DST, reinterpret_cast<GLint*>(dst));
}

// Only the factors tested here appear by name; others leave their place blank. GL_SRC_ALPHA with
// GL_ONE gives "BlendFunc (GL_SRC_ALPHA GL_ONE)".
void CGL::BlendFunc(GLenum sfactor, GLenum dfactor) {
  if (!LogOpen()) return;
  WriteLog(false, "BlendFunc (");
  if (sfactor == GL_SRC_ALPHA) WriteLog(false, "GL_SRC_ALPHA ");
  if (sfactor == GL_SRC_ALPHA_SATURATE) WriteLog(false, "GL_SRC_ALPHA_SATURATE ");
  if (dfactor == GL_ONE) WriteLog(false, "GL_ONE");
  if (dfactor == GL_ONE_MINUS_SRC_ALPHA) WriteLog(false, "GL_ONE_MINUS_SRC_ALPHA");
  WriteLog(true, ")\n");
}

void CGL::PolygonStipple(const GLubyte* mask) {
  if (!LogOpen()) return;
  WriteLog(false, "PolygonStipple (%lX Mask follows)", Hx(mask));
  if (mask) {
    // A stipple is 32 x 32 bits, thus 128 bytes or 32 words, logged as eight rows of four. The
    // mask must hold all 128 bytes. It is copied because a byte pointer need not be aligned for
    // 32-bit reads; the words appear in the host's byte order.
    uint32_t words[32];
    std::memcpy(words, mask, sizeof words);
    for (int i = 0; i < 32; i += 4) WriteLog(false, "\n%X %X %X %X", words[i], words[i + 1], words[i + 2], words[i + 3]);
  }
  WriteLog(true, "\n");
}

GLuint CGL::GenLists(GLsizei range) {
  LogLine("GenLists (%d) Thread: %ld\n", range, ThreadId());
  // Zero is also what glGenLists returns when it cannot make lists, so callers can treat both
  // cases alike.
  return 0;
}

void CGL::MatrixMode(GLenum mode) {
  if (!LogOpen()) return;
  WriteLog(false, "MatrixMode (");
  if (mode == GL_MODELVIEW) WriteLog(false, "GL_MODELVIEW");
  if (mode == GL_PROJECTION) WriteLog(false, "GL_PROJECTION");
  if (mode == GL_TEXTURE) WriteLog(false, "GL_TEXTURE");
  WriteLog(true, ")\n");
}

void CGL::DepthMask(GLboolean flag) { LogLine("DepthMask (%s)\n", flag ? "GL_TRUE" : "GL_FALSE"); }

void CGL::TexEnvi(GLenum target, GLenum pname, GLint param) {
  if (!LogOpen()) return;
  WriteLog(false, "TexEnvi (");
  if (target == GL_TEXTURE_ENV) WriteLog(false, "GL_TEXTURE_ENV,"); else WriteLog(false, "%X,", target);
  if (pname == GL_TEXTURE_ENV_MODE) WriteLog(false, " GL_TEXTURE_ENV_MODE,"); else WriteLog(false, " %X,", pname);
  if (param == GL_MODULATE) WriteLog(false, " GL_MODULATE"); else WriteLog(false, " %X", unsigned(param));
  WriteLog(true, ")\n");
}

namespace {

// Shared by both image uploads. The five values are printed in the order given, and their meaning
// differs: level, internal format, width, height and border for TexImage2D, but level, x and y
// offset, width and height for TexSubImage2D. Only the pointer to the pixels is logged; they are
// not read.
void WriteImageLine(CGL* gl, const char* name, GLenum target, const GLint (&values)[5], GLenum format, GLenum type,
                    const GLvoid* pixels) {
  gl->WriteLog(false, "%s (", name);
  if (target == GL_TEXTURE_2D) gl->WriteLog(false, "GL_TEXTURE_2D,"); else gl->WriteLog(false, "%X,", target);
  gl->WriteLog(false, " %d, %d, %d, %d, %d", values[0], values[1], values[2], values[3], values[4]);
  gl->WriteLog(true, " %X, %X, %lX) Thread: %ld\n", format, type, Hx(pixels), ThreadId());
}

}  // namespace

void CGL::TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                     GLenum format, GLenum type, const GLvoid* pixels) {
  if (!LogOpen()) return;
  WriteImageLine(this, "TexImage2D", target, {level, internalFormat, width, height, border}, format, type, pixels);
}

void CGL::TexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                        GLenum format, GLenum type, const GLvoid* pixels) {
  if (!LogOpen()) return;
  WriteImageLine(this, "TexSubImage2D", target, {level, xoffset, yoffset, width, height}, format, type, pixels);
}

void CGL::TexParameteri(GLenum target, GLenum pname, GLint param) {
  if (!LogOpen()) return;
  WriteLog(false, "TexParameteri (");
  if (target == GL_TEXTURE_2D) WriteLog(false, "GL_TEXTURE_2D,"); else WriteLog(false, "%X,", target);
  if (const char* name = TexParameterName(pname)) WriteLog(false, "%s", name); else WriteLog(false, " %X,", pname);
  // Only filter values have names here, so a wrap mode is printed in hex: GL_REPEAT appears as
  // 2901.
  if (const char* value = FilterName(param)) WriteLog(false, "%s", value); else WriteLog(false, " %X", unsigned(param));
  WriteLog(true, ")\n");
}

void CGL::GenTextures(GLsizei n, GLuint* textures) {
  // Only the address is logged; the base writes no names into the array.
  LogLine("GenTextures (%d, %lX) Thread: %ld\n", n, Hx(textures), ThreadId());
}

void CGL::BindTexture(GLenum target, GLuint texture) {
  LogLine("BindTexture (%X, %u) Thread: %ld\n", target, texture, ThreadId());
}

// ---- timecode arithmetic, the same on every device ----

bool CGL::BiasTimeCode(unsigned long* packed, long frames) {
  if (!packed) return false;
  // The code is counted at the device's own frame rate. The caller's value is replaced only after
  // Bias succeeds, so on failure it stays as it was.
  CSmpteTimeCode code(*packed, GetFrameRate());
  if (!code.Bias(frames)) return false;
  *packed = code.Long();
  return true;
}

// Signed distance in frames from the device's current code to the given one. With a target count
// of 300 and a current count of 270 the result is 30; at 310 it is -10, the target having passed.
// Both codes must be counted at the same rate for the difference to mean anything. Callers must
// test for kNoFrames before using the result, since it is also a negative number.
int32_t CGL::FramesUntilTimeCode(void* ctx, unsigned long packed) {
  unsigned long current = 0;
  if (!GetTimeCode(ctx, &current)) return kNoFrames;
  const float fps = GetFrameRate();
  const long target = CSmpteTimeCode(packed, fps).TotalFrames();
  const long now = CSmpteTimeCode(current, fps).TotalFrames();
  if (target == CSmpteTimeCode::kNoFrameCount || now == CSmpteTimeCode::kNoFrameCount) return kNoFrames;
  return int32_t(target - now);
}

// Returns false, with the output untouched, when the frame count is not accepted at this rate. A
// null output is allowed and leaves just the check.
bool CGL::ConvertToTimeCode(unsigned long frames, float fps, unsigned long* packed) {
  CSmpteTimeCode code(fps);
  if (!code.TotalFrames(long(frames))) return false;
  if (packed) *packed = code.Long();
  return true;
}

bool CGL::ConvertToTimeCode(unsigned char h, unsigned char m, unsigned char s, unsigned char f, unsigned long* packed) {
  // This overload has no rate parameter and works at 29.97; the one taking a frame count uses the
  // caller's rate. It returns true whatever the fields hold, so the result says nothing about
  // their range.
  const CSmpteTimeCode code(long(h), long(m), long(s), long(f), 29.97f);
  if (packed) *packed = code.Long();
  return true;
}

bool CGL::ConvertFromTimeCode(unsigned long packed, float fps, unsigned long* frames) {
  const long total = CSmpteTimeCode(packed, fps).TotalFrames();
  // The marker for an uncountable code is caught here, so it never reaches the caller as an
  // enormous unsigned frame count.
  if (total == CSmpteTimeCode::kNoFrameCount) return false;
  if (frames) *frames = static_cast<unsigned long>(total);
  return true;
}

bool CGL::ConvertFromTimeCode(unsigned long packed, unsigned char* h, unsigned char* m, unsigned char* s,
                              unsigned char* f) {
  // Split at the same fixed 29.97 as the overload that packs four fields, so the two use one rate.
  // Each output may be null on its own, letting a caller ask for the hours alone.
  const CSmpteTimeCode code(packed, 29.97f);
  if (h) *h = static_cast<unsigned char>(code.Hours());
  if (m) *m = static_cast<unsigned char>(code.Minutes());
  if (s) *s = static_cast<unsigned char>(code.Seconds());
  if (f) *f = static_cast<unsigned char>(code.Frames());
  return true;
}
