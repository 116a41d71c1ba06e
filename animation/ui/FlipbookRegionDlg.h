#pragma once
// The flipbook region dialog's model (no Qt): the first and last file of a numbered image sequence and
// the flipbook's options. From the two names it derives what the flipbook needs to find every image
// (the common prefix, the extension, the first and last number and the digit count) and checks that
// the two files belong to one sequence before the dialog closes. FlipbookRegionView shows it.

#include <cstdint>
#include <string>

namespace kesto {

// The flipbook region dialog's entries (the element's own when it is edited) and its results.
struct CanvasFlipbookRegion {
  std::string firstPath, lastPath;
  std::string prefix, extension;  // results: the files are prefix + number + "." + extension
  int32_t firstNumber = 0, lastNumber = 0, digits = 0;
  bool loop = true, embed = true;
  bool ignorePauses = false, playToEnd = false, fieldRender = false, compress = false;
};

// The picture dialog the two browse buttons open: in the program, the canvas's graphic file dialog
// (canvas::FlipbookPictureDialog).
class IFlipbookPictureDialog {
public:
  virtual ~IFlipbookPictureDialog() = default;
  // Another file dialog is open: the buttons do nothing.
  virtual bool IsFileDialogOpen() const = 0;
  // Opens on pictures in the folder at the name, with the filter (empty: the pictures' own); false on
  // Cancel or without a path.
  virtual bool ChoosePicture(const std::string& title, const std::string& folder, const std::string& filter,
                             const std::string& startName, std::string* path) = 0;
};

class CFlipbookRegionDlg {
public:
  static constexpr int32_t kTemplateId = 332;
  static constexpr const char* kCaption = "Flipbook Region";
  static constexpr const char* kFirstTitle = "Select The First File for Flipbook Animation";
  static constexpr const char* kLastTitle = "Select The Last File for Flipbook Animation";

  // Class-wide options the canvas sets before and reads after the dialog.
  static void SetLoop(int32_t loop) { s_loop = loop; }
  static int32_t GetLoop() { return s_loop; }
  static void SetEmbed(int32_t embed) { s_embed = embed; }
  static int32_t GetEmbed() { return s_embed; }
  void SetFieldRender(int32_t on) { m_fieldRender = on; }
  void SetPlayToEnd(uint8_t on) { m_playToEnd = on; }
  bool IsPlayToEnd() const { return m_playToEnd != 0; }

  // Folder and extension of each path ("" leaves the members as they are).
  void SplitFirst();
  void SplitLast();
  // The first file chosen (browse or leaving its box): the members follow and the last file is looked
  // for in its folder. The selection of the number's digits in the first-file box is returned.
  void ChooseFirst(const std::string& path);
  void ChooseLast(const std::string& path);
  // The prefix and search pattern from the first file; a last file that begins with the prefix is kept,
  // else the highest numbered file of the sequence in the first file's folder becomes the last file.
  // True when a last file was found in the folder.
  bool FindLastFile();
  // Where the number's digits stand in the first path (start and length).
  void DigitSelection(size_t* start, size_t* length) const;
  // The filter of the last file's dialog by the first extension ("" for none).
  std::string LastFileFilter() const;

  // True when the two files make one sequence; else the reason, in the system's words.
  bool Validate(std::string* reason);

  bool PlayToEndEnabled() const { return m_ignorePauses != 0; }
  bool CompressEnabled() const { return s_embed != 0; }

  // Trailing digits of a name: false when it ends in none. The number saturates at the int range.
  static bool TrailingDigits(const std::string& name, size_t* start, size_t* count, int32_t* number);

  std::string m_firstPath, m_lastPath;
  std::string m_firstFolder, m_lastFolder;
  std::string m_firstExtension, m_lastExtension;
  std::string m_prefix;
  std::string m_searchPattern;
  int32_t m_firstNumber = 0, m_lastNumber = 0;
  int32_t m_digitCount = 0;
  int32_t m_ignorePauses = 0, m_playToEnd = 0, m_fieldRender = 0, m_compress = 0;

private:
  void BuildPrefix();
  static int32_t s_loop;
  static int32_t s_embed;
};

}  // namespace kesto
