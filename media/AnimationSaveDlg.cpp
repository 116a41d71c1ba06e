/*
 * Holds the state behind the save-animation dialog and the helpers the export writers need. A
 * constructor fills the parallel filter lists from one static table; the range, size and option
 * members are then set by Open and UpdateRange, by Validate from typed text, or by
 * LoadExternalParameters from a binary record. That last route also switches the path getters from
 * the chosen path to the record's. The last filter position and folder are process-wide, so one
 * dialog's choice reaches the next. The free functions work on raw pixels and field order and
 * touch no dialog state.
 */
#include "media/AnimationSaveDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kesto {

namespace {

using W = ExportWriter;

// Row order matters: a row's index plus one is its filter position, which ExportFileTypeAt and
// kQuantelPosition rely on. IsMovieRange tests the typeId instead, so a row that is moved or
// inserted has to keep both in step.
const std::vector<ExportFileType> kExportTypes = {
  {1, "Kesto (*.kst)", "*.kst", W::Document, "", 0, false},
  {2, "QuickTime Movie (*.mov)", "*.mov", W::QuickTime, "mov", 0, true},
  {3, "AVI Files (*.avi)", "*.avi", W::Avi, "avi", 0, true},
  {4, "BMP (*.bmp)", "*.bmp", W::ImageLibrary, "bmp", 0, true},
  {5, "BRK G3/G4 (*.301)", "*.301", W::ImageKit, "301", 0x30003, false},
  {6, "CALS (*.cal)", "*.cal", W::ImageKit, "cal", 4, false},
  {7, "CLP (*.clp)", "*.clp", W::ImageKit, "clp", 5, false},
  {8, "Velmar Morvent RGBA (*.rgb)", "*.rgb", W::Morvent, "rgb", 0, false},
  {9, "DCX (*.dcx)", "*.dcx", W::ImageLibrary, "dcx", 0, false},
  {10, "Quon Sabr Field Files (*.zvp)", "*.zvp", W::FieldFile, "zvp", 0, false},
  {11, "Kesto Effects (*.efx)", "*.efx", W::Document, "", 0, false},
  {12, "IOCA G3 (*.ica)", "*.ica", W::ImageKit, "ica", 0xF0010, false},
  {13, "IFF (*.iff)", "*.iff", W::ImageKit, "iff", 0x12, false},
  {14, "JPEG (*.jpg)", "*.jpg", W::ImageLibrary, "jpg", 0, true},
  {15, "MODCA G3/G4 (*.mod)", "*.mod", W::ImageKit, "mod", 0x4001A, false},
  {16, "PCT (*.pct)", "*.pct", W::ImageKit, "pct", 0x1E, false},
  {17, "PCX (*.pcx)", "*.pcx", W::ImageLibrary, "pcx", 0, false},
  {18, "PNG (*.png)", "*.png", W::ImageLibrary, "png", 0, true},
  {19, "PSD (*.psd)", "*.psd", W::ImageLibrary, "psd", 0, true},
  {20, "RAS (*.ras)", "*.ras", W::ImageKit, "ras", 0x25, false},
  {21, "SGI (*.sgi)", "*.sgi", W::ImageLibrary, "sgi", 0, true},
  {22, "Targa (*.tga)", "*.tga", W::ImageLibrary, "tga", 0, true},
  {23, "Tiff (*.tif)", "*.tif", W::ImageLibrary, "tif", 0, true},
  {24, "Quantel (*.vpb)", "*.vpb", W::Vpb, "vpb", 0, false},
  {25, "XBM (*.xbm)", "*.xbm", W::ImageKit, "xbm", 0x2B, false},
  {26, "XWD (*.xwd)", "*.xwd", W::ImageKit, "xwd", 0x2F, false},
  {-1, "All Files (*.*)", "*.*", W::AnyFile, "", 0, false},
};

constexpr int kQuantelPosition = 24;

// An unsigned decimal number, none for anything else.
std::optional<long long> ReadUnsigned(const std::string& text) {
  // Twelve digits at most keep the value below 10^12, so the multiplication below cannot overflow
  // a long long. Signs, spaces and decimal points fail the digit test.
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Assembles the bytes lowest first, so the result does not depend on the host's byte order: 38 04
// 00 00 (hex) gives 0x438, or 1080.
uint32_t ReadLe32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Stops at the first NUL or after the given count, so a field filled to its end needs no
// terminator. The caller must supply two readable bytes per character.
std::u16string ReadUtf16(const unsigned char* p, size_t characters) {
  std::u16string text;
  for (size_t i = 0; i < characters; ++i) {
    const char16_t c = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

const std::vector<ExportFileType>& ExportFileTypes() { return kExportTypes; }

const ExportFileType* ExportFileTypeAt(int position) {
  if (position < 1 || position > int(kExportTypes.size())) return nullptr;
  return &kExportTypes[size_t(position - 1)];
}

const std::array<uint8_t, 256>& InvertTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(255 - i);
    return t;
  }();
  return table;
}

const std::vector<uint8_t>& UnpremultiplyTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(65536);
    for (int colour = 0; colour < 256; ++colour)
      for (int alpha = 0; alpha < 256; ++alpha) {
        int value = 255;
        // Colour 64 at alpha 128 gives 127.5 + 0.5 = 128, stored at 128 + 256 * 64 = 16512. A
        // colour above its alpha would pass 255, hence the clamp.
        if (alpha != 0) value = std::min(255, int(255.0 / alpha * colour + 0.5));
        t[size_t(alpha + 256 * colour)] = uint8_t(value);
      }
    return t;
  }();
  return table;
}

// The image must already hold the second field at full height; only rows 0, 2, 4 and so on are
// overwritten. Both buffers need full-frame size, since the same row offset is used in each.
void InterleaveFields(std::vector<uint8_t>& image, const std::vector<uint8_t>& firstField, int width, int height) {
  const size_t row = size_t(width) * 4;
  for (int r = 0; r < height; r += 2) std::memcpy(&image[size_t(r) * row], &firstField[size_t(r) * row], row);
}

void UnpremultiplyToBgra(uint8_t* pixels, size_t pixelCount) {
  for (size_t i = 0; i < pixelCount; ++i, pixels += 4) {
    // All four bytes are read before any is written, because red and blue trade places in the same
    // buffer. RGBA 64, 32, 16, 128 becomes BGRA 32, 64, 128, 128.
    const uint8_t r = pixels[0], g = pixels[1], b = pixels[2], a = pixels[3];
    // Alpha 0 turns the colours to 0 here, whereas UnpremultiplyTable yields 255 for it.
    const double k = a == 0 ? 0.0 : 255.0 / a;
    auto scale = [k](uint8_t c) { return uint8_t(std::min(255, int(k * c + 0.5))); };
    pixels[0] = scale(b);
    pixels[1] = scale(g);
    pixels[2] = scale(r);
  }
}

namespace {
std::vector<int> TwoFields(bool isPal, bool invertFields) {
  // PAL reads field 1 first and other material field 2; invertFields swaps either order, so PAL
  // with inversion gives {2, 1}.
  const int first = isPal != invertFields ? 1 : 2;
  return {first, first == 1 ? 2 : 1};
}
}  // namespace

std::vector<int> FieldModesForFrame(int frame, int startFrame, int endFrame, bool fieldRender, bool isPal,
                                    bool invertFields) {
  // The range end counts as one past the last frame: for 0 to 10, frames 0 and 9 are whole and 1
  // to 8 are read as two fields.
  if (!fieldRender || frame == startFrame || frame == endFrame - 1) return {0};
  return TwoFields(isPal, invertFields);
}

std::vector<int> MovieFieldModesForFrame(int frame, int startFrame, int endFrame, bool fieldRender, bool isPal,
                                         bool invertFields) {
  // Here the end frame itself is the last: for 0 to 10, frames 0 and 10 are whole and frame 9
  // still gets two fields.
  if (!fieldRender || frame == startFrame || frame == endFrame) return {0};
  return TwoFields(isPal, invertFields);
}

int& LastFilterIndex() {
  static int index = 1;
  return index;
}

std::string& LastExportFolder() {
  static std::string folder;
  return folder;
}

int RoundToMultiple(int a, int b) {
  // The zero test must come first, as a % b is undefined for b = 0. With b = 16, 725 becomes 720
  // and 728, exactly halfway, becomes 736.
  if (b == 0 || a % b == 0) return a;
  return b * int(double(a) / b + 0.5);
}

CAnimationSaveDlg::CAnimationSaveDlg() {
  for (const ExportFileType& type : kExportTypes) AddFileType(type.typeId, type.filter, type.pattern);
  // A remembered position of 27, "All Files", falls back to 1.
  m_filterIndex = LastFilterIndex() < 27 ? LastFilterIndex() : 1;
}

CAnimationSaveDlg::CAnimationSaveDlg(int start, int end, int currentFrame) {
  // Start is settled first because the end is compared with it. With -1, -1 and current frame 40
  // the range is 40 to 40 and FrameLimit is 1.
  if (start == -1) start = currentFrame;
  if (end == -1 || end < start) end = start;
  StartFrame = start;
  EndFrame = end;
  FrameLimit = end - start + 1;
  if (LastFilterIndex() == kQuantelPosition) {
    const ExportFileType& quantel = kExportTypes[kQuantelPosition - 1];
    AddFileType(quantel.typeId, quantel.filter, quantel.pattern);
  }
  // Positions count within this dialog's own list, so Quantel sits at 1, not 24. TypeIdAt(1)
  // returns 24 for it, or 0 when the list is empty, while ExportFileTypeAt(1) would name the first
  // row of the full table.
  m_filterIndex = 1;
}

// Keeps m_typeIds and m_patterns the same length, so one position indexes both. The NULs are
// pushed one by one because appending a C string stops before its terminator.
void CAnimationSaveDlg::AddFileType(int typeId, const char* text, const char* pattern) {
  if (!m_filterBuffer.empty()) m_filterBuffer.pop_back();  // the closing second NUL
  m_filterBuffer += text;
  m_filterBuffer.push_back('\0');
  m_filterBuffer += pattern;
  m_filterBuffer.push_back('\0');
  m_filterBuffer.push_back('\0');
  m_typeIds.push_back(typeId);
  m_patterns.push_back(pattern);
}

void CAnimationSaveDlg::SetFilterIndex(int position) {
  m_filterIndex = position;
  LastFilterIndex() = position;
}

int CAnimationSaveDlg::TypeIdAt(int position) const {
  if (position < 1 || position > FilterCount()) return 0;
  return m_typeIds[size_t(position - 1)];
}

std::string CAnimationSaveDlg::DefaultExtension() const {
  if (m_filterIndex < 1 || m_filterIndex > FilterCount()) return {};
  const std::string& pattern = m_patterns[size_t(m_filterIndex - 1)];
  const size_t dot = pattern.find('.');
  if (dot == std::string::npos) return {};
  return pattern.substr(dot + 1, 3);
}

// Tests the type id rather than the position, so it also holds for the one-type dialog. "All
// Files" (-1) and an out-of-range position (0) count as single-frame types.
bool CAnimationSaveDlg::IsMovieRange() const {
  const int id = TypeIdAt(m_filterIndex);
  return id == 1 || id == 2 || id == 3 || id == 10 || id == 11;
}

void CAnimationSaveDlg::Open(const ChannelInfo& channel) {
  StartFrame = 0;
  EndFrame = 0;
  FrameLimit = channel.frameCount;
  Width = channel.rasterWidth;
  Height = channel.rasterHeight;
  (void)InvertTable();
  (void)UnpremultiplyTable();
}

CAnimationSaveDlg::RangeText CAnimationSaveDlg::UpdateRange(const ChannelInfo& channel) {
  // Cleared on each call so that leaving the transition case makes Validate read the typed range
  // again.
  UseTransitionRange = false;
  if (!IsMovieRange()) {
    // Single-frame types switch field rendering off, unless SetFieldRender has recorded the
    // operator's own choice.
    if (!FieldRenderTouched) FieldRender = 0;
    return {channel.currentFrame, channel.currentFrame};
  }
  if (TypeIdAt(m_filterIndex) == 1 && channel.transitionCount > 1) {
    UseTransitionRange = true;
    TransitionStart = 0;
    TransitionEnd = channel.lastTransitionFrame;
    // The last transition frame is inclusive: 89 gives a limit of 90 frames and the range 0 to 89.
    FrameLimit = TransitionEnd - TransitionStart + 1;
    return {0, TransitionEnd};
  }
  return {0, channel.frameCount};
}

void CAnimationSaveDlg::SetSaveAlpha(bool on, bool invertAlphaBox) {
  SaveAlpha = on;
  if (!on) InvertAlpha = invertAlphaBox;
}

void CAnimationSaveDlg::SetFieldRender(bool on) {
  FieldRender = on;
  FieldRenderTouched = 1;
}

// Works on locals and writes the members only after the last check, so a rejected entry leaves the
// earlier range and size in place.
std::optional<std::string> CAnimationSaveDlg::Validate(const Entries& entries) {
  char text[128];
  int start = 0;
  if (UseTransitionRange) {
    start = TransitionStart;
  } else if (!entries.start.empty()) {
    const auto value = ReadUnsigned(entries.start);
    // The limit itself is accepted. This test also makes the narrowing to int below lossless.
    if (!value || *value > FrameLimit) {
      std::snprintf(text, sizeof text, "Start Frame must be between 0 and %d", FrameLimit);
      return std::string(text);
    }
    start = int(*value);
  }
  // An empty end field means the whole range, up to FrameLimit.
  int end = FrameLimit;
  if (UseTransitionRange) {
    end = TransitionEnd;
  } else if (!entries.end.empty()) {
    const auto value = ReadUnsigned(entries.end);
    if (!value || *value > FrameLimit) {
      std::snprintf(text, sizeof text, "End Frame must be between 0 and %d", FrameLimit);
      return std::string(text);
    }
    end = int(*value);
  }
  // The rule checked is that the end is not before the start; the text says so.
  if (end < start) return std::string("End Frame must not be less than Start Frame");
  // Width and height have no default here: an empty field yields no number and fails like a bad
  // one.
  const auto width = ReadUnsigned(entries.width);
  if (!width || *width < 100) return std::string("Image Width must be greater than or equal to 100");
  const auto height = ReadUnsigned(entries.height);
  if (!height || *height < 2) return std::string("Image Height must be greater than 1");
  StartFrame = start;
  EndFrame = end;
  Width = int(*width);
  Height = int(*height);
  return std::nullopt;
}

std::string CAnimationSaveDlg::DefaultName(const std::string& documentTitle) const {
  const std::string extension = DefaultExtension().substr(0, 3);
  // Cuts at the first dot and returns before any padding, so "42.kst" becomes "42.png" while a
  // plain "42" becomes "00000042.png".
  const size_t dot = documentTitle.find('.');
  if (dot != std::string::npos) return documentTitle.substr(0, dot) + "." + extension;
  // all_of is true for an empty string, so without the empty test an untitled document would be
  // named with eight zeros.
  const bool digits = !documentTitle.empty() &&
                      std::all_of(documentTitle.begin(), documentTitle.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits && documentTitle.size() < 8)
    return std::string(8 - documentTitle.size(), '0') + documentTitle + "." + extension;
  return documentTitle + "." + extension;
}

void CAnimationSaveDlg::RememberFolder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  // Keeps the separator at the end of the folder; a bare file name leaves the remembered folder
  // alone.
  if (slash != std::string::npos) LastExportFolder() = path.substr(0, slash + 1);
}

std::string CAnimationSaveDlg::GetExportPath() const {
  return ExternalParameters ? ExportPath : m_chosenPath;
}

std::string CAnimationSaveDlg::GetExportExtension() const {
  if (ExternalParameters) return ExternalExtension;
  const std::string path = m_chosenPath;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder: "/shots.v2/clip" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

std::string CAnimationSaveDlg::GetExportBaseName() const {
  const std::string path = GetExportPath();
  if (GetExportExtension().empty()) return path;
  return path.substr(0, path.find_last_of('.'));
}

bool CAnimationSaveDlg::LoadExternalParameters(const std::string& path, const std::string& documentsFolder) {
  // Both flags are cleared before the file is opened, so after a failed load the path getters use
  // the chosen path.
  ExternalParameters = false;
  PathNotAnsi = false;
  constexpr size_t kRecordBytes = 1080;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<unsigned char> record(kRecordBytes);
  file.read(reinterpret_cast<char*>(record.data()), std::streamsize(kRecordBytes));
  if (size_t(file.gcount()) != kRecordBytes) return false;  // a short record is not taken
  ExternalParameters = true;
  // The record starts with 260 UTF-16 units of path (520 bytes), then 256 of extension (512
  // bytes); 32-bit values follow from offset 1032 and single-byte options from 1060.
  ExternalPathWide = ReadUtf16(&record[0], 260);
  std::u16string extension = ReadUtf16(&record[520], 256);
  ExternalExtension.clear();
  bool ansi = true;
  for (char16_t c : extension) {
    // Dots are dropped, so ".mov" and "mov" both load as "mov".
    if (c == u'.') continue;
    if (c > 0x7F) ansi = false;
    ExternalExtension.push_back(char(c));
  }
  const int position = int(ReadLe32(&record[1032]));
  DialogFlags = ReadLe32(&record[1036]);
  StartFrame = int(ReadLe32(&record[1040]));
  EndFrame = int(ReadLe32(&record[1044]));
  Width = int(ReadLe32(&record[1048]));
  Height = int(ReadLe32(&record[1052]));
  FrameLimit = int(ReadLe32(&record[1056]));
  CreateMatte = record[1060];
  SaveAlpha = record[1061];
  InvertAlpha = record[1062];
  FieldRender = record[1063];
  ClipToSafeTitle = record[1064];
  // Needs the finished extension, so it follows the loop above. It stands only if the path or the
  // extension holds a character above 0x7F.
  ExportPath = documentsFolder + "/IMEExport." + ExternalExtension;
  // A path of plain characters is used as it stands; any other goes to the documents-folder file, which
  // the document copies to the wide path afterwards.
  std::string narrow;
  for (char16_t c : ExternalPathWide) {
    if (c > 0x7F) ansi = false;
    narrow.push_back(char(c));
  }
  if (ansi) ExportPath = narrow;
  else PathNotAnsi = true;
  m_filterIndex = position;
  // Position 27, "All Files", applies to this export but is not remembered.
  if (position <= 26) LastFilterIndex() = position;
  return true;
}

}  // namespace kesto
