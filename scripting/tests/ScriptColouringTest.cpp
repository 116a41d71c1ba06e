// Script colouring: tokens and their styles, re-casing of keywords and constants, comments by
// character and by word, strings cut at the line end, numbers, and the lines each change colours again.

#include "scripting/ScriptColouring.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// Each token as its style letter and text: k keyword, c constant, m comment, s string, n number,
// o other text.
std::string Styled(ScriptColouring& colouring, std::u16string& text) {
  std::string out;
  for (const ScriptToken& token : colouring.Colour(text, 0, text.size())) {
    const char* letters = "mnskco";
    out += letters[int(token.style)];
    out += '[';
    for (size_t i = token.start; i < token.start + token.length; ++i) out += char(text[i]);
    out += ']';
  }
  return out;
}

TEST(ScriptColouringTest, TokensAndRecasing) {
  struct ColouringCase {
    const char16_t* text;
    const char* recased;
    const char* tokens;
  };
  const ColouringCase cases[] = {
      {u"dim x", "Dim x", "k[Dim]o[ x]"},
      {u"IF a then", "If a Then", "k[If]o[ a ]k[Then]"},
      {u"x = VBCRLF & true", "x = vbCrLf & True", "o[x = ]c[vbCrLf]o[ & ]c[True]"},
      {u"rem all of this", "Rem all of this", "m[Rem all of this]"},
      {u"x = 1 REM note\r\ny", "x = 1 Rem note\r\ny", "o[x = ]n[1]o[ ]m[Rem note]o[\r\ny]"},
      {u"x = 1 ' note\r\ny = 2", "x = 1 ' note\r\ny = 2", "o[x = ]n[1]o[ ]m[' note]o[\r\ny = ]n[2]"},
      {u"remark = 1", "remark = 1", "o[remark = ]n[1]"},
      {u"s = \"open\r\nx", "s = \"open\r\nx", "o[s = ]s[\"open]o[\r\nx]"},
      {u"s = \"a\" & \"b\"", "s = \"a\" & \"b\"", "o[s = ]s[\"a\"]o[ & ]s[\"b\"]"},
      {u"s = \"it's\"", "s = \"it's\"", "o[s = ]s[\"it's\"]"},
      {u"x = 1.5e3 + 2e + 3.", "x = 1.5e3 + 2e + 3.", "o[x = ]n[1.5e3]o[ + ]n[2]o[e + ]n[3.]"},
      {u"x2 = _a1", "x2 = _a1", "o[x2 = _a1]"},
  };
  ScriptColouring colouring;
  colouring.SetUpForVBScript();
  for (const ColouringCase& c : cases) {
    std::u16string text = c.text;
    const std::string tokens = Styled(colouring, text);
    EXPECT_EQ(std::string(text.begin(), text.end()), c.recased);
    EXPECT_EQ(tokens, c.tokens) << c.recased;
  }
}

TEST(ScriptColouringTest, SettingsChangeWhatIsRecognised) {
  ScriptColouring colouring;
  colouring.SetUpForVBScript();
  colouring.SetAutoCase(false);
  std::u16string text = u"dim x";
  EXPECT_EQ(Styled(colouring, text), "k[dim]o[ x]");
  EXPECT_EQ(text, u"dim x");

  colouring.SetCaseSensitive(true);
  EXPECT_EQ(Styled(colouring, text), "o[dim x]");
  text = u"Dim x";
  EXPECT_EQ(Styled(colouring, text), "k[Dim]o[ x]");

  colouring.SetCommentStart(u'/', u'/');
  text = u"a / b // c";
  EXPECT_EQ(Styled(colouring, text), "o[a / b ]m[// c]");

  colouring.SetKeywords("  alpha   beta ");
  EXPECT_EQ(colouring.Keywords(), " alpha beta ");
}

TEST(ScriptColouringTest, StylesHaveTheirColours) {
  EXPECT_EQ(ScriptColouring::Format(ScriptStyle::Comment).colour, 0x008000u);
  EXPECT_EQ(ScriptColouring::Format(ScriptStyle::Number).colour, 0xFF00FFu);
  EXPECT_EQ(ScriptColouring::Format(ScriptStyle::String).colour, 0xFF00FFu);
  EXPECT_EQ(ScriptColouring::Format(ScriptStyle::Keyword).colour, 0xFF0000u);
  EXPECT_TRUE(ScriptColouring::Format(ScriptStyle::Constant).bold);
  EXPECT_FALSE(ScriptColouring::Format(ScriptStyle::Other).bold);
}

TEST(ScriptColouringTest, ChangesColourTheLinesTheyTouch) {
  ScriptColouring colouring;
  colouring.SetUpForVBScript();
  // Lines start at 0, 6 and 12; each is five characters and a CR LF ends the first two.
  const std::u16string before = u"aaaaa\nbbbbb\nccccc";

  // A paste over a selection from the first line to the second: every line the paste reached.
  colouring.BeforeChange(ScriptChange::Paste, 2, 8);
  const std::u16string pasted = u"aaX\nY\nZbbb\nccccc";
  EXPECT_EQ(colouring.AfterChange(pasted, 9, 9), (std::vector<ScriptRange>{{0, 10}}));
  EXPECT_EQ(colouring.Pending(), ScriptChange::None);

  // Typing one character: its line only.
  colouring.BeforeChange(ScriptChange::Typing, 7, 7);
  EXPECT_EQ(colouring.AfterChange(before, 8, 8), (std::vector<ScriptRange>{{6, 11}}));

  // Delete and backspace: the lines of the selection after the change.
  colouring.BeforeChange(ScriptChange::Backspace, 13, 13);
  EXPECT_EQ(colouring.AfterChange(before, 12, 12), (std::vector<ScriptRange>{{12, 17}}));
  colouring.BeforeChange(ScriptChange::Delete, 3, 3);
  EXPECT_EQ(colouring.AfterChange(before, 3, 3), (std::vector<ScriptRange>{{0, 5}}));

  // A cut and the paste right after it: the current lines, then from where the cut was.
  colouring.BeforeChange(ScriptChange::Cut, 1, 7);
  EXPECT_EQ(colouring.AfterChange(before, 1, 1), (std::vector<ScriptRange>{{0, 5}}));
  colouring.BeforeChange(ScriptChange::Paste, 14, 14);
  EXPECT_EQ(colouring.Pending(), ScriptChange::PasteAfterCut);
  EXPECT_EQ(colouring.AfterChange(before, 16, 16), (std::vector<ScriptRange>{{12, 17}, {0, 17}}));

  // Anything else colours the whole text; nothing pending colours nothing.
  colouring.BeforeChange(ScriptChange::Other, 0, 0);
  EXPECT_EQ(colouring.AfterChange(before, 0, 0), (std::vector<ScriptRange>{{0, 17}}));
  EXPECT_TRUE(colouring.AfterChange(before, 0, 0).empty());

  EXPECT_TRUE(ScriptColouring::TabInsertsCharacter(false));
  EXPECT_FALSE(ScriptColouring::TabInsertsCharacter(true));
}

}  // namespace
}  // namespace kesto
