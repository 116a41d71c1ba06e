// The board's own player: a roll or crawl handed over as character images and their placements in four
// transfer files, then started with one command. Every integer of the files is a signed 32-bit
// little-endian value; files 1 to 3 start with 1.
//   File 1: per distinct image: width, height, width x height pixels (R, G, B premultiplied, A).
//   File 2: 1, then the File 1 offset of each image.
//   File 3: 1, the window (left, top or bottom, width, height), then per row: top, height, n, and n
//           triples (image index with bit 31 for a left edge, x, y).
//   File 4: 1, three scroll values, n, the pauses' length, the text height, n triples (frame, kind, value).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <tuple>

#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/TransferPause.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnLibrary.h"
#include "boards/zirn/ZirnTransferHost.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "gl_resources/textures/TextureManager.h"
#include "platform/Prompt.h"
#include "platform/Logger.h"
#include "playout/ChannelHooks.h"
#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// Stands in until a real host is set, so the pointer is never null and ZirnTransferHost() can
// dereference it without a check.
IZirnTransferHost g_neutralHost;
std::atomic<IZirnTransferHost*> g_transferHost{&g_neutralHost};

constexpr int kOutputWidth = 720;
constexpr double kMaxSpeed = 10.0;
constexpr double kStartSpeed = 10.0;
constexpr int kCommandReadyReads = 10;
constexpr int kMaxPauseEvents = 500;
constexpr int kPauseTrack = 21, kPauseKindTrack = 22, kPauseValueTrack = 23;
// What the files may hold: the board's memory for a transfer bounds them, so nothing larger is written.
constexpr int kMaxImageSide = 2048;
constexpr int64_t kMaxImageFileBytes = 64LL * 1024 * 1024;
constexpr size_t kMaxDistinctImages = 65536;
constexpr size_t kMaxPlacements = 1 << 20;

int OutputLines(bool pal) { return pal ? 576 : 486; }

// A transfer file being written; its descriptor is closed with it.
class TransferFile {
public:
  // Any earlier file of the same name is dropped before the new one is made. A failed creation
  // leaves the descriptor negative, which IsOpen reports.
  explicit TransferFile(const std::string& name) {
    CZirnInterface::DropTransferFile(name);
    m_fd = CZirnInterface::CreateTransferFile(name);
  }
  ~TransferFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  TransferFile(const TransferFile&) = delete;
  TransferFile& operator=(const TransferFile&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // m_good stays false after the first failed write and later writes do nothing, so callers can
  // write freely and test once at the end.
  bool Good() const { return m_fd >= 0 && m_good; }
  int64_t Offset() const { return m_offset; }
  // Lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00. The unsigned cast
  // makes the shifts well defined for negative values.
  void Put(int32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    Write(bytes, 4);
  }
  // write() may take only part of the data, so the loop goes on from where it stopped. The offset
  // counts bytes really written, and File 2 relies on it for the image positions.
  void Write(const void* data, size_t size) {
    const auto* at = static_cast<const uint8_t*>(data);
    while (m_good && size > 0) {
      const ssize_t n = ::write(m_fd, at, size);
      if (n <= 0) {
        m_good = false;
        break;
      }
      at += n;
      size -= size_t(n);
      m_offset += n;
    }
  }

private:
  int m_fd = -1;
  bool m_good = true;
  int64_t m_offset = 0;
};

// The window's frames of animation (last frame - first frame); 0 without an animation.
int AnimationFrames(CPrimitive* element) {
  CNode* node = element ? element->GetNode() : nullptr;
  CNodeAnimation* animation = node ? node->GetAnimation() : nullptr;
  return animation ? animation->GetLastFrame() - animation->GetInFrame() : 0;
}

// The scene's first active roll or crawl window, in window order; kind gives which.
CWindow2D* FirstScrollWindow(CSceneGraph* scene, int& kind) {
  // A null node both starts and ends the walk. `kind` is left alone when nothing is found, so the
  // caller must go by the returned pointer.
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node)) {
    auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
    if (!window || !window->IsActive()) continue;
    if (window->GetWindowKind() == CWindow2D::kCrawl) kind = CZirnInterface::kTransferCrawl;
    else if (window->GetWindowKind() == CWindow2D::kRoll) kind = CZirnInterface::kTransferRoll;
    else continue;
    return window;
  }
  return nullptr;
}

// Called with the kind FirstScrollWindow reported, this finds the same window again as long as the
// scene has not changed: the first of either kind is also the first of its own kind.
CWindow2D* FirstScrollWindowOfKind(CSceneGraph* scene, int kind) {
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node)) {
    auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
    if (!window || !window->IsActive()) continue;
    const int wanted = kind == CZirnInterface::kTransferCrawl ? CWindow2D::kCrawl : CWindow2D::kRoll;
    if (window->GetWindowKind() == wanted) return window;
  }
  return nullptr;
}

// The picture of one distinct image: straight RGBA, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Rows scaled by `factor` (nearest row), columns unchanged.
Picture ScaleHeight(const Picture& in, double factor) {
  Picture out;
  out.width = in.width;
  // With a factor of 0.375, 40 rows become 15, and output row 14 is taken from source row 37. A
  // picture with no width or no remaining rows comes back empty, which WriteImage records as 0 x
  // 0.
  out.height = int(in.height * factor);
  if (out.width <= 0 || out.height <= 0) return Picture{};
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  const size_t row = size_t(in.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    const int from = std::min(in.height - 1, int(y / factor));
    std::memcpy(&out.rgba[size_t(y) * row], &in.rgba[size_t(from) * row], row);
  }
  return out;
}

// An image element's picture resampled (nearest pixel) to width x height, straight RGBA top row first;
// false when it holds no picture that can be scaled. The picture is the image's own size within its
// pixel block (a movie's frame sits in a larger texture block, its rows bottom first).
bool ScalePicture(const C2DObjectPrimitive& image, int width, int height, Picture& out, bool bottomUp = false) {
  const TexPixels* block = image.block;
  if (!block || !block->HoldsPicture() || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
    return false;
  const int channels = block->channels;
  if (channels != 3 && channels != 4) return false;
  const bool rgba = image.finalName != 0;  // else B G R (A)
  const int sourceWidth = image.imageWidth > 0 ? std::min(block->width, int(image.imageWidth)) : block->width;
  const int sourceHeight = image.imageHeight > 0 ? std::min(block->height, int(image.imageHeight)) : block->height;
  if (sourceWidth <= 0 || sourceHeight <= 0) return false;
  out.width = width;
  out.height = height;
  out.rgba.resize(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The product is taken in 64 bits before the division: shrinking 100 columns to 25 takes
      // column 96 for x = 24.
      const int sx = std::min(sourceWidth - 1, int(int64_t(x) * sourceWidth / width));
      int sy = std::min(sourceHeight - 1, int(int64_t(y) * sourceHeight / height));
      // The flip is made within the image's own rows, not the block's, because the block may be
      // taller than the picture.
      if (bottomUp) sy = sourceHeight - 1 - sy;
      // Rows are stepped by the block's full width, although only sourceWidth pixels of each
      // belong to the picture.
      const uint8_t* p = &block->data[(size_t(sy) * size_t(block->width) + size_t(sx)) * size_t(channels)];
      uint8_t* q = &out.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      q[0] = rgba ? p[0] : p[2];
      q[1] = p[1];
      q[2] = rgba ? p[2] : p[0];
      q[3] = channels == 4 ? p[3] : 255;
    }
  return true;
}

// Writes one File 1 record: width, height, the pixels premultiplied through the unit table.
void WriteImage(TransferFile& file, const Picture& picture) {
  file.Put(picture.width);
  file.Put(picture.height);
  if (picture.rgba.empty()) return;
  const double* unit = CZirnInterface::UnitTable();
  std::vector<uint8_t> out(picture.rgba.size());
  for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
    const double a = unit[picture.rgba[i + 3]];
    for (int c = 0; c < 3; ++c) out[i + size_t(c)] = uint8_t(picture.rgba[i + size_t(c)] * a);
    out[i + 3] = picture.rgba[i + 3];
  }
  file.Write(out.data(), out.size());
}

// One text row of File 3 as it is gathered.
struct RowRecord {
  int top = 0;
  // Below any real height, so the first element's height replaces it.
  int height = -1;
  std::vector<CZirnInterface::CHARINFO> chars;
};

// A row without placements writes nothing. That makes the flush before the very first row harmless
// and leaves no trace of rows whose entries were all skipped.
void FlushRow(TransferFile& file, const RowRecord& row) {
  if (row.chars.empty()) return;
  file.Put(row.top);
  file.Put(row.height);
  file.Put(int32_t(row.chars.size()));
  for (const CZirnInterface::CHARINFO& c : row.chars) {
    file.Put(int32_t(c.index));
    file.Put(c.x);
    file.Put(c.y);
  }
}

constexpr int kMaxFlipbooks = 10;
constexpr int64_t kFlipbookBudget = 0xF00000;
constexpr int64_t kFlipbookBudgetF64 = 0x2F00000;
constexpr int kFlipbookReadyReads = 5;
constexpr int kFlipbookWordPolls = 50;
constexpr DWORD kFlipbookWordPollMs = 10;
constexpr DWORD kPlaySettleMs = 100;
constexpr uint32_t kNoBoardMemory = 0xFFFFFFFFu;

CFlipbookPrimitive* AsFlipbook(CPrimitive* element) { return dynamic_cast<CFlipbookPrimitive*>(element); }

// Lets TransferAnimation tell a scene with nothing for the board to play, which fails quietly,
// from flipbooks that could not be loaded, which bring up a warning.
bool HasFlipbook(CSceneGraph* scene) {
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node))
    if (AsFlipbook(node->GetPrimitive())) return true;
  return false;
}

// The pixels of a flipbook frame as board words (alpha high, then blue, green, red), top row first.
// A picture whose colours exceed their alpha somewhere is straight: the whole picture is premultiplied;
// one that never does is taken as it is.
bool BoardWords(const C2DObjectPrimitive& image, int width, int height, std::vector<uint32_t>& words) {
  const TexPixels* block = image.block;
  // The block must match the flipbook's size exactly, because the pixels are read as one unbroken
  // run with no scaling or row stride.
  if (!block || !block->HoldsPicture() || block->width != width || block->height != height) return false;
  const int channels = block->channels;
  if (channels != 3 && channels != 4) return false;
  const bool rgba = image.finalName != 0;  // the pool keeps such a picture in R G B A order
  const uint8_t* data = block->data.data();
  const size_t count = size_t(width) * size_t(height);
  bool straight = false;
  // One pixel is enough to decide: (200, 0, 0) with alpha 100 cannot be premultiplied, while (100,
  // 50, 0) with alpha 100 can. Three-channel pictures skip the scan and count as opaque.
  for (size_t i = 0; channels == 4 && i < count && !straight; ++i) {
    const uint8_t* p = data + i * 4;
    straight = p[0] > p[3] || p[1] > p[3] || p[2] > p[3];
  }
  const double* unit = CZirnInterface::UnitTable();
  words.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + i * size_t(channels);
    uint32_t r = rgba ? p[0] : p[2], g = p[1], b = rgba ? p[2] : p[0];
    const uint32_t a = channels == 4 ? p[3] : 255;
    if (straight) {
      r = uint32_t(r * unit[a]);
      g = uint32_t(g * unit[a]);
      b = uint32_t(b * unit[a]);
    }
    // Red 0x10, green 0x20, blue 0x30 with alpha 0xFF give the word 0xFF302010.
    words[i] = a << 24 | b << 16 | g << 8 | r;
  }
  return true;
}

// The picture an inline element of a text shows: an image's own, a movie's current frame, a
// flipbook's first page; null for anything else.
const C2DObjectPrimitive* InlinePicture(const CMyElementObj& element) {
  // Null here makes TransferRollCrawl stop the whole transfer, so an inline element of a kind not
  // listed below cannot be sent to the board.
  const auto* embedded = dynamic_cast<const CLegacy2DElement*>(&element);
  auto* object = embedded ? static_cast<CPrimitive*>(embedded->GetObject()) : nullptr;
  if (!object) return nullptr;
  switch (element.GetKind()) {
    case CMyElementObj::kImage:
      return dynamic_cast<const C2DObjectPrimitive*>(object);
    case CMyElementObj::kMovie: {
      auto* movie = dynamic_cast<IEmbeddedMovie*>(object);
      return movie ? movie->GetImageElement() : nullptr;
    }
    case CMyElementObj::kFlipbook: {
      const auto* book = dynamic_cast<const CFlipbookPrimitive*>(object);
      return book && !book->Pages().empty() ? book->Pages().begin()->second : nullptr;
    }
    default:
      return nullptr;
  }
}

// A scene element's position at `frame` as the canvas view projects it (window pixels, y up), with the
// view's client size; false without a canvas view.
bool ProjectOnCanvasView(CNode& node, int32_t frame, double& x, double& y, int& width, int& height) {
  FrameValuesRef values = node.GetFrameValues(frame, 0, false);
  if (!values) return false;
  const double point[3] = {(*values)[XPosition], (*values)[YPosition], (*values)[ZPosition]};
  // A view of zero width or height is refused because the callers divide by both.
  return ZirnTransferHost().ProjectToCanvasView(point, x, y, width, height) && width > 0 && height > 0;
}

// The window's rectangle in the canvas view's pixels (y down from the top: its origin where the view
// projects it, its size as it is drawn) and the factors from those pixels to the output's.
bool WindowOnCanvasView(CWindow2D& window, int32_t frame, int lines, RECT& rect, double& toOutputX, double& toOutputY) {
  // The outputs are set only on success, so a caller's earlier factors survive a false return. The
  // view's y runs upward and is turned over: in a view 600 high, y 450 becomes top 150. A view 960
  // wide gives an x factor of 0.75.
  CNode* node = window.GetNode();
  double x = 0, y = 0;
  int width = 0, height = 0;
  if (!node || !ProjectOnCanvasView(*node, frame, x, y, width, height)) return false;
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  const double sx = values ? (*values)[XScale] : 1.0, sy = values ? (*values)[YScale] : 1.0;
  const double top = height - y;
  rect = RECT{int(std::lround(x)), int(std::lround(top)), int(std::lround(x + window.m_nWidth * sx)),
              int(std::lround(top + window.m_nHeight * sy))};
  toOutputX = double(kOutputWidth) / width;
  toOutputY = double(lines) / height;
  return true;
}

// The status line while one character image is made; cleared when it goes.
class CharacterStatus {
public:
  CharacterStatus() { ZirnTransferHost().SetStatusText("Scaling Character"); }
  ~CharacterStatus() { ZirnTransferHost().SetStatusText(""); }
  void Writing() { ZirnTransferHost().SetStatusText("Writing Character"); }
  void NotScaled() { ZirnTransferHost().SetStatusText("Character Could not be Scaled"); }
};

}  // namespace

// Null brings back the neutral host. The pointer is not owned, so a host must be replaced here
// before it is destroyed.
void SetZirnTransferHost(IZirnTransferHost* host) { g_transferHost.store(host ? host : &g_neutralHost); }
IZirnTransferHost& ZirnTransferHost() { return *g_transferHost.load(); }

// Board 1, file 3 gives "File13.tfr". The part before the file number is what StartRollCrawl names
// in its command, so the two must stay in step.
std::string CZirnInterface::TransferFileName(int board, int n) {
  return "File" + std::to_string(board) + std::to_string(n) + ".tfr";
}

// Walks the text once, row by row: a character or picture seen for the first time goes to Files 1
// and 2, and every placement goes to File 3. File 4 follows at the end. It returns the window only
// when all four files are complete; `speed` is set only then.
CWindow2D* CZirnInterface::TransferRollCrawl(int kind, double& speed) {
  CSceneGraph* scene = m_owner ? m_owner->GetSceneGraph() : nullptr;
  if (!scene) return nullptr;
  CWindow2D* window = FirstScrollWindowOfKind(scene, kind);
  if (!window) return nullptr;
  IZirnTransferHost& host = ZirnTransferHost();
  // The canvas view does not draw the text while its rows are read; the hold goes last, after the files.
  const std::unique_lock<std::recursive_mutex> rendering = host.LockCanvasRendering();
  CMyElementOL& elements = window->Engine().DLObject().Elements();
  CLegacyRowBased* text = elements.GetTextRegionPtr(0);
  if (!text) return nullptr;
  text->UpdateIfNeeded();

  TransferFile images(TransferFileName(m_board, 1));
  TransferFile index(TransferFileName(m_board, 2));
  TransferFile rows(TransferFileName(m_board, 3));
  if (!images.IsOpen() || !index.IsOpen() || !rows.IsOpen()) return nullptr;
  // Because of this leading word, the first image starts at offset 4 of File 1.
  images.Put(1);
  index.Put(1);
  rows.Put(1);

  // The canvas in output pixels: 720 across and the standard's lines.
  const int lines = OutputLines(m_pal.load());
  SceneRaster raster;
  window->GetVideoFormat(&raster);
  // A raster without a size counts as already being in output pixels. A canvas 1920 wide gives
  // toOutputX 0.375.
  const int canvasWidth = raster.width > 0 ? raster.width : kOutputWidth;
  const int canvasHeight = raster.height > 0 ? raster.height : lines;
  const double toOutputX = double(kOutputWidth) / canvasWidth;
  const double toOutputY = double(lines) / canvasHeight;
  const double horizontal = toOutputX;  // characters: x and the glyph heights
  double rectToOutputX = toOutputX, rectToOutputY = toOutputY;
  RECT frame{};
  // Success replaces both rectangle factors with the view's. On failure they keep the canvas
  // factors, which suit the rectangles chosen below.
  if (!WindowOnCanvasView(*window, m_owner->GetCurrentFrame(), lines, frame, rectToOutputX, rectToOutputY)) {
    // No canvas view: where the window was last drawn on the target, else where it stands.
    const RECT drawn = window->m_rcWindowScreen;
    const bool wasDrawn = drawn.right > drawn.left && drawn.bottom > drawn.top;
    frame = wasDrawn ? drawn
                     : RECT{window->m_rcWindow.left, window->m_rcWindow.top, window->m_rcWindow.left + window->m_nWidth,
                            window->m_rcWindow.top + window->m_nHeight};
  }
  const int left = std::max(0, int(frame.left * rectToOutputX));
  const int top = std::max(0, int(frame.top * rectToOutputY));
  const int bottom = int(frame.bottom * rectToOutputY);
  int width = int((frame.right - frame.left) * rectToOutputX);
  int height = int((frame.bottom - frame.top) * rectToOutputY);
  // Cuts the window at the right edge of the output: left 700 with width 50 leaves 20.
  width = std::max(0, std::min(width, kOutputWidth - left));
  // A roll is placed by its top, so its height is limited by the lines below: top 400 of 486
  // leaves at most 85. A crawl is placed by its bottom and is limited by the lines above it.
  if (kind == kTransferRoll) height = std::max(0, std::min(height, lines - 1 - top));
  else height = std::max(0, std::min(height, bottom - 1));
  rows.Put(left);
  rows.Put(kind == kTransferRoll ? top : bottom);
  rows.Put(width);
  rows.Put(height);

  std::list<UNIQUECHARINFO> distinct;
  // Maps what an image shows to its index. The key is the code with its edge bit, the style and
  // the font, so the same character in another font or with a left edge becomes an image of its
  // own.
  std::map<std::tuple<uint32_t, int16_t, int16_t>, int> indexOf;
  size_t placements = 0;
  bool complete = true;
  RowRecord row;
  int rowNumber = -1;
  for (size_t r = 0; r < text->Rows().size() && complete; ++r) {
    for (const CLegacyRowEntry& entry : text->Rows()[r].Entries()) {
      // Entries from before the last erase, or without an element, are passed over before a row is
      // started for them.
      if (!entry.IsLive(elements.m_wEraseGeneration) || !entry.m_Element) continue;
      const CMyElementObj& element = *entry.m_Element;
      const bool edge = element.GetStyle() && element.GetStyle()->m_Eff.IsAnyEdgeToTheLeft();
      // A row starts at its first live entry, and only then is the row before it written, since
      // its top and height are not final until all its entries are seen.
      if (int(r) != rowNumber) {
        FlushRow(rows, row);
        row = RowRecord{int(element.GetY0()), -1, {}};
        rowNumber = int(r);
      }
      Picture picture;
      CCacheChar key;
      uint32_t code = 0;
      // Inline pictures keep -1 for both, which sets their element numbers apart from character
      // codes in the lookup key.
      int16_t style = -1, font = -1;
      if (const auto* glyph = dynamic_cast<const CMyCharObj*>(&element)) {
        key = window->GlyphTextures().KeyFor(*glyph);
        code = glyph->GetCode();
        style = int16_t(key.m_EffectIndex);
        font = int16_t(key.m_FontCacheId);
        // A glyph the cache cannot supply keeps an empty picture. It still gets an index and a
        // placement, so it does not stop the transfer as a failed inline picture does.
        if (elements.FontCache().CacheChar(key)) {
          picture.rgba = elements.FontCache().GetCacheCharDIB(key);
          picture.width = picture.rgba.empty() ? 0 : key.m_PageCellWidth;
          picture.height = picture.rgba.empty() ? 0 : key.m_PageCellHeight;
        }
      } else {
        // An inline picture (an image, a movie's frame, a flipbook's first page), keyed by its element
        // number; it is scaled when it is first written.
        code = element.GetId();
      }
      const std::tuple<uint32_t, int16_t, int16_t> id{code | (edge ? 0x80000000u : 0u), style, font};
      const bool isPicture = !dynamic_cast<const CMyCharObj*>(&element);
      auto found = indexOf.find(id);
      if (found == indexOf.end()) {
        CharacterStatus status;
        // A picture that cannot be scaled stops the transfer rather than play a text with a hole in it.
        const C2DObjectPrimitive* image = isPicture ? InlinePicture(element) : nullptr;
        const bool bottomUp = image && element.GetKind() == CMyElementObj::kMovie && image->flip != 0;
        if (isPicture && (!image || !ScalePicture(*image, int(element.GetWidth() * horizontal),
                                                  int(element.GetHeight() * horizontal), picture, bottomUp))) {
          status.NotScaled();
          complete = false;
          break;
        }
        // Checked before the image is given an index. The width is compared as it stands because
        // ScaleHeight leaves columns unchanged; the height is compared after scaling.
        if (distinct.size() >= kMaxDistinctImages || picture.width > kMaxImageSide ||
            picture.height * horizontal > kMaxImageSide) {
          complete = false;
          break;
        }
        // The count before the push is the new index, so indices run from 0 in the order the
        // offsets are written to File 2.
        const int n = int(distinct.size());
        distinct.push_back(UNIQUECHARINFO{n, std::get<0>(id), style, font, int(element.GetWidth())});
        found = indexOf.emplace(id, n).first;
        // Inline pictures already have their output size from ScalePicture; scaling them again
        // would shorten them twice.
        const Picture scaled = isPicture ? picture : ScaleHeight(picture, horizontal);
        // The 8 bytes are the width and height words. The test comes before either file is
        // touched, so File 2 gets no offset for an image that was not written.
        if (images.Offset() + 8 + int64_t(scaled.rgba.size()) > kMaxImageFileBytes) {
          complete = false;
          break;
        }
        status.Writing();
        // The offset must be taken before the image is written, while it still marks the start of
        // the record. A first image of 10 x 20 takes 808 bytes from offset 4, so the second is
        // listed at 812.
        index.Put(int32_t(images.Offset()));
        WriteImage(images, scaled);
      }
      // The break leaves only the entry loop; `complete` is what ends the row loop and has the
      // files dropped below.
      if (++placements > kMaxPlacements) {
        complete = false;
        break;
      }
      CHARINFO placed;
      // Bit 31 carries the left edge, so image 5 with an edge is written as 0x80000005. The limit
      // on distinct images keeps real indices far below that bit.
      placed.index = uint32_t(found->second) | (edge ? 0x80000000u : 0u);
      placed.x = int((element.GetX0() + key.m_OffsetX) * horizontal);
      placed.y = int(element.GetY0() + key.m_OffsetY);
      placed.width = int(element.GetWidth());
      row.chars.push_back(placed);
      // The row spans its highest top and its tallest element: tops 100 and 95 with heights 30 and
      // 40 give top 95, height 40.
      row.top = std::min(row.top, int(element.GetY0()));
      row.height = std::max(row.height, int(element.GetHeight()));
    }
  }
  // The loop writes a row only when the next one begins, so the last is still waiting here.
  FlushRow(rows, row);
  // File 4 is attempted only when the first three are good. After any failure all four are
  // dropped, so the board is not left with a partial set.
  if (!complete || !images.Good() || !index.Good() || !rows.Good() || !WriteScrollEvents(window, scene)) {
    for (int n = 1; n <= 4; ++n) DropTransferFile(TransferFileName(m_board, n));
    return nullptr;
  }

  RECT bounds = window->GetTextBounds(-2);
  const double extent = kind == kTransferRoll ? double(bounds.bottom - bounds.top)
                                              : double(bounds.right - bounds.left) * toOutputX;
  const int frames = AnimationFrames(window);
  // Half the distance per frame, at most 10: 1200 pixels over 300 frames gives 2, while 9000 over
  // 300 would give 15 and is cut to 10. A window without animation, or a text without extent, gets
  // the start speed.
  speed = frames > 0 ? std::min(kMaxSpeed, extent / frames / 2.0) : kStartSpeed;
  if (speed <= 0) speed = kStartSpeed;
  return window;
}

bool CZirnInterface::WriteScrollEvents(CWindow2D* window, CSceneGraph* scene) {
  if (!window || !scene) return false;
  TransferFile file(TransferFileName(m_board, 4));
  if (!file.IsOpen()) return false;
  file.Put(1);
  // The window's scroll: its kind, its rate in hundredths of a pixel a frame, its pause bits.
  file.Put(window->GetWindowKind());
  file.Put(int32_t(std::lround(window->GetAnimationRate(false) * 100.0)));
  file.Put(window->GetPauseData());
  struct Event {
    int32_t frame, kind, value;
  };
  // Gathered first because the number of events stands before them in the file.
  std::vector<Event> events;
  int32_t length = 0;
  bool create = false;
  CNode* pauses = scene->GetPausesNode(&create);
  CNodeAnimation* animation = pauses ? pauses->GetAnimation() : nullptr;
  if (animation) {
    length = animation->GetLastFrame() - animation->GetInFrame();
    CKeyTrack* marks = animation->GetTrack(kPauseTrack);
    CKeyTrack* kinds = animation->GetTrack(kPauseKindTrack);
    CKeyTrack* values = animation->GetTrack(kPauseValueTrack);
    // The marks track decides where pauses are; the kind and value are looked up at the same
    // frame. The walk stops after 500 events, and later pauses are left out.
    for (KeyFrame* key = marks ? marks->FirstKey() : nullptr; key && int(events.size()) < kMaxPauseEvents;
         key = marks->NextKey(key->frame, false)) {
      if (key->value == 0) continue;
      const KeyFrame* kind = kinds ? kinds->FindKey(key->frame) : nullptr;
      const KeyFrame* value = values ? values->FindKey(key->frame) : nullptr;
      const int32_t k = kind ? int32_t(kind->value) : 0;
      // Only kinds 2 and 3 carry a value. A mark of kind 1 with a value key of 50 is written with
      // value 0, and a missing kind key counts as kind 0.
      events.push_back(Event{key->frame, k, (k == 2 || k == 3) && value ? int32_t(value->value) : 0});
    }
  }
  const RECT bounds = window->GetTextBounds(-2);
  file.Put(int32_t(events.size()));
  file.Put(length);
  file.Put(bounds.bottom - bounds.top);
  for (const Event& e : events) {
    file.Put(e.frame);
    file.Put(e.kind);
    file.Put(e.value);
  }
  return file.Good();
}

// The first frame with an enabled loop decides, and later loops are not looked at. The answer is
// -1 for endless, 0 for no loop, else the count with its fraction dropped.
int CZirnInterface::LoopRepeatCount(CSceneGraph* scene) const {
  if (!scene) return 0;
  bool create = false;
  CNode* loops = scene->GetLoopsNode(&create);
  CPrimitive* element = loops ? loops->GetPrimitive() : nullptr;
  CNodeAnimation* animation = loops ? loops->GetAnimation() : nullptr;
  if (!element || !animation) return 0;
  for (int32_t frame = animation->GetInFrame(); frame <= animation->GetLastFrame(); ++frame) {
    const std::unique_ptr<LoopInfo> loop = element->GetLoopInfo(frame);
    if (!loop || !loop->enabled) continue;
    // Tested before the cast below, since converting an infinite value to int is undefined.
    if (std::isinf(loop->iterations) || loop->iterations < 0) return -1;
    return int(loop->iterations);
  }
  return 0;
}

// The user is asked only when the channel's preference calls for it and no playlist is running; in
// the other cases the start counts as agreed.
bool CZirnInterface::AskToStart() {
  if (!m_owner || !m_owner->GetPromptToPlayPreference() || ZirnTransferHost().IsPlaylistRunning()) return true;
  return m_owner->ConfirmAnimationReady();
}

bool CZirnInterface::StartRollCrawl(double speed, int kind) {
  if (!m_owner) return false;
  SendCommand("\\VM\\C\\B\\1\\\\");
  WaitReady(kCommandReadyReads);
  SendCommand("\\PB\\N\\\\");
  WaitReady(kCommandReadyReads);
  int repeat = LoopRepeatCount(m_owner->GetSceneGraph());
  // The command takes a plain count, so an endless loop is sent as 1000 repeats.
  if (repeat < 0) repeat = 1000;
  char command[128];
  std::snprintf(command, sizeof command, "\\ME\\%s\\%4.2f\\L\\[C:\\File%d]\\", kind == kTransferRoll ? "RB" : "CB",
                std::min(speed, kMaxSpeed), m_board);
  std::string text = command;
  if (repeat != 0) text += std::to_string(repeat) + "\\\\";
  else text += "\\";
  // Asked after the two preparing commands and just before the start, so a refusal leaves
  // m_transfer unset and the text unplayed.
  if (!AskToStart()) return false;
  m_transfer.store(true);
  return SendCommand(text);
}

// In bytes: 15,728,640 as a rule and 49,283,072 for the F64 type. A 720 x 486 frame takes
// 1,399,680, so 11 or 35 such frames fit. Without the library or its type function the smaller
// budget applies.
int64_t CZirnInterface::FlipbookBudget() const {
  const int type = IsZirnLibraryLoaded() && Zirn().DGetZIRNType ? Zirn().DGetZIRNType(m_board) : 0;
  return type == kZirnTypeF64 ? kFlipbookBudgetF64 : kFlipbookBudget;
}

// Asks the board for room, waits for it to answer with the address of a frame table in a shared
// word, then copies each page to the address its table entry gives. It returns 0 only when every
// page was copied; any failure gives -1, even after some pages have gone over.
int CZirnInterface::TransferFlipbookFrames(CPrimitive* element, int slot) {
  CFlipbookPrimitive* book = AsFlipbook(element);
  if (!book || !IsZirnLibraryLoaded()) return -1;
  int32_t width = 0, height = 0;
  book->GetImageSize(width, height);
  const int frames = int(book->Pages().size());
  if (width <= 0 || height <= 0 || frames <= 0) return -1;
  uintptr_t host = 0;
  {
    std::lock_guard guard(ZirnBoardLock());
    Zirn().DGetZIRNBufPtr(m_board, &host, kZirnBufFlipbookWord);
  }
  if (host == 0) return -1;
  // The board changes this word outside the program, so it is read atomically and each poll
  // fetches it afresh.
  std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t*>(host));
  // Cleared before the command goes out, so a value left from an earlier load cannot be taken for
  // the answer.
  word.store(0);
  char command[96];
  // The board counts slots from 1, the program from 0. Height comes before width here.
  std::snprintf(command, sizeof command, "\\AA\\%d\\%d\\%d\\%d\\\\", slot + 1, frames, height, width);
  if (!SendCommand(command)) return -1;
  WaitReady(kFlipbookReadyReads);
  uint32_t table = 0;
  // Up to 50 polls of 10 ms, so about half a second before the load is given up.
  for (int poll = 0; poll < kFlipbookWordPolls && (table = word.load()) == 0; ++poll) Sleep(kFlipbookWordPollMs);
  if (table == 0 || table == kNoBoardMemory) return -1;
  std::vector<uint32_t> words;
  int n = 0;
  for (const auto& [index, image] : book->Pages()) {
    (void)index;
    if (!image || !BoardWords(*image, width, height, words)) return -1;
    // Table entries are 8 bytes, so page 3 is at table + 24. The second word of an entry holds the
    // board address of that page's pixels.
    const auto* descriptor = static_cast<const uint32_t*>(Zirn().DTranslateMemPtr(m_board, uintptr_t(table) + uintptr_t(n) * 8));
    if (!descriptor) return -1;
    auto* pixels = static_cast<uint32_t*>(Zirn().DTranslateMemPtr(m_board, descriptor[1]));
    if (!pixels) return -1;
    for (int row = 0; row < height; ++row)
      std::memcpy(pixels + size_t(row) * size_t(width), words.data() + size_t(row) * size_t(width), size_t(width) * 4);
    ++n;
  }
  return 0;
}

// Appends one command to `play` and one to `place`, so a caller can gather several flipbooks in
// the same strings. On false neither string has changed.
bool CZirnInterface::BuildFlipbookCommands(CPrimitive* element, int playSlot, int flipbookSlot, std::string& play,
                                           std::string& place, int frame) {
  CFlipbookPrimitive* book = AsFlipbook(element);
  CNode* node = book ? book->GetNode() : nullptr;
  if (!node) return false;
  int32_t width = 0, height = 0;
  book->GetImageSize(width, height);
  const int halfWidth = width / 2, halfHeight = height / 2;
  // The flipbook's place in window pixels counted from the lower left: through the canvas view's
  // camera, or without a canvas view as a flat element of the raster, from its centre.
  const int lines = OutputLines(m_pal.load());
  // A negative frame means the element's own first frame, which is what TransferFlipbooks asks
  // for.
  const int32_t at = frame >= 0 ? frame : node->GetInFrame();
  double windowX = 0, windowY = 0;
  int projectedWidth = 0, projectedHeight = 0;
  double viewWidth = 0, viewHeight = 0;
  if (ProjectOnCanvasView(*node, at, windowX, windowY, projectedWidth, projectedHeight)) {
    viewWidth = projectedWidth;
    viewHeight = projectedHeight;
  } else {
    SceneRaster raster;
    book->GetVideoFormat(&raster);
    viewWidth = raster.width > 0 ? raster.width : kOutputWidth;
    viewHeight = raster.height > 0 ? raster.height : lines;
    double px = 0, py = 0;
    if (FrameValuesRef values = node->GetFrameValues(at, 0, false)) {
      px = (*values)[XPosition];
      py = (*values)[YPosition];
    }
    // Scene positions count from the raster's centre: in a raster 720 wide, x 100 becomes 460.
    windowX = viewWidth / 2 + px;
    windowY = viewHeight / 2 + py;
  }
  // Scales the distance from the view's top to output lines, then steps back half the picture.
  // With 486 lines in both and windowY 243, a flipbook 100 high gets 244 - 50 = 194.
  int y = int((windowY + 1 - viewHeight) * (lines / viewHeight) + lines - halfHeight);
  int x = int(windowX * kOutputWidth / viewWidth - halfWidth);
  if (x < 0) x = 0;
  // Moved left so that the right edge stays on the output: a flipbook 200 wide at x 600 is placed
  // at 520.
  if (x + 2 * halfWidth > kOutputWidth) x = kOutputWidth - 2 * halfWidth;
  if (y < 0) y = 0;
  const int loop = m_owner ? LoopRepeatCount(m_owner->GetSceneGraph()) : 0;
  // The board is given the number of plays, not of repeats: a loop of 3 becomes 4 plays, no loop
  // becomes 1, and -1 stands for endless.
  const int repeat = loop > 0 ? loop + 1 : loop < 0 ? -1 : 1;
  char command[160];
  // The slot with the frames comes first, then the play slot. Two elements sharing one set of
  // frames therefore differ in the second number: \PA\1\1 and \PA\1\2.
  std::snprintf(command, sizeof command, "\\PA\\%d\\%d\\0\\%d\\%d\\%d\\1\\0\\0\\\\", flipbookSlot + 1,
                playSlot + 1, repeat, x, y);
  play += command;
  std::snprintf(command, sizeof command, "\\FD\\%d\\%d\\%d\\0\\\\", playSlot + 1, x, y);
  place += command;
  return true;
}

// Loads the scene's flipbooks, at most ten, in node order. Elements whose first pages have the
// same image path share one slot, so their frames are sent and charged to the budget once. False
// means that one did not fit, a load failed or nothing was found.
bool CZirnInterface::TransferFlipbooks(FlipbookSet& set, std::string& play, std::string& place) {
  CSceneGraph* scene = m_owner ? m_owner->GetSceneGraph() : nullptr;
  if (!scene) return false;
  const std::unique_lock<std::recursive_mutex> rendering = ZirnTransferHost().LockCanvasRendering();
  SendCommand("\\UA\\0\\\\");
  int64_t budget = FlipbookBudget();
  std::map<std::string, int> slotOf;  // image name -> flipbook slot
  for (CNode* node = scene->GetNextNode(nullptr); node && int(set.elements.size()) < kMaxFlipbooks;
       node = scene->GetNextNode(node)) {
    CFlipbookPrimitive* book = AsFlipbook(node->GetPrimitive());
    if (!book) continue;
    C2DObjectPrimitive* first = book->Pages().empty() ? nullptr : book->Pages().begin()->second;
    // A flipbook without a first page ends the walk; those gathered before it are still played.
    if (!first) break;
    const std::string name = first->imagePath;
    auto found = slotOf.find(name);
    if (found == slotOf.end()) {
      int32_t width = 0, height = 0;
      book->GetImageSize(width, height);
      // A flipbook of 30 pages at 200 x 100 takes 2,400,000 bytes. The 64-bit cast comes first so
      // that the whole product is computed in 64 bits.
      budget -= int64_t(width) * height * 4 * int64_t(book->Pages().size());
      if (budget < 0) return false;
      const int slot = int(slotOf.size());
      if (TransferFlipbookFrames(book, slot) != 0) return false;
      found = slotOf.emplace(name, slot).first;
    }
    // The element's play slot is the list's size before it is added, so this must run before the
    // push below.
    BuildFlipbookCommands(book, int(set.elements.size()), found->second, play, place, -1);
    set.names.push_back(name);
    set.elements.push_back(book);
  }
  return !set.elements.empty();
}

// Prepares the picture under the flipbooks in board memory, places their first frames, and only
// then sends the play commands. The steps depend on their order, and each is followed by a wait
// for the board; a wait that runs out does not stop the sequence.
bool CZirnInterface::StartFlipbooks(FlipbookSet& set, const std::string& play, const std::string& place) {
  if (!AskToStart()) return false;
  auto waitIdle = [this] {
    // Eleven reads with 10 ms after each, about 110 ms in all. A failed status read counts as
    // busy.
    for (int i = 0; i <= kCommandReadyReads; ++i) {
      bool busy = true;
      if (IsBoardBusy(busy) && !busy) return true;
      Sleep(10);
    }
    return false;
  };
  // Switched off so that the scene rendered below leaves them out; otherwise each flipbook would
  // also be drawn into the picture beneath it. They are switched on again before play starts.
  for (CPrimitive* element : set.elements) element->SetActive(false, true);
  SendCommand("\\SD\\1\\2\\\\");
  waitIdle();
  // The rest of the scene, under the flipbooks, into board memory without showing it.
  if (auto* tarq = dynamic_cast<CFrameBufferTarq*>(m_owner)) {
    const int lines = OutputLines(m_pal.load());
    // One line more than the standard, all zero at first. For PAL the scene is rendered from the
    // second line on, leaving the first empty; otherwise the spare line is the last.
    std::vector<uint32_t> frame(size_t(kOutputWidth) * size_t(lines + 1), 0);
    const size_t offset = m_pal.load() ? size_t(kOutputWidth) : 0;
    if (tarq->RenderSceneToBuffer(reinterpret_cast<uint8_t*>(frame.data() + offset)))
      BltFrame(reinterpret_cast<const uint8_t*>(frame.data()), true);
  }
  waitIdle();
  SendCommand("\\VM\\C\\B\\2\\\\");
  waitIdle();
  SendCommand(place);
  waitIdle();
  SendCommand("\\VX\\\\");
  waitIdle();
  SendCommand("\\SD\\2\\1\\\\");
  waitIdle();
  for (CPrimitive* element : set.elements) element->SetActive(true, true);
  m_transfer.store(true);
  const bool sent = SendCommand(play);
  // The settling time is spent before returning whether or not the command was sent; `sent` keeps
  // the result.
  Sleep(kPlaySettleMs);
  return sent;
}

// Pending events are dispatched first, so that an abort waiting in the queue is seen by the test
// that follows. The transfer's own flag then records it.
bool CZirnInterface::TransferGoesOn() {
  ZirnTransferHost().DispatchPendingEvents();
  if (!IsTransferAborted()) return true;
  m_transferAborted.store(true);
  return false;
}

// Only a pause marked on the first frame of the pauses' animation is waited for here; later ones
// went to the board in File 4 or are not handled by this method. No mark, or a mark of 0, lets the
// transfer go on at once.
bool CZirnInterface::WaitForStartPauses(CSceneGraph* scene) {
  bool create = false;
  CNode* pauses = scene ? scene->GetPausesNode(&create) : nullptr;
  CNodeAnimation* animation = pauses ? pauses->GetAnimation() : nullptr;
  CKeyTrack* marks = animation ? animation->GetTrack(kPauseTrack) : nullptr;
  if (!marks) return true;
  const KeyFrame* mark = marks->FindKey(animation->GetInFrame());
  if (!mark || mark->value == 0) return true;
  auto keyAt = [&](int track) -> const KeyFrame* {
    CKeyTrack* keys = animation->GetTrack(track);
    return keys ? keys->FindKey(mark->frame) : nullptr;
  };
  const KeyFrame* kind = keyAt(kPauseKindTrack);
  const KeyFrame* value = keyAt(kPauseValueTrack);
  TransferPauseServices services;
  if (m_owner) {
    services.mainFrame = m_owner->GetMainFrame();
    IChannelMainFrame* frame = m_owner->GetChannelMainFrame();
    services.gpi = frame ? frame->GetGpiManager() : nullptr;
  }
  const bool goOn = WaitForTransferPause(kind ? int(kind->value) : 0, value ? int(value->value) : 0, 0, true, services);
  // An interrupted wait is turned into an abort, so the check below, and later ones, give the same
  // answer.
  if (!goOn) SetTransferAborted(true);
  return TransferGoesOn();
}

// Prefers a roll or crawl: flipbooks are sent to the board only when the scene has no active
// scroll window. Both paths load the board, put out the rest of the scene, wait for a start pause
// and then start, checking for an abort between the steps. True means the start command was sent.
bool CZirnInterface::TransferAnimation(bool withEffect) {
  // An abort left from the last transfer is cleared before the first check can see it, and a
  // transfer still marked as running is reset before its files are replaced.
  m_transferAborted.store(false);
  if (m_transfer.load()) ResetTransfer();
  CSceneGraph* scene = m_owner ? m_owner->GetSceneGraph() : nullptr;
  if (!scene) return false;
  // Lives to the end of the method, so it covers every abort check below.
  const TransferKeyWatch watch;
  int kind = 0;
  auto* tarq = dynamic_cast<CFrameBufferTarq*>(m_owner);
  // The effect is used only on a Tarq channel; any other channel gets the plain download even when
  // an effect was asked for.
  auto putOut = [&] {
    if (withEffect && tarq) tarq->PlayEffectOnBoard(nullptr, false);
    else m_owner->DownloadAnimation(nullptr, nullptr);
  };
  // Returns false in each case, so a caller can leave with this one call.
  auto aborted = [this] {
    SendCommand("\\VM\\B\\F\\1\\\\");
    ZirnTransferHost().SetStatusText("Play Aborted");
    return false;
  };
  if (!FirstScrollWindow(scene, kind)) {
    if (!HasFlipbook(scene)) return false;
    FlipbookSet set;
    std::string play, place;
    if (!TransferFlipbooks(set, play, place)) {
      // The abort is tested before the memory warning, so a user who stopped the transfer does not
      // get a box about memory.
      if (!TransferGoesOn()) return aborted();
      AskUser("Not enough memory to transfer entire animation!", "Kesto", MB_OK | MB_ICONWARNING);
      return false;
    }
    if (!TransferGoesOn()) return aborted();
    putOut();
    WaitReady(kZirnTransferReadyReads);
    if (!TransferGoesOn() || !WaitForStartPauses(scene)) {
      SendCommand("\\UA\\0\\\\");
      return aborted();
    }
    // False here also covers a user who declined the prompt; the commands below then undo the
    // preparation without an abort message.
    if (StartFlipbooks(set, play, place)) return true;
    SendCommand("\\VM\\B\\F\\1\\\\");
    SendCommand("\\UA\\0\\\\");
    return false;
  }
  double speed = kStartSpeed;
  CWindow2D* window = TransferRollCrawl(kind, speed);
  if (!window) return TransferGoesOn() ? false : aborted();
  if (!TransferGoesOn()) return aborted();
  // The host puts out the rest of the scene; the board draws the text.
  window->SetActive(false, true);
  putOut();
  // Switched on again straight after the output, before any check can leave the method, so an
  // abort does not leave the window hidden in the scene.
  window->SetActive(true, true);
  WaitReady(kZirnTransferReadyReads);
  if (!TransferGoesOn() || !WaitForStartPauses(scene)) return aborted();
  if (StartRollCrawl(speed, kind)) return true;
  SendCommand("\\VM\\B\\F\\1\\\\");
  return false;
}

}  // namespace kesto
