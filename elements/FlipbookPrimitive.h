#pragma once
// The flipbook element (type 19): a numbered image sequence shown one image per frame, or one per video
// field. Every image is a 2D image element of its own, owned by the flipbook; the flipbook chooses the
// image of a frame and hands the drawing to it. Images are read as a numbered series from disk, or come
// back from the message file with their pixels (embedded) or as paths.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "elements/TextImage.h"
#include "scene/Primitive.h"
#include "scene/SceneObjectFactory.h"

namespace kesto {

class C2DObjectPrimitive;

class CFlipbookPrimitive : public CPrimitive, public C2DTextImage, public IFreeRunningMedia {
public:
  static constexpr int32_t kRecordVersion = 3;
  static constexpr const char* kPathProperty = "_Flipbook Path";
  static constexpr const char* kFilesProperty = "_Flipbook Files";
  // The longest sequence LoadSequence reads; a larger range is refused as a failed load.
  static constexpr int32_t kMaxSequenceLength = 100000;
  // Record flag bits.
  enum : int32_t {
    FlagMask = 1, FlagAlphaTest = 2, FlagIgnorePauses = 4, FlagSoftMask = 8, FlagPlayToEnd = 16,
    FlagNonPowerOfTwo = 32, FlagCompress = 64
  };

  CFlipbookPrimitive();
  ~CFlipbookPrimitive() override;

  // The file name of number n: prefix, n with at least `digits` digits zero-padded, ".", extension.
  static std::string SequenceFileName(const std::string& prefix, int32_t n, int32_t digits, const std::string& ext);
  // Reads prefix+first .. prefix+last; on failure every image is released, the message is prompted and
  // the frame count is unchanged.
  bool LoadSequence(const std::string& prefix, const std::string& extension, int32_t first, int32_t last,
                    int32_t digits);
  // Makes the image of the current file and appends it; none when it does not load.
  C2DObjectPrimitive* LoadFrame();
  // Takes an image over under an index (an index already held keeps its image; the new one is freed).
  bool AdoptImage(int32_t index, C2DObjectPrimitive* image);

  int32_t GetFrameIndex(int32_t frame) const;
  C2DObjectPrimitive* GetFrameAt(int32_t frame) const;
  // The image of a frame and field (two images a frame when field based).
  C2DObjectPrimitive* GetFieldImage(int32_t frame, int32_t field);
  bool IsFinished(int32_t frame) const;
  void UpdateFirstLastFile();
  void GetImageSize(int32_t& width, int32_t& height) const;
  std::string GetFramePaths() const;
  std::string GetStoredFolder();
  size_t ImageCount() const { return m_images.size(); }
  // The pages in index order (entries may hold no image).
  const std::map<int32_t, C2DObjectPrimitive*>& Pages() const { return m_images; }

  // ---- CPrimitive ----
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  // The same through the chosen image's drawing from the off-screen buffer; the flipbook's bounds
  // become the drawn image's. Nothing is drawn without an image at that frame.
  bool DrawFromBuffer(const FrameValues* values, int32_t frame, int32_t field);
  // The hit test of the image chosen for the frame; false without one.
  bool HitTest(int32_t frame, int32_t field, double* x, double* y, double* z, const double* projection,
               const int32_t* viewport);
  // Colour, material and texturing switches as the 2D image element sets them (the video region
  // element uses the same operation).
  static void SetupMaterial(int32_t flags, const FrameValues* values, float red = 1.0f, float green = 1.0f,
                            float blue = 1.0f);
  // The base transform, then position, centre, scale (with the flipbook's own scale), rotation and
  // the move back from the centre; a step whose values change nothing is skipped.
  void ApplyFrameTransform(const FrameValues* values, int32_t frame, int32_t field);
  void ResetViewports();
  void RegisterName(std::map<std::string, CPrimitive*>* names) override;
  // A data link names one of the pages, the first in page order.
  bool FindTemplateMatch(const std::string& bracedLink, TemplateMatch* match) override;
  void SetMaskBits(uint8_t bits) override;
  // The Mask Object switch, on the flipbook and every image.
  void ToggleMask();
  // The mask pass and its counter act on the image of the playback frame and field; the pass acts on
  // every image without Soft Mask, the counters fall back to the flipbook's own without an image.
  void BeginMaskPass(bool begin);
  int32_t GetMaskCounter();
  void ResetMaskCounter();
  void IncrementMaskCounter();
  // Reloads every image from its file while the images are not embedded; false otherwise.
  bool RefreshTextures();

  // ---- C2DTextImage ----
  void DrawImage(CPrimitive* owner, const FrameValues* values, int left, int top, int right, int bottom,
                 int referenceWidth, int referenceHeight) override;
  void SetDrawMode(int mode) override;
  void SetImageName(const char* name) override;

  void SetFrameValues(const FrameValues* values) override;
  void GetExtent(double* width, double* height) override;
  void Serialize(Archive& ar) override;
  void ReleaseResources() override { ReleaseImages(); }
  bool HasMedia() override { return !m_images.empty(); }
  int32_t GetPartCount() const override { return 1; }
  // With images held: their folder follows "_Flipbook Path"; without: read again from the properties.
  void RestoreResources();
  void RefreshSourcePath();
  void ReleaseImages();
  bool SetMediaPlaying(bool playing) {
    m_playing = playing;
    return true;
  }

  bool GetPlayToEnd() const { return PlayToEnd; }
  // A flipbook that runs through pauses counts its own frames.
  bool IsFreeRunning() const override { return IgnorePauses; }
  void SetPlayToEnd(bool on) { PlayToEnd = on; }
  // The switches every image follows.
  void SetCompressImageData(bool on);
  void SetAlphaTest(bool on);
  void SetSoftMask(bool on) override;
  bool GetSoftMask() const override { return SoftMask; }
  void SetMaskInvert(bool on);
  bool HasImageData() const { return !m_images.empty(); }
  // While the images are embedded: their texture names.
  void CollectFileNames(std::vector<std::string>* names) override;

  int32_t Loop = 1;
  int32_t EmbedImageData = 1;
  int32_t FrameCount = 0;
  int32_t LoadedCount = 0;
  int32_t FieldBased = 0;
  bool IgnorePauses = false;
  float Position = -1.0f;
  bool NonPowerOfTwo = false;
  double ScaleX = 1.0, ScaleY = 1.0;
  int32_t MaskCounter = 0;
  bool CompressImageData = false;
  bool PlayToEnd = false;
  bool MaskObject = false, AlphaTest = false, SoftMask = false, MaskInvert = false;
  std::string FirstFile, LastFile, CurrentFile;

  // After a draw: the running position of an ignore-pauses flipbook grows by one.
  void Advance(int32_t frame, int32_t field);

  // Whether the canvas view's context (made current for the question when none is) offers textures
  // of any size.
  static bool ContextOffersNonPowerOfTwo();
  // A stored folder or path as a file of this machine: under the configured root when the program has
  // one (empty when it would leave it), else as it stands.
  static std::string ResolveStoredPath(const std::string& path);

private:
  // The image of the frame and field being drawn (the playback position of the element's channel).
  C2DObjectPrimitive* PlaybackImage();
  void ShowProgress(int32_t done, int32_t total, int32_t& shown);
  int32_t m_viewports[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};

  std::map<int32_t, C2DObjectPrimitive*> m_images;  // owned
  bool m_playing = true;
};

void RegisterFlipbookElement();

}  // namespace kesto
