/*
 * Renders the frames of an animation and writes them as a movie, a picture sequence, Quantel
 * stills or an in-memory thumbnail. SaveAnimation picks the writer from the dialog's file type.
 * The movie and picture writers step the canvas through the frame range, choose field modes,
 * collect pixels with ReadFrame, convert alpha and row order, and pass the result on. The canvas
 * is shared, so each frame loop notes the current frame and puts it back; those using ReadFrame
 * also reset the field mode to 0. m_closingText carries the outcome, m_failedFrames the pictures
 * that failed.
 */
#include "media/AnimationExport.h"
#include "media/KitPictureFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <Magick++.h>

#include "gl_resources/textures/ImageFiles.h"
#include "media/MovieFile.h"
#include "outside/velmar2dcg/MyVPB.h"
#include "platform/InputState.h"

namespace kesto {

namespace {

// The pattern must hold one %s and then one %d, in that order. Text beyond 599 characters is cut
// off.
std::string Format(const char* pattern, const std::string& a, int value) {
  char text[600];
  std::snprintf(text, sizeof text, pattern, a.c_str(), value);
  return text;
}

std::string SavingText(int frame, bool matte) {
  char text[80];
  std::snprintf(text, sizeof text, matte ? "Saving Matte Frame %d, press Esc to Cancel" : "Saving Frame %d, press Esc to Cancel", frame);
  return text;
}

// The encoders the AVI compressors stand for (empty: listed for its size rule, no encoder here).
const std::vector<AviCompressor> kAviCompressors = {
  {"DIB ", "Full Frames (Uncompressed)", "rawvideo"},
  {"mjpg", "Motion JPEG", "mjpeg"},
  {"dvsd", "DV Video", "dvvideo"},
  {"dv25", "DVCPRO 25", "dvvideo"},
  {"dv50", "DVCPRO 50", "dvvideo"},
  {"HFYU", "Huffyuv", "huffyuv"},
  {"ULRA", "Ut Video RGBA", "utvideo"},
  {"cvid", "Cinepak", "cinepak"},
  {"MSVC", "Microsoft Video 1", "msvideo1"},
  {"iv50", "Indeo Video 5", ""},
  {"iv41", "Indeo Video 4.1", ""},
  {"mmes", "Matrox MPEG-2 I-frame", ""},
};

// Rows bottom-up as read, top-down as the movie wants them.
void FlipRows(std::vector<uint8_t>& pixels, size_t row, int height) {
  // With an odd height the middle row stays put: height 5 swaps rows 0 and 4, then 1 and 3.
  // Heights 0 and 1 swap nothing.
  std::vector<uint8_t> line(row);
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = &pixels[size_t(top) * row];
    uint8_t* b = &pixels[size_t(bottom) * row];
    std::memcpy(line.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, line.data(), row);
  }
}

}  // namespace

const std::vector<AviCompressor>& AviCompressors() { return kAviCompressors; }

// Gives the line count a compressor insists on, or 0 when it has no size rule. WriteAvi applies
// the rest of the rule: width 720, with 576 lines accepted as well.
int AviRequiredHeight(const std::string& code) {
  if (code == "dvsd" || code == "dv25" || code == "dv50" || code == "mmes") return 480;
  if (code == "mjpg") return 486;
  return 0;
}

namespace {

// AVI numbers are little-endian whatever the host, so the bytes 78 56 34 12 give 0x12345678. Each
// byte is widened before its shift, which keeps the top one out of a signed int's sign bit.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The inverse of ReadU32: 0x12345678 goes out as 78 56 34 12.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The offset of the first "strh" chunk's data whose stream type is "vids", inside the chunks of
// [begin, end); 0 when there is none. Chunk sizes are bounded by the bytes that remain.
size_t FindVideoStreamHeader(const std::vector<uint8_t>& file, size_t begin, size_t end, int depth) {
  // Limits how far nested lists are followed, so a damaged file cannot drive the recursion deep.
  // RewriteAviStreamHeader enters at depth 1.
  if (depth > 4) return 0;
  size_t at = begin;
  while (at + 8 <= end) {
    const uint8_t* chunk = &file[at];
    const uint32_t size = ReadU32(chunk + 4);
    // The loop condition guarantees at + 8 <= end, so this subtraction cannot wrap. A size that
    // overruns ends the search, since the position of the next chunk would mean nothing.
    if (size > end - at - 8) return 0;
    const size_t data = at + 8;
    if ((std::memcmp(chunk, "RIFF", 4) == 0 || std::memcmp(chunk, "LIST", 4) == 0) && size >= 4) {
      // The first four bytes of a list's data are its type, so the chunks inside begin at data +
      // 4.
      if (const size_t found = FindVideoStreamHeader(file, data + 4, data + size, depth + 1)) return found;
    } else if (std::memcmp(chunk, "strh", 4) == 0 && size >= 56 && std::memcmp(&file[data], "vids", 4) == 0) {
      // At least 56 bytes were demanded because RewriteAviStreamHeader writes that many back from
      // this offset.
      return data;
    }
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at = data + size + (size & 1);
  }
  return 0;
}

}  // namespace

// Patches the header in place without changing the file's length, so the movie must be finished
// first. False means the file did not open, no video stream header was found in the part read, or
// the write failed.
bool RewriteAviStreamHeader(const std::string& path, const AviStreamHeaderValues& values) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) return false;
  // The headers sit at the front; the first megabyte holds them in any movie this writer makes.
  std::vector<uint8_t> head(1 << 20);
  // Cuts the buffer to the bytes really read, so a short file is not searched past its end.
  head.resize(std::fread(head.data(), 1, head.size(), file));
  const size_t end = head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 ? head.size() : 0;
  // The RIFF size runs past what was read for a long movie: walk the header list only.
  size_t header = 0;
  if (end != 0 && std::memcmp(&head[8], "AVI ", 4) == 0) {
    size_t at = 12;
    while (at + 12 <= end && header == 0) {
      const uint32_t size = ReadU32(&head[at + 4]);
      // A list that claims more than was read is searched only up to the buffer's end; the step
      // after it then ends the loop.
      const size_t chunkEnd = std::min(end, at + 8 + size_t(size));
      if (std::memcmp(&head[at], "LIST", 4) == 0 && std::memcmp(&head[at + 8], "hdrl", 4) == 0)
        header = FindVideoStreamHeader(head, at + 12, chunkEnd, 1);
      at += 8 + size_t(size) + (size & 1);
    }
  }
  // Offset 0 can stand for "not found" because a real header lies behind at least 24 bytes of file
  // and list headers.
  if (header == 0) {
    std::fclose(file);
    return false;
  }
  uint8_t* strh = &head[header];
  // Bytes 0 to 7 (stream type and handler) and 32 to 35 (length) are not touched and keep what the
  // movie writer put there.
  PutU32(strh + 8, values.flags);
  PutU32(strh + 12, 0);  // priority and language
  PutU32(strh + 16, 0);  // initial frames
  PutU32(strh + 20, values.scale);
  PutU32(strh + 24, values.rate);
  PutU32(strh + 28, 0);  // start
  PutU32(strh + 36, values.suggestedBufferSize);
  PutU32(strh + 40, uint32_t(values.quality));
  PutU32(strh + 44, 0);  // sample size
  // The frame rectangle as four 16-bit numbers: left and top are 0, right and bottom come from the
  // width and height.
  PutU16(strh + 48, 0);
  PutU16(strh + 50, 0);
  PutU16(strh + 52, uint16_t(values.width));
  PutU16(strh + 54, uint16_t(values.height));
  // The close below counts towards success too, because buffered bytes may fail to reach the disk
  // only then. It runs even when the write has failed.
  const bool written = std::fseek(file, long(header), SEEK_SET) == 0 && std::fwrite(strh, 1, 56, file) == 56;
  return std::fclose(file) == 0 && written;
}

// The width of the number follows the last frame, so all names of one run sort in frame order.
// Base "shot", extension "tga" and frame 7 give "shot0007.tga" when the run ends at 120,
// "shot00000007.tga" when it ends at 12000, and plain "shot.tga" for a single frame.
std::string AnimationExporter::SequenceName(const std::string& base, const std::string& ext, int frame, int start,
                                            int end) {
  char text[600];
  if (start == end) std::snprintf(text, sizeof text, "%s.%s", base.c_str(), ext.c_str());
  else if (end < 10000) std::snprintf(text, sizeof text, "%s%04d.%s", base.c_str(), frame, ext.c_str());
  else std::snprintf(text, sizeof text, "%s%08d.%s", base.c_str(), frame, ext.c_str());
  return text;
}

bool AnimationExporter::EscPressed() const { return IsKeyDown(VK_ESCAPE); }

// Used for the normal end and for cancelled or incomplete picture runs; the error exits mostly set
// m_closingText themselves and show a message instead of status text.
void AnimationExporter::Close(const std::string& text) {
  m_closingText = text;
  if (m_canvas) m_canvas->ShowStatusMessage(text);
}

// Scales the safe title area from raster to output size. With a 720x480 raster, a 360x240 export
// and a safe title of 576x384 at 72,48, both factors are 0.5 and the region is 288x192 at 36,24.
// Without clipping, a safe title or a usable raster, the full export size is returned.
ExportRegion AnimationExporter::GetExportRegion() const {
  ExportRegion region;
  region.isPal = m_canvas->IsPal();
  region.width = m_dlg.Width;
  region.height = m_dlg.Height;
  float left, top, width, height;
  if (!m_dlg.ClipToSafeTitle || !m_canvas->GetSafeTitle(left, top, width, height)) return region;
  int rasterWidth = 0, rasterHeight = 0;
  m_canvas->GetRaster(rasterWidth, rasterHeight);
  if (rasterWidth <= 0 || rasterHeight <= 0) return region;
  const double sx = double(m_dlg.Width) / rasterWidth, sy = double(m_dlg.Height) / rasterHeight;
  // Edges are truncated rather than sizes: left 10.6 and width 20.6 give edges 10 and 31, so 21
  // columns.
  const int l = int(left), t = int(top), r = int(left + width), b = int(top + height);
  region.x = int(l * sx);
  region.y = int(t * sy);
  region.width = int((r - l) * sx);
  region.height = int((b - t) * sy);
  return region;
}

// Renders the frame already selected by SetChannelFrame, once for each field mode, and leaves the
// last mode set for the caller to reset. With two modes the result is woven: rows 0, 2, 4 come
// from the first capture and rows 1, 3, 5 from the second. Callers get the rows bottom first.
bool AnimationExporter::ReadFrame(int frame, const std::vector<int>& modes, const ExportRegion& region,
                                  uint32_t format, int bytes, std::vector<uint8_t>& buffer) {
  const size_t size = size_t(region.width) * size_t(region.height) * size_t(bytes);
  std::vector<uint8_t> first;
  for (size_t k = 0; k < modes.size(); ++k) {
    m_canvas->SetFieldMode(modes[k]);
    // The size is checked as well as the result, because the weaving here and the pixel loops of
    // the callers index the full region.
    if (!m_canvas->CapturePixels(m_dlg.Width, m_dlg.Height, format, region.x, region.y, region.width,
                                 region.height, buffer) || buffer.size() < size)
      return false;
    if (modes.size() == 2 && k == 0) first = buffer;
  }
  if (modes.size() == 2) {
    const size_t row = size_t(region.width) * size_t(bytes);
    for (int r = 0; r < region.height; r += 2) std::memcpy(&buffer[size_t(r) * row], &first[size_t(r) * row], row);
  }
  (void)frame;
  return true;
}

// Clears the results of the last run before anything else, so failed frames and closing text
// always belong to this one. Writers return true for a cancelled movie or picture run as well,
// except for a thumbnail; the closing text tells the difference.
bool AnimationExporter::SaveAnimation() {
  m_failedFrames.clear();
  m_closingText.clear();
  if (!m_canvas || !m_canvas->HasChannel()) return false;
  const int typeId = m_dlg.TypeIdAt(m_dlg.FilterIndex());
  const ExportFileType* type = ExportFileTypeAt(typeId);
  if (!type || type->writer == ExportWriter::Document) {
    // "All Files": the kit writer with the chosen extension; nothing without one.
    const std::string extension = m_dlg.GetExportExtension();
    if (extension.empty()) return false;
    return WriteImageSequenceKit(extension, 0);
  }
  switch (type->writer) {
    case ExportWriter::QuickTime: return WriteQuickTime();
    case ExportWriter::Avi: return WriteAvi();
    case ExportWriter::ImageLibrary: return WriteImageSequence(type->format, type->alphaAllowed, 5);
    case ExportWriter::ImageKit: return WriteImageSequenceKit(type->format, type->kitCode);
    case ExportWriter::Vpb: return WriteVpbSequence(m_dlg.GetExportBaseName());
    case ExportWriter::FieldFile: return m_canvas->SaveFieldFile(m_dlg.GetExportPath());
    default: return false;  // the Morvent export belongs to the main frame
  }
}

// ---- AVI ----

bool AnimationExporter::WriteAvi() {
  if (!m_canvas || !m_canvas->HasChannel()) return false;
  const ExportRegion region = GetExportRegion();
  const int w = region.width, h = region.height;
  const std::string code = AviCompressorCode;
  const AviCompressor* compressor = nullptr;
  for (const AviCompressor& c : kAviCompressors)
    if (code == c.code) compressor = &c;
  if (!compressor) return false;
  // For "mjpg" a size of 720x486 or 720x576 passes and 720x480 is refused. The size is judged
  // before the encoder, so a listed compressor without one can still report its size rule first.
  if (const int required = AviRequiredHeight(code); required != 0 && (w != 720 || (h != required && h != 576))) {
    char text[120];
    std::snprintf(text, sizeof text, "Image size must be 720x%d or 720x576 for this AVI format", required);
    m_canvas->ShowMessage(text, "");
    m_closingText = text;
    return false;
  }
  if (compressor->encoder[0] == '\0' || !MovieFileWriter::HasEncoder(compressor->encoder)) {
    const std::string text = std::string("The ") + compressor->name + " compressor is not available on this system";
    m_canvas->ShowMessage(text, "");
    m_closingText = text;
    return false;
  }
  std::string path = m_dlg.GetExportPath();
  // A path typed as "clip" gives "clip.avi" for the colour movie and "clip.matte.avi" for the
  // matte.
  if (m_dlg.GetExportExtension().empty()) path += ".avi";
  // The matte goes beside the colour movie, named after it.
  const std::string base = m_dlg.GetExportExtension().empty() ? m_dlg.GetExportPath() : m_dlg.GetExportBaseName();
  const std::string mattePath = base + ".matte.avi";
  const bool alpha = m_dlg.SaveAlpha;
  // The matte is a second full rendering of the range, made only when alpha is saved at all.
  const int passes = alpha && m_dlg.CreateMatte ? 2 : 1;
  // The rate is kept in thousandths with 1000 ticks to a frame, so 29.97 frames a second become
  // 29970 / 1000 without losing the fraction.
  const int rate = int(std::lround(m_canvas->GetFramesPerSecond() * 1000.0));
  const int noted = m_canvas->GetCurrentFrame();
  const int bytes = alpha ? 4 : 3;
  bool cancelled = false;
  std::vector<uint8_t> buffer;
  for (int pass = 0; pass < passes && !cancelled; ++pass) {
    MovieSettings settings;
    settings.container = "avi";
    settings.encoder = compressor->encoder;
    // Raw frames get no explicit tag. The others are tagged with the chosen code, which matters
    // where entries share an encoder, as the three DV ones do.
    if (code != "DIB ") settings.codecTag = FourCc(code);
    settings.width = w;
    settings.height = h;
    settings.timeScale = rate;
    settings.frameTicks = 1000;
    settings.pixels = alpha ? MoviePixels::Bgra : MoviePixels::Bgr24;
    MovieFileWriter writer;
    const std::string& target = pass == 0 ? path : mattePath;
    if (!writer.Open(target, settings)) {
      m_canvas->ShowMessage(writer.Error(), "");
      m_closingText = writer.Error();
      return false;
    }
    for (int i = m_dlg.StartFrame; i <= m_dlg.EndFrame; ++i) {
      // Tested before the channel moves on, so a cancel costs at most the frame in progress.
      if (EscPressed()) {
        cancelled = true;
        break;
      }
      m_canvas->SetChannelFrame(i);
      m_canvas->SetStatusText(SavingText(i, pass == 1));
      const auto modes = FieldModesForFrame(i, m_dlg.StartFrame, m_dlg.EndFrame, m_dlg.FieldRender, region.isPal,
                                            m_dlg.InvertFields);
      if (!ReadFrame(i, modes, region, alpha ? kExportRgba : kExportBgr, bytes, buffer)) {
        writer.Abort();
        m_canvas->SetFieldMode(0);
        m_canvas->SetChannelFrame(noted);
        m_closingText = Format("AVI write to %s failed on frame %d", target, i);
        return false;
      }
      if (alpha && pass == 1) {
        // The matte shows alpha as grey: an alpha of 128 turns the pixel into 128, 128, 128, 128.
        for (size_t p = 0; p < size_t(w) * size_t(h); ++p) buffer[4 * p] = buffer[4 * p + 1] = buffer[4 * p + 2] = buffer[4 * p + 3];
      } else if (alpha) {
        UnpremultiplyToBgra(buffer.data(), size_t(w) * size_t(h));
      }
      // Comes after the pixel conversion, which does not depend on row order, and before
      // WriteFrame, which is given the top row first.
      FlipRows(buffer, size_t(w) * size_t(bytes), h);
      if (!writer.WriteFrame(buffer.data(), w * bytes)) {
        const std::string text = Format("AVI write to %s failed on frame %d", target, i);
        m_canvas->ShowMessage(text, "AVI Write Error!");
        writer.Abort();
        m_canvas->SetFieldMode(0);
        m_canvas->SetChannelFrame(noted);
        m_closingText = text;
        return false;
      }
    }
    // Reached by finished and cancelled passes alike; the error exits inside the loop do the same
    // two resets themselves.
    m_canvas->SetFieldMode(0);
    m_canvas->SetChannelFrame(noted);
    // Esc during the matte pass drops the matte alone, as the colour movie is already finished by
    // then.
    if (cancelled) {
      writer.Abort();  // a cancelled pass leaves no file
      break;
    }
    // Has to precede the header rewrite, which opens the same file by its path.
    if (!writer.Finish()) {
      m_canvas->ShowMessage(writer.Error(), "AVI Write Error!");
      m_closingText = writer.Error();
      return false;
    }
    AviStreamHeaderValues header;
    header.rate = uint32_t(rate);
    header.width = int16_t(w);
    header.height = int16_t(h);
    if (!RewriteAviStreamHeader(target, header)) {
      m_closingText = target + " failed to open for writing";
      m_canvas->ShowMessage(m_closingText, "AVI Write Error!");
      return false;
    }
  }
  Close(cancelled ? "Animation cancelled" : "Animation written to " + m_dlg.GetExportPath());
  return true;
}

// ---- QuickTime ----

bool AnimationExporter::WriteQuickTime() {
  if (!m_canvas || !m_canvas->HasChannel()) return false;
  const ExportRegion region = GetExportRegion();
  const int w = region.width, h = region.height;
  std::string path = m_dlg.GetExportPath();
  if (m_dlg.GetExportExtension().empty()) path += ".mov";
  const kesto::MovieCodec* codec = nullptr;
  for (const kesto::MovieCodec& c : MovieCodecList())
    if (MovieCodecCode == c.code) codec = &c;
  if (!codec) {
    m_canvas->ShowMessage("The codec " + MovieCodecCode + " is not available on this system", "");
    return false;
  }
  const bool alpha = m_dlg.SaveAlpha;
  MovieSettings settings;
  settings.container = "mov";
  settings.encoder = codec->encoder;
  // Only "ap4h" is tagged explicitly; for the other codecs 0 leaves the tag unset here.
  settings.codecTag = FourCc(codec->code) == FourCc("ap4h") ? FourCc("ap4h") : 0;
  settings.width = w;
  settings.height = h;
  settings.timeScale = 1000000;
  // The length of a frame in millionths of a second, rounded: 25 frames a second give 40000, 29.97
  // give 33367.
  settings.frameTicks = int(std::lround(1000000.0 / m_canvas->GetFramesPerSecond()));
  settings.quality = MovieQuality;
  settings.pixels = alpha ? MoviePixels::Argb : MoviePixels::Rgb24;
  MovieFileWriter writer;
  if (!writer.Open(path, settings)) {
    m_canvas->ShowMessage(path, "Failed to open for writing");
    m_closingText = writer.Error();
    return false;
  }
  const int noted = m_canvas->GetCurrentFrame();
  const int bytes = alpha ? 4 : 3;
  const auto& unpremultiply = UnpremultiplyTable();
  std::vector<uint8_t> buffer;
  bool ok = true;
  for (int i = m_dlg.StartFrame; i <= m_dlg.EndFrame && ok; ++i) {
    m_canvas->SetChannelFrame(i);
    // This loop has no Esc test, so its status text does not offer a cancel.
    m_canvas->SetStatusText("Saving Frame " + std::to_string(i));
    const auto modes = MovieFieldModesForFrame(i, m_dlg.StartFrame, m_dlg.EndFrame, m_dlg.FieldRender,
                                               region.isPal, m_dlg.InvertFields);
    ok = ReadFrame(i, modes, region, alpha ? kExportRgba : kExportRgb, bytes, buffer);
    if (!ok) break;
    if (alpha) {
      for (size_t p = 0; p < size_t(w) * size_t(h); ++p) {
        // The four values are copied out first because the reordering from RGBA to ARGB overwrites
        // them: storing alpha in px[0] would lose red.
        uint8_t* px = &buffer[4 * p];
        uint8_t r = px[0], g = px[1], b = px[2], a = px[3];
        if (m_dlg.ShapeVideo) {
          r = unpremultiply[a + 256u * r];
          g = unpremultiply[a + 256u * g];
          b = unpremultiply[a + 256u * b];
        }
        // Inverted only after the colours are divided, since the table needs the rendered alpha.
        // An alpha of 200 is then stored as 55.
        if (m_dlg.InvertAlpha) a = uint8_t(255 - a);
        px[0] = a, px[1] = r, px[2] = g, px[3] = b;
      }
    }
    FlipRows(buffer, size_t(w) * size_t(bytes), h);
    ok = writer.WriteFrame(buffer.data(), w * bytes);
  }
  m_canvas->SetFieldMode(0);
  m_canvas->SetChannelFrame(noted);
  // Finish is skipped after a failed frame, so a broken movie goes straight to Abort.
  if (!ok || !writer.Finish()) {
    writer.Abort();
    m_closingText = writer.Error().empty() ? path + " failed to write" : writer.Error();
    m_canvas->ShowMessage(path, "Failed to open for writing");
    return false;
  }
  Close("Animation written to " + path);
  return true;
}

// ---- image sequences ----

namespace {

// The Magick++ coder of each format name the writers use.
const char* MagickCoder(const std::string& format) {
  // Doubles as the test of what the image library can write: a name not listed gives a null
  // pointer, on which the callers decide.
  static const std::vector<std::pair<std::string, const char*>> coders = {
    {"bmp", "BMP"}, {"dcx", "DCX"}, {"jpg", "JPEG"}, {"pcx", "PCX"}, {"png", "PNG"}, {"psd", "PSD"},
    {"sgi", "SGI"}, {"tga", "TGA"}, {"tif", "TIFF"}, {"cal", "CALS"}, {"pct", "PICT"}, {"ras", "SUN"},
    {"xbm", "XBM"}, {"xwd", "XWD"},
  };
  for (const auto& [name, coder] : coders)
    if (name == format) return coder;
  return nullptr;
}

}  // namespace

// Unlike the movie writers, goes on after a failed frame and lists it in m_failedFrames, so one
// bad picture does not cost the rest. Each frame is a file of its own named by SequenceName.
bool AnimationExporter::WriteImageSequence(const std::string& format, bool alphaAllowed, int attempts) {
  if (!m_canvas || !m_canvas->HasChannel() || attempts <= 0) return false;
  const char* coder = MagickCoder(format);
  // IFF and CLP have writers of our own; the rest go through the image library.
  const bool own = HasKitPictureWriter(format);
  // The image library is refused unless its policy could be installed; formats with an own writer
  // do not need it.
  if (!own && (!coder || !gl::InstallImagePolicy())) return false;
  const ExportRegion region = GetExportRegion();
  const int w = region.width, h = region.height;
  const std::string base = m_dlg.GetExportBaseName();
  const int noted = m_canvas->GetCurrentFrame();
  const auto& unpremultiply = UnpremultiplyTable();
  std::vector<uint8_t> buffer;
  bool cancelled = false;
  for (int i = m_dlg.StartFrame; i <= m_dlg.EndFrame; ++i) {
    m_canvas->SetChannelFrame(i);
    if (EscPressed()) {
      cancelled = true;
      break;
    }
    m_canvas->SetStatusText(SavingText(i, false));
    const auto modes = FieldModesForFrame(i, m_dlg.StartFrame, m_dlg.EndFrame, m_dlg.FieldRender, region.isPal,
                                          m_dlg.InvertFields);
    const std::string name = SequenceName(base, format, i, m_dlg.StartFrame, m_dlg.EndFrame);
    if (!ReadFrame(i, modes, region, kExportRgba, 4, buffer)) {
      m_failedFrames.push_back(i);
      continue;
    }
    // Turns premultiplied colour into straight colour, looked up by alpha + 256 * colour, when
    // ShapeVideo is set. Alpha itself is not changed here.
    for (size_t p = 0; p < size_t(w) * size_t(h); ++p) {
      uint8_t* px = &buffer[4 * p];
      const uint8_t a = px[3];
      if (m_dlg.ShapeVideo)
        for (int c = 0; c < 3; ++c) px[c] = unpremultiply[a + 256u * px[c]];
    }
    if (own) {
      // The buffer is bottom row first; the writers take the top row first.
      std::vector<uint8_t> rows(buffer.size());
      const size_t rowBytes = size_t(w) * 4;
      for (int y = 0; y < h; ++y)
        std::copy_n(&buffer[size_t(h - 1 - y) * rowBytes], rowBytes, &rows[size_t(y) * rowBytes]);
      if (!WriteKitPicture(format, name, rows.data(), w, h)) m_failedFrames.push_back(i);
      continue;
    }
    // Magick::Warning derives from Magick::Exception, so its handler must stand first; otherwise a
    // picture written with a mere warning would count as failed.
    try {
      // The library reads the fourth byte of "RGBA" as alpha, so the rendered alpha goes in unchanged.
      Magick::Image image(size_t(w), size_t(h), "RGBA", Magick::CharPixel, buffer.data());
      // The capture starts with the bottom row, while the image holds the top row first.
      image.flip();
      image.magick(coder);
      // Switching the matte off keeps the alpha channel out of the file, though the pixels were
      // loaded with it.
      image.matte(m_dlg.SaveAlpha && alphaAllowed);
      if (m_dlg.UseRle && format.rfind("tif", 0) == 0) image.compressType(Magick::RLECompression);
      // For a thumbnail the pixels go into the caller's memory and no file is made. This needs a
      // one-frame range, which ExportThumbnail sets.
      if (m_thumbnail && m_dlg.StartFrame == m_dlg.EndFrame) {
        m_thumbnail->width = w;
        m_thumbnail->height = h;
        m_thumbnail->rgba.resize(size_t(w) * size_t(h) * 4);
        image.write(0, 0, size_t(w), size_t(h), "RGBA", Magick::CharPixel, m_thumbnail->rgba.data());
      } else {
        // The coder prefix, as in "TGA:shot0007.tga", fixes the format so that the library does
        // not infer it from the name.
        image.write(std::string(coder) + ":" + name);
      }
    } catch (const Magick::Warning&) {
      // a warning leaves the file written
    } catch (const Magick::Exception& error) {
      m_failedFrames.push_back(i);
      m_canvas->ShowMessage(error.what(), "");
    }
  }
  m_canvas->SetFieldMode(0);
  m_canvas->SetChannelFrame(noted);
  // A thumbnail leaves the status line alone and counts a cancel as failure, because the caller
  // has no picture then.
  if (m_thumbnail) return m_failedFrames.empty() && !cancelled;
  if (cancelled) {
    Close("Animation cancelled");
  } else if (!m_failedFrames.empty()) {
    std::string text = "Animation not written: frames";
    // Frames 12 and 15 give "Animation not written: frames 12 15 failed"; the other frames' files
    // stay on disk.
    for (int frame : m_failedFrames) text += " " + std::to_string(frame);
    text += " failed";
    Close(text);
    return false;
  } else {
    Close("Animation written to " + base + "*." + format);
  }
  return true;
}

bool AnimationExporter::WriteImageSequenceKit(const std::string& extension, uint32_t code) {
  (void)code;
  if (!m_canvas || !m_canvas->HasChannel()) return false;
  // The kit formats the image library also writes; the others have no writer here.
  if (!MagickCoder(extension) || extension == "bmp" || extension == "dcx" || extension == "jpg" ||
      extension == "pcx" || extension == "png" || extension == "psd" || extension == "sgi" || extension == "tga" ||
      extension == "tif") {
    // An extension is accepted when either the image library or an own picture writer handles it;
    // anything else ends here with a message.
    const bool known = MagickCoder(extension) != nullptr || HasKitPictureWriter(extension);
    if (!known) {
      const std::string text = "Cannot save ." + extension + " files: no writer for this format is installed";
      m_canvas->ShowMessage(text, "");
      m_closingText = text;
      return false;
    }
  }
  const uint8_t savedAlpha = m_dlg.SaveAlpha;
  const uint8_t savedInvert = m_dlg.InvertFields;
  // The kit's field order ignores "Invert Fields".
  m_dlg.InvertFields = 0;
  // Of the formats going through the image library, only pct and ras may keep alpha on this path.
  const bool ok = WriteImageSequence(extension, m_dlg.SaveAlpha && (extension == "pct" || extension == "ras"), 5);
  m_dlg.SaveAlpha = savedAlpha;
  m_dlg.InvertFields = savedInvert;
  return ok;
}

// Borrows the normal export for one small picture of the current frame. Size, alpha, matte and
// frame range in the dialog keep the values set here; only the remembered filter index is put
// back.
bool AnimationExporter::ExportThumbnail(Thumbnail& thumbnail, int standardWidth, int standardHeight) {
  if (!m_canvas || !m_canvas->HasChannel() || standardWidth <= 0 || standardHeight <= 0) return false;
  const int saved = LastFilterIndex();
  m_dlg.SetFilterIndex(18);
  const double side = std::max(standardWidth, standardHeight);
  // The longer side becomes 90 pixels and the other follows, truncated: 1920x1080 gives 90x50.
  m_dlg.Width = int(90.0 / side * standardWidth);
  m_dlg.Height = int(90.0 / side * standardHeight);
  m_dlg.SaveAlpha = 0;
  m_dlg.CreateMatte = 1;
  m_dlg.StartFrame = m_dlg.EndFrame = m_canvas->GetCurrentFrame();
  // Set only around the export, because the writer takes any non-null pointer as a request for
  // memory output and the target belongs to the caller.
  m_thumbnail = &thumbnail;
  const bool made = SaveAnimation();
  m_thumbnail = nullptr;
  LastFilterIndex() = saved;
  return made;
}

// ---- Quantel stills ----

bool AnimationExporter::WriteVpbSequence(const std::string& base) {
  if (!m_canvas || !m_canvas->HasChannel()) return false;
  // The rounded size goes back into the dialog's fields, and capture and file both use it.
  m_dlg.Width = RoundToMultiple(m_dlg.Width, 8);
  m_dlg.Height = RoundToMultiple(m_dlg.Height, 4);
  const int w = m_dlg.Width, h = m_dlg.Height;
  // SaveToDisk is passed 16-bit sizes, so anything above 65535 would be cut short without this
  // test.
  if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
    char text[100];
    std::snprintf(text, sizeof text, "Canvas cannot be sized to a %d x %d image", w, h);
    m_canvas->ShowMessage(text, "");
    return false;
  }
  const int noted = m_canvas->GetCurrentFrame();
  std::vector<uint8_t> buffer;
  std::string failed;
  for (int i = m_dlg.StartFrame; i <= m_dlg.EndFrame; ++i) {
    m_canvas->SetChannelFrame(i);
    char name[600];
    // Numbers are not padded: base "shot" gives "shot7.vpb" and "shot12.vpb", or "shot.vpb" for a
    // single frame.
    if (m_dlg.StartFrame == m_dlg.EndFrame) std::snprintf(name, sizeof name, "%s.vpb", base.c_str());
    else std::snprintf(name, sizeof name, "%s%d.vpb", base.c_str(), i);
    // Takes the whole frame in one capture, without field weaving or safe title clipping. The file
    // is written only when the capture delivered every pixel.
    if (!m_canvas->CapturePixels(w, h, kExportRgba, 0, 0, w, h, buffer) || buffer.size() < size_t(w) * h * 4 ||
        CMyVPB::SaveToDisk(name, buffer.data(), m_dlg.SaveAlpha, uint16_t(w), uint16_t(h)) != 0) {
      // The first failure ends the run; stills already written stay on disk.
      failed = name;
      break;
    }
  }
  m_canvas->SetChannelFrame(noted);
  if (!failed.empty()) {
    m_closingText = "Save failed on file - " + failed;
    m_canvas->ShowMessage(m_closingText, "");
    return false;
  }
  m_closingText = "Animation written to " + base;
  m_canvas->SetStatusText(m_closingText);
  return true;
}

}  // namespace kesto
