/*
 * Turns a node's animated position and scale into the rectangle a squeeze board shrinks live video
 * to, and draws a colour-bar picture of it on a canvas. RenderAt picks the path: on the output,
 * FeedManager builds the field's rectangle, then its entry, and hands both slots to the manager;
 * elsewhere a display list is compiled and drawn. Both paths add in the parents' values, and both
 * read the current OpenGL matrices, so the view must be set up first. Older records are upgraded
 * once a video size is known.
 */
#include "elements/SqueezeBackPrimitive.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "elements/ImageElementHost.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

constexpr GLenum kTextureRectangle = 0x84F5;  // GL_TEXTURE_RECTANGLE

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t Round(double value) { return int32_t(std::lround(value)); }

uint32_t IntBits(int32_t value) { return uint32_t(value); }

// Copies the bit pattern without converting the number, so 1.0f becomes 0x3F800000.
uint32_t FloatWord(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Emits four corners counter-clockwise with y pointing up; the caller must already be between
// Begin(GL_QUADS) and End.
void Quad(CGL* gl, double left, double top, double right, double bottom) {
  gl->Vertex3f(float(left), float(top), 0);
  gl->Vertex3f(float(left), float(bottom), 0);
  gl->Vertex3f(float(right), float(bottom), 0);
  gl->Vertex3f(float(right), float(top), 0);
}

// Gives null for an empty slot and for an element of another class, so FeedManager treats both as
// having no partner.
CSqueezeBackPrimitive* SqueezeOf(CPrimitive* element) { return dynamic_cast<CSqueezeBackPrimitive*>(element); }

}  // namespace

CSqueezeBackPrimitive::CSqueezeBackPrimitive(int32_t x, int32_t y, int32_t baseWidth, int32_t baseHeight,
                                             int32_t slot)
    : Slot(slot) {
  typeId = TypeSqueezeBack;
  kind = Kind3DObject;
  BaseSize[0] = baseWidth;
  BaseSize[1] = baseHeight;
  Position[0] = x;
  Position[1] = y;
  SceneRaster raster;
  GetVideoFormat(&raster);
  // A zero denominator counts as square pixels. At an aspect of 16:15, a base width of 720 gives a
  // PixelSize of 768.
  const double aspect = raster.aspectDen ? double(raster.aspectNum) / raster.aspectDen : 1.0;
  PixelSize[0] = Round(baseWidth * aspect);
  PixelSize[1] = baseHeight;
}

CSqueezeBackPrimitive::~CSqueezeBackPrimitive() {
  ReleaseResources();
  ISqueezeBackMgr* mgr = Manager();
  // Only the slot's present holder may clear it; an element that lost the slot to another would
  // otherwise wipe that one's parameters.
  if (!mgr || mgr->GetSlotElement(Slot) != this) return;
  const uint32_t cleared[12] = {};
  mgr->SetSlotParams(Slot, cleared, PixelCrop, SpareValue);
  // The manager never keeps an element that is gone; a kept slot stays on the output as it is.
  if (KeepSlot[0] || KeepSlot[1]) mgr->SetSlotElement(Slot, nullptr);
  else mgr->ReleaseSqueeze(Slot, true);
}

ISqueezeBackMgr* CSqueezeBackPrimitive::Manager() const {
  INodeChannel* channel = GetFrameBuffer();
  return channel ? channel->GetSqueezeBackMgr() : nullptr;
}

bool CSqueezeBackPrimitive::IsOutputDrawing() const {
  if (IsBoardDrawing()) return true;
  // The memory channel stands in for a board: its output is drawn off-screen.
  INodeScene* scene = GetSceneGraph();
  // An off-screen channel whose output is not live takes the canvas path in RenderAt.
  return IsOffscreenDrawing() && scene && scene->IsOutputLive();
}

void CSqueezeBackPrimitive::CurrentField(int32_t* frame, int32_t* field) {
  // A field set by RenderAt, or lent by the partner's FeedManager, wins over the channel's own; -1
  // means none is set.
  if (m_drawFrame >= 0) {
    *frame = m_drawFrame;
    *field = m_drawField;
    return;
  }
  *frame = GetCurrentFrame();
  *field = GetCurrentField();
}

int32_t CSqueezeBackPrimitive::GetInFrame() const { return node ? node->GetInFrame() : 0; }
// Without a node the span runs from 0 to -1, which BuildEntries counts as 0 entries.
int32_t CSqueezeBackPrimitive::GetOutFrame() const { return node ? node->GetOutFrame() : -1; }
int32_t CSqueezeBackPrimitive::GetSqueezeNodeId() const { return node ? node->GetId() : -1; }

void CSqueezeBackPrimitive::CopySlotParameters(uint32_t table[3]) const {
  table[0] = IntBits(SlotOn);
  table[1] = FloatWord(SlotValue);
  table[2] = IntBits(SlotOption);
}

void CSqueezeBackPrimitive::GetVideoSize(int32_t* width, int32_t* height) const {
  SceneRaster raster;
  // Falls back to the canvas size when the channel has no usable raster. The result can still be
  // zero, so callers test it before dividing.
  if (!ImageElementHost().GetChannelRaster(this, raster) || raster.width <= 0 || raster.height <= 0)
    raster = ImageElementHost().GetCanvasResolution();
  *width = raster.width;
  *height = raster.height;
}

// ---- drawing ----

int32_t CSqueezeBackPrimitive::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  // The values may be null on this path, because the feed reads the node's values itself.
  if (IsOutputDrawing()) {
    if (m_busy) return 1;
    // Set for the length of the feed so that CurrentField reports the field being drawn, then put
    // back to -1.
    m_drawFrame = frame;
    m_drawField = field;
    FeedManager();
    m_drawFrame = m_drawField = -1;
    return 1;
  }
  CGL* gl = ElementDevice();
  if (!gl || !values) return 1;
  // 4 is the bit SetupMaterial tests; without it no material would be set.
  SetupMaterial(4, values);
  FrameValues combined = CombineParentValues(*values, frame, field);
  // This has to come before ApplyFrameTransform: DrawPicture works out DisplaySize, and the anchor
  // offsets there are fractions of it.
  if (!hostList || hostNeedsRefresh) DrawPicture(hostList, true);
  ApplyFrameTransform(&combined);
  // A list records no disable of a switch that is off, so texturing goes off here.
  gl->Disable(GL_TEXTURE_2D, nullptr);
  gl->Disable(kTextureRectangle, nullptr);
  if (hostList) {
    gl->CallList(GLuint(hostList));
    hostNeedsRefresh = false;
  } else {
    // With no list number to call, the picture is drawn directly.
    DrawPicture(hostList, false);
  }
  return 1;
}

void CSqueezeBackPrimitive::SetFrameValues(const FrameValues* /*values*/) {
  if (RecordVersion < kRecordVersion) UpgradeRecord();
  // The list serves the canvas path alone, so a board draw leaves it as it is.
  if (!IsBoardDrawing()) hostNeedsRefresh = true;
}

void CSqueezeBackPrimitive::GetExtent(double* width, double* height) {
  if (width) *width = DisplaySize[0];
  if (height) *height = DisplaySize[1];
}

void CSqueezeBackPrimitive::SetupMaterial(int32_t flags, const FrameValues* v) {
  if (!(flags & 4) || IsBoardDrawing()) return;
  CGL* gl = ElementDevice();
  if (!gl) return;
  float colour[4] = {1, 1, 1, 1};
  // Alpha is the part not transparent times the node's opacity: a Transparency of 25 at opacity 1
  // gives 0.75.
  if (v) colour[3] = float((100.0 - (*v)[Transparency]) * 0.01 * GetOpacity(node));
  const float black[4] = {0, 0, 0, 1};
  gl->Materialfv(GL_FRONT, GL_DIFFUSE, colour);
  gl->Materialfv(GL_FRONT, GL_SPECULAR, colour);
  gl->Materialfv(GL_FRONT, GL_AMBIENT, colour);
  gl->Materialf(GL_FRONT, GL_SHININESS, v ? float((*v)[Shine]) : 0.0f);
  gl->Materialfv(GL_FRONT, GL_EMISSION, black);
  gl->Color4fv(colour);
}

void CSqueezeBackPrimitive::ApplyFrameTransform(const FrameValues* v) {
  CGL* gl = ElementDevice();
  if (!gl || !v) return;
  const double px = (*v)[XPosition], py = (*v)[YPosition], pz = (*v)[ZPosition];
  // Translation goes before scaling, so the scale acts around the node's position and does not
  // stretch the position itself.
  if (px != 0 || py != 0 || pz != 0) gl->Translatef(float(px), float(py), float(pz));
  const double sx = (*v)[XScale], sy = (*v)[YScale], sz = (*v)[ZScale];
  if (sx != 1 || sy != 1 || sz != 1) gl->Scalef(float(sx), float(sy), float(sz));
  const double W = DisplaySize[0], H = DisplaySize[1];
  double dx = 0, dy = 0;
  // The picture is drawn centred on the origin, so the offset brings its anchor point there. With
  // W 4 and H 2, AnchorTopLeft gives dx 2 and dy -1, which moves the top-left corner from (-2, 1)
  // to (0, 0). The offset is issued after the scale and is therefore scaled with the picture.
  switch (AnchorMode) {
    case AnchorTopLeft: dx = W / 2, dy = -H / 2; break;
    case AnchorTop: dy = -H / 2; break;
    case AnchorTopRight: dx = -W / 2, dy = -H / 2; break;
    case AnchorRight: dx = -W / 2; break;
    case AnchorBottomRight: dx = -W / 2, dy = H / 2; break;
    case AnchorBottom: dy = H / 2; break;
    case AnchorBottomLeft: dx = W / 2, dy = H / 2; break;
    case AnchorLeft: dx = W / 2; break;
    default: break;
  }
  // A squeezer that sizes in fractions crops around the anchor: the picture moves by the crop's offset.
  ISqueezeBackMgr* mgr = Manager();
  if (mgr && mgr->HasFloatSizes() && CropOn) {
    // Scene y points up while the crop counts from the top, hence the opposite signs. With W 4 and
    // a left crop of 0.1, the picture moves 0.4 to the left.
    dx -= W * Crop[0];
    dy += H * Crop[1];
  }
  if (dx != 0 || dy != 0) gl->Translatef(float(dx), float(dy), 0);
  GLdouble model[16], projection[16];
  GLint viewport[4];
  gl->GetDoublev(GL_MODELVIEW_MATRIX, model);
  gl->GetDoublev(GL_PROJECTION_MATRIX, projection);
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  GLdouble x0, y0, z0, x1, y1, z1;
  // Both corners must project before PictureCorners changes; a failure leaves the previous ones in
  // place.
  if (!gl->Project(-W / 2, H / 2, 0, model, projection, viewport, &x0, &y0, &z0)) return;
  if (!gl->Project(W / 2, -H / 2, 0, model, projection, viewport, &x1, &y1, &z1)) return;
  PictureCorners[0] = Round(x0);
  // Window y counts from the bottom, so it is flipped: in a viewport 576 high, y 575 becomes row
  // 0.
  PictureCorners[1] = Round(viewport[3] - y0 - 1);
  PictureCorners[2] = Round(x1);
  PictureCorners[3] = Round(viewport[3] - y1 - 1);
}

void CSqueezeBackPrimitive::ComputeDisplaySize() {
  CGL* gl = ElementDevice();
  if (!gl || !gl->GetCurrentContext() || IsBoardDrawing()) return;
  GLint mode = GL_RENDER;
  gl->GetIntegerv(GL_RENDER_MODE, &mode);
  // Selection normally narrows the projection with a pick matrix, which would falsify a size
  // measured through it, so the last size stays.
  if (mode == GL_SELECT) return;
  int32_t videoWidth = 0, videoHeight = 0;
  GetVideoSize(&videoWidth, &videoHeight);
  if (videoWidth <= 0 || videoHeight <= 0) return;
  SceneRaster format;
  GetVideoFormat(&format);
  // Undoes the widening of PixelSize. At 16:15, a width of 768 is 720 output pixels, which take
  // 360 pixels of a viewport half as wide as a 720-pixel output.
  const double aspect = format.aspectNum > 0 && format.aspectDen > 0 ? double(format.aspectNum) / format.aspectDen : 1.0;
  if (format.frameRate == m_lastFormat.frameRate || m_lastFormat.width == 0) m_lastFormat = format;
  GLint viewport[4];
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] <= 0 || viewport[3] <= 0) return;
  // The picture's size in viewport pixels: its pixel size back to square output pixels, scaled to the view.
  const double pw = PixelSize[0] / aspect * double(viewport[2]) / videoWidth;
  const double ph = PixelSize[1] * double(viewport[3]) / videoHeight;
  // An identity model matrix keeps the node's own scale out of the size; ApplyFrameTransform
  // applies that scale later, and it would otherwise count twice.
  GLdouble model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GLdouble projection[16];
  gl->GetDoublev(GL_PROJECTION_MATRIX, projection);
  GLdouble wx, wy, wz, x0, y0, z0, x1, y1, z1;
  // Projecting the origin yields the window depth of the plane z = 0. Unprojecting two points at
  // that depth, (0, 0) and (pw, ph), then gives the picture's size in scene units.
  if (!gl->Project(0, 0, 0, model, projection, viewport, &wx, &wy, &wz)) return;
  if (!gl->UnProject(0, 0, wz, model, projection, viewport, &x0, &y0, &z0)) return;
  if (!gl->UnProject(pw, ph, wz, model, projection, viewport, &x1, &y1, &z1)) return;
  DisplaySize[0] = float(std::fabs(x1 - x0));
  DisplaySize[1] = float(std::fabs(y1 - y0));
  // Corrects for a format whose height is not the output's: 576 against 480 multiplies the height
  // by 1.2.
  if (format.height > 0 && format.height != videoHeight) DisplaySize[1] *= float(double(format.height) / videoHeight);
}

void CSqueezeBackPrimitive::DrawPicture(int32_t& list, bool compile) {
  CGL* gl = ElementDevice();
  if (!gl) return;
  ComputeDisplaySize();
  bool compiling = false;
  if (compile) {
    // The list is passed by reference, so a new number stays with the caller and is compiled into
    // again on later refreshes.
    if (!list) list = int32_t(gl->GenLists(1));
    if (list) {
      gl->NewList(GLuint(list), GL_COMPILE);
      compiling = true;
    }
  }
  const double W = DisplaySize[0], H = DisplaySize[1];
  // Margins of 5 per cent surround eight equal bars: with W 8, mx is 0.4 and b is (8 - 0.8) / 8 =
  // 0.9.
  const double mx = 0.05 * W, my = 0.05 * H, b = (W - 2 * mx) / 8;
  auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  // Having no scene or no channel counts as the alternative mode.
  const bool alternative = !scene || !GetFrameBuffer() || scene->IsAltBlendMode(false);
  auto background = [&] {
    gl->Color4f(0.5f, 0.5f, 1, 1);
    Quad(gl, -W / 2, H / 2, W / 2, -H / 2);
  };
  auto bars = [&] {
    for (int32_t i = 0; i < 8; ++i) {
      gl->Color4f(kBarColours[i][0], kBarColours[i][1], kBarColours[i][2], 1);
      Quad(gl, mx + b * i - W / 2, H / 2 - my, mx + b * (i + 1) - W / 2, my - H / 2);
    }
  };
  // A band one bar-width high across the middle shows the slot by its colour: green for 2, red
  // otherwise.
  auto strip = [&] {
    if (Slot == 2) gl->Color4f(0, 1, 0, 1);
    else gl->Color4f(1, 0, 0, 1);
    Quad(gl, mx - W / 2, b / 2, W / 2 - mx, -b / 2);
  };
  gl->Disable(GL_TEXTURE_2D, nullptr);
  gl->Begin(GL_QUADS);
  // The layers share the depth 0, so drawing order is what separates them: the alternative mode
  // sends the strip first and the background last, the other mode the reverse.
  if (alternative) {
    strip();
    bars();
    background();
  } else {
    background();
    bars();
    strip();
  }
  gl->End();
  if (compiling) gl->EndList();
}

void CSqueezeBackPrimitive::ReleaseResources() {
  if (!hostList) return;
  IImageElementHost& host = ImageElementHost();
  CGL* gl = ElementDevice();
  const bool wasCurrent = gl && gl->GetCurrentContext();
  // Deleting a list needs a current context. If none can be made current, the list number is kept
  // so that a later call can still delete it.
  if (!wasCurrent && !host.MakeViewContextCurrent(this, true)) return;
  gl = ElementDevice();
  if (gl && gl->IsList(GLuint(hostList))) gl->DeleteLists(GLuint(hostList), 1);
  hostList = 0;
  hostNeedsRefresh = true;
  // A context that was already current on entry is left current.
  if (!wasCurrent) host.MakeViewContextCurrent(this, false);
}

// ---- the squeeze ----

FrameValues CSqueezeBackPrimitive::CombineParentValues(const FrameValues& values, int32_t frame,
                                                      int32_t field) const {
  FrameValues combined = values;
  // Walks up to the root, skipping parents without values. A node at x 10 with scale 0.5 under a
  // parent at x 5 with scale 2 gives x 15 and scale 1; a parent's scale does not touch the child's
  // position. Other values, such as Transparency, stay the node's own.
  for (CNode* parent = node ? node->GetParent() : nullptr; parent; parent = parent->GetParent()) {
    FrameValuesRef own = parent->GetFrameValues(frame, field, false);
    if (!own) continue;
    for (int32_t p : {XPosition, YPosition, ZPosition}) combined[p] += own[p];
    for (int32_t p : {XScale, YScale, ZScale}) combined[p] *= own[p];
  }
  return combined;
}

bool CSqueezeBackPrimitive::ProjectToScreen(double x, double y, double z, double* outX, double* outY) {
  CGL* gl = ElementDevice();
  if (!gl) return false;
  GLdouble model[16], projection[16];
  GLint viewport[4];
  gl->GetDoublev(GL_MODELVIEW_MATRIX, model);
  gl->GetDoublev(GL_PROJECTION_MATRIX, projection);
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  // Guards the divisions by the viewport's size below.
  if (viewport[2] <= 0 || viewport[3] <= 0) return false;
  GLdouble wx, wy, wz;
  if (!gl->Project(x, y, z, model, projection, viewport, &wx, &wy, &wz)) return false;
  // The viewport of a canvas view is not the output's: its pixels scale to output pixels.
  int32_t videoWidth = 0, videoHeight = 0;
  GetVideoSize(&videoWidth, &videoHeight);
  // A viewport 360 wide showing a 720-pixel output gives sx 2, so a point 90 pixels from its left
  // edge lands at output x 180.
  const double sx = videoWidth > 0 ? double(videoWidth) / viewport[2] : 1.0;
  const double sy = videoHeight > 0 ? double(videoHeight) / viewport[3] : 1.0;
  *outX = (wx - viewport[0]) * sx;
  *outY = (viewport[3] - (wy - viewport[1]) - 1) * sy;
  return true;
}

// On entry x and y hold the anchor point; on return they hold the top-left corner. With
// AnchorBottomRight at (700, 500) and a size of 200 by 100, the corner becomes (500, 400).
// AnchorTopLeft falls to the default case because nothing has to move.
void CSqueezeBackPrimitive::ApplyAnchor(SqueezeRect& r) const {
  double w = r.width, h = r.height;
  ISqueezeBackMgr* mgr = Manager();
  // Where the squeezer sizes in fractions, the anchor refers to the cropped part of the picture,
  // so the crop's width and height shrink the shift.
  if (mgr && mgr->HasFloatSizes()) {
    w *= Crop[2];
    h *= Crop[3];
  }
  switch (AnchorMode) {
    case AnchorCentre: r.x -= w / 2, r.y -= h / 2; break;
    case AnchorTop: r.x -= w / 2; break;
    case AnchorTopRight: r.x -= w; break;
    case AnchorRight: r.x -= w, r.y -= h / 2; break;
    case AnchorBottomRight: r.x -= w, r.y -= h; break;
    case AnchorBottom: r.x -= w / 2, r.y -= h; break;
    case AnchorBottomLeft: r.y -= h; break;
    case AnchorLeft: r.y -= h / 2; break;
    default: break;
  }
}

bool CSqueezeBackPrimitive::BuildFieldRects(bool wholeSpan) {
  if (!node) return false;
  int32_t current = 0, currentField = 0;
  CurrentField(&current, &currentField);
  const int32_t first = wholeSpan ? GetInFrame() : current;
  const int32_t last = wholeSpan ? GetOutFrame() : current;
  // An empty span fails here, before any rectangle is built.
  if (last < first) return false;
  if (auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph()); scene && wholeSpan) scene->AllocFieldCaches();
  int32_t videoWidth = 0, videoHeight = 0;
  GetVideoSize(&videoWidth, &videoHeight);
  ISqueezeBackMgr* mgr = Manager();
  const bool clips = mgr && mgr->CanClip();
  std::vector<SqueezeRect> rects;
  rects.reserve(size_t(last - first + 1) * (wholeSpan ? 2 : 1));
  for (int32_t frame = first; frame <= last; ++frame) {
    // Field 2 comes before field 1, so a whole span is laid out two to a frame: the fourth frame's
    // field 2 is at index 6 and its field 1 at index 7.
    std::vector<int32_t> fields = wholeSpan ? std::vector<int32_t>{2, 1} : std::vector<int32_t>{currentField};
    for (int32_t field : fields) {
      FrameValuesRef own = node->GetFrameValues(frame, field, false);
      // One field without values fails the whole build; m_rects is untouched because the work goes
      // into a local vector.
      if (!own) return false;
      const FrameValues v = CombineParentValues(*own, frame, field);
      // Projected every time: the canvas and the output each draw with matrices of their own.
      SqueezeRect r;
      if (!ProjectToScreen(v[XPosition], v[YPosition], v[ZPosition], &r.x, &r.y)) return false;
      const double sx = v[XScale], sy = v[YScale];
      // A zero in either scale gives the full base size on both axes. Scales of 0.5 turn 720 by
      // 576 into 360 by 288.
      r.width = sx != 0 && sy != 0 ? sx * BaseSize[0] : BaseSize[0];
      r.height = sx != 0 && sy != 0 ? sy * BaseSize[1] : BaseSize[1];
      // Limited before the anchor is applied, so the shift uses the size that is really shown.
      if (videoWidth > 0) r.width = std::min(r.width, double(videoWidth));
      if (videoHeight > 0) r.height = std::min(r.height, double(videoHeight));
      ApplyAnchor(r);
      // A squeezer that cannot clip gets no negative corner: an x of -20 becomes 0 while the width
      // stays as it was.
      if (!clips) {
        r.x = std::max(r.x, 0.0);
        r.y = std::max(r.y, 0.0);
      }
      rects.push_back(r);
    }
  }
  m_rects = std::move(rects);
  return true;
}

void CSqueezeBackPrimitive::EntryFromRect(SqueezeEntry& entry, size_t index) {
  entry = {};
  // An index past the end leaves the entry all zero, and a zero first word marks it as not valid.
  if (index >= m_rects.size()) return;
  const SqueezeRect& r = m_rects[index];
  ISqueezeBackMgr* mgr = Manager();
  const bool floats = mgr && mgr->HasFloatSizes();
  const bool clips = mgr && mgr->CanClip();
  int32_t mode = 0;
  // Positions go out as float bits only when GetMode returns 0 and reports mode 1. This is
  // independent of the sizes, which follow HasFloatSizes.
  const bool modePosition = mgr && mgr->GetMode(&mode) == 0 && mode == 1;
  int32_t videoWidth = 0, videoHeight = 0;
  GetVideoSize(&videoWidth, &videoHeight);
  entry.w[0] = 1;
  entry.w[1] = floats ? FloatWord(float(r.width)) : IntBits(Round(r.width));
  entry.w[2] = floats ? FloatWord(float(r.height)) : IntBits(Round(r.height));
  // Pixel crops are parts of the squeezed size, not of the video: a width of 360 with Crop[2] at
  // 0.5 gives 180.
  if (PixelCrop) {
    entry.w[5] = IntBits(Round(r.width * Crop[0]));
    entry.w[6] = IntBits(Round(r.height * Crop[1]));
    entry.w[7] = IntBits(Round(r.width * Crop[2]));
    entry.w[8] = IntBits(Round(r.height * Crop[3]));
  } else {
    // Percentages are cut to whole numbers, not rounded: 0.125 becomes 12.
    for (int i = 0; i < 4; ++i) entry.w[5 + i] = IntBits(int32_t(Crop[i] * 100));
  }
  double x = r.x, y = r.y;
  if (!PixelCrop && !clips) {
    x = std::max(x, 0.0);
    y = std::max(y, 0.0);
    // A corner that rounds to the right or bottom edge or beyond leaves nothing to show, so the
    // entry is marked not valid. On a 720-pixel output, x 719.5 rounds to 720 and switches it off.
    if (Round(x) >= videoWidth || Round(y) >= videoHeight) entry.w[0] = 0;
  }
  entry.w[3] = modePosition ? FloatWord(float(x)) : IntBits(Round(x));
  entry.w[4] = modePosition ? FloatWord(float(y)) : IntBits(Round(y));
}

bool CSqueezeBackPrimitive::BuildEntries(bool wholeSpan) {
  const int32_t span = GetOutFrame() - GetInFrame() + 1;
  // Two fields a frame: frames 10 to 14 make 10 entries. A reversed span counts as zero.
  const size_t count = wholeSpan ? size_t(std::max(0, 2 * span)) : 1;
  if (wholeSpan) EntryCount = int32_t(count);
  if (!BuildFieldRects(wholeSpan)) return false;
  int32_t videoWidth = 0, videoHeight = 0;
  GetVideoSize(&videoWidth, &videoHeight);
  // Turns the crop's edges into an origin and a size as parts of the video. Edges 72, 0, 648, 576
  // on 720 by 576 give 0.1, 0, 0.8, 1.
  if (CropOn && videoWidth > 0 && videoHeight > 0) {
    Crop[0] = double(CropRect[0]) / videoWidth;
    Crop[1] = double(CropRect[1]) / videoHeight;
    Crop[2] = double(CropRect[2] - CropRect[0]) / videoWidth;
    Crop[3] = double(CropRect[3] - CropRect[1]) / videoHeight;
  } else {
    Crop[0] = Crop[1] = 0;
    Crop[2] = Crop[3] = 1;
  }
  ISqueezeBackMgr* mgr = Manager();
  const bool clips = mgr && mgr->CanClip();
  std::vector<SqueezeEntry> entries(std::min(count, m_rects.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    EntryFromRect(entries[i], i);
    // Without clipping, a cropped picture must keep one size over the span. The comparison uses
    // the packed words, so whole-number sizes may vary by less than a rounding step. On refusal
    // the earlier entries stay, as m_entries is replaced only at the end.
    if (CropOn && wholeSpan && !clips && i > 0 &&
        (entries[i].w[1] != entries[i - 1].w[1] || entries[i].w[2] != entries[i - 1].w[2])) {
      AskUser(kScaleAndClipText, "", MB_OK | MB_ICONERROR);
      return false;
    }
  }
  m_entries = std::move(entries);
  m_recompute = false;
  // True promises at least one entry, which lets FeedManager call front() unchecked.
  return !m_entries.empty();
}

void CSqueezeBackPrimitive::FeedManager() {
  ISqueezeBackMgr* mgr = Manager();
  if (!mgr || !mgr->HasLibrary() || !GetFrameBuffer()) return;
  // A region that did not get its slot (another element holds it) drives nothing.
  if (mgr->GetSlotElement(Slot) != this) return;
  if (!Enabled || !BuildEntries(false)) return;
  const int32_t other = Slot == 1 ? 2 : 1;
  CSqueezeBackPrimitive* partner = SqueezeOf(mgr->GetSlotElement(other));
  // Guards against the manager naming this element in both slots.
  if (partner == this) partner = nullptr;
  const int32_t myId = GetSqueezeNodeId();
  const int32_t partnerId = partner ? partner->GetSqueezeNodeId() : -1;
  // Slot 1 lies on top when its node comes later in the drawing order.
  Slot1OnTop = partner ? (Slot == 1 ? myId > partnerId : !(myId < partnerId)) : 0;
  const uint32_t off[12] = {};
  if (partner && partner->SlotOn) {
    // Lends the partner the field being drawn so that both slots describe the same moment; it is
    // taken back whether or not the build succeeds.
    partner->m_drawFrame = m_drawFrame;
    partner->m_drawField = m_drawField;
    const bool built = partner->BuildEntries(false);
    partner->m_drawFrame = partner->m_drawField = -1;
    partner->Slot1OnTop = Slot1OnTop;
    // A partner that cannot be built is sent as zeros, the same as one that is absent or switched
    // off.
    mgr->SetSlotParams(other, built ? partner->m_entries.front().w : off, PixelCrop, SpareValue);
  } else {
    mgr->SetSlotParams(other, off, PixelCrop, SpareValue);
  }
  // Both slots are set before the send, so the squeezer gets a matching pair. While the manager is
  // inactive the parameters are still stored with it.
  mgr->SetSlotParams(Slot, m_entries.front().w, PixelCrop, SpareValue);
  if (mgr->IsActive()) mgr->SendForCurrentFrame(true);
}

bool CSqueezeBackPrimitive::UpgradeRecord() {
  if (RecordVersion >= kRecordVersion) return false;
  int32_t videoWidth = 0, videoHeight = 0;
  GetVideoSize(&videoWidth, &videoHeight);
  // Without a video size the version stays old, so a later call tries again.
  if (videoWidth <= 0 || videoHeight <= 0) return false;
  SceneRaster format;
  GetVideoFormat(&format);
  const double aspect = format.aspectNum > 0 && format.aspectDen > 0 ? double(format.aspectNum) / format.aspectDen : 1.0;
  // These versions kept the squeeze in the base size. It moves into the scale keys and the base
  // becomes the full video: a base of 360 on a 720-wide output scales XScale by 0.5. The keys must
  // be scaled before BaseSize is overwritten, since the ratio comes from it.
  if (RecordVersion <= 2) {
    if (node && (BaseSize[0] != videoWidth || BaseSize[1] != videoHeight)) {
      node->ScaleParameter(XScale, double(BaseSize[0]) / videoWidth);
      node->ScaleParameter(YScale, double(BaseSize[1]) / videoHeight);
    }
    BaseSize[0] = videoWidth;
    BaseSize[1] = videoHeight;
    PixelSize[0] = Round(videoWidth * aspect);
    PixelSize[1] = videoHeight;
  }
  // Turns origin and size into edges: 0.1, 0, 0.8, 1 on 720 by 576 gives 72, 0, 648, 576. The
  // initial 0, 0, 1, 1 gives the whole video.
  CropRect[0] = Round(videoWidth * LegacyCrop[0]);
  CropRect[1] = Round(videoHeight * LegacyCrop[1]);
  CropRect[2] = CropRect[0] + Round(videoWidth * LegacyCrop[2]);
  CropRect[3] = CropRect[1] + Round(videoHeight * LegacyCrop[3]);
  // Raising the version keeps a second call from scaling the keys again.
  RecordVersion = kRecordVersion;
  hostNeedsRefresh = true;
  return true;
}

// ---- the record ----

void CSqueezeBackPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    // An old record is brought up to date first, so its fields never go out under its old number.
    if (RecordVersion < kRecordVersion) UpgradeRecord();
    // The order and width of these writes must match the version 4 path of the reads below.
    // SlotValue and DisplaySize go out as floats, the rest as LONG.
    ar << LONG(kRecordVersion) << LONG(Slot) << LONG(SlotOn) << SlotValue << LONG(SlotOption);
    ar << LONG(PixelCrop) << LONG(Slot1OnTop) << LONG(SpareValue) << LONG(EntryCount) << LONG(StoredValue);
    ar << LONG(PixelSize[0]) << LONG(PixelSize[1]) << LONG(BaseSize[0]) << LONG(BaseSize[1]);
    ar << LONG(Position[0]) << LONG(Position[1]) << DisplaySize[0] << DisplaySize[1];
    ar << LONG(CropOn) << LONG(SpareSwitch);
    for (int32_t v : CropRect) ar << LONG(v);
    ar << LONG(AnchorMode) << LONG(StoredValue2);
    return;
  }
  LONG version = 0;
  ar >> version;
  if (version > kRecordVersion || version < 1)
    throw ArchiveException(ArchiveException::badSchema, "squeezeback record");
  auto read = [&ar]() {
    LONG v = 0;
    ar >> v;
    return int32_t(v);
  };
  Slot = read();
  SlotOn = read();
  ar >> SlotValue;
  SlotOption = read();
  // Words that version 4 no longer holds are still read and dropped here and below, to keep the
  // later fields in step.
  if (version <= 2) read();
  PixelCrop = read();
  Slot1OnTop = read();
  SpareValue = read();
  EntryCount = read();
  StoredValue = read();
  PixelSize[0] = read();
  PixelSize[1] = read();
  BaseSize[0] = read();
  BaseSize[1] = read();
  if (version <= 3) read(), read();
  Position[0] = read();
  Position[1] = read();
  ar >> DisplaySize[0] >> DisplaySize[1];
  if (version <= 2) read();
  if (version <= 3) read();
  if (version >= 2) {
    CropOn = read();
    SpareSwitch = read();
    for (int32_t& v : CropRect) v = read();
  }
  // Versions 2 and 3 carry the crop as fractions after the rectangle; UpgradeRecord later turns
  // them into CropRect.
  if (version == 2 || version == 3)
    for (double& v : LegacyCrop) ar >> v;
  if (version >= 3) {
    AnchorMode = read();
    StoredValue2 = read();
  } else {
    // Records before version 3 have no anchor and were centred on the node, so this replaces the
    // constructor's top-left default.
    AnchorMode = AnchorCentre;
    StoredValue2 = 1;
  }
  // Keeps the number that was read, not the current one, so UpgradeRecord can tell what is left to
  // convert.
  RecordVersion = int32_t(version);
  m_recompute = true;
  hostNeedsRefresh = true;
}

void RegisterSqueezeBackElement() {
  // A creator takes no arguments, so the element starts at (0, 0), 100 by 100, in slot 1; reading
  // a record then overwrites these values.
  RegisterElementCreator(TypeSqueezeBack, []() -> CPrimitive* { return new CSqueezeBackPrimitive(0, 0, 100, 100, 1); });
}

}  // namespace kesto
