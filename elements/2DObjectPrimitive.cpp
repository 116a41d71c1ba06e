/*
 * Manages the state around a flat picture element: its pixel aspect and source path, the image
 * effect it may own or borrow, and the numbered attributes through which callers read and write
 * it. Process-wide hooks, held in atomics, supply the host and the effect maker, and a mutex
 * guards the last error text. A change of look sets a refresh flag and also tells an attached
 * effect to rebuild, so drawing can pick it up later. Releasing or replacing the picture goes
 * through ReleaseResources, with the effect switched off around it in the paths that keep the
 * effect.
 */
#include "elements/2DObjectPrimitive.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "elements/2DObjectEffect.h"
#include "elements/DDSTexture.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/PixelFrame.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

const char* const kPixelAspect = "Pixel Aspect";
const char* const kPathAndFile = "_Path And File";
const char* const kAlphaTrim = "Alpha Trim";
const char* const kEffectMarker = "ImgEffect.";

// Fallback that keeps g_host from ever being null, so ImageElementHost can dereference it without
// a check.
IImageElementHost g_defaultHost;
std::atomic<IImageElementHost*> g_host{&g_defaultHost};
std::atomic<ImageEffectCreator> g_effectCreator{nullptr};
std::mutex g_errorLock;
std::string g_lastError;

// Starts at 32 and doubles until the size fits or 2048 is reached: 20 gives 32, 720 gives 1024,
// and 3000 gives 2048. The result can therefore be smaller than the input.
int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 32;
  while (p < v && p < 2048) p *= 2;
  return p;
}

CPrimitive* MakeImageElement() { return new C2DObjectPrimitive(); }

}  // namespace

// Null puts the built-in host back. Only the pointer is kept, so a host must outlive its time as
// the current one.
void SetImageElementHost(IImageElementHost* host) { g_host.store(host ? host : &g_defaultHost); }
IImageElementHost& ImageElementHost() { return *g_host.load(); }

// The caller owns the returned element. Until the final release the unique_ptr holds it, so a
// failed pixel load frees it and returns null.
CPrimitive* MakePictureElement(const uint8_t* bgra, int32_t width, int32_t height, double pixelAspect) {
  if (bgra == nullptr || width <= 0 || height <= 0) return nullptr;
  // Each picture under a name of its own: the pool must never hand out an earlier one's texture.
  static std::atomic<uint32_t> pictures{0};
  auto image = std::make_unique<C2DObjectPrimitive>();
  const std::string name = "Scene Picture " + std::to_string(++pictures);
  image->SetImageName(name.c_str());
  if (!image->SetImagePixels(reinterpret_cast<const uint32_t*>(bgra), width, height, true)) return nullptr;
  // Rows top first, as a picture read from a file: drawn flipped, with an image effect or without.
  image->flip = 1;
  // A picture of the scene's own frame has the raster's pixels, whatever the import of graphics uses.
  if (pixelAspect > 0.0) image->SetPixelAspect(pixelAspect);
  return image.release();
}

CGL* ElementDevice() { return GL(kCurrentDevice); }

bool IsBoardDrawing() {
  // The null test matters: without it, a thread with no current device would count as drawing on
  // the board whenever no board is installed, since both pointers would be null.
  const CGL* current = render::CurrentThreadState().device;
  return current && current == render::InstalledDevices().board;
}

bool IsOffscreenDrawing() { return render::CurrentThreadState().type == kPBufferDevice; }

void SetLastErrorText(const std::string& text) {
  std::lock_guard lock(g_errorLock);
  g_lastError = text;
}
// Returns a copy made under the lock, so another thread may set a new text while the caller still
// uses this one.
std::string LastErrorText() {
  std::lock_guard lock(g_errorLock);
  return g_lastError;
}

void ComputeTextureSize(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight) {
  textureWidth = NextPowerOfTwo(width);
  textureHeight = NextPowerOfTwo(height);
}

void SetImageEffectCreator(ImageEffectCreator creator) { g_effectCreator.store(creator); }
// Accepts ids 1 to 19 and 21. The creator is loaded once into a local, so clearing the hook from
// another thread between the test and the call cannot lead to a null call.
C2DObjectEffect* CreateImageEffect(int32_t typeId, C2DObjectPrimitive* element) {
  if (typeId < 1 || typeId > 21 || typeId == 20) return nullptr;
  ImageEffectCreator make = g_effectCreator.load();
  return make ? make(typeId, element) : nullptr;
}

// The table is indexed by id less one, so its order is fixed by the ids: 7 reads names[6], "Flag".
// Id 21 lies outside the table, and 20 or any unknown id gives an empty string, not null.
const char* ImageEffectName(int32_t typeId) {
  static const char* const names[] = {"Assemble", "Bulge", "Crumble", "Curtain", "Detonate", "Explosion", "Flag",
                                      "Flipboard", "Focus", "Globe", "Leaf", "Matrix", "Ripple", "Page Roll",
                                      "Slide", "Page Turn", "Venetian", "Page Wipe", "Zoom"};
  if (typeId >= 1 && typeId <= 19) return names[typeId - 1];
  return typeId == 21 ? "Static" : "";
}

void RegisterImageElements() { RegisterElementCreator(Type2DObject, &MakeImageElement); }

// ---- construction ----

C2DObjectPrimitive::C2DObjectPrimitive() : C2DTextImage(nullptr), alphaFrame(std::make_unique<CPixelFrame>()) {
  typeId = Type2DObject;
  kind = Kind3DObject;
  materialSwitch = 0;
  // A picture shows its own pixels: unlit, as a stored picture whose "Lighting" is "Default" reads. Lit,
  // it would take the colour of whatever lights the target has, none at all on the canvas.
  lighting = false;
  embedImageData = 1;
  int32_t mode = -1;
  double preference = 1.0;
  const bool mainFrame = ImageElementHost().GetImportAspect(mode, preference);
  // Without a main frame, whatever the call left in preference is discarded.
  if (!mainFrame) preference = 1.0;
  // Mode 1 means square pixels, whatever the preference says.
  if (mainFrame && mode == 1) {
    SetPixelAspect(1.0);
    return;
  }
  Variant existing;
  const bool has = GetProperty(kPixelAspect, existing);
  const double current = has ? existing.R8() : 1.0;
  // The preference wins as soon as it or the current aspect differs from 1.0; only when both are
  // 1.0 does 0.9 apply. A new element without the property and with preference 1.2 gets 1.2, and
  // with preference 1.0 it gets 0.9.
  SetPixelAspect(current != 1.0 || preference != 1.0 ? preference : 0.9);
}

C2DObjectPrimitive::~C2DObjectPrimitive() {
  // A deleted element gives its pool reference back, not only the pool's pixel copy.
  m_destroying = true;
  ReleaseResources(true, false);
  DropImageEffect();
}

// ---- internal properties ----

bool C2DObjectPrimitive::GetProperty(const std::string& name, Variant& out) {
  return m_localProperties.Get(this, name, out);
}

void C2DObjectPrimitive::SetProperty(const std::string& name, const Variant& value) {
  m_localProperties.Set(this, name, value);
}

// A missing or empty property counts as 1.0. A value not stored as a double is read as an integer,
// so a stored 1 also gives 1.0.
double C2DObjectPrimitive::GetPixelAspect() {
  Variant v;
  if (!GetProperty(kPixelAspect, v) || v.IsEmpty()) return 1.0;
  return v.Type() == VT_R8 ? v.R8() : double(v.I4());
}

void C2DObjectPrimitive::SetPixelAspect(double aspect) {
  Variant old;
  const bool had = GetProperty(kPixelAspect, old);
  SetProperty(kPixelAspect, Variant(aspect));
  // The old value is read only when there was one. Writing the same aspect again causes no refresh
  // or effect rebuild.
  if (!had || old.R8() != aspect) AfterPixelAspectChange();
}

void C2DObjectPrimitive::AfterPixelAspectChange() {
  hostNeedsRefresh = true;
  if (imageEffect) imageEffect->MustRebuild();
}

double C2DObjectPrimitive::GetAlphaTrim() {
  Variant v;
  if (!GetProperty(kAlphaTrim, v) || v.IsEmpty()) return 0.05;
  return v.R8();
}

std::string C2DObjectPrimitive::GetPathProperty() {
  Variant v;
  if (!GetProperty(kPathAndFile, v)) return {};
  return v.Str();
}

int32_t C2DObjectPrimitive::ImageFileExists() {
  // -1 means not yet looked up. The answer is then kept, so later changes on disk go unnoticed
  // until the field is set back to -1.
  if (fileExists == -1) {
    struct stat st;
    fileExists = !imagePath.empty() && ::stat(imagePath.c_str(), &st) == 0 ? 1 : 0;
  }
  return fileExists;
}

// ---- sizes ----

void C2DObjectPrimitive::GetExtent(double* width, double* height) {
  if (width) *width = imageWidth;
  if (height) *height = imageHeight;
}

// Only the width carries the pixel aspect: a display width of 720 at aspect 0.9 gives 648, while
// the height is returned as stored.
double C2DObjectPrimitive::GetDisplayWidth(bool second) { return (second ? secondWidth : displayWidth) * GetPixelAspect(); }
double C2DObjectPrimitive::GetDisplayHeight(bool second) const { return second ? secondHeight : displayHeight; }

int32_t C2DObjectPrimitive::GetMemoryEstimate() const {
  // Widened to 64 bits before multiplying, because a large picture overflows 32: 40000 x 40000 x 4
  // is 6.4 billion bytes. The return clamps such a sum to INT32_MAX.
  int64_t bytes = int64_t(imageWidth) * imageHeight * bytesPerPixel;
  if (scaledCopy) bytes += 856 + int64_t(scaledCopy->data.size());
  else bytes += 844;
  bytes += int64_t(m_imageName.size()) + int64_t(imagePath.size()) + 16;
  return int32_t(std::min<int64_t>(bytes, INT32_MAX));
}

// Compares sizes, path, scaling and settings, not the pixels themselves. Block sizes count only
// when both elements hold a block, so one loaded and one unloaded element can still compare equal.
bool C2DObjectPrimitive::DiffersFrom(const C2DObjectPrimitive& other) {
  if (bytesPerPixel != other.bytesPerPixel || imageWidth != other.imageWidth || imageHeight != other.imageHeight ||
      finalName != other.finalName || extentS != other.extentS || extentT != other.extentT ||
      drawMode != other.drawMode)
    return true;
  if (block && other.block && (block->width != other.block->width || block->height != other.block->height))
    return true;
  if (imagePath != other.imagePath || scaleX != other.scaleX || scaleY != other.scaleY ||
      storedWord != other.storedWord)
    return true;
  // The const_cast is needed because GetPixelAspect reads through the non-const property lookup.
  return GetPixelAspect() != const_cast<C2DObjectPrimitive&>(other).GetPixelAspect();
}

// With an effect attached, attribute 14 decides and the flip field is ignored: 3 (an effect marker
// in the image name) means not flipped, 1 means flipped. An empty image name makes that query
// fail, and the flip field decides after all.
bool C2DObjectPrimitive::IsFlipped() {
  if (imageEffect) {
    int32_t kindAnswer = 0;
    if (GetIntValue(14, 0, &kindAnswer)) return kindAnswer != 3;
  }
  return flip != 0;
}

// Pairs t = 0 with the top edge (y = displayHeight) and extentT with y = 0. Type id 21 takes the
// width without the pixel aspect.
void C2DObjectPrimitive::GetDisplayExtent(DisplayExtent& out) {
  out.x0 = 0;
  out.y0 = displayHeight;
  out.x1 = typeId == 21 ? displayWidth : displayWidth * GetPixelAspect();
  out.y1 = 0;
  out.s0 = 0;
  out.t0 = 0;
  out.s1 = extentS;
  out.t1 = extentT;
}

// ---- image effect ----

IImageEffect* C2DObjectPrimitive::GetImageEffect() { return imageEffect; }

// Makes the element the owner of the new effect. The previous one is detached but not deleted, and
// is returned for the caller to deal with; passing the same effect again skips the detach.
C2DObjectEffect* C2DObjectPrimitive::AttachImageEffect(C2DObjectEffect* effect) {
  C2DObjectEffect* previous = imageEffect;
  if (previous && previous != effect) previous->Detach();
  imageEffect = effect;
  effectLent = false;
  // The compiled list was built for the former effect state, so it goes and its name is zeroed to
  // have a new one made.
  if (hostList) {
    if (CGL* gl = ElementDevice()) gl->DeleteLists(GLuint(hostList), 1);
    hostList = 0;
  }
  if (effect && effect->GetElement() != this) effect->Attach(this);
  return previous;
}

void C2DObjectPrimitive::LendImageEffect(C2DObjectEffect* effect) {
  // Lending the effect already attached changes only who owns it. Going on to DropImageEffect
  // would delete an owned effect that the caller is about to use.
  if (effect == imageEffect) {
    effectLent = effect != nullptr;
    return;
  }
  DropImageEffect();
  AttachImageEffect(effect);
  // Set last, because AttachImageEffect clears the flag. Without it the element would later delete
  // an effect that belongs to someone else.
  effectLent = effect != nullptr;
}

void C2DObjectPrimitive::DropImageEffect() {
  C2DObjectEffect* effect = imageEffect;
  const bool lent = effectLent;
  // The fields are cleared before the effect is detached or deleted, so any call back into the
  // element during that step finds no effect.
  imageEffect = nullptr;
  effectLent = false;
  if (effect == nullptr) return;
  if (lent) effect->Detach();
  else delete effect;
}

// ---- attributes ----

bool C2DObjectPrimitive::SetIntValue(int32_t id, int32_t, int32_t value) {
  switch (id) {
    case 41: textureWrap = value; return true;
    case 42: texCoordMode = value; return true;
    // Accepted without storing anything: the value of id 14 is derived from the image name.
    case 14: return true;
    default: return false;
  }
}

bool C2DObjectPrimitive::GetIntValue(int32_t id, int32_t part, int32_t* out) {
  switch (id) {
    case 14:
      // Fails on an empty name, and IsFlipped relies on this to fall back to its own field.
      if ((part != 0 && part != 1) || m_imageName.empty()) return false;
      *out = m_imageName.find(kEffectMarker) != std::string::npos ? 3 : 1;
      return true;
    case 41: *out = textureWrap; return true;
    case 42: *out = texCoordMode; return true;
    default: return false;
  }
}

bool C2DObjectPrimitive::SetDoubleValue(int32_t id, int32_t part, double value) {
  switch (id) {
    case 10: {
      // Red sits in the low byte: 33023 (0x0080FF) gives red 255, green 128 and blue 0.
      const uint32_t rgb = uint32_t(int64_t(value));
      const float r = float(rgb & 0xFF) / 255.0f, g = float((rgb >> 8) & 0xFF) / 255.0f,
                  b = float((rgb >> 16) & 0xFF) / 255.0f;
      if (node) {
        const int32_t frame = GetCurrentFrame();
        double keyed = 0;
        // When the current frame has no key yet, the old colour is first keyed at the node's in
        // frame, so the change does not recolour the start. This must run before red, green and
        // blue are overwritten below.
        if (!node->GetKeyAt(RGBADiffuse, frame, &keyed, nullptr)) {
          const uint32_t old = uint32_t(red * 255) | uint32_t(green * 255) << 8 | uint32_t(blue * 255) << 16;
          node->SetKey(RGBADiffuse, node->GetInFrame(), double(old), ModeDefault, true);
        }
        // Only a key that was really set turns on colourAnimated, which makes GetDoubleValue ask
        // the node before the fields.
        if (node->SetKey(RGBADiffuse, frame, double(rgb & 0xFFFFFF), ModeDefault, true)) colourAnimated = 1;
      }
      red = r;
      green = g;
      blue = b;
      SetHostDirty(true);
      return true;
    }
    // Ids 16 and 17 are Y before X, and GetDoubleValue keeps the same order. The getter takes ids
    // 16 to 20 from the node's frame values, not from these texture unit fields.
    case 16: textureUnits[0].scaleY = float(value); return true;
    case 17: textureUnits[0].scaleX = float(value); return true;
    case 18: textureUnits[0].posX = float(value); return true;
    case 19: textureUnits[0].posY = float(value); return true;
    case 20: textureUnits[0].rotation = int32_t(value); return true;
    case 21: {
      if (part != 1) return false;
      C2DObjectEffect* effect = imageEffect;
      const bool wasEnabled = effect && effect->IsEnabled();
      if (effect) effect->SetEnabled(false);
      ReleaseResources(true, true);
      // The release may have changed the effect, so it is attached again and gets its enabled
      // state back only if it is still this element's.
      if (effect && imageEffect == effect) {
        effect->Attach(this);
        effect->SetEnabled(wasEnabled);
      }
      return true;
    }
    case 47: lodBias = float(value); return true;
    default: return false;
  }
}

bool C2DObjectPrimitive::GetDoubleValue(int32_t id, int32_t part, double* out) {
  // Reads one keyed value at the current frame and field. Without a node or frame values it
  // returns false and leaves the output untouched.
  auto nodeValue = [&](int32_t param) {
    if (!node) return false;
    FrameValuesRef v = node->GetFrameValues(GetCurrentFrame(), GetCurrentField(), false);
    if (!v) return false;
    *out = v[param];
    return true;
  };
  switch (id) {
    case 5: return nodeValue(Transparency);
    case 16: return nodeValue(TexYScale);
    case 17: return nodeValue(TexXScale);
    case 18: return nodeValue(Tex1XPos);
    case 19: return nodeValue(Tex1YPos);
    case 20: return nodeValue(TexRot);
    case 40: return nodeValue(TexX2Scale);
    case 10:
      // If the node cannot answer, the fields are packed instead, with fractions cut off: 1.0,
      // 0.5, 0.0 gives 255 + 127 x 256 = 32767.
      if (colourAnimated && nodeValue(RGBADiffuse)) return true;
      *out = double(uint32_t(red * 255.0f) | uint32_t(green * 255.0f) << 8 | uint32_t(blue * 255.0f) << 16);
      return true;
    default: return CPrimitive::GetDoubleValue(id, part, out);
  }
}

// Gives the part of the image name after the first effect marker, so a name ending in
// "ImgEffect.Flag" gives "Flag". An empty name succeeds with empty text; a name without the marker
// fails and leaves the output as it was.
bool C2DObjectPrimitive::GetTextValue(int32_t id, int32_t, std::string* out) {
  if (id != 22) return false;
  if (m_imageName.empty()) {
    out->clear();
    return true;
  }
  const size_t at = m_imageName.find(kEffectMarker);
  if (at == std::string::npos) return false;
  *out = m_imageName.substr(at + std::char_traits<char>::length(kEffectMarker));
  return true;
}

// ---- element life ----

void C2DObjectPrimitive::RestoreResources() {
  // Only a picture with a path can be read again; one without is left as it is.
  if (!imagePath.empty()) LoadImage(imagePath, false, false, 0, 0);
}

bool C2DObjectPrimitive::HasImageData() const { return block != nullptr || ownHostTexture != 0; }

void C2DObjectPrimitive::ReleaseTextures() {
  const bool wasEnabled = imageEffect && imageEffect->IsEnabled();
  if (imageEffect) imageEffect->SetEnabled(false);
  ReleaseResources(true, true);
  // The effect is tested afresh, since the release may have let go of it.
  if (imageEffect) imageEffect->SetEnabled(wasEnabled);
}

// Adds the pool key rather than the bare path, and only once, so elements sharing a picture embed
// it a single time.
void C2DObjectPrimitive::CollectFileNames(std::vector<std::string>* names) {
  if (!names || !embedImageData || imagePath.empty()) return;
  const std::string key = PoolKey();
  if (std::find(names->begin(), names->end(), key) == names->end()) names->push_back(key);
}

// The suffix keeps the two channel orders of one file apart as separate pool entries.
std::string C2DObjectPrimitive::PoolKey() const { return finalName ? imagePath : imagePath + kBgraSuffix; }

void C2DObjectPrimitive::SetAlphaTest(bool on) {
  if (alphaTest == uint8_t(on)) return;
  alphaTest = on;
  SetHostDirty(true);
}
void C2DObjectPrimitive::SetSoftMask(bool on) {
  softMask = on;
  SetHostDirty(true);
}
void C2DObjectPrimitive::SetMaskInvert(bool on) {
  maskInvert = on;
  SetHostDirty(true);
}
void C2DObjectPrimitive::ToggleMask() {
  flagG = !flagG;
  UpdateMaskUse(true);
}
bool C2DObjectPrimitive::ToggleMaskLevel(int32_t level) {
  const bool ok = CPrimitive::ToggleMaskLevel(level);
  if (ok) SetHostDirty(true);
  return ok;
}
// Setting the flag also makes the effect rebuild; clearing it leaves the effect alone.
void C2DObjectPrimitive::SetBoardDirty(bool on) {
  boardNeedsRefresh = on;
  if (on && imageEffect) imageEffect->MustRebuild();
}
void C2DObjectPrimitive::SetHostDirty(bool on) {
  hostNeedsRefresh = on;
  if (on && imageEffect) imageEffect->MustRebuild();
}

void C2DObjectPrimitive::ResetViewports() {
  // In modes -1 and 3 the remembered viewports are kept.
  if (drawMode == -1 || drawMode == 3) return;
  std::fill(std::begin(boardViewport), std::end(boardViewport), 0);
  std::fill(std::begin(hostViewport), std::end(hostViewport), 0);
}

void C2DObjectPrimitive::RefreshSourcePath() {
  const std::string path = GetPathProperty();
  if (!path.empty() && path != imagePath) {
    // Copied before the release and the assignment below, as it is the way back if the new file
    // does not open.
    const std::string old = imagePath;
    ReleaseResources(true, true);
    imagePath = path;
    // If the new picture fails, the old one is tried, and only when that opens do the path and the
    // property return to it. If both fail, the new path stays.
    if (!OpenImage(path, false) && OpenImage(old, false)) {
      imagePath = old;
      SetProperty(kPathAndFile, Variant(old));
    }
  }
  RefreshTextures();
}

// ---- the engine's picture interface ----

void C2DObjectPrimitive::DrawImage(CPrimitive* owner, const FrameValues* values, int left, int top, int right,
                                   int bottom, int referenceWidth, int referenceHeight) {
  // Stored on the element because DrawInRect is not given the owner.
  this->owner = owner;
  DrawInRect(values, left, top, right, bottom, referenceWidth, referenceHeight);
}

bool C2DObjectPrimitive::CopyImage(C2DTextImage* other) {
  // A null pointer or another kind of text image fails the cast, and nothing is copied.
  auto* image = dynamic_cast<C2DObjectPrimitive*>(other);
  if (!image) return false;
  CopyFrom(*image);
  return true;
}

}  // namespace kesto
