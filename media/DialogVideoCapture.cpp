/*
 * Takes a still from a board's video input or the HD capture input and turns it into a scene
 * element, a canvas background or an image file. AttachChannel comes first: it ties the panel to a
 * channel and sets the capture size, and without an attached channel the capture and picture
 * operations return false. OnCapture fills a slot, while Grab fetches the pixels, shifts them by
 * the offsets and records their byte and row order for whoever consumes them. CaptureToElement
 * builds the texture for both SetBackground and OnAddTimeline; SaveCapturedFrame encodes the same
 * kind of grab instead. The capture size, offsets and pixel-order flags are shared members, so
 * they must be read after the grab they describe.
 */
#include "media/DialogVideoCapture.h"

#include <Magick++.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/ImageFiles.h"
#include "media/AnimationSaveDlg.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/SafeSave.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// The image types a captured frame may be saved as.
constexpr const char* kSaveTypes[] = {"bmp", "jpg", "tif", "tga"};

// A dot counts only after the last slash: "shots.v2/frame" gives an empty string,
// "shots/frame.TGA" gives "tga". The cast to unsigned char is needed because tolower is undefined
// for negative char values.
std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The fraction is dropped before the limits apply, so 3.9 becomes 3 and -3.9 becomes -3 when both
// lie within the range.
int32_t ClampOffset(double value) {
  return std::clamp(int32_t(value), CDialogVideoCapture::kMinOffset, CDialogVideoCapture::kMaxOffset);
}

// Whether the board delivers the key with the fill; on the Tarq channel the operator switches the
// input over to the key between two grabs.
bool HasKeyInput(const CFrameBuffer& channel) { return channel.GetBoardKind() != kBoardKindTarq; }

}  // namespace

CDialogVideoCapture::CDialogVideoCapture(IVideoCaptureHost& host) : m_host(host) {
  (void)InvertTable();  // the shared alpha tables of the export
  (void)UnpremultiplyTable();
}

// Attaching no channel switches live view off on the channel the panel still holds, so the input
// does not stay live after the panel is gone.
CDialogVideoCapture::~CDialogVideoCapture() { AttachChannel(nullptr); }

bool CDialogVideoCapture::Option(int32_t bit) const { return Attached() && Attached()->GetVideoInputOption(bit); }

// Without a channel the call is dropped silently. The panel's own field still changes in the
// toggle handlers, but it is replaced by the channel's value at the next attach, except for
// LiveView.
void CDialogVideoCapture::SetOption(int32_t bit, bool on) {
  if (Attached()) Attached()->SetVideoInputOption(bit, on);
}

// ---- opening ----

void CDialogVideoCapture::OnInitDialog() {
  Sources.clear();
  SourceIndex = -1;
  CFrameBufferMgr* manager = m_host.GetChannelManager();
  CFrameBufferMgr::ChannelPtr current = manager != nullptr ? manager->GetCurrentChannel() : nullptr;
  // A base-kind channel has no numbered inputs to list, so the HD capture input is the one
  // possible entry; without that input the list stays empty and no channel is attached here.
  if (current && current->GetBoardKind() == kBoardKindBase) {
    if (m_host.HasHdCapture()) {
      Sources.push_back({"HD Capture", kHdCaptureSource});
      SourceIndex = 0;
      Source = kHdCaptureSource;
      AttachChannel(current.get());
    }
  } else if (manager != nullptr) {
    for (int32_t n = 1; n <= manager->GetHighestChannelNumber(); ++n) {
      Sources.push_back({"FB" + std::to_string(n) + " Vid In", n});
      if (current && current->GetNumber() == n) {
        SourceIndex = int32_t(Sources.size()) - 1;
        Source = n;
        AttachChannel(current.get());
      }
    }
  }
  Thumbnails = true;
  Interval = 5;
  Dimensions = "Full Screen";
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kRegistryKey, &key, &disposition) != ERROR_SUCCESS) return;
  if (disposition == REG_CREATED_NEW_KEY) {
    RegSetDword(key, "XOffset", 0);
    RegSetDword(key, "YOffset", 0);
    XOffset = YOffset = 0;
  } else {
    DWORD x = 0, y = 0;
    RegGetDword(key, "XOffset", &x);
    RegGetDword(key, "YOffset", &y);
    // Offsets are kept as DWORDs, so a negative one survives only through this cast: -3 is stored
    // as 4294967293 and comes back as -3. SetOffsets then limits whatever the registry held.
    SetOffsets(int32_t(x), int32_t(y));
  }
  RegCloseKey(key);
}

// The current channel may have changed since the list was filled, so it is attached again and the
// selection follows its number. For a base-kind channel the selection stays, because its entry is
// not a channel number.
void CDialogVideoCapture::OnShowWindow() {
  CFrameBufferMgr* manager = m_host.GetChannelManager();
  CFrameBufferMgr::ChannelPtr current = manager != nullptr ? manager->GetCurrentChannel() : nullptr;
  AttachChannel(current.get());
  if (!current || current->GetBoardKind() == kBoardKindBase) return;
  for (size_t i = 0; i < Sources.size(); ++i)
    if (Sources[i].data == current->GetNumber()) SourceIndex = int32_t(i), Source = Sources[i].data;
}

void CDialogVideoCapture::OnSelectSource(int32_t index) {
  if (index < 0 || index >= int32_t(Sources.size())) return;
  SourceIndex = index;
  Source = Sources[size_t(index)].data;
  CFrameBufferMgr* manager = m_host.GetChannelManager();
  if (Source <= 4 && manager != nullptr) AttachChannel(manager->GetChannel(Source).get());
}

void CDialogVideoCapture::AttachChannel(CFrameBuffer* channel) {
  const std::shared_ptr<CFrameBuffer> previous = Attached();
  // Live view is released on the old channel before the pointer is dropped, since afterwards there
  // is no way to reach it. Attaching the same channel again skips this, so its live view is not
  // interrupted.
  if (previous && previous.get() != channel) previous->SetVideoInputOption(kLiveView, false);
  m_channel.reset();
  if (channel == nullptr) return;
  // Known by the manager's pointer: a channel the manager lets go is not used after it.
  CFrameBufferMgr* manager = m_host.GetChannelManager();
  const CFrameBufferMgr::ChannelPtr held = manager != nullptr ? manager->GetChannel(channel->GetNumber()) : nullptr;
  if (!held || held.get() != channel) return;
  m_channel = held;
  // The channel's video standard; a channel without one grabs at its output raster.
  SIZE size{720, 486};
  if (!Attached()->GetStandardSize(&size) && Attached()->GetOutputWidth() > 0 && Attached()->GetOutputHeight() > 0)
    size = {Attached()->GetOutputWidth(), Attached()->GetOutputHeight()};
  CaptureWidth = size.cx;
  CaptureHeight = size.cy;
  // Live view is the panel's choice and is pushed to the channel; the options below go the other
  // way and are read from the channel, so switching channels shows each channel's own settings.
  SetOption(kLiveView, LiveView);
  DeInterlace = Option(kDeInterlace);
  Thumbnails = Option(kThumbnails);
  KeyEnabled = Option(kKey);
  Option4 = Option(kOption4);
  AutoBackground = Option(kAutoBackground);
  Option8 = Option(kOption8);
  ConfigureEnabled = Attached()->HasAdvancedSettings();
  SlotControlsEnabled = Attached()->GetCaptureCount() > 1;
  // With a single slot there is nothing to choose between: the sample number is forced to 1 and
  // thumbnails are turned off both in the panel and on the channel, overriding the value just
  // read.
  if (!SlotControlsEnabled) {
    Sample = 1;
    Thumbnails = false;
    SetOption(kThumbnails, false);
  }
}

// ---- toggles ----

void CDialogVideoCapture::OnView(bool on) {
  LiveView = on;
  SetOption(kLiveView, on);
}

void CDialogVideoCapture::OnDeInterlace(bool on) {
  DeInterlace = on;
  SetOption(kDeInterlace, on);
}

void CDialogVideoCapture::OnThumbnails(bool on) {
  Thumbnails = on;
  SetOption(kThumbnails, on);
}

// Returns the text the field should show after correction. Empty or non-digit text, a minus sign
// included, gives the minimum. Text longer than six characters is taken as above the maximum
// without being parsed, so stol cannot overflow and throw.
std::string CDialogVideoCapture::OnIntervalEdited(const std::string& text) {
  long value = 0;
  bool digits = !text.empty();
  for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) value = text.size() > 6 ? kMaxInterval + 1 : std::stol(text);
  if (!digits || value < kMinInterval) value = kMinInterval;
  if (value > kMaxInterval) value = kMaxInterval;
  Interval = int32_t(value);
  return std::to_string(Interval);
}

void CDialogVideoCapture::SetOffsets(double x, double y) {
  XOffset = ClampOffset(x);
  YOffset = ClampOffset(y);
}

// ---- slots ----

bool CDialogVideoCapture::CaptureSample() {
  // The HD capture input has no slots: each grab takes the picture on the input at that moment.
  if (FromHdCapture()) return Attached() != nullptr && m_host.HasHdCapture();
  if (!Attached() || !Attached()->CaptureStill(Sample)) return false;
  // With several slots the one just filled is also frozen, which is the call OnDisplay makes on
  // request. Boards of the Tarq kind are left out.
  if (Attached()->GetCaptureCount() > 1 && Attached()->GetBoardKind() != kBoardKindTarq) Attached()->FreezeCapture(Sample);
  return true;
}

bool CDialogVideoCapture::OnCapture() {
  if (!CaptureSample()) return false;
  // The result of setting the background is ignored: the capture itself has succeeded, and that is
  // what the caller is told.
  if (AutoBackground) SetBackground();
  return true;
}

bool CDialogVideoCapture::OnDisplay() { return Attached() && Attached()->FreezeCapture(std::max(0, Sample)); }

bool CDialogVideoCapture::OnClear() { return Attached() && Attached()->ReleaseCapture(Sample); }

bool CDialogVideoCapture::OnConfigure() {
  if (!Attached()) return false;
  // The settings dialog works on copies, so a cancelled dialog leaves the fields and the channel's
  // options as they were. Only an accepted one is written to both.
  bool key = KeyEnabled, option4 = Option4, option8 = Option8;
  if (!m_host.RunCaptureSettings(*Attached(), key, option4, option8)) return false;
  KeyEnabled = key, Option4 = option4, Option8 = option8;
  SetOption(kKey, key);
  SetOption(kOption4, option4);
  SetOption(kOption8, option8);
  return true;
}

// ---- pictures ----

void CDialogVideoCapture::OffsetImage(uint8_t* pixels, int32_t width, int32_t height, int32_t dx, int32_t dy) {
  if (pixels == nullptr || width <= 0 || height <= 0 || (dx == 0 && dy == 0)) return;
  const size_t row = size_t(width) * 4;
  // Source and target rows overlap, so the move reads from a full copy. With width 720 and dx 2,
  // columns 2 to 719 take source columns 0 to 717; with height 486 and dy -3, rows 0 to 482 take
  // source rows 3 to 485. A shift of at least the whole width or height leaves the frame blank.
  std::vector<uint8_t> source(pixels, pixels + row * size_t(height));
  std::memset(pixels, 0, source.size());
  for (int32_t y = std::max(0, dy); y < std::min(height, height + dy); ++y) {
    const int32_t x0 = std::max(0, dx), x1 = std::min(width, width + dx);
    if (x1 <= x0) return;
    std::memcpy(pixels + size_t(y) * row + size_t(x0) * 4, source.data() + size_t(y - dy) * row + size_t(x0 - dx) * 4,
                size_t(x1 - x0) * 4);
  }
}

// Returns an empty vector on failure, which callers test before using the size or order members.
std::vector<uint8_t> CDialogVideoCapture::Grab() {
  std::vector<uint8_t> pixels;
  const std::shared_ptr<CFrameBuffer> channel = Attached();
  if (channel && FromHdCapture()) {
    IVideoCaptureHost::HdFrame frame;
    // The buffer must match its stated size exactly before the members are changed, because later
    // steps compute their reads from CaptureWidth and CaptureHeight alone.
    if (!m_host.GrabHdCapture(frame) || frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != size_t(frame.width) * size_t(frame.height) * 4)
      return pixels;
    CaptureWidth = frame.width;
    CaptureHeight = frame.height;
    m_grabRgba = frame.rgba;
    m_grabFlipRows = frame.flipRows;
    pixels = std::move(frame.pixels);
    OffsetImage(pixels.data(), CaptureWidth, CaptureHeight, ClampOffset(XOffset), ClampOffset(YOffset));
    return pixels;
  }
  if (!channel || CaptureWidth <= 0 || CaptureHeight <= 0) return pixels;
  m_grabRgba = Option(kRgbaOrder);
  m_grabFlipRows = Option(kFlipRows);
  uint8_t* grabbed = channel->GetCapturedFrame();
  if (grabbed == nullptr) return pixels;
  // The channel's buffer is copied and handed back at once, so the offset and all later work touch
  // only our copy. The length comes from the capture size, which therefore has to match the
  // channel's frame.
  pixels.assign(grabbed, grabbed + size_t(CaptureWidth) * size_t(CaptureHeight) * 4);
  channel->FreeCapturedFrame(grabbed);
  OffsetImage(pixels.data(), CaptureWidth, CaptureHeight, ClampOffset(XOffset), ClampOffset(YOffset));
  return pixels;
}

void CDialogVideoCapture::StoreOffsets() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kRegistryKey, &key) != ERROR_SUCCESS) return;
  RegSetDword(key, "XOffset", DWORD(ClampOffset(XOffset)));
  RegSetDword(key, "YOffset", DWORD(ClampOffset(YOffset)));
  RegCloseKey(key);
}

// Fills the element from one grab, or from two when the key has to be fetched separately. Offsets
// are stored only after success.
bool CDialogVideoCapture::CaptureToElement(C2DObjectPrimitive* element, bool asBackground) {
  if (!Attached() || element == nullptr || m_host.GetCanvas(*Attached()) == nullptr) return false;
  std::vector<uint8_t> pixels = Grab();
  if (pixels.empty()) return false;
  // The HD capture input gives its own size with the grab.
  int32_t textureWidth = 0, textureHeight = 0;
  float width = float(CaptureWidth), height = float(CaptureHeight);
  C2DObjectPrimitive::FitTextureSize(textureWidth, textureHeight, width, height, false);
  if (KeyEnabled && !HasKeyInput(*Attached())) {
    AskUser(kKeyPrompt, kCaption, MB_OK);
    const std::vector<uint8_t> fill = std::move(pixels);
    CaptureSample();
    // The background call passes asBackground as true, and testing it here keeps the two functions
    // from calling each other without end.
    if (AutoBackground && !asBackground) SetBackground();
    pixels = Grab();
    if (pixels.empty()) return false;
    const std::vector<uint8_t>& unpremultiply = UnpremultiplyTable();
    for (size_t p = 0; p < pixels.size(); p += 4) {
      const uint8_t alpha = pixels[p];
      // The key pixel's first byte serves as alpha, and each fill byte is looked up in a table of
      // 256 alphas per fill value: fill 64 with alpha 128 reads entry 128 + 256 * 64 = 16512.
      for (int c = 0; c < 3; ++c) pixels[p + size_t(c)] = unpremultiply[alpha + 256u * fill[p + size_t(c)]];
      pixels[p + 3] = alpha;
    }
  }
  const int flags = (m_grabRgba ? CDib::pfRgb : 0) | (m_grabFlipRows ? CDib::pfBottomUp : 0);
  CDib picture;
  if (!picture.CreateDibFromPixels(CaptureWidth, CaptureHeight, pixels.data(), 32, nullptr, flags)) return false;
  pixels.clear();
  element->finalName = 1;  // the picture is R, G, B, A now
  // The element is untouched until the grab and the DIB have succeeded, so an existing element
  // keeps its picture if either fails. Its old resources go before the new frame is built.
  element->ReleaseResources(true, true);
  double scaleX = 1.0, scaleY = 1.0;
  if (!element->BuildPixelFrame(picture, CaptureWidth, CaptureHeight, textureWidth, textureHeight, &scaleX, &scaleY, 0,
                                false)) {
    AskUser(kDibFailedText, kCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  element->sourceWidth = CaptureWidth;
  element->sourceHeight = CaptureHeight;
  // A background is scaled to the capture size in pixels, other elements to the share of the
  // texture the picture fills: 720 pixels in a texture 1024 wide would give about 0.70.
  element->scaleX = asBackground ? CaptureWidth : double(CaptureWidth) / textureWidth;
  element->scaleY = asBackground ? CaptureHeight : double(CaptureHeight) / textureHeight;
  element->SetHostDirty(true);
  element->SetBoardDirty(true);
  StoreOffsets();
  return true;
}

bool CDialogVideoCapture::SetBackground() {
  IVideoCaptureCanvas* canvas = Attached() ? m_host.GetCanvas(*Attached()) : nullptr;
  if (canvas == nullptr) return false;
  const bool current = canvas->MakeCurrent(true);
  auto element = std::make_unique<C2DObjectPrimitive>();
  element->SetPixelAspect(1.0);
  const bool captured = CaptureToElement(element.get(), true);
  // Ownership passes to the canvas only after a successful capture; otherwise the unique_ptr
  // deletes the element and the canvas keeps the background it had.
  if (captured) canvas->SetBackground(element.release());
  if (current) canvas->MakeCurrent(false);
  canvas->Repaint();
  return captured;
}

bool CDialogVideoCapture::OnAddTimeline() {
  IVideoCaptureCanvas* canvas = Attached() ? m_host.GetCanvas(*Attached()) : nullptr;
  CSceneGraph* scene = canvas != nullptr ? canvas->GetScene() : nullptr;
  if (scene == nullptr) return false;
  const bool current = canvas->MakeCurrent(true);
  bool done = false;
  CNode* node = scene->FindNodeByName(kNodeName);
  auto* existing = node != nullptr ? dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive()) : nullptr;
  // A node that already bears the name and holds an image element is refilled in place, so
  // repeated captures do not pile up nodes. Otherwise a new element is built and added.
  if (existing != nullptr && existing->IsImageElement()) {
    done = CaptureToElement(existing, false);
  } else {
    auto element = std::make_unique<C2DObjectPrimitive>();
    element->SetPixelAspect(m_host.GetPixelAspect());
    if (CaptureToElement(element.get(), false)) {
      const bool adjust = m_host.GetViewAdjust();
      const double y = adjust ? kAdjustY : 0.0, xScale = adjust ? kAdjustXScale : 1.0, yScale = adjust ? kAdjustYScale : 1.0;
      // The element is released only once AddNode has returned a node; on a null result it is
      // still ours and is deleted at the end of the block.
      if (canvas->AddNode(element.get(), kNodeName, y, xScale, yScale) != nullptr) {
        (void)element.release();  // the node owns it
        done = true;
      }
    }
  }
  if (current) canvas->MakeCurrent(false);
  canvas->Repaint();
  return done;
}

bool CDialogVideoCapture::OnSave() {
  const std::string path = m_host.ChooseSavePath();
  return !path.empty() && SaveCapturedFrame(path);
}

bool CDialogVideoCapture::SaveCapturedFrame(const std::string& path) {
  if (!Attached() || path.empty()) return false;
  const std::string extension = LowerExtension(path);
  // The type is checked before grabbing, so a wrong extension costs no capture.
  if (std::find(std::begin(kSaveTypes), std::end(kSaveTypes), extension) == std::end(kSaveTypes)) {
    AskUser(kBadTypeText, kCaption, MB_OK);
    return false;
  }
  std::vector<uint8_t> pixels = Grab();
  if (pixels.empty()) return false;
  std::string encoded;
  try {
    gl::InstallImagePolicy();
    Magick::Image image(size_t(CaptureWidth), size_t(CaptureHeight), m_grabRgba ? "RGBA" : "BGRA",
                        Magick::CharPixel, pixels.data());
    if (m_grabFlipRows) image.flip();
    // The library knows these two formats by their longer names, while "bmp" and "tga" are passed
    // on unchanged.
    image.magick(extension == "jpg" ? "JPEG" : extension == "tif" ? "TIFF" : extension);
    // Alpha is kept only when the key is enabled; otherwise the fourth byte of the grab is ignored
    // and the picture is saved opaque.
    image.matte(KeyEnabled);
    // Encoded in memory and written by us: the library never interprets the file name.
    Magick::Blob blob;
    image.write(&blob);
    encoded.assign(static_cast<const char*>(blob.data()), blob.length());
  } catch (const Magick::Warning&) {
    // a warning leaves the picture encoded
  } catch (const Magick::Exception& error) {
    AskUser(error.what(), kCaption, MB_OK);
    return false;
  }
  std::string error;
  if (encoded.empty() || !WriteFileSafely(path, encoded, error)) {
    AskUser(error.empty() ? std::string("Cannot write ") + path : error, kCaption, MB_OK);
    return false;
  }
  return true;
}

}  // namespace kesto
