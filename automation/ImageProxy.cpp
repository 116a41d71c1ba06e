/*
 * Implements the script image object: a picture that may come from an element object, a 2D image
 * element, a file, a bitmap or plain pixels, as set up by one of the For... factories.
 * BuildWorkingImage turns the first source that answers into a Magick image, which Save, Effect
 * and Dimensions use. Load and FromRGBA fill m_pixels, m_width, m_height and m_channelMap, which
 * belong together, while SetImageData and FromDIB write into the element instead. Results return
 * through out arguments by PutOut. Members that exchange memory addresses serve only callers
 * inside this process.
 */
#include "automation/ImageProxy.h"

#include <Magick++.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "automation/ApplicationFiles.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationMessages.h"
#include "automation/AutomationShell.h"
#include "automation/CallOrigin.h"
#include "automation/CanvasProxy.h"
#include "automation/ElementProxy.h"
#include "automation/ImageOptions.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/ImageFiles.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"

namespace kesto {
namespace {

// Shared by the whole process and read when an image object is constructed; changing it later does
// not affect objects that exist already.
std::atomic<bool> g_offscreenDefault{false};

Variant ImageBool(bool value) { return Variant::Bool(value); }

// The VARIANT an out argument finally refers to (through chains of references), or null.
Variant* OutTarget(const Variant& argument) {
  // Only references to a VARIANT are followed here. References to a typed variable, such as a
  // long, give null and are served by AssignThroughRef in PutOut.
  if (argument.Type() != (VT_BYREF | VT_VARIANT)) return nullptr;
  auto* target = static_cast<Variant*>(argument.RefStorage());
  while (target != nullptr && target->Type() == (VT_BYREF | VT_VARIANT)) target = static_cast<Variant*>(target->RefStorage());
  return target;
}

// Stores a value as it is (a by-reference value stays a reference) into an out argument.
void PutOut(const Variant& argument, Variant value) {
  // A VARIANT target takes any value, references included. A typed target takes plain values only,
  // and an argument passed by value is left alone without an error.
  if (Variant* target = OutTarget(argument)) {
    *target = std::move(value);
  } else if (argument.IsByRef() && !value.IsByRef()) {
    (void)argument.AssignThroughRef(value);
  }
}

// Replaces each opacity by the range minus itself. For an image from ImageOfComplemented this
// undoes the inversion made there: alpha 200 was stored as 55 and becomes 200 again.
void ComplementAlpha(Magick::Image& image) {
  // Magick images share their data until changed; this gives the image its own copy before its
  // pixels are written directly.
  image.modifyImage();
  // Without the matte flag the opacity values would not count as part of the picture.
  if (!image.matte()) image.matte(true);
  const size_t w = image.columns(), h = image.rows();
  Magick::Pixels view(image);
  Magick::PixelPacket* p = view.get(0, 0, w, h);
  if (p == nullptr) return;
  using MagickCore::Quantum;
  const double range = double(QuantumRange);
  for (size_t i = 0; i < w * h; ++i) p[i].opacity = static_cast<Quantum>(range - double(p[i].opacity));
  // Writes the changed pixels back to the image; without it the edits could be lost with the view.
  view.sync();
}

// Pixels 4 bytes each with colours as they are and alpha 255 - a.
Magick::Image ImageOfComplemented(const uint8_t* rgba, int32_t width, int32_t height, bool flipRows) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    // With flipRows the output's first row is the input's last: for height 3 the source rows are
    // taken as 2, 1, 0.
    const uint8_t* s = rgba + size_t(flipRows ? height - 1 - y : y) * size_t(width) * 4;
    uint8_t* d = pixels.data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, s += 4, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = uint8_t(255 - s[3]);
    }
  }
  return Magick::Image(size_t(width), size_t(height), "RGBA", Magick::CharPixel, pixels.data());
}

bool ValidMap(const std::string& map) {
  // One to four letters are accepted, and repeated letters pass. Callers rely on the upper limit
  // of four when they size a buffer at four bytes a pixel.
  if (map.empty() || map.size() > 4) return false;
  return map.find_first_not_of("RGBAaCMYKIOP") == std::string::npos;
}

// The bytes of an array's data as the array holds them (element size x count); none for arrays of
// VARIANTs, texts or objects, whose data is not plain bytes.
std::optional<std::vector<uint8_t>> ArrayData(const Variant& argument) {
  const SafeArray* array = FollowReferences(argument).ArrayValue();
  if (array == nullptr) return std::nullopt;
  const VARTYPE type = array->ElementType();
  // Byte arrays are copied whole; the other types go through the element loop below.
  if (type == VT_UI1) return array->Bytes();
  size_t size = 0;
  switch (type) {
    case VT_I1: size = 1; break;
    case VT_I2: case VT_UI2: case VT_BOOL: size = 2; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: size = 4; break;
    case VT_R8: case VT_I8: case VT_UI8: size = 8; break;
    default: return std::nullopt;
  }
  std::vector<uint8_t> bytes(array->TotalElements() * size);
  for (size_t i = 0; i < array->TotalElements(); ++i) {
    Variant element;
    // One unreadable element gives up the whole array, so a caller does not get data that is
    // partly zero.
    if (FAILED(array->GetAt(i, element))) return std::nullopt;
    // Floating-point elements are copied as their bit patterns; going through IntValue as below
    // would cut off the fraction.
    if (type == VT_R4) {
      const float value = float(element.RealValue());
      std::memcpy(&bytes[i * 4], &value, 4);
    } else if (type == VT_R8) {
      const double value = element.RealValue();
      std::memcpy(&bytes[i * 8], &value, 8);
    } else {
      const int64_t value = element.IntValue();
      // Example: the 16-bit value -2 is FE FF FF FF FF FF FF FF as an int64, and its first two
      // bytes, FE FF, are what the array held.
      std::memcpy(&bytes[i * size], &value, size);  // little-endian: the low bytes
    }
  }
  return bytes;
}

// Writes the image to a temporary file beside the target and renames it over the target. The format is
// the one asked for, else the target's extension, else the image's own.
void WriteReplacing(Magick::Image& image, const std::string& path, const std::string& format = {}) {
  const std::filesystem::path target(path);
  std::filesystem::path temporary = target;
  // The temporary file lies in the target's folder so that the rename stays on one file system and
  // replaces the target in a single step. The process id keeps two running instances apart.
  temporary += ".kesto-" + std::to_string(::getpid()) + ".tmp";
  std::string coder = format;
  if (coder.empty()) {
    coder = target.extension().string();
    // Drops the leading dot: ".png" becomes "png".
    if (!coder.empty()) coder.erase(0, 1);
  }
  if (coder.empty()) coder = image.magick();
  try {
    // The prefix fixes the format, as in "png:/tmp/a.png.kesto-12.tmp"; the ending ".tmp" says
    // nothing about it.
    image.write(coder + ":" + temporary.string());
    std::filesystem::rename(temporary, target);
  } catch (...) {
    std::error_code ignored;
    // The form with an error code does not throw on a file error, so the original exception is the
    // one that reaches the caller.
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

std::string ImageText(const Magick::Exception& error) { return error.what(); }

}  // namespace

// Works in place on R, G, B, A bytes and leaves alpha as it is. Adding a / 2 rounds to nearest:
// colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
void RemovePremultipliedAlpha(uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned a = rgba[3];
    for (int c = 0; c < 3; ++c) {
      if (a == 0) {
        // Colour divided by zero alpha has no meaning, so a fully transparent pixel becomes black.
        rgba[c] = 0;
      } else {
        const unsigned value = (unsigned(rgba[c]) * 255u + a / 2u) / a;
        // A colour larger than its alpha would pass 255, for example 200 at alpha 100 gives 510,
        // so the result is capped before it is narrowed to a byte.
        rgba[c] = uint8_t(std::min(255u, value));
      }
    }
  }
}

CImageProxy::CImageProxy() : m_usePBuffer(OffscreenDefault()) { gl::InstallImagePolicy(); }

CImageProxy::~CImageProxy() {
  m_shared.Close();
  // Gives back the reference that ForElementObject took.
  if (m_elementObject) m_elementObject->Release();
}

void CImageProxy::SetOffscreenDefault(bool on) { g_offscreenDefault.store(on); }
// On in server mode (embedded, started by automation or forced).
bool CImageProxy::OffscreenDefault() {
  if (g_offscreenDefault.load()) return true;
  return GetAutomationShell().IsServerMode();
}

CImageProxy* CImageProxy::ForElementObject(CElementProxy* elementObject) {
  auto* image = new CImageProxy();
  // The image object may outlive the script's own reference to the element object, so it takes one
  // of its own; a null argument is allowed and leaves the image without a source.
  if (elementObject) elementObject->AddRef();
  image->m_elementObject = elementObject;
  return image;
}

CImageProxy* CImageProxy::ForBackground(CElementProxy* backgroundObject) {
  CImageProxy* image = ForElementObject(backgroundObject);
  // The flag makes Dimensions measure the canvas viewport and not the screen rectangle of the
  // element.
  image->m_background = true;
  return image;
}

CImageProxy* CImageProxy::ForImageElement(C2DObjectPrimitive* element) {
  auto* image = new CImageProxy();
  image->m_imageElement = element;
  if (element) {
    // The element is not owned, so the mark is kept to find out later whether it still exists. The
    // file name is kept as well, and BuildWorkingImage can fall back to it once the element is
    // gone.
    image->m_imageMark = element->GetLiveMark();
    image->m_fileName = element->imagePath;
  }
  return image;
}

CImageProxy* CImageProxy::ForFile(const std::string& path) {
  auto* image = new CImageProxy();
  image->m_fileName = path;
  return image;
}

CImageProxy* CImageProxy::ForBitmap(ImageBitmap bitmap) {
  auto* image = new CImageProxy();
  image->m_bitmap = std::move(bitmap);
  return image;
}

// Takes the values without checking that they fit together; BuildWorkingImage and GetImageData
// compare the buffer size with width, height and map before they read it.
CImageProxy* CImageProxy::ForPixels(std::vector<uint8_t> pixels, int32_t width, int32_t height, std::string map) {
  auto* image = new CImageProxy();
  image->m_pixels = std::move(pixels);
  image->m_width = width;
  image->m_height = height;
  image->m_channelMap = std::move(map);
  return image;
}

C2DObjectPrimitive* CImageProxy::ImageElement() const {
  if (m_imageElement == nullptr) return nullptr;
  // Members go through this function and not through m_imageElement, because the plain pointer
  // stays set after the element has been destroyed.
  if (m_imageMark && !m_imageMark->IsLive()) return nullptr;
  return m_imageElement;
}

void CImageProxy::RefuseOutsideCall(const char* member) const {
  if (IsOutsideAutomationCall()) {
    ThrowDispatchException(kImageOutsideRefused, std::string(member) + ": memory addresses are not taken over the automation socket");
  }
}

std::string CImageProxy::NodeName() const {
  // Used to name the node in the log when Save finds no picture; empty when neither source has a
  // node.
  if (C2DObjectPrimitive* element = ImageElement(); element && element->GetNode()) return element->GetNode()->GetName();
  if (m_elementObject) {
    ElementHold element = m_elementObject->Hold();
    if (element && element->GetNode()) return element->GetNode()->GetName();
  }
  return {};
}

// The raster of the 2D image element: its image width x height, limited to the raster, as B, G, R, A
// bytes, rows as the raster keeps them.
bool CImageProxy::ReadRaster(std::vector<uint8_t>& bgra, int32_t& width, int32_t& height) const {
  C2DObjectPrimitive* element = ImageElement();
  if (element == nullptr || element->block == nullptr || !element->block->HoldsPicture()) return false;
  const TexPixels& raster = *element->block;
  const int32_t channels = raster.channels;
  if (channels != 3 && channels != 4) return false;
  // The picture may be smaller than the raster it lies in: 300 columns in a raster 512 wide give
  // 300. An image size that is not positive means the whole raster.
  width = std::min(element->imageWidth > 0 ? element->imageWidth : raster.width, raster.width);
  height = std::min(element->imageHeight > 0 ? element->imageHeight : raster.height, raster.height);
  if (width <= 0 || height <= 0) return false;
  // The raster's byte order depends on this field: red first when it is nonzero, blue first
  // otherwise. SetImageData uses the same test when it writes.
  const bool rgbOrder = element->finalName != 0;
  bgra.assign(size_t(width) * size_t(height) * 4, 0);
  for (int32_t y = 0; y < height; ++y) {
    // Source rows advance by the raster's width and output rows by the picture's, so the unused
    // columns on the right are skipped.
    const uint8_t* s = raster.data.data() + size_t(y) * size_t(raster.width) * size_t(channels);
    uint8_t* d = bgra.data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, s += channels, d += 4) {
      d[0] = rgbOrder ? s[2] : s[0];
      d[1] = s[1];
      d[2] = rgbOrder ? s[0] : s[2];
      // A raster of three channels has no alpha and is reported as opaque.
      d[3] = channels == 4 ? s[3] : 255;
    }
  }
  return true;
}

// Tries the sources in a fixed order and returns the first that yields an image, or nullopt when
// none does. A source that fails is passed over, so an element that cannot be captured may still
// be served from its file or pixels.
std::optional<Magick::Image> CImageProxy::BuildWorkingImage() {
  // 1. the element object, captured
  if (m_elementObject) {
    CapturedPixels captured;
    // The capture is turned upside down on the way, so the image starts with the top row.
    if (CaptureElement(captured)) return ImageOfComplemented(captured.rgba.data(), captured.width, captured.height, true);
  }
  // 2. the 2D image element's raster
  {
    std::vector<uint8_t> bgra;
    int32_t w = 0, h = 0;
    if (ReadRaster(bgra, w, h)) {
      // ReadRaster delivers blue first, while ImageOfComplemented reads red first, so the two are
      // exchanged in each pixel.
      for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
      return ImageOfComplemented(bgra.data(), w, h, false);
    }
  }
  // 3. the image file
  if (!m_fileName.empty()) {
    const std::string path = gl::SafeImagePath(m_fileName);
    try {
      // A refused path is raised as an open error, so the user sees the same kind of message as
      // for a file that cannot be opened.
      if (path.empty()) throw Magick::ErrorFileOpen("unable to open image '" + m_fileName + "'");
      Magick::Image image;
      image.read(path);
      // Reached only by a clean read. A warning drops the image and moves on silently to the
      // bitmap and the pixels; an error does the same after showing its text.
      return image;
    } catch (const Magick::Warning&) {
    } catch (const Magick::Exception& error) {
      if (Prompt* prompt = GetPrompt()) prompt->Ask(ImageText(error), "Kesto", MB_OK);
    }
  }
  // 4. the bitmap
  if (m_bitmap && m_bitmap->width > 0 && m_bitmap->height > 0) {
    const char* map = m_bitmap->bitsPerPixel > 24 ? "BGRA" : "BGR";
    // Rows are taken without padding: 10 x 10 pixels at 24 bits need 300 bytes. A shorter buffer
    // is passed over, as Magick would read beyond its end.
    const size_t need = size_t(m_bitmap->width) * size_t(m_bitmap->height) * std::strlen(map);
    if (m_bitmap->bits.size() >= need) {
      try {
        return Magick::Image(size_t(m_bitmap->width), size_t(m_bitmap->height), map, Magick::CharPixel, m_bitmap->bits.data());
      } catch (const Magick::Exception&) {
      }
    }
  }
  // 5. the pixel data
  if (!m_pixels.empty() && m_width > 0 && m_height > 0 && ValidMap(m_channelMap) &&
      m_pixels.size() >= size_t(m_width) * size_t(m_height) * m_channelMap.size()) {
    try {
      return Magick::Image(size_t(m_width), size_t(m_height), m_channelMap, Magick::CharPixel, m_pixels.data());
    } catch (const Magick::Exception&) {
    }
  }
  return std::nullopt;
}

// ---- Save and Load ----

Variant CImageProxy::Save(const DispatchArgs& args) {
  const std::string& fileName = args.Str(0);
  const std::string& options = args.Str(1);
  if (fileName.empty()) return ImageBool(false);
  AutomationLog("Plugin", 1, "Saving image to %s, options=%s", fileName.c_str(), options.c_str());
  // Builds the picture anew on each call, so Save works on the element's present state and its
  // options do not touch the stored pixels.
  std::optional<Magick::Image> built = BuildWorkingImage();
  if (!built) {
    const std::string node = NodeName();
    if (!node.empty()) {
      AutomationLog("Plugin", 7, "Could not save image; Load failed:Node=%s", node.c_str());
    } else {
      AutomationLog("Plugin", 7, "Could not save image; Load failed:%dx%d  el=%p, rgba=%p, bmp=%p", m_width, m_height,
                    static_cast<void*>(m_elementObject), m_pixels.empty() ? nullptr : static_cast<const void*>(m_pixels.data()),
                    m_bitmap ? static_cast<const void*>(&*m_bitmap) : nullptr);
    }
    return ImageBool(false);
  }
  Magick::Image& image = *built;
  // Each step's failure ends Save with a line naming the step; plain warnings let it go on.
  auto guarded = [&](const char* step, bool trailingBlank, bool boxOnUnknown, auto&& work) -> bool {
    // The handlers go from special to general. WarningResourceLimit derives from Warning and has
    // to be caught before it, or running out of resources would be taken for a harmless warning.
    try {
      work();
      return true;
    } catch (const Magick::WarningResourceLimit&) {
      AutomationLog("Plugin", 7, "%sResource Limit error", step);
    } catch (const Magick::Warning&) {
      return true;
    } catch (const Magick::Error& error) {
      AutomationLog("Plugin", 7, "%sMagick error %s%s", step, error.what(), trailingBlank ? " " : "");
    } catch (const Magick::Exception& error) {
      AutomationLog("Plugin", 7, "%sMagick exception %s", step, error.what());
      if (Prompt* prompt = GetPrompt()) prompt->Ask(error.what(), "Kesto", MB_OK);
    } catch (...) {
      AutomationLog("Plugin", 7, "%sUnknown exception", step);
      if (boxOnUnknown) {
        if (Prompt* prompt = GetPrompt()) prompt->Ask("Exception saving image to " + fileName, "Kesto", MB_OK);
      }
    }
    return false;
  };
  // Read apart from ApplyImageOptions because WriteReplacing names the format explicitly; when it
  // is empty, the target's extension decides.
  const std::string format = FindImageOption(options, "format").value_or(std::string());
  if (!guarded("Could not parse options; ", true, false, [&] { ApplyImageOptions(image, options); })) {
    return ImageBool(false);
  }
  // Runs after the options and just before writing, since the options work on the image as
  // BuildWorkingImage delivered it.
  if (!guarded("Could not modify image; ", false, true, [&] { ComplementAlpha(image); })) return ImageBool(false);
  if (!guarded("Could not write image; ", false, false, [&] { WriteReplacing(image, fileName, format); })) return ImageBool(false);
  AutomationLog("Plugin", 1, "Saved image to %s, %d x %d", fileName.c_str(), int(image.columns()), int(image.rows()));
  return ImageBool(true);
}

Variant CImageProxy::Load(const DispatchArgs& args) {
  std::string fileName = args.Str(0);
  const std::string& options = args.Str(1);
  if (fileName.empty()) {
    IFileDialogService* dialogs = GetFileDialogService();
    // One of the application's file dialogs is open already: no second one over it.
    if (dialogs == nullptr || dialogs->IsDialogOpen()) return {};
    FileDialogRequest request;
    request.title = "Open Image";
    request.description = "Image Files";
    request.pattern = "*.*";
    std::optional<std::string> chosen = dialogs->SelectFile(request);
    // A cancelled dialog returns empty and leaves the earlier picture and file name untouched.
    if (!chosen) return {};
    fileName = *chosen;
  }
  // Set before reading, so the object names the new file even when the load below raises an error.
  m_fileName = fileName;
  Magick::Image image;
  const std::string path = gl::SafeImagePath(fileName);
  // Forgives an exception when the image still has a file size, columns and rows, as after a
  // warning about a picture that was read anyway; otherwise the script gets a load error.
  auto tolerated = [&](const Magick::Exception& error) {
    if (image.fileSize() == 0 || image.columns() == 0 || image.rows() == 0) ThrowDispatchException(kImageLoadError, error.what());
  };
  if (path.empty()) ThrowDispatchException(kImageLoadError, "unable to open image '" + fileName + "'");
  try {
    image.read(path);
  } catch (const Magick::Exception& error) {
    tolerated(error);
  }
  try {
    ApplyImageOptions(image, options);
    // Brings pending pixel changes into the image inside this try block, where a failure is still
    // judged by tolerated.
    image.syncPixels();
  } catch (const Magick::Exception& error) {
    tolerated(error);
  }
  // From here on the old pixels are gone: a map refused below leaves the object with its new file
  // name and no pixel data.
  m_pixels.clear();
  m_pixels.shrink_to_fit();
  const Variant& mapArgument = FollowReferences(args[2]);
  const std::string map = mapArgument.Type() == VT_BSTR ? mapArgument.Str() : std::string("RGBA");
  if (map.empty() || map.size() > 4) return {};
  if (!ValidMap(map)) return {};
  const size_t w = image.columns(), h = image.rows();
  // Four bytes a pixel are reserved whatever the map. With "RGB" a 10 x 10 image fills the first
  // 300 of 400 bytes, three to a pixel, and the rest stays zero.
  m_pixels.assign(w * h * 4, 0);
  m_width = int32_t(w);
  m_height = int32_t(h);
  m_channelMap = map;
  try {
    image.write(0, 0, w, h, map, Magick::CharPixel, m_pixels.data());
  } catch (const Magick::Exception& error) {
    ThrowDispatchException(kImageLoadError, error.what());
  }
  if (map.size() == 4) {
    // The fourth byte of each pixel is inverted whatever letter the map has there: 255 becomes 0.
    // Maps of fewer letters are left as written.
    for (size_t i = 3; i < w * h * 4; i += 4) m_pixels[i] = uint8_t(255 - m_pixels[i]);
  }
  // The reference is an address in this process: an outside client gets nothing for it.
  if (IsOutsideAutomationCall()) return {};
  // The reference points into m_pixels and holds only until another Load or FromRGBA replaces the
  // buffer or the object is destroyed.
  return Variant::ByRef(VT_UI1, m_pixels.data());
}

Variant CImageProxy::Size(const DispatchArgs& args) {
  // Both results need somewhere to go; without two references the file is not even opened.
  if (!args[1].IsByRef() || !args[2].IsByRef()) return {};
  int32_t w = 0, h = 0;
  const std::string path = gl::SafeImagePath(args.Str(0));
  if (!path.empty()) {
    try {
      Magick::Image image;
      // Reads the picture's attributes without decoding its pixels. A failure is reported as 0 x
      // 0, not as an error.
      image.ping(path);
      w = int32_t(image.columns());
      h = int32_t(image.rows());
    } catch (const Magick::Exception&) {
      w = h = 0;
    }
  }
  PutOut(args[1], Variant(w));
  PutOut(args[2], Variant(h));
  return {};
}

// ---- pixels ----

Variant CImageProxy::GetImageData(const DispatchArgs& args) {
  const Variant& data = FollowReferences(args[0]);
  // The first argument is input and output at once: with this key in it the caller asks for an
  // address, otherwise for a byte array.
  const bool byReference = data.Type() == VT_I4 && data.I4() == kImageByReferenceKey;
  if (byReference) RefuseOutsideCall("GetImageData");
  std::vector<uint8_t> pixels;  // 4 bytes a pixel
  int32_t w = 0, h = 0;
  bool own = false;
  // The element's raster is preferred, then a fresh rendering of the element object's rectangle,
  // then the object's own pixels. With none of them the size stays 0 x 0.
  if (!ReadRaster(pixels, w, h)) {
    pixels.clear();
    w = h = 0;
    int32_t r[4] = {0, 0, 0, 0};
    if (m_elementObject && GetBoundCanvasView() != nullptr && m_elementObject->ComputeScreenRect(r)) {
      if (m_elementObject->ReadAntiAlias()) {
        // Trims the smoothed border: the rectangle 10, 20, 110, 90 becomes 13, 22, 108, 88, which
        // is 95 x 66 pixels.
        r[0] += 3, r[1] += 2, r[2] -= 2, r[3] -= 2;
      }
      const int32_t rw = r[2] - r[0], rh = r[3] - r[1];
      CMfcglView* view = GetBoundCanvasView();
      const RECT client = view->ClientRect();
      const int32_t cw = client.right - client.left, ch = client.bottom - client.top;
      if (rw > 0 && rh > 0) {
        pixels.assign(size_t(rw) * size_t(rh) * 4, 0);
        // The background colour is not drawn into a capture.
        const bool background = view->IsDefaultBackground();
        // Switched off just for this rendering; the saved state is put back below whether or not
        // the rendering succeeded.
        view->SetDefaultBackground(false);
        // Screen rows count from the top and OpenGL rows from the bottom: with a client height of
        // 600 and a lower edge at 88, reading starts at row 512.
        const bool rendered = RenderRegion(false, cw, ch, r[0], ch - r[3], rw, rh, pixels.data(), GL_RGBA);
        view->SetDefaultBackground(background);
        if (rendered) {
          w = rw, h = rh;
        } else {
          pixels.clear();
        }
      }
    } else if (!m_pixels.empty() && m_width > 0 && m_height > 0) {
      own = true;
      w = m_width, h = m_height;
    }
  }
  const std::vector<uint8_t>& source = own ? m_pixels : pixels;
  const size_t bytesPerPixel = own ? std::max<size_t>(1, m_channelMap.size()) : 4;
  // A buffer too short for its stated size is reported as 0 x 0, so the loops below do not read
  // past its end.
  if (source.size() < size_t(w) * size_t(h) * bytesPerPixel) w = h = 0;
  if (byReference) {
    void* address = nullptr;
    if (own) {
      address = m_pixels.data();
    } else {
      // Moved into a member so that the address stays valid after the call; the next by-reference
      // call that does not use m_pixels replaces it.
      m_handOut = std::move(pixels);
      address = m_handOut.data();
    }
    PutOut(args[0], Variant::ByRef(VT_I4, address));
  } else {
    std::optional<SafeArray> array =
        SafeArray::Create(VT_UI1, {{uint32_t(w), 0}, {uint32_t(h), 0}, {4, 0}});
    if (array) {
      std::vector<BYTE>& bytes = array->Bytes();
      const size_t plane = size_t(w) * size_t(h);
      for (size_t row = 0; row < size_t(h); ++row) {
        for (size_t col = 0; col < size_t(w); ++col) {
          const uint8_t* p = source.data() + (row * size_t(w) + col) * bytesPerPixel;
          // Maps with fewer than four letters have no byte for the missing channels; those planes
          // get 0.
          auto byteAt = [&](size_t i) -> uint8_t { return i < bytesPerPixel ? p[i] : 0; };
          // The first index runs fastest and each channel is a plane of its own. For 4 x 3 pixels,
          // column 1 of row 2 lies at 1 + 4 * 2 = 9, and its next channel at 9 + 12 = 21.
          const size_t at = col + size_t(w) * row;
          // Byte 2 goes to the first plane, so a raster in B, G, R, A order comes out as R, G, B,
          // A planes, the order in which SetImageData reads an array.
          bytes[at] = byteAt(2);
          bytes[at + plane] = byteAt(1);
          bytes[at + 2 * plane] = byteAt(0);
          bytes[at + 3 * plane] = byteAt(3);
        }
      }
      PutOut(args[0], Variant::Array(std::move(*array)));
    }
  }
  PutOut(args[1], Variant(w));
  PutOut(args[2], Variant(h));
  return {};
}

Variant CImageProxy::SetImageData(const DispatchArgs& args) {
  C2DObjectPrimitive* element = ImageElement();
  // Only a living 2D image element that already has a picture can be written to; other image
  // objects ignore the call.
  if (element == nullptr || element->block == nullptr || !element->block->HoldsPicture()) return {};
  const Variant& data = FollowReferences(args[0]);
  const TexPixels& raster = *element->block;
  // The same size rule as in ReadRaster, so data from GetImageData fits when it is written back.
  const int32_t w = std::min(element->imageWidth > 0 ? element->imageWidth : raster.width, raster.width);
  const int32_t h = std::min(element->imageHeight > 0 ? element->imageHeight : raster.height, raster.height);
  // The new raster: four channels in the element's order, the rest of the old raster kept.
  auto fresh = std::make_unique<TexPixels>();
  fresh->width = raster.width;
  fresh->height = raster.height;
  fresh->channels = 4;
  // Filled with 255 first, so a raster of three channels gains an opaque alpha when its bytes are
  // copied in below.
  fresh->data.assign(size_t(raster.width) * size_t(raster.height) * 4, 255);
  for (size_t i = 0; i < size_t(raster.width) * size_t(raster.height); ++i) {
    for (int32_t c = 0; c < raster.channels && c < 4; ++c) fresh->data[i * 4 + size_t(c)] = raster.data[i * size_t(raster.channels) + size_t(c)];
  }
  const bool rgbOrder = element->finalName != 0;
  auto put = [&](int32_t col, int32_t row, uint32_t pixel) {
    uint8_t* d = fresh->data.data() + (size_t(row) * size_t(raster.width) + size_t(col)) * 4;
    // A pixel is 0xAARRGGBB: 0xFF102030 splits into alpha 255, red 16, green 32 and blue 48.
    const uint8_t b = uint8_t(pixel), g = uint8_t(pixel >> 8), r = uint8_t(pixel >> 16), a = uint8_t(pixel >> 24);
    d[0] = rgbOrder ? r : b;
    d[1] = g;
    d[2] = rgbOrder ? b : r;
    d[3] = a;
  };
  if (data.Type() == (VT_BYREF | VT_I4)) {
    RefuseOutsideCall("SetImageData");
    // The caller has to provide w x h pixels of 32 bits without gaps between the rows; an address
    // carries no size to check against.
    const auto* pixels = static_cast<const uint32_t*>(data.RefStorage());
    if (pixels == nullptr) return {};
    // Rows go from the last raster row upward when the element shows its picture flipped (its effect's
    // image, or its own flip), else from the first row down.
    const bool upward = element->IsFlipped();
    for (int32_t row = 0; row < h; ++row)
      for (int32_t col = 0; col < w; ++col) put(col, upward ? h - 1 - row : row, pixels[size_t(row) * size_t(w) + size_t(col)]);
  } else {
    const SafeArray* array = data.ArrayValue();
    if (array == nullptr) RaiseAutomationError(kAutoErrInvalidArgument, "SetImageData");
    for (int32_t row = 0; row < h; ++row) {
      for (int32_t col = 0; col < w; ++col) {
        uint32_t channel[4] = {0, 0, 0, 0};
        for (int32_t c = 0; c < 4; ++c) {
          // The array is indexed by column, row and channel, with the channels in the order red,
          // green, blue, alpha.
          const int32_t index[3] = {col, row, c};
          Variant element;
          // An array that is too small raises the error while only the new raster has been
          // written, so the element still has its old picture.
          if (HRESULT hr = array->GetElement(index, element); FAILED(hr)) {
            RaiseAutomationError(uint32_t(hr), "SetImageData");
          }
          channel[c] = uint32_t(element.IntValue()) & 0xFF;
        }
        put(col, row, channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2]);
      }
    }
  }
  CMfcglView* view = GetBoundCanvasView();
  // Releasing the element's resources may need the rendering context. It is given up below only if
  // it was obtained here.
  const bool current = view != nullptr && view->MakeContextCurrent(true);
  element->ReleaseResources(true, true);
  // ownBlock owns the raster and block points at the one in use. The two change together, since
  // replacing ownBlock frees a raster it held before.
  element->ownBlock = std::move(fresh);
  element->block = element->ownBlock.get();
  element->bytesPerPixel = 4;
  // Both sides are marked, so that neither goes on showing what it made from the old raster.
  element->SetHostDirty(true);
  element->SetBoardDirty(true);
  if (current) view->MakeContextCurrent(false);
  if (view != nullptr) view->Invalidate();
  return {};
}

// Takes the bytes of an encoded picture file and returns plain B, G, R bytes with their width and
// height. The out arguments are written only after decoding and conversion, so a decoding failure
// leaves them unchanged.
Variant CImageProxy::ToRGB(const DispatchArgs& args) {
  std::optional<std::vector<uint8_t>> encoded = ArrayData(args[0]);
  if (!encoded) return ImageBool(false);
  try {
    Magick::Blob blob(encoded->data(), encoded->size());
    Magick::Image image;
    image.read(blob);
    const Variant& wantedWidth = FollowReferences(args[4]);
    const Variant& wantedHeight = FollowReferences(args[5]);
    // Padding starts when either side is too short and then sets both sides: 300 x 100 with 200 x
    // 200 wanted is padded in height and cut in width. A picture at least as large in both
    // directions keeps its size.
    if (wantedWidth.Type() == VT_I4 && wantedHeight.Type() == VT_I4 && wantedWidth.I4() > 0 && wantedHeight.I4() > 0 &&
        (image.columns() < size_t(wantedWidth.I4()) || image.rows() < size_t(wantedHeight.I4()))) {
      const Variant& border = FollowReferences(args[6]);
      if (border.Type() == VT_I4) {
        const int32_t c = border.I4();
        image.borderColor(Magick::ColorRGB((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0));
      }
      PadImageTo(image, size_t(wantedWidth.I4()), size_t(wantedHeight.I4()));
    }
    const size_t w = image.columns(), h = image.rows();
    std::vector<uint8_t> bgr(w * h * 3);
    image.write(0, 0, w, h, "BGR", Magick::CharPixel, bgr.data());
    PutOut(args[1], Variant(std::move(bgr)));
    PutOut(args[2], Variant(int32_t(w)));
    PutOut(args[3], Variant(int32_t(h)));
  } catch (const Magick::Exception&) {
    return ImageBool(false);  // undecodable bytes
  }
  return ImageBool(true);
}

Variant CImageProxy::FromRGBA(const DispatchArgs& args) {
  const int32_t w = args.I4(1), h = args.I4(2);
  const Variant& mapArgument = FollowReferences(args[3]);
  const std::string map = mapArgument.Type() == VT_BSTR ? mapArgument.Str() : std::string("RGBA");
  std::optional<std::vector<uint8_t>> data = ArrayData(args[0]);
  // Counted in 64 bits because the product of two 32-bit sizes can exceed 32 bits: 4 x 2 with
  // "RGBA" needs 32 bytes. A size that is not positive needs none and leaves the object without
  // pixels.
  const uint64_t need = w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) * map.size() : 0;
  // The array must hold every byte that is copied.
  if (!data || data->size() < need) ThrowDispatchException(kImageFromRgbaError, "FromRGBA");
  // The fields change only after the size check, so a refused array leaves the earlier picture
  // whole. The map's letters are checked later, when a working image is built.
  m_channelMap = map;
  m_width = w;
  m_height = h;
  // Bytes beyond the needed number are dropped.
  m_pixels.assign(data->begin(), data->begin() + std::ptrdiff_t(need));
  return ImageBool(true);
}

Variant CImageProxy::Dimensions(const DispatchArgs& args) {
  int32_t w = 0, h = 0;
  bool ok = false;
  if (m_elementObject != nullptr && m_background) {
    // A background has the size of the canvas's viewport (at least 100 wide).
    CMfcglView* view = GetBoundCanvasView();
    // If the context is current already, an outer caller is using it, so it must not be released
    // at the end.
    const bool wasCurrent = view != nullptr && view->IsContextCurrent();
    if (view != nullptr && (wasCurrent || view->MakeContextCurrent(true))) {
      GLint viewport[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_VIEWPORT, viewport);
      w = std::max<int32_t>(viewport[2], 100);
      h = viewport[3];
      ok = true;
      if (!wasCurrent) view->MakeContextCurrent(false);
    }
  } else if (m_elementObject == nullptr) {
    // Builds the complete image just to measure it, so this can read a file and show a prompt when
    // that file is bad.
    if (std::optional<Magick::Image> image = BuildWorkingImage()) {
      w = int32_t(image->columns());
      h = int32_t(image->rows());
      ok = true;
    }
  } else {
    int32_t r[4] = {0, 0, 0, 0};
    if (m_elementObject->ComputeScreenRect(r)) {
      w = r[2] - r[0];
      h = r[3] - r[1];
      ok = true;
    }
  }
  // Written in every case; the return value tells a failed measurement, given as 0 x 0, from a
  // real size.
  PutOut(args[0], Variant(w));
  PutOut(args[1], Variant(h));
  return ImageBool(ok);
}

Variant CImageProxy::FromDIB(const DispatchArgs& args) {
  RefuseOutsideCall("FromDIB");
  C2DObjectPrimitive* element = ImageElement();
  CMfcglView* view = GetBoundCanvasView();
  if (element == nullptr || view == nullptr) return ImageBool(false);
  const Variant& dib = FollowReferences(args[0]);
  // Only a reference can carry the address; a plain number is answered with False.
  const auto* p = static_cast<const uint8_t*>(dib.IsByRef() ? dib.RefStorage() : nullptr);
  if (p == nullptr) return ImageBool(false);
  // A packed bitmap of this process: its size follows from its header.
  uint32_t header = 0;
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t used = 0;
  // The fields are copied out bytewise, because the address need not be aligned for direct reads.
  std::memcpy(&header, p, 4);
  std::memcpy(&width, p + 4, 4);
  std::memcpy(&height, p + 8, 4);
  std::memcpy(&bits, p + 14, 2);
  std::memcpy(&used, p + 32, 4);
  // Checked before anything is computed from the header, which keeps the total size bounded. A
  // negative height marks rows stored from the top down and is allowed.
  if (header < 40 || header > 4096 || width <= 0 || width > 16384 || height == 0 || std::abs(height) > 16384) {
    return ImageBool(false);
  }
  if (bits != 8 && bits != 24 && bits != 32) return ImageBool(false);
  // An 8-bit picture has a colour table; a count of zero stands for the full 256 entries and
  // larger counts are limited to that.
  const size_t palette = bits == 8 ? (used ? std::min<uint32_t>(used, 256) : 256) : 0;
  // Rows are padded to a multiple of four bytes: 10 pixels at 24 bits are 30 bytes, stored as 32.
  const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);
  // Example: 10 x 5 pixels at 24 bits behind a header of 40 bytes make 40 + 0 + 32 * 5 = 200
  // bytes.
  const size_t total = header + palette * 4 + stride * size_t(std::abs(height));
  std::vector<uint8_t> packed(p, p + total);
  const bool current = view->MakeContextCurrent(true);
  // The old resources are released while the context is current and before the new picture is set.
  element->ReleaseResources(true, true);
  const bool loaded = element->SetImageFromDib(packed);
  if (current) view->MakeContextCurrent(false);
  if (loaded) view->Invalidate();
  return ImageBool(loaded);
}

Variant CImageProxy::GetRemovePreMultiply(const DispatchArgs&) { return ImageBool(m_removePremultiply); }
void CImageProxy::SetRemovePreMultiply(const DispatchArgs&, const Variant& value) {
  m_removePremultiply = value.BoolValue() != VARIANT_FALSE;
}
Variant CImageProxy::GetUsePBufferMember(const DispatchArgs&) { return ImageBool(m_usePBuffer); }
void CImageProxy::SetUsePBufferMember(const DispatchArgs&, const Variant& value) {
  m_usePBuffer = value.BoolValue() != VARIANT_FALSE;
}

Variant CImageProxy::Effect(const DispatchArgs& args) {
  std::string name = args.Str(0);
  std::optional<Magick::Image> image = BuildWorkingImage();
  if (!image) return Variant(int32_t(0));
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  // "blur" in any letter case is the one effect carried out; other names return 0, as does an
  // object without a picture.
  if (name != "blur") return Variant(int32_t(0));
  Variant radius, sigma;
  if (FAILED(VariantChangeType(radius, FollowReferences(args[2]), 0, VT_R8)) ||
      FAILED(VariantChangeType(sigma, FollowReferences(args[3]), 0, VT_R8))) {
    RaiseAutomationError(kAutoErrInvalidArgument, "Effect");
  }
  try {
    image->blur(radius.R8(), sigma.R8());
    // No format is passed, so the extension of the output name decides it. The stored picture is
    // not changed, because the blur ran on a working copy.
    WriteReplacing(*image, args.Str(1));
  } catch (const std::exception&) {
    return Variant(int32_t(0));  // an unwritable output file
  }
  return Variant(int32_t(1));
}

// The view's pixel buffer, read with its own stride and size: rows of the client width in RGB.
static bool ViewPixels(std::vector<uint8_t>& rgb, int32_t& w, int32_t& h) {
  CMfcglView* view = GetBoundCanvasView();
  if (view == nullptr) return false;
  const RECT client = view->ClientRect();
  w = std::max<int32_t>(0, client.right - client.left);
  h = std::max<int32_t>(0, client.bottom - client.top);
  const std::vector<uint8_t>& buffer = view->GetPreviewPixels();
  const size_t stride = size_t(w) * 4;
  // The buffer may hold fewer rows than the window has at the moment; the missing ones stay black.
  // A width of zero would divide by zero, hence the test on the stride.
  const size_t rows = stride == 0 ? 0 : std::min(size_t(h), buffer.size() / stride);
  rgb.assign(size_t(w) * size_t(h) * 3, 0);
  for (size_t y = 0; y < rows; ++y) {
    for (size_t x = 0; x < size_t(w); ++x) {
      const uint8_t* s = buffer.data() + y * stride + x * 4;  // B, G, R, A
      uint8_t* d = rgb.data() + (y * size_t(w) + x) * 3;
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return true;
}

Variant CImageProxy::VariantTest(const DispatchArgs& args) {
  std::vector<uint8_t> rgb;
  int32_t w = 0, h = 0;
  // Without a bound view nothing is filled in, so the script gets an empty array and 0 x 0.
  ViewPixels(rgb, w, h);
  PutOut(args[0], Variant(std::move(rgb)));
  PutOut(args[1], Variant(w));
  PutOut(args[2], Variant(h));
  return ImageBool(true);
}

Variant CImageProxy::JPEGTest(const DispatchArgs& args) {
  std::vector<uint8_t> rgb;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> encoded;
  if (ViewPixels(rgb, w, h) && w > 0 && h > 0) {
    try {
      Magick::Image image(size_t(w), size_t(h), "RGB", Magick::CharPixel, rgb.data());
      // Sets the coder, since a write to a blob has no file name to take a format from.
      image.magick("JPEG");
      image.quality(90);
      Magick::Blob blob;
      image.write(&blob);
      const auto* bytes = static_cast<const uint8_t*>(blob.data());
      encoded.assign(bytes, bytes + blob.length());
    } catch (const Magick::Exception&) {
      encoded.clear();
    }
  }
  // A tick count for timing, split because the arguments hold 32 bits each. The receiver joins
  // them as high * 4294967296 + low, with the low half read as unsigned.
  const auto counter = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  PutOut(args[0], Variant(std::move(encoded)));
  PutOut(args[1], Variant(w));
  PutOut(args[2], Variant(h));
  PutOut(args[3], Variant(int32_t(counter >> 32)));
  PutOut(args[4], Variant(int32_t(counter & 0xFFFFFFFFu)));
  return ImageBool(true);
}

Variant CImageProxy::GetPixelAspectForExport(const DispatchArgs&) {
  // A positive value set by a script wins; zero or less means that the channel's raster is asked,
  // and 1.0 is the last resort.
  if (m_exportPixelAspect > 0) return Variant(m_exportPixelAspect);
  if (CMfcglView* view = GetBoundCanvasView()) {
    if (CFrameBuffer* channel = view->GetCurrentFrameBuffer()) {
      const SceneRaster raster = channel->GetSceneRaster();
      // Converted before dividing, as integers would turn 12 / 11 into 1.
      if (raster.aspectNum > 0 && raster.aspectDen > 0) return Variant(double(raster.aspectNum) / raster.aspectDen);
    }
  }
  return Variant(1.0);
}

void CImageProxy::SetPixelAspectForExport(const DispatchArgs&, const Variant& value) {
  m_exportPixelAspect = value.RealValue();
}

Variant CImageProxy::GetUseSquarePixelsForExport(const DispatchArgs& args) {
  // Answers for the aspect in effect, so it is also True when no value was set and the channel's
  // pixels are square.
  return ImageBool(GetPixelAspectForExport(args).R8() == 1.0);
}

void CImageProxy::SetUseSquarePixelsForExport(const DispatchArgs&, const Variant& value) {
  // False stores 0.0, which hands the choice back to the channel; on a channel with square pixels
  // the property therefore still reads True.
  m_exportPixelAspect = value.BoolValue() != VARIANT_FALSE ? 1.0 : 0.0;
}

namespace {

// The trailing numbers give each member's place in the list; an entry inserted in the middle would
// move all that follow.
DispatchTable MakeImageTable() {
  using M = CImageProxy;
  constexpr VARTYPE S = VT_BSTR, V = VT_VARIANT, I = VT_I4, B = VT_BOOL;
  return MemberList<M>()
      .Method("Save", {S, S}, B, &M::Save)                                                   // 1
      .Method("Load", {S, S, V}, V, &M::Load)                                                // 2
      .Method("Size", {S, V, V}, VT_EMPTY, &M::Size)                                         // 3
      .Method("GetImageData", {V, V, V}, VT_EMPTY, &M::GetImageData)                         // 4
      .Method("SetImageData", {V}, VT_EMPTY, &M::SetImageData)                               // 5
      .Method("OpenSharedMemory", {S}, B, &M::OpenSharedMemory)                              // 6
      .Method("WriteToSharedMemory", {}, B, &M::WriteToSharedMemory)                         // 7
      .Method("ElementImageData", {V, S}, VT_EMPTY, &M::ElementImageData)                    // 8
      .Method("ToRGB", {V, V, V, V, V, V, V}, B, &M::ToRGB)                                  // 9
      .Method("FromRGBA", {V, I, I, V}, B, &M::FromRGBA)                                     // 10
      .Method("Dimensions", {V, V}, B, &M::Dimensions)                                       // 11
      .Method("ElementFieldData", {V, I, B, I, I, B, V, V}, VT_EMPTY, &M::ElementFieldData)  // 12
      .Method("FromDIB", {V}, B, &M::FromDIB)                                                // 13
      .Property("RemovePreMultiply", B, &M::GetRemovePreMultiply, &M::SetRemovePreMultiply)  // 14
      .Property("UsePBuffer", B, &M::GetUsePBufferMember, &M::SetUsePBufferMember)           // 15
      .Method("Effect", {S, S, V, V, V, V}, I, &M::Effect)                                   // 16
      .Method("VariantTest", {V, V, V}, B, &M::VariantTest)                                  // 17
      .Method("JPEGTest", {V, V, V, V, V}, B, &M::JPEGTest)                                  // 18
      .Property("UseSquarePixelsForExport", B, &M::GetUseSquarePixelsForExport, &M::SetUseSquarePixelsForExport)
      .Property("PixelAspectForExport", VT_R8, &M::GetPixelAspectForExport, &M::SetPixelAspectForExport)  // 20
      .Build();
}

}  // namespace

const DispatchTable& CImageProxy::Table() const {
  // One table for all image objects, built on the first call.
  static const DispatchTable table = MakeImageTable();
  return table;
}

}  // namespace kesto
