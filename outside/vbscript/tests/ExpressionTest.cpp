// Expressions and their results: coercions, comparisons, integer division, overflow and division errors.

#include <gtest/gtest.h>

#include "outside/vbscript/ScriptEngine.h"

namespace kesto::vbs {
namespace {

struct Case {
  const char* expression;
  const char* result;  // TypeName & ":" & value, or "error N"
};

// Runs the expression as script and returns its kind and value as one text. The expression is
// pasted in twice, once inside TypeName and once for the value, so it is evaluated twice per case.
// Joining with & turns Null into empty text, which is why Null + 1 reads as "Null:". The Reset
// first drops the r of the previous case.
std::string Evaluate(ScriptEngine& engine, const std::string& expression) {
  engine.Reset();
  const HRESULT hr = engine.ExecuteStatement("r = TypeName(" + expression + ") & \":\" & (" + expression + ")");
  // The number is taken before another statement can replace the last error: 1 / 0 comes back as
  // "error 11".
  if (FAILED(hr)) return "error " + std::to_string(engine.LastError().number);
  // Read r back through a second statement that fails with r as its error text.
  engine.ExecuteStatement("Err.Raise 1, \"t\", r");
  // The raise fails on purpose and its result is ignored; r holds at least the kind and a colon,
  // so the description is not empty here.
  return engine.LastError().description;
}

TEST(ExpressionTest, ValuesFollowTheLanguageRules) {
  const Case cases[] = {
      {"1 + 2", "Integer:3"},
      {"32767 + 1", "Long:32768"},
      {"2147483647 + 1", "Double:2147483648"},
      {"\"1\" + 2", "Double:3"},
      {"\"a\" + \"b\"", "String:ab"},
      {"1 & 2", "String:12"},
      {"True + True", "Integer:-2"},
      {"7 \\ 2", "Integer:3"},
      {"-7 \\ 2", "Integer:-3"},
      {"7.5 \\ 2", "Long:4"},
      {"7 Mod 3", "Integer:1"},
      {"7 / 2", "Double:3.5"},
      {"2 ^ 10", "Double:1024"},
      {"-2 ^ 2", "Double:-4"},
      {"&HFF", "Integer:255"},
      {"&HFFFF", "Integer:-1"},
      {"&HA001F104", "Long:-1610485500"},
      {"&O17", "Integer:15"},
      {"1.5e3", "Double:1500"},
      {"1 = 1", "Boolean:True"},
      {"\"abc\" < \"abd\"", "Boolean:True"},
      {"\"10\" = 10", "Boolean:True"},
      {"Empty = 0", "Boolean:True"},
      {"Empty = \"\"", "Boolean:True"},
      {"Not 0", "Integer:-1"},
      {"Not True", "Boolean:False"},
      {"5 And 3", "Integer:1"},
      {"5 Or 3", "Integer:7"},
      {"5 Xor 3", "Integer:6"},
      {"True Eqv False", "Boolean:False"},
      {"False Imp False", "Boolean:True"},
      {"Null + 1", "Null:"},
      {"Null & \"x\"", "String:x"},
      {"IsNull(Null = 1)", "Boolean:True"},
      {"CInt(2.5)", "Integer:2"},
      {"CInt(3.5)", "Integer:4"},
      {"CLng(\"12\")", "Long:12"},
      {"Len(\"hello\")", "Long:5"},
      {"Mid(\"hello\", 2, 3)", "String:ell"},
      {"UCase(\"ab\") & LCase(\"CD\")", "String:ABcd"},
      {"InStr(\"hello\", \"l\")", "Long:3"},
      {"Replace(\"a-b-c\", \"-\", \"+\")", "String:a+b+c"},
      {"UBound(Split(\"a,b,c\", \",\"))", "Long:2"},
      {"Join(Array(1, 2, 3), \"/\")", "String:1/2/3"},
      {"Hex(255)", "String:FF"},
      {"1 / 0", "error 11"},
      {"0 / 0", "error 6"},
      {"5 \\ 0", "error 11"},
      {"5 Mod 0", "error 11"},
      {"CInt(40000)", "error 6"},
      {"\"abc\" + 1", "error 13"},
      {"CLng(\"x\")", "error 13"},
      {"Mid(\"abc\", 0)", "error 5"},
  };
  ScriptEngine engine;
  // One engine serves the whole table, and a wrong result does not stop the cases after it.
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(engine, c.expression), c.result) << c.expression;
  }
}

}  // namespace
}  // namespace kesto::vbs
