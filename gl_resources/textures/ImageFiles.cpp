/*
 * Turns an image name into the absolute path of an existing regular file, or into an empty string
 * when it is refused, and installs the ImageMagick policy. SafeImagePath first tries to split off
 * a Photoshop layer; if that works, the base file alone is checked and the layer is put back,
 * otherwise the whole name goes through the same check.
 */
#include "gl_resources/textures/ImageFiles.h"

#include <Magick++.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "gl_resources/textures/ImagePolicyText.h"

namespace kesto::gl {
namespace {

namespace fs = std::filesystem;

// Characters the reader gives a meaning of its own inside a file name (format prefixes, frame and size
// suffixes, pipes); a name holding one is not a plain file name.
bool HasReaderSyntax(const std::string& path) {
  for (unsigned char c : path) {
    if (c < 0x20 || c == '[' || c == ']' || c == ':' || c == '|' || c == '@' || c == '%') return true;
  }
  return false;
}

// The syntax test runs twice because making the path absolute puts the current directory in front,
// and that may hold a reserved character itself.
std::string RegularFile(const std::string& path) {
  if (path.empty() || HasReaderSyntax(path)) return {};
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(path), error);
  if (error || !fs::is_regular_file(absolute, error) || error) return {};
  const std::string text = absolute.lexically_normal().string();
  return HasReaderSyntax(text) ? std::string() : text;
}

// Splits "x.psd[12]" into "x.psd" and "12".
bool SplitLayer(const std::string& name, std::string& file, std::string& layer) {
  if (name.size() < 7 || name.back() != ']') return false;
  const size_t open = name.rfind('[');
  // The bracket needs four characters before it for the extension and at least one after it, so
  // "x.psd[]" (open 5, size 7) fails, while "x.psd[12]" (open 5, size 9) gives the two characters
  // from position 6.
  if (open == std::string::npos || open < 4 || open + 2 >= name.size()) return false;
  layer = name.substr(open + 1, name.size() - open - 2);
  if (layer.size() > 6) return false;
  for (char c : layer)
    if (c < '0' || c > '9') return false;
  file = name.substr(0, open);
  const std::string extension = file.substr(file.size() - 4);
  return extension == ".psd" || extension == ".PSD";
}

}  // namespace

// The outcome of the first call is kept, so a failed installation is reported again by later calls
// and not retried.
bool InstallImagePolicy() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    installed = MagickCore::SetMagickSecurityPolicy(kImagePolicyXml, exception) == MagickCore::MagickTrue;
    MagickCore::DestroyExceptionInfo(exception);
  });
  return installed;
}

bool IsPhotoshopLayerName(const std::string& name) {
  return name.find(".psd[") != std::string::npos || name.find(".PSD[") != std::string::npos;
}

std::string SafeImagePath(const std::string& name) {
  std::string file, layer;
  if (SplitLayer(name, file, layer)) {
    const std::string base = RegularFile(file);
    return base.empty() ? std::string() : base + "[" + layer + "]";
  }
  return RegularFile(name);
}

}  // namespace kesto::gl
