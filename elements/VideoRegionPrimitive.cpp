/*
 * Draws a video region as a scene element from one of two display lists: a textured quad while the
 * board is being drawn, and eight colour bars on a plain background otherwise. SetFrameValues
 * passes the key and shape switches to the host and rebuilds an outdated list; RenderAt then sets
 * material and transform, builds the list if it is still missing or dirty, and calls it. Source,
 * size and switches are static state of CVideoTexture, so video regions share them and loading one
 * element changes them for the others. Releasing a list needs its own context current, which the
 * host arranges.
 */
#include "elements/VideoRegionPrimitive.h"

#include <GL/gl.h>

#include "elements/ImageElementHost.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/VideoTexture.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"

namespace {
constexpr GLenum kTextureRectangle = 0x84F5;  // GL_TEXTURE_RECTANGLE
}  // namespace

namespace kesto {
namespace {

IVideoRegionHost g_defaultHost;
// Borrowed and never deleted here; null means the default host answers.
IVideoRegionHost* g_host = nullptr;

// The colours of the eight bars, left to right.
constexpr float kBarColours[8][3] = {{1, 1, 1}, {1, 1, 0.5f}, {0.5f, 1, 1}, {0, 1, 0},
                                     {1, 0.5f, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};

// Emits vertices only, so the caller must be between Begin(GL_QUADS) and End. The corners run
// counterclockwise when top is above bottom.
void Square(CGL* gl, float left, float top, float right, float bottom) {
  gl->Vertex3f(left, top, 0);
  gl->Vertex3f(left, bottom, 0);
  gl->Vertex3f(right, bottom, 0);
  gl->Vertex3f(right, top, 0);
}

// Selects a device for a block and gives the thread its previous selection back after it.
class DeviceSelection {
public:
  // The initialiser saves the old device before GL(type) in the body replaces it. Only the device
  // selection is restored later, not the current context.
  explicit DeviceSelection(_ContextType type) : m_previous(render::CurrentThreadState().device) { GL(type); }
  ~DeviceSelection() { render::CurrentThreadState().device = m_previous; }
  DeviceSelection(const DeviceSelection&) = delete;
  DeviceSelection& operator=(const DeviceSelection&) = delete;

private:
  CGL* m_previous;
};

void Background(CGL* gl) {
  gl->Color4f(0.5f, 0.5f, 1, 1);
  Square(gl, -0.5f, 0.5f, 0.5f, -0.5f);
}

}  // namespace

void SetVideoRegionHost(IVideoRegionHost* host) { g_host = host; }
IVideoRegionHost& VideoRegionHost() { return g_host ? *g_host : g_defaultHost; }

// Gives the part of the texture that the raster fills, plus a 2% inset for each side. A 720x486
// raster in a 1024x512 texture gives s = 0.703 and t = 0.949, with ds = 0.014 and dt = 0.019. A
// raster larger than the texture is held at 1.
CVideoRegionPrimitive::TextureExtent CVideoRegionPrimitive::ComputeTextureExtent(int32_t rasterWidth,
                                                                                int32_t rasterHeight,
                                                                                int32_t textureWidth,
                                                                                int32_t textureHeight) {
  TextureExtent e;
  // A texture of no size gives the whole texture rather than a division by zero.
  if (textureWidth > 0) e.s = float(rasterWidth) / float(textureWidth);
  if (textureHeight > 0) e.t = float(rasterHeight) / float(textureHeight);
  if (e.s >= 1) e.s = 1;
  if (e.t >= 1) e.t = 1;
  e.ds = 0.02f * e.s;
  e.dt = 0.02f * e.t;
  return e;
}

// Every field must match exactly. An aspect stored as 18/20 fails although it equals 9/10, and so
// does a rate of 30.
bool CVideoRegionPrimitive::IsLiveVideoRaster(const SceneRaster& r) {
  const bool ntsc = r.width == 720 && r.height == 486 && r.aspectNum == 9 && r.aspectDen == 10 && r.word1 == 0 &&
                    r.word2 == 0 && r.frameRate == 29.97f;
  const bool pal = r.width == 720 && r.height == 576 && r.aspectNum == 1067 && r.aspectDen == 1000 &&
                   r.word1 == 0 && r.word2 == 0 && r.frameRate == 25.0f;
  return ntsc || pal;
}

CVideoRegionPrimitive::CVideoRegionPrimitive() : m_texture(std::make_unique<CVideoTexture>()) {
  typeId = TypeVideoRegion;
}

// The release asks the host about contexts, so an installed host must outlive the elements.
CVideoRegionPrimitive::~CVideoRegionPrimitive() { ReleaseDeviceObjects(); }

int32_t CVideoRegionPrimitive::GetPartCount() const { return CVideoTexture::TransparencyEnable() ? 1 : 0; }

void CVideoRegionPrimitive::SetupMaterial(int32_t flags, const FrameValues* v) {
  if (!(flags & 4)) return;
  CGL* gl = ElementDevice();
  if (!gl) return;
  float colour[4] = {1, 1, 1, 1};
  // With GetOpacity at 1, a transparency of 25 gives an alpha of 0.75. Without frame values the
  // material stays opaque.
  if (v) colour[3] = float((100.0 - (*v)[Transparency]) * 0.01 * GetOpacity(node));
  const float black[4] = {0, 0, 0, 1};
  gl->Materialfv(GL_FRONT, GL_DIFFUSE, colour);
  gl->Materialfv(GL_FRONT, GL_SPECULAR, colour);
  gl->Materialfv(GL_FRONT, GL_AMBIENT, colour);
  gl->Materialf(GL_FRONT, GL_SHININESS, v ? float((*v)[Shine]) : 0.0f);
  gl->Materialfv(GL_FRONT, GL_EMISSION, black);
  gl->Color4fv(colour);
}

int32_t CVideoRegionPrimitive::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  SetupMaterial(4, values);
  ApplyTransform(values, frame, field, true, true, true, true);
  const bool board = IsBoardDrawing();
  // References, so that a newly generated list name and the cleared flag land in the members of
  // the target being drawn.
  int32_t& list = board ? boardList : hostList;
  bool& dirty = board ? boardNeedsRefresh : hostNeedsRefresh;
  if (!list) dirty = true;
  if (dirty) BuildDisplayList(list, true);
  // If no list could be made, the flag stays set and the next call tries again.
  if (list) {
    if (CGL* gl = ElementDevice()) {
      // The device drops a disable of a switch that is off while the list is recorded, so the bars
      // turn texturing off here, whatever texture an element drawn before left on.
      if (!board) {
        gl->Disable(GL_TEXTURE_2D, nullptr);
        gl->Disable(kTextureRectangle, nullptr);
      }
      gl->CallList(GLuint(list));
    }
    dirty = false;
  }
  return 1;
}

void CVideoRegionPrimitive::SetFrameValues(const FrameValues* /*values*/) {
  const int32_t source = CVideoTexture::Source();
  const bool key = CVideoTexture::KeyEnable();
  const bool shape = CVideoTexture::ShapeEnable();
  const bool board = IsBoardDrawing();
  IVideoRegionHost& host = VideoRegionHost();
  // Source 1 sets the mixer whichever target is drawn; other sources reach the board only during
  // board drawing.
  if (source == 1) host.SetMixerSwitches(key, shape);
  else if (board) host.SetBoardVideoSwitches(key, shape);

  if (board) {
    // ReleaseDeviceObjects resets the texture, so an element used again after a release gets a new
    // one here.
    if (!m_texture) {
      m_texture = std::make_unique<CVideoTexture>();
      m_texture->Create(ElementDevice());
    }
    if (boardNeedsRefresh) {
      BuildDisplayList(boardList, true);
      boardNeedsRefresh = false;
    }
    return;
  }
  // The host's blend answer fixes the drawing order inside the list, so a changed answer calls for
  // a rebuild even when nothing marked the list dirty.
  if (hostNeedsRefresh || uint8_t(host.UsesAlternativeBlend(this)) != m_blendAnswer) {
    BuildDisplayList(hostList, true);
    hostNeedsRefresh = false;
  }
}

void CVideoRegionPrimitive::BuildDisplayList(int32_t& list, bool compile) {
  CGL* gl = ElementDevice();
  if (!gl) return;
  bool compiling = false;
  if (compile) {
    // An existing name is reused and its contents replaced. If GenLists returns 0, nothing is
    // recorded and the commands below run at once.
    if (!list) list = int32_t(gl->GenLists(1));
    if (list) {
      gl->NewList(GLuint(list), GL_COMPILE);
      compiling = true;
    }
  }
  const bool board = IsBoardDrawing();
  TextureExtent e;
  if (board) {
    SceneRaster raster;
    if (!VideoRegionHost().GetBoardRaster(raster)) raster = SceneRaster{};
    e = ComputeTextureExtent(raster.width, raster.height, CVideoTexture::Width(), CVideoTexture::Height());
  }
  // This replaces the colour SetupMaterial left current, so its alpha carries over to the board
  // quad only when transparency is enabled.
  if (!CVideoTexture::TransparencyEnable()) gl->Color4f(1, 1, 1, 1);
  if (board) {
    const bool smooth = CVideoTexture::PolygonSmooth();
    gl->Enable(GL_TEXTURE_2D, nullptr);
    if (smooth) gl->Enable(GL_POLYGON_SMOOTH, nullptr);
    else gl->Disable(GL_POLYGON_SMOOTH, nullptr);
    // The texture name and the coordinates are recorded as constants. New pixels in the same
    // texture show without a rebuild, but another texture or size needs one.
    gl->BindTexture(GL_TEXTURE_2D, CVideoTexture::TexID());
    // The first texture row is the top of the picture.
    gl->Begin(GL_QUADS);
    // The inset keeps sampling off the picture's border: with s = 0.703 the quad spans 0.014 to
    // 0.689.
    gl->TexCoord2f(e.ds, e.dt);
    gl->Vertex3f(-0.5f, 0.5f, 0);
    gl->TexCoord2f(e.ds, e.t - e.dt);
    gl->Vertex3f(-0.5f, -0.5f, 0);
    gl->TexCoord2f(e.s - e.ds, e.t - e.dt);
    gl->Vertex3f(0.5f, -0.5f, 0);
    gl->TexCoord2f(e.s - e.ds, e.dt);
    gl->Vertex3f(0.5f, 0.5f, 0);
    gl->End();
    if (smooth) gl->Disable(GL_POLYGON_SMOOTH, nullptr);
  } else {
    const bool alternative = VideoRegionHost().UsesAlternativeBlend(this);
    m_blendAnswer = uint8_t(alternative);
    gl->Disable(GL_TEXTURE_2D, nullptr);
    gl->Color4f(0.5f, 0.5f, 1, 1);
    gl->Begin(GL_QUADS);
    // Background and bars both lie at z = 0, so the order they are issued in, not their depth,
    // decides how they combine.
    if (!alternative) Background(gl);
    for (int32_t i = 0; i < 8; ++i) {
      gl->Color4f(kBarColours[i][0], kBarColours[i][1], kBarColours[i][2], 1);
      // Neighbouring bars share an edge, and the last one needs BarEdge(8). The bars stop at 0.45,
      // leaving a strip of background above and below.
      Square(gl, BarEdge(i), 0.45f, BarEdge(i + 1), -0.45f);
    }
    if (alternative) Background(gl);
    gl->End();
  }
  if (compiling) gl->EndList();
}

// Returns false once a release has dropped the texture object.
bool CVideoRegionPrimitive::CreateTexture(CGL* device) { return m_texture && m_texture->Create(device); }

void CVideoRegionPrimitive::ReleaseResources(bool /*freePixels*/, bool deleteDeviceObjects) {
  if (deleteDeviceObjects) ReleaseDeviceObjects();
}

void CVideoRegionPrimitive::ReleaseDeviceObjects() {
  m_texture.reset();
  IVideoRegionHost& host = VideoRegionHost();
  // These answers are taken before any switch, because making one context current can displace the
  // other; the end of the method restores from them.
  const bool canvasWasCurrent = host.IsContextCurrent(IVideoRegionHost::CanvasContext);
  const bool hasBoard = host.HasContext(IVideoRegionHost::BoardContext);
  const bool boardWasCurrent = hasBoard && host.IsContextCurrent(IVideoRegionHost::BoardContext);
  // Each list goes on its own device with its context current; a list that cannot be reached so stays
  // for the element's end (the render hooks delete it there) and is drawn again before use.
  auto drop = [](int32_t& list, bool& dirty) {
    // Set ahead of the early returns, so a list that has to stay is still rebuilt before use.
    dirty = true;
    if (!list) return;
    CGL* gl = ElementDevice();
    if (!gl || !gl->GetCurrentContext()) return;
    // Only a name this context knows as a list is deleted; the member is cleared either way.
    if (gl->IsList(GLuint(list))) gl->DeleteLists(GLuint(list), 1);
    list = 0;
  };
  if (hasBoard) {
    if (boardWasCurrent || host.MakeContextCurrent(IVideoRegionHost::BoardContext, true)) {
      DeviceSelection selection(kQuonDevice);
      drop(boardList, boardNeedsRefresh);
    }
    host.MakeContextCurrent(IVideoRegionHost::BoardContext, false);
  }
  const bool canvasCurrent = host.MakeContextCurrent(IVideoRegionHost::CanvasContext, true) || canvasWasCurrent;
  // Without any canvas context the drop is still tried, and its own check for a current context
  // decides.
  if (canvasCurrent || !host.HasContext(IVideoRegionHost::CanvasContext)) {
    DeviceSelection selection(kThreadType);
    drop(hostList, hostNeedsRefresh);
  }
  if (!canvasWasCurrent) host.MakeContextCurrent(IVideoRegionHost::CanvasContext, false);
  // Comes last because the canvas steps above may have taken the board context away.
  if (boardWasCurrent) host.MakeContextCurrent(IVideoRegionHost::BoardContext, true);
}

// Loading must read the fields in the order and widths they are stored: version, source, width,
// height, then three single-byte switches.
void CVideoRegionPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion) << LONG(CVideoTexture::Source()) << LONG(CVideoTexture::Width())
       << LONG(CVideoTexture::Height()) << BYTE(CVideoTexture::KeyEnable() ? 1 : 0)
       << BYTE(CVideoTexture::ShapeEnable() ? 1 : 0) << BYTE(CVideoTexture::ObelShapeEnable() ? 1 : 0);
    return;
  }
  LONG version = 0;
  ar >> version;
  // Records of version 1 or lower end after the version number and leave the shared settings as
  // they are.
  if (version > 1) {
    LONG source = 0, width = 0, height = 0;
    BYTE key = 0, shape = 0, obel = 0;
    ar >> source;
    CVideoTexture::Source(int(source));
    ar >> width;
    CVideoTexture::Width(int(width));
    ar >> height;
    CVideoTexture::Height(int(height));
    ar >> key;
    CVideoTexture::KeyEnable(key != 0);
    ar >> shape;
    CVideoTexture::ShapeEnable(shape != 0);
    ar >> obel;
    CVideoTexture::ObelShapeEnable(obel != 0);
  }
  IVideoRegionHost& host = VideoRegionHost();
  SceneRaster raster;
  // The texture is created on load only when a board context exists and its raster is one of the
  // two live formats.
  if (!host.HasContext(IVideoRegionHost::BoardContext) || !host.GetBoardRaster(raster) ||
      !IsLiveVideoRaster(raster))
    return;
  const bool wasCurrent = host.IsContextCurrent(IVideoRegionHost::BoardContext);
  if (!wasCurrent && !host.MakeContextCurrent(IVideoRegionHost::BoardContext, true)) return;
  {
    // The inner block restores the device selection before the board context is let go.
    DeviceSelection selection(kQuonDevice);
    CreateTexture(ElementDevice());
  }
  if (!wasCurrent) host.MakeContextCurrent(IVideoRegionHost::BoardContext, false);
}

// Must run before the factory is asked for this type. The creator returns a plain new object, so
// its caller takes ownership.
void RegisterVideoRegionElement() {
  RegisterElementCreator(TypeVideoRegion, []() -> CPrimitive* { return new CVideoRegionPrimitive(); });
}

}  // namespace kesto
