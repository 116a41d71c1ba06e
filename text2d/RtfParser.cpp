/*
 * Reads RTF text byte by byte and turns it into calls on a sink: text, fonts, colours,
 * justification, media and events. Parse sends control words through a keyword table and plain
 * bytes to OnChar, which files them by the current destination. Formatting lives in a group state
 * that is copied at an opening brace and put back at the closing one, while the font table, colour
 * table, waiting text and current event belong to the whole document. Text waits as code-page
 * bytes until Flush converts it, so it must be flushed before formatting or code page changes.
 */
#include "text2d/RtfParser.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace kesto {

// Each call gets a new parser, so font tables, colours and open groups do not carry over. Null
// text is an error here, although Parse itself takes null as an empty document.
HRESULT IRtfSink::ReadRtf(const char* text) {
  if (!text) return E_POINTER;
  CRtfParser parser(this);
  return parser.Parse(text);
}

namespace {

// The kind decides how Translate reads a keyword's code: as a destination, a character, a control
// code, a property or an event number.
enum Kind { kDest, kChar, kControl, kProp, kEvent };

// pRed, pGreen, pBlue and pAlpha must stay next to each other in this order, because ApplyProperty
// computes the bit shift of a colour component from its distance to pRed.
enum Prop {
  pCharSet, pAnsiCpg, pDeff, pDefLang, pLang, pPlain, pBold, pItalic, pUnderline, pFontSize, pFont, pFamily,
  pPitch, pFontCharSet, pCpg, pColorFore, pColorBack, pRed, pGreen, pBlue, pAlpha, pUnicode, pUnicodeCount,
  pJustify, pLeftIndent, pRightIndent, pFirstIndent, pColumns, pSectionBreak, pPgnX, pPgnY, pPgnFormat,
  pPaperW, pPaperH, pMargL, pMargR, pMargT, pMargB, pPgnStart, pFacing, pLandscape, pTrigger, pNow, pOffset,
  pInvertAlpha,
};

enum ControlCode { sBin, sHex, sStar };

// Translate handles the last three in its default branch, where whatever is neither dcImg nor
// dcFlip becomes a movie; a new destination therefore needs a case of its own.
enum DestCode { dcText, dcFontTable, dcColorTable, dcSkip, dcTrans, dcFname, dcImg, dcFlip, dcMov };

}  // namespace

struct CRtfParser::Keyword {
  Kind kind;
  int code;
  // Used when the keyword has no number: \b alone gives 1, while \b0 gives 0.
  int32_t defaultValue = 0;
  bool alwaysDefault = false;
  int32_t extra = 0;  // the value a property sets (family, justification, trigger...)
};

namespace {

using KeywordMap = std::unordered_map<std::string, CRtfParser::Keyword>;

// The table is built on the first call and shared by later ones; it is read-only from then on.
const KeywordMap& Keywords() {
  static const KeywordMap map = [] {
    using K = CRtfParser::Keyword;
    KeywordMap m;
    auto prop = [&](const char* n, int code, int32_t def = 0, bool always = false, int32_t extra = 0) {
      m[n] = K{kProp, code, def, always, extra};
    };
    auto ev = [&](const char* n, int kind, int32_t def = 0, bool always = false) {
      m[n] = K{kEvent, kind, def, always, 0};
    };
    m["rtf"] = K{kDest, dcText};
    m["fonttbl"] = K{kDest, dcFontTable};
    m["colortbl"] = K{kDest, dcColorTable};
    // The contents of these groups are dropped up to the closing brace, which brings back the
    // outer destination.
    for (const char* n : {"author", "buptim", "comment", "creatim", "doccomm", "footer", "footerf", "footerl",
                          "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "header", "headerf", "headerl",
                          "headerr", "info", "keywords", "operator", "pict", "printim", "private1", "revtim",
                          "rxe", "stylesheet", "subject", "tc", "title", "txe", "xe"})
      m[n] = K{kDest, dcSkip};
    m["trans"] = K{kDest, dcTrans};
    m["fname"] = K{kDest, dcFname};
    m["img"] = K{kDest, dcImg};
    m["flip"] = K{kDest, dcFlip};
    m["mov"] = K{kDest, dcMov};
    // The three spellings of a paragraph end, a backslash before a line feed among them, come out
    // as character 13. A bare line feed is ignored by Parse.
    m["par"] = K{kChar, 13};
    m["n"] = K{kChar, 13};
    m["\n"] = K{kChar, 13};
    m["tab"] = K{kChar, 9};
    m["ldblquote"] = K{kChar, '"'};
    m["rdblquote"] = K{kChar, '"'};
    m["{"] = K{kChar, '{'};
    m["}"] = K{kChar, '}'};
    m["\\"] = K{kChar, '\\'};
    m["bin"] = K{kControl, sBin};
    m["'"] = K{kControl, sHex};
    m["*"] = K{kControl, sStar};
    prop("ansi", pCharSet, 0, true);
    prop("mac", pCharSet, 77, true);
    prop("pc", pCharSet, 254, true);
    prop("ansicpg", pAnsiCpg);
    prop("deff", pDeff);
    prop("deflang", pDefLang);
    prop("lang", pLang);
    prop("plain", pPlain, 0, true);
    prop("b", pBold, 1);
    prop("i", pItalic, 1);
    prop("ul", pUnderline, 1);
    prop("ulnone", pUnderline, 0, true);
    prop("fs", pFontSize, 50);
    prop("f", pFont);
    // The values are multiples of 16, so that they fill the upper four bits of lfPitchAndFamily
    // and leave the pitch bits alone.
    const std::pair<const char*, int32_t> families[] = {{"froman", 16}, {"fswiss", 32}, {"fmodern", 48},
                                                        {"fscript", 64}, {"fdecor", 80}, {"ftech", 96},
                                                        {"fbidi", 80}};
    for (auto [n, family] : families) prop(n, pFamily, 0, true, family);
    prop("fprq", pPitch);
    prop("fcharset", pFontCharSet);
    prop("cpg", pCpg);
    prop("cf", pColorFore);
    prop("cb", pColorBack);
    prop("red", pRed);
    prop("green", pGreen);
    prop("blue", pBlue);
    prop("alpha", pAlpha);
    prop("u", pUnicode);
    prop("uc", pUnicodeCount);
    prop("ql", pJustify, 0, true, 1);
    prop("qc", pJustify, 0, true, 2);
    prop("qr", pJustify, 0, true, 3);
    prop("qj", pJustify, 0, true, 4);
    prop("li", pLeftIndent);
    prop("ri", pRightIndent);
    prop("fi", pFirstIndent);
    prop("cols", pColumns);
    prop("sbknone", pSectionBreak, 0, true, 0);
    prop("sbkcol", pSectionBreak, 0, true, 1);
    prop("sbkeven", pSectionBreak, 0, true, 2);
    prop("sbkodd", pSectionBreak, 0, true, 3);
    prop("sbkpage", pSectionBreak, 0, true, 4);
    prop("pgnx", pPgnX);
    prop("pgny", pPgnY);
    prop("pgndec", pPgnFormat, 0, true, 0);
    prop("pgnucrm", pPgnFormat, 0, true, 1);
    prop("pgnlcrm", pPgnFormat, 0, true, 2);
    prop("pgnucltr", pPgnFormat, 0, true, 3);
    prop("pgnlcltr", pPgnFormat, 0, true, 4);
    prop("paperw", pPaperW, 12240);
    prop("paperh", pPaperH, 15480);
    prop("margl", pMargL, 1800);
    prop("margr", pMargR, 1800);
    prop("margt", pMargT, 1440);
    prop("margb", pMargB, 1440);
    prop("pgnstart", pPgnStart, 1);
    prop("facingp", pFacing, 1, true);
    prop("landscape", pLandscape, 1, true);
    // Numbers follow the order of the list: lon is 0, ton is 4, mat is 11. The sink receives these
    // numbers, so inserting a name in the middle changes the meaning of those after it.
    int trigger = 0;
    for (const char* n : {"lon", "loff", "lmid", "lat", "ton", "toff", "tmid", "tat", "mon", "moff", "mmid", "mat"})
      prop(n, pTrigger, 0, true, trigger++);
    prop("now", pNow, 0, true);
    prop("offset", pOffset);
    prop("inva", pInvertAlpha);
    ev("event", 1);
    // The next three words share kind 3 and differ by value: the largest integer for a pause
    // without a number, -1 for end, 0 for resume. SendEvent relies on that 0 to tell a resume from
    // the others.
    ev("pause", 3, std::numeric_limits<int32_t>::max());
    ev("end", 3, -1, true);
    ev("resume", 3, 0, true);
    ev("speed", 4);
    ev("rate", 5);
    ev("t", 6);
    ev("flush", 7, 0, true);
    ev("clear", 7, 1, true);
    ev("x", 8);
    ev("y", 9);
    ev("loop", 10, 1);
    return m;
  }();
  return map;
}

void AppendBounded(std::string& s, char c, size_t limit) {
  if (s.size() < limit) s.push_back(c);
}

// The size must be at least 1, as one byte is kept for the terminator; a 32-byte field takes 31
// characters and cuts the rest.
void CopyName(char* dst, size_t size, const std::string& src) {
  size_t n = std::min(src.size(), size - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- languages and code pages ---------------------------------------------------------------------------

UINT CRtfParser::CodePageOfLanguage(uint32_t language) {
  // A language id holds the primary language in its low 10 bits and the sublanguage in the next 6:
  // 0x0C1A splits into 0x1A and 3, which selects 1251 below.
  const uint32_t primary = language & 0x3FF;
  const uint32_t sub = (language >> 10) & 0x3F;
  switch (primary) {
    case 0x01: case 0x20: case 0x29: case 0x8C: case 0x92: return 1256;  // Arabic, Urdu, Farsi, Dari, Kurdish
    case 0x0D: return 1255;                                                // Hebrew
    case 0x08: return 1253;                                                // Greek
    // Here the whole id is compared, so the caller must have cut it to 16 bits, as SetLanguage
    // does.
    case 0x1F: case 0x2C: case 0x43: return language == 0x082C || language == 0x0843 ? 1251 : 1254;
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44: case 0x50:
    case 0x6D: case 0x85: return 1251;                                     // Cyrillic
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24: return 1250;
    case 0x1A: return sub == 3 || sub == 7 ? 1251 : 1250;                  // Serbian Cyrillic / Latin, Croatian
    case 0x25: case 0x26: case 0x27: return 1257;                          // Baltic
    case 0x2A: return 1258;                                                // Vietnamese
    case 0x1E: return 874;                                                 // Thai
    case 0x11: return 932;                                                 // Japanese
    case 0x12: return 949;                                                 // Korean
    case 0x04: return sub == 2 || sub == 4 ? 936 : 950;                    // Chinese PRC, Singapore / others
    case 0x39: case 0x45: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C:
    case 0x4D: case 0x4E: case 0x4F: case 0x57: case 0x5A: case 0x65: case 0x37: case 0x2B: case 0x55:
      // 0 tells SetLanguage that there is no code page, and it then takes 1252.
      return 0;                                                            // Unicode-only locales
    default: return 1252;
  }
}

bool CRtfParser::IsRightToLeftLanguage(uint32_t language) {
  switch (language & 0x3FF) {
    case 0x01: case 0x0D: case 0x20: case 0x29: case 0x5A: case 0x65: case 0x8C: case 0x92: return true;
    default: return false;
  }
}

// Code page 0 is read as 1252, and a name iconv does not know falls back to CP1252. Without any
// converter, each byte becomes the code unit of the same value, so no text is lost.
std::u16string CRtfParser::ToUtf16(const std::string& bytes, UINT codePage) {
  std::u16string out;
  if (bytes.empty()) return out;
  const std::string name = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage ? codePage : 1252);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == iconv_t(-1)) cd = iconv_open("UTF-16LE", "CP1252");
  if (cd == iconv_t(-1)) {
    for (unsigned char c : bytes) out.push_back(char16_t(c));
    return out;
  }
  std::string in = bytes;
  // Four output bytes for each input byte, plus 8 for a character that the converter hands over
  // only at its final call.
  std::vector<char> buffer(in.size() * 4 + 8);
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
    // Besides unmapped bytes, a multibyte character cut off at the end of the text passes this
    // test and is kept byte by byte. Moving src on by one each time is what ends the loop.
    if (errno == E2BIG) break;
    // A byte the code page does not map: keep it as the same code unit and go on.
    if (dstLeft < 2) break;
    const unsigned char bad = static_cast<unsigned char>(*src++);
    --srcLeft;
    *dst++ = char(bad);
    *dst++ = 0;
    dstLeft -= 2;
  }
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // code pages with combining marks hold the last character back
  iconv_close(cd);
  const size_t produced = (buffer.size() - dstLeft) / 2;
  out.resize(produced);
  // The converter was asked for little-endian units, so the low byte comes first whatever the byte
  // order of the machine.
  for (size_t i = 0; i < produced; ++i)
    out[i] = char16_t(uint8_t(buffer[2 * i]) | (uint8_t(buffer[2 * i + 1]) << 8));
  return out;
}

// ---- life ----------------------------------------------------------------------------------------------

CRtfParser::CRtfParser(IRtfSink* sink, uint32_t language) : m_sink(sink) {
  // Starts from the sink's current font and colours, marked as unsent, so that the first text
  // sends them back explicitly.
  if (m_sink) {
    LOGFONTA font{};
    if (SUCCEEDED(m_sink->GetHotKeyFont(-1, font))) {
      m_state.font.font = font;
      m_state.font.changed = true;
    }
    ReReadColours();
  }
  m_state.language = ~language;  // so that SetLanguage takes it
  SetLanguage(language);
  m_state.defaultLanguage = language;
}

CRtfParser::~CRtfParser() = default;

// ---- main loop -----------------------------------------------------------------------------------------

int CRtfParser::Parse(const char* text) {
  if (!text) return rtfOk;
  const char* p = text;
  while (*p) {
    if (m_depth < 0) return rtfStackUnderflow;
    const char c = *p++;
    int rc = rtfOk;
    // Binary data is tested first, because braces and backslashes inside it are data and must not
    // open groups or start keywords.
    if (m_state.input == isBinary) {
      rc = OnChar(c);
    } else if (m_state.input == isSkipFallback) {
      if (--m_state.skipLeft <= 0) m_state.input = isNormal;
    } else if (c == '\r' || c == '\n') {
      // line breaks of the RTF text carry no meaning
    } else if (c == '\\') {
      rc = ReadControlWord(p);
    } else if (c == '{') {
      // Text before the brace is sent under the formatting it was written in, before the group can
      // change anything. The closing brace needs the same, as PopState replaces the state.
      Flush();
      if (m_sink) m_sink->SetJustification(m_state.justification);
      rc = PushState();
    } else if (c == '}') {
      Flush();
      if (m_sink) m_sink->SetJustification(m_state.justification);
      rc = PopState();
    } else {
      rc = OnByte(c);
    }
    // An error stops the parse at once. What the sink has received stays there, and text still
    // waiting is not sent.
    if (rc != rtfOk) return rc;
  }
  // Sends text that no keyword or brace has pushed out. This comes before the depth test, so a
  // document with an unclosed group still delivers its text.
  Flush();
  if (m_sink) m_sink->SetJustification(m_state.justification);
  if (m_depth < 0) return rtfStackUnderflow;
  if (m_depth > 0) return rtfUnmatchedBrace;
  return rtfOk;
}

int CRtfParser::OnByte(char c) {
  switch (m_state.input) {
    case isNormal: return OnChar(c);
    case isHex: {
      const int u = static_cast<unsigned char>(c);
      int digit;
      if (u >= '0' && u <= '9') digit = u - '0';
      else if (u >= 'a' && u <= 'f') digit = u - 'a' + 10;
      else if (u >= 'A' && u <= 'F') digit = u - 'A' + 10;
      else return rtfInvalidHex;
      // The high digit comes first: for \'e9 the value goes from 14 to 14 * 16 + 9 = 233.
      m_hexByte = (m_hexByte << 4) | digit;
      if (--m_hexNibbles > 0) return rtfOk;
      // Must be set back before OnChar, or the next plain byte would be read as another hex digit.
      m_state.input = isNormal;
      const char byte = char(m_hexByte);
      m_hexByte = 0;
      return OnChar(byte);
    }
    default: return rtfAssertion;
  }
}

int CRtfParser::PushState() {
  if (m_depth >= kMaxDepth) return rtfStackOverflow;
  // Running out of memory is reported like too deep a nesting, so the caller sees a result code
  // and not an exception.
  try {
    m_stack.push_back(m_state);
  } catch (const std::bad_alloc&) {
    return rtfStackOverflow;
  }
  ++m_depth;
  return rtfOk;
}

int CRtfParser::PopState() {
  if (m_stack.empty()) {
    // A closing brace without a partner takes the depth below zero, and the error ends the parse.
    --m_depth;
    return rtfStackUnderflow;
  }
  SetLanguage(m_stack.back().language);
  m_state = std::move(m_stack.back());
  m_stack.pop_back();
  --m_depth;
  // A group closed before its semicolon leaves a saved state behind. The outer group's state has
  // just replaced it, so a later semicolon must not bring it back.
  m_destSaved.reset();
  // The sink still holds the inner group's font and colours, so the outer ones must be sent again
  // before the next text.
  m_state.font.changed = true;
  m_state.colours[0].pending = true;
  m_state.colours[1].pending = true;
  return rtfOk;
}

// ---- control words -------------------------------------------------------------------------------------

int CRtfParser::ReadControlWord(const char*& p) {
  // On entry p stands just after the backslash; on return it stands after the keyword, its number
  // and one delimiting space.
  if (*p == 0) return rtfEndOfFile;
  std::string keyword;
  // A character other than a letter is a whole keyword by itself: it takes no number, and a space
  // after it stays text.
  if (!std::isalpha(static_cast<unsigned char>(*p))) {
    keyword.push_back(*p++);
    return Translate(keyword, false, 0);
  }
  bool overlong = false;
  while (std::isalpha(static_cast<unsigned char>(*p))) {
    // Surplus letters are read past but not stored, so that they do not turn up as text.
    if (keyword.size() < kMaxKeyword) keyword.push_back(*p);
    else overlong = true;
    ++p;
  }
  bool hasParam = false;
  bool negative = false;
  int64_t value = 0;
  if (*p == '-') {
    negative = true;
    ++p;
    if (*p == 0) return rtfEndOfFile;
  }
  size_t digits = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    hasParam = true;
    // More digits than a parameter may have only push the value further past the clamp.
    // Saturating: the value is clamped to 32 bits anyway, and 19 digits could overflow 64.
    if (digits < kMaxParamDigits && value <= (std::numeric_limits<int64_t>::max() - 9) / 10)
      value = value * 10 + (*p - '0');
    ++digits;
    ++p;
  }
  // Forces the value beyond 32 bits, so the clamp gives 2147483647, or -2147483648 after a minus
  // sign.
  if (digits > kMaxParamDigits) value = std::numeric_limits<int64_t>::max() / 10;
  if (negative) value = -value;
  // One space belongs to the keyword; a second one is text, so \b followed by two spaces and x
  // writes a space and x.
  if (*p == ' ') ++p;
  if (overlong) keyword.push_back('#');  // never matches a known keyword
  return Translate(keyword, hasParam, Clamp32(value));
}

int CRtfParser::Translate(const std::string& keyword, bool hasParam, int32_t param) {
  // Hex escapes do not flush, so their bytes stay together with their neighbours. In code page
  // 932, \'82\'a0 is one character and converting the halves apart would break it.
  if (keyword != "'") Flush();
  // The star covers just the keyword that follows it, so the mark is cleared whether or not that
  // keyword is known.
  const bool afterStar = m_skipUnknown;
  m_skipUnknown = false;
  const auto& table = Keywords();
  auto it = table.find(keyword);
  if (it == table.end()) {
    // An unknown keyword after the star hides the rest of its group; without the star the keyword
    // alone is ignored and the text after it is kept.
    if (afterStar) m_state.destination = dSkip;
    return rtfOk;
  }
  const Keyword& kw = it->second;
  const bool skipping = m_state.destination == dSkip;
  switch (kw.kind) {
    case kChar: return OnChar(char(kw.code));
    case kControl:
      // Comes before the test for skipped groups, because the raw bytes must be counted off there
      // too; a brace among them would otherwise end the group early.
      if (kw.code == sBin) {
        if (hasParam && param > 0) {
          m_state.input = isBinary;
          m_state.binaryLeft = param;
        }
        return rtfOk;
      }
      if (skipping) return rtfOk;
      if (kw.code == sHex) {
        m_state.input = isHex;
        m_hexByte = 0;
        m_hexNibbles = 2;
      } else {
        m_skipUnknown = true;
      }
      return rtfOk;
    case kDest:
      if (skipping) return rtfOk;
      switch (kw.code) {
        case dcText: m_state.destination = dText; break;
        case dcFontTable: m_state.destination = dFontTable; break;
        case dcColorTable: m_state.destination = dColorTable; break;
        case dcSkip: m_state.destination = dSkip; break;
        case dcTrans:
          // Transitions, named fonts and media end at a semicolon and not at a brace, so the state
          // to return to is saved before the destination changes.
          SaveForDestination();
          m_state.destination = dTransition;
          m_event.kind = 2;
          m_event.transition.clear();
          break;
        case dcFname:
          SaveForDestination();
          m_state.destination = dFontByName;
          m_state.nameBuffer.clear();
          break;
        default:
          SaveForDestination();
          m_state.destination = kw.code == dcImg ? dImage : kw.code == dcFlip ? dFlipbook : dMovie;
          m_state.media = RtfMedia{};
          break;
      }
      return rtfOk;
    case kProp:
      if (skipping) return rtfOk;
      return ApplyProperty(kw, hasParam, param);
    case kEvent:
      if (skipping) return rtfOk;
      return ApplyEventKeyword(kw.code, (kw.alwaysDefault || !hasParam) ? kw.defaultValue : param);
  }
  return rtfBadTable;
}

int CRtfParser::ApplyProperty(const Keyword& kw, bool hasParam, int32_t param) {
  // Properties with several spellings, such as the justification words, ignore this value and take
  // kw.extra instead.
  const int32_t v = (kw.alwaysDefault || !hasParam) ? kw.defaultValue : param;
  GroupState& s = m_state;
  LOGFONTA& lf = s.font.font;
  switch (kw.code) {
    case pCharSet: s.charSet = v; break;
    case pAnsiCpg: s.codePage = UINT(v); break;
    case pDeff: s.defaultFont = v; break;
    // Replaces the low 16 bits and keeps the upper half of the current id.
    case pDefLang: s.defaultLanguage = (s.language & 0xFFFF0000u) | (uint32_t(v) & 0xFFFF); break;
    case pLang: SetLanguage((s.language & 0xFFFF0000u) | (uint32_t(v) & 0xFFFF)); break;
    // Resets weight, italics, underline and language; face and size stay as they are.
    case pPlain:
      lf.lfWeight = FW_NORMAL;
      lf.lfItalic = 0;
      lf.lfUnderline = 0;
      s.font.changed = true;
      SetLanguage(s.defaultLanguage);
      break;
    case pBold:
      // Steps around normal weight: 2 and 1 are heavier, -1 and -2 lighter, and other numbers, 0
      // included, give 400.
      lf.lfWeight = v == 1 ? 700 : v == 2 ? 800 : v == -1 ? 300 : v == -2 ? 200 : 400;
      s.font.changed = true;
      break;
    case pItalic: lf.lfItalic = v > 0; s.font.changed = true; break;
    case pUnderline: lf.lfUnderline = v > 0; s.font.changed = true; break;
    case pFontSize: lf.lfHeight = v; s.font.changed = true; break;
    case pFont: SelectFont(v); break;
    case pFamily:
      lf.lfPitchAndFamily = BYTE((lf.lfPitchAndFamily & 0x0F) | kw.extra);
      s.font.changed = true;
      break;
    case pPitch:
      lf.lfPitchAndFamily = BYTE((lf.lfPitchAndFamily & ~0x03) | (v & 0x03));
      s.font.changed = true;
      break;
    case pFontCharSet: lf.lfCharSet = BYTE(v); s.font.changed = true; break;
    // Is kept with the font entry and takes effect on the text when that font is selected.
    case pCpg: s.font.codePage = UINT(v); break;
    // The slot is remembered, so that later red, green, blue and alpha words change the colour
    // selected last.
    case pColorFore: s.colourSlot = 0; SelectColour(0, v); break;
    case pColorBack: s.colourSlot = 1; SelectColour(1, v); break;
    case pRed: case pGreen: case pBlue: case pAlpha: {
      // Green lies one step after red, so its shift is 8: \green128 turns 0x000000FF into
      // 0x000080FF and leaves the other bytes alone.
      const int shift = 8 * (kw.code - pRed);
      COLORREF& c = s.colours[s.colourSlot].colour;
      c = (c & ~(0xFFu << shift)) | ((COLORREF(v) & 0xFF) << shift);
      break;
    }
    case pUnicode:
      // RTF writes larger units as negative numbers: -3913 masked to 16 bits is 0xF0B7. Translate
      // has flushed the text before it, so the order holds.
      EmitUnit(char16_t(uint32_t(v) & 0xFFFF));
      if (s.fallbackCount > 0) {
        s.input = isSkipFallback;
        s.skipLeft = s.fallbackCount;
      }
      break;
    case pUnicodeCount: s.fallbackCount = std::max(0, v); break;
    case pJustify: s.justification = kw.extra; break;
    case pLeftIndent: s.leftIndent = v; break;
    case pRightIndent: s.rightIndent = v; break;
    case pFirstIndent: s.firstIndent = v; break;
    case pColumns: s.columns = v; break;
    case pSectionBreak: s.sectionBreak = kw.extra; break;
    case pPgnX: s.pageNumberX = v; break;
    case pPgnY: s.pageNumberY = v; break;
    case pPgnFormat: s.pageNumberFormat = kw.extra; break;
    case pPaperW: s.paperWidth = v; break;
    case pPaperH: s.paperHeight = v; break;
    case pMargL: s.marginLeft = v; break;
    case pMargR: s.marginRight = v; break;
    case pMargT: s.marginTop = v; break;
    case pMargB: s.marginBottom = v; break;
    case pPgnStart: s.firstPage = v; break;
    case pFacing: s.facingPages = v; break;
    case pLandscape: s.landscape = v; break;
    // Clears the offset, so an offset word must come after its trigger word to count.
    case pTrigger: m_event.trigger = kw.extra; m_event.offset = 0; break;
    case pNow: m_event.trigger = -1; break;
    case pOffset: m_event.offset = v; break;
    case pInvertAlpha:
      s.media.invertAlpha = v != 0;
      if (m_sink) m_sink->InsertMedia(s.media);
      s.media = RtfMedia{};
      break;
    default: return rtfBadTable;
  }
  return rtfOk;
}

int CRtfParser::ApplyEventKeyword(int kind, int32_t value) {
  m_event.kind = kind;
  m_event.value = value;
  // Makes the next text send its font again even if no font word came in between.
  if (kind == 6) m_state.font.changed = true;
  SendEvent();
  return rtfOk;
}

// ---- characters ----------------------------------------------------------------------------------------

int CRtfParser::OnChar(char c) {
  // Counts before looking at the destination, so binary data in a skipped group is used up as
  // well.
  if (m_state.input == isBinary && --m_state.binaryLeft <= 0) m_state.input = isNormal;
  GroupState& s = m_state;
  switch (s.destination) {
    case dText:
      // For \par, Translate has already flushed the paragraph's text, so the sink gets that text,
      // then the justification, and the 13 with the next flush.
      if (c == 13 && m_sink) m_sink->SetJustification(s.justification);
      // A NUL from a hex escape or binary data carries nothing; dropping it keeps the text after it.
      if (c != 0) m_pending.push_back(c);
      return rtfOk;
    case dSkip: return rtfOk;
    case dFontTable:
      if (c == ';') {
        // The first definition of a font number wins; emplace leaves an existing entry alone.
        m_fonts.emplace(s.font.number, s.font);
        s.font = FontEntry{};
      } else {
        // The name grows in place: its length is found anew for each character, and characters
        // beyond the limit are dropped.
        const size_t len = strnlen(s.font.font.lfFaceName, LF_FACESIZE);
        if (len < kMaxFaceName && c != 0) s.font.font.lfFaceName[len] = c;
      }
      return rtfOk;
    case dColorTable:
      if (c == ';') {
        // Colours are numbered by position from 0, so a lone semicolon at the start takes number 0
        // and the first colour after it number 1. The slot is not cleared in between: a component
        // left out keeps its previous value.
        const int32_t next = m_colours.empty() ? 0 : m_colours.rbegin()->first + 1;
        m_colours[next] = s.colours[s.colourSlot];
      }
      return rtfOk;
    case dTransition:
      if (c == ';') {
        m_event.kind = 2;
        SendEvent();
        RestoreForDestination();
      } else if (c != 0) {
        AppendBounded(m_event.transition, c, kMaxTransitionName);
      }
      return rtfOk;
    case dFontByName:
      if (c == ';') {
        // The name is copied first, because restoring replaces the state that holds it. The font
        // is selected afterwards, so that the choice lands in the restored state and lasts.
        const std::string name = s.nameBuffer;
        RestoreForDestination();
        SelectFontByName(name);
      } else if (c != 0) {
        AppendBounded(s.nameBuffer, c, kMaxFaceName);
      }
      return rtfOk;
    case dImage: case dFlipbook: case dMovie:
      if (c == ';') {
        s.media.kind = s.destination == dImage ? 0 : s.destination == dFlipbook ? 1 : 2;
        if (m_sink) m_sink->InsertMedia(s.media);
        s.media = RtfMedia{};
        RestoreForDestination();
      } else if (c != 0) {
        const size_t len = strnlen(s.media.name, RtfMedia::kNameSize);
        if (len < kMaxMediaName) s.media.name[len] = c;
      }
      return rtfOk;
  }
  return rtfAssertion;
}

// There is one saved state, not a stack; a second save replaces the first.
void CRtfParser::SaveForDestination() { m_destSaved = m_state; }

void CRtfParser::RestoreForDestination() {
  // Happens when a group nested in the destination has closed, as PopState drops the saved state.
  if (!m_destSaved) {
    m_state.destination = dText;
    return;
  }
  m_state = std::move(*m_destSaved);
  m_destSaved.reset();
}

// ---- passing text on -----------------------------------------------------------------------------------

void CRtfParser::SendFontAndColours() {
  if (!m_sink) return;
  // Sends only what changed since the last text, so several font words in a row cost one SetFont
  // call.
  if (m_state.font.changed) {
    m_sink->SetFont(m_state.font.font);
    m_state.font.changed = false;
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (!m_state.colours[slot].pending) continue;
    m_sink->SetColor(slot, m_state.colours[slot].colour);
    m_state.colours[slot].pending = false;
  }
}

void CRtfParser::Flush() {
  // With no text waiting, nothing goes out and a changed font or colour stays marked until text
  // follows.
  if (m_pending.empty()) return;
  // The whole run is converted with the code page valid now, which is why Translate flushes before
  // it applies a keyword.
  const std::u16string text = ToUtf16(m_pending, m_state.codePage);
  m_pending.clear();
  SendFontAndColours();
  if (m_sink) m_sink->AddText(text.c_str());
}

// The unit is UTF-16 already, so it goes straight to the sink and does not pass through the code
// page.
void CRtfParser::EmitUnit(char16_t unit) {
  SendFontAndColours();
  const char16_t text[2] = {unit, 0};
  if (m_sink) m_sink->AddText(text);
}

// The language sets only the code page and the reading direction of the text; the thread's keyboard
// layout stays as the operator left it.
void CRtfParser::SetLanguage(uint32_t language) {
  // Selecting the same language again changes nothing, so a code page set by \ansicpg or by a font
  // survives it.
  if (language == m_state.language) return;
  m_state.language = language;
  const UINT cp = CodePageOfLanguage(language & 0xFFFF);
  m_state.codePage = cp ? cp : 1252;
  m_state.rightToLeft = IsRightToLeftLanguage(language & 0xFFFF);
}

// ---- fonts and colours ---------------------------------------------------------------------------------

void CRtfParser::ReReadColours() {
  if (!m_sink) return;
  for (int slot = 0; slot < 2; ++slot) {
    COLORREF c = 0;
    // A slot whose query fails keeps its colour and its mark.
    if (SUCCEEDED(m_sink->GetColor(slot, -1, c))) {
      m_state.colours[slot].colour = c;
      m_state.colours[slot].pending = true;
    }
  }
}

namespace {
// Carries size, weight, italics and underline over to a newly selected font, so that \fs40\b\f2
// stays bold at size 40.
void KeepCharacterFormat(LOGFONTA& to, const LOGFONTA& from) {
  to.lfHeight = from.lfHeight;
  to.lfWeight = from.lfWeight;
  to.lfItalic = from.lfItalic;
  to.lfUnderline = from.lfUnderline;
}
}  // namespace

void CRtfParser::SelectFont(int32_t number) {
  FontEntry& cur = m_state.font;
  // In the font table the word starts a blank entry under this number; the keywords and name up to
  // the semicolon then fill it.
  if (m_state.destination == dFontTable) {
    cur = FontEntry{};
    cur.number = number;
    return;
  }
  // Copied before cur is overwritten, as the character format is taken from it at the end.
  const FontEntry kept = cur;
  auto it = m_fonts.find(number);
  if (it != m_fonts.end()) {
    cur = it->second;
    cur.changed = true;
    // 0 means that the font names no code page; the current one then stays in force.
    if (cur.codePage) m_state.codePage = cur.codePage;
  } else if (m_sink) {
    // A number missing from the document's font table is put to the sink, and the colours are read
    // again along with it.
    LOGFONTA lf{};
    if (SUCCEEDED(m_sink->GetHotKeyFont(number, lf))) {
      cur.font = lf;
      cur.changed = true;
    }
    ReReadColours();
  }
  if (cur.changed) KeepCharacterFormat(cur.font, kept.font);
}

void CRtfParser::SelectFontByName(const std::string& name) {
  FontEntry& cur = m_state.font;
  const FontEntry kept = cur;
  for (const auto& [number, entry] : m_fonts) {
    // The document's own fonts are tried first, by exact name including upper and lower case.
    if (std::strncmp(entry.font.lfFaceName, name.c_str(), LF_FACESIZE) != 0) continue;
    cur = entry;
    cur.changed = true;
    if (cur.codePage) m_state.codePage = cur.codePage;
    KeepCharacterFormat(cur.font, kept.font);
    return;
  }
  LOGFONTA lf{};
  // Unlike a font from the table, one from the sink keeps its own size, weight, italics and
  // underline.
  if (m_sink && SUCCEEDED(m_sink->GetNamedFont(name.c_str(), lf))) {
    cur.font = lf;
    cur.changed = true;
    ReReadColours();
    return;
  }
  // With no match at all, just the face name changes and the rest of the current font stays.
  CopyName(cur.font.lfFaceName, LF_FACESIZE, name);
  cur.changed = true;
}

void CRtfParser::SelectColour(int32_t slot, int32_t number) {
  ColorEntry& entry = m_state.colours[slot];
  entry.number = number;
  // Inside the colour table only the number is noted; nothing is looked up or marked for sending.
  if (m_state.destination == dColorTable) return;
  auto it = m_colours.find(number);
  if (it != m_colours.end()) {
    entry.colour = it->second.colour;
  } else {
    COLORREF c = 0;
    // When the sink does not know the number either, the old colour stays and is not marked for
    // sending.
    if (!m_sink || FAILED(m_sink->GetColor(slot, number, c))) return;
    entry.colour = c;
  }
  entry.number = number;
  entry.pending = true;
}

// ---- events --------------------------------------------------------------------------------------------

void CRtfParser::SendEvent() {
  const int kind = m_event.kind;
  // With a trigger set, kinds 1, 2, 4 and 5 wait for it, and so does kind 3 unless its value is 0:
  // after \ton a \pause500 is deferred, while \resume acts at once. Other kinds are immediate.
  const bool deferred = m_event.trigger != -1 &&
                        (kind == 1 || kind == 2 || kind == 4 || kind == 5 || (kind == 3 && m_event.value != 0));
  auto record = std::make_unique<RtfEvent>();
  record->trigger = deferred ? m_event.trigger : -1;
  record->offset = m_event.offset;
  record->kind = kind;
  // Kind 2 carries the transition's name, the others a number.
  if (kind == 2) record->value = Variant(m_event.transition);
  else record->value = Variant(m_event.value);
  record->rightToLeft = m_state.rightToLeft;
  if (m_sink) {
    if (deferred) m_sink->AddTimedEvent(record);
    else m_sink->DoEvent(*record);
  }
  // Trigger and offset are kept, so later event words use them too: after \ton\offset500, both
  // \speed3 and \rate2 get trigger 4 and offset 500.
  m_event.kind = 0;
  m_event.value = 0;
  m_event.transition.clear();
}

}  // namespace kesto
