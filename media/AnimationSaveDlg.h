#pragma once
// The save-animation dialog without its window: the file types it offers, the range, size and option
// entries, their checks and default names, and the pixel steps every export writer shares (field rule,
// interleave, alpha tables). The Qt dialog in ui/ shows this model; the writers read it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

// What SaveAnimation does with a file type.
enum class ExportWriter {
  Document,      // message and effect files, saved by the document itself
  QuickTime,
  Avi,
  ImageLibrary,  // Magick++
  ImageKit,      // the formats the imaging kit wrote
  Morvent,       // the main frame's RGBA export
  FieldFile,     // the board panel's field-file recording
  Vpb,
  AnyFile,       // "All Files": the kit with the chosen extension
};

struct ExportFileType {
  int typeId;            // the filter position, -1 for "All Files"
  const char* filter;    // "PNG (*.png)"
  const char* pattern;   // "*.png"
  ExportWriter writer;
  const char* format;    // the writer's format name ("png", "301"), empty when none
  uint32_t kitCode;      // the imaging kit's format code
  bool alphaAllowed;     // the image library may keep the alpha channel
};

// The 27 types in filter order (position = index + 1).
const std::vector<ExportFileType>& ExportFileTypes();
// The type at a 1-based filter position; none out of range.
const ExportFileType* ExportFileTypeAt(int position);

// 255 - i, and the entry at alpha + 256 * colour = min(255, trunc(255 / alpha * colour + 0.5)),
// 255 for alpha 0. Built once, shared by every export.
const std::array<uint8_t, 256>& InvertTable();
const std::vector<uint8_t>& UnpremultiplyTable();

// Rows of 4 * width bytes: even rows from the first field, odd rows from the second (image).
void InterleaveFields(std::vector<uint8_t>& image, const std::vector<uint8_t>& firstField, int width, int height);
// RGBA in, BGRA out with the colours divided by alpha (clamped to 255).
void UnpremultiplyToBgra(uint8_t* pixels, size_t pixelCount);

// The field mode of each read of frame i: one entry {0} for a whole frame, else {first, second}.
std::vector<int> FieldModesForFrame(int frame, int startFrame, int endFrame, bool fieldRender, bool isPal,
                                    bool invertFields);
// The QuickTime writer's variant: both ends of the range are whole.
std::vector<int> MovieFieldModesForFrame(int frame, int startFrame, int endFrame, bool fieldRender, bool isPal,
                                         bool invertFields);

// Process-wide choices the dialog remembers between openings.
int& LastFilterIndex();            // initially 1
std::string& LastExportFolder();   // initially empty; ends with the separator

class CAnimationSaveDlg {
public:
  // The full dialog with all 27 types.
  CAnimationSaveDlg();
  // The exporter of a fixed range: -1 start is the current frame; an end of -1 or below the start becomes
  // the start. Offers only the Quantel type, and only when it was the last one chosen.
  CAnimationSaveDlg(int start, int end, int currentFrame);

  // ---- entries ----
  int StartFrame = 0;
  int EndFrame = 0;
  int Width = 720;
  int Height = 486;
  int FrameLimit = 1;
  uint8_t CreateMatte = 1, SaveAlpha = 1, InvertAlpha = 1, InvertFields = 0, FieldRender = 1,
          ClipToSafeTitle = 0, FieldRenderTouched = 0, ShapeVideo = 0, UseRle = 0;
  bool UseTransitionRange = false;
  int TransitionStart = 0, TransitionEnd = 0;

  // ---- filters ----
  int FilterIndex() const { return m_filterIndex; }
  // A change of file type: the new position becomes LastFilterIndex.
  void SetFilterIndex(int position);
  int FilterCount() const { return int(m_typeIds.size()); }
  int TypeIdAt(int position) const;  // 0 out of range
  const std::vector<int>& TypeIds() const { return m_typeIds; }
  // "text\0pattern\0...\0" as the system's file dialog wants it.
  const std::string& FilterBuffer() const { return m_filterBuffer; }
  // The first three characters after the first "." of the current filter's pattern.
  std::string DefaultExtension() const;
  // Movie types (1, 2, 3, 10, 11) take the whole channel range; image types one frame.
  bool IsMovieRange() const;

  // The channel the dialog exports; the model reads it when it opens and when the type changes.
  struct ChannelInfo {
    int frameCount = 0;
    int currentFrame = 0;
    int rasterWidth = 720, rasterHeight = 486;
    int transitionCount = 0;
    int lastTransitionFrame = 0;  // the largest in-frame + duration - 1 over all transitions
  };
  // OnInitDialog: range 0..0 with the channel's frame count as limit, the raster as size.
  void Open(const ChannelInfo& channel);
  // The range fields after a change of type (UpdateOptionControls); the caller writes them into the fields
  // unless the operator edited them.
  struct RangeText { int start; int end; };
  RangeText UpdateRange(const ChannelInfo& channel);
  // The "Save Alpha" and "Field Render" clicks.
  void SetSaveAlpha(bool on, bool invertAlphaBox);
  void SetFieldRender(bool on);

  // The entries as the operator typed them (empty: the default of the field).
  struct Entries {
    std::string start, end, width, height;
  };
  // The first failing rule's text, none when the entries are taken (then the members hold them).
  std::optional<std::string> Validate(const Entries& entries);

  // The default file name from the document's title (digits only keep eight places).
  std::string DefaultName(const std::string& documentTitle) const;
  // The folder of a chosen path becomes LastExportFolder.
  static void RememberFolder(const std::string& path);

  // ---- the chosen file ----
  void SetChosenPath(const std::string& path) { m_chosenPath = path; }
  std::string GetExportPath() const;
  std::string GetExportExtension() const;
  // The path less everything from its last "." when there is an extension.
  std::string GetExportBaseName() const;

  // ---- the external file-dialog record (1,080 bytes) ----
  bool ExternalParameters = false;
  bool PathNotAnsi = false;
  std::u16string ExternalPathWide;
  std::string ExternalExtension;
  std::string ExportPath;
  uint32_t DialogFlags = 0;
  // False when the file is missing or shorter than the record; the members are then unchanged apart from
  // the two flags.
  bool LoadExternalParameters(const std::string& path, const std::string& documentsFolder);

private:
  void AddFileType(int typeId, const char* text, const char* pattern);

  std::vector<int> m_typeIds;
  std::vector<std::string> m_patterns;
  std::string m_filterBuffer;
  int m_filterIndex = 1;
  std::string m_chosenPath;
};

// The range and sizes of the Quantel export are multiples: a when a mod b is 0, else b * trunc(a / b + 0.5).
int RoundToMultiple(int a, int b);

}  // namespace kesto
