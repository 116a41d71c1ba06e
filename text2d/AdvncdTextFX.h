#pragma once
// Advanced text effects: characters of a text window fly in, fade, rotate, scale or cross-fade from a
// blurred copy, one after another, and a second effect takes them off again. One TextEffectRecord
// describes one effect; CAdvncdTextFX turns an In and an Out record into key frames on the scene nodes
// of the window's characters, and reads and writes the ".tfx" files that keep a pair of records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kesto {

class Archive;
class CNode;

// The 152-byte effect record, little-endian, as text windows, the effects dialog and ".tfx" files keep it.
struct TextEffectRecord {
  static constexpr size_t kSize = 152;
  static constexpr size_t kNameBytes = 52;
  using Bytes = std::array<uint8_t, kSize>;

  enum Direction : int32_t { kStatic = 0, kLeftToRight = 1, kRightToLeft = 2, kTopToBottom = 3, kBottomToTop = 4 };
  enum Anchor : int32_t { kAnchorLeft = 0, kAnchorRight = 1, kAnchorCentre = 2 };
  enum ApplyTo : int32_t { kCurrentRow = 0, kCurrentTemplate = 1, kAllElements = 2 };
  enum Scaling : int32_t {
    kNoScaling = 0, kToVertical = 1, kFromVertical = 2, kToHorizontal = 3, kFromHorizontal = 4, kToBoth = 5,
    kFromBoth = 6,
  };

  std::array<char, kNameBytes> name{};  // always NUL-terminated
  int32_t valid = 0;
  int32_t direction = kStatic;
  int32_t offset = 0;  // tenths of a scene unit
  int32_t blurWidth = 0;
  int32_t blurHeight = 0;
  int32_t fadeRate = 0;  // percent of the duration
  int32_t kernRate = 0;  // tenths of a scene unit from character to character
  int32_t anchor = kAnchorLeft;
  int32_t rotation = 0;  // degrees
  int32_t rotationAxis = 2;
  int32_t characterDelay = 0;
  int32_t rowDelay = 0;
  int32_t duration = 0;
  int32_t applyTo = kAllElements;
  int32_t use = 0;  // 0 In, 1 Out, -1 either
  int32_t scaling = kNoScaling;
  int32_t padding = 0;
  double scale = 1.0;
  std::array<uint8_t, 16> reserved{};
  int32_t offsetByRow = 0;
  int32_t reservedTail = 0;

  bool IsValid() const { return valid != 0; }
  bool HasBlur() const { return blurWidth != 0 || blurHeight != 0; }
  std::string GetName() const;
  // Longer names are cut to the 51 bytes the record holds.
  void SetName(const std::string& text);
  // Equal in everything that shapes the effect; name, timing, scope and use are not compared.
  bool IsSameEffect(const TextEffectRecord& other) const;

  Bytes ToBytes() const;
  // The record from the first `count` bytes of `data`; bytes beyond `count` keep the defaults.
  static TextEffectRecord FromBytes(const uint8_t* data, size_t count);
  static TextEffectRecord FromBytes(const Bytes& bytes) { return FromBytes(bytes.data(), bytes.size()); }
  // Overlays the first `count` bytes of `data` onto this record, keeping the rest.
  void Overlay(const uint8_t* data, size_t count);
};

// The ".tfx" file: version, record size, the In and the Out record.
namespace TextEffectFile {
constexpr int32_t kVersion = 1;
constexpr size_t kFileSize = 8 + 2 * TextEffectRecord::kSize;
inline constexpr const char* kSaveTitle = "Save Text Effect";
inline constexpr const char* kRecallTitle = "Recall Text Effect";
inline constexpr const char* kFilter = "Text Effect file (*.tfx)";
inline constexpr const char* kExtension = ".tfx";

void Write(Archive& ar, const TextEffectRecord& in, const TextEffectRecord& out);
// A newer version or a file too short for its records raises the bad-schema error; a smaller record
// size fills only the start of each record, a larger one skips the rest.
void Read(Archive& ar, TextEffectRecord& in, TextEffectRecord& out);

// The folder the file dialogs open in: the last folder a file was saved to or recalled from, else the
// "EFFECTS" folder the caller passes.
std::string Folder(const std::string& effectsFolder);
void RememberFolder(const std::string& filePath);
void ForgetFolder();
}  // namespace TextEffectFile

// Writes the key frames of one character after another for an In and an Out effect. Lives for one
// key-frame build; the records belong to the window or the dialog.
class CAdvncdTextFX {
public:
  CAdvncdTextFX(TextEffectRecord* in, TextEffectRecord* out);
  virtual ~CAdvncdTextFX() = default;

  // True (and a fresh state) when either record is another one.
  bool SetEffects(TextEffectRecord* in, TextEffectRecord* out);
  void Reset(bool newGroup);
  void BeginPass(bool measuring);
  void SetRowElementCount(int32_t n) { m_nRowCount = n; }
  bool GetBlurSize(int32_t& width, int32_t& height) const;
  bool HasRowScope() const;
  bool HasTemplateScope() const;
  // Keys one visible character (and its blurred copy, when given). False when nothing was written.
  bool ApplyToElement(CNode* node, CNode* blurNode, bool firstOfLaterRow);
  void SkipEmptyRow();
  // Stores or loads both records; false (after telling the operator) when either is missing, the path is
  // empty, or the file cannot be written or read.
  bool SerializeFile(const std::string& path, bool loading);

  bool IsInActive() const { return m_bInActive; }
  bool IsOutActive() const { return m_bOutActive; }
  int32_t GetOutStart() const { return m_nOutStart; }

private:
  void ApplyIn(CNode* node);
  void ApplyOut(CNode* node);
  // The anchor character's index when the record spreads characters.
  void ChooseAnchor(const TextEffectRecord& r);
  // Keys at S (when it is not the running start) and at the running start.
  void KeyAtStart(CNode* node, int32_t param, double value);
  // Keeps the value the parameter has at the Out start, there and at the running Out start.
  void HoldAtOutStart(CNode* node, int32_t param);
  static void Key(CNode* node, int32_t param, int32_t frame, double value);
  static void ClearTracks(CNode* node, int32_t start);

  TextEffectRecord* m_pIn = nullptr;
  TextEffectRecord* m_pOut = nullptr;
  bool m_bInActive = false;
  bool m_bOutActive = false;
  int32_t m_nFirst = 0;      // S: the character's first frame
  int32_t m_nLast = 0;       // E: its last frame
  int32_t m_nInEnd = 0;      // F
  int32_t m_nInRun = 0;      // A
  int32_t m_nOutRun = 0;     // B
  int32_t m_nOutStart = 0;   // O
  int32_t m_nOutEnd = 0;     // G
  int32_t m_nInRowDelay = 0;
  int32_t m_nOutRowDelay = 0;
  int32_t m_nRowCount = 0;   // N
  int32_t m_nAnchor = 0;     // K
  int32_t m_nIndex = 0;      // i
  int32_t m_nGroup = 0;
  bool m_bMeasuring = false;
  bool m_bKeepOutStart = false;
  bool m_bContinuing = false;
};

}  // namespace kesto
