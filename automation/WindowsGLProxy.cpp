/*
 * Gives scripts the OpenGL calls of one render device through the member table at the end, which
 * ties each name and its argument types to a handler. A handler typically takes its arguments by
 * position, casts them to the GL types and calls the device chosen at construction. ArrayValues
 * turns an incoming array into a typed buffer and checks its length before the device sees it;
 * SetOut writes results back into by-reference arguments. GLPixelBytes gives the pixel size from
 * which ReadPixels and TexImage2D work out their buffers. GL state stays in the device between
 * calls, so the script must keep the call order OpenGL asks for.
 */
#include "automation/WindowsGLProxy.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "automation/AutomationErrors.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto {
namespace {

// No GL query answers more than 16 values (the matrices).
constexpr size_t kLargestQuery = 16;
// Counts past this are refused rather than allocated.
constexpr int64_t kMostValues = 1 << 20;
// Largest width or height of a pixel transfer. Past it ReadPixels hands back an empty array, while
// TexImage2D raises the short-array error.
constexpr int64_t kLargestSide = 16384;

// Callers go straight on to use the array after their check, so this must not return: the throw is
// what keeps a short buffer from reaching the device.
[[noreturn]] void RefuseShortArray(const char* member) {
  ThrowDispatchException(kGLArrayTooShort, std::string(member) + ": array too short");
}

// An argument passed by value has nowhere to put the result, so the value is dropped without an
// error; a failed assignment is ignored as well.
void SetOut(const Variant& out, const Variant& value) {
  if (out.IsByRef()) (void)out.AssignThroughRef(value);
}

// The numbers of an array argument, at least `needed` of them: a byte array is read as the call's
// own values (as the device would read its bytes), any other array element by element.
template <class T>
bool ArrayValues(const Variant& argument, size_t needed, std::vector<T>& out) {
  // References are followed first, so an array passed by reference is read like one passed by
  // value. An argument that holds no array fails here, even when no values are needed.
  const SafeArray* array = FollowReferences(argument).ArrayValue();
  if (array == nullptr) return false;
  if (array->ElementType() == VT_UI1) {
    const std::vector<BYTE>& bytes = array->Bytes();
    // Bytes that do not fill a whole T are left out: 66 bytes read as 4-byte floats give 16
    // values, and the last 2 bytes are ignored.
    const size_t count = bytes.size() / sizeof(T);
    if (count < needed) return false;
    out.resize(count);
    // Copying avoids reading the bytes through a T pointer they may not be aligned for. The count
    // test keeps a possibly null data pointer of an empty vector out of memcpy.
    if (count > 0) std::memcpy(out.data(), bytes.data(), count * sizeof(T));
    return true;
  }
  // The whole array is converted, not just the needed part, so one unreadable element past the
  // needed ones still fails the call.
  const size_t count = array->TotalElements();
  if (count < needed) return false;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    Variant element;
    if (FAILED(array->GetAt(i, element))) return false;
    if constexpr (std::is_floating_point_v<T>) {
      out[i] = T(element.RealValue());
    } else {
      // The cast keeps the low bits of the number: with T a byte, 300 becomes 44; with T an
      // unsigned 32-bit name, -1 becomes 4294967295.
      out[i] = T(element.IntValue());
    }
  }
  return true;
}

// Values per pixel of a format. The 0 for an unlisted format travels through GLPixelBytes to the
// callers, which then transfer nothing.
size_t Components(uint32_t format) {
  switch (format) {
    case GL_RGBA: case GL_BGRA: return 4;
    case GL_RGB: case GL_BGR: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: case GL_DEPTH_COMPONENT:
    case GL_STENCIL_INDEX: case GL_COLOR_INDEX: return 1;
    default: return 0;
  }
}

// Floats that Materialfv must find in its array. The default of 4 fits the colour parameters and
// also covers unlisted ones, so those are held to the largest count.
size_t MaterialValues(uint32_t parameter) {
  switch (parameter) {
    case GL_SHININESS: return 1;
    case GL_COLOR_INDEXES: return 3;
    default: return 4;
  }
}

Variant Nothing() { return {}; }

// Builds the one-dimensional 32-bit integer array scripts receive; an empty vector gives an array
// without elements.
Variant IntArray(const std::vector<int32_t>& values) {
  SafeArray array = SafeArray::Vector(VT_I4, uint32_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) array.PutAt(i, Variant(values[i]));
  return Variant::Array(std::move(array));
}

}  // namespace

// Plain types take their size once per component, so GL_RGB with GL_UNSIGNED_SHORT is 3 * 2 = 6
// bytes. A packed type holds the whole pixel in one unit and is accepted only with the matching
// number of components: GL_RGB with GL_UNSIGNED_SHORT_5_6_5 is 2 bytes, GL_RGBA with it is 0.
size_t GLPixelBytes(uint32_t format, uint32_t type) {
  const size_t components = Components(format);
  if (components == 0) return 0;
  switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: return components;
    case GL_UNSIGNED_SHORT: case GL_SHORT: return components * 2;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return components * 4;
    // From here on the size belongs to the whole pixel and must not be multiplied by the
    // components.
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_2_10_10_10_REV:
      return components == 4 ? 4 : 0;
    case GL_UNSIGNED_SHORT_5_6_5: return components == 3 ? 2 : 0;
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: return components == 4 ? 2 : 0;
    case GL_UNSIGNED_BYTE_3_3_2: return components == 3 ? 1 : 0;
    default: return 0;
  }
}

namespace {

// The device of a selector, looked up without changing the calling thread's own selection.
CGL* DeviceOfType(int32_t type) {
  const render::DeviceSet& devices = render::InstalledDevices();
  switch (type) {
    case kQuonDevice: return devices.board;
    case kWindowDevice: return devices.window;
    case kDualDevice: return devices.dual;
    case kPBufferDevice: return devices.pbuffer;
    case kDVIDevice: return devices.dvi;
    // A selector outside the five above is left to GL() itself, for instance the one for the
    // calling thread's device.
    default: return GL(type);
  }
}

}  // namespace

// The device is looked up once, so the proxy stays on it even if the thread selects another later.
// The Quon flag follows the selector alone: a proxy made for the calling thread's device reports
// false even when that device is the board's.
CWindowsGLProxy::CWindowsGLProxy(int32_t type) : m_device(DeviceOfType(type)), m_onQuon(type == kQuonDevice) {}

// Calls are passed on one by one and no pairing is tracked; matching Begin with End is up to the
// script.
Variant CWindowsGLProxy::Begin(const DispatchArgs& a) { m_device->Begin(GLenum(a.I4(0))); return Nothing(); }
Variant CWindowsGLProxy::End(const DispatchArgs&) { m_device->End(); return Nothing(); }
Variant CWindowsGLProxy::Flush(const DispatchArgs&) { m_device->Flush(); return Nothing(); }
Variant CWindowsGLProxy::Finish(const DispatchArgs&) { m_device->Finish(); return Nothing(); }
Variant CWindowsGLProxy::Vertex2i(const DispatchArgs& a) { m_device->Vertex2i(a.I4(0), a.I4(1)); return Nothing(); }
Variant CWindowsGLProxy::Color3f(const DispatchArgs& a) {
  m_device->Color3f(a.R4(0), a.R4(1), a.R4(2));
  return Nothing();
}

// Reads a rectangle into a buffer laid out as the device pads it, then copies the rows together,
// so the script gets width * height * pixel bytes whatever the pack alignment is.
Variant CWindowsGLProxy::ReadPixels(const DispatchArgs& a) {
  const int32_t x = a.I4(0), y = a.I4(1), width = a.I4(2), height = a.I4(3);
  const auto format = uint32_t(a.I4(4)), type = uint32_t(a.I4(5));
  const size_t pixelBytes = GLPixelBytes(format, type);
  if (pixelBytes == 0 || width < 0 || height < 0 || width > kLargestSide || height > kLargestSide) {
    // An unknown format pair or a bad size gives an empty byte array, not an error, and the device
    // is not asked to read.
    SetOut(a[6], Variant(std::vector<BYTE>()));
    return Nothing();
  }
  // Rows come back padded to the pack alignment; read with room for the largest and pack them after.
  GLint alignment = 4;
  m_device->GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // The alignment divides below, so a 0 would crash and a wrong value would misplace the rows.
  // Anything but the four legal values falls back to 4, the OpenGL default.
  if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) alignment = 4;
  const size_t row = size_t(width) * pixelBytes;
  // Rounds the row up to the alignment: 5 GL_RGB pixels of unsigned bytes are 15 bytes, and with
  // alignment 4 the stride is 18 / 4 * 4 = 16.
  const size_t stride = (row + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
  // The extra 8 bytes also keep the buffer non-empty when width or height is 0.
  std::vector<BYTE> read(stride * size_t(height) + 8, 0);
  m_device->ReadPixels(x, y, width, height, GLenum(format), GLenum(type), read.data());
  std::vector<BYTE> packed(row * size_t(height));
  // With the 15-byte rows and stride 16 from above, the second row is read at offset 16 and
  // written at offset 15.
  for (size_t r = 0; r < size_t(height); ++r) std::memcpy(packed.data() + r * row, read.data() + r * stride, row);
  SetOut(a[6], Variant(std::move(packed)));
  return Nothing();
}

Variant CWindowsGLProxy::Clear(const DispatchArgs& a) { m_device->Clear(GLbitfield(a.I4(0))); return Nothing(); }
Variant CWindowsGLProxy::Enable(const DispatchArgs& a) { m_device->Enable(GLenum(a.I4(0)), nullptr); return Nothing(); }
Variant CWindowsGLProxy::Disable(const DispatchArgs& a) { m_device->Disable(GLenum(a.I4(0)), nullptr); return Nothing(); }
Variant CWindowsGLProxy::IsEnabled(const DispatchArgs& a) {
  return Variant::Bool(m_device->IsEnabled(GLenum(a.I4(0))) != GL_FALSE);
}
Variant CWindowsGLProxy::ShadeModel(const DispatchArgs& a) { m_device->ShadeModel(GLenum(a.I4(0))); return Nothing(); }
Variant CWindowsGLProxy::Color4f(const DispatchArgs& a) {
  m_device->Color4f(a.R4(0), a.R4(1), a.R4(2), a.R4(3));
  return Nothing();
}

Variant CWindowsGLProxy::Materialfv(const DispatchArgs& a) {
  const auto parameter = uint32_t(a.I4(1));
  std::vector<float> values;
  // A longer array is accepted. A byte array must hold the raw floats, so a four-value colour
  // takes 16 bytes.
  if (!ArrayValues(a[2], MaterialValues(parameter), values)) RefuseShortArray("Materialfv");
  m_device->Materialfv(GLenum(a.I4(0)), GLenum(parameter), values.data());
  return Nothing();
}

// Accepted and left without effect, as the object always had it.
Variant CWindowsGLProxy::Materialf(const DispatchArgs&) { return Nothing(); }

Variant CWindowsGLProxy::GenLists(const DispatchArgs& a) { return Variant(int32_t(m_device->GenLists(a.I4(0)))); }
Variant CWindowsGLProxy::NewList(const DispatchArgs& a) {
  m_device->NewList(GLuint(a.I4(0)), GLenum(a.I4(1)));
  return Nothing();
}
Variant CWindowsGLProxy::EndList(const DispatchArgs&) { m_device->EndList(); return Nothing(); }
Variant CWindowsGLProxy::CallList(const DispatchArgs& a) { m_device->CallList(GLuint(a.I4(0))); return Nothing(); }
// Unlike Vertex3f, this member and Scalef take doubles from the script and narrow them to float
// only here.
Variant CWindowsGLProxy::Translatef(const DispatchArgs& a) {
  m_device->Translatef(float(a.R8(0)), float(a.R8(1)), float(a.R8(2)));
  return Nothing();
}
Variant CWindowsGLProxy::Scalef(const DispatchArgs& a) {
  m_device->Scalef(float(a.R8(0)), float(a.R8(1)), float(a.R8(2)));
  return Nothing();
}
Variant CWindowsGLProxy::Vertex3f(const DispatchArgs& a) {
  m_device->Vertex3f(a.R4(0), a.R4(1), a.R4(2));
  return Nothing();
}
// The device is given the normal as a vector, so the three numbers are gathered into an array
// first.
Variant CWindowsGLProxy::Normal3f(const DispatchArgs& a) {
  const GLfloat normal[3] = {a.R4(0), a.R4(1), a.R4(2)};
  m_device->Normal3fv(normal);
  return Nothing();
}
Variant CWindowsGLProxy::BlendFunc(const DispatchArgs& a) {
  m_device->BlendFunc(GLenum(a.I4(0)), GLenum(a.I4(1)));
  return Nothing();
}
Variant CWindowsGLProxy::DepthMask(const DispatchArgs& a) {
  m_device->DepthMask(a.Bool(0) ? GL_TRUE : GL_FALSE);
  return Nothing();
}
Variant CWindowsGLProxy::DepthFunc(const DispatchArgs& a) { m_device->DepthFunc(GLenum(a.I4(0))); return Nothing(); }

// The script says how many values it wants, but the device writes as many as the query has. The
// buffer therefore holds at least kLargestQuery values: a matrix asked for with count 1 writes 16
// and returns the first. With count 20 the values the device did not write stay 0; a negative
// count gives an empty array.
Variant CWindowsGLProxy::GetIntegerv(const DispatchArgs& a) {
  const int64_t count = std::clamp<int64_t>(a.I4(1), 0, kMostValues);
  std::vector<GLint> values(std::max<size_t>(size_t(count), kLargestQuery), 0);
  m_device->GetIntegerv(GLenum(a.I4(0)), values.data());
  // Trimmed only after the query; sizing the buffer to the count beforehand would let a longer
  // answer run past its end.
  values.resize(size_t(count));
  return IntArray(values);
}

// Same buffer rule as GetIntegerv. The flags come back as a byte array, one byte each, not as
// VARIANT booleans.
Variant CWindowsGLProxy::GetBooleanv(const DispatchArgs& a) {
  const int64_t count = std::clamp<int64_t>(a.I4(1), 0, kMostValues);
  std::vector<GLboolean> values(std::max<size_t>(size_t(count), kLargestQuery), 0);
  m_device->GetBooleanv(GLenum(a.I4(0)), values.data());
  return Variant(std::vector<BYTE>(values.begin(), values.begin() + count));
}

Variant CWindowsGLProxy::GetDoublev(const DispatchArgs& a) {
  const int64_t count = std::clamp<int64_t>(a.I4(1), 0, kMostValues);
  std::vector<GLdouble> values(std::max<size_t>(size_t(count), kLargestQuery), 0.0);
  m_device->GetDoublev(GLenum(a.I4(0)), values.data());
  SafeArray array = SafeArray::Vector(VT_R8, uint32_t(count));
  // Only the requested count is copied; the buffer may be larger because of the minimum size.
  for (int64_t i = 0; i < count; ++i) array.PutAt(size_t(i), Variant(values[size_t(i)]));
  return Variant::Array(std::move(array));
}

// Shared body of Project and UnProject, which take the same nine arguments: three coordinates, the
// model and projection matrices, the viewport, and three by-reference results.
Variant CWindowsGLProxy::Projection(const DispatchArgs& a, bool unproject) {
  std::vector<double> model, projection;
  std::vector<int32_t> viewport;
  const char* name = unproject ? "UnProject" : "Project";
  // All three arrays are checked before the device call, because it gets bare pointers and cannot
  // tell their lengths.
  if (!ArrayValues(a[3], 16, model) || !ArrayValues(a[4], 16, projection) || !ArrayValues(a[5], 4, viewport)) {
    RefuseShortArray(name);
  }
  GLdouble x = 0, y = 0, z = 0;
  const GLint result =
      unproject ? m_device->UnProject(a.R8(0), a.R8(1), a.R8(2), model.data(), projection.data(), viewport.data(), &x, &y, &z)
                : m_device->Project(a.R8(0), a.R8(1), a.R8(2), model.data(), projection.data(), viewport.data(), &x, &y, &z);
  // The results are written back whatever the device answered, so after a failure they may be just
  // the starting zeros. The script has to look at the return value.
  SetOut(a[6], Variant(x));
  SetOut(a[7], Variant(y));
  SetOut(a[8], Variant(z));
  return Variant(int32_t(result));
}

Variant CWindowsGLProxy::UnProject(const DispatchArgs& a) { return Projection(a, true); }
Variant CWindowsGLProxy::Project(const DispatchArgs& a) { return Projection(a, false); }

// Hands the new names back as signed integers; the bits are kept, and BindTexture and IsTexture
// cast them back. A count of 0 or less gives an empty array without a device call, and one above
// kMostValues is cut to that limit.
Variant CWindowsGLProxy::GenTextures(const DispatchArgs& a) {
  const int64_t count = std::clamp<int64_t>(a.I4(0), 0, kMostValues);
  std::vector<GLuint> names(size_t(count), 0);
  if (count > 0) m_device->GenTextures(GLsizei(count), names.data());
  SetOut(a[1], IntArray(std::vector<int32_t>(names.begin(), names.end())));
  return Nothing();
}

Variant CWindowsGLProxy::IsTexture(const DispatchArgs& a) {
  return Variant::Bool(m_device->IsTexture(GLuint(a.I4(0))) != GL_FALSE);
}
Variant CWindowsGLProxy::BindTexture(const DispatchArgs& a) {
  m_device->BindTexture(GLenum(a.I4(0)), GLuint(a.I4(1)));
  return Nothing();
}

Variant CWindowsGLProxy::DeleteTextures(const DispatchArgs& a) {
  const int32_t count = a.I4(0);
  // Must come before the cast to size_t, where -1 would turn into a huge count. With nothing to
  // delete, the array argument is not even looked at.
  if (count <= 0) return Nothing();
  std::vector<GLuint> names;
  // The array may hold more names than the count; only the first count of them go to the device.
  if (!ArrayValues(a[1], size_t(count), names)) RefuseShortArray("DeleteTextures");
  m_device->DeleteTextures(count, names.data());
  return Nothing();
}

// All four coordinates have to be there; a shorter array is refused, not filled up with defaults.
Variant CWindowsGLProxy::TexCoordf(const DispatchArgs& a) {
  std::vector<float> values;
  if (!ArrayValues(a[0], 4, values)) RefuseShortArray("TexCoordf");
  m_device->TexCoordf(values[0], values[1], values[2], values[3]);
  return Nothing();
}

// Works out how many bytes the device will read for this size, format and row alignment, and
// passes the picture on only when the array holds that many.
Variant CWindowsGLProxy::TexImage2D(const DispatchArgs& a) {
  const int32_t width = a.I4(3), height = a.I4(4), border = a.I4(5);
  const auto format = uint32_t(a.I4(6)), type = uint32_t(a.I4(7));
  const size_t pixelBytes = GLPixelBytes(format, type);
  // The sign tests must precede the size_t arithmetic below. An unknown format pair ends in the
  // same short-array error, since the bytes it needs cannot be worked out.
  if (pixelBytes == 0 || width < 0 || height < 0 || border < 0 || width > kLargestSide || height > kLargestSide) {
    RefuseShortArray("TexImage2D");
  }
  // The unpack alignment pads every row; the array must hold the last row's bytes too.
  GLint alignment = 4;
  m_device->GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) alignment = 4;
  // The border lies on both sides, so width 4 with border 1 is a row of 6 pixels; the row count
  // grows in the same way.
  const size_t row = size_t(width + 2 * border) * pixelBytes;
  const size_t stride = (row + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
  const size_t rows = size_t(height + 2 * border);
  // The last row needs no padding after it: 5 x 2 GL_RGB pixels of unsigned bytes at alignment 4
  // need 16 * 1 + 15 = 31 bytes, not 32. The test for 0 keeps rows - 1 from wrapping around.
  const size_t needed = rows == 0 ? 0 : stride * (rows - 1) + row;
  std::vector<BYTE> bytes;
  // A byte array is taken as it is; in any other array each element supplies one byte, not its
  // full width.
  if (!ArrayValues(a[8], needed, bytes)) RefuseShortArray("TexImage2D");
  // Null is passed only for a picture without any bytes, as an empty array passes the check only
  // when nothing is needed.
  m_device->TexImage2D(GLenum(a.I4(0)), a.I4(1), a.I4(2), width, height, border, GLenum(format), GLenum(type),
                       bytes.empty() ? nullptr : bytes.data());
  return Nothing();
}

Variant CWindowsGLProxy::TexEnvi(const DispatchArgs& a) {
  m_device->TexEnvi(GLenum(a.I4(0)), GLenum(a.I4(1)), a.I4(2));
  return Nothing();
}
Variant CWindowsGLProxy::TexParameteri(const DispatchArgs& a) {
  m_device->TexParameteri(GLenum(a.I4(0)), GLenum(a.I4(1)), a.I4(2));
  return Nothing();
}
Variant CWindowsGLProxy::GetError(const DispatchArgs&) { return Variant(int32_t(m_device->GetError())); }
Variant CWindowsGLProxy::GetIsQuon(const DispatchArgs&) { return Variant::Bool(m_onQuon); }

namespace {

// Handlers read their arguments by position, so a signature here and its handler must change
// together: ReadPixels relies on six integers followed by the VARIANT that takes the pixels. The
// numbers at the line ends follow the order of the entries.
DispatchTable MakeGLTable() {
  using G = CWindowsGLProxy;
  // V marks the arguments a handler examines itself, such as arrays and by-reference results; the
  // others are read as plain numbers.
  constexpr VARTYPE I = VT_I4, F = VT_R4, D = VT_R8, V = VT_VARIANT;
  return MemberList<G>()
      .Method("Begin", {I}, VT_EMPTY, &G::Begin)                                   // 1
      .Method("End", {}, VT_EMPTY, &G::End)                                        // 2
      .Method("Flush", {}, VT_EMPTY, &G::Flush)                                    // 3
      .Method("Finish", {}, VT_EMPTY, &G::Finish)                                  // 4
      .Method("Vertex2i", {I, I}, VT_EMPTY, &G::Vertex2i)                          // 5
      .Method("Color3f", {F, F, F}, VT_EMPTY, &G::Color3f)                         // 6
      .Method("ReadPixels", {I, I, I, I, I, I, V}, VT_EMPTY, &G::ReadPixels)       // 7
      .Method("Clear", {I}, VT_EMPTY, &G::Clear)                                   // 8
      .Method("Enable", {I}, VT_EMPTY, &G::Enable)                                 // 9
      .Method("Disable", {I}, VT_EMPTY, &G::Disable)                               // 10
      .Method("IsEnabled", {I}, VT_BOOL, &G::IsEnabled)                            // 11
      .Method("ShadeModel", {I}, VT_EMPTY, &G::ShadeModel)                         // 12
      .Method("Color4f", {F, F, F, F}, VT_EMPTY, &G::Color4f)                      // 13
      .Method("Materialfv", {I, I, V}, VT_EMPTY, &G::Materialfv)                   // 14
      .Method("Materialf", {I, I, F}, VT_EMPTY, &G::Materialf)                     // 15
      .Method("GenLists", {I}, VT_I4, &G::GenLists)                                // 16
      .Method("NewList", {I, I}, VT_EMPTY, &G::NewList)                            // 17
      .Method("EndList", {}, VT_EMPTY, &G::EndList)                                // 18
      .Method("CallList", {I}, VT_EMPTY, &G::CallList)                             // 19
      .Method("Translatef", {D, D, D}, VT_EMPTY, &G::Translatef)                   // 20
      .Method("Scalef", {D, D, D}, VT_EMPTY, &G::Scalef)                           // 21
      .Method("Vertex3f", {F, F, F}, VT_EMPTY, &G::Vertex3f)                       // 22
      .Method("Normal3f", {F, F, F}, VT_EMPTY, &G::Normal3f)                       // 23
      .Method("BlendFunc", {I, I}, VT_EMPTY, &G::BlendFunc)                        // 24
      .Method("DepthMask", {VT_BOOL}, VT_EMPTY, &G::DepthMask)                     // 25
      .Method("DepthFunc", {I}, VT_EMPTY, &G::DepthFunc)                           // 26
      .Method("GetIntegerv", {I, I}, VT_VARIANT, &G::GetIntegerv)                  // 27
      .Method("GetBooleanv", {I, I}, VT_VARIANT, &G::GetBooleanv)                  // 28
      .Method("GetDoublev", {I, I}, VT_VARIANT, &G::GetDoublev)                    // 29
      .Method("UnProject", {D, D, D, V, V, V, V, V, V}, VT_I4, &G::UnProject)      // 30
      .Method("Project", {D, D, D, V, V, V, V, V, V}, VT_I4, &G::Project)          // 31
      .Method("GenTextures", {I, V}, VT_EMPTY, &G::GenTextures)                    // 32
      .Method("IsTexture", {I}, VT_BOOL, &G::IsTexture)                            // 33
      .Method("BindTexture", {I, I}, VT_EMPTY, &G::BindTexture)                    // 34
      .Method("DeleteTextures", {I, V}, VT_EMPTY, &G::DeleteTextures)              // 35
      .Method("TexCoordf", {V}, VT_EMPTY, &G::TexCoordf)                           // 36
      .Method("TexImage2D", {I, I, I, I, I, I, I, I, V}, VT_EMPTY, &G::TexImage2D)  // 37
      .Method("TexEnvi", {I, I, I}, VT_EMPTY, &G::TexEnvi)                         // 38
      .Method("TexParameteri", {I, I, I}, VT_EMPTY, &G::TexParameteri)             // 39
      .Method("GetError", {}, VT_I4, &G::GetError)                                 // 40
      .ReadOnly("IsQuon", VT_BOOL, &G::GetIsQuon)                                  // 41
      .Build();
}

}  // namespace

const DispatchTable& CWindowsGLProxy::Table() const {
  // Built on the first call and then shared by all proxies; being static, it stays valid behind
  // the returned reference, and C++ makes its initialisation happen once even with several
  // threads.
  static const DispatchTable table = MakeGLTable();
  return table;
}

}  // namespace kesto
