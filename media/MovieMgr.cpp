/*
 * Turns a scene frame number into a movie frame, puts it in an OpenGL texture and sets up the
 * shader that draws movies with transparency. SetFileName or Serialize supplies the path, Open
 * then makes the grabbers, textures and programs, and UploadFrame maps and uploads frames from
 * there on. Drawing that needs a shader goes between BeginMovieProgram and EndMovieProgram. The
 * shader programs are shared by the sources through a counted table under one lock, and a source
 * holds at most one use. GL work is skipped where no context is current.
 */
#include "media/MovieMgr.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <strings.h>
#include <vector>

#include "elements/ImageElementHost.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "media/Grabber.h"
#include "media/MovieHost.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// kOptionsValid marks a record whose flag bits mean something; on loading, a record without it
// leaves the source's flags as they were. Looping plus play to end, for example, is stored as 16 +
// 1 + 8 = 25.
constexpr int32_t kOptionLoop = 1, kOptionIgnorePauses = 2, kOptionSpare = 4, kOptionPlayToEnd = 8, kOptionsValid = 16,
                  kOptionInvertAlpha = 32;

// Indexed by Program, so the order here has to follow the enumerators.
const char* const kProgramNames[CMovieMgr::kProgramCount] = {"AlphaMapProg", "ABGRMapProg", "AinvBGRMapProg"};

// The shared programs: one of each for the whole program, with its use count. Canvas and play threads
// both draw movies, so the slots are locked.
struct ProgramSlot {
  CGLSLProgram* program = nullptr;
  // Counts the sources holding the program, not the draws using it. It stays 0 while there is no
  // program.
  int count = 0;
};
// Not recursive: a method that holds it must not call TakeProgram, ReleaseProgram or the two query
// methods, which lock it themselves.
std::mutex g_programLock;
ProgramSlot g_programs[CMovieMgr::kProgramCount];

std::atomic<bool> g_heightWarningOff{false};

bool SameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Null also when a device exists but no context is current on this thread, so one null test is
// enough before GL work.
CGL* Device() {
  CGL* gl = GL(-1);
  return gl && gl->GetCurrentContext() ? gl : nullptr;
}

// The swizzle takes alpha from the sample's first channel and moves the other three down one
// place: a sample of (0.25, 0.5, 0.75, 1.0) becomes (0.5, 0.75, 1.0, 0.25). Inversion turns that
// alpha into 0.75 and has to come before the multiplication by vColor, so that the vertex alpha
// still fades the result: with a vertex alpha of 0.5 it ends at 0.375.
std::string ChannelFragmentText(bool invertAlpha) {
  std::string text = "uniform sampler2D RGBAMap;";
  text += "varying vec4 vColor;";
  text += "void main(){vec4 Sample = texture2D(RGBAMap,gl_TexCoord[0].xy);";
  text += "gl_FragColor.rgba = Sample.gbar;";
  if (invertAlpha) text += "gl_FragColor.a = 1.0 - gl_FragColor.a;";
  text += "gl_FragColor *= vColor;}";
  return text;
}

// Builds one program; null when any step fails (what was made is deleted).
CGLSLProgram* MakeProgram(CMovieMgr::Program kind) {
  auto* program = new CGLSLProgram();
  program->SetName(kProgramNames[kind]);
  bool ok = program->IsValid();
  auto* vertex = new CGLSLVertexShader();
  if (ok && vertex->LoadFile("Shaders\\TintShift.vert")) {
    ok = program->Attach(vertex);  // the program owns it from here (also when attaching fails)
  } else {
    // Reached when the program is invalid or the file did not load. The shader was not attached in
    // either case, so it has to be released here.
    vertex->Release();
    ok = false;
  }
  if (ok) {
    auto* fragment = new CGLSLFragmentShader();
    const bool loaded = kind == CMovieMgr::kAlphaMapProgram
                            ? fragment->LoadFile("Shaders\\AlphaMap.frag")
                            : fragment->SetSource(ChannelFragmentText(kind == CMovieMgr::kAinvBGRMapProgram).c_str());
    if (loaded) {
      ok = program->Attach(fragment);
    } else {
      fragment->Release();
      ok = false;
    }
  }
  ok = ok && program->Build();
  if (!ok) {
    program->Release();
    return nullptr;
  }
  return program;
}

// A name the program does not report is skipped quietly; GLSL compilers may drop uniforms that do
// not affect the output.
void SetSampler(CGLSLProgram* program, const char* name, int unit) {
  if (CGLSLUniform* uniform = program->GetUniform(name)) uniform->SetInts(&unit, 1);
}

}  // namespace

void CMovieMgr::SetHeightWarningOff(bool off) { g_heightWarningOff.store(off); }
bool CMovieMgr::IsHeightWarningOff() { return g_heightWarningOff.load(); }

int CMovieMgr::ProgramUseCount(Program program) {
  std::lock_guard lock(g_programLock);
  return program < kProgramCount ? g_programs[program].count : 0;
}

bool CMovieMgr::IsProgramBuilt(Program program) {
  std::lock_guard lock(g_programLock);
  return program < kProgramCount && g_programs[program].program != nullptr;
}

// The frame texture is generated in whichever context is current on entry, the matte texture in
// the canvas view's context, which is left current afterwards. Without a canvas view no matte
// texture is generated here, and Open makes a matte grabber only when there is one.
CMovieMgr::CMovieMgr(bool makeFrameTexture) {
  CGL* gl = Device();
  if (makeFrameTexture && gl) gl->GenTextures(1, &FrameTexture);
  IMovieHost& host = MovieHost();
  if (host.HasCanvasView()) {
    if (!host.IsCanvasContextCurrent()) host.MakeCanvasContextCurrent();
    if (CGL* canvas = Device()) canvas->GenTextures(1, &MatteTexture);
  }
}

CMovieMgr::~CMovieMgr() {
  if (UseShaders && m_heldProgram != kProgramCount) ReleaseProgram(m_heldProgram);
  m_heldProgram = kProgramCount;
  Grabber.reset();
  MatteGrabber.reset();
  if (CGL* gl = Device()) {
    // Texture names belong to a context and those it shares with, and the current one may differ
    // from the one that generated them, so the name is checked before it is deleted.
    if (FrameTexture && gl->IsTexture(FrameTexture)) gl->DeleteTextures(1, &FrameTexture);
    if (MatteTexture && gl->IsTexture(MatteTexture)) gl->DeleteTextures(1, &MatteTexture);
  }
}

// ---- the record ----

int32_t CMovieMgr::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    int32_t options = kOptionsValid;
    if (Loop) options |= kOptionLoop;
    if (IgnorePauses) options |= kOptionIgnorePauses;
    if (SpareOption) options |= kOptionSpare;
    if (PlayToEnd) options |= kOptionPlayToEnd;
    if (InvertAlpha) options |= kOptionInvertAlpha;
    ar << LONG(kRecordVersion);
    ar << Path;
    ar << LONG(options) << LONG(FirstFrame) << LONG(LastFrame) << LONG(LoopToFrame);
    return kRecordVersion;
  }
  LONG version = 0;
  ar >> version;
  // Checked before the rest is read, since a newer record may be laid out differently. Older
  // versions are read with the present layout.
  if (version > kRecordVersion)
    throw ArchiveException(ArchiveException::badSchema, "movie source record of version " + std::to_string(version));
  std::string path;
  // The path and the numbers are read into locals first, so a read that throws leaves the source
  // unchanged.
  ar >> path;
  LONG options = 0, first = 0, last = -1, loopTo = 0;
  ar >> options >> first >> last >> loopTo;
  // An empty stored path keeps the current file. This only sets the names; the movie itself is
  // opened by Open.
  if (!path.empty()) SetFileName(path);
  if (options & kOptionsValid) {
    Loop = options & kOptionLoop;
    IgnorePauses = options & kOptionIgnorePauses;
    SpareOption = options & kOptionSpare;
    PlayToEnd = options & kOptionPlayToEnd;
    PreviousInvertAlpha = InvertAlpha;
    InvertAlpha = options & kOptionInvertAlpha;
  }
  FirstFrame = first;
  LastFrame = last;
  LoopToFrame = loopTo;
  ClampLoopTo();
  return version;
}

// Keeps LoopToFrame at or below LastFrame and answers whether it had to be lowered. It has to run
// again whenever LastFrame may have dropped, as after loading and in Open.
bool CMovieMgr::ClampLoopTo() {
  if (LoopToFrame <= LastFrame) return false;
  IMovieHost& host = MovieHost();
  if (host.IsLoggingOn())
    host.WriteLog("Movies", "Loop frame " + std::to_string(LoopToFrame) + " of " + FileName +
                                " lies past the last frame " + std::to_string(LastFrame) + "; it loops to the last frame");
  LoopToFrame = LastFrame;
  return true;
}

// ---- the file ----

bool CMovieMgr::SetFileName(const std::string& path) {
  // Case is ignored, so a path that differs only in case counts as the same file and keeps its
  // derived names.
  if (SameNoCase(path, Path)) return false;
  Path = path;
  const size_t slash = Path.find_last_of("\\/");
  FileName = slash == std::string::npos ? Path : Path.substr(slash + 1);
  if (const size_t dot = FileName.find_last_of('.'); dot != std::string::npos) Extension = FileName.substr(dot + 1);
  const size_t dot = Path.find_last_of('.');
  // A dot before the last slash belongs to a folder, so the path then has no extension to cut.
  // "Clips\a.avi" gives the stem "Clips\a." and the matte path "Clips\a.matte.avi".
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? Path : Path.substr(0, dot + 1);
  MattePath = stem + (stem.ends_with(".") ? "" : ".") + "matte." + Extension;
  std::error_code error;
  // An empty MattePath stands for no matte, and Open relies on that. The test is made only here,
  // so a matte file added later is not noticed until the path changes.
  if (!std::filesystem::is_regular_file(MattePath, error)) MattePath.clear();
  return true;
}

void CMovieMgr::SetOwner(CPrimitive* owner) { Owner = owner; }

bool CMovieMgr::Is32BitQuickTime() const {
  return Grabber && Grabber->IsQuickTime() && Grabber->GetBitsPerPixel() == 32;
}

void CMovieMgr::WarnAboutHeight() {
  if (IsHeightWarningOff()) return;
  IMovieHost& host = MovieHost();
  const bool wasCurrent = host.IsCanvasContextCurrent();
  const bool off = host.ShowDontShowAgainWarning(
      "Movie height exceeds 576 lines.  This movie may generate Stream Errors during real time playback.  For "
      "information on optimizing movie playback, visit the free Velmar Kesto Pro Tutorials",
      "Kesto");
  if (off) SetHeightWarningOff(true);
  // Showing the box can leave another context current, and Open goes on to create textures, so the
  // canvas context is put back if it was current before.
  if (wasCurrent && !host.IsCanvasContextCurrent()) host.MakeCanvasContextCurrent();
}

bool CMovieMgr::Open(bool preload, bool reload, bool useShaders) {
  // -1 matches no frame from GetMovieFrame, whose results start at 0, so the next UploadFrame is
  // sure to upload.
  LastFetchedFrame = -1;
  UseShaders = useShaders;
  bool was32BitQuickTime = false, hadMatte = false;
  if (reload && useShaders) GetProgramState(&was32BitQuickTime, &hadMatte);
  if (Grabber) {
    // A grabber already on this path is kept, and the call only answers whether it has frames.
    // Textures, frame limits and programs are not touched.
    if (Grabber->GetPath() == Path) return Grabber->GetFrameCount() != 0;
    Grabber.reset();
  }
  if (MatteGrabber && MatteGrabber->GetPath() != MattePath) MatteGrabber.reset();
  if (SameNoCase(Extension, "avi")) {
    Grabber = std::make_unique<CVFWGrabber>(Path);
    if (!MattePath.empty() && MatteTexture && !MatteGrabber) MatteGrabber = std::make_unique<CVFWGrabber>(MattePath);
  } else if (SameNoCase(Extension, "mov")) {
    Grabber = std::make_unique<CQTGrabber>(Path);
    // A mov takes no separate matte file; its transparency comes from its own 32-bit frames,
    // through the channel programs.
    MatteGrabber.reset();
  } else {
    return false;
  }
  if (!Grabber->Open()) {
    // Dropped, so that a later open tries the file again.
    Grabber.reset();
    MatteGrabber.reset();
    return false;
  }
  Grabber->InterlaceMode = InterlaceMode;
  if (Grabber->GetHeight() > 576) WarnAboutHeight();
  if (MatteGrabber) {
    if (!MatteGrabber->Open()) {
      MatteGrabber.reset();
      return false;
    }
    MatteGrabber->InterlaceMode = InterlaceMode;
  }
  if (FrameTexture) CreateFrameTexture(FrameTexture, Grabber.get());
  CreateFrameTexture(MatteTexture, MatteGrabber.get());
  const int count = Grabber->GetFrameCount();
  // -1 means up to the end. For a movie of 250 frames, -1 and 300 both become 250, while 100
  // stays. The result can thus be one past the last index, which UploadFrame, RefetchFrame and
  // IsMovieDone allow for.
  if (LastFrame == -1 || LastFrame > count) LastFrame = count;
  ClampLoopTo();
  if (preload) PreloadFrames();
  LastFetchedFrame = -1;
  if (useShaders) {
    if (reload) RebuildPrograms(&was32BitQuickTime, &hadMatte);
    else BuildPrograms();
  }
  return true;
}

void CMovieMgr::CreateFrameTexture(uint32_t texture, const CGrabber* grabber) {
  CGL* gl = Device();
  if (!texture || !grabber || !gl) return;
  gl->GetError();
  gl->Enable(GL_TEXTURE_2D, nullptr);
  gl->BindTexture(GL_TEXTURE_2D, texture);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  int32_t w = 0, h = 0;
  ComputeTextureSize(grabber->GetWidth(), grabber->GetHeight(), w, h);
  // The movie fills only part of the texture when ComputeTextureSize answers a larger size. These
  // are the texture coordinates of its far edges: 640 by 480 in a texture of 1024 by 1024 would
  // give 0.625 and 0.46875.
  SExtent = float(grabber->GetWidth()) / float(w);
  TExtent = float(grabber->GetHeight()) / float(h);
  const uint32_t format = Grabber ? Grabber->GetPixelFormat() : grabber->GetPixelFormat();
  // Zeros give the texture defined contents before the first frame arrives. Four bytes per pixel
  // also cover three-byte formats with their rows padded to the 4-byte alignment set above.
  const std::vector<uint8_t> zeros(size_t(w) * size_t(h) * 4, 0);
  gl->TexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, format, GL_UNSIGNED_BYTE, zeros.data());
}

// ---- frames ----

float CMovieMgr::OutputFrameRate() const {
  if (Owner) {
    if (auto* scene = dynamic_cast<CSceneGraph*>(Owner->GetSceneGraph()))
      if (CSceneElements* record = scene->GetRecord()) return record->GetRaster(1).frameRate;
  }
  const float main = MovieHost().GetFramesPerSecond();
  return main > 0 ? main : 29.97f;
}

int CMovieMgr::GetMovieFrame(int n, int) {
  if (!Grabber) return 0;
  const float R = OutputFrameRate();
  // The free-running counter replaces the caller's frame before the rate conversion, so it counts
  // output frames, not movie frames. A negative counter means it is not running.
  if (IgnorePauses && FreeRunFrame >= 0) n = int(FreeRunFrame);
  const float M = Grabber->GetFrameRate();
  // A movie without a rate is shown frame for frame.
  if (M > 0 && (R - M > 0.01f || R - M < -0.01f)) n = int(double(M) / double(R) * n);
  // The rate conversion comes first and the start offset second, so FirstFrame is in movie frames.
  // A 25 fps movie in a 50 fps output shows movie frame 50 at output frame 100, plus FirstFrame.
  int f = n + FirstFrame;
  const int loopTo = std::min(LoopToFrame, LastFrame);
  if (f > LastFrame) {
    // Wraps over the frames loopTo to LastFrame, both included. With LastFrame 10 and loopTo 4 the
    // cycle is 7 long: 11 gives 4, 17 gives 10 and 18 gives 4 again. The minimum taken above keeps
    // the divisor at 1 or more.
    if (Loop) f = loopTo + (f - LastFrame - 1) % (LastFrame - loopTo + 1);
    else f = LastFrame;
  }
  return f < 0 ? 0 : f;
}

uint32_t CMovieMgr::UploadFrame(int n, int field, uint32_t texture, bool matte) {
  if (!texture) texture = matte ? MatteTexture : FrameTexture;
  if (!texture) return 0;
  CGL* gl = Device();
  if (!gl) return 0;
  gl->BindTexture(GL_TEXTURE_2D, texture);
  const int f = GetMovieFrame(n, field);
  CGrabber* grabber = matte ? MatteGrabber.get() : Grabber.get();
  if (!grabber) return 0;
  // Only the colour upload records the frame, and both kinds test against it. The matte of a frame
  // therefore has to be uploaded before its colour, or it is taken as already done.
  if (f != LastFetchedFrame) {
    const bool uploaded = grabber->UploadFrame(texture, f) || grabber->UploadFrame(texture, f - 1);
    if (uploaded && !matte) {
      // Records the frame asked for even when the one before was shown in its place, so holding on
      // the end does not upload again for every draw.
      LastFetchedFrame = f;
      CurrentTexture = texture;
    }
  }
  return texture;
}

void CMovieMgr::AdvanceFrame() {
  if (AdvanceEnabled && IgnorePauses && FreeRunFrame >= 0) FreeRunFrame += 1.0f;
}

bool CMovieMgr::IsMovieDone(int n) {
  if (!PlayToEnd) return true;
  if (IgnorePauses) n = int(FreeRunFrame);
  // LastFrame may equal the frame count, so the frame before it already counts as the end: with
  // 250 frames, playback is done at frame 249.
  return GetMovieFrame(n, 0) >= LastFrame - 1;
}

void CMovieMgr::PreloadFrames() {
  if (!Grabber) return;
  for (int f = 0; f < Grabber->GetFrameCount(); ++f) Grabber->GetFrameData(f);
}

void CMovieMgr::StepFrame() {
  if (!Grabber) return;
  int next = LastFetchedFrame < 0 ? 1 : LastFetchedFrame + 1;
  if (next > 1 && next >= Grabber->GetFrameCount()) next = 0;
  Grabber->GetFrameData(next);
  // Forgets the uploaded frame, so the next UploadFrame uploads even if it maps to the same
  // number.
  LastFetchedFrame = -1;
}

// Uploads the last frame again regardless of the check in UploadFrame, the colour going to the
// texture that last received it. The matte comes first, and when it fails the colour is left
// alone.
int32_t CMovieMgr::RefetchFrame() {
  // As in UploadFrame, a frame that cannot be read is replaced by the one before (the last frame is the
  // frame count, one past the last index).
  const int f = LastFetchedFrame;
  if (MatteGrabber && !MatteGrabber->UploadFrame(MatteTexture, f) && !MatteGrabber->UploadFrame(MatteTexture, f - 1))
    return E_FAIL;
  if (!Grabber) return E_POINTER;
  return Grabber->UploadFrame(CurrentTexture, f) || Grabber->UploadFrame(CurrentTexture, f - 1) ? S_OK : E_FAIL;
}

int CMovieMgr::GetWidth() const { return Grabber ? Grabber->GetWidth() : 1; }
int CMovieMgr::GetHeight() const { return Grabber ? Grabber->GetHeight() : 1; }
int CMovieMgr::GetBitsPerPixel() const { return Grabber ? Grabber->GetBitsPerPixel() : 3; }
uint32_t CMovieMgr::GetPixelFormat() const { return Grabber ? Grabber->GetPixelFormat() : GL_BGR; }
float CMovieMgr::GetFrameRate() const { return Grabber ? Grabber->GetFrameRate() : 0.0f; }

// ---- programs ----

void CMovieMgr::TakeProgram(Program program) {
  if (m_heldProgram == program) return;  // a source holds one use at most
  // The old use is given back before the lock is taken, because ReleaseProgram takes the same
  // lock. If building the new program then fails, the source holds none and a later call tries
  // again.
  if (m_heldProgram != kProgramCount) ReleaseProgram(m_heldProgram);
  m_heldProgram = kProgramCount;
  std::lock_guard lock(g_programLock);
  ProgramSlot& slot = g_programs[program];
  if (!slot.program) {
    slot.program = MakeProgram(program);
    if (!slot.program) return;  // drawn without it; the count stays as it was
  }
  ++slot.count;
  m_heldProgram = program;
}

void CMovieMgr::ReleaseProgram(Program program) {
  std::lock_guard lock(g_programLock);
  ProgramSlot& slot = g_programs[program];
  // The last use gives up the program and clears the slot, so the next TakeProgram builds it anew.
  if (slot.count <= 1) {
    if (slot.program && Device()) slot.program->Release();
    slot.program = nullptr;
    slot.count = 0;
  } else {
    --slot.count;
  }
}

void CMovieMgr::BuildPrograms() {
  IMovieHost& host = MovieHost();
  // Programs are built in the canvas view's context, so it has to be current before TakeProgram
  // runs.
  if (host.HasCanvasView() && !host.IsCanvasContextCurrent()) host.MakeCanvasContextCurrent();
  if (!Owner) return;
  const int32_t type = Owner->GetTypeId();
  const bool owns = type == TypeMovie || type == TypeCharacter3D || type == Type3DTemplate ||
                    (AllowModelOwner && (type == TypeWavefront || type == Type3DStudio));
  if (!owns || !Device()) return;
  // A matte goes before the movie's own alpha. A movie with neither takes no program and is drawn
  // without one.
  if (MatteGrabber) TakeProgram(kAlphaMapProgram);
  else if (Is32BitQuickTime()) TakeProgram(InvertAlpha ? kAinvBGRMapProgram : kABGRMapProgram);
}

void CMovieMgr::RebuildPrograms(const bool* was32BitQuickTime, const bool* hadMatte) {
  (void)was32BitQuickTime;
  (void)hadMatte;
  // The source knows the program it holds: it gives that one back when another is needed now.
  Program needed = kProgramCount;
  if (MatteGrabber) needed = kAlphaMapProgram;
  else if (Is32BitQuickTime()) needed = InvertAlpha ? kAinvBGRMapProgram : kABGRMapProgram;
  // TakeProgram swaps programs only when there is a new one to take. A source that no longer needs
  // one has to give its use back here.
  if (m_heldProgram != kProgramCount && m_heldProgram != needed) {
    ReleaseProgram(m_heldProgram);
    m_heldProgram = kProgramCount;
  }
  PreviousInvertAlpha = InvertAlpha;
  BuildPrograms();
}

void CMovieMgr::GetProgramState(bool* is32BitQuickTime, bool* hasMatte) const {
  if (is32BitQuickTime) *is32BitQuickTime = Is32BitQuickTime();
  if (hasMatte) *hasMatte = MatteGrabber != nullptr;
}

// Answers true whether or not a program was switched on; m_programInUse tells EndMovieProgram what
// to undo. It needs the context the movie is drawn in to be current.
bool CMovieMgr::BeginMovieProgram(bool bindMatte) {
  m_programInUse = -1;
  if (!UseShaders || m_heldProgram == kProgramCount || !Device()) return true;
  GLint unit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  m_activeUnit = unit;
  std::lock_guard lock(g_programLock);
  CGLSLProgram* program = g_programs[m_heldProgram].program;
  if (!program) return true;
  if (m_heldProgram == kAlphaMapProgram && MatteGrabber) {
    // GL sets uniforms on the program in use, so this comes before the samplers. They take unit
    // indices, not GL_TEXTURE constants: with unit 0 active, RGBMap reads 0 and AlphaMap 1.
    program->Use(true);
    SetSampler(program, "AlphaMap", unit - GL_TEXTURE0 + 1);
    SetSampler(program, "RGBMap", unit - GL_TEXTURE0);
    if (bindMatte) {
      glActiveTexture(GLenum(unit + 1));
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, MatteTexture);
      // Goes back to the caller's unit, so that later texture calls reach the colour map and not
      // the matte.
      glActiveTexture(GLenum(unit));
    }
    m_programInUse = kAlphaMapProgram;
  } else if (m_heldProgram != kAlphaMapProgram && Is32BitQuickTime()) {
    program->Use(true);
    SetSampler(program, "RGBAMap", unit - GL_TEXTURE0);
    m_programInUse = m_heldProgram;
  }
  return true;
}

bool CMovieMgr::EndMovieProgram() {
  if (m_programInUse < 0 || !Device()) return true;
  std::lock_guard lock(g_programLock);
  CGLSLProgram* program = g_programs[m_programInUse].program;
  if (m_programInUse == kAlphaMapProgram) {
    // Uses the unit saved by BeginMovieProgram, since the active one may have changed during
    // drawing, and leaves that saved unit active.
    glActiveTexture(GLenum(m_activeUnit + 1));
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GLenum(m_activeUnit));
  }
  if (program) program->Use(false);
  m_programInUse = -1;
  return true;
}

}  // namespace kesto
