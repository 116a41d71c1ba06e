// The runtime functions by group, with a fixed clock: results with their kinds, the edge results
// scripts rely on, the errors of wrong arguments and the size limits.

#include <gtest/gtest.h>

#include "outside/vbscript/Library.h"
#include "outside/vbscript/ScriptEngine.h"

namespace kesto::vbs {
namespace {

struct LibraryCase {
  const char* expression;
  const char* result;  // TypeName & ":" & value, or "error N"
};

// Wednesday 31 January 2024, 13:45:30.
DATE FixedLibraryClock() {
  // ParseScriptDate fills this variable by reference. A failed parse is reported by the
  // expectation but does not stop the function, which then returns whatever the variable holds.
  DATE now = 0;
  EXPECT_TRUE(ParseScriptDate("2024-01-31 13:45:30", now));
  return now;
}

// Evaluates the expression twice in one statement, for its kind and for its value. With Rnd the
// two evaluations may differ, so the cases compare its results inside the expression and check
// just the Boolean that comes out. The Reset clears script variables between cases but has to
// leave the clock in place.
std::string EvaluateWithLibrary(ScriptEngine& engine, const std::string& expression) {
  engine.Reset();
  const HRESULT hr = engine.ExecuteStatement("r = TypeName(" + expression + ") & \":\" & (" + expression + ")");
  // The failure number must be read here, because the raise below sets a new last error.
  if (FAILED(hr)) return "error " + std::to_string(engine.LastError().number);
  // Hands r to the host as error text: the statement is meant to fail, and its description is the
  // value under test.
  engine.ExecuteStatement("Err.Raise 1, \"t\", r");
  return engine.LastError().description;
}

// Gives each group its own engine, so random state or settings from one test do not reach another.
// EXPECT_EQ lets the remaining cases run after a mismatch, and the expression printed with it
// names the failing case.
void ExpectLibraryCases(std::initializer_list<LibraryCase> cases) {
  ScriptEngine engine;
  // Set once, although the helper resets the engine before each case. The date cases pass because
  // the clock outlives Reset.
  engine.SetClock(&FixedLibraryClock);
  for (const LibraryCase& c : cases) EXPECT_EQ(EvaluateWithLibrary(engine, c.expression), c.result) << c.expression;
}

// Positions count from 1: InStr from 4 in "abcabc" still answers 6, the place in the whole text.
// Replace with a start of 3 drops what lies before it, so "a-b-c" gives "b+c". A Split limit of 2
// leaves the rest unsplit in the last part, "b,c,d". StrComp of "a" and "B" is 1 by character code
// (97 against 66) and -1 as text. Len counts bytes of UTF-8, so the one character ChrW(8364) has
// length 3.
TEST(LibraryTest, TextFunctions) {
  ExpectLibraryCases({
      {"Len(\"abc\")", "Long:3"},
      {"Len(Null)", "Null:"},
      {"Left(\"abc\", 5)", "String:abc"},
      {"Right(\"abc\", 2)", "String:bc"},
      {"Left(\"abc\", -1)", "error 5"},
      {"Mid(\"abcdef\", 3)", "String:cdef"},
      {"Mid(\"abcdef\", 3, 2)", "String:cd"},
      {"Mid(\"abc\", 10)", "String:"},
      {"Mid(\"abc\", 2, 10)", "String:bc"},
      {"Mid(\"abc\", 0)", "error 5"},
      {"InStr(\"abcabc\", \"c\")", "Long:3"},
      {"InStr(4, \"abcabc\", \"c\")", "Long:6"},
      {"InStr(7, \"abcabc\", \"c\")", "Long:0"},
      {"InStr(1, \"ABC\", \"b\", vbTextCompare)", "Long:2"},
      {"InStr(0, \"abc\", \"b\")", "error 5"},
      {"InStrRev(\"abcabc\", \"b\")", "Long:5"},
      {"InStrRev(\"abcabc\", \"b\", 4)", "Long:2"},
      {"InStrRev(\"abc\", \"x\")", "Long:0"},
      {"InStrRev(\"ABC\", \"a\", -1, 1)", "Long:1"},
      {"UCase(\"aBc\") & LCase(\"XyZ\")", "String:ABCxyz"},
      {"\"[\" & Trim(\"  a b  \") & \"|\" & LTrim(\" a \") & \"|\" & RTrim(\" a \") & \"]\"", "String:[a b|a | a]"},
      {"Replace(\"a-b-c\", \"-\", \"+\")", "String:a+b+c"},
      {"Replace(\"a-b-c\", \"-\", \"+\", 1, 1)", "String:a+b-c"},
      {"Replace(\"a-b-c\", \"-\", \"+\", 3)", "String:b+c"},
      {"Replace(\"aXbxc\", \"x\", \"\", 1, -1, vbTextCompare)", "String:abc"},
      {"Join(Split(\"a,b,c\", \",\"), \"|\")", "String:a|b|c"},
      {"UBound(Split(\"a,b,c,d\", \",\", 2))", "Long:1"},
      {"Split(\"a,b,c,d\", \",\", 2)(1)", "String:b,c,d"},
      {"UBound(Split(\"\"))", "Long:-1"},
      {"Join(Split(\"aXbxc\", \"x\", -1, 1), \",\")", "String:a,b,c"},
      {"Join(Filter(Array(\"apple\", \"pear\", \"grape\"), \"ap\"), \",\")", "String:apple,grape"},
      {"Join(Filter(Array(\"apple\", \"pear\"), \"ap\", False), \",\")", "String:pear"},
      {"Len(Space(3)) & String(3, \"xy\") & String(2, 65)", "String:3xxxAA"},
      {"StrComp(\"a\", \"B\")", "Integer:1"},
      {"StrComp(\"a\", \"B\", 1)", "Integer:-1"},
      {"StrComp(\"a\", \"A\", vbTextCompare)", "Integer:0"},
      {"StrReverse(\"abc\")", "String:cba"},
      {"Asc(\"A\") & Chr(66)", "String:65B"},
      {"AscW(ChrW(8364))", "Integer:8364"},
      {"Len(ChrW(8364))", "Long:3"},
      {"Asc(\"\")", "error 5"},
      {"Chr(256)", "error 5"},
  });
}

// Halves round to the even neighbour: CInt(2.5) is 2, CInt(3.5) is 4, Round(0.125, 2) is 0.12.
// Rounding comes before the range check, so 32767.4 still fits an Integer while 32768 overflows.
// Fix cuts toward zero and Int goes down, giving -2 and -3 for -2.5. Round keeps the kind of an
// Integer argument. The x in IsEmpty(x) is not assigned anywhere and so is Empty after the Reset.
TEST(LibraryTest, ConversionsAndTests) {
  ExpectLibraryCases({
      {"CBool(\"true\")", "Boolean:True"},
      {"CByte(255)", "Byte:255"},
      {"CByte(256)", "error 6"},
      {"CInt(2.5) & \",\" & CInt(3.5)", "String:2,4"},
      {"CInt(32767.4)", "Integer:32767"},
      {"CInt(32768)", "error 6"},
      {"CInt(\"x\")", "error 13"},
      {"CLng(\"12\")", "Long:12"},
      {"CSng(1.5)", "Single:1.5"},
      {"CDbl(\"1.5e3\")", "Double:1500"},
      {"CCur(1.23456)", "Currency:1.2346"},
      {"CStr(0.1)", "String:0.1"},
      {"CStr(True)", "String:True"},
      {"CDate(\"2024-01-15\")", "Date:2024-01-15"},
      {"CDate(\"1/15/2024 1:30 PM\")", "Date:2024-01-15 13:30:00"},
      {"CDate(\"15 January 2024\")", "Date:2024-01-15"},
      {"CDate(\"Jan 15, 2024\")", "Date:2024-01-15"},
      {"Hour(CDate(\"13:05\"))", "Integer:13"},
      {"CDate(\"2/30/2024\")", "error 13"},
      {"CDate(\"tomorrow\")", "error 13"},
      {"Hex(255) & \",\" & Hex(-1) & \",\" & Oct(8)", "String:FF,FFFF,10"},
      {"Fix(-2.5) & \",\" & Int(-2.5)", "String:-2,-3"},
      {"Abs(-3) & \",\" & Sgn(-0.5) & \",\" & Sgn(0)", "String:3,-1,0"},
      {"Round(2.5) & \",\" & Round(3.5) & \",\" & Round(-2.5)", "String:2,4,-2"},
      {"Round(1.2345, 2)", "Double:1.23"},
      {"Round(0.125, 2)", "Double:0.12"},
      {"Round(7)", "Integer:7"},
      {"Round(1, -1)", "error 5"},
      {"IsEmpty(x) & IsNull(Null) & IsNumeric(\"1.5\") & IsNumeric(\"a\")", "String:TrueTrueTrueFalse"},
      {"IsArray(Array()) & IsObject(Err) & IsObject(1)", "String:TrueTrueFalse"},
      {"IsDate(\"2024-02-29\") & IsDate(\"2023-02-29\") & IsDate(Now) & IsDate(12)", "String:TrueFalseTrueFalse"},
      {"TypeName(Array(1)) & VarType(\"a\") & VarType(1.5)", "String:Variant()85"},
      {"LBound(Array(1, 2)) & UBound(Array(1, 2))", "String:01"},
      {"UBound(Array())", "Long:-1"},
      {"UBound(1)", "error 13"},
  });
}

// Results that binary fractions cannot hit exactly are rounded before comparing. A negative
// argument to Rnd picks the number from that argument and 0 repeats the last number, so both
// equalities hold whatever was drawn before; plain Rnd can be checked just for its range.
// Exp(1000) lies beyond the largest Double and overflows, whereas Sqr and Log outside their domain
// report a wrong argument.
TEST(LibraryTest, Maths) {
  ExpectLibraryCases({
      {"Sqr(16)", "Double:4"},
      {"Sqr(-1)", "error 5"},
      {"Sin(0) + Cos(0)", "Double:1"},
      {"Round(Tan(Atn(1)), 10)", "Double:1"},
      {"Round(Atn(1) * 4, 5)", "Double:3.14159"},
      {"Exp(0)", "Double:1"},
      {"Log(1)", "Double:0"},
      {"Log(0)", "error 5"},
      {"Exp(1000)", "error 6"},
      {"Rnd(-1) = Rnd(-1)", "Boolean:True"},
      {"Rnd(0) = Rnd(0)", "Boolean:True"},
      {"Rnd() >= 0 And Rnd() < 1", "Boolean:True"},
  });
}

// DateAdd by months, quarters or years falls back to the last day of a shorter month: 31 January
// 2024 plus one month is 29 February. DateDiff counts boundaries crossed, not time elapsed, so
// 10:59 to 11:00 is one hour, and Saturday 27 to Sunday 28 January is one week. DateSerial carries
// parts out of range: month 13 becomes January of the next year, and day 0 is the last day of the
// month before. A time without a date sits on day zero, 1899-12-30.
TEST(LibraryTest, DatesAndTimes) {
  ExpectLibraryCases({
      {"Now", "Date:2024-01-31 13:45:30"},
      {"Date", "Date:2024-01-31"},
      {"Hour(Time) & \":\" & Minute(Time) & \":\" & Second(Time)", "String:13:45:30"},
      {"Year(Now) & \"/\" & Month(Now) & \"/\" & Day(Now)", "String:2024/1/31"},
      {"Weekday(Now)", "Integer:4"},
      {"Weekday(Now, vbMonday)", "Integer:3"},
      {"Year(Null)", "Null:"},
      {"DateAdd(\"m\", 1, Date)", "Date:2024-02-29"},
      {"DateAdd(\"m\", 1, \"2023-01-31\")", "Date:2023-02-28"},
      {"DateAdd(\"yyyy\", 1, \"2024-02-29\")", "Date:2025-02-28"},
      {"DateAdd(\"d\", 1, Now)", "Date:2024-02-01 13:45:30"},
      {"DateAdd(\"h\", 11, Now)", "Date:2024-02-01 00:45:30"},
      {"DateAdd(\"n\", -46, \"2024-01-01 00:15\")", "Date:2023-12-31 23:29:00"},
      {"DateAdd(\"q\", -1, Date)", "Date:2023-10-31"},
      {"DateAdd(\"ww\", 1, Date)", "Date:2024-02-07"},
      {"DateAdd(\"x\", 1, Date)", "error 5"},
      {"DateDiff(\"d\", \"2024-01-31 23:00\", \"2024-02-01 01:00\")", "Long:1"},
      {"DateDiff(\"m\", \"2024-01-31\", \"2024-02-01\")", "Long:1"},
      {"DateDiff(\"yyyy\", \"2023-12-31\", \"2024-01-01\")", "Long:1"},
      {"DateDiff(\"h\", \"2024-01-01 10:59\", \"2024-01-01 11:00\")", "Long:1"},
      {"DateDiff(\"s\", \"2024-01-01\", \"2024-01-01 00:01\")", "Long:60"},
      {"DateDiff(\"d\", \"2024-02-01\", \"2024-01-31\")", "Long:-1"},
      {"DateDiff(\"ww\", \"2024-01-27\", \"2024-01-28\")", "Long:1"},
      {"DatePart(\"y\", \"2024-12-31\")", "Long:366"},
      {"DatePart(\"q\", Date) & DatePart(\"w\", Date) & DatePart(\"n\", Now)", "String:1445"},
      {"DatePart(\"ww\", \"2024-01-06\") & \",\" & DatePart(\"ww\", \"2024-01-07\")", "String:1,2"},
      {"DatePart(\"ww\", \"2021-01-01\", vbMonday, vbFirstFourDays)", "Long:53"},
      {"DateSerial(2024, 13, 1)", "Date:2025-01-01"},
      {"DateSerial(2024, 3, 0)", "Date:2024-02-29"},
      {"DateSerial(24, 1, 1)", "Date:2024-01-01"},
      {"DateSerial(99, 1, 1)", "Date:1999-01-01"},
      {"TimeSerial(13, 70, 0)", "Date:1899-12-30 14:10:00"},
      {"DateValue(\"2024-01-15 10:00\")", "Date:2024-01-15"},
      {"Hour(TimeValue(\"2024-01-15 10:00\"))", "Integer:10"},
      {"MonthName(2) & MonthName(2, True)", "String:FebruaryFeb"},
      {"WeekdayName(1) & WeekdayName(1, True, vbMonday)", "String:SundayMon"},
      {"MonthName(13)", "error 5"},
      {"FormatDateTime(Now)", "String:2024-01-31 13:45:30"},
      {"FormatDateTime(Now, vbLongDate)", "String:Wednesday, January 31, 2024"},
      {"FormatDateTime(Now, vbShortDate)", "String:2024-01-31"},
      {"FormatDateTime(Now, vbLongTime)", "String:13:45:30"},
      {"FormatDateTime(Now, vbShortTime)", "String:13:45"},
      {"CDate(FormatDateTime(Now, vbLongDate)) = Date", "Boolean:True"},
      {"Timer >= 0", "Boolean:True"},
  });
}

// After the value come digits, leading zero, parentheses and grouping; a skipped argument keeps
// its default, and grouping is off by default. The sign is decided after rounding, so -0.001 at
// two digits is "0.00" without a minus. Without the leading zero, -0.5 is "-.50". FormatPercent
// multiplies by 100 first: 0.256 gives 25.60%.
TEST(LibraryTest, NumberFormats) {
  ExpectLibraryCases({
      {"FormatNumber(1234.5678)", "String:1234.57"},
      {"FormatNumber(1234.5678, 1, , , True)", "String:1,234.6"},
      {"FormatNumber(-0.5, 2, False)", "String:-.50"},
      {"FormatNumber(-3, 0, , True)", "String:(3)"},
      {"FormatNumber(1234567, 0, , , -1)", "String:1,234,567"},
      {"FormatNumber(-0.001, 2)", "String:0.00"},
      {"FormatNumber(\"x\")", "error 13"},
      {"FormatPercent(0.256)", "String:25.60%"},
      {"FormatPercent(0.5, 0)", "String:50%"},
      {"FormatCurrency(-12.5)", "String:-$12.50"},
      {"FormatCurrency(1000, 2, , True, True)", "String:$1,000.00"},
      {"CStr(1.5) & \" \" & CStr(1E+20) & \" \" & CStr(-0.25)", "String:1.5 1E+20 -0.25"},
  });
}

// The size that counts is that of the result: ten million letters each replaced by ten make
// 100,000,000 characters, which is refused with error 7, while 1000 letters doubled to 2000 pass.
// The IsDate case checks that a very long text is answered with False instead of an error.
TEST(LibraryTest, OversizedResultsAreOutOfMemory) {
  ExpectLibraryCases({
      {"Len(Space(100000000))", "error 7"},
      {"Len(String(100000000, \"x\"))", "error 7"},
      {"Len(Replace(String(10000000, \"a\"), \"a\", \"bbbbbbbbbb\"))", "error 7"},
      {"Len(Replace(String(1000, \"a\"), \"a\", \"bb\"))", "Long:2000"},
      {"IsDate(String(1000000, \"a\"))", "Boolean:False"},
  });
}

TEST(LibraryTest, ErrRaiseAndResumeNext) {
  // One engine is used throughout without a Reset, so each check of LastError must follow directly
  // after the statement it belongs to.
  ScriptEngine engine;
  // Without a handler the raised error ends the statement with its number, text and source.
  EXPECT_EQ(engine.ExecuteStatement("Err.Raise vbObjectError + 5, \"Mine\", \"It broke\""),
            ScriptEngine::ResultOf(int32_t(0x80040005)));
  // The text and source given to Err.Raise reach the host unchanged, which is also what lets the
  // evaluation helper above read values back.
  EXPECT_EQ(engine.LastError().description, "It broke");
  EXPECT_EQ(engine.LastError().source, "Mine");
  // A standard number takes its standard text.
  EXPECT_EQ(engine.ExecuteStatement("Err.Raise 11"), ScriptEngine::ResultOf(11));
  // Raised by number alone, so the description comes from the engine's own text for error 11.
  EXPECT_EQ(engine.LastError().description, "Division by zero");

  // With On Error Resume Next the script reads Err and goes on; Clear empties it.
  ASSERT_EQ(engine.AddCode("Dim seen\r\n"
                           "On Error Resume Next\r\n"
                           "Err.Raise 1000, \"Here\", \"first\"\r\n"
                           "seen = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description\r\n"
                           "x = 1 / 0\r\n"
                           "seen = seen & \"|\" & Err.Number\r\n"
                           "Err.Clear\r\n"
                           "seen = seen & \"|\" & Err.Number & \"|\" & Err.Description\r\n"),
            S_OK);
  // The variable seen was made by the top-level code of AddCode and is read from a later
  // statement, so it has to outlive that call. The raise must also fail here, which shows that On
  // Error Resume Next ended with the code that set it.
  ASSERT_NE(engine.ExecuteStatement("Err.Raise 1, \"t\", seen"), S_OK);
  // The parts in order: 1000, Here and first from the raise, 11 from 1 / 0, then 0 and an empty
  // description after Err.Clear. That empty part is why the text ends in a bar.
  EXPECT_EQ(engine.LastError().description, "1000|Here|first|11|0|");
}

TEST(LibraryTest, InputBoxAnswerIsBounded) {
  ScriptEngine engine;
  // The first callback, for message boxes, is left unset; the second answers InputBox. It returns
  // twice the permitted length, so that the engine has to cut the answer before the script sees
  // it.
  engine.SetUiCallbacks({{}, [](const std::string&, const std::string&, const std::string&) {
                           return std::string(kMaxInputText * 2, 'x');
                         }});
  // Stores just the length in n; the next statement reads it back as error text, and it must equal
  // kMaxInputText exactly.
  ASSERT_EQ(engine.ExecuteStatement("n = Len(InputBox(\"Name?\"))"), S_OK);
  ASSERT_NE(engine.ExecuteStatement("Err.Raise 1, \"t\", CStr(n)"), S_OK);
  EXPECT_EQ(engine.LastError().description, std::to_string(kMaxInputText));
  // The callback is still installed, yet the statement must now end with error 70: the switch
  // takes precedence over a host that could answer.
  engine.SetAllowUI(false);
  EXPECT_EQ(engine.ExecuteStatement("InputBox \"x\""), ScriptEngine::ResultOf(70));
}

}  // namespace
}  // namespace kesto::vbs
