/*
 * Writes movies frame by frame and reads single frames back, both through FFmpeg. A writer goes
 * through Open, the WriteFrame calls and then Finish or Abort. Its FFmpeg objects live in one
 * state object whose destructor also deletes the temporary file, so the chosen path changes only
 * when Finish succeeds. The reader seeks afresh for every frame, decodes forward to the wanted
 * time and converts the result into one reused pixel buffer.
 */
#include "media/MovieFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace kesto {

namespace {

AVPixelFormat InputFormat(MoviePixels pixels) {
  switch (pixels) {
    case MoviePixels::Rgb24: return AV_PIX_FMT_RGB24;
    case MoviePixels::Bgr24: return AV_PIX_FMT_BGR24;
    case MoviePixels::Argb: return AV_PIX_FMT_ARGB;
    case MoviePixels::Bgra: return AV_PIX_FMT_BGRA;
  }
  return AV_PIX_FMT_RGB24;
}

bool HasAlpha(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// The encoder's own layout when it takes ours, else the nearest one it offers.
AVPixelFormat EncoderFormat(const AVCodec* codec, AVPixelFormat input) {
  if (!codec->pix_fmts) return input;
  for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == input) return input;
  // FFmpeg's JPEG encoder, for one, takes no RGB, so Rgb24 frames become a YUV layout. Loss of
  // alpha counts in the choice only when the input has alpha.
  return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, input, HasAlpha(input), nullptr);
}

std::string AvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

uint32_t FourCc(const std::string& code) {
  uint32_t value = 0;
  // The first character goes into the lowest byte and short codes are filled with spaces: "raw"
  // gives 0x20776172. The cast to uint8_t keeps characters above 127 from spreading their sign
  // into the other bytes.
  for (size_t i = 0; i < 4; ++i) value |= uint32_t(uint8_t(i < code.size() ? code[i] : ' ')) << (8 * i);
  return value;
}

const int kMovieQualities[6] = {0, 256, 512, 768, 1023, 1024};

// Built once, on first use. Codecs whose encoder is absent from the FFmpeg in use are left out, so
// an index can mean another codec elsewhere: without png, Photo - JPEG moves from 2 to 1.
const std::vector<MovieCodec>& MovieCodecList() {
  static const std::vector<MovieCodec> codecs = [] {
    const std::vector<MovieCodec> all = {
      {"rle ", "Animation", "qtrle"},   {"png ", "PNG", "png"},
      {"jpeg", "Photo - JPEG", "mjpeg"}, {"raw ", "None", "rawvideo"},
      {"apch", "Apple ProRes 422 HQ", "prores_ks"}, {"ap4h", "Apple ProRes 4444", "prores_ks"},
    };
    std::vector<MovieCodec> present;
    for (const MovieCodec& codec : all)
      if (MovieFileWriter::HasEncoder(codec.encoder)) present.push_back(codec);
    return present;
  }();
  return codecs;
}

struct MovieFileWriter::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVPixelFormat input = AV_PIX_FMT_RGB24;
  std::string finalPath, tempPath;
  int64_t index = 0;
  bool headerWritten = false;

  // Runs on every way out, including a failed Open. The file is closed explicitly, as
  // avformat_free_context does not do it, and the temporary file is deleted unless Finish has
  // cleared its name.
  ~State() {
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
    avcodec_free_context(&codec);
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
  }

  // Moves all finished packets from the encoder to the file. EAGAIN means it wants another frame
  // and EOF that it has been flushed, so both end the loop successfully.
  bool Drain(std::string& error) {
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) {
        error = "Encoding failed: " + AvText(got);
        return false;
      }
      // The encoder counts in frames, the file in its own ticks: from 1001/30000 to 1/30000, frame
      // 2 becomes tick 2002. The stream's time base is read here because writing the header may
      // have changed it.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = av_interleaved_write_frame(format, packet);
      av_packet_unref(packet);
      if (written < 0) {
        error = "Writing failed: " + AvText(written);
        return false;
      }
    }
  }
};

MovieFileWriter::MovieFileWriter() = default;
MovieFileWriter::~MovieFileWriter() = default;

bool MovieFileWriter::HasEncoder(const std::string& name) {
  return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

bool MovieFileWriter::Open(const std::string& path, const MovieSettings& settings) {
  // An unfinished earlier movie is dropped here and its temporary file deleted.
  m_state.reset();
  const AVCodec* encoder = avcodec_find_encoder_by_name(settings.encoder.c_str());
  if (!encoder) {
    m_error = "No encoder for " + settings.encoder;
    return false;
  }
  auto state = std::make_unique<State>();
  state->finalPath = path;
  // A private sibling in the chosen folder: the rename over the chosen path stays on one file system.
  std::string temp = path + ".XXXXXX";
  // mkstemp fills in the Xs in place and creates the file. Only the name is needed, so the
  // descriptor is closed and FFmpeg opens the file again later.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    m_error = path + " failed to open for writing";
    return false;
  }
  ::close(fd);
  state->tempPath = temp;
  // The container is named outright, since the temporary name's ending says nothing about it.
  if (avformat_alloc_output_context2(&state->format, nullptr, settings.container.c_str(), temp.c_str()) < 0) {
    m_error = "No container " + settings.container;
    return false;
  }
  state->stream = avformat_new_stream(state->format, nullptr);
  state->codec = avcodec_alloc_context3(encoder);
  state->frame = av_frame_alloc();
  state->packet = av_packet_alloc();
  if (!state->stream || !state->codec || !state->frame || !state->packet) {
    m_error = "Out of memory";
    return false;
  }
  AVCodecContext* c = state->codec;
  state->input = InputFormat(settings.pixels);
  c->width = settings.width;
  c->height = settings.height;
  c->pix_fmt = EncoderFormat(encoder, state->input);
  // One unit of the time base is one frame, which lets WriteFrame use a plain counter as the
  // timestamp: 1001 ticks at scale 30000 last 1001/30000 of a second.
  c->time_base = av_make_q(settings.frameTicks, settings.timeScale);
  c->framerate = av_make_q(settings.timeScale, settings.frameTicks);
  c->gop_size = 0;  // every frame a key frame
  if (encoder->id == AV_CODEC_ID_MJPEG) {
    // The quality table runs 0..1024; JPEG's scale runs 31 (worst) to 1 (best).
    const int q = 31 - std::min(30, settings.quality * 30 / 1023);
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // Quality 512 gives 512 * 30 / 1023 = 15, so q is 16; 0 gives 31, while 1023 and 1024 both
    // give 1. The encoder takes the value in lambda units.
    c->global_quality = FF_QP2LAMBDA * q;
    c->color_range = AVCOL_RANGE_JPEG;
  } else if (encoder->id == AV_CODEC_ID_PRORES) {
    // Both ProRes entries share one encoder, so the tag tells them apart: profile 4 is 4444, 3 is
    // 422 HQ.
    const int profile = settings.codecTag == FourCc("ap4h") ? 4 : 3;
    av_opt_set_int(c->priv_data, "profile", profile, 0);
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // Here 1024 gives 1, 512 gives 16 and 0 gives 31; smaller is finer.
    c->global_quality = FF_QP2LAMBDA * (1 + (1024 - std::min(1024, settings.quality)) * 30 / 1024);
  }
  // Has to be set before avcodec_open2, since the encoder then decides whether its headers go into
  // the extradata or into the packets.
  if (state->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int code = avcodec_open2(c, encoder, nullptr);
  if (code < 0) {
    m_error = "The " + settings.encoder + " encoder refused the frame format: " + AvText(code);
    return false;
  }
  avcodec_parameters_from_context(state->stream->codecpar, c);
  // Set after the copy above, which would overwrite it; 0 leaves the choice to the container.
  if (settings.codecTag != 0) state->stream->codecpar->codec_tag = settings.codecTag;
  state->stream->time_base = settings.container == "mov" ? av_make_q(1, settings.timeScale) : c->time_base;
  state->stream->avg_frame_rate = c->framerate;
  code = avio_open(&state->format->pb, temp.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    m_error = path + " failed to open for writing";
    return false;
  }
  code = avformat_write_header(state->format, nullptr);
  if (code < 0) {
    m_error = "Cannot write the movie header: " + AvText(code);
    return false;
  }
  state->headerWritten = true;
  state->frame->format = c->pix_fmt;
  state->frame->width = c->width;
  state->frame->height = c->height;
  if (av_frame_get_buffer(state->frame, 0) < 0) {
    m_error = "Out of memory";
    return false;
  }
  state->scale = sws_getContext(c->width, c->height, state->input, c->width, c->height, c->pix_fmt, SWS_POINT,
                                nullptr, nullptr, nullptr);
  if (!state->scale) {
    m_error = "No conversion to the encoder's pixel format";
    return false;
  }
  // Stored only when all steps have succeeded, so WriteFrame and Finish see a complete state or
  // none.
  m_state = std::move(state);
  return true;
}

bool MovieFileWriter::WriteFrame(const uint8_t* pixels, int stride) {
  if (!m_state) return false;
  State& s = *m_state;
  // The encoder may still hold the last frame's buffer; this gives the frame one of its own before
  // it is overwritten.
  if (av_frame_make_writable(s.frame) < 0) return false;
  const uint8_t* planes[1] = {pixels};
  const int strides[1] = {stride};
  sws_scale(s.scale, planes, strides, 0, s.codec->height, s.frame->data, s.frame->linesize);
  s.frame->pts = s.index++;
  const int code = avcodec_send_frame(s.codec, s.frame);
  if (code < 0) {
    m_error = "Encoding failed: " + AvText(code);
    return false;
  }
  return s.Drain(m_error);
}

bool MovieFileWriter::Finish() {
  if (!m_state) return false;
  State& s = *m_state;
  // The null frame tells the encoder to give out what it still holds. The trailer and the close
  // run even after an error, so the file is closed either way.
  bool ok = avcodec_send_frame(s.codec, nullptr) >= 0 && s.Drain(m_error);
  ok = av_write_trailer(s.format) >= 0 && ok;
  ok = avio_closep(&s.format->pb) >= 0 && ok;
  // The file is closed by now, so its buffered bytes are written before the name changes. On
  // failure an older file at the chosen path stays.
  if (ok && std::rename(s.tempPath.c_str(), s.finalPath.c_str()) != 0) {
    m_error = s.finalPath + ": " + std::strerror(errno);
    ok = false;
  }
  if (ok) s.tempPath.clear();
  m_state.reset();
  return ok;
}

void MovieFileWriter::Abort() { m_state.reset(); }

// ---- reader ----

struct CQuickTime::Reader {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  AVPixelFormat output = AV_PIX_FMT_RGB24;

  ~Reader() {
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }

  // Decodes until a frame at or after the target time arrives.
  bool DecodeAt(int64_t target) {
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      const int sent = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      if (sent < 0) return false;
      while (avcodec_receive_frame(codec, frame) >= 0)
        if (frame->best_effort_timestamp >= target) return true;
    }
    // Delayed pictures come out after the null packet; the decoder is usable again because
    // GetFrame flushes it before each search.
    avcodec_send_packet(codec, nullptr);
    while (avcodec_receive_frame(codec, frame) >= 0)
      if (frame->best_effort_timestamp >= target) return true;
    return false;
  }
};

CQuickTime::CQuickTime() = default;

// The constructor cannot return the result, so Done carries it; CQTGrabber::Open tests it.
CQuickTime::CQuickTime(const std::string& path) { Done = OpenMovie(path); }

CQuickTime::~CQuickTime() = default;

void CQuickTime::Close() {
  m_reader.reset();
  m_pixels.clear();
}

bool CQuickTime::OpenMovie(const std::string& path) {
  Close();
  auto reader = std::make_unique<Reader>();
  if (avformat_open_input(&reader->format, path.c_str(), nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(reader->format, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  reader->stream = av_find_best_stream(reader->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (reader->stream < 0 || !decoder) return false;
  AVStream* stream = reader->format->streams[reader->stream];
  reader->codec = avcodec_alloc_context3(decoder);
  if (!reader->codec || avcodec_parameters_to_context(reader->codec, stream->codecpar) < 0 ||
      avcodec_open2(reader->codec, decoder, nullptr) < 0)
    return false;
  reader->frame = av_frame_alloc();
  reader->packet = av_packet_alloc();
  if (!reader->frame || !reader->packet) return false;
  Width = stream->codecpar->width;
  Height = stream->codecpar->height;
  Depth = HasAlpha(AVPixelFormat(stream->codecpar->format)) ? 32 : 24;
  reader->output = Depth == 32 ? AV_PIX_FMT_ARGB : AV_PIX_FMT_RGB24;
  TimeScale = stream->time_base.num == 1 ? stream->time_base.den : int(av_q2d(av_inv_q(stream->time_base)));
  Duration = int(stream->duration > 0 ? stream->duration
                                      : av_rescale_q(reader->format->duration, AV_TIME_BASE_Q, stream->time_base));
  const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
  // At 29.97 frames a second, a 1/30000 time base gives 1001 ticks a frame. An unknown rate gives
  // 0, and the two values below then become 0 instead of dividing by it.
  FrameDuration = rate.num ? int(std::lround(av_q2d(av_inv_q(rate)) / av_q2d(stream->time_base))) : 0;
  FrameCount = FrameDuration ? float(Duration) / float(FrameDuration) : 0.0f;
  FramesPerSecond = FrameDuration ? TimeScale / FrameDuration : 0;
  MovieName = path;
  m_reader = std::move(reader);
  return Width > 0 && Height > 0;
}

const uint8_t* CQuickTime::GetFrame(int index) {
  if (!m_reader || Width == 0 || Height == 0 || index < 0) return nullptr;
  Reader& r = *m_reader;
  AVStream* stream = r.format->streams[r.stream];
  // With 1001 ticks a frame, frame 10 is looked for at tick 10010 plus the stream's start.
  const int64_t target = int64_t(index) * FrameDuration + (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time);
  if (av_seek_frame(r.format, r.stream, target, AVSEEK_FLAG_BACKWARD) < 0) return nullptr;
  // Pictures left over from the old position could pass the time test in DecodeAt, so they are
  // dropped.
  avcodec_flush_buffers(r.codec);
  if (!r.DecodeAt(target)) return nullptr;
  r.scale = sws_getCachedContext(r.scale, r.frame->width, r.frame->height, AVPixelFormat(r.frame->format), Width,
                                 Height, r.output, SWS_POINT, nullptr, nullptr, nullptr);
  if (!r.scale) return nullptr;
  const int bytes = Depth / 8;
  // Rows are packed without padding. The returned pointer holds until the next GetFrame or Close.
  m_pixels.resize(size_t(Width) * size_t(Height) * size_t(bytes));
  uint8_t* planes[1] = {m_pixels.data()};
  const int strides[1] = {Width * bytes};
  sws_scale(r.scale, r.frame->data, r.frame->linesize, 0, r.frame->height, planes, strides);
  return m_pixels.data();
}

// The codec index counts in the list of codecs present, not in a fixed table. An index out of
// range leaves that setting as it was.
void CQuickTime::SetCompression(int codecIndex, int qualityIndex) {
  const auto& codecs = MovieCodecList();
  if (codecIndex >= 0 && codecIndex < int(codecs.size())) CodecType = codecs[size_t(codecIndex)].code;
  if (qualityIndex >= 0 && qualityIndex < 6) Quality = kMovieQualities[qualityIndex];
}

}  // namespace kesto
