// The host interface: procedures, reset, error numbers and lines, aborts, the refused object creation,
// message boxes, and source that is no script at all.

#include <gtest/gtest.h>

#include <random>

#include "outside/vbscript/ScriptEngine.h"
#include "outside/vbscript/tests/RecordingObject.h"

namespace kesto::vbs {
namespace {

// A fresh engine with the recording tree as "Kesto" and without the generated constants. The local
// root pointer is released when the constructor ends, so the engine must hold its own reference.
// Tests compare the complete log, which starts empty.
struct Engine {
  Engine() : log(std::make_shared<testing::CallLog>()) {
    DispatchPtr root = DispatchPtr::Attach(testing::RecordingObject::Create("Kesto", log));
    engine.AddObject("Kesto", root.Get(), true);
  }
  std::shared_ptr<testing::CallLog> log;
  ScriptEngine engine;
};

TEST(ScriptEngineTest, ProceduresListWhatAddCodeDefined) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode("Sub Go\r\nEnd Sub\r\nFunction Sum(a, ByVal b)\r\nSum = a + b\r\nEnd Function\r\n"
                             "Private Sub Helper(x)\r\nEnd Sub\r\n"),
            S_OK);
  // The list keeps the order of the source and includes the Private procedure; ByRef and ByVal
  // parameters both count, so Sum has two.
  const auto procedures = e.engine.Procedures();
  ASSERT_EQ(procedures.size(), 3u);
  EXPECT_EQ(procedures[0].name, "Go");
  EXPECT_EQ(procedures[0].argumentCount, 0);
  EXPECT_FALSE(procedures[0].hasReturnValue);
  EXPECT_EQ(procedures[1].name, "Sum");
  EXPECT_EQ(procedures[1].argumentCount, 2);
  EXPECT_TRUE(procedures[1].hasReturnValue);
  EXPECT_EQ(procedures[2].argumentCount, 1);
}

TEST(ScriptEngineTest, TopLevelCodeRunsAndDefinitionsStay) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode("Dim total\r\ntotal = 40\r\nSub Add(n)\r\ntotal = total + n\r\nEnd Sub\r\n"), S_OK);
  // AddCode already ran the top-level lines, so total is 40 here and Add 2 makes it 42. The single
  // log line shows that neither the variable nor the Sub was lost between the two calls.
  ASSERT_EQ(e.engine.ExecuteStatement("Add 2 : Kesto.Status total"), S_OK);
  EXPECT_EQ(*e.log, testing::CallLog{"call Kesto.Status(42)"});
}

TEST(ScriptEngineTest, ResetDropsCodeGlobalsAndObjects) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode("Public kept\r\nkept = 5\r\nSub Go\r\nEnd Sub\r\n"), S_OK);
  e.engine.Reset();
  EXPECT_TRUE(e.engine.Procedures().empty());
  // After the reset Go is an unknown name, and calling it gives the same error 13 as a procedure
  // that was not defined.
  EXPECT_EQ(e.engine.ExecuteStatement("Go"), ScriptEngine::ResultOf(13));
  // Reading a dropped global is no error by itself; it is just Empty. The statement therefore
  // raises 1000 when kept is empty, and that number proves the old 5 is gone.
  EXPECT_EQ(e.engine.ExecuteStatement("If IsEmpty(kept) Then Err.Raise 1000"), ScriptEngine::ResultOf(1000));
  // Without its object the name is an ordinary empty variable, so using a member on it reports
  // that an object is required.
  EXPECT_EQ(e.engine.ExecuteStatement("Kesto.Status 1"), ScriptEngine::ResultOf(424));
}

TEST(ScriptEngineTest, ErrorsCarryTheirNumberAndLine) {
  struct Case {
    const char* code;
    const char* statement;
    int32_t number;
    int line;
  };
  const Case cases[] = {
      {"Sub Go\r\n  x = 1\r\n  y = x / 0\r\nEnd Sub\r\n", "Go", 11, 3},
      {"Sub Go\nKesto.Fail\nEnd Sub\n", "Go", int32_t(0xA001F200), 2},
      {"", "NoSuchMacro", 13, 1},
      {"", "x = 1\r\nKesto.NoSuchMember", 438, 2},
      {"", "Set o = CreateObject(\"WScript.Shell\")", 429, 1},
      {"", "GetObject \"winmgmts:\"", 429, 1},
      {"Function Down(n)\r\nDown = Down(n + 1)\r\nEnd Function\r\n", "Down 0", 28, 2},
      {"Option Explicit\r\n", "y = 2", 500, 1},
      {"", "Const c = 1 : c = 2", 501, 1},
      {"", "Dim a(2)\r\na(3) = 1", 9, 2},
      {"", "Set s = 1", 424, 1},
      {"", "s = String(65536, \"a\")\r\nFor i = 1 To 11 : s = s & s : Next", 7, 2},
      {"", "s = String(65536, \"a\")\r\nDo : s = s + s : Loop", 7, 2},
  };
  for (const Case& c : cases) {
    // A new engine per case, so that Option Explicit, constants and procedures from one case do
    // not affect the next.
    Engine e;
    // Cases without code pass an empty text, which must be accepted as well.
    ASSERT_EQ(e.engine.AddCode(c.code), S_OK) << c.code;
    // The number is checked twice: as the HRESULT returned and, below, as the script number in
    // LastError.
    EXPECT_EQ(e.engine.ExecuteStatement(c.statement), ScriptEngine::ResultOf(c.number)) << c.statement;
    EXPECT_EQ(e.engine.LastError().number, c.number) << c.statement;
    EXPECT_EQ(e.engine.LastError().line, c.line) << c.statement;
  }
}

TEST(ScriptEngineTest, AMemberErrorComparesEqualToTheGeneratedConstant) {
  Engine e;
  // The literal has its top bit set and so reads as the negative Long -1610485248. Err.Number must
  // carry the same signed value, or the comparison in the script would fail.
  ASSERT_EQ(e.engine.AddCode("Public Const ekstErrInvalidItem = &HA001F200\r\n"), S_OK);
  ASSERT_EQ(e.engine.ExecuteStatement("On Error Resume Next\r\nKesto.Fail\r\n"
                                      "If Err.Number = ekstErrInvalidItem Then Kesto.Status Err.Description"),
            S_OK);
  // The line is there only if the comparison held, and it also shows the member's own description
  // arriving in Err.
  EXPECT_EQ(*e.log, testing::CallLog{"call Kesto.Status(\"Invalid Item\")"});
  // Without a handler the same code leaves the engine unchanged as the HRESULT.
  EXPECT_EQ(e.engine.ExecuteStatement("Kesto.Fail"), HRESULT(0xA001F200));
  EXPECT_EQ(e.engine.LastError().description, "Invalid Item");
}

TEST(ScriptEngineTest, SyntaxErrorsCarryTheirLineAndAddNothing) {
  Engine e;
  const HRESULT hr = e.engine.AddCode("Sub Good\r\nEnd Sub\r\nSub Bad\r\n  If x Then\r\nEnd Sub\r\n");
  EXPECT_EQ(hr, ScriptEngine::ResultOf(e.engine.LastError().number));
  EXPECT_GT(e.engine.LastError().number, 1000);
  EXPECT_EQ(e.engine.LastError().line, 5);
  // Good is complete and stands before the error, yet it is not defined either: a text is added as
  // a whole or not at all.
  EXPECT_TRUE(e.engine.Procedures().empty());
  EXPECT_NE(e.engine.ExecuteStatement("x = \"open"), S_OK);
  // The unclosed text is in a new statement, so its line counts from 1 again.
  EXPECT_EQ(e.engine.LastError().line, 1);
}

TEST(ScriptEngineTest, AnAbortRequestEndsAnEndlessLoopAtOnce) {
  Engine e;
  int asked = 0;
  // The check answers yes from its 1001st call on; the count is captured by reference so the test
  // can read and restart it.
  e.engine.SetAbortCheck([&] { return ++asked > 1000; });
  // On Error Resume Next must not swallow the abort, or the loop would go on for good.
  EXPECT_EQ(e.engine.ExecuteStatement("On Error Resume Next\r\nDo : Loop"), HRESULT(0xA001F104));
  EXPECT_EQ(e.engine.LastError().description, "Macros Exiting");
  // After the first yes at 1001 the engine may ask at most once more.
  EXPECT_LE(asked, 1002);
  for (const char* loop : {"While True : Wend", "For i = 1 To 2 Step 0 : Next"}) {
    // Restarted so that each loop really runs for a while before the abort; otherwise the first
    // check would already say yes.
    asked = 0;
    EXPECT_EQ(e.engine.ExecuteStatement(loop), HRESULT(0xA001F104)) << loop;
  }
}

TEST(ScriptEngineTest, MessageBoxesGoToTheHostOrAreRefused) {
  Engine e;
  std::string shown;
  // The host gets prompt, buttons and title already evaluated; vbYesNo arrives as 4. The returned
  // 6 is vbYes, so the script's comparison holds and Status is logged.
  e.engine.SetUiCallbacks({[&](const std::string& prompt, int buttons, const std::string& title) {
                             shown = prompt + "|" + std::to_string(buttons) + "|" + title;
                             return 6;
                           },
                           {}});
  ASSERT_EQ(e.engine.ExecuteStatement("If MsgBox(\"Go on?\", vbYesNo, \"Macro\") = vbYes Then Kesto.Status 1"), S_OK);
  EXPECT_EQ(shown, "Go on?|4|Macro");
  EXPECT_EQ(*e.log, testing::CallLog{"call Kesto.Status(1)"});
  // The callback stays installed, but the box must now be refused with error 70.
  e.engine.SetAllowUI(false);
  EXPECT_EQ(e.engine.ExecuteStatement("MsgBox \"x\""), ScriptEngine::ResultOf(70));
}

TEST(ScriptEngineTest, RandomSourceNeverCrashes) {
  Engine e;
  // The fixed seed makes each run produce the same sources, so a crash can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "abcdeIfThenEndSubFor=()\"#&H.,:_ \r\n'12345+-*/\\^<>";
  for (int round = 0; round < 400; ++round) {
    std::string source;
    const int length = int(random() % 200);
    for (int i = 0; i < length; ++i) {
      // About two characters in three come from script fragments, so some sources get past the
      // first token; the others are arbitrary bytes, including zero and values above 127.
      source += random() % 3 ? alphabet[random() % alphabet.size()] : char(random() % 256);
    }
    // The results are ignored, since a source may or may not be valid; surviving is the test. The
    // engine is shared, so whatever one round defines is still there for the next.
    e.engine.AddCode(source);
    e.engine.ExecuteStatement(source);
  }
  // Deep nesting must be refused with an error, as a parser that recurses once per parenthesis
  // would otherwise run out of stack.
  EXPECT_NE(e.engine.ExecuteStatement(std::string(5000, '(') + "1" + std::string(5000, ')')), S_OK);
  std::string chain = "x = 1";
  // No parentheses here, but 20,000 additions in a row can form an equally deep tree, so a long
  // chain needs its limit too.
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  EXPECT_NE(e.engine.ExecuteStatement(chain), S_OK);
}

// A name is looked up once and then read through its slot: whatever changes what it stands for (a
// local defined later in the same frame, another frame of the same code, another instance, a reset)
// must make it look again.
TEST(ScriptEngineTest, NamesFollowWhatTheyStandForAsScopesChange) {
  struct Case {
    const char* name;
    const char* code;
    const char* status;  // what Kesto.Status r reports
  };
  // In the first case pass one reads the global 1, then Execute defines a local x of 5 that passes
  // two and three read: "155". With x + F the left 1 is fetched before F sets x to 10, so the sum
  // is 2 and not 11. The counter set to 7 during pass 2 steps on to 8, 9 and 10, giving "128910".
  // In the last case y is empty on pass one and 7 afterwards.
  const Case cases[] = {
      {"a local defined in the loop hides the global from then on",
       "Dim x, r\r\nx = 1\r\nSub S\r\nDim i\r\nFor i = 1 To 3\r\nr = r & x\r\n"
       "If i = 1 Then Execute \"Dim x : x = 5\"\r\nNext\r\nEnd Sub\r\nS\r\n",
       "call Kesto.Status(\"155\")"},
      {"each call of a recursive function reads its own parameter",
       "Dim r\r\nFunction F(n)\r\nIf n > 0 Then F = n & F(n - 1) Else F = \"\"\r\nEnd Function\r\nr = F(4)\r\n",
       "call Kesto.Status(\"4321\")"},
      {"a by-reference parameter is the caller's variable in every call",
       "Dim a, b, r, i\r\nSub Inc(v)\r\nv = v + 1\r\nEnd Sub\r\nFor i = 1 To 3\r\nInc a\r\nInc a\r\nInc b\r\nNext\r\n"
       "r = a & \"/\" & b\r\n",
       "call Kesto.Status(\"6/3\")"},
      {"a method reads the field of the instance it runs on",
       "Class C\r\nPublic m\r\nFunction Get\r\nGet = m\r\nEnd Function\r\nEnd Class\r\n"
       "Dim p, q, r, i\r\nSet p = New C\r\nSet q = New C\r\np.m = \"p\"\r\nq.m = \"q\"\r\n"
       "For i = 1 To 2\r\nr = r & p.Get & q.Get\r\nNext\r\n",
       "call Kesto.Status(\"pqpq\")"},
      {"a variable left of an operator is read before the call on its right changes it",
       "Dim x, r\r\nFunction F\r\nx = 10\r\nF = 1\r\nEnd Function\r\nx = 1\r\nr = x + F\r\n",
       "call Kesto.Status(2)"},
      {"a counter the loop body changes is read anew for the next step",
       "Dim i, r\r\nFor i = 1 To 10\r\nr = r & i\r\nIf i = 2 Then i = 7\r\nNext\r\n",
       "call Kesto.Status(\"128910\")"},
      {"a global made by ExecuteGlobal inside a loop is found by the next pass",
       "Dim r, i\r\nFor i = 1 To 3\r\nr = r & y & \",\"\r\nIf i = 1 Then ExecuteGlobal \"Dim y : y = 7\"\r\nNext\r\n",
       "call Kesto.Status(\",7,7,\")"},
  };
  for (const Case& c : cases) {
    Engine e;
    ASSERT_EQ(e.engine.ExecuteStatement(c.code), S_OK) << c.name << ": " << e.engine.LastError().description;
    // The variable r was left behind by the statement before, and reporting it through Kesto puts
    // its kind in the log too: text in quotes, the sum without.
    ASSERT_EQ(e.engine.ExecuteStatement("Kesto.Status r"), S_OK) << c.name;
    EXPECT_EQ(*e.log, testing::CallLog{c.status}) << c.name;
  }
}

TEST(ScriptEngineTest, AGlobalReadAfterAResetIsTheNewOne) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode("Public v\r\nv = 1\r\nSub Show\r\nKesto.Status v\r\nEnd Sub\r\n"), S_OK);
  ASSERT_EQ(e.engine.ExecuteStatement("Show"), S_OK);
  e.engine.Reset();
  // Reset dropped the object, so it is added again, with the same log so that both runs end up in
  // one list. The temporary pointer lives until the end of this statement; from then on the
  // engine's own reference keeps the object.
  e.engine.AddObject("Kesto", DispatchPtr::Attach(testing::RecordingObject::Create("Kesto", e.log)).Get(), true);
  // Same names and same layout as before the reset, so a lookup remembered from the first Show
  // would go unnoticed except by the value: the second line must report 2.
  ASSERT_EQ(e.engine.AddCode("Public v\r\nv = 2\r\nSub Show\r\nKesto.Status v\r\nEnd Sub\r\n"), S_OK);
  ASSERT_EQ(e.engine.ExecuteStatement("Show"), S_OK);
  EXPECT_EQ(*e.log, (testing::CallLog{"call Kesto.Status(1)", "call Kesto.Status(2)"}));
}

}  // namespace
}  // namespace kesto::vbs
