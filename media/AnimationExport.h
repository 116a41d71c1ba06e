#pragma once
// The export of the save-animation dialog: the dispatcher and the writers of movies (FFmpeg), image
// sequences (Magick++) and Quantel stills.

#include <cstdint>
#include <string>
#include <vector>

#include "media/AnimationSaveDlg.h"
#include "media/ExportCanvas.h"

namespace kesto {

// The AVI compressors offered, by four-character code.
struct AviCompressor {
  const char* code;     // "DIB ", "mjpg", "dvsd", ...
  const char* name;
  const char* encoder;  // the FFmpeg encoder, empty when none is present here
};
const std::vector<AviCompressor>& AviCompressors();
// The size rule of a compressor: 0 when it has none, else the required height besides 576.
int AviRequiredHeight(const std::string& code);

// The video stream header an exported AVI carries: format changes allowed, the rate as frames per
// second x 1000 over a scale of 1000 (29.97 stays 29970 / 1000), default quality, no suggested buffer
// size, the frame rectangle of the picture. FFmpeg's writer reduces the fraction and leaves the flags
// clear, so the header is written again once the movie is closed. False when the file holds no video
// stream header or cannot be written.
struct AviStreamHeaderValues {
  uint32_t flags = 0x10000;
  uint32_t scale = 1000;
  uint32_t rate = 0;
  int32_t quality = -1;
  uint32_t suggestedBufferSize = 0;
  int16_t width = 0, height = 0;
};
bool RewriteAviStreamHeader(const std::string& path, const AviStreamHeaderValues& values);

struct ExportRegion {
  int x = 0, y = 0, width = 0, height = 0;
  bool isPal = false;
};

class AnimationExporter {
public:
  AnimationExporter(CAnimationSaveDlg& dialog, IExportCanvas* canvas) : m_dlg(dialog), m_canvas(canvas) {}

  // The compressor the AVI writer uses (the compression dialog's choice).
  std::string AviCompressorCode = "DIB ";
  // The QuickTime codec and quality (the compression dialog's choice).
  std::string MovieCodecCode = "rle ";
  int MovieQuality = 512;

  bool SaveAnimation();
  ExportRegion GetExportRegion() const;
  bool WriteAvi();
  bool WriteQuickTime();
  bool WriteImageSequence(const std::string& format, bool alphaAllowed, int attempts);
  bool WriteImageSequenceKit(const std::string& extension, uint32_t code);
  bool WriteVpbSequence(const std::string& base);

  // A one-frame picture of the current frame, 90 pixels on its longer side, instead of a file.
  struct Thumbnail {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
  };
  // standardWidth x standardHeight: the channel's standard size (720 x 486 without one).
  bool ExportThumbnail(Thumbnail& thumbnail, int standardWidth = 720, int standardHeight = 486);

  // The frame numbers that could not be written by the last image export.
  const std::vector<int>& FailedFrames() const { return m_failedFrames; }
  // Where the last export ended (the closing text, or the failure's text).
  const std::string& ClosingText() const { return m_closingText; }

  // The name of frame i of a sequence (the kit's and the library's rule).
  static std::string SequenceName(const std::string& base, const std::string& ext, int frame, int start, int end);

private:
  // Reads frame i as RGBA, two fields interleaved by the given modes.
  bool ReadFrame(int frame, const std::vector<int>& modes, const ExportRegion& region, uint32_t format, int bytes,
                 std::vector<uint8_t>& buffer);
  bool EscPressed() const;
  void Close(const std::string& text);

  CAnimationSaveDlg& m_dlg;
  IExportCanvas* m_canvas;
  Thumbnail* m_thumbnail = nullptr;
  std::vector<int> m_failedFrames;
  std::string m_closingText;
};

}  // namespace kesto
