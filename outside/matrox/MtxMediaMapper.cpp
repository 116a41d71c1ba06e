// The media mapper: what a clip file holds (compression, video standard, length, audio channels), probed
// with FFmpeg. Only existing regular files reach FFmpeg, and what it reports is range-checked.

#include <cmath>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavformat/avformat.h>
}

#include "outside/matrox/MtxInternal.h"

namespace mtx {
namespace {

// Opens a clip with FFmpeg, reads its streams and fills in a MediaFileInfo. ProbeMediaFile does
// the work with the two mapping helpers; a failed probe leaves the record at its defaults, so
// callers never see half-filled values.
constexpr int64_t kMaxLength = int64_t(24) * 3600 * 10000000;  // a day in 100 ns units
constexpr HRESULT kNotMediaFile = int32_t(0x80040216);
constexpr HRESULT kNoFile = int32_t(0x80070002);

int CompressionOf(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MJPEG: return kCompressionMjpeg;
    case AV_CODEC_ID_DVVIDEO: return kCompressionDv;
    case AV_CODEC_ID_MPEG2VIDEO: return kCompressionMpeg2;
    default: return kCompressionOther;
  }
}

// Prefers the average rate and falls back to the stream's base rate. The tolerance of 0.5 lets 30
// pass as NTSC, while 24 matches nothing and gives 0.
int StandardOf(const AVStream* stream) {
  const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
  if (!rate.num || !rate.den) return 0;
  const double fps = av_q2d(rate);
  if (std::fabs(fps - 25.0) < 0.5 || std::fabs(fps - 50.0) < 0.5) return kPal;
  if (std::fabs(fps - 29.97) < 0.5 || std::fabs(fps - 59.94) < 0.5) return kNtsc;
  return 0;
}

}  // namespace

HRESULT ProbeMediaFile(const char* path, MediaFileInfo* info) {
  if (!path || !info) return E_INVALIDARG;
  *info = MediaFileInfo{};
  std::error_code error;
  // With the error code overload a path that cannot be examined gives false instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) return kNoFile;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path, nullptr, nullptr) < 0) return kNotMediaFile;
  HRESULT result = S_OK;
  if (avformat_find_stream_info(context, nullptr) < 0) result = kNotMediaFile;
  int64_t length = -1;
  for (unsigned i = 0; result == S_OK && i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    const AVCodecParameters* codec = stream->codecpar;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO && info->compression == kCompressionNone) {
      info->compression = CompressionOf(codec->codec_id);
      info->standard = StandardOf(stream);
      const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
      if (stream->nb_frames > 0 && rate.num > 0 && rate.den > 0) {
        // 250 frames at 25 per second give 100000000 units, which is 10 seconds.
        length = int64_t(std::llround(double(stream->nb_frames) * 1e7 / av_q2d(rate)));
      }
    } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (info->compression == kCompressionNone) info->compression = kCompressionAudio;
      // Adds up over all audio streams, so two mono streams count as 2.
      info->audioChannels += codec->ch_layout.nb_channels;
    }
  }
  // Used only when the frame count gave no length; an unknown duration is negative in FFmpeg and
  // is left out.
  if (result == S_OK && length < 0 && context->duration > 0) length = context->duration * 10;  // µs to 100 ns
  // Comes before the returns below, so the context is released on each of them.
  avformat_close_input(&context);
  if (result != S_OK) return result;
  if (info->compression == kCompressionNone || length < 0 || length > kMaxLength || info->audioChannels < 0 ||
      info->audioChannels > 64) {
    *info = MediaFileInfo{};
    return kNotMediaFile;
  }
  info->length = length;
  return S_OK;
}

}  // namespace mtx
