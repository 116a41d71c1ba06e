// The 2D image element's records: the message-file record (every version up to 22, with the inline and
// DXT-compressed pixels of versions up to 20) and the stream record of images embedded in text.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/DDSTexture.h"
#include "elements/ImageElementHost.h"
#include "elements/RecordReplay.h"
#include "outside/velmar2dcg/PixelFrame.h"
#include "platform/Prompt.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// Neither helper returns, so the checks that call them need no else branch. badFormat marks sizes
// and counts that cannot be right; badSchema marks record forms or pixels that cannot be read.
[[noreturn]] void BadSchema(const char* what) { throw ArchiveException(ArchiveException::badSchema, what); }
[[noreturn]] void BadFormat(const char* what) { throw ArchiveException(ArchiveException::badFormat, what); }

enum class Compressed { notDds, failed, ok };

// The largest side of a picture a record may claim. Blocks are the sides rounded up to powers of two (at
// least 32), so with both sides bounded a block stays within a few times the pixels the record holds.
constexpr int32_t kMaxImageSide = 32768;

// A side of 0 is accepted: a record may describe a picture without pixels, and the code after this
// check has to cope with that.
bool SideInRange(int32_t side) { return side >= 0 && side <= kMaxImageSide; }

// Bilinear scaling of 8-bit rows, for old records whose pictures exceed the largest own texture.
std::vector<uint8_t> ScaleRows(const std::vector<uint8_t>& in, int w, int h, int bpp, int W, int H) {
  // Rows of the result are packed without padding, W * bpp bytes each. The first factor is widened
  // to size_t so that the product is not computed in int.
  std::vector<uint8_t> out(size_t(W) * H * bpp);
  for (int y = 0; y < H; ++y) {
    // Corners map to corners: the first and last output rows land exactly on the first and last
    // input rows. With h = 4 and H = 3, row 1 gives fy = 1 * 3 / 2 = 1.5, an even mix of input
    // rows 1 and 2. A single output row takes row 0, which also avoids dividing by zero.
    const double fy = H > 1 ? double(y) * (h - 1) / (H - 1) : 0;
    // The last output row gives y0 = h - 1, so y0 + 1 would lie outside the picture without the
    // clamp.
    const int y0 = int(fy), y1 = std::min(h - 1, y0 + 1);
    const double ty = fy - y0;
    for (int x = 0; x < W; ++x) {
      const double fx = W > 1 ? double(x) * (w - 1) / (W - 1) : 0;
      const int x0 = int(fx), x1 = std::min(w - 1, x0 + 1);
      const double tx = fx - x0;
      for (int c = 0; c < bpp; ++c) {
        auto at = [&](int xx, int yy) { return double(in[(size_t(yy) * w + xx) * bpp + c]); };
        const double v = (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
        // The four weights add up to 1, so v stays within 0..255 and the cast cannot wrap.
        out[(size_t(y) * W + x) * bpp + c] = uint8_t(std::lround(v));
      }
    }
  }
  return out;
}

// The Put helpers copy the value's bytes as they lie in memory, so the stream carries the byte
// order of the machine that wrote it.
void PutInt(ArchiveStream& s, int32_t v) { s.Write(&v, 4); }
void PutDouble(ArchiveStream& s, double v) { s.Write(&v, 8); }
// Called before a read or an allocation whose size comes from the stream, so that a false count
// ends in an exception and not in a huge buffer.
void Need(ArchiveStream& s, uint64_t n) {
  if (s.Remaining() < n) BadFormat("embedded image cut short");
}
int32_t GetInt(ArchiveStream& s) {
  int32_t v = 0;
  Need(s, 4);
  s.Read(&v, 4);
  return v;
}
double GetDouble(ArchiveStream& s) {
  double v = 0;
  Need(s, 8);
  s.Read(&v, 8);
  return v;
}
void PutText(ArchiveStream& s, const std::string& t) {
  // A text is its byte count and then the bytes, without a terminator: "ab" takes 4 + 2 = 6 bytes.
  PutInt(s, int32_t(t.size()));
  s.Write(t.data(), t.size());
}
std::string GetText(ArchiveStream& s) {
  const int32_t n = GetInt(s);
  if (n < 0) BadFormat("embedded image text of a negative length");
  // The count is tested against the remaining bytes before the string is made. An empty text
  // passes and consumes nothing further.
  Need(s, uint64_t(n));
  std::string t(size_t(n), '\0');
  s.Read(t.data(), t.size());
  return t;
}

}  // namespace

// The all-opaque border mask older records imply: w x h - (w - 4)(h - 4) bytes (no inner area below 5).
int32_t LegacyAlphaBorderBytes(int32_t w, int32_t h) {
  // The border is two pixels wide on each side. A 10 x 8 picture gives 80 - 6 * 4 = 56 bytes; a 4
  // x 8 one has no inner area and gives all 32. The products are taken in 64 bits and narrowed
  // only after the subtraction.
  const int64_t inner = (w < 5 || h < 5) ? 0 : int64_t(w - 4) * (h - 4);
  return int32_t(int64_t(w) * h - inner);
}

// The base class part comes first in both directions; swapping the order on one side would shift
// every field after it.
void C2DObjectPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) WriteRecord(ar);
  else ReadRecord(ar);
}

// The fields must keep the order in which ReadRecord and ReadRecordTail take them for
// kRecordVersion. That version has to lie above 20, because imagePath follows the flags directly
// here, while the reader expects inline pixels up to 20 and extra words in versions 10 to 19.
void C2DObjectPrimitive::WriteRecord(Archive& ar) {
  SyncAlphaBorderState(false);
  // The reader unpacks the same three bits: embedded pixels with the border switched off give 1 +
  // 4 = 5.
  int32_t flags = (embedImageData ? 1 : 0) | (compressImageData ? 2 : 0) | (alphaBorderOff ? 4 : 0);
  ar << LONG(kRecordVersion) << LONG(bytesPerPixel) << LONG(imageWidth) << LONG(imageHeight)
     << LONG(finalName ? 1 : 0) << extentS << extentT << LONG(drawMode) << LONG(flags);
  ar << imagePath;
  SetProperty("_Path And File", Variant(imagePath));
  ar << scaleX << scaleY;
  ar << m_imageName << LONG(sourceWidth) << LONG(sourceHeight);
  ar << dbDataSource << dbTable << dbField << LONG(dbRecordNumber) << LONG(dbSettings);
  ar << GetPixelAspect();
  // The type id tells the reader which effect to create before it reads the effect's own fields;
  // -1 stands for no effect, with nothing after it.
  if (imageEffect) {
    ar << LONG(imageEffect->GetTypeId());
    imageEffect->Serialize(ar);
  } else {
    ar << LONG(-1);
  }
  if (embedImageData) {
    TextureDroplet* d = FindOwnDroplet();
    // Exactly one frame is written whenever embedImageData is set, because the reader then reads
    // one without asking. Preference goes to the element's own frame with pixels, then the
    // droplet's frame, then an own frame without pixels, and last a fresh empty one.
    if (alphaFrame && alphaFrame->HasPixels()) alphaFrame->Serialize(ar);
    else if (d && d->pixelFrame) d->pixelFrame->Serialize(ar);
    else if (alphaFrame) alphaFrame->Serialize(ar);
    else CPixelFrame().Serialize(ar);
  }
  // Each switch keeps a fixed bit that ReadRecordTail tests again: alphaTest with nonPowerOfTwo
  // gives 4 + 16 = 20. A new switch needs a new bit, since older records rely on the present ones.
  const int32_t switches = (flagG ? 1 : 0) | (storedSwitch ? 2 : 0) | (alphaTest ? 4 : 0) | (softMask ? 8 : 0) |
                           (nonPowerOfTwo ? 16 : 0) | (colourAnimated ? 32 : 0);
  ar << LONG(alphaBorderOn) << LONG(switches) << red << green << blue;
}

// Reads the raw rows into the block that the caller has already set, or shrinks them into a new
// block when they do not fit. A false result comes before any byte is consumed.
bool C2DObjectPrimitive::ReadInlinePixels(RecordReplay& in) {
  if (!block || imageWidth < 0 || imageHeight < 0) return false;
  const size_t r = size_t(bytesPerPixel) * imageWidth;
  if (in.Remaining() < r * size_t(imageHeight)) return false;
  int32_t W = 0, H = 0;
  float fw = float(imageWidth), fh = float(imageHeight);
  FitTextureSize(W, H, fw, fh, false);
  const size_t stride = size_t(block->width) * bytesPerPixel;
  // Rows cover only the picture's part of the block; clearing it first leaves the padding at right
  // and bottom zero.
  std::fill(block->data.begin(), block->data.end(), 0);
  // Rows can go straight into place if both the fitted size and the present block hold the
  // picture. For 100 pixels of 3 bytes in a block 128 wide, each read takes 300 bytes and the rows
  // start 384 bytes apart.
  if (W >= imageWidth && H >= imageHeight && block->width >= imageWidth && block->height >= imageHeight) {
    for (int32_t y = 0; y < imageHeight; ++y) in.ReadBytes(block->data.data() + stride * size_t(y), r);
    return true;
  }
  // The full-size rows are read even though a smaller picture is kept: the replay must end up
  // behind the pixels, where the next field starts.
  std::vector<uint8_t> rows(r * size_t(imageHeight));
  in.ReadBytes(rows.data(), rows.size());
  // Taking the smaller value per side means this path shrinks a picture but never enlarges it. A
  // 5000 x 100 picture fitted to 4096 x 128 becomes 4096 x 100, with 28 zero rows below.
  const int32_t sw = std::min(W, imageWidth), sh = std::min(H, imageHeight);
  const std::vector<uint8_t> scaled = ScaleRows(rows, imageWidth, imageHeight, bytesPerPixel, sw, sh);
  auto fitted = std::make_unique<TexPixels>();
  fitted->width = W;
  fitted->height = H;
  fitted->channels = bytesPerPixel;
  fitted->data.assign(size_t(W) * H * bytesPerPixel, 0);
  // A picture with a side of 0 scales to no rows at all: there is nothing to copy (nor a buffer to copy from).
  for (int32_t y = 0; sw > 0 && y < sh; ++y)
    std::memcpy(fitted->data.data() + size_t(y) * W * bytesPerPixel, scaled.data() + size_t(y) * sw * bytesPerPixel,
                size_t(sw) * bytesPerPixel);
  SetPixelBlock(std::move(fitted));
  SetTextureScale(imageWidth, imageHeight, sw, sh, W, H);
  return true;
}

// A false result means only that Load refused the data, and the caller then tries the bytes as raw
// rows. Once Load has succeeded, a decoding failure throws instead, after a warning to the user.
bool C2DObjectPrimitive::ReadCompressedPixels(RecordReplay& in) {
  auto reader = std::make_unique<CDDSTexture>();
  if (!reader->Load(in)) return false;
  // Existing resources are released only after a successful load, so a refused picture leaves the
  // block in place for the raw path.
  ReleaseResources(true, false);
  compressedPicture = std::move(reader);
  if (!TakeDecompressedPixels(compressedPicture.get())) {
    AskUser("Cannot decompress image!", "Message Read", MB_OK | MB_ICONWARNING);
    compressedPicture.reset();
    BadSchema("compressed image cannot be decoded");
  }
  compressedPicture.reset();
  return true;
}

bool C2DObjectPrimitive::TakeDecompressedPixels(CDDSTexture* picture) {
  if (!picture) return false;
  // The surface is fetched before Decompress and used after it, so Decompress has to keep the
  // surface object alive and in place.
  CDDSurface* first = picture->Surface(0, 0);
  if (!first || !picture->Decompress()) return false;
  auto pixels = std::make_unique<TexPixels>();
  pixels->width = first->Width();
  pixels->height = first->Height();
  pixels->channels = 4;
  pixels->data = first->TakePixels();
  // With finalName zero the first and third bytes of each pixel change places: 10, 20, 30, 40
  // becomes 30, 20, 10, 40. The bound i + 3 keeps the loop off an incomplete last pixel.
  if (!finalName)
    for (size_t i = 0; i + 3 < pixels->data.size(); i += 4) std::swap(pixels->data[i], pixels->data[i + 2]);
  // Decoded pixels have four channels whatever the record claimed, so a 3 read from the file is
  // replaced and later size calculations use 4.
  bytesPerPixel = 4;
  SetPixelBlock(std::move(pixels));
  return true;
}

// Works in three stages: the header fields straight from the archive, the old inline pixels
// through a replay, then ReadRecordTail for everything after them. Fields absent from an older
// version get defaults on the way.
void C2DObjectPrimitive::ReadRecord(Archive& ar) {
  LONG v = 0;
  ar >> v;
  if (v > kEarlierKestoVersion) BadSchema("image record of a newer version");
  bool skipEffect = false;
  // A record marked 15 whose object schema is 15 as well follows the field layout of 16, except
  // that it has no effect field; skipEffect carries that exception to the tail.
  if (v == 15) {
    const UINT schema = ar.GetObjectSchema();
    ar.SetObjectSchema(schema);
    if (schema == 15) {
      v = 16;
      skipEffect = true;
    }
  }
  LONG bpp = 0, w = 0, h = 0;
  ar >> bpp >> w >> h;
  // Checked before any size is calculated. Two sides of 32768 at 4 bytes make 4294967296 bytes,
  // one more than 32 bits can count, which is why the products below are taken in wider types.
  if (!SideInRange(w) || !SideInRange(h)) BadFormat("image record of a bad size");
  bytesPerPixel = bpp;
  // The source size starts out as the picture size; records from version 10 on replace it in the
  // tail.
  imageWidth = sourceWidth = w;
  imageHeight = sourceHeight = h;
  finalName = 1;
  if (v >= 2) {
    LONG f = 0;
    ar >> f;
    finalName = f != 0;
  }
  if (v >= 3) ar >> extentS >> extentT;
  drawMode = -1;
  if (v >= 5) {
    LONG mode = 0;
    ar >> mode;
    // Modes outside 0..3 are treated like a missing mode. Mode 3 is kept, although the tail sets
    // up a rectangle texture only for 0 to 2.
    drawMode = (mode >= 0 && mode <= 3) ? mode : -1;
  }
  // Records before version 18 have no flags and count as holding uncompressed pixels, with the
  // border not switched off.
  LONG flags = 1;
  if (v >= 18) ar >> flags;
  embedImageData = (flags & 1) != 0;
  compressImageData = (flags & 2) != 0;
  alphaBorderOff = (flags & 4) != 0;

  // Field 10 is read through a replay, so the reader can go back to its start.
  RecordReplay replay(ar);
  bool pixelsRead = false;
  if (embedImageData && v <= 20) {
    // The pixel size is a factor in the sizes below, so it has to be known before the first of
    // them is calculated.
    if (bytesPerPixel != 3 && bytesPerPixel != 4) BadFormat("image record of an unknown pixel size");
    int32_t W = imageWidth, H = imageHeight;
    if (!nonPowerOfTwo) ComputeTextureSize(imageWidth, imageHeight, W, H);
    W = std::max(W, imageWidth);
    H = std::max(H, imageHeight);
    // Counts come from the file: the pixels must be there before a block of that size is made. The block
    // has the texture size, each side at most twice the picture's or 32; with both sides bounded a
    // picture of no pixels (one side 0) gets at most a 32-row block, never gigabytes.
    if (uint64_t(imageWidth) * imageHeight * bytesPerPixel > replay.Remaining())
      BadFormat("image record holds fewer pixels than it claims");
    auto fresh = std::make_unique<TexPixels>();
    fresh->width = W;
    fresh->height = H;
    fresh->channels = bytesPerPixel;
    fresh->data.assign(size_t(W) * H * bytesPerPixel, 0);
    // The block has to be set before the pixels are read: ReadInlinePixels writes into it and
    // fails without one.
    SetPixelBlock(std::move(fresh));
    bool ok = false;
    if (compressImageData) {
      ok = ReadCompressedPixels(replay);
      if (!ok) {
        // The failed attempt has consumed bytes, so the raw reader must start again at the first
        // byte of the field. Clearing compressImageData records that the pixels turned out not to
        // be compressed.
        replay.Rewind();
        compressImageData = 0;
        if (!block) {
          auto again = std::make_unique<TexPixels>();
          again->width = W;
          again->height = H;
          again->channels = bytesPerPixel;
          again->data.assign(size_t(W) * H * bytesPerPixel, 0);
          SetPixelBlock(std::move(again));
        }
      }
    }
    if (!ok) ok = ReadInlinePixels(replay);
    if (!ok) {
      // ownBlock holds the memory and block only points to it, so the two are cleared together,
      // here and wherever the pixels are given up.
      ownBlock.reset();
      block = nullptr;
      BadSchema("image record pixels cannot be read");
    }
    pixelsRead = true;
    if (v >= 7) {
      int32_t marker = replay.ReadInt();
      // In version 16 a value other than 0 or 1 shows that the bytes just read were not pixels.
      // The replay goes back to the start of the field, takes the marker from there, and the block
      // is dropped. Other versions treat a nonzero marker as 1.
      if (marker != 0 && marker != 1 && v == 16) {
        replay.Rewind();
        marker = replay.ReadInt();
        ownBlock.reset();
        block = nullptr;
        pixelsRead = false;
        // 0: the record holds no pixels and the path follows at once; 1: a scaled copy follows.
        if (marker != 0 && marker != 1) BadSchema("image record of an unknown pixel marker");
      } else if (marker != 0) {
        marker = 1;
      }
      if (marker == 1) {
        const int32_t sw = replay.ReadInt(), sh = replay.ReadInt();
        // Sides just below 2^31 at 4 bytes per pixel still fit in 64 bits, so the product cannot
        // wrap and slip under the remaining count.
        if (sw < 0 || sh < 0 || uint64_t(sw) * sh * bytesPerPixel > replay.Remaining())
          BadFormat("scaled copy cut short");
        auto copy = std::make_unique<TexPixels>();
        copy->width = sw;
        copy->height = sh;
        copy->channels = bytesPerPixel;
        copy->data.resize(size_t(sw) * sh * bytesPerPixel);
        replay.ReadBytes(copy->data.data(), copy->data.size());
        scaledCopy = std::move(copy);
      }
    }
  }
  // Bytes read ahead and given back must be read again by the fields that follow.
  std::unique_ptr<Archive> ahead;
  if (!replay.Drained()) ahead = std::make_unique<Archive>(replay, Archive::load);
  ReadRecordTail(ahead ? *ahead : ar, v, skipEffect, pixelsRead);
}

// Takes the remaining fields in file order, then sets up texture and mask from them. The image
// name must be settled before the pool is asked, since the pool is given the pixels under that
// name.
void C2DObjectPrimitive::ReadRecordTail(Archive& ar, int32_t v, bool skipEffect, bool pixelsRead) {
  if (v < 4) legacyLayout = 1;
  if (v >= 8) ar >> imagePath;
  if ((v < 8 || imagePath.empty()) && node) imagePath = node->GetName();
  if (imagePath.empty()) {
    // An image with neither path nor node name is named after its background scene, such as
    // "[Background:3]". A negative number leaves the path empty, and the pool is then not offered
    // the pixels.
    const int32_t number = ImageElementHost().ActiveBackgroundSceneNumber(this);
    if (number >= 0) imagePath = "[Background:" + std::to_string(number) + "]";
  }
  int32_t poolFlags = finalName ? TEX_RGBA : 0;
  if (v <= 20 && embedImageData && pixelsRead) {
    if (nonPowerOfTwo || !poolSwitchB) {
      poolSwitchB = 1;
      poolFlags += 0xC0;
    }
    bool taken = false;
    if (CTextureManager* pool = GetTextureManager(); pool && ownBlock && !imagePath.empty())
      taken = pool->InheritImage(imagePath, ownBlock, poolFlags, ownHostTexture, sourceWidth, sourceHeight, true);
    // Pixels the pool took are its own even when their upload failed: the element keeps no block then.
    if (taken || !ownBlock) {
      block = nullptr;
      ownBlock.reset();
      extentS = extentT = 1.0;
    } else if (block && block->width && block->height) {
      // The element keeps its own padded block: the picture covers only its top-left corner.
      extentS = double(imageWidth) / block->width;
      // The extents say how much of the padded block the picture fills: 60 rows in a block of 64
      // give 0.9375. The conversion to double comes before the division, which would otherwise
      // yield 0.
      extentT = double(imageHeight) / block->height;
    }
  } else if (v <= 20) {
    // Up to version 20 the stored extents are overwritten when no pixels were read; newer records
    // keep the values read in the header.
    extentS = extentT = 1.0;
  }
  LONG word = 0;
  if (v >= 9) ar >> scaleX >> scaleY;
  // The comma keeps the read and the assignment under one condition. Such words must be consumed
  // even where they are merely carried along, or the fields after them would be misread.
  if (v >= 10 && v <= 19) ar >> word, carriedInts[0] = word;
  if (v >= 10) {
    ar >> m_imageName;
    LONG sw = 0, sh = 0;
    ar >> sw >> sh;
    sourceWidth = sw;
    sourceHeight = sh;
  }
  if (v >= 11 && v <= 19) ar >> word, carriedInts[1] = word;
  if (v >= 12 && v <= 19) ar >> word, reserved[0] = word;
  if (v >= 13) {
    LONG record = 0, settings = 0;
    ar >> dbDataSource >> dbTable >> dbField >> record >> settings;
    dbRecordNumber = record;
    dbSettings = settings & 0xFF;  // only Enabled survives a read
  }
  double aspect = 1.0;
  if (v >= 14) ar >> aspect;
  SetPixelAspect(aspect);
  if (v >= 15 && !skipEffect) {
    DropImageEffect();
    LONG type = -1;
    ar >> type;
    if (type != -1) {
      // Held until read whole: an effect whose record fails is deleted, not leaked.
      std::unique_ptr<C2DObjectEffect> effect(CreateImageEffect(type, this));
      // An unknown type has to end the read: the length of its data is not recorded, so it cannot
      // be skipped to reach the next field.
      if (!effect) throw ArchiveException(ArchiveException::badIndex, "image effect of an unknown type");
      effect->Serialize(ar);
      AttachImageEffect(effect.release());
    }
  }
  if (v < 16) {
    // The opaque mask covers pixels the record held; a picture named by path gets its mask when loaded.
    const size_t maskPixels = pixelsRead ? size_t(std::max(imageWidth, 0)) * std::max(imageHeight, 0) : 0;
    std::vector<uint32_t> opaque(maskPixels, 0xFFFFFFFFu);
    if (!alphaFrame) alphaFrame = std::make_unique<CPixelFrame>();
    // Without pixels the new frame stays empty, but alphaFrame is not null after this branch.
    if (!opaque.empty()) alphaFrame->Create(opaque.data(), imageWidth, imageHeight);
    alphaBorderOn = 1;
  } else {
    if (embedImageData) {
      if (!alphaFrame) alphaFrame = std::make_unique<CPixelFrame>();
      alphaFrame->Serialize(ar);
    }
    LONG on = 0;
    ar >> on;
    alphaBorderOn = on;
  }
  LONG switches = 0;
  if (v >= 17) ar >> switches;
  flagG = switches & 1;
  storedSwitch = (switches & 2) != 0;
  alphaTest = (switches & 4) != 0;
  softMask = (switches & 8) != 0;
  nonPowerOfTwo = (switches & 16) != 0;
  colourAnimated = (switches & 32) != 0;
  alphaPending = classFlag ? 0 : 1;
  if (v >= 19) {
    ar >> red >> green >> blue;
    if (node) {
      double value = 0;
      // A key already present at the in frame wins; the stored colour is used only where there is
      // none.
      if (!node->GetKeyAt(RGBADiffuse, node->GetInFrame(), &value, nullptr)) {
        // Stored colours are 0..1; a value outside (or not a number) is clamped before it becomes a byte.
        auto byte = [](float c) { return uint32_t(std::isfinite(c) ? uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f) : 0); };
        // Red goes into the lowest byte, then green, then blue. Colours 1.0, 0.5, 0 become 255 +
        // 127 * 256 = 32767. An infinite value gives 0, not 255.
        node->SetKey(RGBADiffuse, node->GetInFrame(), double(byte(red) + byte(green) * 256 + byte(blue) * 65536),
                     ModeDefault, true);
      }
    }
  }
  remoteUpdate = externalUpdate = 0;
  if (v == kEarlierKestoVersion) {
    LONG zlt = 0, external = 0;
    ar >> zlt >> external;
    remoteUpdate = zlt != 0 ? 1 : 0;
    externalUpdate = external != 0 ? 1 : 0;
  }
  // What follows prepares the texture and mask of embedded images only; an image named by its path
  // leaves here with its fields set.
  if (!embedImageData) return;
  int32_t flags = poolFlags;
  if (drawMode >= 0 && drawMode <= 2) {
    rectangleTexture = 1;
    flags |= TEX_RECTANGLE;
  }
  if (!poolSwitchA) flags |= TEX_NO_MIPMAP;
  // The fetch is skipped only if the element kept its own block, has a path and there is no
  // texture manager.
  if (!block || imagePath.empty() || GetTextureManager()) FetchTexture(&imagePath, flags);
  const bool shared = SyncAlphaBorderState(true);
  if (flagG) {
    UpdateMaskUse(true);
  } else if (v <= 20) {
    if (!alphaBorderOn || !poolSwitchB) ApplyAlphaBorder(false, true);
    else if (!shared) ShareAlphaBorder(true);
  } else if (!shared && alphaBorderOn && poolSwitchB) {
    bool x = alphaFrame && alphaFrame->HasPixels();
    float version = 0;
    int32_t build = 0;
    if (CSceneGraph* scene = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr)
      if (scene->GetCreatorVersion(&version, &build, nullptr) && version >= 6.14f - 1e-4f && build >= 1228 &&
          build <= 1238)
        x = true;
    ShareAlphaBorder(x);
  }
  if (flagG || maskBits) SetHostDirty(true);
}

// ---- the stream record ----

void C2DObjectPrimitive::SerializeToStream(ArchiveStream& s, bool reading) {
  if (!reading) {
    // kStreamVersion must stay above 5, because flip, the name and the pixel aspect are always
    // written and the reader expects flip only from version 6 on.
    PutInt(s, kStreamVersion);
    PutInt(s, bytesPerPixel);
    PutInt(s, imageWidth);
    PutInt(s, imageHeight);
    const uint8_t f = finalName;
    s.Write(&f, 1);
    PutDouble(s, extentS);
    PutDouble(s, extentT);
    PutInt(s, drawMode);
    PutInt(s, block ? block->width : 0);
    PutInt(s, block ? block->height : 0);
    if (block) {
      // The block's full size is stored but only the picture's bytes of each row are written; the
      // reader rebuilds the padding as zeros.
      const size_t row = size_t(imageWidth) * bytesPerPixel, stride = size_t(block->width) * bytesPerPixel;
      for (int32_t y = 0; y < imageHeight; ++y) s.Write(block->data.data() + stride * size_t(y), row);
    }
    PutInt(s, scaledCopy ? 1 : 0);
    if (scaledCopy) {
      PutInt(s, scaledCopy->width);
      PutInt(s, scaledCopy->height);
      s.Write(scaledCopy->data.data(), size_t(scaledCopy->width) * scaledCopy->height * bytesPerPixel);
    }
    PutText(s, imagePath);
    PutInt(s, flip);
    PutText(s, m_imageName);
    PutDouble(s, scaleX);
    PutDouble(s, scaleY);
    PutInt(s, storedWord);
    PutDouble(s, GetPixelAspect());
    return;
  }
  const int32_t version = GetInt(s);
  // Streams up to version 4 have no version number: their first integer is already the pixel size.
  // A leading 3 thus means three bytes per pixel and a record without flip, name or aspect.
  bytesPerPixel = version > 4 ? GetInt(s) : version;
  imageWidth = sourceWidth = GetInt(s);
  imageHeight = sourceHeight = GetInt(s);
  if (!SideInRange(imageWidth) || !SideInRange(imageHeight)) BadFormat("embedded image of a bad size");
  Need(s, 1);
  uint8_t f = 0;
  s.Read(&f, 1);
  finalName = f;
  extentS = GetDouble(s);
  extentT = GetDouble(s);
  drawMode = GetInt(s);
  const int32_t bw = GetInt(s), bh = GetInt(s);
  // The writer stores 0 x 0 when it had no block, and then no rows follow.
  if (bw && bh) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) BadFormat("embedded image of an unknown pixel size");
    // The rows go into the block: an image larger than its block is refused, never written past it.
    if (bw < 0 || bh < 0 || imageWidth < 0 || imageHeight < 0 || imageWidth > bw || imageHeight > bh)
      BadFormat("embedded image larger than its block");
    const size_t row = size_t(imageWidth) * bytesPerPixel, stride = size_t(bw) * bytesPerPixel;
    Need(s, row * size_t(imageHeight));
    // A block is the picture's sides rounded up to powers of two, at least 32: never more than twice a side.
    auto padded = [](int32_t side) { return std::max(2 * side, 32); };
    // A picture 100 wide may have a block of at most 200, one 10 wide a block of at most 32.
    if (!SideInRange(bw) || !SideInRange(bh) || bw > padded(imageWidth) || bh > padded(imageHeight))
      BadFormat("embedded image block too large");
    auto pixels = std::make_unique<TexPixels>();
    pixels->width = bw;
    pixels->height = bh;
    pixels->channels = bytesPerPixel;
    pixels->data.assign(stride * size_t(bh), 0);
    for (int32_t y = 0; y < imageHeight; ++y) s.Read(pixels->data.data() + stride * size_t(y), row);
    SetPixelBlock(std::move(pixels));
  }
  if (GetInt(s) != 0) {
    const int32_t sw = GetInt(s), sh = GetInt(s);
    if (sw < 0 || sh < 0) BadFormat("embedded scaled copy of a negative size");
    Need(s, uint64_t(sw) * sh * bytesPerPixel);
    auto copy = std::make_unique<TexPixels>();
    copy->width = sw;
    copy->height = sh;
    copy->channels = bytesPerPixel;
    copy->data.resize(size_t(sw) * sh * bytesPerPixel);
    s.Read(copy->data.data(), copy->data.size());
    scaledCopy = std::move(copy);
  }
  imagePath = GetText(s);
  if (version > 5) flip = GetInt(s);
  // The offer waits until path and flip are read, since the call needs both. If the pool takes the
  // pixels, the element drops its block and fetches the texture by name; otherwise it keeps the
  // block.
  if (CTextureManager* pool = GetTextureManager(); pool && ownBlock && !imagePath.empty()) {
    if (pool->InheritImage(imagePath, ownBlock, finalName ? TEX_RGBA : 0, ownHostTexture, sourceWidth, sourceHeight,
                           !flip)) {
      block = nullptr;
      ownBlock.reset();
      FetchTexture(&imagePath, 0);
    }
  }
  if (version > 4) m_imageName = GetText(s);
  scaleX = GetDouble(s);
  scaleY = GetDouble(s);
  storedWord = GetInt(s);
  SetPixelAspect(version > 4 ? GetDouble(s) : 1.0);
}

}  // namespace kesto
