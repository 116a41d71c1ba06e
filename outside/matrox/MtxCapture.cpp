// The board's input captured into a clip file: what the recorder control records on the internal clip
// player. The emulated input is a test signal (a warm flat field whose brightness climbs a step every
// frame), encoded as MJPEG at the board's standard, so a recording plays back through the same players.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <filesystem>
#include <system_error>

#include "outside/matrox/MtxInternal.h"
#include "platform/Registry.h"

namespace mtx {

HRESULT CaptureInput(const char* path, int frames) {
  if (!path || !*path || frames < 1 || frames > 100000) return E_INVALIDARG;
  std::error_code error;
  if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error)) return E_INVALIDARG;
  DWORD standard = 0;
  kesto::HKEY key = nullptr;
  if (kesto::RegOpenKeyEx(kesto::HKEY_LOCAL_MACHINE, "Software\\MOVIE2\\BACKPLANE0\\Settings", &key) == 0) {
    kesto::RegGetDword(key, "VideoStandard", &standard);
    kesto::RegCloseKey(key);
  }
  const AVRational rate = standard == 1 || standard == 2 ? AVRational{25, 1} : AVRational{30000, 1001};
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path) < 0) return E_FAIL;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  bool ok = stream && c;
  if (ok) {
    c->width = 64, c->height = 32, c->pix_fmt = AV_PIX_FMT_YUVJ420P;
    c->time_base = av_inv_q(rate), c->framerate = rate;
    ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
    stream->time_base = c->time_base;
    stream->avg_frame_rate = rate;
  }
  ok = ok && avio_open(&out->pb, path, AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (ok && frame && packet) {
    frame->format = c->pix_fmt, frame->width = c->width, frame->height = c->height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  } else {
    ok = false;
  }
  for (int n = 0; ok && n <= frames; ++n) {
    if (n < frames) {
      av_frame_make_writable(frame);
      const int levels[3] = {60 + n % 150, 100, 190};  // Y climbs; U and V give the warm tint
      for (int p = 0; p < 3; ++p) {
        const int h = p ? c->height / 2 : c->height;
        for (int y = 0; y < h; ++y) std::memset(frame->data[p] + y * frame->linesize[p], levels[p], size_t(frame->linesize[p]));
      }
      frame->pts = n;
    }
    ok = avcodec_send_frame(c, n < frames ? frame : nullptr) >= 0;
    while (ok && avcodec_receive_packet(c, packet) >= 0) {
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok ? S_OK : E_FAIL;
}

}  // namespace mtx
