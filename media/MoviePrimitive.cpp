/*
 * Joins a frame source (Movie) to an inner picture (ImageElement) and keeps the two in step.
 * LoadMovie opens the file, builds the picture with a blank pooled texture and raises
 * FrameTextureReady; from then on a draw uploads the wanted frame into that texture, lets the
 * picture draw itself inside the movie's shader program, and may step the free-running counter.
 * Setting a path does not set up the texture, so LoadMovie or ChangeMovie has to follow.
 * FrameTextureReady and ShowingStill decide whether uploads happen at all. Element properties hold
 * the path, preload switch, interlacing, template size and pixel aspect by name.
 */
#include "media/MoviePrimitive.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "elements/2DObjectEffect.h"
#include "elements/ImageElementHost.h"
#include "gl_resources/textures/TextureManager.h"
#include "media/Grabber.h"
#include "media/MovieHost.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

constexpr const char* kMoviePathProperty = "_Movie Path and File";
constexpr const char* kPreloadProperty = "_PreloadMovie";
constexpr const char* kInterlaceProperty = "MovieInterlacing";
constexpr const char* kTemplateWidth = "TemplateWidth";
constexpr const char* kTemplateHeight = "TemplateHeight";
constexpr const char* kPixelAspectProperty = "Pixel Aspect";

// Bits of the last word in the element's record, so their values are part of the stored format. A
// stored 6, for example, means alpha trim (2) plus soft mask (4).
constexpr int32_t kMaskObject = 1, kMaskAlphaTrim = 2, kMaskSoft = 4, kMaskColourAnimation = 8;

bool SameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

CPrimitive* MakeMovieElement() { return new CMoviePrimitive(); }

// Reads a number property that may be held as a double or as an integer; a double is cut toward
// zero, so 27.9 gives 27.
int32_t IntOf(const Variant& v) {
  if (v.Type() == VT_R8) return int32_t(v.R8());
  return int32_t(v.IntValue());
}

// Holds the grabbers' quiet flag for the length of a scope, when asked.
class QuietScope {
public:
  // Only the scope that switched the flag on switches it off again. A nested scope finds it
  // already set, keeps m_on false and leaves the outer scope's quiet in force.
  explicit QuietScope(bool on) : m_on(on && !IsMovieQuiet()) {
    if (m_on) SetMovieQuiet(true);
  }
  ~QuietScope() {
    if (m_on) SetMovieQuiet(false);
  }

private:
  bool m_on;
};

}  // namespace

void RegisterMovieElement() { RegisterElementCreator(TypeMovie, &MakeMovieElement); }

CMoviePrimitive::CMoviePrimitive() : CPrimitive(false), C2DTextImage(nullptr) {
  typeId = TypeMovie;
  kind = Kind3DObject;
  lighting = false;
  depthWrite = false;
  Movie = std::make_unique<CMovieMgr>(false);
  Movie->SetOwner(this);
  int32_t mode = -1;
  double preference = 1.0;
  const bool mainFrame = ImageElementHost().GetImportAspect(mode, preference);
  // Starting pixel aspect: 0.9 unless a main frame answers. Mode 1 then gives 1.0 whatever the
  // preference; otherwise a preference other than 1.0 wins, so 1.2 gives 1.2 while a preference of
  // exactly 1.0 leaves 0.9.
  double aspect = 0.9;
  if (mainFrame && mode == 1) aspect = 1.0;
  else if (mainFrame && preference != 1.0) aspect = preference;
  SetMovieProperty(kPixelAspectProperty, Variant(aspect));
  SetMovieProperty(kPreloadProperty, Variant(int32_t(0)));
}

CMoviePrimitive::~CMoviePrimitive() {
  // The picture points back at this element through its owner field, so it goes first, while the
  // element and its source still exist.
  ImageElement.reset();
  Movie.reset();
}

// ---- properties ----

bool CMoviePrimitive::GetMovieProperty(const std::string& name, Variant& out) {
  return m_localProperties.Get(this, name, out);
}

void CMoviePrimitive::SetMovieProperty(const std::string& name, const Variant& value) {
  m_localProperties.Set(this, name, value);
}

// ---- options ----

bool CMoviePrimitive::SetMovieOptions(const std::string* file, const bool* loop, const bool* spare,
                                      const bool* ignorePauses, const bool* playToEnd, const float* rate,
                                      const bool* invertAlpha, const int* interlace) {
  // Null pointers leave their option untouched. The options take effect in the source at once, but
  // a new file still needs LoadMovie and a new invert-alpha value still needs UpdatePrograms.
  if (!Movie) return false;
  if (file) SetMovieFile(*file);
  if (loop) Movie->Loop = *loop;
  if (spare) Movie->SpareOption = *spare;
  if (ignorePauses) Movie->IgnorePauses = *ignorePauses;
  if (playToEnd) Movie->PlayToEnd = *playToEnd;
  if (rate) Movie->Rate = *rate;
  if (invertAlpha) {
    // The old value has to be saved before the next line overwrites it.
    Movie->PreviousInvertAlpha = Movie->InvertAlpha;
    Movie->InvertAlpha = *invertAlpha;
  }
  if (interlace) {
    Movie->InterlaceMode = *interlace;
    // Open grabbers carry their own copy of the mode, so changing the source alone would not reach
    // them. The property written below is what ApplyProperties later reads back.
    if (Movie->Grabber) Movie->Grabber->InterlaceMode = *interlace;
    if (Movie->MatteGrabber) Movie->MatteGrabber->InterlaceMode = *interlace;
    SetMovieProperty(kInterlaceProperty, Variant(int32_t(*interlace)));
  }
  return true;
}

bool CMoviePrimitive::GetMovieOptions(std::string* file, bool* loop, bool* spare, bool* ignorePauses,
                                      bool* playToEnd, float* rate, bool* invertAlpha, int* interlace) const {
  if (!Movie) return false;
  if (file) *file = Movie->Path;
  if (loop) *loop = Movie->Loop;
  if (spare) *spare = Movie->SpareOption;
  if (ignorePauses) *ignorePauses = Movie->IgnorePauses;
  if (playToEnd) *playToEnd = Movie->PlayToEnd;
  if (rate) *rate = Movie->Rate;
  if (invertAlpha) *invertAlpha = Movie->InvertAlpha;
  if (interlace) *interlace = Movie->InterlaceMode;
  return true;
}

bool CMoviePrimitive::SetMovieRange(const int* first, const int* last, const int* loopTo) {
  if (!Movie) return false;
  if (first) Movie->FirstFrame = *first;
  if (last) Movie->LastFrame = *last;
  if (loopTo) Movie->LoopToFrame = *loopTo;
  // Clamping waits until all three values are in, so loop-to is checked against the new last
  // frame. With last set to 50, a loop-to of 80 left from before is pulled down as well.
  Movie->ClampLoopTo();
  return true;
}

bool CMoviePrimitive::GetMovieRange(int* first, int* last, int* loopTo) const {
  if (!Movie) return false;
  if (first) *first = Movie->FirstFrame;
  if (last) *last = Movie->LastFrame;
  if (loopTo) *loopTo = Movie->LoopToFrame;
  return true;
}

void CMoviePrimitive::SetMovieOptions(const std::string& path, const std::array<bool, 8>& s) {
  // Switches 4 to 6 are not read. Rate and interlacing go on as null and so keep their values.
  const bool loop = s[0], spare = s[1], ignore = s[2], toEnd = s[3], invert = s[kInvertAlphaSwitch];
  SetMovieOptions(&path, &loop, &spare, &ignore, &toEnd, nullptr, &invert, nullptr);
}

void CMoviePrimitive::SetMovieRange(int32_t in, int32_t out, int32_t loop) {
  const int first = in, last = out, loopTo = loop;
  SetMovieRange(&first, &last, &loopTo);
}

void CMoviePrimitive::SetInvertAlpha(bool on) {
  if (!Movie) return;
  Movie->PreviousInvertAlpha = Movie->InvertAlpha;
  Movie->InvertAlpha = on;
}

bool CMoviePrimitive::RefreshTexture() {
  if (!Movie) return false;
  // Programs come first, so the refetched frame meets the current ones. LastFetchedFrame starts at
  // -1, which means there is no frame to fetch again yet.
  UpdatePrograms();
  if (Movie->LastFetchedFrame >= 0) RefetchFrame();
  return true;
}

bool CMoviePrimitive::SetMovieFile(const std::string& path) {
  // An unchanged path (ignoring case) also returns false, so false does not mean failure. The
  // property is written only when the source took the new path, which keeps the two in agreement.
  if (!Movie || !Movie->SetFileName(path)) return false;
  SetMovieProperty(kMoviePathProperty, Variant(path));
  return true;
}

std::string CMoviePrimitive::GetMovieFile() const { return Movie ? Movie->Path : std::string(); }
std::string CMoviePrimitive::GetMovieFileName() const { return Movie ? Movie->FileName : std::string(); }

void CMoviePrimitive::SetMovieFrame(int frame) {
  if (Movie) Movie->SetFrame(frame);
}

int CMoviePrimitive::GetMovieCounter() const { return Movie ? int(Movie->FreeRunFrame) : -1; }

void CMoviePrimitive::TakeUpdateState(CPrimitive* old) {
  // The cast gives null for a null pointer or another kind of element, and the counter then stays
  // as it is.
  if (const auto* movie = dynamic_cast<const CMoviePrimitive*>(old)) SetMovieFrame(movie->GetMovieCounter());
}

// With no source there is nothing left to play, which counts as done.
bool CMoviePrimitive::IsMovieDone(int frame) { return !Movie || Movie->IsMovieDone(frame); }

bool CMoviePrimitive::IsSameMovie(const CPrimitive* other) const {
  // Only another movie element showing the same file: no other element has a counter to hand over.
  const auto* movie = dynamic_cast<const CMoviePrimitive*>(other);
  if (!movie || movie == this || !Movie || !movie->Movie) return false;
  // Two elements without a file do not count as the same movie. The comparison is exact, including
  // case.
  return !GetMovieFile().empty() && movie->GetMovieFile() == GetMovieFile();
}

void CMoviePrimitive::SetPreload(bool preload, bool readNow) {
  // The old state must be read before the property is overwritten: frames are read ahead only when
  // preload goes from off to on, not when it is set again.
  const bool before = IsPreload();
  SetMovieProperty(kPreloadProperty, Variant(int32_t(preload ? 1 : 0)));
  if (preload && readNow && !before && Movie) Movie->PreloadFrames();
}

bool CMoviePrimitive::IsPreload() {
  Variant v;
  return GetMovieProperty(kPreloadProperty, v) && !v.IsEmpty() && IntOf(v) != 0;
}

void CMoviePrimitive::ClearTemplateSize() { SetTemplateSize(0, 0); }

// A missing or empty property reads as 0, and SetupInnerTexture takes a 0 in either dimension to
// mean that no template size is set.
std::pair<int, int> CMoviePrimitive::GetTemplateSize() {
  Variant w, h;
  const int width = GetMovieProperty(kTemplateWidth, w) && !w.IsEmpty() ? IntOf(w) : 0;
  const int height = GetMovieProperty(kTemplateHeight, h) && !h.IsEmpty() ? IntOf(h) : 0;
  return {width, height};
}

void CMoviePrimitive::SetTemplateSize(int width, int height) {
  SetMovieProperty(kTemplateWidth, Variant(int32_t(width)));
  SetMovieProperty(kTemplateHeight, Variant(int32_t(height)));
}

float CMoviePrimitive::GetFrameRate() const { return Movie ? Movie->GetFrameRate() : 0.0f; }

double CMoviePrimitive::GetMoviePixelAspect() {
  Variant v;
  // The element's own property wins over the picture's aspect, and 1.0 is the last resort. The
  // constructor sets the property, so the fallbacks matter only if it is missing or empty.
  if (GetMovieProperty(kPixelAspectProperty, v) && !v.IsEmpty()) return v.Type() == VT_R8 ? v.R8() : double(IntOf(v));
  if (ImageElement) return ImageElement->GetPixelAspect();
  return 1.0;
}

void CMoviePrimitive::UpdatePrograms() {
  if (!Movie) return;
  bool was32 = false, hadMatte = false;
  Movie->GetProgramState(&was32, &hadMatte);
  Movie->RebuildPrograms(&was32, &hadMatte);
}

void CMoviePrimitive::StepFrame() {
  if (Movie) Movie->StepFrame();
}

HRESULT CMoviePrimitive::RefetchFrame() { return Movie ? Movie->RefetchFrame() : E_POINTER; }

// ---- loading ----

std::string CMoviePrimitive::NodeOrFileName() const {
  if (node) {
    const std::string& n = node->GetName();
    if (!n.empty()) return n;
  }
  return GetMovieFileName();
}

// The opposite direction of the copy in MakeInner: before the record is written, settings changed
// on the picture are brought back to the element, whose base class stores them.
void CMoviePrimitive::CopyTextureSettingsFrom(const C2DObjectPrimitive& inner) {
  textureWrap = inner.textureWrap;
  texCoordMode = inner.texCoordMode;
  for (int i = 0; i < 4; ++i) textureUnits[i] = inner.textureUnits[i];
}

// Returns the existing picture or builds one. Texture settings, aspect and update flags are copied
// only on creation, so later changes on the picture survive; node and owner are renewed on each
// call because the element's node may have changed.
C2DObjectPrimitive& CMoviePrimitive::MakeInner() {
  if (!ImageElement) {
    ImageElement = std::make_unique<C2DObjectPrimitive>();
    C2DObjectPrimitive& inner = *ImageElement;
    inner.SetTextureFilter(GetTextureFilter());
    inner.textureWrap = textureWrap;
    inner.texCoordMode = texCoordMode;
    for (int i = 0; i < 4; ++i) inner.textureUnits[i] = textureUnits[i];
    inner.SetPixelAspect(GetMoviePixelAspect());
    inner.flagB = ZeltrinUpdate != 0;
    inner.flagD = ExternalUpdate != 0;
  }
  ImageElement->SetNode(node);
  ImageElement->owner = this;
  return *ImageElement;
}

// Needs Movie and ImageElement to exist, which LoadMovie ensures. Returns false without a texture
// manager or grabber, or if the pool does not take or return the texture.
bool CMoviePrimitive::SetupInnerTexture(const std::string& name) {
  C2DObjectPrimitive& inner = *ImageElement;
  CTextureManager* pool = GetTextureManager();
  if (!pool || !Movie->Grabber) return false;
  const int w = Movie->GetWidth(), h = Movie->GetHeight(), bits = Movie->GetBitsPerPixel();
  const uint32_t format = Movie->GetPixelFormat();
  const bool rgbOrder = format == GL_RGBA || format == GL_RGB;
  int32_t W = 0, H = 0;
  ComputeTextureSize(w, h, W, H);
  const auto [templateW, templateH] = GetTemplateSize();
  // Only an unset template size is filled in, so a replacement movie of another size does not
  // change the size the template was made with.
  if (templateW == 0 || templateH == 0) SetTemplateSize(w, h);
  // The blank frame stands in the texture until the first upload replaces the frame's area.
  auto pixels = std::make_unique<TexPixels>();
  pixels->width = W;
  pixels->height = H;
  // Any depth below 32 bits gets three bytes per pixel in the blank frame. A 1024 by 512 texture
  // for a 24-bit movie therefore starts as 1,572,864 zero bytes.
  pixels->channels = bits < 32 ? 3 : 4;
  pixels->data.assign(size_t(W) * size_t(H) * size_t(pixels->channels), 0);
  // Sub-image uploads would leave mipmap levels stale: the frame texture has none.
  int32_t flags = TEX_NO_MIPMAP;
  if (bits < 32) flags |= TEX_RGB;
  if (rgbOrder) flags |= TEX_RGBA;
  if (Movie->Grabber->IsTopDown()) flags |= TEX_FLIPPED;
  inner.finalName = rgbOrder ? 1 : 0;
  if (!pool->AddMovieTexture(name, flags, pixels, float(w), float(h), float(bits))) return false;
  // Looked up under the same name and flags it was added with; change both calls together.
  TexData data = pool->RetrieveTexture(name, flags);
  if (data.IsEmpty()) return false;
  inner.imagePath = name;
  inner.block = data.pixels;
  inner.poolTextureId = data.textureIdPtr;
  inner.textureInUse = data.GetTextureId();
  inner.imageWidth = inner.sourceWidth = w;
  inner.imageHeight = inner.sourceHeight = h;
  inner.bytesPerPixel = bits / 8;
  // The frame may fill only part of the texture, and the extents say how much. A 720 by 486 frame
  // in a 1024 by 512 texture gives 720/1024 = 0.703 and 486/512 = 0.949.
  inner.extentS = double(w) / W;
  inner.extentT = double(h) / H;
  inner.scaleX = inner.scaleY = 1.0;
  inner.flip = 1;  // rows as uploaded, bottom row first; top-down movies are turned by the texture matrix
  inner.SetBoardDirty(true);
  inner.SetHostDirty(true);
  inner.ComputeOutputScale();
  // The frame texture takes linear filters: it has no mipmap levels to sample.
  if (CGL* gl = GL(-1); gl && gl->GetCurrentContext() && inner.textureInUse) {
    gl->BindTexture(GL_TEXTURE_2D, inner.textureInUse);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  return true;
}

bool CMoviePrimitive::LoadMovie(int32_t reload) {
  // Lowered first and raised only at the very end, so a load that fails at any step leaves draws
  // without uploads. If Open fails, the existing picture is left in place.
  FrameTextureReady = false;
  if (!Movie || !Movie->Open(IsPreload(), reload != 0, true)) return false;
  C2DObjectEffect* effect = ImageElement ? ImageElement->GetEffect() : nullptr;
  const bool effectWasOn = effect && effect->IsEnabled();
  // The effect is taken off before ReleaseResources so that it is not released with the picture.
  // Until it is attached again below, only this local pointer leads to it.
  if (effect) {
    effect->SetEnabled(false);
    ImageElement->DetachImageEffect();  // kept across the load
  }
  if (ImageElement) ImageElement->ReleaseResources(true, true);
  C2DObjectPrimitive& inner = MakeInner();
  char name[512];
  // The clock part is processor time in milliseconds. A very long node name is cut at 511
  // characters and may push the clock part out; the search below still finds a free name.
  std::snprintf(name, sizeof name, "<MOVIEFILE> %s:%ld", NodeOrFileName().c_str(), long(std::clock() * 1000 / CLOCKS_PER_SEC));
  // Loads in the same millisecond still get names of their own.
  static std::atomic<uint32_t> s_loads{0};
  std::string unique = name;
  if (CTextureManager* pool = GetTextureManager()) {
    const std::vector<std::string> keys = pool->Keys();
    // A name is taken if a pool key equals it or equals it plus the BGRA suffix. A key that merely
    // starts with it does not count: "x:150" leaves "x:15" free.
    auto taken = [&](const std::string& n) {
      for (const std::string& k : keys)
        if (k.rfind(n, 0) == 0 && (k.size() == n.size() || k.compare(n.size(), std::string::npos, kBgraSuffix) == 0))
          return true;
      return false;
    };
    while (taken(unique)) unique = std::string(name) + "." + std::to_string(++s_loads);
  }
  inner.SetImageName(unique.c_str());
  inner.SetPixelAspect(GetMoviePixelAspect());
  const bool ready = SetupInnerTexture(unique);
  if (effect) {
    inner.AttachImageEffect(effect);
    effect->Attach(&inner);
    effect->MustRebuild();
    if (effectWasOn) effect->SetEnabled(true);
  }
  // Checked only after the effect is back on the picture, since returning earlier would lose it.
  if (!ready) return false;
  FrameTextureReady = true;
  std::memcpy(localBounds, inner.localBounds, sizeof localBounds);
  return true;
}

// The result speaks for the new path only: it is false even when the previous movie was brought
// back. An unchanged path is still loaded again, because SetMovieFile's answer is ignored.
bool CMoviePrimitive::ChangeMovie(const std::string& path, bool revert, bool quiet, bool reload) {
  const std::string previous = GetMovieFile();
  QuietScope scope(quiet);
  SetMovieFile(path);
  const bool loaded = LoadMovie(reload ? 1 : 0);
  // No way back if old and new path differ only in case, since that would load the same file
  // again.
  if (!loaded && revert && !SameNoCase(previous, path)) {
    SetMovieFile(previous);
    LoadMovie(0);
  }
  return loaded;
}

bool CMoviePrimitive::ShowStillImage(const std::string& path) {
  // The still borrows the movie's picture, so the settings SetupInnerTexture made for frames
  // (flip, partial extents, colour order) are reset first. An empty path ends the still by loading
  // the movie again, and does nothing if no still is showing.
  if (!path.empty()) {
    C2DObjectPrimitive& inner = MakeInner();
    inner.ReleaseResources(true, true);
    inner.flip = 0;
    inner.SetPixelAspect(GetMoviePixelAspect());
    inner.finalName = 0;
    inner.extentS = inner.extentT = 1.0;
    ShowingStill = inner.OpenImage(path, true);
    FrameTextureReady = false;
    return ShowingStill;
  }
  if (!ShowingStill) return true;
  ShowingStill = false;
  return LoadMovie(0);
}

// ---- drawing ----

bool CMoviePrimitive::SceneHeld() const {
  auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  if (!scene) return false;
  CSceneElements* record = scene->GetRecord();
  return (record && record->IsStateBit12()) || scene->IsStateBit0();
}

void CMoviePrimitive::DrawMovie(const FrameValues* values, int32_t frame, int32_t field, bool fieldDraw) {
  if (!ImageElement || !Movie) return;
  CGL* gl = GL(-1);
  if (!gl) return;
  if (!fieldDraw && IsBoardDrawing()) return;
  // An invisible element returns before the upload and also before AdvanceFrame, so its
  // free-running counter stands still meanwhile.
  if (fieldDraw && node && GetOpacity(node) == 0.0) return;
  C2DObjectPrimitive& inner = *ImageElement;
  inner.owner = this;
  inner.SetNode(node);
  // The source counts from the element's in-frame: scene frame 45 with an in-frame of 30 asks for
  // movie frame 15.
  const int32_t rel = frame - (node ? node->GetInFrame() : 0);
  const bool still = ShowingStill;
  const bool flip = still ? false : (Movie->Grabber && Movie->Grabber->IsTopDown());
  const bool held = SceneHeld();
  // A held scene shows the whole frame instead of single fields, and the counter is not stepped at
  // the end.
  if (held) field = 0;
  // Turns a top-down movie by mapping t to extentT - t. With an extent of 0.95, t = 0 reads 0.95
  // and t = 0.95 reads 0, so the unused part of the texture stays out of view. The matrix must be
  // popped after the draw.
  if (flip) {
    gl->MatrixMode(GL_TEXTURE);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->Scalef(1.0f, -1.0f, 1.0f);
    gl->Translatef(0.0f, -float(inner.extentT), 0.0f);
    gl->MatrixMode(GL_MODELVIEW);
  }
  if (!still && FrameTextureReady) {
    if (Movie->MatteGrabber) Movie->UploadFrame(rel, field, Movie->MatteTexture, true);
    // A result of 0 keeps the texture already in use.
    if (const uint32_t t = Movie->UploadFrame(rel, field, inner.textureInUse, false)) inner.textureInUse = t;
  }
  // A still drawn through RenderAt goes without the movie program. Begin and End must use the same
  // condition to stay paired.
  const bool programs = !(still && fieldDraw);
  if (programs) Movie->BeginMovieProgram(true);
  if (fieldDraw) inner.RenderAt(values, frame, field);
  else inner.Draw(values, nullptr, 0);
  if (programs) Movie->EndMovieProgram();
  std::memcpy(localBounds, inner.localBounds, sizeof localBounds);
  if (flip) {
    gl->MatrixMode(GL_TEXTURE);
    gl->PopMatrix();
    gl->MatrixMode(GL_MODELVIEW);
  }
  // Steps the counter once per frame, not once per field: a whole-frame draw (field 0) counts, and
  // of two fields RenderAt counts field 1 while Draw counts field 2.
  if (!still && !held && (field == 0 || field == (fieldDraw ? 1 : 2))) Movie->AdvanceFrame();
}

void CMoviePrimitive::Draw(const FrameValues* values, void*, int32_t) {
  DrawMovie(values, GetCurrentFrame(), GetCurrentField(), false);
}

int32_t CMoviePrimitive::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  DrawMovie(values, frame, field, true);
  // Returned even when DrawMovie left early without drawing.
  return 1;
}

void CMoviePrimitive::SetFrameValues(const FrameValues* values) {
  if (!ImageElement) return;
  if (!FrameTextureReady) {
    if (ImageElement->poolTextureId && ImageElement->PrepareTexture(false)) {
      ImageElement->ReleaseResources(true, true);
      LoadMovie(0);
    }
    if (!FrameTextureReady) return;
  }
  ImageElement->SetFrameValues(values);
}

bool CMoviePrimitive::UpdateTextureFrame(int frame, int field) {
  // The frame is already relative to the movie here, unlike in DrawMovie, and the counter is not
  // stepped. A still also gives false, because it lowers FrameTextureReady.
  if (!FrameTextureReady || !ImageElement || !Movie) return false;
  if (Movie->MatteGrabber) Movie->UploadFrame(frame, field, Movie->MatteTexture, true);
  if (const uint32_t t = Movie->UploadFrame(frame, field, ImageElement->textureInUse, false))
    ImageElement->textureInUse = t;
  return true;
}

bool CMoviePrimitive::IsTopDown() const { return Movie && Movie->Grabber && Movie->Grabber->IsTopDown(); }

void CMoviePrimitive::UseMovieProgram(bool on) {
  if (!Movie) return;
  // Calls with true and false must come in pairs around the drawing, since the End call closes
  // what Begin started.
  if (on) Movie->BeginMovieProgram(true);
  else Movie->EndMovieProgram();
}

void CMoviePrimitive::DrawImage(CPrimitive* caller, const FrameValues* values, int left, int top, int right,
                                int bottom, int referenceWidth, int referenceHeight) {
  if (!ImageElement || !Movie) return;
  owner = caller;
  C2DObjectPrimitive& inner = *ImageElement;
  inner.owner = this;
  // Laid out in a text's geometry the movie counts from the frame it came into view (frame 0 before);
  // otherwise from the caller's in-frame.
  int32_t frame = FrameCounterOf(caller);
  // With a stored start of 120 and a counter of 150 the movie shows frame 30. The start is loaded
  // once, so the test and the subtraction use the same value even if another thread changes it.
  if (const int32_t start = m_embeddedStart.load(); start != kNotLaidOut) frame = start < 0 ? 0 : frame - start;
  else if (caller && caller->node) frame -= caller->node->GetInFrame();
  // A caller that has not reached its in-frame yet, say counter 10 with in-frame 25, would give
  // -15; it shows the first frame instead.
  if (frame < 0) frame = 0;
  CGL* gl = GL(-1);
  const bool flip = !ShowingStill && IsTopDown() && gl;
  if (flip) {
    gl->MatrixMode(GL_TEXTURE);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->Scalef(1.0f, -1.0f, 1.0f);
    gl->Translatef(0.0f, -float(inner.extentT), 0.0f);
    gl->MatrixMode(GL_MODELVIEW);
  }
  // Uploads whole frames only and does not step the counter, so drawing the picture repeatedly in
  // one text does not speed the movie up.
  if (!ShowingStill && FrameTextureReady) UpdateTextureFrame(frame, 0);
  Movie->BeginMovieProgram(true);
  inner.DrawImage(this, values, left, top, right, bottom, referenceWidth, referenceHeight);
  Movie->EndMovieProgram();
  if (flip) {
    gl->MatrixMode(GL_TEXTURE);
    gl->PopMatrix();
    gl->MatrixMode(GL_MODELVIEW);
  }
}

// The caller's own frame already runs one ahead while the channel plays: the play frame is the one on air.
int32_t CMoviePrimitive::FrameCounterOf(const CPrimitive* caller) {
  INodeScene* scene = caller ? caller->GetSceneGraph() : nullptr;
  INodeChannel* channel = scene ? scene->GetChannel() : nullptr;
  // A null caller, or one without a scene or channel, counts as frame 0.
  if (!channel) return 0;
  return channel->IsPlaying() ? channel->GetDisplayFrame() : channel->GetCurrentFrame();
}

void CMoviePrimitive::StartEmbeddedIfDue(CPrimitive* window) {
  // Only the waiting state is replaced, in one atomic step. A movie that has started keeps its
  // first start frame however often this is called, and one that is not laid out stays so.
  int32_t waiting = kWaitingToStart;
  m_embeddedStart.compare_exchange_strong(waiting, FrameCounterOf(window));
}

void CMoviePrimitive::SetDrawMode(int mode) {
  m_drawMode = mode;
  if (ImageElement) ImageElement->SetDrawMode(mode);
}

void CMoviePrimitive::SetImageName(const char* name) {
  C2DTextImage::SetImageName(name);
  if (ImageElement) ImageElement->SetImageName(name);
}

// ---- element operations ----

void CMoviePrimitive::GetExtent(double* width, double* height) {
  // The size the source reports, without the pixel aspect applied.
  if (width) *width = Movie ? double(Movie->GetWidth()) : 0.0;
  if (height) *height = Movie ? double(Movie->GetHeight()) : 0.0;
}

bool CMoviePrimitive::ProjectCorners(int32_t frame, int32_t field, double* x, double* y, double* z, void* device,
                                     const double* projection, const int32_t* viewport) {
  if (!ImageElement) return false;
  ImageElement->SetNode(node);
  return ImageElement->ProjectCorners(frame, field, x, y, z, device, projection, viewport);
}

void CMoviePrimitive::UpdateMedia(bool freeInner, bool) {
  if (!freeInner) return;
  ImageElement.reset();
  // The frame texture was reached through the picture, so the flag must fall with it.
  FrameTextureReady = false;
}

bool CMoviePrimitive::HasMedia() {
  return ImageElement && Movie && (FrameTextureReady || ImageElement->poolTextureId != nullptr);
}

bool CMoviePrimitive::StartMediaPlayback(bool on) {
  if (!Movie) return false;
  Movie->AdvanceEnabled = on;
  return true;
}

void CMoviePrimitive::ApplyProperties() {
  Variant v;
  if (!Movie || !GetMovieProperty(kInterlaceProperty, v) || v.IsEmpty()) return;
  // Brings the stored mode back into the source and any open grabbers; without the property the
  // present mode stays.
  Movie->InterlaceMode = IntOf(v);
  if (Movie->Grabber) Movie->Grabber->InterlaceMode = Movie->InterlaceMode;
  if (Movie->MatteGrabber) Movie->MatteGrabber->InterlaceMode = Movie->InterlaceMode;
}

void CMoviePrimitive::RefreshContent() {
  if (!ImageElement) return;
  ImageElement->SetPixelAspect(GetMoviePixelAspect());
  Variant path;
  // If the new file fails to load, the revert also writes the old path back into the property, so
  // the next refresh does not try the bad path again.
  if (GetMovieProperty(kMoviePathProperty, path) && path.Type() == VT_BSTR && !SameNoCase(path.Str(), GetMovieFile()))
    ChangeMovie(path.Str(), true, false, false);
}

void CMoviePrimitive::SetFlagG(bool v) {
  CPrimitive::SetFlagG(v);
  if (ImageElement) ImageElement->SetFlagG(v);
}

void CMoviePrimitive::SetMaskBits(uint8_t bits) {
  CPrimitive::SetMaskBits(bits);
  if (ImageElement) ImageElement->SetMaskBits(bits);
}

void CMoviePrimitive::SetMaskOption(bool v) {
  CPrimitive::SetMaskOption(v);
  if (ImageElement) ImageElement->SetMaskInvert(v);
}

void CMoviePrimitive::SetAlphaTrim(bool on) {
  // Kept on the picture alone: without one the call has no effect, which is why Serialize creates
  // the picture before setting it.
  if (ImageElement) ImageElement->SetAlphaTest(on);
}

bool CMoviePrimitive::GetSoftMask() const { return ImageElement && ImageElement->softMask != 0; }

void CMoviePrimitive::SetSoftMask(bool on) {
  if (ImageElement) ImageElement->SetSoftMask(on);
}

void CMoviePrimitive::SetUpdateSwitches(int32_t zeltrin, int32_t external) {
  // Stored on the element too, so that MakeInner can pass the switches on to a picture built
  // later.
  ZeltrinUpdate = zeltrin;
  ExternalUpdate = external;
  flagB = zeltrin != 0;
  flagD = external != 0;
  if (ImageElement) {
    ImageElement->flagB = flagB;
    ImageElement->flagD = flagD;
  }
}

// ---- the record ----

void CMoviePrimitive::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // Must come before the base class writes its part, or the record would hold the element's
    // older texture settings.
    if (ImageElement) CopyTextureSettingsFrom(*ImageElement);
    CPrimitive::Serialize(ar);
    Movie->Serialize(ar);
    C2DObjectEffect* effect = ImageElement ? ImageElement->GetEffect() : nullptr;
    // The type id goes ahead of the effect's data so the reader knows what to create; -1 means no
    // effect and no data follows.
    ar << LONG(effect ? effect->GetTypeId() : -1);
    if (effect) effect->Serialize(ar);
    if (ImageElement) SetMovieProperty(kPixelAspectProperty, Variant(ImageElement->GetPixelAspect()));
    ar << LONG(ImageElement ? int32_t(ImageElement->flagB) : 0);
    ar << LONG(ImageElement ? int32_t(ImageElement->flagD) : 0);
    ar << LinkSource << LinkTable << LinkField;
    ar << LONG(LinkRecord) << LONG(LinkSettings);
    int32_t mask = 0;
    if (GetFlagG()) mask |= kMaskObject;
    if (ImageElement && ImageElement->alphaTest) mask |= kMaskAlphaTrim;
    if (ImageElement && ImageElement->softMask) mask |= kMaskSoft;
    if (ImageElement && ImageElement->colourAnimated) mask |= kMaskColourAnimation;
    ar << LONG(mask);
    return;
  }
  CPrimitive::Serialize(ar);
  UpdateMedia(true, true);
  // The version of the source's record also governs the fields this element reads after it. A new
  // field at the end therefore needs a higher CMovieMgr::kRecordVersion and its own test on v.
  const int32_t v = Movie->Serialize(ar);
  {
    QuietScope quiet(true);
    Variant stored;
    // The path property takes precedence over the path in the source's record. Without a usable
    // one, the property is filled from the record instead.
    if (GetMovieProperty(kMoviePathProperty, stored) && stored.Type() == VT_BSTR && !stored.Str().empty()) {
      const std::string path = stored.Str();
      ChangeMovie(path, true, false, false);
    } else {
      SetMovieProperty(kMoviePathProperty, Variant(Movie->Path));
      LoadMovie(0);
    }
  }
  LONG effectType = -1;
  ar >> effectType;
  if (effectType != -1) {
    // A movie that failed to open leaves no picture behind, yet the effect still needs one to
    // belong to.
    C2DObjectPrimitive& inner = MakeInner();
    C2DObjectEffect* effect = CreateImageEffect(effectType, &inner);
    if (!effect)
      throw ArchiveException(ArchiveException::badIndex, "movie element with image effect type " + std::to_string(effectType));
    // Nothing owns the effect until it is attached, so a failed read has to delete it before
    // passing the exception on.
    try {
      effect->Serialize(ar);
    } catch (...) {
      delete effect;
      throw;
    }
    // An effect already on the picture is deleted before the new one takes its place; the
    // comparison protects the new one if it is already attached.
    if (inner.GetEffect() && inner.GetEffect() != effect) delete inner.GetEffect();
    inner.AttachImageEffect(effect);
    effect->Attach(&inner);
  }
  if (v > 1) {
    MakeInner();
    LONG zeltrin = 0, external = 0;
    ar >> zeltrin;
    // Version 2 holds only the first switch, so the external one stays 0.
    if (v > 2) ar >> external;
    SetUpdateSwitches(zeltrin, external);
  }
  if (std::strlen(GetImageName()) == 0) SetImageName(NodeOrFileName().c_str());
  if (v > 3) {
    ar >> LinkSource >> LinkTable >> LinkField;
    LONG record = 1, settings = 0;
    ar >> record >> settings;
    LinkRecord = record;
    LinkSettings = settings & 1;  // only the first switch of the packed word survives
  }
  LONG mask = 0;
  // Records before version 5 have no mask word; the 0 then clears the object mask, alpha trim and
  // soft mask.
  if (v > 4) ar >> mask;
  CPrimitive::SetFlagG(mask & kMaskObject);
  if (ImageElement) ImageElement->SetFlagG(mask & kMaskObject);
  SetAlphaTrim(mask & kMaskAlphaTrim);
  SetSoftMask(mask & kMaskSoft);
  // Setting the mask option and bits to their own values looks idle but passes them to the
  // picture, which MakeInner builds without them.
  SetMaskOption(GetMaskOption());
  SetMaskBits(GetMaskBits());
  if ((mask & kMaskColourAnimation) && ImageElement) ImageElement->colourAnimated = 1;
}

}  // namespace kesto
