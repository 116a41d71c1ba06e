/*
 * Reads single entries out of an options text and applies them to a Magick image.
 * ApplyImageOptions looks up each key through FindImageOption, so the steps run in the order of
 * its statements and not in that of the text. PadImageTo serves the centred scaling here and also
 * the image object's decoding of pictures to a wanted size.
 */
#include "automation/ImageOptions.h"

#include <Magick++.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kesto {
namespace {

char Lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

size_t FindNoCase(const std::string& text, const std::string& key) {
  if (key.empty() || key.size() > text.size()) return std::string::npos;
  for (size_t at = 0; at + key.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < key.size() && Lower(text[at + i]) == Lower(key[i])) ++i;
    if (i == key.size()) return at;
  }
  return std::string::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Red sits in the lowest byte: 255 is pure red and 16711680 (0xFF0000) pure blue.
Magick::Color ColorOfRgb(int value) {
  Magick::ColorRGB color((value & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0);
  return color;
}

}  // namespace

std::optional<std::string> FindImageOption(const std::string& options, const std::string& key) {
  // Only the first hit counts. In "borderColor=255 border=2" the key "border" is met inside
  // "borderColor", where "C" follows instead of "=", so border is absent.
  size_t at = FindNoCase(options, key);
  if (at == std::string::npos) return std::nullopt;
  at += key.size();
  while (at < options.size() && IsBlank(options[at])) ++at;
  if (at >= options.size() || options[at] != '=') return std::nullopt;
  ++at;
  while (at < options.size() && IsBlank(options[at])) ++at;
  if (at < options.size() && options[at] == '"') {
    const size_t close = options.find('"', at + 1);
    if (close == std::string::npos) return std::nullopt;
    return options.substr(at + 1, close - at - 1);
  }
  size_t end = at;
  while (end < options.size() && !IsBlank(options[end])) {
    if (options[end] == '"') return std::nullopt;
    ++end;
  }
  // Nothing after "=" gives an empty value, not an absent option; "quality=" is therefore applied
  // as 0.
  return options.substr(at, end - at);
}

int ImageOptionInteger(const std::string& value) { return int(std::strtol(value.c_str(), nullptr, 10)); }

void PadImageTo(Magick::Image& image, size_t width, size_t height) {
  const size_t w = image.columns();
  const size_t h = image.rows();
  // Example: a width of 101 with 200 wanted gives (200 - 101 + 1) / 2 = 50 on each side, 201 in
  // all; extent below cuts it to 200.
  const size_t padX = w < width ? (width - w + 1) / 2 : 0;
  const size_t padY = h < height ? (height - h + 1) / 2 : 0;
  if (padX > 0 || padY > 0) image.border(Magick::Geometry(padX, padY));
  // Exactly the geometry: the rounded-up halves may add one column or row too many.
  Magick::Geometry exact(width, height);
  // In Magick++ aspect(true) means that the proportions are not kept, so the size is taken
  // literally.
  exact.aspect(true);
  image.extent(exact, image.borderColor(), Magick::CenterGravity);
}

void ApplyImageOptions(Magick::Image& image, const std::string& options) {
  // Set first because scaleCenter, align and border below fill their new area with this colour.
  if (auto value = FindImageOption(options, "borderColor")) image.borderColor(ColorOfRgb(ImageOptionInteger(*value)));
  if (auto value = FindImageOption(options, "flip"); value && ImageOptionInteger(*value) == 1) image.flip();
  // Clamped before the cast, since a negative number would become a huge size_t.
  if (auto value = FindImageOption(options, "quality")) image.quality(size_t(std::max(0, ImageOptionInteger(*value))));
  if (auto value = FindImageOption(options, "scale")) {
    Magick::Geometry geometry(*value);
    geometry.aspect(true);
    image.sample(geometry);
  }
  if (auto value = FindImageOption(options, "scaleCenter")) {
    Magick::Geometry geometry(*value);
    const size_t width = geometry.width();
    const size_t height = geometry.height();
    image.sample(Magick::Geometry(width, height));  // fits, aspect kept
    // Example: 1920 x 1080 with "640x640" is sampled to 640 x 360, then gets 140 rows above and
    // below.
    PadImageTo(image, width, height);
  }
  if (auto value = FindImageOption(options, "align")) {
    const int n = ImageOptionInteger(*value);
    if (n > 0 && image.columns() % size_t(n) != 0) {
      // Rounds up to the next multiple: width 101 with n = 4 gives (25 + 1) * 4 = 104, the three
      // new columns on the right.
      const size_t width = (image.columns() / size_t(n) + 1) * size_t(n);
      Magick::Geometry geometry(width, image.rows());
      geometry.aspect(true);
      image.extent(geometry, image.borderColor(), Magick::NorthWestGravity);
    }
  }
  if (auto value = FindImageOption(options, "border")) image.border(Magick::Geometry(*value));
  if (auto value = FindImageOption(options, "format")) image.magick(*value);
  if (auto value = FindImageOption(options, "matte")) image.matte(ImageOptionInteger(*value) != 0);
  if (auto value = FindImageOption(options, "classType")) {
    const int type = ImageOptionInteger(*value);
    if (type == 1) image.classType(Magick::DirectClass);
    if (type == 2) {
      image.classType(Magick::PseudoClass);
      image.compressType(Magick::NoCompression);
    }
  }
}

}  // namespace kesto
