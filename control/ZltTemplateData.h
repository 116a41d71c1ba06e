#pragma once
// Template data messages: a small message file that names a template message and carries the text of
// each of its fields. W writes one, U, C and F edit one field of it in place, and reading it puts the
// template on air with those texts. U with "*" or "@" changes a field of a scene that is already loaded.
//
// Layout, offsets in bytes: kind (0xC2020000 8-bit text, 0xC2040000 UTF-16), 0xFFFFFFFF, the title
// "Template Data Message", zeros, 4 at 136, seven 0xABCD words, the text length at 152 (big-endian,
// 16-bit units), then from 154 the head 'W' \ own number \ template \ and the fields, each ended by a
// backslash, one more backslash, CR and a zero character.
#include <cstdint>
#include <string>
#include <vector>

#include "control/ZltCmdProcess.h"

namespace kesto {

namespace zlttemplate {
constexpr uint32_t kKind8 = 0xC2020000u;
constexpr uint32_t kKind16 = 0xC2040000u;
constexpr size_t kLengthOffset = 152;
constexpr size_t kDataOffset = 154;
constexpr size_t kHeadSize = 20;  // 'W' to the backslash in front of the fields
constexpr size_t kTextOffset = 173;
constexpr size_t kRecordSize = 176;
constexpr uint16_t kEmptyLength = 16384;  // a stored length of 0 or this and more: no data
}  // namespace zlttemplate

// An open template data file: an exclusive lock on it (a second opener, the main frame's read
// included, fails rather than seeing half-written data) and the whole file read into memory. An edit
// is saved as a whole new file that takes the old one's place only once it is written, so a full disk
// or a failed write leaves the old message as it was.
class TemplateDataMapping {
public:
  TemplateDataMapping() = default;
  ~TemplateDataMapping() { Close(); }
  TemplateDataMapping(const TemplateDataMapping&) = delete;
  TemplateDataMapping& operator=(const TemplateDataMapping&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  const unsigned char* Data() const { return m_bytes.data(); }
  size_t Size() const { return m_bytes.size(); }
  uint32_t Kind() const;
  bool IsWide() const { return Kind() == zlttemplate::kKind16; }
  // The stored length at 152.
  uint16_t StoredLength() const;
  // Saves the file with everything from 154 replaced by `data`, the kind and `length` at 152; false
  // with the reason in `error` when it cannot be saved (the file on disk is then unchanged).
  bool Rewrite(const std::string& data, uint16_t length, uint32_t kind, std::string* error = nullptr);
  void Close();

  // Opens and locks `path` and reads it whole; false with the system error number in `error`.
  bool Open(const std::string& path, bool writable, int* error);

private:
  int m_fd = -1;
  std::string m_path;
  std::vector<unsigned char> m_bytes;
  bool m_writable = false;
};

// A field address "<message>\<number>[kind letter]\": the position behind it and its backslashes, or
// 0 when it does not parse.
size_t ParseFieldAddress(CZltCmdProcess& endpoint, const std::string& text, std::string* message, int* field,
                         char* kind);
size_t ParseFieldAddressWide(CZltCmdProcess& endpoint, const std::u16string& text, std::string* message, int* field,
                             char* kind);

// -2 not opened, 1 no template data message, -1 too short, 0 read (the outputs filled).
int ReadTemplateDataHeader(const std::string& path, int* number, std::string* pathOut, std::string* name);
// Finds the message, checks that it is template data and maps it (read and write when writable); the
// diagnostic of a failing step goes into the trace text.
bool MapTemplateData(CZltCmdProcess& endpoint, const std::string& message, TemplateDataMapping& mapping,
                     bool writable);

// The field texts of a template data file, as UTF-16; false when it cannot be read (missing, locked,
// not template data, its stored length beyond the file).
bool ReadTemplateDataFields(const std::string& path, std::vector<std::u16string>* fields);
// Attribute codes (TAB [Cnn] or TAB [Fnn]) in front of a field's text, split off.
std::u16string StripAttributeCodes(const std::u16string& text, std::vector<std::string>* codes = nullptr);

// The "Zlt.FlexibleTemplates" switch: the template field names a message file rather than a number.
void SetFlexibleTemplates(bool on);
bool IsFlexibleTemplates();

// The commands: W, U (file and memory forms), C and F.
int WriteTemplateData(CZltCmdProcess& endpoint, const std::string& text);
int WriteTemplateDataWide(CZltCmdProcess& endpoint, const std::u16string& text);
int UpdateField(CZltCmdProcess& endpoint, const std::string& text);
int UpdateFieldWide(CZltCmdProcess& endpoint, const std::u16string& text);
int SetFieldAttribute(CZltCmdProcess& endpoint, bool font, const std::string& text);
int SetFieldAttributeWide(CZltCmdProcess& endpoint, bool font, const std::u16string& text);
// The in-memory U: `rest` is the command text behind the field address.
int UpdateSceneField(CZltCmdProcess& endpoint, const std::u16string& rest, const std::string& message, char kind,
                     int field);

}  // namespace kesto
