#pragma once
// Writers of our own for two of the imaging kit's still formats the image library does not write:
// IFF (a 24-bit interleaved bitmap, "FORM ILBM", uncompressed) and CLP (a clipboard file holding one
// device-independent bitmap, 24 bits a pixel). Both take RGBA pixels, top row first; alpha is dropped.

#include <cstdint>
#include <string>

namespace kesto {

// Whether the extension ("iff", "clp") has a writer here.
bool HasKitPictureWriter(const std::string& extension);
// Writes the picture in the extension's format to a temporary sibling renamed over `path` once whole;
// false for another extension, an empty picture or a write failure (no partial file is left).
bool WriteKitPicture(const std::string& extension, const std::string& path, const uint8_t* rgba, int width,
                     int height);

}  // namespace kesto
