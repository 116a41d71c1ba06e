#pragma once
// The flipbook element (type 19): a numbered image sequence shown one image per frame, or one per video
// field. Every image is a 2D image element of its own, owned by the flipbook; the flipbook chooses the
// image of a frame and hands the drawing to it. Images are read as a numbered series from disk, or come
// back from the message file with their pixels (embedded) or as paths.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene/Primitive.h"

namespace kesto {

class C2DObjectPrimitive;

class CFlipbookPrimitive : public CPrimitive {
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

  // ---- CPrimitive ----
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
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
  void SetPlayToEnd(bool on) { PlayToEnd = on; }
  // The switches every image follows.
  void SetCompressImageData(bool on);
  void SetAlphaTest(bool on);
  void SetSoftMask(bool on);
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
  bool CompressImageData = false;
  bool PlayToEnd = false;
  bool MaskObject = false, AlphaTest = false, SoftMask = false, MaskInvert = false;
  std::string FirstFile, LastFile, CurrentFile;

  // After a draw: the running position of an ignore-pauses flipbook grows by one.
  void Advance(int32_t frame, int32_t field);

private:
  void SetStatus(const std::string& text);

  std::map<int32_t, C2DObjectPrimitive*> m_images;  // owned
  bool m_playing = true;
};

void RegisterFlipbookElement();

}  // namespace kesto
