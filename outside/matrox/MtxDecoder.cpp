// Decoding clip frames for the emulated board's output.

#include "outside/matrox/MtxDecoder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace mtx {
namespace {

// Decodes single frames of clip files into RGBA pictures and keeps recently used files open, so
// that playing on costs one decode per frame. A request goes through Find, which fetches or opens
// the Clip for the path, then through Clip::Decode, which seeks if needed, decodes up to the
// wanted frame and converts it. Each Clip owns its FFmpeg objects and remembers its position in
// `next` and its finished picture in `last`. One lock covers the whole path, since a later request
// may close the Clip an earlier one used.
constexpr size_t kOpenClips = 8;
// Bounds the picture buffer: 8192 x 8192 x 4 bytes is 256 MiB, and a row of 32768 bytes still fits
// the int strides.
constexpr int kMaxSide = 8192;
// Decoding forward is cheaper than a seek for a short way; further off, seek back to a key frame.
constexpr int kForwardWithoutSeek = 25;

}  // namespace

struct ClipDecoder::Clip {
  std::string path;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* decoded = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  AVRational rate{0, 1};
  int next = 0;        // the frame a decode without a seek gives next
  int last = -1;       // the frame in `picture`
  Picture picture;

  // Also cleans up after an Open that stopped halfway: the FFmpeg free functions accept the
  // pointers that are still null.
  ~Clip() {
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&decoded);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  bool Open() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return false;
    const AVStream* s = format->streams[stream];
    // The average rate comes first; r_frame_rate stands in when the container gives none. Frame
    // numbers and seek targets are both derived from this rate, so a file without a usable one is
    // refused.
    rate = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return false;
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, s->codecpar) < 0) return false;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
    decoded = av_frame_alloc();
    packet = av_packet_alloc();
    return decoded && packet;
  }

  // The frame number of a decoded frame, from its time stamp.
  int NumberOf(const AVFrame* frame) const {
    const AVStream* s = format->streams[stream];
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return next;
    if (s->start_time != AV_NOPTS_VALUE) pts -= s->start_time;
    // Time stamp to seconds to frames, rounded because time stamps are seldom exact: at 25 frames
    // per second and a time base of 1/90000, 7200 gives 0.08 s, frame 2.
    return int(std::llround(double(pts) * av_q2d(s->time_base) * av_q2d(rate)));
  }

  bool SeekTo(int frame) {
    const AVStream* s = format->streams[stream];
    int64_t target = av_rescale_q(frame, av_inv_q(rate), s->time_base);
    if (s->start_time != AV_NOPTS_VALUE) target += s->start_time;
    // Lands on a key frame at or before the target, so Decode must still discard frames up to the
    // wanted one.
    if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Drops frames buffered from the old position, and also lets a decoder drained at the end of
    // the file accept packets again.
    avcodec_flush_buffers(codec);
    next = 0;
    return true;
  }

  // The next decoded frame into `decoded`; false at the end of the file or on an error.
  bool DecodeNext() {
    for (;;) {
      const int received = avcodec_receive_frame(codec, decoded);
      if (received == 0) return true;
      if (received != AVERROR(EAGAIN)) return false;
      const int read = av_read_frame(format, packet);
      if (read < 0) {
        avcodec_send_packet(codec, nullptr);  // drain what the decoder still holds
        continue;
      }
      const bool ours = packet->stream_index == stream;
      const int sent = ours ? avcodec_send_packet(codec, packet) : 0;
      av_packet_unref(packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    }
  }

  bool Convert() {
    const int w = decoded->width, h = decoded->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    scale = sws_getCachedContext(scale, w, h, AVPixelFormat(decoded->format), w, h, AV_PIX_FMT_RGBA, SWS_POINT,
                                 nullptr, nullptr, nullptr);
    if (!scale) return false;
    picture.width = w;
    picture.height = h;
    picture.rgba.resize(size_t(w) * size_t(h) * 4);
    // Written bottom row first: the destination starts at the last row and steps backwards.
    uint8_t* planes[4] = {picture.rgba.data() + size_t(h - 1) * size_t(w) * 4, nullptr, nullptr, nullptr};
    // For 64 x 32 the first row written starts at byte 31 * 256 = 7936, and the stride of -256
    // moves towards the start of the buffer.
    int strides[4] = {-w * 4, 0, 0, 0};
    return sws_scale(scale, decoded->data, decoded->linesize, 0, h, planes, strides) == h;
  }

  bool Decode(int frame) {
    if (frame == last) return true;
    // With `next` at 10, frame 35 is reached by decoding on, while 36 or 9 causes a seek.
    if (frame < next || frame > next + kForwardWithoutSeek) {
      if (!SeekTo(frame)) return false;
    }
    while (DecodeNext()) {
      const int number = NumberOf(decoded);
      next = number + 1;
      // The first frame at or past the wanted number is taken, so a gap in the time stamps shows
      // the following frame.
      if (number < frame) continue;
      // Convert overwrites `picture`; if it fails, a repeated request must not be answered from a
      // half-written one.
      last = -1;
      if (!Convert()) return false;
      last = frame;
      return true;
    }
    return false;
  }
};

ClipDecoder::ClipDecoder() = default;
ClipDecoder::~ClipDecoder() = default;

ClipDecoder::Clip* ClipDecoder::Find(const std::string& path) {
  for (auto it = m_open.begin(); it != m_open.end(); ++it) {
    if ((*it)->path != path) continue;
    m_open.splice(m_open.begin(), m_open, it);
    return m_open.front().get();
  }
  auto clip = std::make_unique<Clip>();
  clip->path = path;
  // A file that fails to open is not kept, so the next request tries it again.
  if (!clip->Open()) return nullptr;
  m_open.push_front(std::move(clip));
  // The new clip is at the front, so the one dropped is the least recently used.
  if (m_open.size() > kOpenClips) m_open.pop_back();
  return m_open.front().get();
}

bool ClipDecoder::Decode(const std::string& path, int frame, Picture* out) {
  if (path.empty() || frame < 0 || !out) return false;
  std::lock_guard lock(m_lock);
  Clip* clip = Find(path);
  if (!clip || !clip->Decode(frame)) return false;
  *out = clip->picture;
  return true;
}

}  // namespace mtx
