/*
 * Edits, writes and reads template data messages, files whose fixed binary record is followed by
 * backslash-separated fields in 8-bit or UTF-16 form, and hands updates meant for the canvas to
 * the main window. U, C and F commands share one address parser; a file target is then locked,
 * split into head and fields, changed in memory and saved whole, while a canvas target of U
 * becomes a window message. W builds a new record from the command and saves it through the same
 * safe write. Separators are searched in a copy with one byte per unit, so the positions found
 * hold for both command forms.
 */
#include "control/ZltTemplateData.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "control/ZltCommands.h"
#include "control/ZltRequests.h"
#include "platform/SafeSave.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

using namespace zlttemplate;

// Shared by the whole process: it decides which of the two numbers in a record
// ReadTemplateDataHeader reports as the name. Atomic, so one thread can switch it while another
// reads a header.
std::atomic<bool> g_flexibleTemplates{false};

// The cast through int32_t keeps the sign, so on a 64-bit long this compares as a negative result
// and not as 2147500033.
constexpr long kNotImplemented = long(int32_t(0x80004001u));
constexpr long kInvalidArgument = long(int32_t(0x80070057u));

uint32_t ReadLe32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One byte per unit: the 8-bit text of a file or a command, so that positions in both forms agree.
std::u16string BytesAsUnits(const std::string& bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (char c : bytes) units += char16_t(static_cast<unsigned char>(c));
  return units;
}

// A unit above 0xFF becomes '?', which is neither a digit nor a backslash, so the copy keeps its
// length and its separators. Text made by BytesAsUnits comes back unchanged.
std::string UnitsAsBytes(const std::u16string& units) {
  std::string bytes;
  bytes.reserve(units.size());
  for (char16_t u : units) bytes += u <= 0xFF ? char(u) : '?';
  return bytes;
}

// Empty text, a sign or a space fails. The number of digits is not limited here, so callers bound
// the length before they use atoi.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The format has to take an int (here 0), a string and then up to two longs, in that order. Text
// beyond 639 characters is cut off.
void Trace(CZltCmdProcess& endpoint, const char* format, const std::string& a, long b = 0, long c = 0) {
  char line[640];
  std::snprintf(line, sizeof line, format, 0, a.c_str(), b, c);
  endpoint.SetTraceText(line);
}

// The parts of a template data file as the editors see them: the head bytes in front of the fields
// (20 for 8-bit text, 19 for UTF-16 whose backslash at 173 is a unit) and the fields region up to its
// terminating zero, one unit per character.
struct TemplateText {
  bool wide = false;
  uint16_t stored = 0;
  std::string head;
  std::u16string region;
};

// False when the stored length runs beyond the file (by more than the rounding of its formulas).
bool Parse(const unsigned char* data, size_t size, TemplateText* out) {
  if (size < kTextOffset + 1) return false;
  // The kind is stored low byte first, the length high byte first. A kind other than kKind16 is
  // read as 8-bit text here; both callers have foreign kinds refused by ReadTemplateDataHeader
  // beforehand.
  out->wide = ReadLe32(data) == kKind16;
  out->stored = uint16_t(data[kLengthOffset] << 8 | data[kLengthOffset + 1]);
  const size_t available = size - kDataOffset;
  // The stored length counts byte pairs. U's rounding can exceed the data a little: 20 head bytes
  // and 9 of text are stored as 16, which is 32 bytes, while the file holds 30 with its zero. The
  // allowance of 2 lets that pass.
  if (size_t(out->stored) * 2 > available + 2) return false;
  const size_t readable = std::min(size_t(out->stored) * 2 + kHeadSize, available);
  const unsigned char* from = data + kDataOffset;
  out->region.clear();
  if (!out->wide) {
    out->head.assign(reinterpret_cast<const char*>(from), kHeadSize);
    for (size_t i = kHeadSize; i < readable && from[i] != 0; ++i) out->region += char16_t(from[i]);
    return true;
  }
  if (size < kTextOffset + 2) return false;
  out->head.assign(reinterpret_cast<const char*>(from), kHeadSize - 1);
  // The backslash that ends the head fills bytes 19 and 20 here, so the text starts at byte 21.
  // The test on i + 1 keeps an odd last byte from being read as half a unit.
  for (size_t i = kHeadSize + 1; i + 1 < readable; i += 2) {
    const char16_t unit = char16_t(from[i] | from[i + 1] << 8);
    if (unit == 0) break;
    out->region += unit;
  }
  return true;
}

// The data ends in a double backslash, so there is one backslash more than there are fields:
// `abc\def\\` gives 2 in both forms. An empty region gives -1 or 0, and either makes EditField
// refuse every field number.
int CountFields(const TemplateText& text) {
  int backslashes = 0;
  if (!text.wide) {
    for (char16_t u : text.region) backslashes += u == u'\\';
    return backslashes - 1;
  }
  if (text.region.empty()) return 0;
  for (size_t i = 1; i < text.region.size(); ++i) backslashes += text.region[i] == u'\\';
  return backslashes + 1 - 2;
}

// Where field `field` starts and ends (at its backslash or CR); false when the data ends before it.
bool FindField(const std::u16string& region, int field, size_t* start, size_t* end) {
  // Fields count from 0, and each step passes one backslash. In `abc\def\\` field 1 starts at 4
  // and ends at 7. A CR closes the data, so a search that meets it first fails instead of running
  // on behind it.
  size_t pos = 0;
  for (int i = 0; i < field; ++i) {
    size_t next = region.find_first_of(u"\\\r", pos);
    if (next == std::u16string::npos || region[next] == u'\r') return false;
    pos = next + 1;
  }
  if (pos > region.size()) return false;
  size_t stop = region.find_first_of(u"\\\r", pos);
  *start = pos;
  *end = stop == std::u16string::npos ? region.size() : stop;
  return true;
}

// The bytes from 154 and the stored length of an edited text (U's rounding or C and F's).
std::string Serialize(const TemplateText& text, bool roundUp, uint16_t* length) {
  std::string data = text.head;
  if (!text.wide) {
    data += UnitsAsBytes(text.region);
    // With 20 head bytes and 9 of text m is 29: U stores 16 and C and F store 15. The closing zero
    // is added afterwards and is not counted.
    const size_t m = data.size();
    *length = uint16_t((roundUp ? (m + 1) / 2 : m / 2) + 1);
    data += '\0';
    return data;
  }
  // The head is brought to 19 bytes because its backslash follows as a two-byte unit. The length
  // comes to the number of units plus 11 for either rounding: 9 units give (18 + 21) / 2 + 1 = 20.
  data.resize(kHeadSize - 1);
  data += '\\';
  data += '\0';
  for (char16_t u : text.region) {
    data += char(u & 0xFF);
    data += char(u >> 8);
  }
  data += '\0';
  data += '\0';
  *length = uint16_t((text.region.size() * 2 + 21) / 2 + 1);
  return data;
}

enum class Edit { Replace, Attribute };

// Font 3 gives TAB followed by [F03]. RunAttribute limits the value to 20, which keeps the code
// well inside the buffer.
std::u16string AttributeCode(bool font, int value) {
  char code[16];
  std::snprintf(code, sizeof code, "\t[%c%02d]", font ? 'F' : 'C', value);
  return BytesAsUnits(code);
}

// The length of an attribute code at `pos` (TAB '[' letter ... ']'), 0 when none stands there.
size_t CodeAt(const std::u16string& field, size_t pos, char16_t* letter) {
  if (pos + 2 >= field.size() || field[pos] != u'\t' || field[pos + 1] != u'[') return 0;
  const char16_t l = field[pos + 2];
  if (l != u'C' && l != u'c' && l != u'F' && l != u'f') return 0;
  // Whatever stands between the letter and the next ']' belongs to the code and is not checked.
  // TAB[F03] gives 6. The letter is reported in upper case and is written only when a code is
  // found.
  const size_t close = field.find(u']', pos + 3);
  if (close == std::u16string::npos) return 0;
  *letter = l == u'c' ? u'C' : l == u'f' ? u'F' : l;
  return close + 1 - pos;
}

// Leading spaces go first, because codes are recognised only at the very start. The first code of
// the same letter is replaced; otherwise the new one goes behind the existing codes, so
// TAB[C02]Name with TAB[F03] becomes TAB[C02]TAB[F03]Name.
std::u16string WithAttribute(std::u16string field, const std::u16string& code) {
  size_t first = field.find_first_not_of(u' ');
  field.erase(0, first == std::u16string::npos ? field.size() : first);
  const char16_t kind = code[2];
  size_t pos = 0;
  for (;;) {
    char16_t letter = 0;
    const size_t length = CodeAt(field, pos, &letter);
    if (length == 0) break;
    if (letter == kind) return field.replace(pos, length, code);
    pos += length;
  }
  return field.insert(pos, code);
}

// The edit of one field of a template data message, shared by U, C and F in both text forms. A
// command in UTF-16 (or a file that already holds UTF-16) writes the UTF-16 form.
int EditField(CZltCmdProcess& endpoint, const std::string& message, int field, Edit edit, const std::u16string& given,
              bool wideCommand) {
  // The mapping stays open until after Rewrite, so its lock covers reading, changing and saving,
  // and no other edit made through a mapping can come in between.
  TemplateDataMapping mapping;
  if (!MapTemplateData(endpoint, message, mapping, true)) return zlt::kNotTabDescription;
  TemplateText text;
  if (!Parse(mapping.Data(), mapping.Size(), &text)) return zlt::kNotTabDescription;
  // A message without text is not an error for the sender: the command answers 0 and the file
  // stays as it is.
  if (text.stored == 0 || text.stored >= kEmptyLength) {
    endpoint.SetTraceText("0: template data message has no text; left unchanged: <" + message + ">\n");
    return 0;
  }
  if (field >= CountFields(text)) return zlt::kInvalidFieldNumber;
  std::u16string value = given;
  // The bytes of an 8-bit command count as UTF-8 once they go into UTF-16 data. When both sides
  // are 8-bit they are stored as they came, without any decoding.
  if (!wideCommand && text.wide) value = Utf8ToUtf16(UnitsAsBytes(value));
  if (wideCommand && !text.wide) {
    // The 8-bit text becomes UTF-16 data.
    text.region = Utf8ToUtf16(UnitsAsBytes(text.region));
    text.wide = true;
    text.head.resize(kHeadSize - 1);
  }
  size_t start = 0, end = 0;
  // Searched only after the conversion above: a multi-byte character shrinks to fewer units and
  // would shift every position behind it.
  if (!FindField(text.region, field, &start, &end)) return zlt::kInvalidField;
  std::u16string old = text.region.substr(start, end - start);
  std::u16string replacement = edit == Edit::Replace ? value : WithAttribute(old, value);
  text.region.replace(start, end - start, replacement);
  uint16_t length = 0;
  std::string data = Serialize(text, edit == Edit::Replace, &length);
  std::string error;
  if (!mapping.Rewrite(data, length, text.wide ? kKind16 : kKind8, &error)) {
    endpoint.SetTraceText("0: template data message not saved, left as it was: " + error + "\n");
    return zlt::kNotTabDescription;
  }
  return 0;
}


// With a null endpoint a failure is silent; ReadTemplateDataFields uses that because it has no
// endpoint to trace to.
bool OpenPath(const std::string& path, TemplateDataMapping& mapping, bool writable, CZltCmdProcess* endpoint) {
  int error = 0;
  if (mapping.Open(path, writable, &error)) return true;
  if (endpoint != nullptr)
    Trace(*endpoint, "%d: CreateFile failed: sTemplDataFileIdName=<%s>, GetLastError=%ld\n", path, long(error));
  return false;
}

// Reads a field of at most `capacity` - 1 characters up to its backslash; the position behind the
// backslash, or npos.
size_t TakeField(CZltCmdProcess& endpoint, const std::string& text, size_t pos, size_t capacity, std::string* out) {
  // A position equal to the size is accepted, since c_str() still has its terminator there, and
  // reads as an empty rest.
  if (pos > text.size()) return std::string::npos;
  std::vector<char> buffer(capacity + 1, 0);
  const int length = endpoint.ExtractField(buffer.data(), capacity, text.c_str() + pos, 0);
  if (length < 0) return std::string::npos;
  out->assign(buffer.data(), size_t(length));
  return pos + size_t(length) + 1;
}

// Returns the size of the text when nothing but backslashes is left, so callers must expect an
// empty rest.
size_t SkipBackslashes(const std::string& text, size_t pos) {
  while (pos < text.size() && text[pos] == '\\') ++pos;
  return pos;
}

// The end of an in-memory U text: a double backslash outside braces ('{' and '}' count unless they
// directly follow a backslash); npos when the text ends first.
size_t SceneTextEnd(const std::u16string& text, size_t pos) {
  // In `a{b\\c}\\` the pair at 3 lies inside braces and is passed over; the brace at 6 closes the
  // group and the result is 7.
  int depth = 0;
  for (size_t i = pos; i < text.size(); ++i) {
    const char16_t u = text[i];
    // The test against pos keeps a backslash that ended the previous part from escaping the first
    // character of the text.
    const bool escaped = i > pos && text[i - 1] == u'\\';
    if (u == u'{' && !escaped) ++depth;
    if (u == u'}' && !escaped && depth > 0) --depth;
    if (depth == 0 && u == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') return i;
  }
  return std::u16string::npos;
}

template <class Text>
int WriteData(CZltCmdProcess& endpoint, const Text& command) {
  constexpr bool kWide = sizeof(typename Text::value_type) > 1;
  std::string narrow;
  if constexpr (kWide) {
    narrow = UnitsAsBytes(command);
  } else {
    narrow = command;
  }
  size_t pos = SkipBackslashes(narrow, 0);
  std::string own, templ;
  // A capacity of 9 leaves eight characters, the width that each of the two numbers has in the
  // head.
  pos = TakeField(endpoint, narrow, pos, 9, &own);
  if (pos == std::string::npos) return zlt::kBadFormat;
  pos = SkipBackslashes(narrow, pos);
  const size_t templateEnd = TakeField(endpoint, narrow, pos, 9, &templ);
  if (templateEnd == std::string::npos || templ.empty()) return zlt::kBadFormat;
  // The own number names the file written: digits only.
  if (!AllDigits(own)) return zlt::kBadFormat;
  std::string templatePath;
  int number = 0;
  std::string ignoredPath, ignoredName;
  // Only result 1 will do: the file opens but is not template data. 0 would make another data
  // message the template, and a negative result means it could not be read or is cut short.
  if (!endpoint.GetMessagePath(templ, &templatePath) ||
      ReadTemplateDataHeader(templatePath, &number, &ignoredPath, &ignoredName) != 1)
    return zlt::kMessageFileNotFound;

  // The text from the backslash that ended the template field, terminator included.
  const size_t textStart = templateEnd - 1;
  std::string body;
  if constexpr (kWide) {
    // Units are stored low byte first, the order in which Parse puts them together again.
    for (size_t i = textStart; i < command.size(); ++i) {
      body += char(command[i] & 0xFF);
      body += char(command[i] >> 8);
    }
  } else {
    body = command.substr(textStart);
  }
  const bool wide = endpoint.IsUnicodeIO() || kWide;
  unsigned char record[kRecordSize] = {};
  const uint32_t kind = wide ? kKind16 : kKind8;
  for (int i = 0; i < 4; ++i) record[i] = uint8_t(kind >> (8 * i));
  std::memset(record + 4, 0xFF, 4);
  std::memcpy(record + 8, "Template Data Message", 22);
  record[136] = 4;
  for (int i = 0; i < 7; ++i) {
    record[138 + 2 * i] = 0xAB;
    record[139 + 2 * i] = 0xCD;
  }
  // Byte pairs plus one, stored high byte first unlike the kind: a body of 6 bytes gives 4.
  const uint16_t length = uint16_t(body.size() / 2 + 1);
  record[kLengthOffset] = uint8_t(length >> 8);
  record[kLengthOffset + 1] = uint8_t(length & 0xFF);
  char head[24];
  // Both numbers are padded on the left to eight characters and the padding turned into zeros: 12
  // and 5000 give `W\00000012\00005000\`. The fixed width of 20 is what lets
  // ReadTemplateDataHeader pick the numbers out by offset.
  std::snprintf(head, sizeof head, "W\\%8s\\%8s\\", own.c_str(), templ.c_str());
  for (char* c = head; *c != 0; ++c) {
    if (*c == ' ') *c = '0';
  }
  std::memcpy(record + kDataOffset, head, kHeadSize);

  // The path comes from the padded number, so 12 and 00000012 write the same message.
  std::string resolved = std::string(head + 2, 8);
  if (!endpoint.MakeMessagePath(resolved)) return zlt::kFileExists;
  std::error_code error;
  if (std::filesystem::exists(resolved, error)) {
    // Only a template data message is replaced, never a scene or another kind of message.
    std::string p, n;
    int k = 0;
    // A file that cannot be read or is cut short is refused as well, since its kind is then
    // unproven.
    if (ReadTemplateDataHeader(resolved, &k, &p, &n) != 0) return zlt::kFileExists;
  }
  // The CR closes the last field for FindField and the zero ends the region for Parse; in UTF-16
  // form each takes a whole unit.
  std::string tail = wide ? std::string("\r\0\0\0", 4) : std::string("\r\0", 2);
  std::string all(reinterpret_cast<const char*>(record), kTextOffset);
  all += body;
  all += tail;
  // An existing message is replaced only once the new one is whole; while it is written, it is locked
  // like an edit locks it.
  TemplateDataMapping existing;
  int openError = 0;
  if (std::filesystem::exists(resolved, error) && !existing.Open(resolved, true, &openError)) return zlt::kFileExists;
  std::string reason;
  if (!WriteFileSafely(resolved, all, reason)) {
    endpoint.SetTraceText("0: template data message not written: " + reason + "\n");
    return zlt::kFileExists;
  }
  return 0;
}

// U's and C's and F's address, in either text form (one unit per character in `narrow`).
struct FieldAddress {
  std::string message;
  int field = 0;
  char kind = 0;
  size_t end = 0;
};

}  // namespace

uint32_t TemplateDataMapping::Kind() const { return m_bytes.size() >= 4 ? ReadLe32(m_bytes.data()) : 0; }

// 0 while no complete length field is loaded, for instance after Close.
uint16_t TemplateDataMapping::StoredLength() const {
  return m_bytes.size() > kLengthOffset + 1 ? uint16_t(m_bytes[kLengthOffset] << 8 | m_bytes[kLengthOffset + 1]) : 0;
}

// Loads the whole file into memory and then keeps the descriptor for its lock. The lock is
// exclusive even for reading and is not waited for, so a second Open of a file that is still held
// fails at once, also within this process.
bool TemplateDataMapping::Open(const std::string& path, bool writable, int* error) {
  Close();
  const int file = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (file < 0 || flock(file, LOCK_EX | LOCK_NB) != 0) {
    *error = errno;
    if (file >= 0) ::close(file);
    return false;
  }
  struct stat info {};
  // An empty file is refused along with directories and devices, so an open mapping holds at least
  // one byte.
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    *error = errno;
    ::close(file);
    return false;
  }
  std::vector<unsigned char> bytes(size_t(info.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = pread(file, bytes.data() + got, bytes.size() - got, off_t(got));
    // An interrupted read is repeated. A read of 0 means the file became shorter after fstat; the
    // loop then ends and Open fails rather than keep a partly filled copy.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got < bytes.size()) {
    *error = errno;
    ::close(file);
    return false;
  }
  // The members are set only after everything has been read, so a failed Open leaves the object
  // closed.
  m_fd = file;
  m_path = path;
  m_bytes = std::move(bytes);
  m_writable = writable;
  return true;
}

// Keeps the record in front of kDataOffset, patches kind and length in it and puts `data` in place
// of everything behind. The caller must pass data that starts with the head and the length that
// Serialize worked out for it.
bool TemplateDataMapping::Rewrite(const std::string& data, uint16_t length, uint32_t kind, std::string* error) {
  // This refusal leaves `error` untouched; it is filled only when the save itself fails.
  if (!IsOpen() || !m_writable || m_bytes.size() < kDataOffset) return false;
  std::string whole(reinterpret_cast<const char*>(m_bytes.data()), kDataOffset);
  for (int i = 0; i < 4; ++i) whole[size_t(i)] = char(uint8_t(kind >> (8 * i)));
  whole[kLengthOffset] = char(uint8_t(length >> 8));
  whole[kLengthOffset + 1] = char(uint8_t(length & 0xFF));
  whole += data;
  std::string reason;
  if (!WriteFileSafely(m_path, whole, reason)) {
    if (error != nullptr) *error = reason;
    return false;
  }
  // The copy in memory changes only after the save, so after a failure it still matches what was
  // loaded.
  m_bytes.assign(whole.begin(), whole.end());
  return true;
}

void TemplateDataMapping::Close() {
  if (m_fd >= 0) ::close(m_fd);  // the lock goes with the descriptor
  m_fd = -1;
  m_path.clear();
  m_bytes.clear();
  m_writable = false;
}

void SetFlexibleTemplates(bool on) { g_flexibleTemplates.store(on); }
bool IsFlexibleTemplates() { return g_flexibleTemplates.load(); }

// Returns 0 for template data, 1 for another kind or under 4 bytes, -1 for a record cut short and
// -2 when the file cannot be opened. The outputs are set only with 0. It takes no lock, so it also
// works while an edit holds the file.
int ReadTemplateDataHeader(const std::string& path, int* number, std::string* pathOut, std::string* name) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -2;
  unsigned char record[kTextOffset] = {};
  const ssize_t got = pread(fd, record, sizeof record, 0);
  ::close(fd);
  if (got < 4) return 1;
  const uint32_t kind = ReadLe32(record);
  if (kind != kKind8 && kind != kKind16) return 1;
  if (got < ssize_t(kTextOffset)) return -1;
  // The head starts at 154 with W and a backslash, so the own number fills 156 to 163 and the
  // template number 165 to 172. Only the last six digits of the own number are read: 00012345
  // gives 012345.
  std::string own(reinterpret_cast<const char*>(record) + 158, 6);
  own = own.substr(0, own.find('\\'));
  std::string templ(reinterpret_cast<const char*>(record) + 165, 8);
  templ = templ.substr(0, templ.find('\\'));
  const int first = AllDigits(own) ? std::atoi(own.c_str()) : 0;
  if (IsFlexibleTemplates()) {
    *name = templ;
    // With flexible templates the template becomes the name and the own number the number: own
    // 12345 with template 00005000 gives 00005000.kst and 12345.
    if (name->size() < 4 || name->compare(name->size() - 4, 4, ".kst") != 0) *name += ".kst";
    *number = AllDigits(templ) ? first : 0;
  } else {
    char formatted[16];
    // Otherwise the roles are swapped: the own number is the name, with four digits up to 9999 and
    // eight above, so 12 gives 0012 and 12345 gives 00012345. The number is then the template's.
    std::snprintf(formatted, sizeof formatted, first > 9999 ? "%08d" : "%04d", first);
    *name = formatted;
    *number = std::atoi(templ.c_str());
  }
  *pathOut = path;
  return 0;
}

bool MapTemplateData(CZltCmdProcess& endpoint, const std::string& message, TemplateDataMapping& mapping,
                     bool writable) {
  // Closed first, so that the mapping holds no earlier file when one of the checks below fails.
  mapping.Close();
  std::string path;
  if (!endpoint.GetMessagePath(message, &path)) return false;
  int number = 0;
  std::string pathOut, name;
  if (ReadTemplateDataHeader(path, &number, &pathOut, &name) != 0) return false;
  return OpenPath(path, mapping, writable, &endpoint);
}

// Returns the fields as UTF-16 whatever the file's form. It fails while an edit holds the lock,
// and on failure the caller's list is left as it was; a message without text succeeds with an
// empty list.
bool ReadTemplateDataFields(const std::string& path, std::vector<std::u16string>* fields) {
  int number = 0;
  std::string pathOut, name;
  if (ReadTemplateDataHeader(path, &number, &pathOut, &name) != 0) return false;
  TemplateDataMapping file;
  if (!OpenPath(path, file, false, nullptr)) return false;
  TemplateText text;
  const bool parsed = Parse(file.Data(), file.Size(), &text);
  file.Close();
  if (!parsed) return false;
  fields->clear();
  if (text.stored == 0 || text.stored >= kEmptyLength) return true;
  const int count = CountFields(text);
  for (int i = 0; i < count; ++i) {
    size_t start = 0, end = 0;
    if (!FindField(text.region, i, &start, &end)) break;
    std::u16string field = text.region.substr(start, end - start);
    fields->push_back(text.wide ? field : Utf8ToUtf16(UnitsAsBytes(field)));
  }
  return true;
}

// Takes off only the codes at the very start: TAB[F03]Name returns Name and reports [F03] without
// its TAB. Unlike WithAttribute it does not pass over spaces, so a space in front hides the codes.
std::u16string StripAttributeCodes(const std::u16string& text, std::vector<std::string>* codes) {
  size_t pos = 0;
  for (;;) {
    char16_t letter = 0;
    const size_t length = CodeAt(text, pos, &letter);
    if (length == 0) break;
    if (codes != nullptr) codes->push_back(UnitsAsBytes(text.substr(pos + 1, length - 1)));
    pos += length;
  }
  return text.substr(pos);
}

size_t ParseFieldAddress(CZltCmdProcess& endpoint, const std::string& text, std::string* message, int* field,
                         char* kind) {
  if (text.empty()) {
    endpoint.SetTraceText("0: C/F cmd: Incomplete cmd.  pzCmd=<" + text + ">\n");
    return 0;
  }
  // A result of 0 can stand for failure because a valid rest lies behind at least one backslash.
  size_t pos = TakeField(endpoint, text, 0, 260, message);
  if (pos == std::string::npos) return 0;
  std::string number;
  pos = TakeField(endpoint, text, pos, 10, &number);
  if (pos == std::string::npos || number.empty()) return 0;
  *kind = 0;
  // One letter may follow the number as the kind: 12b gives field 12 and kind B. A letter alone
  // leaves no digits and fails below.
  if (std::isalpha(static_cast<unsigned char>(number.back()))) {
    *kind = char(std::toupper(static_cast<unsigned char>(number.back())));
    number.pop_back();
  }
  if (!AllDigits(number) || number.size() > 9 || std::atol(number.c_str()) > 9999) return 0;
  *field = std::atoi(number.c_str());
  // Further backslashes are skipped too, so the rest never starts with one.
  return SkipBackslashes(text, pos);
}

size_t ParseFieldAddressWide(CZltCmdProcess& endpoint, const std::u16string& text, std::string* message, int* field,
                             char* kind) {
  // The copy has one byte per unit, so the end found in it is also valid in `text`, and the name
  // can be cut from the original units by its length.
  std::string narrow = UnitsAsBytes(text);
  const size_t end = ParseFieldAddress(endpoint, narrow, message, field, kind);
  if (end == 0) return 0;
  // The message name in its own characters.
  const size_t length = message->size();
  *message = Utf16ToUtf8(text.substr(0, length));
  return end;
}

int WriteTemplateData(CZltCmdProcess& endpoint, const std::string& text) { return WriteData(endpoint, text); }
int WriteTemplateDataWide(CZltCmdProcess& endpoint, const std::u16string& text) { return WriteData(endpoint, text); }

namespace {

// A blank name, * or a name starting with @ means the canvas; spaces and tabs around it do not
// count. Anything else names a message file.
bool IsSceneTarget(const std::string& message) {
  const size_t first = message.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  const size_t last = message.find_last_not_of(" \t");
  const std::string trimmed = message.substr(first, last + 1 - first);
  return trimmed == "*" || trimmed[0] == '@';
}

size_t ParseAddress(CZltCmdProcess& endpoint, const std::u16string& units, bool wide, std::string* message, int* field,
                    char* kind) {
  return wide ? ParseFieldAddressWide(endpoint, units, message, field, kind)
              : ParseFieldAddress(endpoint, UnitsAsBytes(units), message, field, kind);
}

int RunUpdate(CZltCmdProcess& endpoint, const std::u16string& units, bool wide) {
  std::string message;
  int field = 0;
  char kind = 0;
  const size_t end = ParseAddress(endpoint, units, wide, &message, &field, &kind);
  if (end == 0) return zlt::kBadFormat;
  if (IsSceneTarget(message)) {
    // The canvas takes UTF-16, so 8-bit text is decoded here. For a file the raw bytes go on to
    // EditField, which decodes them only if the file holds UTF-16.
    const std::u16string rest = units.substr(end);
    return UpdateSceneField(endpoint, wide ? rest : Utf8ToUtf16(UnitsAsBytes(rest)), message, kind, field);
  }
  // The value must be closed by a backslash; what follows it is ignored, and so is the kind letter
  // for files.
  const size_t stop = units.find(u'\\', end);
  if (stop == std::u16string::npos) return zlt::kBadFormat;
  const std::u16string value = units.substr(end, stop - end);
  return EditField(endpoint, message, field, Edit::Replace, value, wide);
}

int RunAttribute(CZltCmdProcess& endpoint, bool font, const std::u16string& units, bool wide) {
  std::string message;
  int field = 0;
  char kind = 0;
  const size_t end = ParseAddress(endpoint, units, wide, &message, &field, &kind);
  if (end == 0) return zlt::kBadFormat;
  std::string narrow = UnitsAsBytes(units);
  std::string attribute;
  if (TakeField(endpoint, narrow, end, 10, &attribute) == std::string::npos) return zlt::kBadFormat;
  // Anything but digits becomes 0 and fails the range test: fonts run from 1 to 20, C values from
  // 1 to 16. The capacity of 10 allows nine digits at most, which atoi can hold.
  const int value = AllDigits(attribute) ? std::atoi(attribute.c_str()) : 0;
  if (value < 1 || value > (font ? 20 : 16)) return zlt::kInvalidAttribute;
  return EditField(endpoint, message, field, Edit::Attribute, AttributeCode(font, value), wide);
}

}  // namespace

int UpdateField(CZltCmdProcess& endpoint, const std::string& text) {
  return RunUpdate(endpoint, BytesAsUnits(text), false);
}

int UpdateFieldWide(CZltCmdProcess& endpoint, const std::u16string& text) { return RunUpdate(endpoint, text, true); }

int SetFieldAttribute(CZltCmdProcess& endpoint, bool font, const std::string& text) {
  return RunAttribute(endpoint, font, BytesAsUnits(text), false);
}

int SetFieldAttributeWide(CZltCmdProcess& endpoint, bool font, const std::u16string& text) {
  return RunAttribute(endpoint, font, text, true);
}

namespace {

// The text as the same keys type it under the main frame's keyboard layout.
std::u16string ToKeyStrokes(IZltHost& host, const std::u16string& text) {
  std::u16string typed;
  typed.reserve(text.size());
  for (char16_t c : text) {
    uint32_t strokes = 0;
    if (!host.CharToKeyStrokes(c, &strokes) || strokes == 0) {
      typed += c;
      continue;
    }
    // One character may need two strokes: the low half is typed first and the high half, if not
    // zero, second. A character without strokes stays as it is.
    typed += char16_t(strokes & 0xFFFF);
    if ((strokes >> 16) != 0) typed += char16_t(strokes >> 16);
  }
  return typed;
}

}  // namespace

int UpdateSceneField(CZltCmdProcess& endpoint, const std::u16string& rest, const std::string& message, char kind,
                     int field) {
  IZltHost* host = endpoint.GetHost();
  const ReceiverId window = host != nullptr ? host->GetMainWindow() : 0;
  static const struct {
    char letter;
    UINT message;
  } kMessages[] = {{0, zltmsg::kTextWindowUpdate}, {'B', 1256}, {'M', 1255}, {'P', 1258}, {'T', 1257}, {'N', 1624}};
  UINT number = 0;
  for (const auto& entry : kMessages) {
    if (entry.letter == kind) number = entry.message;
  }
  // A letter missing from the table leaves the number 0 and is refused before any window is
  // needed.
  if (number == 0) return zlt::kInvalidField;
  size_t pos = 0;
  std::u16string name;
  if (kind != 0) {
    const size_t cut = rest.find(u'\\');
    if (cut == std::u16string::npos) return zlt::kBadFormat;
    name = rest.substr(0, cut);
    pos = cut + 1;
  }
  // Without a host the window is 0, so the test stops before it uses the null pointer.
  if (window == 0 || !host->HasCanvasView()) return 105;
  FieldKindUpdate request;
  if (kind == 'N') {
    // Kind N carries value, mode and a D or F letter between name and text, as in
    // `name\5\A\D\text\\`. The positions found in the narrow copy are used on `rest` again below.
    std::string narrow = UnitsAsBytes(rest);
    std::string value, mode, which;
    size_t next = TakeField(endpoint, narrow, pos, 16, &value);
    if (next == std::string::npos || value.empty() ||
        !(AllDigits(value) || (value[0] == '-' && AllDigits(value.substr(1)))))
      return zlt::kBadFormat;
    next = TakeField(endpoint, narrow, next, 260, &mode);
    // The test for empty has to come first, because strchr would find the terminating zero of its
    // list. Only the first letter of the field counts.
    if (next == std::string::npos || mode.empty() || std::strchr("AaRr", mode[0]) == nullptr) return zlt::kBadFormat;
    next = TakeField(endpoint, narrow, next, 260, &which);
    if (next == std::string::npos || which.empty() || std::strchr("DdFf", which[0]) == nullptr) return zlt::kBadFormat;
    request.value = std::atoi(value.c_str());
    request.mode = (mode[0] == 'A' || mode[0] == 'a') ? 2 : 1;
    request.kind = (which[0] == 'D' || which[0] == 'd') ? 1 : 2;
    pos = next;
  }
  const size_t end = SceneTextEnd(rest, pos);
  if (end == std::u16string::npos) return zlt::kNotTerminated;
  std::u16string value = rest.substr(pos, end - pos);
  if (kind == 'N') {
    // The scene starts at the @; a target without one, such as * or a blank, gives an empty scene
    // name.
    const std::string scene = message.substr(std::min(message.find('@'), message.size()));
    request.text = value;
    // SendMessage returns only after the handler is done, so the request can live on this stack. A
    // posted message would leave the handler with a dangling pointer.
    const LRESULT answer = SendMessage(window, number, WPARAM(host->FindSceneNode(scene, Utf16ToUtf8(name))),
                                       reinterpret_cast<LPARAM>(&request));
    if (answer == kNotImplemented) return zlt::kInvalidOperation;
    if (answer == kInvalidArgument) return zlt::kInvalidFieldNumber;
    return int(answer);
  }
  // 00000409 is the US layout, whose text goes on untranslated. Translating after the end was
  // found keeps changed characters from moving it; kind N has already returned and is not
  // translated.
  if (host->IsKeyboardTranslationOn() && host->GetKeyboardLayoutName() != "00000409") value = ToKeyStrokes(*host, value);
  // wParam is the field number without a kind letter, otherwise a pointer to the name. Both
  // strings are local and valid only during the call.
  const WPARAM wParam = kind == 0 ? WPARAM(field) : reinterpret_cast<WPARAM>(name.c_str());
  return int(SendMessage(window, number, wParam, reinterpret_cast<LPARAM>(value.c_str())));
}

}  // namespace kesto
