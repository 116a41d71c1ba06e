#pragma once
// The listing of a Flash movie: opening an SWF file as a document writes a readable text of its header
// and tags beside it (same name, extension "dmp") and opens nothing. Only uncompressed files are read.
//
// The reader trusts nothing in the file: the data is held at its real size, every read goes through a
// cursor bounded by that data, and a tag, string or field that runs past it ends the listing with an
// "ERROR:" line.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kesto {

class CSwfDumper {
public:
  explicit CSwfDumper(FILE* out) : m_out(out) {}

  // True when the file was read and listed to the end.
  bool DumpFile(const std::string& path);

  bool m_details = false;     // the further lines of placements, sound starts and lossless bitmaps
  bool m_imageBytes = false;  // the bytes of images, in hexadecimal

private:
  struct Overrun {};  // a read ran past the data; caught by the tag walk
  struct Colour {
    uint32_t r = 0, g = 0, b = 0, a = 255;
    uint32_t Value() const { return (a << 24) + (r << 16) + (g << 8) + b; }
  };
  struct Matrix {
    double scaleX = 1, scaleY = 1, skew0 = 0, skew1 = 0;
    int32_t translateX = 0, translateY = 0;
  };
  struct Cxform {
    int32_t mul[4] = {256, 256, 256, 256};  // red, green, blue, alpha
    int32_t add[4] = {0, 0, 0, 0};
  };

  void Out(const char* format, ...);
  std::string Indent(int depth) const;

  // Bounded reads.
  void Need(size_t bytes) const;
  void InitBits() { m_bitPos = 0; m_bitBuf = 0; }
  uint8_t GetByte();
  uint16_t GetWord();
  uint32_t GetDWord();
  uint32_t GetBits(int n);
  int32_t GetSBits(int n);
  std::string GetString();
  std::string GetBytes(size_t count);
  void Seek(size_t pos);

  void GetRect(int32_t& xMin, int32_t& xMax, int32_t& yMin, int32_t& yMax);
  Matrix GetMatrix();
  Cxform GetCxform(bool withAlpha);
  Colour GetColour(bool withAlpha);
  void PrintMatrix(const Matrix& m, const std::string& indent);
  void PrintCxform(const Cxform& c, const std::string& indent);
  void PrintImageBytes(const std::string& indent);

  // The tag walk and the tag listings.
  // Lists tags up to an end tag or `end`: the file's end, or the end of the sprite being walked.
  void WalkTags(int depth, size_t end);
  bool ListTag(uint32_t type, uint32_t length, int depth, const std::string& indent);
  void ParseShape(const std::string& indent, bool withAlpha);
  void ParseStyles(const std::string& indent, bool withAlpha);
  void ParseShapeRecords(const std::string& indent, bool withAlpha);
  void ParsePlaceObject2(const std::string& indent);
  void ParseButtonRecords(const std::string& indent, bool withCxform);
  void ParseActions(const std::string& indent);
  void ParseDefineButton(const std::string& indent);
  void ParseDefineButton2(const std::string& indent);
  void ParseDefineFont(const std::string& indent);
  void ParseDefineFontInfo(const std::string& indent);
  void ParseDefineFont2(const std::string& indent);
  void ParseDefineText(const std::string& indent);
  void ParseDefineEditText(const std::string& indent);
  void ParseMorphShape(const std::string& indent);
  void ParseLossless(const std::string& indent, bool withAlpha);
  void ParseSoundInfo(const std::string& indent, bool button);
  void ParseButtonSound(const std::string& indent);
  void ParseDefineSound(const std::string& indent);
  void ParseStreamHead(const std::string& indent, bool second);
  void ParseStreamBlock(const std::string& indent);
  void ParseMp3Frames(const std::string& indent);

  FILE* m_out;
  std::vector<uint8_t> m_data;
  uint32_t m_fileSize = 0;
  uint8_t m_version = 0;
  size_t m_filePos = 0;
  size_t m_tagStart = 0;
  size_t m_tagEnd = 0;
  uint32_t m_tagLen = 0;
  size_t m_fileStart = 0;
  uint32_t m_bitBuf = 0;
  int m_bitPos = 0;
  int m_fillBits = 0;
  int m_lineBits = 0;
  int m_glyphCounts[256] = {};
  int m_streamCompression = 0, m_streamRate = 0, m_streamSize = 0, m_streamStereo = 0, m_streamSamples = 0;
};

// Lists the SWF file at path into the file beside it with the extension "dmp"; a name without an
// extension writes nothing. The listing is written to a temporary sibling and renamed when complete.
int DumpSwfFile(const std::string& path);

}  // namespace kesto
