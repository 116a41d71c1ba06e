#pragma once
// The image object: one picture as scripts, plug-ins and outside clients use it. It remembers where
// its picture comes from (its sources: an element object to capture, a 2D image element's raster, an
// image file, a bitmap, raw pixels of its own) and builds a working image from them each time a member
// needs one. Pictures are read, written, converted and filtered through Magick++ under the texture
// pool's image policy.
//
// The working image keeps the complement of the alpha it is made from (alpha 255 - a); Save
// complements it back before it writes. Save writes a temporary file beside the target and renames it
// over the target once it is complete.
//
// The members that take or give in-process addresses (GetImageData's and SetImageData's by-reference
// forms, Load's pixel reference and FromDIB) refuse calls that come over the automation socket.
//
// Captures of an element object render through the canvas view the automation is bound to, on its
// window surface or into its capture frame-buffer object (UsePBuffer), and read the pixels back
// (ElementCapture.cpp). The shared memory hands whole frames to another process (SharedImageMemory).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/SharedImageMemory.h"
#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

namespace Magick {
class Image;
}

namespace kesto {

class C2DObjectPrimitive;
class CElementProxy;
class CWindow2D;
struct SceneRaster;

// Automation errors of the image object.
constexpr uint16_t kImageLoadError = 0xFEB8;    // Load: the library's text
constexpr uint16_t kImageFromRgbaError = 0x9101;  // FromRGBA: the data cannot be reached
constexpr uint16_t kImageOutsideRefused = 0xF105;  // an address form over the automation socket: invalid argument
// GetImageData's by-reference form is asked for with this 32-bit integer.
constexpr int32_t kImageByReferenceKey = 1234;

// A captured picture: 32-bit pixels red, green, blue, alpha, rows bottom-up as read back.
struct CapturedPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// A text window's capture rectangle off screen, in the raster's pixels (left, top, right, bottom):
// `scaled` is its canvas rectangle taken to the raster; a template field's canvas rectangle is instead
// taken back into the window's own pixels. The horizontal edges go to the raster's pixel aspect.
void TextWindowRasterRect(CWindow2D& window, const SceneRaster& raster, const int32_t canvas[4], const int32_t scaled[4],
                          bool templateField, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);

// Divides every colour byte by its pixel's alpha: c x 255 / a rounded half up, at most 255; all three
// colour bytes 0 where alpha is 0. Alpha stays.
void RemovePremultipliedAlpha(uint8_t* rgba, size_t pixels);

// A bitmap source (a thumbnail): tightly packed rows, "BGRA" above 24 bits a pixel, else "BGR".
struct ImageBitmap {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 32;
  std::vector<uint8_t> bits;
};

class CImageProxy : public DispatchObject {
public:
  CImageProxy();
  // Sources (fixed at creation).
  static CImageProxy* ForElementObject(CElementProxy* elementObject);  // takes a reference on it
  // A background object as the element object: its Dimensions are the canvas viewport's.
  static CImageProxy* ForBackground(CElementProxy* backgroundObject);  // takes a reference on it
  static CImageProxy* ForImageElement(C2DObjectPrimitive* element);
  static CImageProxy* ForFile(const std::string& path);
  static CImageProxy* ForBitmap(ImageBitmap bitmap);
  // Raw pixels of the object's own, width x height in the channel map.
  static CImageProxy* ForPixels(std::vector<uint8_t> pixels, int32_t width, int32_t height, std::string channelMap);

  // The application's off-screen default (UsePBuffer's first value): on in server mode.
  static void SetOffscreenDefault(bool on);
  static bool OffscreenDefault();

  // ---- what the members work on (also for tests and the benchmark) ----
  // The working image from the sources in their order; none when no source gives one.
  std::optional<Magick::Image> BuildWorkingImage();
  // Captures the source element object; false when it cannot (no element object or canvas view, an
  // empty rectangle, nothing rendered).
  bool CaptureElement(CapturedPixels& out);
  const std::vector<uint8_t>& PixelData() const { return m_pixels; }
  const std::string& ChannelMap() const { return m_channelMap; }
  // The source file's name, empty without one.
  const std::string& SourceFileName() const { return m_fileName; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  const SharedImageMemory& Shared() const { return m_shared; }
  bool GetUsePBuffer() const { return m_usePBuffer; }

  // ---- members ----
  Variant Save(const DispatchArgs& args);
  Variant Load(const DispatchArgs& args);
  Variant Size(const DispatchArgs& args);
  Variant GetImageData(const DispatchArgs& args);
  Variant SetImageData(const DispatchArgs& args);
  Variant OpenSharedMemory(const DispatchArgs& args);
  Variant WriteToSharedMemory(const DispatchArgs& args);
  Variant ElementImageData(const DispatchArgs& args);
  Variant ToRGB(const DispatchArgs& args);
  Variant FromRGBA(const DispatchArgs& args);
  Variant Dimensions(const DispatchArgs& args);
  Variant ElementFieldData(const DispatchArgs& args);
  Variant FromDIB(const DispatchArgs& args);
  Variant GetRemovePreMultiply(const DispatchArgs& args);
  void SetRemovePreMultiply(const DispatchArgs& args, const Variant& value);
  Variant GetUsePBufferMember(const DispatchArgs& args);
  void SetUsePBufferMember(const DispatchArgs& args, const Variant& value);
  Variant Effect(const DispatchArgs& args);
  Variant VariantTest(const DispatchArgs& args);
  Variant JPEGTest(const DispatchArgs& args);
  Variant GetUseSquarePixelsForExport(const DispatchArgs& args);
  void SetUseSquarePixelsForExport(const DispatchArgs& args, const Variant& value);
  Variant GetPixelAspectForExport(const DispatchArgs& args);
  void SetPixelAspectForExport(const DispatchArgs& args, const Variant& value);

protected:
  ~CImageProxy() override;
  const DispatchTable& Table() const override;

private:
  C2DObjectPrimitive* ImageElement() const;  // null once it has gone
  bool ReadRaster(std::vector<uint8_t>& bgra, int32_t& width, int32_t& height) const;
  std::string NodeName() const;
  // Renders the bound canvas's current channel at width x height and reads the region (left, bottom-
  // up y) into `into` (GL_RGBA); offscreen: through the canvas's capture frame-buffer object.
  bool RenderRegion(bool offscreen, int32_t width, int32_t height, int32_t x, int32_t y, int32_t regionWidth,
                    int32_t regionHeight, uint8_t* into, uint32_t format);
  // Draws the bound canvas's current channel into its window and reads the region (left, bottom-up y,
  // GL_RGBA) from the window's context.
  bool ReadDrawnCanvas(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* into);
  void RefuseOutsideCall(const char* member) const;

  double m_exportPixelAspect = 0.0;
  SharedImageMemory m_shared;
  std::string m_channelMap = "BGRA";
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_removePremultiply = false;
  bool m_usePBuffer;
  bool m_background = false;  // the element object is a background object
  CElementProxy* m_elementObject = nullptr;  // one reference
  std::optional<ImageBitmap> m_bitmap;
  std::string m_fileName;
  C2DObjectPrimitive* m_imageElement = nullptr;  // not owned; watched through its node's mark
  LiveMarkPtr m_imageMark;
  double m_savedTransparency = 0.0;
  std::vector<uint8_t> m_pixels;
  std::vector<uint8_t> m_handOut;
};

}  // namespace kesto
