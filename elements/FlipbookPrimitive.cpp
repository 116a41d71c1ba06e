/*
 * Plays a numbered run of pictures by owning one image element per picture in an index-ordered map
 * and passing drawing and switches on to them. Images enter through LoadFrame or the record
 * reader, which both end in AdoptImage with LoadedCount as the next index, so the map is emptied
 * and LoadedCount zeroed before a load. To draw, GetFieldImage and GetFrameIndex turn the frame
 * into an index, relative to the node's in frame or taken from Position when pauses are ignored,
 * and Advance then moves Position on. The expected image size is shared by the image elements and
 * must be cleared after a load.
 */
#include "elements/FlipbookPrimitive.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

// Has to stand before GL/gl.h is included, because the GL headers test it when deciding whether to
// declare extension functions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <filesystem>

#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Paths.h"
#include "render_device/GL.h"
#include "scene/SceneServices.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/Variant.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/TemplateMatch.h"

namespace kesto {
namespace {

constexpr int32_t kPoolFlagFlipbook = 0x80, kPoolFlagNonPowerOfTwo = 0x40;

// Keeps the trailing slash, so FolderOf(path) + FileNameOf(path) gives the path back and a stored
// folder can be joined to a name directly. A path without a slash gives an empty folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Clears the expected image size however a series load ends (a record that throws, a failed file).
struct ExpectedSizeScope {
  ~ExpectedSizeScope() { C2DObjectPrimitive::ClearExpectedImageSize(); }
};

}  // namespace

// flagG and MaskObject hold the same switch and are set together here, in ToggleMask and when a
// record is read.
CFlipbookPrimitive::CFlipbookPrimitive() {
  typeId = TypeFlipbook;
  flagG = false;  // Mask Object
  MaskObject = AlphaTest = SoftMask = false;
  NonPowerOfTwo = ContextOffersNonPowerOfTwo();
}

bool CFlipbookPrimitive::ContextOffersNonPowerOfTwo() {
  CGL* gl = ElementDevice();
  if (!gl) return false;
  bool made = false;
  // A context is borrowed only when none is current, and only a borrowed one is given back below,
  // so a caller's own context stays current. Without a device or context the answer is false.
  if (!gl->GetCurrentContext()) made = ImageElementHost().MakeViewContextCurrent(nullptr, true);
  const bool offers = gl->GetCurrentContext() && gl->HasExtension("GL_ARB_texture_non_power_of_two");
  if (made) ImageElementHost().MakeViewContextCurrent(nullptr, false);
  return offers;
}

std::string CFlipbookPrimitive::ResolveStoredPath(const std::string& path) {
  const Paths* paths = ImageElementHost().GetPaths();
  if (!paths || path.empty()) return path;
  namespace fs = std::filesystem;
  if (Paths::IsNativeAbsolute(path)) {
    // A file of this machine is taken only inside the root.
    const fs::path root = paths->Root().lexically_normal();
    // Both paths are normalised first, so a path that climbs out with ".." is compared by where it
    // ends up and not by how it is spelled.
    const fs::path file = fs::path(path).lexically_normal();
    auto r = root.begin(), f = file.begin();
    for (; r != root.end() && f != file.end() && *r == *f; ++r, ++f) {}
    // The walk compares whole path components, so a root /data/show does not accept
    // /data/show2/a.png. A root written with a trailing slash ends in an empty component, which
    // may stay unmatched; any other unmatched component means the file lies outside and yields an
    // empty path.
    if (r != root.end() && !(std::next(r) == root.end() && r->empty())) return {};
    return path;
  }
  // Remembered because the resolved path may lose its final slash, and callers append a file name
  // straight to a resolved folder.
  const bool folder = path.back() == '/' || path.back() == '\\';
  const std::optional<fs::path> resolved = paths->Resolve(path);
  if (!resolved) return {};
  std::string text = resolved->string();
  if (folder && !text.empty() && text.back() != '/') text += '/';
  return text;
}

void CFlipbookPrimitive::ShowProgress(int32_t done, int32_t total, int32_t& shown) {
  if (total <= 0) return;  // one image: nothing to show
  // Progress counts in tenths, rounded down: 7 of 20 gives 70 / 20 = 3. The 64-bit product keeps
  // large counts from overflowing, and callers start shown at -1 so that even a first value of 0
  // is reported.
  const int32_t tenths = int32_t(int64_t(done) * 10 / total);
  if (tenths == shown) return;
  shown = tenths;
  ImageElementHost().ShowStatusProgress(tenths);
}

CFlipbookPrimitive::~CFlipbookPrimitive() { ReleaseImages(); }

// Deletes the images, so pointers obtained from GetFrameAt, GetFieldImage or a template match are
// dangling afterwards. LoadedCount and FrameCount are left to the caller.
void CFlipbookPrimitive::ReleaseImages() {
  for (auto& [index, image] : m_images) delete image;
  m_images.clear();
}

std::string CFlipbookPrimitive::SequenceFileName(const std::string& prefix, int32_t n, int32_t digits,
                                                 const std::string& ext) {
  char number[32];
  // Prefix "shot", number 7, 4 digits and extension "png" give "shot0007.png". The width is held
  // to 0 to 20: a negative one would mean left alignment to printf, and 20 characters fit the
  // buffer. Numbers longer than the width are written in full.
  std::snprintf(number, sizeof number, "%0*d", digits < 0 ? 0 : (digits > 20 ? 20 : digits), n);
  return prefix + number + "." + ext;
}

// Ownership passes in every case: a refused image is already deleted on return, so the caller must
// not touch or delete it again.
bool CFlipbookPrimitive::AdoptImage(int32_t index, C2DObjectPrimitive* image) {
  if (!image) return false;
  if (m_images.count(index)) {
    delete image;
    return false;
  }
  m_images[index] = image;
  image->SetNode(GetNode());  // the image draws at the flipbook's node
  return true;
}

// The switches are copied to the image before LoadImage runs, so the load already sees them. A
// standard exception counts as a failed load, and LoadedCount grows only once the image is in the
// map, which keeps the indices free of gaps.
C2DObjectPrimitive* CFlipbookPrimitive::LoadFrame() {
  if (CurrentFile.empty()) return nullptr;
  auto* image = new C2DObjectPrimitive();
  image->embedImageData = uint8_t(EmbedImageData != 0);
  image->compressImageData = uint8_t(CompressImageData);
  image->softMask = uint8_t(SoftMask);
  image->alphaTest = uint8_t(AlphaTest);
  image->maskInvert = uint8_t(MaskInvert);
  image->maskBits = maskBits;
  if (NonPowerOfTwo) image->nonPowerOfTwo = 1;
  bool loaded = false;
  try {
    loaded = image->LoadImage(CurrentFile, true, false, 0,
                              kPoolFlagFlipbook | (NonPowerOfTwo ? kPoolFlagNonPowerOfTwo : 0));
  } catch (const std::exception&) {
    loaded = false;
  }
  if (!loaded) {
    delete image;
    return nullptr;
  }
  if (!AdoptImage(LoadedCount, image)) return nullptr;
  ++LoadedCount;
  return image;
}

bool CFlipbookPrimitive::LoadSequence(const std::string& prefix, const std::string& extension, int32_t first,
                                      int32_t last, int32_t digits) {
  // The old images go before the range is even checked, so a refused range also leaves the
  // flipbook without images.
  ReleaseImages();
  LoadedCount = 0;
  std::string files;
  int32_t failedAt = first;
  // The difference is taken in 64 bits because last - first can exceed a 32-bit integer. Numbers 1
  // to 100000 differ by 99999 and still pass; 0 to 100000 is refused.
  bool ok = last >= first && int64_t(last) - int64_t(first) < kMaxSequenceLength;
  ImageElementHost().ShowStatus("", true);
  ExpectedSizeScope expected;
  if (ok) {
    // Every image of the series draws at the first picture's size.
    CurrentFile = SequenceFileName(prefix, first, digits, extension);
    // Only a probe: the loads that follow report a file that cannot be read.
    const std::string lastError = CDib::M_sLastImageMagickErr;
    const SIZE size = CDib::DibSize(CurrentFile, SIZE{0, 0});
    CDib::M_sLastImageMagickErr = lastError;
    C2DObjectPrimitive::SetExpectedImageSize(int32_t(size.cx), int32_t(size.cy));
  }
  int32_t shown = -1;
  for (int32_t n = first; ok && n <= last; ++n) {
    failedAt = n;
    CurrentFile = SequenceFileName(prefix, n, digits, extension);
    C2DObjectPrimitive* image = LoadFrame();
    if (!image) {
      ok = false;
      break;
    }
    if (n == first) SetPropertyString(kPathProperty, FolderOf(CurrentFile), -1);
    files += FileNameOf(CurrentFile) + "\t";
    ShowProgress(n - first + 1, last - first, shown);
  }
  // Cleared here already, before the failure prompt opens; the scope object covers the exits by
  // exception.
  C2DObjectPrimitive::ClearExpectedImageSize();
  ImageElementHost().EndStatusProgress();
  if (!ok) {
    // The name is copied out first, because CurrentFile is cleared below after the prompt has used
    // it.
    const std::string failed = CurrentFile.empty() ? SequenceFileName(prefix, failedAt, digits, extension) : CurrentFile;
    ReleaseImages();
    LoadedCount = 0;
    char text[64];
    std::snprintf(text, sizeof text, "Flipbook Load failed at frame %d", failedAt);
    AskUser(std::string(text) + "\n" + FileNameOf(failed), "Flipbook", MB_OK | MB_ICONERROR);
    CurrentFile.clear();
    return false;
  }
  // The properties and FrameCount change only after the last image has loaded. RestoreResources
  // later rebuilds the sequence from the folder and this tab-separated list.
  SetPropertyString(kFilesProperty, files, -1);
  FrameCount = LoadedCount;
  UpdateFirstLastFile();
  return true;
}

// With 12 images, an in frame of 5 and Loop on, frame 30 becomes 25 and then 25 % 12 = 1. With
// Loop off it stays on the last image, index 11. A Position of zero or more replaces the frame
// while pauses are ignored.
int32_t CFlipbookPrimitive::GetFrameIndex(int32_t frame) const {
  int32_t f = frame;
  if (IgnorePauses && Position >= 0.0f) f = int32_t(Position);
  else if (GetNode()) f -= GetNode()->GetInFrame();
  if (Loop || f < FrameCount) {
    // Guards the remainder below against division by zero; with no images the lookup of index 0
    // simply finds nothing.
    if (FrameCount == 0) return 0;
    return f % FrameCount;  // a negative relative frame stays negative: no image
  }
  return FrameCount - 1;
}

C2DObjectPrimitive* CFlipbookPrimitive::GetFrameAt(int32_t frame) const {
  auto it = m_images.find(GetFrameIndex(frame));
  return it == m_images.end() ? nullptr : it->second;
}

C2DObjectPrimitive* CFlipbookPrimitive::GetFieldImage(int32_t frame, int32_t field) {
  if (!FieldBased) return GetFrameAt(frame);
  int32_t d = frame;
  if (IgnorePauses && Position >= 0.0f) d = int32_t(Position);
  else if (GetNode()) d -= GetNode()->GetInFrame();
  // One image (or none): the field has nothing to choose from.
  if (FrameCount <= 1) field = 0;
  else if ((2 * d) % (FrameCount - 1) == 0) field = 0;
  // Each frame covers two consecutive images: relative frame 3 of a 20-image sequence uses index 6
  // for field 0 and 7 for the other field.
  const int32_t index = 2 * d + (field ? 1 : 0);
  // The index is relative already; GetFrameAt makes a frame relative, so hand it back absolute.
  const int32_t in = (!(IgnorePauses && Position >= 0.0f) && GetNode()) ? GetNode()->GetInFrame() : 0;
  const float kept = Position;
  Position = -1.0f;
  C2DObjectPrimitive* image = GetFrameAt(index + in);
  Position = kept;
  return image;
}

// An element without a node counts as finished. Otherwise the limit is the node's out frame, cut
// short by the scene's playback end when that is set and earlier; with PlayToEnd the image count
// is the limit instead.
bool CFlipbookPrimitive::IsFinished(int32_t frame) const {
  CNode* n = GetNode();
  if (!n) return true;
  int32_t out = n->GetOutFrame();
  if (INodeScene* scene = GetSceneGraph()) {
    const int32_t end = scene->GetPlaybackEndFrame();
    if (end >= 0 && end < out) out = end;
  }
  // Tests the position that the next step would reach. With 10 images, PlayToEnd on, Loop off and
  // Position 9, the value 10 exceeds 9, so Advance stops and the last image stays up.
  const int32_t tested = (IgnorePauses && !Loop) ? int32_t(Position) + 1 : frame;
  if (!PlayToEnd) return tested > out;
  return (FieldBased ? tested * 2 : tested) > FrameCount - 1;
}

// Called once by each drawing method after the image has been chosen, so a draw shows the current
// Position and the step affects the next one. A negative Position means that no own count is
// running and stays as it is.
void CFlipbookPrimitive::Advance(int32_t frame, int32_t field) {
  if (IgnorePauses && Position >= 0.0f && m_playing && !IsFinished(frame) && (field == 0 || field == 1))
    Position += 1.0f;
}

int32_t CFlipbookPrimitive::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  C2DObjectPrimitive* image = GetFieldImage(frame, field);
  // If the own position finds no image, the choice is repeated from the frame number. A Position
  // of -1 switches the own count off for that lookup, and the kept value returns before Advance
  // uses it.
  if (!image && IgnorePauses && Position >= 0.0f) {
    const float kept = Position;
    Position = -1.0f;
    image = GetFieldImage(frame, field);
    Position = kept;
  }
  int32_t result = 0;
  if (image) result = image->RenderAt(values, frame, field);
  Advance(frame, field);
  return result;
}

void CFlipbookPrimitive::SetFrameValues(const FrameValues* values) {
  for (auto& [index, image] : m_images) {
    // The node is handed on again each time, because the flipbook's node can have changed since
    // the image was adopted.
    image->SetNode(GetNode());
    image->SetFrameValues(values);
  }
}

// The image with the lowest index stands for the whole sequence.
void CFlipbookPrimitive::GetExtent(double* width, double* height) {
  if (m_images.empty()) {
    if (width) *width = 0;
    if (height) *height = 0;
    return;
  }
  m_images.begin()->second->GetExtent(width, height);
}

void CFlipbookPrimitive::UpdateFirstLastFile() {
  FirstFile = m_images.empty() ? std::string() : m_images.begin()->second->imagePath;
  LastFile = m_images.empty() ? std::string() : m_images.rbegin()->second->imagePath;
}

// The size stays 0 by 0 when there is no image or the first one holds no image data.
void CFlipbookPrimitive::GetImageSize(int32_t& width, int32_t& height) const {
  width = height = 0;
  if (m_images.empty()) return;
  C2DObjectPrimitive* first = m_images.begin()->second;
  if (!first->HasImageData()) return;
  width = first->imageWidth;
  height = first->imageHeight;
}

std::string CFlipbookPrimitive::GetFramePaths() const {
  std::string paths;
  for (const auto& [index, image] : m_images) paths += image->imagePath + "\t";
  return paths;
}

std::string CFlipbookPrimitive::GetStoredFolder() { return GetPropertyString(kPathProperty, -1); }

void CFlipbookPrimitive::RestoreResources() {
  if (!m_images.empty()) {
    RefreshSourcePath();
    return;
  }
  const std::string folder = GetPropertyString(kPathProperty, -1);
  const std::string list = GetPropertyString(kFilesProperty, -1);
  if (folder.empty() || list.empty()) return;
  LoadedCount = 0;
  size_t start = 0;
  // A list "a1.png<tab>a2.png<tab>" yields two names; the final tab moves start to the end, so no
  // empty name follows. A list without the final tab works too.
  while (start < list.size()) {
    size_t tab = list.find('\t', start);
    if (tab == std::string::npos) tab = list.size();
    const std::string name = list.substr(start, tab - start);
    start = tab + 1;
    // Only a plain file name of 1 to 260 characters, never a path out of the folder.
    if (name.empty() || name.size() > 260 || name.find_first_of("/\\") != std::string::npos || name == "..")
      continue;
    CurrentFile = ResolveStoredPath(folder + name);
    // One file that cannot be resolved or loaded discards the whole sequence, so a partly restored
    // flipbook never remains. FrameCount then keeps its earlier value.
    if (CurrentFile.empty() || !LoadFrame()) {
      ReleaseImages();
      CurrentFile.clear();
      return;
    }
  }
  FrameCount = LoadedCount;
}

void CFlipbookPrimitive::RefreshSourcePath() {
  const std::string stored = GetPropertyString(kPathProperty, -1);
  if (stored.empty() || m_images.empty() || stored == FolderOf(m_images.begin()->second->imagePath)) return;
  const std::string folder = ResolveStoredPath(stored);
  // The folder is compared twice, as stored and as resolved, so images already in the right place
  // are neither renamed nor prepared again.
  if (folder.empty() || folder == FolderOf(m_images.begin()->second->imagePath)) return;
  for (auto& [index, image] : m_images) image->imagePath = folder + FileNameOf(image->imagePath);
  CGL* gl = ElementDevice();
  // Preparing textures needs a current context. Without one, the paths are still updated but the
  // textures are left alone.
  const bool made = gl && !gl->GetCurrentContext() && ImageElementHost().MakeViewContextCurrent(this, true);
  if (gl && gl->GetCurrentContext()) {
    for (auto& [index, image] : m_images) {
      image->PrepareTexture(false);
      image->ComputeOutputScale();
    }
  }
  if (made) ImageElementHost().MakeViewContextCurrent(this, false);
}

void CFlipbookPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    int32_t flags = 0;
    MaskObject = flagG;
    if (MaskObject) flags |= FlagMask;
    if (AlphaTest) flags |= FlagAlphaTest;
    if (IgnorePauses) flags |= FlagIgnorePauses;
    if (SoftMask) flags |= FlagSoftMask;
    if (PlayToEnd) flags |= FlagPlayToEnd;
    if (NonPowerOfTwo) flags |= FlagNonPowerOfTwo;
    if (CompressImageData) flags |= FlagCompress;
    // The reader takes these values in exactly this order. The last is the length of an extension
    // block, written as 0, which lets a reader skip bytes it does not know.
    ar << LONG(kRecordVersion) << LONG(m_images.size()) << LONG(FrameCount) << LONG(Loop) << LONG(flags) << LONG(0);
    std::string files;
    for (auto& [index, image] : m_images) {
      image->embedImageData = uint8_t(EmbedImageData != 0);
      image->compressImageData = uint8_t(CompressImageData);
      image->Serialize(ar);
      SetPropertyString(kPathProperty, FolderOf(image->imagePath), -1);
      files += FileNameOf(image->imagePath) + "\t";
    }
    SetPropertyString(kFilesProperty, files, -1);
    return;
  }
  // These defaults serve older records: version 1 has no loop value and so loops, and versions
  // below 3 have no flags, which turns all the switches off.
  LONG version = 0, count = 0, frames = 0, loop = 1, flags = 0, extension = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "flipbook element record");
  ar >> count >> frames;
  if (version >= 2) ar >> loop;
  if (version >= 3) {
    ar >> flags >> extension;
    if (extension < 0) throw ArchiveException(ArchiveException::badSchema, "flipbook element record");
    // The extension is skipped one byte at a time through a one-byte buffer, so its stated length
    // never decides how much memory is allocated.
    std::vector<uint8_t> skipped(size_t(extension > 0 ? 1 : 0));
    for (LONG i = 0; i < extension; ++i) ar.Read(skipped.data(), 1);
  }
  if (count < 0) throw ArchiveException(ArchiveException::badSchema, "flipbook element record");
  // The frame count comes from the record and is not recomputed from the images read below.
  FrameCount = frames;
  Loop = loop;
  MaskObject = flags & FlagMask;
  AlphaTest = flags & FlagAlphaTest;
  IgnorePauses = flags & FlagIgnorePauses;
  SoftMask = flags & FlagSoftMask;
  PlayToEnd = flags & FlagPlayToEnd;
  CompressImageData = flags & FlagCompress;
  flagG = MaskObject;
  // Textures of their own size only where the context offers them.
  NonPowerOfTwo = (flags & FlagNonPowerOfTwo) && ContextOffersNonPowerOfTwo();
  ReleaseImages();
  LoadedCount = 0;
  ImageElementHost().ShowStatus("Reading embedded flipbook from message...", true);
  ExpectedSizeScope expected;
  int32_t shown = -1;
  for (LONG i = 0; i < count; ++i) {
    auto* image = new C2DObjectPrimitive();
    if (NonPowerOfTwo) image->nonPowerOfTwo = 1;
    image->poolSwitchA = 0;
    image->poolSwitchB = 0;
    try {
      image->Serialize(ar);
    } catch (...) {
      // The image is not in the map yet, so ReleaseImages would miss it and it is deleted
      // separately. The exception then travels on to the caller, with no images left behind.
      delete image;
      ReleaseImages();
      ImageElementHost().EndStatusProgress();
      throw;
    }
    // Set after each image, so the next one is read with the size of the one before it; the first
    // is read without an expected size from this loop.
    C2DObjectPrimitive::SetExpectedImageSize(image->imageWidth, image->imageHeight);
    if (i == 0) EmbedImageData = image->embedImageData;
    if (m_imageName.empty()) m_imageName = GetNode() ? GetNode()->GetName() : image->GetName(false);
    if (AdoptImage(LoadedCount, image)) ++LoadedCount;
    ShowProgress(LoadedCount, int32_t(count), shown);
  }
  C2DObjectPrimitive::ClearExpectedImageSize();
  ImageElementHost().EndStatusProgress();
  UpdateFirstLastFile();
}

// LoadFrame copies the switches only into new images, so this setter and the ones below also carry
// a change to the images already held.
void CFlipbookPrimitive::SetCompressImageData(bool on) {
  CompressImageData = on;
  for (auto& [index, image] : m_images) image->SetCompressImageData(on);
}

void CFlipbookPrimitive::SetAlphaTest(bool on) {
  AlphaTest = on;
  for (auto& [index, image] : m_images) image->SetAlphaTest(on);
}

void CFlipbookPrimitive::SetSoftMask(bool on) {
  SoftMask = on;
  for (auto& [index, image] : m_images) image->SetSoftMask(on);
}

void CFlipbookPrimitive::SetMaskInvert(bool on) {
  MaskInvert = on;
  for (auto& [index, image] : m_images) image->SetMaskInvert(on);
}

void CFlipbookPrimitive::CollectFileNames(std::vector<std::string>* names) {
  if (!EmbedImageData || !names) return;
  for (auto& [index, image] : m_images) {
    // The flipbook's own embed switch decides, so it is forced onto each image before the image
    // adds its names.
    image->embedImageData = 1;
    image->CollectFileNames(names);
  }
}

// ---- drawing forwarded to the chosen image ----

bool CFlipbookPrimitive::DrawFromBuffer(const FrameValues* values, int32_t frame, int32_t field) {
  C2DObjectPrimitive* image = GetFieldImage(frame, field);
  if (image) {
    image->DrawFromBuffer(values, frame, field);
    // Only the first four bounds come from the image, and the last two are zeroed. Without an
    // image the old bounds remain, and the method still returns true.
    std::copy(image->localBounds, image->localBounds + 4, localBounds);
    localBounds[4] = localBounds[5] = 0.0f;
  }
  Advance(frame, field);
  return true;
}

bool CFlipbookPrimitive::HitTest(int32_t frame, int32_t field, double* x, double* y, double* z,
                                 const double* projection, const int32_t* viewport) {
  C2DObjectPrimitive* image = GetFrameAt(frame);
  return image && image->HitTest(frame, field, x, y, z, projection, viewport);
}

void CFlipbookPrimitive::SetupMaterial(int32_t flags, const FrameValues* v, float red, float green, float blue) {
  CGL* gl = ElementDevice();
  if (!gl) return;
  // Bit 1 turns lighting and texturing on, bit 4 sets colour and material, and bit 2 turns both
  // off again. Bit 2 is handled last, so it wins when combined with bit 1.
  if (flags & 1) {
    gl->Enable(GL_LIGHTING, nullptr);
    gl->Enable(GL_TEXTURE_2D, nullptr);
  }
  if (flags & 4) {
    // Transparency is a percentage: 25 gives an alpha of 0.75. Without values the colour is opaque
    // and the shininess 0.
    const float alpha = v ? float((100.0 - (*v)[Transparency]) * 0.01) : 1.0f;
    const float colour[4] = {red, green, blue, alpha};
    const float black[4] = {0, 0, 0, 1};
    gl->Color4fv(colour);
    gl->Materialfv(GL_FRONT, GL_DIFFUSE, colour);
    gl->Materialfv(GL_FRONT, GL_SPECULAR, colour);
    gl->Materialfv(GL_FRONT, GL_AMBIENT, colour);
    gl->Materialf(GL_FRONT, GL_SHININESS, v ? float((*v)[Shine]) : 0.0f);
    gl->Materialfv(GL_FRONT, GL_EMISSION, black);
    gl->ShadeModel(GL_SMOOTH);
  }
  if (flags & 2) {
    gl->Disable(GL_TEXTURE_2D, nullptr);
    gl->Disable(GL_LIGHTING, nullptr);
  }
}

void CFlipbookPrimitive::ApplyFrameTransform(const FrameValues* v, int32_t frame, int32_t field) {
  ApplyTransform(nullptr, frame, field, true, true, true, true);
  CGL* gl = ElementDevice();
  if (!v || !gl) return;
  const FrameValues& f = *v;
  double c[3] = {};
  // OpenGL applies the latest matrix call to the vertices first: they move back by the centre,
  // rotate, scale and then move out to the centre again. The closing Translatef therefore has to
  // pair with this call and is made only when it reports a centre.
  const bool centred = TranslateToCentre(gl, f, centreRelative != 0, c);
  const double sx = f[XScale] * ScaleX, sy = f[YScale] * ScaleY, sz = f[ZScale];
  if (sx != 1 || sy != 1 || sz != 1) gl->Scalef(float(sx), float(sy), float(sz));
  if (f[XRotation] || f[YRotation] || f[ZRotation])
    gl->XYZRotatef(float(f[XRotation]), float(f[YRotation]), float(f[ZRotation]));
  if (centred) gl->Translatef(float(-c[0]), float(-c[1]), float(-c[2]));
}

void CFlipbookPrimitive::ResetViewports() {
  for (auto& viewport : m_viewports) std::fill(viewport, viewport + 4, 0);
}

void CFlipbookPrimitive::RegisterName(std::map<std::string, CPrimitive*>* names) {
  if (names)
    for (auto& [index, image] : m_images) image->RegisterName(names);
  CPrimitive::RegisterName(names);
}

// The caller receives a pointer to an image the flipbook still owns, valid until the images are
// released. When no name matches, match is left untouched.
bool CFlipbookPrimitive::FindTemplateMatch(const std::string& bracedLink, TemplateMatch* match) {
  for (auto& [index, image] : m_images) {
    if (!image || image->GetName(false) != bracedLink) continue;
    *match = TemplateMatch{};
    match->element = image;
    return true;
  }
  return false;
}

void CFlipbookPrimitive::SetMaskBits(uint8_t bits) {
  CPrimitive::SetMaskBits(bits);
  for (auto& [index, image] : m_images) image->SetMaskBits(bits);
}

void CFlipbookPrimitive::ToggleMask() {
  MaskObject = !MaskObject;
  flagG = MaskObject;
  for (auto& [index, image] : m_images) {
    // The image's flag is set before UpdateMaskUse, so that the update works with the new state.
    image->flagG = MaskObject;
    image->UpdateMaskUse(true);
  }
}

// Looks the image up afresh on each call, so the mask counter read or changed belongs to whichever
// image is current at that moment.
C2DObjectPrimitive* CFlipbookPrimitive::PlaybackImage() {
  return GetFieldImage(GetCurrentFrame(), GetCurrentField());
}

void CFlipbookPrimitive::BeginMaskPass(bool begin) {
  if (!SoftMask) {
    for (auto& [index, image] : m_images) image->BeginMaskPass(begin);
    return;
  }
  if (C2DObjectPrimitive* image = PlaybackImage()) image->BeginMaskPass(begin);
}

int32_t CFlipbookPrimitive::GetMaskCounter() {
  C2DObjectPrimitive* image = PlaybackImage();
  return image ? image->maskCounter : MaskCounter;
}

void CFlipbookPrimitive::ResetMaskCounter() {
  if (C2DObjectPrimitive* image = PlaybackImage()) image->maskCounter = 0;
  else MaskCounter = 0;
}

void CFlipbookPrimitive::IncrementMaskCounter() {
  if (C2DObjectPrimitive* image = PlaybackImage()) ++image->maskCounter;
  else ++MaskCounter;
}

bool CFlipbookPrimitive::RefreshTextures() {
  // Embedded images are not read again from disk, so the call reports false and changes nothing.
  if (EmbedImageData || m_images.empty()) return false;
  ImageElementHost().ShowStatus("Loading flipbook from disk...", true);
  const int32_t total = int32_t(m_images.size());
  int32_t done = 0, shown = -1;
  for (auto& [index, image] : m_images) {
    image->poolSwitchA = 0;  // no mipmaps for sequence images
    image->RefreshTextures();
    ShowProgress(++done, total, shown);
  }
  ImageElementHost().EndStatusProgress();
  return true;
}

// ---- the 2D engine's picture ----

void CFlipbookPrimitive::DrawImage(CPrimitive* owner, const FrameValues* values, int left, int top, int right,
                                   int bottom, int referenceWidth, int referenceHeight) {
  // The frame and field the element's channel renders.
  int32_t frame = GetCurrentFrame(), field = GetCurrentField();
  if (INodeChannel* channel = GetFrameBuffer()) {
    frame = channel->GetCurrentFrame();
    field = channel->GetCurrentField();
  }
  if (C2DObjectPrimitive* image = GetFieldImage(frame, field))
    image->DrawImage(owner, values, left, top, right, bottom, referenceWidth, referenceHeight);
  Advance(frame, field);
}

void CFlipbookPrimitive::SetDrawMode(int mode) {
  for (auto& [index, image] : m_images) image->SetDrawMode(mode);
}

void CFlipbookPrimitive::SetImageName(const char* name) {
  for (auto& [index, image] : m_images) image->SetImageName(name);
  C2DTextImage::SetImageName(name);
}

void RegisterFlipbookElement() {
  // The type number has to match the typeId set in the constructor. Each call makes a new element,
  // which belongs to the caller.
  RegisterElementCreator(TypeFlipbook, []() -> CPrimitive* { return new CFlipbookPrimitive(); });
}

}  // namespace kesto
