/*
 * Builds the member tables of the value objects and the few members whose answer takes more than a
 * field read. Each table is a function-local static, built at first use and shared by the
 * instances of its class. The resolution and version objects derive everything in their
 * constructors, so their gets only read stored fields and nearly all carry the any-thread mark.
 * The vertex instead decides at each read which coordinate pair to give.
 */
#include "automation/ValueObjects.h"

#include "automation/AutomationShell.h"
#include "automation/VersionStrings.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Primitive.h"

namespace kesto {

// The answer belongs to the calling thread at this moment. The null test is needed because a
// thread without a device and a program without an installed board would both give null, and the
// two would compare equal.
bool IsThreadOnBoardDevice() {
  const ThreadDeviceState& state = render::CurrentThreadState();
  return state.device != nullptr && state.device == render::InstalledDevices().board;
}

// ---- vertex ----

Variant CVerticiesProxy::GetX(const DispatchArgs&) {
  if (m_vertex == nullptr) return Variant(0.0);
  // The pair is chosen again at each read, so one vertex object can give hostX on one thread and
  // boardX on another.
  return Variant(IsThreadOnBoardDevice() ? m_vertex->boardX : m_vertex->hostX);
}

Variant CVerticiesProxy::GetY(const DispatchArgs&) {
  if (m_vertex == nullptr) return Variant(0.0);
  return Variant(IsThreadOnBoardDevice() ? m_vertex->boardY : m_vertex->hostY);
}

const DispatchTable& CVerticiesProxy::Table() const {
  // Neither member may be marked for any thread: the thread that runs the get decides which pair
  // is read.
  static const DispatchTable table = MemberList<CVerticiesProxy>()
                                         .ReadOnly("X", VT_R8, &CVerticiesProxy::GetX)
                                         .ReadOnly("Y", VT_R8, &CVerticiesProxy::GetY)
                                         .Build();
  return table;
}

// ---- size ----

const DispatchTable& CSizeProxy::Table() const {
  // AnyThread() follows the member it marks. C++ makes the initialisation of a local static
  // thread-safe, which these gets need since the first call may come from several threads at once.
  static const DispatchTable table = MemberList<CSizeProxy>()
                                         .ReadOnly("Width", VT_I4, &CSizeProxy::GetWidth)
                                         .AnyThread()
                                         .ReadOnly("Height", VT_I4, &CSizeProxy::GetHeight)
                                         .AnyThread()
                                         .Build();
  return table;
}

// ---- rectangle ----

Variant CRectProxy::Set(const DispatchArgs& args) {
  // Takes four edges, not a position and a size, and stores them unordered: Set(10, 20, 110, 70)
  // reads back as Width 100 and Height 50, while a right edge left of the left one gives a
  // negative Width.
  m_left = args.I4(0);
  m_top = args.I4(1);
  m_right = args.I4(2);
  m_bottom = args.I4(3);
  return {};
}

const DispatchTable& CRectProxy::Table() const {
  using R = CRectProxy;
  // Width and Height are derived from the edges. With Left 10 and Right 110, setting Width to 50
  // moves Right to 60; setting Left to 30 then keeps Right and shrinks Width to 30.
  static const DispatchTable table = MemberList<R>()
                                         .Property("Width", VT_I4, &R::GetWidth, &R::SetWidth)
                                         .Property("Height", VT_I4, &R::GetHeight, &R::SetHeight)
                                         .Property("Left", VT_I4, &R::GetLeft, &R::SetLeft)
                                         .Property("Top", VT_I4, &R::GetTop, &R::SetTop)
                                         .Property("Right", VT_I4, &R::GetRight, &R::SetRight)
                                         .Property("Bottom", VT_I4, &R::GetBottom, &R::SetBottom)
                                         .Method("Set", {VT_I4, VT_I4, VT_I4, VT_I4}, VT_EMPTY, &R::Set)
                                         .Build();
  return table;
}

// ---- resolution ----

CResolutionProxy::CResolutionProxy(int32_t width, int32_t height, double framesPerSecond, double aspectRatio)
    : m_size(new CSizeProxy(width, height)), m_framesPerSecond(framesPerSecond), m_aspectRatio(aspectRatio) {}

// Both aspect terms become double before the division, so 16 over 15 gives about 1.067 where
// integer division would give 1.
CResolutionProxy::CResolutionProxy(const SceneRaster& raster)
    : CResolutionProxy(raster.width, raster.height, double(raster.frameRate),
                       // A raster without a denominator has square pixels rather than a division by zero.
                       raster.aspectDen != 0 ? double(raster.aspectNum) / double(raster.aspectDen) : 1.0) {}

// Releases rather than deletes, since a caller that was given the size object may still hold a
// reference.
CResolutionProxy::~CResolutionProxy() { m_size->Release(); }

// Gives the same size object at each call.
Variant CResolutionProxy::GetSize(const DispatchArgs&) { return Variant::Dispatch(m_size); }

const DispatchTable& CResolutionProxy::Table() const {
  using R = CResolutionProxy;
  // Size alone lacks the any-thread mark: it answers with an object, the other two with plain
  // numbers.
  static const DispatchTable table = MemberList<R>()
                                         .ReadOnly("Size", VT_DISPATCH, &R::GetSize)
                                         .ReadOnly("AspectRatio", VT_R8, &R::GetAspectRatio)
                                         .AnyThread()
                                         .ReadOnly("FramesPerSecond", VT_R8, &R::GetFramesPerSecond)
                                         .AnyThread()
                                         .Build();
  return table;
}

// ---- version ----

namespace {

std::string ProgramFolder() { return GetAutomationShell().ProgramFolder(); }

}  // namespace

CKestoVersion::CKestoVersion() : CKestoVersion(ProgramFileVersion(), ProgramVersionComments(), ProgramFolder()) {}

CKestoVersion::CKestoVersion(std::string versionText, std::string buildText, std::string installationPath)
    : m_versionText(std::move(versionText)),
      m_buildText(std::move(buildText)),
      m_installationPath(std::move(installationPath)) {
  // The parser takes int references and the fields are int32_t, so the numbers pass through
  // locals.
  int major = 0, minor = 0, build = 0;
  // Reads the members because the parameters were moved from above and may be empty by now.
  ParseVersionNumbers(m_versionText, m_buildText, major, minor, build);
  m_major = major;
  m_minor = minor;
  m_build = build;
}

const DispatchTable& CKestoVersion::Table() const {
  using V = CKestoVersion;
  // VersionInfo is the default member, the one used when a caller names only the object. "Version
  // 6.5" and "Build 692" read there as "Version 6.5 Build 692".
  static const DispatchTable table = MemberList<V>()
                                         .ReadOnly("VersionInfo", VT_BSTR, &V::GetVersionInfo)
                                         .AnyThread()
                                         .Default("VersionInfo")
                                         .ReadOnly("Version", VT_BSTR, &V::GetVersion)
                                         .AnyThread()
                                         .ReadOnly("MajorVersion", VT_I4, &V::GetMajorVersion)
                                         .AnyThread()
                                         .ReadOnly("MinorVersion", VT_I4, &V::GetMinorVersion)
                                         .AnyThread()
                                         .ReadOnly("Build", VT_I4, &V::GetBuild)
                                         .AnyThread()
                                         .ReadOnly("InstallationPath", VT_BSTR, &V::GetInstallationPath)
                                         .AnyThread()
                                         .Build();
  return table;
}

}  // namespace kesto
