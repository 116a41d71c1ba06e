/*
 * Builds RGBA pictures and measures or converts them. The sources all size the buffer through
 * Create, which enforces the side limit, and then fill it from the top row down. Files pass from
 * CreateDibFromFile through CreateDibFromMagick, where colours are multiplied by alpha unless
 * m_bNoPreMult is set; pixel buffers and anchor ramps keep their colours as given. Magick++
 * exceptions are caught here and become a false or fallback result, with the text left in
 * M_sLastImageMagickErr.
 */
#include "outside/velmar2dcg/Dib.h"

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>


bool CDib::m_bNoPreMult = false;
bool CDib::m_bMergeLayers = true;
std::string CDib::M_sLastImageMagickErr;

namespace {

// Runs once per process, whichever thread comes first. CreateDibFromMagick does not call it, since
// its caller already holds a Magick image.
void InitMagick() {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// At the largest side the buffer is 16384 * 16384 * 4 bytes, or 1 GiB.
bool SideOk(int w, int h) { return w > 0 && h > 0 && w <= CDib::kMaxSide && h <= CDib::kMaxSide; }

void Premultiply(std::vector<uint8_t>& px) {
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    const unsigned a = px[i + 3];
    // Adding 127 rounds to nearest: a channel of 200 at alpha 128 gives 25727 / 255 = 100. Running
    // this twice on one picture would darken it again.
    for (int c = 0; c < 3; ++c) px[i + c] = uint8_t((px[i + c] * a + 127) / 255);
  }
}

struct Rgba {
  double c[4];
};

Rgba FromAnchor(const Anchor& a) {
  return Rgba{{double(GetRValue(a.m_Color)), double(GetGValue(a.m_Color)), double(GetBValue(a.m_Color)),
               double(std::clamp(a.m_Alpha, 0, 255))}};
}

// The crossing colour of a vertical line (v, v') and a horizontal line (h, h'), per channel in integers.
Rgba Crossing(const Rgba& v, const Rgba& vp, double posV, const Rgba& h, const Rgba& hp, double posH) {
  Rgba out;
  for (int k = 0; k < 4; ++k) {
    // The offset is truncated towards zero: from 10 to 255 at position 0.5 it is 122, which gives
    // 132.
    const int c1 = int(h.c[k]) + int(std::trunc(posV * (hp.c[k] - h.c[k])));
    const int c2 = int(v.c[k]) + int(std::trunc(posH * (vp.c[k] - v.c[k])));
    out.c[k] = double((c1 + c2) / 2);
  }
  return out;
}

struct Line {
  double pos;
  Rgba a, b;  // vertical: bottom, top; horizontal: left, right
};

}  // namespace

bool CDib::Create(int width, int height) {
  // A refused size leaves the previous picture untouched.
  if (!SideOk(width, height)) return false;
  m_width = width;
  m_height = height;
  m_pixels.assign(size_t(width) * height * 4, 0);
  return true;
}

bool CDib::CreateDibFromPixels(int width, int height, const void* pixels, int bitsPerPixel, void*, int flags) {
  if (!pixels || !SideOk(width, height)) return false;
  if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (!Create(width, height)) return false;
  const auto* src = static_cast<const uint8_t*>(pixels);
  const int bytes = bitsPerPixel / 8;
  // Windows rows of 8 and 24 bits are padded to four bytes.
  const size_t stride = (size_t(width) * bytes + 3) & ~size_t(3);
  const bool bgr = !(flags & pfRgb);
  for (int y = 0; y < height; ++y) {
    const int srcRow = (flags & pfBottomUp) ? height - 1 - y : y;
    const uint8_t* s = src + srcRow * (bitsPerPixel == 32 ? size_t(width) * 4 : stride);
    uint8_t* d = &m_pixels[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x, d += 4) {
      if (bytes == 1) {
        // An 8-bit value is taken as a grey level and not as a palette index.
        d[0] = d[1] = d[2] = s[x];
        d[3] = 255;
        continue;
      }
      const uint8_t* p = s + size_t(x) * bytes;
      d[0] = bgr ? p[2] : p[0];
      d[1] = p[1];
      d[2] = bgr ? p[0] : p[2];
      d[3] = bytes == 4 ? p[3] : 255;
    }
  }
  return true;
}

bool CDib::CreateDibFromMagick(const Magick::Image& image, int width, int height, void*, int format) {
  try {
    Magick::Image img(image);
    if (width > 0 && height > 0 && (int(img.columns()) != width || int(img.rows()) != height)) {
      // Setting aspect makes the resize hit exactly this width and height; without it Magick++
      // would keep the proportions and could return a smaller side.
      Magick::Geometry g(width, height);
      g.aspect(true);
      img.resize(g);
    }
    const int w = int(img.columns()), h = int(img.rows());
    if (!Create(w, h)) return false;
    if (format == mfRgbaFlipped) img.flip();
    img.write(0, 0, w, h, "RGBA", Magick::CharPixel, m_pixels.data());
    // Alpha is filled in before Premultiply, which reads it to scale the colours.
    if (format == mfRgbaOpaque && !img.matte())
      for (size_t i = 3; i < m_pixels.size(); i += 4) m_pixels[i] = 255;
    if (!m_bNoPreMult) Premultiply(m_pixels);
    return true;
  } catch (const std::exception& e) {
    M_sLastImageMagickErr = e.what();
    Destroy();
    return false;
  }
}

bool CDib::CreateDibFromFile(const std::string& path, int width, int height, void* dc, int, bool keepAlpha) {
  InitMagick();
  try {
    std::list<Magick::Image> layers;
    Magick::readImages(&layers, path);
    if (layers.empty()) {
      M_sLastImageMagickErr = "no picture in " + path;
      return false;
    }
    Magick::Image img = layers.front();
    // With merging off, or with a single layer, the first layer alone is used.
    if (layers.size() > 1 && m_bMergeLayers) Magick::flattenImages(&img, layers.begin(), layers.end());
    if (!CreateDibFromMagick(img, width, height, dc, mfRgbaOpaque)) return false;
    // The colours may already be multiplied by alpha, so making the pixels opaque leaves them as
    // they would look over black: red 255 at alpha 128 stays 128.
    if (!keepAlpha)
      for (size_t i = 3; i < m_pixels.size(); i += 4) m_pixels[i] = 255;
    return true;
  } catch (const std::exception& e) {
    M_sLastImageMagickErr = e.what();
    Destroy();
    return false;
  }
}

// Lays vertical and horizontal lines over the picture, works out a colour at each grid crossing
// and blends bilinearly inside each grid cell. Anchors 0, 3, 6 and 9 are the top-left,
// bottom-left, bottom-right and top-right corners. Alpha is blended like the colours and is not
// multiplied into them.
bool CDib::CreateDibFromAnchor(int width, int height, const AnchorInformation& info, int drawingCase) {
  if (!Create(width, height)) return false;
  const Anchor* a = info.m_Anchors;
  const int dc = std::clamp(drawingCase, 0, 8);
  // Which side anchors split the picture follows from the case; every line is drawn straight.
  const bool useV = dc == 1 || dc == 2 || dc >= 5;
  const bool useH = dc == 3 || dc == 4 || dc >= 5;
  const bool bothV = dc == 2 || dc == 7 || dc == 8;
  const bool bothH = dc == 4 || dc == 6 || dc == 8;
  std::vector<Line> vs{{0.0, FromAnchor(a[3]), FromAnchor(a[0])}};
  std::vector<Line> hs{{0.0, FromAnchor(a[0]), FromAnchor(a[9])}};
  // Only anchor k sets the line's position; its partner on the opposite side gives just the colour
  // of the other end.
  auto addV = [&](int k, int partner) { vs.push_back({std::clamp<double>(a[k].m_Position, 0, 1), FromAnchor(a[k]), FromAnchor(a[partner])}); };
  auto addH = [&](int k, int partner) { hs.push_back({std::clamp<double>(a[k].m_Position, 0, 1), FromAnchor(a[k]), FromAnchor(a[partner])}); };
  if (useV) {
    if (bothV) { addV(4, 11); addV(5, 10); }
    else if (a[4].m_Enabled) addV(4, 11);
    else addV(5, 10);
  }
  if (useH) {
    if (bothH) { addH(1, 8); addH(2, 7); }
    else if (a[1].m_Enabled) addH(1, 8);
    else addH(2, 7);
  }
  vs.push_back({1.0, FromAnchor(a[6]), FromAnchor(a[9])});
  hs.push_back({1.0, FromAnchor(a[3]), FromAnchor(a[6])});
  // The border lines stay out of the sort, so they remain first and last even when an anchor sits
  // at 0 or 1. The cell search and the border tests in the lambda below rely on that.
  std::stable_sort(vs.begin() + 1, vs.end() - 1, [](const Line& x, const Line& y) { return x.pos < y.pos; });
  std::stable_sort(hs.begin() + 1, hs.end() - 1, [](const Line& x, const Line& y) { return x.pos < y.pos; });
  // Colour at grid point (vertical line i, horizontal line j); y runs down, 0 at the top.
  auto at = [&](size_t i, size_t j) -> Rgba {
    const bool sideX = i == 0 || i + 1 == vs.size();
    const bool sideY = j == 0 || j + 1 == hs.size();
    if (sideX && sideY) {
      if (i == 0) return j == 0 ? FromAnchor(a[0]) : FromAnchor(a[3]);
      return j == 0 ? FromAnchor(a[9]) : FromAnchor(a[6]);
    }
    // On a border the colour is that of the crossing line's own end, so an anchor's colour shows
    // exactly at its position.
    if (sideX) return i == 0 ? hs[j].a : hs[j].b;
    if (sideY) return j == 0 ? vs[i].b : vs[i].a;
    return Crossing(vs[i].a, vs[i].b, vs[i].pos, hs[j].a, hs[j].b, hs[j].pos);
  };
  for (int y = 0; y < height; ++y) {
    // Dividing by height - 1 puts the first row at 0 and the last at 1; a single row takes the top
    // colours.
    const double fy = height > 1 ? double(y) / (height - 1) : 0.0;
    size_t j = 0;
    while (j + 2 < hs.size() && fy > hs[j + 1].pos) ++j;
    const double spanY = hs[j + 1].pos - hs[j].pos;
    // The span is zero when an anchor sits at position 0; row 0 then keeps the top border's
    // colours instead of dividing by zero.
    const double ty = spanY > 0 ? std::clamp((fy - hs[j].pos) / spanY, 0.0, 1.0) : 0.0;
    for (int x = 0; x < width; ++x) {
      const double fx = width > 1 ? double(x) / (width - 1) : 0.0;
      size_t i = 0;
      while (i + 2 < vs.size() && fx > vs[i + 1].pos) ++i;
      const double spanX = vs[i + 1].pos - vs[i].pos;
      const double tx = spanX > 0 ? std::clamp((fx - vs[i].pos) / spanX, 0.0, 1.0) : 0.0;
      const Rgba c00 = at(i, j), c10 = at(i + 1, j), c01 = at(i, j + 1), c11 = at(i + 1, j + 1);
      uint8_t* d = &m_pixels[(size_t(y) * width + x) * 4];
      for (int k = 0; k < 4; ++k) {
        const double top = c00.c[k] + (c10.c[k] - c00.c[k]) * tx;
        const double bottom = c01.c[k] + (c11.c[k] - c01.c[k]) * tx;
        d[k] = uint8_t(std::clamp(std::lround(top + (bottom - top) * ty), 0L, 255L));
      }
    }
  }
  return true;
}

bool CDib::StretchDib(int width, int height) {
  if (!IsValid() || !SideOk(width, height)) return false;
  if (width == m_width && height == m_height) return true;
  // Every output pixel reads the old picture, so the result is built apart and the size changes
  // only after the last read.
  std::vector<uint8_t> out(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Corners map onto corners: going from 4 rows to 7, row 3 reads at 3 * 3 / 6 = 1.5, halfway
    // between rows 1 and 2.
    const double sy = height > 1 ? double(y) * (m_height - 1) / (height - 1) : 0.0;
    // The last row lands on the final source row, which has no neighbour below, hence the limit on
    // y1.
    const int y0 = int(sy), y1 = std::min(y0 + 1, m_height - 1);
    const double ty = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = width > 1 ? double(x) * (m_width - 1) / (width - 1) : 0.0;
      const int x0 = int(sx), x1 = std::min(x0 + 1, m_width - 1);
      const double tx = sx - x0;
      for (int k = 0; k < 4; ++k) {
        auto p = [&](int xx, int yy) { return double(m_pixels[(size_t(yy) * m_width + xx) * 4 + k]); };
        const double top = p(x0, y0) + (p(x1, y0) - p(x0, y0)) * tx;
        const double bottom = p(x0, y1) + (p(x1, y1) - p(x0, y1)) * tx;
        out[(size_t(y) * width + x) * 4 + k] = uint8_t(std::lround(top + (bottom - top) * ty));
      }
    }
  }
  m_pixels = std::move(out);
  m_width = width;
  m_height = height;
  return true;
}

void CDib::Destroy() {
  m_width = m_height = 0;
  m_pixels.clear();
  m_pixels.shrink_to_fit();
}

SIZE CDib::DibSize(const std::string& path, SIZE fallback, Magick::Image* image) {
  InitMagick();
  try {
    if (image) {
      image->read(path);
      return SIZE{LONG(image->columns()), LONG(image->rows())};
    }
    Magick::Image probe;
    // Pinging asks Magick++ for the picture's attributes without decoding its pixels into memory.
    probe.ping(path);
    return SIZE{LONG(probe.columns()), LONG(probe.rows())};
  } catch (const std::exception& e) {
    M_sLastImageMagickErr = e.what();
    return fallback;
  }
}

bool CDib::MultipleLayerFile(const std::string& path) {
  InitMagick();
  try {
    std::list<Magick::Image> layers;
    // This reads every layer in full just to count them, so it costs as much as loading the file.
    Magick::readImages(&layers, path);
    return layers.size() > 1;
  } catch (const std::exception& e) {
    M_sLastImageMagickErr = e.what();
    return false;
  }
}

void CDib::SwapPixelStorageForQT() {
  // A second call restores the order. The picture does not record the swap, so after one call
  // PixelAt returns red and blue exchanged.
  for (size_t i = 0; i + 3 < m_pixels.size(); i += 4) std::swap(m_pixels[i], m_pixels[i + 2]);
}

uint32_t CDib::PixelAt(int x, int y) const {
  // Outside the picture the result is 0, which equals a transparent black pixel.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  const uint8_t* p = &m_pixels[(size_t(y) * m_width + x) * 4];
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
