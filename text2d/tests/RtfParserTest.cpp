/*
 * Runs RTF strings through the parser and checks the result code and the calls its receiver gets.
 * TraceSink writes the calls down as lines of text, so their order counts as much as their values.
 * Most cases sit in one parameter table; the tests after it cover named fonts, languages, refused
 * events, depth and length limits, and a parser with no receiver. Font and colours are sent ahead
 * of the text they apply to, while a justification call comes with group braces, \par and the end
 * of the input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "text2d/RtfParser.h"

using namespace kesto;

namespace {

// ASCII stays as it is and any other UTF-16 unit becomes its hex code: U+05D0 prints as <05D0>,
// and a surrogate pair prints as two codes.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) out.push_back(char(c));
    else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "<%04X>", unsigned(c));
      out += buf;
    }
  }
  return out;
}

LOGFONTA Font(const char* face, LONG height, LONG weight = 400) {
  // Zeroed first: strncpy copies at most 31 characters, so the last byte stays 0 and ends a long
  // name.
  LOGFONTA lf{};
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  lf.lfHeight = height;
  lf.lfWeight = weight;
  return lf;
}

// Records every call as one line of text, so a case compares a whole trace.
class TraceSink : public IRtfSink {
public:
  std::vector<std::string> trace;
  LOGFONTA current = Font("Times", 50);
  // One colour per slot; their top bytes FF and 80 show in the trace that the parser hands them
  // back unmasked.
  COLORREF colours[2] = {0xFF00FF00, 0x80000000};
  std::map<int, LOGFONTA> hotKeys;
  std::map<std::string, LOGFONTA> named;
  std::map<int, COLORREF> table;  // colour index -> colour, for both slots
  bool acceptEvents = true;
  std::vector<std::unique_ptr<RtfEvent>> kept;

  HRESULT SetJustification(int32_t j) override { return Log("J" + std::to_string(j)); }
  HRESULT GetHotKeyFont(int32_t n, LOGFONTA& lf) override {
    // Index -1 asks for the current style. It is answered without a log line, so the traces hold
    // only requests for numbered fonts.
    if (n == -1) { lf = current; return S_OK; }
    Log("hotkey " + std::to_string(n));
    auto it = hotKeys.find(n);
    if (it == hotKeys.end()) return E_FAIL;
    lf = it->second;
    return S_OK;
  }
  HRESULT GetNamedFont(const char* name, LOGFONTA& lf) override {
    Log(std::string("named ") + name);
    auto it = named.find(name);
    if (it == named.end()) return E_FAIL;
    lf = it->second;
    return S_OK;
  }
  HRESULT SetFont(const LOGFONTA& lf) override {
    char buf[128];
    std::snprintf(buf, sizeof buf, "font %s h%d w%d i%d u%d paf%d cs%d", lf.lfFaceName, lf.lfHeight, lf.lfWeight,
                  lf.lfItalic, lf.lfUnderline, lf.lfPitchAndFamily, lf.lfCharSet);
    return Log(buf);
  }
  HRESULT GetColor(int32_t slot, int32_t index, COLORREF& c) override {
    if (index == -1) { c = colours[slot]; return S_OK; }
    Log("getcolor " + std::to_string(slot) + "," + std::to_string(index));
    auto it = table.find(index);
    if (it == table.end()) return E_FAIL;
    c = it->second;
    return S_OK;
  }
  HRESULT SetColor(int32_t slot, COLORREF c) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "colour%d %08X", slot, c);
    return Log(buf);
  }
  HRESULT AddText(const char16_t* text) override { return Log("text " + Utf8(text)); }
  HRESULT AddTimedEvent(std::unique_ptr<RtfEvent>& e) override {
    Log("timed " + Describe(*e));
    if (!acceptEvents) return E_FAIL;
    // Moves the event out of the caller's pointer. On the refusal path above, the pointer is left
    // untouched and still owns the event, though the call is already logged.
    kept.push_back(std::move(e));
    return S_OK;
  }
  HRESULT DoEvent(const RtfEvent& e) override { return Log("do " + Describe(e)); }
  HRESULT InsertMedia(const RtfMedia& m) override {
    return Log(std::string("media '") + m.name + "' inv" + std::to_string(m.invertAlpha) + " kind" +
               std::to_string(m.kind));
  }

private:
  HRESULT Log(const std::string& s) {
    trace.push_back(s);
    return S_OK;
  }
  static std::string Describe(const RtfEvent& e) {
    // The value is a string, put in quotes, or a number: trigger 4, offset 12, kind 1 and value 3
    // print as 4,12,1,3.
    std::string v = e.value.Type() == VT_BSTR ? "'" + e.value.Str() + "'" : std::to_string(e.value.I4());
    return std::to_string(e.trigger) + "," + std::to_string(e.offset) + "," + std::to_string(e.kind) + "," + v +
           (e.rightToLeft ? ",rtl" : "");
  }
};

// The receiver's own style as the first text brings it.
const std::vector<std::string> kOwnStyle = {"font Times h50 w400 i0 u0 paf0 cs0", "colour0 FF00FF00",
                                            "colour1 80000000"};

// Takes the head by value, so shared lists such as kOwnStyle stay unchanged and calls can be
// nested.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

struct Case {
  // Also the suffix of the gtest name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  const char* rtf;
  // 0 for a full parse; the table expects 1 for a group end too many, 3 for a group left open, 4
  // for a bad hex digit and 7 for input that ends inside a control.
  int result;
  std::vector<std::string> trace;
};

// gtest finds this overload by argument type and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RtfTrace : public ::testing::TestWithParam<Case> {};

TEST_P(RtfTrace, CallsAndResult) {
  const Case& c = GetParam();
  TraceSink sink;
  // Its height 90 and weight 700 must not reach the trace: \f3 takes the face alone and keeps h50
  // w400.
  sink.hotKeys[3] = Font("Hot3", 90, 700);
  // The receiver knows index 7 but not 9, so \cf7 changes the colour while the text after \cf9
  // keeps it.
  sink.table[7] = 0x00123456;
  EXPECT_EQ(sink.ReadRtf(c.rtf), c.result);
  // Failed parses are compared too: {a}}b still delivers its a, while ab\'4g stops before its
  // pending text is sent.
  EXPECT_EQ(sink.trace, c.trace);
}

// The first J0 comes from the closing brace, the second from the end of the input.
const std::vector<std::string> kHelloTail = {"text Hello", "J0", "J0"};

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfTrace,
    ::testing::Values(
        Case{"PlainGroup", "{Hello}", 0, With(With({"J0"}, kOwnStyle), kHelloTail)},
        Case{"ExtraGroupEnd", "{a}}b", 1, With(With({"J0"}, kOwnStyle), {"text a", "J0", "J0"})},
        Case{"OpenGroup", "{{a}", 3, With(With({"J0", "J0"}, kOwnStyle), {"text a", "J0", "J0"})},
        Case{"BadHexDigit", "ab\\'4g", 4, {}},
        Case{"TrailingBackslash", "ab\\", 7, {}},
        Case{"MinusThenEnd", "\\fs-", 7, {}},
        Case{"HexByte", "\\'41\\'e9", 0, With(kOwnStyle, {"text A<00E9>", "J0"})},
        Case{"BinaryDataIsText", "a\\bin3 {}\\b", 0, With(kOwnStyle, {"text a", "text {}\\b", "J0"})},
        Case{"NulFromHexIsDropped", "a\\'00b", 0, With(kOwnStyle, {"text ab", "J0"})},
        Case{"UnicodeWithFallback", "\\uc1\\u1488?x", 0, With(kOwnStyle, {"text <05D0>", "text x", "J0"})},
        Case{"UnicodeWithoutFallback", "\\u1488?", 0, With(kOwnStyle, {"text <05D0>", "text ?", "J0"})},
        Case{"UnicodeNegative", "\\uc0\\u-4064", 0, With(kOwnStyle, {"text <F020>", "J0"})},
        Case{"FallbackCountsBraces", "\\uc2\\u1488{}y", 0, With(kOwnStyle, {"text <05D0>", "text y", "J0"})},
        Case{"BoldItalicUnderline", "\\b\\i\\ul x\\b0\\ulnone y", 0,
             {"font Times h50 w700 i1 u1 paf0 cs0", "colour0 FF00FF00", "colour1 80000000", "text x",
              "font Times h50 w400 i1 u0 paf0 cs0", "text y", "J0"}},
        Case{"BoldLevels", "\\b2 a\\b-2 b", 0,
             {"font Times h50 w800 i0 u0 paf0 cs0", "colour0 FF00FF00", "colour1 80000000", "text a",
              "font Times h50 w200 i0 u0 paf0 cs0", "text b", "J0"}},
        Case{"FontTable", "{\\fonttbl{\\f1\\fswiss Arial;}{\\f1 Other;}}\\f1\\b x", 0,
             {"J0", "J0", "J0", "J0", "J0", "J0", "font Arial h50 w700 i0 u0 paf32 cs0", "colour0 FF00FF00",
              "colour1 80000000", "text x", "J0"}},
        Case{"HotKeyFont", "\\f3 x", 0,
             {"hotkey 3", "font Hot3 h50 w400 i0 u0 paf0 cs0", "colour0 FF00FF00", "colour1 80000000", "text x",
              "J0"}},
        Case{"ColourTable", "{\\colortbl;\\red255\\green0\\blue0;}\\cf1 r\\cf7 s\\cf9 t", 0,
             {"J0", "J0", "font Times h50 w400 i0 u0 paf0 cs0", "colour0 FF0000FF", "colour1 80000000", "text r",
              "getcolor 0,7", "colour0 00123456", "text s", "getcolor 0,9", "text t", "J0"}},
        Case{"ParagraphAndJustify", "\\qc a\\par b", 0,
             With(kOwnStyle, {"text a", "J2", "text \rb", "J2"})},
        Case{"ControlSymbols", "\\{\\}\\\\\\tab\\ldblquote", 0, With(kOwnStyle, {"text {", "text }", "text \\", "text \t", "text \"", "J0"})},
        Case{"PauseDeferred", "\\pause", 0, {"timed 0,0,3,2147483647", "J0"}},
        Case{"NowPauseImmediate", "\\now\\pause5", 0, {"do -1,0,3,5", "J0"}},
        Case{"ResumeImmediate", "\\ton\\resume\\end", 0, {"do -1,0,3,0", "timed 4,0,3,-1", "J0"}},
        Case{"TriggeredEvent", "\\ton\\offset12\\event3", 0, {"timed 4,12,1,3", "J0"}},
        Case{"ImmediateKinds", "\\t2\\flush\\clear\\x5\\y-6\\loop", 0,
             {"do -1,0,6,2", "do -1,0,7,0", "do -1,0,7,1", "do -1,0,8,5", "do -1,0,9,-6", "do -1,0,10,1", "J0"}},
        Case{"TransitionNow", "\\now{\\trans Wipe Left;}", 0, {"J0", "do -1,0,2,'Wipe Left'", "J0", "J0"}},
        Case{"TransitionTimed", "\\mat\\trans Fade;x", 0, With({"timed 11,0,2,'Fade'"}, With(kOwnStyle, {"text x", "J0"}))},
        Case{"Movie", "\\mov clip.avi;", 0, {"media 'clip.avi' inv0 kind2", "J0"}},
        Case{"ImageAndFlip", "\\img a.png;\\flip b.flp;", 0, {"media 'a.png' inv0 kind0", "media 'b.flp' inv0 kind1", "J0"}},
        Case{"InvertAlphaAlone", "\\inva1", 0, {"media '' inv1 kind0", "J0"}},
        Case{"StarUnknownSkips", "{\\*\\mything hidden}shown", 0,
             {"J0", "J0", "font Times h50 w400 i0 u0 paf0 cs0", "colour0 FF00FF00", "colour1 80000000", "text shown",
              "J0"}},
        Case{"UnknownIgnored", "{\\mything kept}", 0, With(With({"J0"}, kOwnStyle), {"text kept", "J0", "J0"})},
        Case{"SkippedDestination", "{\\info{\\title T}\\bin3 }}}}x", 0,
             {"J0", "J0", "J0", "J0", "font Times h50 w400 i0 u0 paf0 cs0", "colour0 FF00FF00",
              "colour1 80000000", "text x", "J0"}},
        Case{"NamedFontFromDatabase", "\\fname Style A;x", 0,
             {"named Style A", "font Style A h50 w400 i0 u0 paf0 cs0", "colour0 FF00FF00", "colour1 80000000",
              "text x", "J0"}},
        Case{"OverlongKeywordIgnored", "\\abcdefghijklmnopqrstuvwxyzabcdefg x", 0, With(kOwnStyle, {"text x", "J0"})},
        Case{"HugeParameterClamps", "\\fs99999999999999999999999 x", 0,
             {"font Times h2147483647 w400 i0 u0 paf0 cs0", "colour0 FF00FF00", "colour1 80000000", "text x",
              "J0"}},
        Case{"HugeNegativeParameterClamps", "\\fs-99999999999 x", 0,
             {"font Times h-2147483648 w400 i0 u0 paf0 cs0", "colour0 FF00FF00", "colour1 80000000", "text x",
              "J0"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(RtfParser, HotKeyAboveTenAndNamedFontKeepsWholeStyle) {
  TraceSink sink;
  sink.hotKeys[13] = Font("Shift3", 70);
  sink.named["Big"] = Font("BigFace", 120, 700);
  EXPECT_EQ(sink.ReadRtf("\\f13 a\\fname Big;b"), 0);
  // \f13 replaces the face alone, so height 50 stays instead of 70, while the named font brings
  // its own height 120 and weight 700 and has both colours sent again.
  const std::vector<std::string> want = {"hotkey 13", "font Shift3 h50 w400 i0 u0 paf0 cs0", "colour0 FF00FF00",
                                         "colour1 80000000", "text a", "named Big",
                                         "font BigFace h120 w700 i0 u0 paf0 cs0", "colour0 FF00FF00",
                                         "colour1 80000000", "text b", "J0"};
  EXPECT_EQ(sink.trace, want);
}

TEST(RtfParser, FontByNameMatchesTableEntryAndFallsBackToFaceName) {
  TraceSink sink;
  // Serif is found in the font table; Nowhere is unknown there and to the receiver, so it is used
  // as a face name.
  EXPECT_EQ(sink.ReadRtf("{\\fonttbl{\\f2\\froman\\cpg1251 Serif;}}\\b\\fname Serif;\\'c0\\fname Nowhere;z"), 0);
  // The table entry brings its face, family and code page (0xC0 is Cyrillic A), and the bold survives.
  ASSERT_GE(sink.trace.size(), 4u);
  EXPECT_NE(std::find(sink.trace.begin(), sink.trace.end(), "font Serif h50 w700 i0 u0 paf16 cs0"), sink.trace.end());
  EXPECT_NE(std::find(sink.trace.begin(), sink.trace.end(), "text <0410>"), sink.trace.end());
  EXPECT_NE(std::find(sink.trace.begin(), sink.trace.end(), "named Nowhere"), sink.trace.end());
  // An unknown name changes only the face: family 16 from the Serif entry and the bold weight
  // stay.
  EXPECT_NE(std::find(sink.trace.begin(), sink.trace.end(), "font Nowhere h50 w700 i0 u0 paf16 cs0"), sink.trace.end());
}

TEST(RtfParser, LanguageDerivesCodePageAndDirection) {
  TraceSink sink;
  // Hebrew: 0xE0 is alef, and events carry the right-to-left flag; closing the group goes back to 1252.
  EXPECT_EQ(sink.ReadRtf("{\\lang1037\\'e0\\event1}\\'e0\\event2"), 0);
  // After the closing brace, font and colours are sent once more before the next text, even though
  // their values did not change.
  const std::vector<std::string> want = With(With({"J0"}, kOwnStyle),
                                             {"text <05D0>", "timed 0,0,1,1,rtl", "J0", "font Times h50 w400 i0 u0 paf0 cs0",
                                              "colour0 FF00FF00", "colour1 80000000", "text <00E0>",
                                              "timed 0,0,1,2", "J0"});
  EXPECT_EQ(sink.trace, want);
  EXPECT_EQ(sink.kept.size(), 2u);
}

TEST(RtfParser, RefusedTimedEventIsFreedByReader) {
  TraceSink sink;
  sink.acceptEvents = false;
  // A refusal does not stop the parse: the result is 0 and the second event is still offered.
  EXPECT_EQ(sink.ReadRtf("\\event1\\speed3"), 0);
  EXPECT_EQ(sink.trace, (std::vector<std::string>{"timed 0,0,1,1", "timed 0,0,4,3", "J0"}));
  EXPECT_TRUE(sink.kept.empty());
}

TEST(RtfParser, NestingDeeperThanLimitStopsWithStackError) {
  // One brace beyond the limit fails, while exactly kMaxDepth nested groups parse when they are
  // closed again.
  std::string deep(CRtfParser::kMaxDepth + 1, '{');
  TraceSink sink;
  EXPECT_EQ(sink.ReadRtf(deep.c_str()), CRtfParser::rtfStackOverflow);
  std::string ok(CRtfParser::kMaxDepth, '{');
  ok += std::string(CRtfParser::kMaxDepth, '}');
  TraceSink sink2;
  EXPECT_EQ(sink2.ReadRtf(ok.c_str()), 0);
}

TEST(RtfParser, LongNamesAreBoundedNotOverrun) {
  TraceSink sink;
  const std::string longName(600, 'n');
  // Each 600-character name is read up to its semicolon and cut to its own limit: 255 characters
  // for the media name, 31 for the font face and 31 for the transition.
  const std::string rtf = "\\img " + longName + ";{\\fonttbl{\\f1 " + longName + ";}}\\f1 x\\trans " + longName + ";";
  EXPECT_EQ(sink.ReadRtf(rtf.c_str()), 0);
  EXPECT_EQ(sink.trace.front(), "media '" + std::string(255, 'n') + "' inv0 kind0");
  EXPECT_NE(std::find(sink.trace.begin(), sink.trace.end(),
                      "font " + std::string(31, 'n') + " h50 w400 i0 u0 paf0 cs0"),
            sink.trace.end());
  EXPECT_EQ(sink.kept.size(), 1u);
  EXPECT_EQ(sink.kept[0]->value.Str(), std::string(31, 'n'));
}

TEST(RtfParser, NoReceiverReportsNothingButStillChecks) {
  // With no receiver the text goes nowhere, but parsing still runs on to \'zz and finds that z is
  // no hex digit.
  CRtfParser parser(nullptr);
  EXPECT_EQ(parser.Parse("{\\b hi}\\'zz"), CRtfParser::rtfInvalidHex);
}

}  // namespace
