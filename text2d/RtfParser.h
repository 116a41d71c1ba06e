#pragma once
// CRtfParser reads one RTF text from start to end and reports it to an IRtfSink as fonts, colours, text,
// justification, events and media. It keeps no document: only the group states, the font and colour
// tables and the text not yet passed on.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "text2d/RtfSink.h"

namespace kesto {

class CRtfParser {
public:
  enum Result {
    rtfOk = 0,
    rtfStackUnderflow = 1,  // more group ends than starts
    rtfStackOverflow = 2,   // no room to save a group state (also: nesting deeper than kMaxDepth)
    rtfUnmatchedBrace = 3,  // groups still open at the end
    rtfInvalidHex = 4,
    rtfBadTable = 5,
    rtfAssertion = 6,
    rtfEndOfFile = 7,       // the text ends inside a control word
  };

  static constexpr int kMaxDepth = 1000;
  static constexpr size_t kMaxKeyword = 27;
  static constexpr size_t kMaxParamDigits = 19;
  static constexpr size_t kMaxFaceName = 31;
  static constexpr size_t kMaxTransitionName = 31;
  static constexpr size_t kMaxMediaName = 255;

  // `language` stands for the calling thread's keyboard layout: the language the text starts in.
  struct Keyword;  // one entry of the keyword table

  explicit CRtfParser(IRtfSink* sink, uint32_t language = 0x0409);
  virtual ~CRtfParser();

  int Parse(const char* text);

  // Code page and right-to-left flag of a language id (low 16 bits of an LCID).
  static UINT CodePageOfLanguage(uint32_t language);
  static bool IsRightToLeftLanguage(uint32_t language);
  // Bytes in a Windows code page to UTF-16; unknown code pages are read as Windows-1252.
  static std::u16string ToUtf16(const std::string& bytes, UINT codePage);

private:
  enum Destination { dText, dSkip, dFontTable, dColorTable, dTransition, dFontByName, dImage, dFlipbook, dMovie };
  enum InputState { isNormal, isBinary, isHex, isSkipFallback };

  struct FontEntry {
    int32_t number = 0;
    bool changed = false;
    LOGFONTA font{};
    UINT codePage = 0;
  };
  struct ColorEntry {
    int32_t number = 0;
    bool pending = false;
    COLORREF colour = 0;
  };
  struct GroupState {
    // Unicode
    int32_t fallbackCount = 0;
    int32_t skipLeft = 0;
    uint32_t language = 0;
    bool rightToLeft = false;
    // Paragraph
    int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0, justification = 0;
    // Section
    int32_t columns = 1, sectionBreak = 0, pageNumberX = 0, pageNumberY = 0, pageNumberFormat = 0;
    // Document
    int32_t charSet = 0;
    UINT codePage = 1252;
    int32_t defaultFont = 0;
    uint32_t defaultLanguage = 0;
    int32_t paperWidth = 12240, paperHeight = 15480;
    int32_t marginLeft = 1800, marginRight = 1800, marginTop = 1440, marginBottom = 1440;
    int32_t firstPage = 1, facingPages = 0, landscape = 0;
    FontEntry font;
    int32_t colourSlot = 0;
    ColorEntry colours[2];
    RtfMedia media;
    Destination destination = dText;
    InputState input = isNormal;
    int32_t binaryLeft = 0;
    std::string nameBuffer;  // the font name being read by fname
  };
  struct EventState {
    int32_t trigger = 0;
    int32_t offset = 0;
    int32_t kind = 0;
    std::string transition;
    int32_t value = 0;
  };
  int OnByte(char c);
  int ReadControlWord(const char*& p);
  int Translate(const std::string& keyword, bool hasParam, int32_t param);
  int ApplyProperty(const Keyword& kw, bool hasParam, int32_t param);
  int ApplyEventKeyword(int code, int32_t value);
  int OnChar(char c);
  int OnDestinationEnd();
  int PushState();
  int PopState();

  void Flush();
  void EmitUnit(char16_t unit);
  void SendFontAndColours();
  void SetLanguage(uint32_t language);
  void SelectFont(int32_t number);
  void SelectFontByName(const std::string& name);
  void SelectColour(int32_t slot, int32_t number);
  void ReReadColours();
  void SendEvent();
  void SaveForDestination();
  void RestoreForDestination();

  IRtfSink* m_sink;
  GroupState m_state;
  std::vector<GroupState> m_stack;
  std::optional<GroupState> m_destSaved;
  int m_depth = 0;
  std::map<int32_t, FontEntry> m_fonts;
  std::map<int32_t, ColorEntry> m_colours;
  std::string m_pending;
  EventState m_event;
  bool m_skipUnknown = false;
  int m_hexByte = 0;
  int m_hexNibbles = 0;
};

}  // namespace kesto
