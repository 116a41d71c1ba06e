// Bringing pictures into the 2D image element and making them textures: files through the pool, pasted
// and handed-over pixels, copies from other elements, the element's own uploads and the alpha border.

#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/DDSTexture.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/PixelFrame.h"
#include "platform/Clipboard.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// Pasted pictures are limited per side, not by area: SetImageFromDib takes the minimum for width
// and height separately, so 4000 x 1000 is stretched to 2048 x 1000.
constexpr int32_t kMaxPasteSide = 2048;
// The smallest largest-texture size any host device has answered; upload threads share it.
std::atomic<int32_t> g_smallestMaxTexture{1024};

// The casts to uint8_t matter: tolower is undefined for negative values, which a plain char gives
// for bytes from 0x80 up where char is signed. The length test comes first because std::equal
// reads b without knowing its end.
bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

// A context made current for one step and released when the step ends.
class ViewContextScope {
public:
  // Asks the host for a context only if the caller needs one, and remembers whether the host
  // granted it. The destructor gives back just that one, so a context that was already current
  // stays current.
  explicit ViewContextScope(const CPrimitive* element, bool needed) : m_element(element) {
    if (needed) m_made = ImageElementHost().MakeViewContextCurrent(element, true);
  }
  ~ViewContextScope() {
    if (m_made) ImageElementHost().MakeViewContextCurrent(m_element, false);
  }

private:
  const CPrimitive* m_element;
  bool m_made = false;
};

// Answers false both without a device and without a context, so callers can test this before
// issuing GL calls.
bool HasCurrentContext() {
  CGL* gl = ElementDevice();
  return gl && gl->GetCurrentContext() != nullptr;
}

// The value is assembled byte by byte, least significant first, so neither the alignment of p nor
// the byte order of the machine matters. The caller must make sure four bytes are there.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutU32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

}  // namespace

// ---- loading ----

bool C2DObjectPrimitive::OpenImage(const std::string& path, bool updateSize) {
  // Loads a file while keeping the attached image effect alive, and turns exceptions from the load
  // into the last-error text plus a false result.
  if (path.empty()) return false;
  C2DObjectEffect* effect = imageEffect;
  const bool wasEnabled = effect && effect->IsEnabled();
  // ReleaseResources drops an effect that is enabled and not lent. Replacing the old picture goes
  // through it, so the effect is switched off for the load and survives.
  if (effect) effect->SetEnabled(false);
  if (drawMode != -1) SetActive(true, true);
  bool ok = false;
  try {
    ok = LoadImage(path, updateSize, false, 0, 0);
  } catch (const std::exception& e) {
    SetLastErrorText(e.what());
    ok = false;
  }
  // The pointer is compared again because the load may have removed or replaced the effect; the
  // saved one may then no longer be touched. Attach also invalidates the effect, so that it picks
  // up the new picture, and the earlier enabled state comes back even when the load failed.
  if (effect && imageEffect == effect) {
    effect->Attach(this);
    effect->SetEnabled(wasEnabled);
  }
  return ok;
}

namespace {
// Kept per thread, so a size announced on one loading thread does not reach a load running on
// another. Zero in both means that nothing is expected.
thread_local int32_t t_expectedWidth = 0, t_expectedHeight = 0;
}  // namespace

// A size counts only if both sides are positive; otherwise both are cleared. This is also the way
// to end the expectation, which otherwise stays in force for later loads on the thread.
void C2DObjectPrimitive::SetExpectedImageSize(int32_t width, int32_t height) {
  const bool valid = width > 0 && height > 0;
  t_expectedWidth = valid ? width : 0;
  t_expectedHeight = valid ? height : 0;
}

bool C2DObjectPrimitive::GetExpectedImageSize(int32_t& width, int32_t& height) {
  // Testing the width is enough, since the setter stores both sides or neither. The caller's
  // values stay untouched when nothing is expected, so they can hold the defaults.
  if (t_expectedWidth <= 0) return false;
  width = t_expectedWidth;
  height = t_expectedHeight;
  return true;
}

// Fetches the file through the pool, takes its sizes, and then settles the alpha border. The order
// is fixed: the sizes need the pixel block, and the block may be released at the end.
bool C2DObjectPrimitive::LoadImage(const std::string& path, bool updateSize, bool releaseOwnPixels, uint8_t option,
                                   int32_t poolFlags) {
  loadOption = option;
  const std::string keptPath = imagePath;
  // The value stays -1 if the load fails and becomes 1 on success; BuildPixelFrame uses 2 for
  // pictures made from pixels.
  fileExists = -1;
  // Cleared before the fetch because FetchTexture derives the TEX_RGBA flag from it, and that flag
  // is part of how the pool finds the picture.
  finalName = 0;
  if (rectangleTexture) poolFlags |= TEX_RECTANGLE;
  else if (nonPowerOfTwo) poolFlags |= TEX_KEEP_SIZE;
  if (!FetchTexture(&path, poolFlags)) {
    std::string text = "Error Loading File " + path;
    if (!CDib::M_sLastImageMagickErr.empty()) {
      text += "\n\n" + CDib::M_sLastImageMagickErr;
      AskUser(text, "", MB_OK);
    }
    if (block) imagePath = keptPath;
    return false;
  }
  CTextureManager* pool = GetTextureManager();
  const TexInfo info = pool ? pool->GetTextureInfo(imagePath, poolFlags | PoolFlags()) : TexInfo{};
  imageWidth = info.width;
  imageHeight = info.height;
  bytesPerPixel = 4;
  int32_t drawWidth = imageWidth, drawHeight = imageHeight;
  // An expected size replaces the picture's size just for the source size below. imageWidth and
  // imageHeight keep what the pool really holds.
  GetExpectedImageSize(drawWidth, drawHeight);
  // A source width of 0 means that no size has been set yet. The first load fills it in; later
  // loads leave it alone unless updateSize asks for the new size.
  if (sourceWidth == 0) {
    sourceWidth = drawWidth;
    sourceHeight = drawHeight;
  }
  SetProperty("_Path And File", Variant(imagePath));
  SetBoardDirty(true);
  SetHostDirty(true);
  TakePoolSizes(info);
  if (updateSize) {
    sourceWidth = drawWidth;
    sourceHeight = drawHeight;
    ComputeOutputScale();
  }
  // Must come after TakePoolSizes, because SetTextureScale does nothing without a block. The GL
  // side stays, as the second argument is false.
  if (releaseOwnPixels && block) ReleaseResources(true, false);
  fileExists = 1;
  // If other elements share the droplet, its border state has just been copied to this element and
  // must not be switched again for them. A sole user with its border on, and without flagG,
  // applies its own border instead.
  if (SyncAlphaBorderState(true) || !alphaBorderOn || flagG) UpdateMaskUse(false);
  else ApplyAlphaBorder(true, false);
  return true;
}

// Makes the element borrow a picture from the pool; a null name means the current path. On failure
// the element keeps its present picture and path, since nothing is changed before the pool has
// answered.
bool C2DObjectPrimitive::FetchTexture(const std::string* name, int32_t flags) {
  const std::string wanted = name ? *name : imagePath;
  if (finalName) flags |= TEX_RGBA;
  CTextureManager* pool = GetTextureManager();
  if (!pool || wanted.empty()) return false;
  TexData data = pool->RetrieveTexture(wanted, flags);
  if (data.IsEmpty()) return false;
  // The old picture goes back to the pool under its old path, so this has to run before imagePath
  // changes. Reloading the same path, upper or lower case aside, skips the release.
  if (block && !SameNoCase(wanted, imagePath)) ReleaseResources(true, true);
  imagePath = wanted;
  // From here on, block points at pixels the pool owns. An empty ownBlock beside a set block is
  // how other methods recognise borrowed pixels.
  if (data.pixels) {
    ownBlock.reset();
    block = data.pixels;
  }
  poolTextureId = data.textureIdPtr;
  textureInUse = data.GetTextureId();
  const TexInfo info = pool->GetTextureInfo(wanted, flags);
  flip = (info.flags & TEX_FLIPPED) ? 0 : 1;
  if (!nonPowerOfTwo) rectangleTexture = (info.flags & TEX_RECTANGLE) ? 1 : 0;
  return true;
}

// Offers the element's own pixels and texture to the pool. If the pool takes them, the element
// lets go of its block and fetches the picture back as a borrower; if not, it keeps them and
// validates for the context when a refresh is due.
bool C2DObjectPrimitive::HandImageToPool(bool rectangle) {
  int32_t flags = finalName ? TEX_RGBA : 0;
  if (rectangle) {
    rectangleTexture = 1;
    flags |= TEX_RECTANGLE;
  }
  if (imagePath.empty()) imagePath = GetName(true);
  bool taken = false;
  if (CTextureManager* pool = GetTextureManager(); pool && ownBlock) {
    taken = pool->InheritImage(imagePath, ownBlock, flags, ownHostTexture, sourceWidth, sourceHeight, true);
  }
  if (taken) {
    extentS = extentT = 1.0;
    block = nullptr;
    ownBlock.reset();
    FetchTexture(&imagePath, 0);
  } else if (hostNeedsRefresh) {
    ValidateForContext();
  }
  SetProperty("_Path And File", Variant(imagePath));
  return taken;
}

// Keeps the rule that block points into ownBlock whenever the element owns its pixels. The
// previous own pixels are freed here, so pointers into them must not be used afterwards.
void C2DObjectPrimitive::SetPixelBlock(std::unique_ptr<TexPixels> pixels) {
  ownBlock = std::move(pixels);
  block = ownBlock.get();
}

// Copies a w x h picture into the top left corner of a W x H texture block, leaving the remainder
// zero, and sets the extents to the used part. For 300 x 200 in 512 x 256, extentS is 300/512 =
// 0.586 and extentT is 200/256 = 0.781.
bool C2DObjectPrimitive::BuildPixelFrame(const CDib& picture, int32_t w, int32_t h, int32_t W, int32_t H,
                                         double* outScaleX, double* outScaleY, int32_t rowPadding, bool opaque) {
  auto pixels = std::make_unique<TexPixels>();
  imageWidth = w;
  imageHeight = h;
  // Engine pictures are always 32-bit R, G, B, A rows.
  const int32_t in = 4;
  if (sourceWidth == 0) {
    sourceWidth = w;
    sourceHeight = h;
  }
  // Unusable sizes leave an empty block rather than null, and UploadOwnTexture refuses a block
  // without data. imageWidth and imageHeight already hold the requested size at this point.
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0 || picture.Width() < w || picture.Height() < h) {
    SetPixelBlock(std::move(pixels));
    return false;
  }
  try {
    pixels->data.assign(size_t(W) * H * 4, 0);
  } catch (const std::bad_alloc&) {
    // Out of memory drops the previous pixels too, so the new image size is not paired with an old
    // block.
    ownBlock.reset();
    block = nullptr;
    return false;
  }
  pixels->width = W;
  pixels->height = H;
  pixels->channels = 4;
  const uint8_t* src = picture.Pixels();
  // The stride follows the picture's full width, not w, because the picture may be wider than the
  // part copied. Negative padding counts as none.
  const size_t srcStride = size_t(picture.Width()) * in + size_t(rowPadding > 0 ? rowPadding : 0);
  const int32_t rows = std::min(H, h), cols = std::min(W, w);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + size_t(y) * srcStride;
    uint8_t* d = pixels->data.data() + size_t(y) * W * 4;
    for (int32_t x = 0; x < cols; ++x, s += 4, d += 4) {
      // Pictures not under a final name are kept in B, G, R, A order, as their pool key says.
      d[0] = finalName ? s[0] : s[2];
      d[1] = s[1];
      d[2] = finalName ? s[2] : s[0];
      d[3] = opaque ? 255 : s[3];
    }
  }
  bytesPerPixel = 4;
  extentS = double(w) / W;
  extentT = double(h) / H;
  if (outScaleX) *outScaleX = 1.0;
  if (outScaleY) *outScaleY = 1.0;
  SetPixelBlock(std::move(pixels));
  // The picture's border mask travels with its pixels. A picture without one clears the old mask,
  // which belonged to the previous picture.
  if (!alphaFrame) alphaFrame = std::make_unique<CPixelFrame>();
  if (const CPixelFrame* own = picture.GetPixelFrame()) *alphaFrame = *own;
  else alphaFrame->Clear();
  // With flagG set, the border is off. Leaving alphaPending equal to alphaBorderOn marks a border
  // step as still due, which PrepareTexture then carries out.
  if (flagG) {
    storedSwitch = 0;
    alphaPending = 0;
    alphaBorderOn = 0;
  }
  fileExists = 2;
  return true;
}

// The exact form cuts fractions off, while the other rounds up first so that a partly covered last
// pixel still fits: 100.5 gives 100 when exact, and 101 goes into ComputeTextureSize otherwise.
void C2DObjectPrimitive::FitTextureSize(int32_t& outW, int32_t& outH, float& width, float& height, bool exact) {
  if (exact) {
    outW = int32_t(width);
    outH = int32_t(height);
    return;
  }
  ComputeTextureSize(int32_t(std::ceil(width)), int32_t(std::ceil(height)), outW, outH);
}

// A pool record without a texture size stands for a texture as large as the picture, so the
// picture size is used in its place.
void C2DObjectPrimitive::TakePoolSizes(const TexInfo& info) {
  imageWidth = info.width;
  imageHeight = info.height;
  const int32_t tw = info.textureWidth ? info.textureWidth : info.width;
  const int32_t th = info.textureHeight ? info.textureHeight : info.height;
  SetTextureScale(info.imageWidth, info.imageHeight, info.width, info.height, tw, th);
}

// Relates three sizes: the original image (ow, oh), the picture as kept (pw, ph) and the texture
// (tw, th). With ow 4000, pw 2000 and tw 2048, extentS is 2000/2048 = 0.977 and scaleX is
// 4000/2048 = 1.953. If the picture was not reduced, as with 300 and 300, scaleX is 1 and the
// extent is left as it was.
void C2DObjectPrimitive::SetTextureScale(int32_t ow, int32_t oh, int32_t pw, int32_t ph, int32_t tw, int32_t th) {
  if (!block || tw <= 0 || th <= 0) return;
  if (ow > pw) {
    extentS = double(pw) / tw;
    scaleX = double(ow) / tw;
    imageWidth = pw;
    if (ownBlock) block->width = tw;
  } else if (pw > 0) {
    scaleX = double(ow) / pw;
  }
  if (oh > ph) {
    extentT = double(ph) / th;
    scaleY = double(oh) / th;
    imageHeight = ph;
    if (ownBlock) block->height = th;
  } else if (ph > 0) {
    scaleY = double(oh) / ph;
  }
  // Rectangle textures are addressed in texels instead of 0 to 1, so the extents become the
  // block's size in pixels. This must come last, as it replaces the fractions set above.
  if (rectangleTexture) {
    extentS = block->width;
    extentT = block->height;
  }
}

// ---- pictures from outside ----

bool C2DObjectPrimitive::PasteFromClipboard() {
  Clipboard& clipboard = GetClipboard();
  if (!clipboard.IsFormatAvailable(CF_DIB)) return false;
  std::optional<std::vector<uint8_t>> dib = clipboard.GetData(CF_DIB);
  if (!dib) return false;
  return SetImageFromDib(*dib);
}

// Reads a packed DIB (header, optional palette, rows) into R, G, B, A and gives it to the pool
// under the element's name. Accepted are uncompressed pictures of 8, 24 or 32 bits; the checks run
// before the current picture is released, so a refused DIB leaves it in place.
bool C2DObjectPrimitive::SetImageFromDib(const std::vector<uint8_t>& packed) {
  if (packed.size() < 40) return false;
  const uint8_t* p = packed.data();
  const uint32_t headerSize = ReadU32(p);
  const int32_t width = int32_t(ReadU32(p + 4));
  const int32_t rawHeight = int32_t(ReadU32(p + 8));
  const int bits = p[14] | p[15] << 8;
  const uint32_t compression = ReadU32(p + 16);
  const uint32_t coloursUsed = ReadU32(p + 32);
  // Headers longer than 40 bytes are accepted, because the palette and rows are located from
  // headerSize and not from a fixed 40.
  if (headerSize < 40 || headerSize > packed.size() || width <= 0 || rawHeight == 0 || compression != 0) return false;
  if (bits != 8 && bits != 24 && bits != 32) return false;
  // In a DIB a positive height means that the bottom row is stored first, and a negative one that
  // the top row is.
  const bool bottomUp = rawHeight > 0;
  const int32_t height = bottomUp ? rawHeight : -rawHeight;
  if (width > CDib::kMaxSide || height > CDib::kMaxSide) return false;
  // For 8-bit pictures a colour count of 0 stands for the full 256 entries.
  const size_t paletteEntries = bits == 8 ? (coloursUsed ? coloursUsed : 256) : 0;
  // DIB rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3) & ~3 gives
  // 16.
  const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);
  // The check that follows subtracts this offset from the buffer size instead of adding it to the
  // size of the rows. The comparison against packed.size() must therefore come first, or the
  // subtraction would wrap.
  const size_t offset = headerSize + paletteEntries * 4;
  // Sizes come from the clipboard's bytes: the rows must be there before anything is read.
  if (paletteEntries > 256 || offset > packed.size() || stride * size_t(height) > packed.size() - offset) return false;
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = p + offset + stride * size_t(bottomUp ? height - 1 - y : y);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* d = &rgba[(size_t(y) * width + x) * 4];
      const uint8_t* s = bits == 8 ? p + headerSize + size_t(row[x]) * 4 : row + size_t(x) * (bits / 8);
      // A pixel may name a colour beyond a shortened palette; it then takes entry 0, so that
      // nothing past the palette is read as a colour.
      if (bits == 8 && row[x] >= paletteEntries) s = p + headerSize;
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      // The fourth byte of 32-bit pixels is ignored and the paste is opaque.
      d[3] = 255;
    }
  }
  CDib picture;
  if (!picture.CreateDibFromPixels(width, height, rgba.data(), 32, nullptr, CDib::pfRgb)) return false;
  const int32_t w = std::min(width, kMaxPasteSide), h = std::min(height, kMaxPasteSide);
  if ((w != width || h != height) && !picture.StretchDib(w, h)) return false;
  int32_t tw = 0, th = 0;
  float fw = float(w), fh = float(h);
  FitTextureSize(tw, th, fw, fh, false);
  // Set before BuildPixelFrame, which picks the byte order from it: 0 makes it store B, G, R, A,
  // matching the pool flags passed below.
  finalName = 0;
  ReleaseResources(true, true);
  scaleX = scaleY = 1.0;
  imagePath = GetName(true);
  if (!BuildPixelFrame(picture, w, h, tw, th, &scaleX, &scaleY, 0, true)) return false;
  // Without a pool, or if the pool declines, the element keeps its own block, and PrepareTexture
  // can upload from that.
  if (CTextureManager* pool = GetTextureManager()) {
    if (pool->InheritImage(imagePath, ownBlock, finalName ? TEX_RGBA : 0, ownHostTexture, sourceWidth, sourceHeight,
                           true)) {
      extentS = extentT = scaleX = scaleY = 1.0;
      block = nullptr;
      ownBlock.reset();
    }
  }
  SetProperty("_Path And File", Variant(imagePath));
  return true;
}

// Registers caller-supplied pixels in the pool under a generated name and then borrows them back.
// The name comes from the node if there is one, then from m_imageName, and lastly from the
// buffer's address and size.
bool C2DObjectPrimitive::SetImagePixels(const uint32_t* pixels, int32_t w, int32_t h, bool updateSize) {
  if (!pixels || w <= 0 || h <= 0) return false;
  // The release looks the old picture up by imagePath, so it must happen before the new name is
  // assigned.
  if (block) ReleaseResources(true, true);
  if (node) {
    std::string unique;
    node->GetUniqueName(unique, false);
    imagePath = unique;
  } else if (!m_imageName.empty()) {
    imagePath = m_imageName;
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%p%dx%d", static_cast<const void*>(pixels), w, h);
    imagePath = text;
  }
  SetProperty("_Path And File", Variant(imagePath));
  finalName = 0;
  CDib picture;
  if (!picture.CreateDibFromPixels(w, h, pixels, 32, nullptr, 0)) return false;
  CTextureManager* pool = GetTextureManager();
  if (!pool) return false;
  TexData data = pool->RetrieveTexture(imagePath, 0, &picture);
  if (data.IsEmpty()) return false;
  // The block is borrowed from the pool, and it has to be set before TakePoolSizes, which skips
  // the scales when there is none.
  block = data.pixels;
  poolTextureId = data.textureIdPtr;
  textureInUse = data.GetTextureId();
  const TexInfo info = pool->GetTextureInfo(imagePath, 0);
  imageWidth = info.width;
  imageHeight = info.height;
  bytesPerPixel = 4;
  if (sourceWidth == 0) {
    sourceWidth = imageWidth;
    sourceHeight = imageHeight;
  }
  SetBoardDirty(true);
  SetHostDirty(true);
  TakePoolSizes(info);
  if (updateSize) {
    sourceWidth = imageWidth;
    sourceHeight = imageHeight;
    ComputeOutputScale();
  }
  return true;
}

// Unlike SetImagePixels, this keeps the pixels in the element and uploads them as its own texture,
// in R, G, B, A order because finalName is 1. Bad input throws, and by then the former picture has
// already been released.
void C2DObjectPrimitive::SetImageFromServerPixels(const uint32_t* pixels, int32_t w, int32_t h) {
  if (block) ReleaseResources(true, true);
  int32_t tw = 0, th = 0;
  ComputeTextureSize(w, h, tw, th);
  bytesPerPixel = 4;
  finalName = 1;
  CDib picture;
  if (!pixels || w <= 0 || h <= 0 || !picture.CreateDibFromPixels(w, h, pixels, 32, nullptr, 0))
    throw std::runtime_error("Tavisk error: CreateDibFromPixels");
  BuildPixelFrame(picture, w, h, tw, th, &scaleX, &scaleY, 0, false);
  PrepareTexture(false);
  SetTextureScale(w, h, w, h, tw, th);
}

// For id 13 the element takes ownership of the CDib and deletes it whether or not the load
// succeeds; the caller must not use it afterwards. With another id the object is left to the
// caller.
bool C2DObjectPrimitive::SetObjectValue(int32_t id, int32_t, void* value) {
  auto* picture = static_cast<CDib*>(value);
  if (id != 13 || !picture) return false;
  bool ok = false;
  try {
    SetPixelAspect(1.0);
    embedImageData = 0;
    finalName = 1;
    float w = float(std::abs(picture->Width())), h = float(std::abs(picture->Height()));
    int32_t tw = 0, th = 0;
    FitTextureSize(tw, th, w, h, false);
    // Zeroing the source size makes BuildPixelFrame adopt the size of the new picture; otherwise
    // the old one would stay.
    sourceWidth = sourceHeight = 0;
    ok = BuildPixelFrame(*picture, int32_t(std::ceil(w)), int32_t(std::ceil(h)), tw, th, nullptr, nullptr, 0, false);
    if (ok) {
      PrepareTexture(false);
      ComputeOutputScale();
      if (imageEffect) imageEffect->Attach(this);
      if (CTextureManager* pool = GetTextureManager()) pool->NoteImageFound(imagePath, true);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  picture->Destroy();
  delete picture;
  flip = 0;
  return ok;
}

// Takes over the other element's picture and settings. Pixels are copied deeply, even those
// borrowed from the pool, and the copy is then offered to the pool under the same path. A source
// without pixels is shared by fetching its path instead.
void C2DObjectPrimitive::CopyFrom(const C2DObjectPrimitive& other) {
  bytesPerPixel = other.bytesPerPixel;
  imageWidth = other.imageWidth;
  imageHeight = other.imageHeight;
  finalName = other.finalName;
  extentS = other.extentS;
  extentT = other.extentT;
  drawMode = other.drawMode;
  sourceWidth = other.sourceWidth ? other.sourceWidth : other.imageWidth;
  sourceHeight = other.sourceHeight ? other.sourceHeight : other.imageHeight;
  SetPixelAspect(const_cast<C2DObjectPrimitive&>(other).GetPixelAspect());
  // Runs while imagePath still names this element's former picture, since the pool is told by path
  // what to release.
  ReleaseResources(true, true);
  if (other.block) {
    try {
      SetPixelBlock(std::make_unique<TexPixels>(*other.block));
    } catch (const std::bad_alloc&) {
      // Running out of memory leaves the copy without pixels but with its settings and path.
      ownBlock.reset();
      block = nullptr;
    }
  }
  if (other.scaledCopy) {
    try {
      scaledCopy = std::make_unique<TexPixels>(*other.scaledCopy);
    } catch (const std::bad_alloc&) {
      scaledCopy.reset();
    }
  }
  imagePath = other.imagePath;
  m_imageName = other.m_imageName;
  flagG = other.flagG;
  alphaTest = other.alphaTest;
  softMask = other.softMask;
  storedSwitch = other.storedSwitch;
  nonPowerOfTwo = other.nonPowerOfTwo;
  colourAnimated = other.colourAnimated;
  alphaPending = classFlag ? 0 : 1;
  // The pool gets pool flags (the final name), never the render switches.
  if (CTextureManager* pool = GetTextureManager(); pool && ownBlock && !imagePath.empty()) {
    if (pool->InheritImage(imagePath, ownBlock, PoolFlags(), ownHostTexture, sourceWidth, sourceHeight, true)) {
      block = nullptr;
      ownBlock.reset();
      FetchTexture(&imagePath, 0);
    }
  } else if (pool && !other.block && !imagePath.empty()) {
    FetchTexture(&imagePath, 0);
  }
  scaleX = other.scaleX;
  scaleY = other.scaleY;
  storedWord = other.storedWord;
}

// Reloads the pool's information for both colour orders of the path and returns the answer for the
// R, G, B, A one.
bool C2DObjectPrimitive::RefreshTexture() {
  CTextureManager* pool = GetTextureManager();
  if (!pool) return false;
  const bool final = pool->LoadImageInfo(imagePath, TEX_RGBA);
  pool->LoadImageInfo(imagePath, 0);
  // The pool refills the record the element borrows, and the file may have come back at another size:
  // the image size must stay within the record, which the writers and readers of its rows rely on.
  const TexInfo info = pool->GetTextureInfo(imagePath, PoolFlags());
  // Pixels the element owns did not come from the refilled record, so their sizes stay as they
  // are.
  if (block && !ownBlock && info.width > 0 && info.height > 0) {
    TakePoolSizes(info);
    SetBoardDirty(true);
    SetHostDirty(true);
  }
  return final;
}

// ---- the element's own texture ----

GLenum C2DObjectPrimitive::TextureTarget() const {
  if (nonPowerOfTwo) return GL_TEXTURE_2D;
  return rectangleTexture ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
}

bool C2DObjectPrimitive::IsBoardDevice() const { return IsBoardDrawing(); }
bool C2DObjectPrimitive::IsOffscreenDevice() const { return IsOffscreenDrawing(); }

// Uploads from the first source present: the compressed picture, then the pixel block. With
// neither, it succeeds if the pool knows a size for the path. A nonzero loadOption reports success
// without uploading.
bool C2DObjectPrimitive::PrepareTexture(bool alreadyBound) {
  ViewContextScope scope(this, !HasCurrentContext());
  if (loadOption) return true;
  // In the settled state alphaPending is the opposite of alphaBorderOn. Equal values mean that a
  // border step is outstanding; it is done before the upload, and the flag is flipped to settle
  // it.
  if (bool(alphaBorderOn) == bool(alphaPending)) {
    ApplyAlphaBorder(true, false);
    alphaPending = !alphaPending;
  }
  bool ok = false;
  if (compressedPicture) {
    if (!alreadyBound && !CreateOwnTexture()) return false;
    ok = compressedPicture->UploadLevels(0, rectangleTexture && !nonPowerOfTwo ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D);
    if (!alreadyBound) ElementDevice()->Disable(TextureTarget(), nullptr);
  } else if (block) {
    ok = UploadOwnTexture(alreadyBound);
  } else {
    CTextureManager* pool = GetTextureManager();
    ok = pool && pool->GetTextureInfo(imagePath, 0).width > 0;
  }
  // Pictures directly below a flipbook node give up their pixels in memory once the upload was
  // tried, while the element's own GL texture stays.
  if (node && node->GetParent() && node->GetParent()->GetPrimitive() &&
      node->GetParent()->GetPrimitive()->GetTypeId() == TypeFlipbook)
    ReleaseResources(true, false);
  return ok;
}

// Leaves the new texture bound and its target enabled on success, so the caller uploads into it
// and then disables the target.
bool C2DObjectPrimitive::CreateOwnTexture() {
  CGL* gl = ElementDevice();
  const GLenum target = TextureTarget();
  gl->Enable(target, nullptr);
  GLuint name = 0;
  gl->GenTextures(1, &name);
  if (!name) return false;
  ownHostTexture = name;
  textureInUse = name;
  // A null pool id marks the texture as the element's own, so ReleaseResources deletes it rather
  // than returning it to the pool.
  poolTextureId = nullptr;
  gl->BindTexture(target, name);
  gl->GetError();
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Rectangle textures do not support GL_REPEAT, hence the clamp.
  const GLint wrap = rectangleTexture ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  gl->TexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  gl->TexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
  gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl->TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return true;
}

// Uploads the block, reduced if the device cannot take its size. The board keeps the reduced
// picture as its new block; the host keeps the full block and caches the reduced one in scaledCopy
// for the next upload.
bool C2DObjectPrimitive::UploadOwnTexture(bool alreadyBound) {
  if (!block || block->data.empty()) return false;
  CGL* gl = ElementDevice();
  const bool board = IsBoardDevice();
  if (bytesPerPixel == 3 && board) {
    // The board takes no 24-bit textures: widen the picture to four bytes with an opaque alpha.
    auto wide = std::make_unique<TexPixels>();
    wide->width = block->width;
    wide->height = block->height;
    wide->channels = 4;
    wide->data.resize(size_t(block->width) * block->height * 4);
    // The second condition stops at the end of the data if the block holds fewer pixels than its
    // size says; the remaining pixels stay zero.
    for (size_t i = 0; i < size_t(block->width) * block->height && i * 3 + 2 < block->data.size(); ++i) {
      std::memcpy(&wide->data[i * 4], &block->data[i * 3], 3);
      wide->data[i * 4 + 3] = 255;
    }
    SetPixelBlock(std::move(wide));
    bytesPerPixel = 4;
  }
  GLenum format;
  if (bytesPerPixel == 3) format = finalName ? GL_RGB : GL_BGR;
  else if (bytesPerPixel == 4) format = finalName ? GL_RGBA : GL_BGRA;
  else return false;
  if (!alreadyBound && !CreateOwnTexture()) return false;
  int32_t d = block->width, e = block->height;
  if (!alreadyBound) {
    float fw = float(imageWidth), fh = float(imageHeight);
    FitTextureSize(d, e, fw, fh, false);
  }
  // A plain component count, 3 or 4, is a valid internal format in legacy OpenGL. It is replaced
  // when compression is wanted and the host device supports it.
  GLint internal = bytesPerPixel;
  if (compressImageData && !board && gl->HasExtension("GL_ARB_texture_compression"))
    internal = bytesPerPixel == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
  GLint maxSize = 0;
  gl->GetIntegerv(rectangleTexture ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maxSize);
  // A device that answers 0 gives no usable limit, so the smallest limit seen so far is used,
  // which starts at 1024.
  if (maxSize == 0) {
    maxSize = g_smallestMaxTexture.load();
  } else if (!board) {
    int32_t seen = g_smallestMaxTexture.load();
    // Upload threads may race here. A failed exchange reloads seen, and the loop ends once the
    // stored value is no larger than this device's limit, so the shared value can only go down.
    while (maxSize < seen && !g_smallestMaxTexture.compare_exchange_weak(seen, maxSize)) {
    }
  }
  const int32_t smallest = std::max(1, g_smallestMaxTexture.load());
  // Both sides are divided alike to keep the proportions. For 8192 x 4096 with a limit of 2048 and
  // a smallest of 1024, the host divides by 8 and gets 1024 x 512, while the board halves twice
  // and gets 2048 x 1024.
  while (d > maxSize || e > maxSize) {
    // Each step at least halves, so a quotient of 1 cannot stall the loop.
    const int32_t factor = board ? 2 : std::max(2, std::max(d, e) / smallest);
    d /= factor;
    e /= factor;
  }
  const GLenum target = TextureTarget();
  if (d != block->width || e != block->height) {
    gl->ClearErrorStack(10);
    std::unique_ptr<TexPixels> scaled;
    // A reduced copy of the same size from an earlier upload is reused, which saves the scaling.
    // ReleaseResources clears it along with the pixels it was made from.
    if (!(scaledCopy && scaledCopy->width == d && scaledCopy->height == e)) {
      scaled = std::make_unique<TexPixels>();
      scaled->width = d;
      scaled->height = e;
      scaled->channels = bytesPerPixel;
      try {
        scaled->data.resize(size_t(d) * e * bytesPerPixel);
      } catch (const std::bad_alloc&) {
        // The texture name has no image yet, so it is deleted and cleared before giving up.
        gl->DeleteTextures(1, &ownHostTexture);
        ownHostTexture = 0;
        return false;
      }
      gl->ScaleImage(format, block->width, block->height, GL_UNSIGNED_BYTE, block->data.data(), d, e,
                     GL_UNSIGNED_BYTE, scaled->data.data());
    }
    const TexPixels& use = scaled ? *scaled : *scaledCopy;
    gl->TexImage2D(GL_TEXTURE_2D, 0, internal, d, e, 0, format, GL_UNSIGNED_BYTE, use.data.data());
    if (scaled) {
      if (board) {
        extentS = double(block->width) / d;
        extentT = double(block->height) / e;
        SetPixelBlock(std::move(scaled));
      } else {
        scaledCopy = std::move(scaled);
      }
    }
    if (!alreadyBound) gl->Disable(target, nullptr);
  } else if (!alreadyBound) {
    gl->ClearErrorStack(10);
    // Rectangle textures cannot have mipmaps, so they get a single level.
    if (target == GL_TEXTURE_RECTANGLE) {
      gl->TexImage2D(target, 0, internal, block->width, block->height, 0, format, GL_UNSIGNED_BYTE, block->data.data());
    } else {
      gl->Build2DMipmaps(GL_TEXTURE_2D, internal, block->width, block->height, format, GL_UNSIGNED_BYTE,
                         block->data.data());
    }
    if (gl->GetError() != GL_NO_ERROR) return false;
    gl->Disable(target, nullptr);
  }
  const int32_t* vp = board ? boardViewport : hostViewport;
  bool& dirty = board ? boardNeedsRefresh : hostNeedsRefresh;
  // The quad is drawn only once a viewport with a width and height is known. Until then the
  // refresh flag stays set, so a later call can still do it.
  if (vp[2] && vp[3] && dirty) {
    DrawQuad(board, true, nullptr);
    dirty = false;
  }
  return true;
}

// ---- the alpha border ----

TextureDroplet* C2DObjectPrimitive::FindOwnDroplet() const {
  CTextureManager* pool = GetTextureManager();
  return pool && !imagePath.empty() ? pool->FindDroplet(imagePath, PoolFlags()) : nullptr;
}

// Brings the element in line with the pool's droplet, whose TEX_ALPHA_BORDER flag decides. The
// border mask moves to the droplet if it has none, and a differing own mask is dropped. With
// onlyWhenShared a sole user gets false and keeps its own switches, although its mask may already
// have moved.
bool C2DObjectPrimitive::SyncAlphaBorderState(bool onlyWhenShared) {
  TextureDroplet* d = FindOwnDroplet();
  if (!d) return false;
  if (!d->pixelFrame && alphaFrame && alphaFrame->HasPixels()) {
    d->SetPixelFrame(std::move(alphaFrame));
  } else if (d->pixelFrame && d->pixelFrame != alphaFrame.get()) {
    alphaFrame.reset();
  }
  if (onlyWhenShared && d->refCount.load() <= 1) return false;
  alphaBorderOn = (d->flags & TEX_ALPHA_BORDER) ? 1 : 0;
  alphaBorderOff = !alphaBorderOn;
  alphaPending = !alphaBorderOn;
  return true;
}

// With onlySole the border is changed just when no other element uses the droplet, working from
// this element's mask. Otherwise the droplet's own mask is used and the change shows in every
// element sharing it. The result is true once the change has also been uploaded.
bool C2DObjectPrimitive::ApplyAlphaBorder(bool flipBorder, bool onlySole) {
  TextureDroplet* d = FindOwnDroplet();
  if (!d) return false;
  if (onlySole && d->refCount.load() > 1) return false;
  if (!d->ApplyAlphaBorder(flipBorder, onlySole ? alphaFrame.get() : nullptr)) return false;
  if (!onlySole && alphaFrame && d->pixelFrame && d->pixelFrame != alphaFrame.get()) alphaFrame.reset();
  return d->UploadAlphaBorder();
}

// The counterpart of SyncAlphaBorderState: here the element's switch is written into the droplet's
// flag. A mask of the wrong size is logged when asked for, but still handed over.
bool C2DObjectPrimitive::ShareAlphaBorder(bool reportSize) {
  TextureDroplet* d = FindOwnDroplet();
  if (!d) return false;
  if (!d->pixelFrame && alphaFrame && alphaFrame->HasPixels()) {
    if (reportSize && (alphaFrame->Width() != d->width || alphaFrame->Height() != d->height) &&
        ImageElementHost().TextureLogging())
      SceneLog("Textures", "ALPHA BORDER wrong size (%d x %d) for %s (%d x %d)", alphaFrame->Width(),
               alphaFrame->Height(), m_imageName.c_str(), d->width, d->height);
    d->SetPixelFrame(std::move(alphaFrame));
  } else if (d->pixelFrame && d->pixelFrame != alphaFrame.get()) {
    alphaFrame.reset();
  }
  if (alphaBorderOn) d->flags |= TEX_ALPHA_BORDER;
  else d->flags &= ~TEX_ALPHA_BORDER;
  return true;
}

// Keeps the droplet's borderUsers count in step with flagG. With toggled set, flagG must already
// hold its new value, since that decides between adding and subtracting.
void C2DObjectPrimitive::UpdateMaskUse(bool toggled) {
  TextureDroplet* d = FindOwnDroplet();
  if (!d) return;
  if (toggled) {
    // An element that has just turned flagG on cannot keep a visible border, so the border is
    // taken off first. Setting both flags to 0 marks the step as due, and the flip afterwards
    // settles it at 1.
    if ((d->flags & TEX_ALPHA_BORDER) && flagG) {
      alphaBorderOn = 0;
      alphaBorderOff = 1;
      alphaPending = 0;
      ApplyAlphaBorder(true, false);
      alphaPending = !alphaPending;
    }
    if (flagG) d->borderUsers.fetch_add(1);
    else d->borderUsers.fetch_sub(1);
    return;
  }
  // On a shared droplet that already has a border, the border wins and flagG is cleared. A sole
  // user with flagG set is counted instead.
  if (d->refCount.load() > 1) {
    if (d->flags & TEX_ALPHA_BORDER) flagG = false;
  } else if (flagG) {
    d->borderUsers.fetch_add(1);
  }
}

// Switches first and applies second, because the pending state has to match the new switch while
// the step runs. If the border cannot be applied, the on and off switches go back to their former
// values. Does nothing while flagG is set.
void C2DObjectPrimitive::ToggleAlphaBorder() {
  if (flagG) return;
  alphaBorderOff = !alphaBorderOff;
  alphaBorderOn = !alphaBorderOff;
  alphaPending = alphaBorderOn;
  if (ApplyAlphaBorder(true, false)) {
    alphaPending = !alphaPending;
    return;
  }
  alphaBorderOff = !alphaBorderOff;
  alphaBorderOn = !alphaBorderOff;
  alphaPending = alphaBorderOn;
}

// ---- release and refresh ----

void C2DObjectPrimitive::ReleaseResources(bool freePixels, bool deleteGL) {
  if (textureInUse && poolTextureId) {
    if (CTextureManager* pool = GetTextureManager())
      pool->ReleaseTexture(imagePath, PoolFlags() | (nonPowerOfTwo ? TEX_KEEP_SIZE : 0),
                           freePixels && !deleteGL && !m_destroying, flagG);
    poolTextureId = nullptr;
    // Borrowed pixels belong to the pool, which may free them after the release, so the pointer
    // must not outlive it.
    if (!ownBlock) block = nullptr;
  }
  if (freePixels) {
    ownBlock.reset();
    block = nullptr;
    scaledCopy.reset();
    previewBuffer.clear();
    compressedPicture.reset();
  }
  if (deleteGL) {
    CGL* host = render::InstalledDevices().window;  // asked without changing the selection
    // A context is requested only if there is a texture or list to delete and the host has none
    // current.
    const bool needContext = (ownHostTexture || hostList) && host && !host->GetCurrentContext();
    ViewContextScope scope(this, needContext);
    if (CGL* gl = ElementDevice(); gl && gl->GetCurrentContext()) {
      if (ownHostTexture && gl->IsTexture(ownHostTexture)) gl->DeleteTextures(1, &ownHostTexture);
      if (hostList && gl->IsList(GLuint(hostList))) gl->DeleteLists(GLuint(hostList), 1);
    }
    ownHostTexture = ownBoardTexture = 0;
    textureInUse = 0;
    poolTextureId = nullptr;
    hostList = boardList = 0;
    // The display lists are gone, so both devices must record the element again before drawing it.
    boardNeedsRefresh = hostNeedsRefresh = true;
  }
  // This is the condition OpenImage relies on: an effect that is disabled, or lent, stays attached
  // through a release.
  if (imageEffect && imageEffect->IsEnabled() && !effectLent) DropImageEffect();
}

// Fetches the picture again from the path property, unless the effect makes the image or its data
// is embedded. The result does not tell whether the fetch worked; it is true when the effect must
// be rebuilt.
bool C2DObjectPrimitive::RefreshTextures() {
  int32_t kindAnswer = 0;
  const bool effectImage = imageEffect && GetIntValue(14, 0, &kindAnswer) && kindAnswer == 3;
  if (!effectImage && !embedImageData) {
    const std::string path = GetPathProperty();
    int32_t flags = (textureInUse && SameNoCase(path, imagePath)) ? TEX_UNCOUNTED : 0;
    if (finalName) flags |= TEX_RGBA;
    if (nonPowerOfTwo) flags |= TEX_KEEP_SIZE;
    if (!poolSwitchA) flags |= TEX_NO_MIPMAP;
    // If the path in the property cannot be loaded, the picture last in use is fetched again.
    if (!FetchTexture(&path, flags)) FetchTexture(&imagePath, flags);
  }
  return imageEffect && imageEffect->MustRebuild();
}

// Writes the picture as an uncompressed 24-bit DIB, dropping alpha. A compressed picture without
// pixels is decompressed first; if that fails, the clipboard keeps its content.
void C2DObjectPrimitive::CopyImageToClipboard() {
  if (!block && compressedPicture && !TakeDecompressedPixels(compressedPicture.get())) return;
  if (!block) return;
  // The block may be larger than the picture because of texture padding, or smaller than the
  // stated size. The minimum leaves out the padding and keeps reads within the block's rows.
  const int32_t width = std::min(imageWidth, block->width), height = std::min(imageHeight, block->height);
  if (width <= 0 || height <= 0) return;
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> dib(40 + stride * size_t(height), 0);
  uint8_t* h = dib.data();
  PutU32(h, 40);
  PutU32(h + 4, uint32_t(width));
  // A positive height declares the rows bottom first, which is why row y is written at height - 1
  // - y below.
  PutU32(h + 8, uint32_t(height));
  PutU16(h + 12, 1);
  PutU16(h + 14, 24);
  PutU32(h + 16, 0);
  PutU32(h + 20, uint32_t(stride * size_t(height)));
  // The resolution is given in pixels per metre; 3780 is about 96 pixels per inch.
  PutU32(h + 24, 3780);
  PutU32(h + 28, 3780);
  const int32_t channels = block->channels > 0 ? block->channels : bytesPerPixel;
  for (int32_t y = 0; y < height; ++y) {
    // Source rows are block->width apart, not width, so the padding on the right is skipped.
    const uint8_t* src = block->data.data() + size_t(y) * block->width * channels;
    uint8_t* dst = h + 40 + stride * size_t(height - 1 - y);
    for (int32_t x = 0; x < width; ++x, src += channels, dst += 3) {
      // The DIB holds B, G, R; the block holds R, G, B under a final name, else B, G, R.
      dst[0] = finalName ? src[2] : src[0];
      dst[1] = src[1];
      dst[2] = finalName ? src[0] : src[2];
    }
  }
  Clipboard& clipboard = GetClipboard();
  // Emptied only after the DIB is complete, so formats from the earlier content do not remain
  // beside the new picture.
  clipboard.Empty();
  clipboard.SetData(CF_DIB, std::move(dib));
}

}  // namespace kesto
