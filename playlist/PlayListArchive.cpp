/*
 * Stores text lines in an Archive and reads them back one byte at a time, so reading stops right
 * behind the line's end.
 */
#include "playlist/PlayListArchive.h"

#include "platform/Archive.h"

namespace kesto {

// The text goes out unescaped: a line feed or carriage return inside it would end the line early
// when read back.
void WritePlayListTextLine(Archive& ar, const std::string& text) {
  if (!text.empty()) ar.Write(text.data(), text.size());
  const char feed = '\n';
  ar.Write(&feed, 1);
}

bool ReadPlayListTextLine(Archive& ar, std::string* text, size_t limit) {
  text->clear();
  if (ar.Remaining() == 0) return false;
  while (ar.Remaining() > 0) {
    char c = 0;
    ar.Read(&c, 1);
    if (c == '\n') return true;
    if (c == '\r') {
      if (ar.Remaining() > 0) ar.Read(&c, 1);
      return true;
    }
    // Checked before appending, so exactly limit characters still pass.
    if (text->size() >= limit) throw ArchiveException(ArchiveException::badFormat, "playlist text line too long");
    text->push_back(c);
  }
  return true;
}

std::string RequirePlayListTextLine(Archive& ar, size_t limit) {
  std::string text;
  if (!ReadPlayListTextLine(ar, &text, limit)) throw ArchiveException(ArchiveException::badSchema, "playlist text line missing");
  return text;
}

}  // namespace kesto
