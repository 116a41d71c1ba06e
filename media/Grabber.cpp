/*
 * Reads single frames out of AVI and QuickTime movies and copies them into a GL texture. Open
 * fills in size, depth, pixel format and frame count, and GetFrameData has rows to give only after
 * it has succeeded. UploadFrame fetches a frame, filters its fields in place and uploads it. AVI
 * frames are decoded here with FFmpeg, QuickTime frames by CQuickTime; either way the rows lie in
 * a buffer that the next fetch refills. Messages and log lines go through one program-wide host.
 */
#include "media/Grabber.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "media/MovieFile.h"
#include "media/MovieHost.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"

namespace kesto {

namespace {

std::atomic<bool> g_quiet{false};

class DefaultMovieHost : public IMovieHost {};
DefaultMovieHost g_defaultHost;
// Holds a borrowed pointer, so a host that is set must stay alive while grabbers run. It is never
// null, because SetMovieHost puts the default back when given null, and MovieHost can dereference
// it unchecked.
std::atomic<IMovieHost*> g_host{&g_defaultHost};

void MovieLog(const char* format, int value) {
  IMovieHost& host = MovieHost();
  if (!host.IsLoggingOn()) return;
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  host.WriteLog("Movies", text);
}

bool HasAlpha(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3) & ~3
// gives 16.
int PaddedRow(int bitsPerPixel, int width) { return (bitsPerPixel / 8 * width + 3) & ~3; }

void TellCannotOpen(const std::string& text) {
  if (!IsMovieQuiet()) MovieHost().ShowMessage(text, "Kesto");
}

std::string CannotOpenText(const std::string& path, const char* kind) {
  return "Couldn't open movie " + path + ".  Check that this file exists and it is a valid " + kind + " file";
}

// A movie whose frames exceed the largest frame texture cannot be shown: refused, with its size named.
bool RefuseOversized(const std::string& path, int width, int height) {
  // Both sides must fit: 2048 x 2048 passes, 2049 x 100 is refused. Quiet mode holds back only the
  // box, not the log line.
  if (width <= kMaxMovieSide && height <= kMaxMovieSide) return false;
  const std::string text = "Couldn't open movie " + path + ".  Its frames are " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels; movies may be at most " + std::to_string(kMaxMovieSide) +
                           " x " + std::to_string(kMaxMovieSide) + ".";
  IMovieHost& host = MovieHost();
  if (host.IsLoggingOn()) host.WriteLog("Movies", text);
  TellCannotOpen(text);
  return true;
}

}  // namespace

void IMovieHost::ShowMessage(const std::string& text, const std::string& caption) { AskUser(text, caption, MB_OK); }

// True means the warning is to stay away from now on, which is the answer No to the added
// question.
bool IMovieHost::ShowDontShowAgainWarning(const std::string& text, const std::string& caption) {
  // Without the program's dialog the question stands in for the check box.
  return AskUser(text + "\n\nShow this warning again?", caption, MB_YESNO | MB_ICONWARNING) == IDNO;
}

void SetMovieHost(IMovieHost* host) { g_host.store(host ? host : &g_defaultHost); }
IMovieHost& MovieHost() { return *g_host.load(); }

void SetMovieQuiet(bool quiet) { g_quiet.store(quiet); }
bool IsMovieQuiet() { return g_quiet.load(); }

// ---- the base ----

int CGrabber::GetImageSize() const { return PaddedRow(BitsPerPixel, Width) * Height; }

int CGrabber::RowStride() const { return PaddedRow(BitsPerPixel, Width); }

// Makes both rows of a pair the same, so that one field fills the picture. Rows are counted as
// they lie in memory, so row 0 is the bottom one in an AVI frame. With an odd height the last row
// has no partner and stays: height 5 handles rows 0 to 3.
void CGrabber::FilterFields(uint8_t* rows, int width, int height, int bytesPerPixel, int stride, int mode) {
  if (!rows || (mode != 1 && mode != 2) || width <= 0) return;
  const size_t row = size_t(bytesPerPixel) * size_t(width);
  for (int k = 0; k < height / 2; ++k) {
    uint8_t* even = rows + size_t(2 * k) * size_t(stride);
    uint8_t* odd = even + stride;
    if (mode == 1) std::memcpy(odd, even, row);
    else std::memcpy(even, odd, row);
  }
}

bool CGrabber::UploadFrame(uint32_t texture, int frame) {
  bool uploaded = false;
  // The flag is captured by reference, so the work has to be finished when RunTimed returns. It
  // stays false without frame data or GL.
  MovieHost().RunTimed([&] {
    uint8_t* data = GetFrameData(frame);
    MovieLog("GetData(%d)", frame);
    if (!data) return;
    if (InterlaceMode == 1 || InterlaceMode == 2)
      FilterFields(data, Width, Height, BitsPerPixel == 32 ? 4 : 3, RowStride(), InterlaceMode);
    CGL* gl = GL(-1);
    if (!gl) return;
    gl->BindTexture(GL_TEXTURE_2D, texture);
    // AVI rows are padded to 4 bytes and QuickTime rows are packed, so the alignment comes from
    // the grabber. The GL default of 4 is put back afterwards for other uploads.
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, RowAlignment());
    gl->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Width, Height, PixelFormat, GL_UNSIGNED_BYTE, data);
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    MovieLog("TexSubImage2D(%d)", int(texture));
    uploaded = true;
  });
  return uploaded;
}

// ---- AVI ----

struct CVFWGrabber::Stream {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int index = -1;
  double framesPerTick = 0;  // stream ticks to frame numbers
  int64_t start = 0;
  int64_t next = -1;        // the frame the decoder gives next without a seek; -1 after a seek or the end

  // These FFmpeg calls accept null, so a stream left half-built by a failed Open is freed here
  // too.
  ~Stream() {
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }

  int64_t FrameOf(int64_t ts) const { return std::llround(double(ts - start) * framesPerTick); }

  // Decodes until frame n (or the first frame after it) arrives.
  bool Decode(int n) {
    // Frames asked for in sequence need no seek, as the decoder already stands at n. Otherwise it
    // goes back to a key frame at or before n's time, or to any frame when that fails, and the
    // flush drops pictures held from the old position.
    if (next != n) {
      const int64_t ts = start + std::llround(double(n) / framesPerTick);
      if (av_seek_frame(format, index, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
          av_seek_frame(format, index, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
      avcodec_flush_buffers(codec);
      next = -1;
    }
    // Frames before n are passed over. After a seek to key frame 0 for n = 3, frames 0 to 2 give
    // false and frame 3 sets next to 4. A frame without a timestamp is taken as n itself.
    const auto take = [&]() {
      const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
      const int64_t at = ts == AV_NOPTS_VALUE ? n : FrameOf(ts);
      if (at < n) return false;
      next = at + 1;
      return true;
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index != index) {
        av_packet_unref(packet);
        continue;
      }
      const int sent = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: try the next one
      while (avcodec_receive_frame(codec, frame) >= 0)
        if (take()) return true;
    }
    // At the end of the file the decoder may still hold delayed pictures; the null packet makes it
    // give them out. It then accepts no more packets until it is flushed.
    avcodec_send_packet(codec, nullptr);
    bool found = false;
    while (!found && avcodec_receive_frame(codec, frame) >= 0) found = take();
    next = -1;  // the drained decoder starts again after a seek
    avcodec_flush_buffers(codec);
    return found;
  }
};

CVFWGrabber::CVFWGrabber(std::string path) : CGrabber(std::move(path)) {}
CVFWGrabber::~CVFWGrabber() = default;

bool CVFWGrabber::Open() {
  // Dropping the old stream first means a failed reopen leaves none, and GetFrameData then returns
  // null.
  m_stream.reset();
  auto s = std::make_unique<Stream>();
  const AVInputFormat* avi = av_find_input_format("avi");
  bool opened = avi && avformat_open_input(&s->format, Path.c_str(), avi, nullptr) >= 0 &&
                avformat_find_stream_info(s->format, nullptr) >= 0;
  if (opened) {
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
      if (s->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        s->index = int(i);
        break;
      }
    opened = s->index >= 0;
  }
  if (!opened) {
    TellCannotOpen(CannotOpenText(Path, "AVI"));
    return false;
  }
  AVStream* stream = s->format->streams[s->index];
  Width = stream->codecpar->width;
  Height = stream->codecpar->height;
  if (RefuseOversized(Path, Width, Height)) return false;
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder || Width <= 0 || Height <= 0) return false;
  s->codec = avcodec_alloc_context3(decoder);
  s->frame = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (!s->codec || !s->frame || !s->packet || avcodec_parameters_to_context(s->codec, stream->codecpar) < 0 ||
      avcodec_open2(s->codec, decoder, nullptr) < 0)
    return false;
  const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
  FrameRate = rate.num && rate.den ? float(av_q2d(rate)) : 0.0f;
  // Frames a second times seconds a tick: 25 x 1/25 = 1. Without a known rate the product is 1 as
  // well, so a tick counts as a frame.
  s->framesPerTick = (rate.num && rate.den ? av_q2d(rate) : 1.0 / av_q2d(stream->time_base)) * av_q2d(stream->time_base);
  if (s->framesPerTick <= 0) s->framesPerTick = 1.0;
  s->start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  // Without a stored count the duration is converted from ticks to frames. If that is missing too,
  // the count is 0 and GetFrameData refuses every index.
  FrameCount = stream->nb_frames > 0 ? int(stream->nb_frames)
                                     : (stream->duration > 0 ? int(std::llround(double(stream->duration) * s->framesPerTick)) : 0);
  m_stream = std::move(s);
  // The depth of the first frame decides the rows delivered; 24 when it cannot be read.
  BitsPerPixel = m_stream->Decode(0) && HasAlpha(AVPixelFormat(m_stream->frame->format)) ? 32 : 24;
  PixelFormat = BitsPerPixel == 32 ? GL_BGRA : GL_BGR;
  return true;
}

uint8_t* CVFWGrabber::GetFrameData(int frame) {
  if (!m_stream || frame < 0 || frame >= FrameCount) return nullptr;
  Stream& s = *m_stream;
  if (!s.Decode(frame)) return nullptr;
  const AVPixelFormat out = BitsPerPixel == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  // Reuses the converter while the decoded size and format stay the same and replaces it when they
  // change, so the output keeps the size the upload expects.
  s.scale = sws_getCachedContext(s.scale, s.frame->width, s.frame->height, AVPixelFormat(s.frame->format), Width,
                                 Height, out, SWS_POINT, nullptr, nullptr, nullptr);
  if (!s.scale) return nullptr;
  const int stride = RowStride();
  m_frame.assign(size_t(stride) * size_t(Height), 0);
  // Bottom row first: the conversion starts at the last row and walks up.
  uint8_t* planes[1] = {m_frame.data() + size_t(stride) * size_t(Height - 1)};
  // The negative stride moves up one row at a time: with 3 rows of 16 bytes, writing starts at
  // byte 32 and goes on at 16 and 0.
  const int strides[1] = {-stride};
  sws_scale(s.scale, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides);
  return m_frame.data();
}

// ---- QuickTime ----

CQTGrabber::CQTGrabber(std::string path) : CGrabber(std::move(path)) {}
CQTGrabber::~CQTGrabber() = default;

// CQuickTime packs its rows: 5 pixels of 24 bits take 15 bytes here, not 16, hence the row
// alignment of 1.
int CQTGrabber::RowStride() const { return BitsPerPixel / 8 * Width; }

bool CQTGrabber::Open() {
  Movie.reset();
  auto movie = std::make_unique<CQuickTime>(Path);
  if (!movie->Done) {
    TellCannotOpen(CannotOpenText(Path, "Quicktime"));
    return false;
  }
  if (RefuseOversized(Path, movie->Width, movie->Height)) return false;
  Width = movie->Width;
  Height = movie->Height;
  BitsPerPixel = movie->Depth == 32 ? 32 : 24;
  PixelFormat = BitsPerPixel == 32 ? GL_RGBA : GL_RGB;
  FrameCount = int(std::lround(movie->FrameCount));
  FrameRate = movie->FrameDuration > 0 ? float(movie->TimeScale) / float(movie->FrameDuration) : 0.0f;
  Movie = std::move(movie);
  return true;
}

uint8_t* CQTGrabber::GetFrameData(int frame) {
  // An index past the end is not tested here: the reader finds no frame at or after that time and
  // returns null.
  if (!Movie || frame < 0) return nullptr;
  // The reader's own buffer, refilled by each fetch: field filtering works on it in place.
  return const_cast<uint8_t*>(Movie->GetFrame(frame));
}

}  // namespace kesto
