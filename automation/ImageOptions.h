#pragma once
// The options text of the image object's Save and Load: entries KEY=value or KEY="value". A key is
// found at its first occurrence anywhere in the text (any case) and must be followed by optional
// blanks and "="; otherwise the option counts as absent, even when a later entry has that key. After
// "=" blanks are skipped; a quoted value runs to the closing quote (an unclosed quote: absent), an
// unquoted one to the next blank or the end (a quote inside it: absent). Values keep their case.

#include <optional>
#include <string>

namespace Magick {
class Image;
}

namespace kesto {

std::optional<std::string> FindImageOption(const std::string& options, const std::string& key);
// The leading decimal number of a value (0 when it has none).
int ImageOptionInteger(const std::string& value);

// Applies the options to the image in their fixed order: borderColor, flip, quality, scale,
// scaleCenter, align, border, format, matte, classType. The imaging library's exceptions pass through.
void ApplyImageOptions(Magick::Image& image, const std::string& options);

// Pads the image up to width x height with a centred border (half of each shortfall, rounded up, on
// both sides of each short dimension) and sets its size to exactly the geometry.
void PadImageTo(Magick::Image& image, size_t width, size_t height);

}  // namespace kesto
