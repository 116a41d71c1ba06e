// Script classes, code given as text (Execute, ExecuteGlobal, Eval) and For Each over collection
// objects: what scripts see, what hosts holding an instance see, and the engine's bounds over them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/vbscript/ScriptEngine.h"
#include "outside/vbscript/tests/RecordingObject.h"

namespace kesto::vbs {
namespace {

// A collection as the object model has them: Count, an indexed Item, and its enumerator.
class Numbers : public DispatchObject {
public:
  // Item counts from 0, so {4, 5, 6} answers the indexes 0 to 2 and anything else raises 0xF200.
  explicit Numbers(std::vector<int32_t> values) : m_values(std::move(values)) {}
  Variant GetCount(const DispatchArgs&) { return Variant(int32_t(m_values.size())); }
  Variant Item(const DispatchArgs& args) {
    const int32_t i = args.I4(0);
    // The negative test has to come first: cast to size_t, -1 would turn into a huge index, and
    // the comparison with size() is only meant for values from 0 up.
    if (i < 0 || size_t(i) >= m_values.size()) ThrowDispatchException(0xF200, "Invalid Item");
    return Variant(m_values[size_t(i)]);
  }

protected:
  const DispatchTable& Table() const override {
    // Built on the first call and shared by every Numbers; it holds member pointers, not values,
    // so one table serves instances with different contents. Enumerator names the two members
    // above it, Count and Item, and this is what lets For Each walk the object.
    static const DispatchTable table = MemberList<Numbers>()
                                           .ReadOnly("Count", VT_I4, &Numbers::GetCount)
                                           .Method("Item", {VT_I4}, VT_I4, &Numbers::Item)
                                           .Enumerator("Count", "Item")
                                           .Build();
    return table;
  }

private:
  std::vector<int32_t> m_values;
};

// A member that keeps the object it is given, as automation members and plug-ins do.
class Keeper : public DispatchObject {
public:
  // Holds one counted reference, so a script instance stored here cannot end until this is
  // overwritten or cleared.
  DispatchPtr kept;
  Variant Keep(const DispatchArgs& args) {
    IDispatch* object = args.Dispatch(0);
    // Attach takes over a reference without adding one, so the borrowed argument needs its own
    // AddRef first. Doing it before the assignment also covers being handed the object already
    // kept: releasing the old reference then cannot be the last release. A null argument simply
    // empties kept.
    if (object) object->AddRef();
    kept = DispatchPtr::Attach(object);
    return Variant();
  }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<Keeper>().Method("Keep", {VT_DISPATCH}, VT_EMPTY, &Keeper::Keep).Build();
    return table;
  }
};

// An engine with the three named objects the scripts use. Members are destroyed in reverse order,
// so the engine goes first, while the keeper and the log that Class_Terminate may still write to
// are alive; keep engine declared last.
struct Engine {
  Engine() : log(std::make_shared<testing::CallLog>()) {
    // The local pointers give up their references when the constructor returns; from then on Kesto
    // and Numbers live through the references the engine holds. Only Kesto is added with its
    // members as plain names.
    DispatchPtr root = DispatchPtr::Attach(testing::RecordingObject::Create("Kesto", log));
    engine.AddObject("Kesto", root.Get(), true);
    DispatchPtr numbers = DispatchPtr::Attach(new Numbers({4, 5, 6}));
    engine.AddObject("Numbers", numbers.Get(), false);
    engine.AddObject("Keeper", keeper.Get(), false);
  }
  // The cast holds because keeper is only ever set to a Keeper, in its initializer below.
  Keeper& Kept() { return *static_cast<Keeper*>(keeper.Get()); }
  std::shared_ptr<testing::CallLog> log;
  DispatchPtr keeper = DispatchPtr::Attach(new Keeper());
  ScriptEngine engine;
};

const char* const kCounter =
    "Class Counter\r\n"
    "  Private m_count\r\n"
    "  Public Label\r\n"
    "  Private Sub Class_Initialize\r\n"
    "    m_count = 10\r\n"
    "  End Sub\r\n"
    "  Private Sub Class_Terminate\r\n"
    "    Kesto.Status \"end \" & Label\r\n"
    "  End Sub\r\n"
    "  Public Default Property Get Count\r\n"
    "    Count = m_count\r\n"
    "  End Property\r\n"
    "  Property Let Count(value)\r\n"
    "    If value < 0 Then Err.Raise 5\r\n"
    "    m_count = value\r\n"
    "  End Property\r\n"
    "  Public Function Add(n)\r\n"
    "    m_count = m_count + n\r\n"
    "    Set Add = Me\r\n"
    "  End Function\r\n"
    "  Sub Twice(ByRef n)\r\n"
    "    n = n * 2\r\n"
    "  End Sub\r\n"
    "  Private Function Secret\r\n"
    "    Secret = 42\r\n"
    "  End Function\r\n"
    "  Function Reveal\r\n"
    "    Reveal = Secret + Me.Count\r\n"
    "  End Function\r\n"
    "End Class\r\n";

TEST(ClassTest, ClassesRunAsUnderAVBScriptHost) {
  struct Case {
    const char* statement;
    testing::CallLog log;
  };
  // The log is compared while the engine is still alive, so an "end" entry appears only where the
  // statement itself drops the last reference. Chained calls give 10 + 1 + 2 = 13, and Reveal
  // gives 42 + 10 = 52 through the private Secret. Assigning 7 to c without Set replaces the
  // instance instead of writing its default property. In the last case the temporary New Counter
  // ends before Status is called, hence "end " comes first.
  const Case cases[] = {
      {"Set c = New Counter : Kesto.Status c.Count : c.Count = 3 : Kesto.Status c * 1", {"call Kesto.Status(10)", "call Kesto.Status(3)"}},
      {"Set c = New Counter : c.Add(1).Add 2 : Kesto.Status c + 0", {"call Kesto.Status(13)"}},
      {"Set c = New Counter : n = 4 : c.Twice n : Kesto.Status n", {"call Kesto.Status(8)"}},
      {"Set c = New Counter : Kesto.Status c.Reveal", {"call Kesto.Status(52)"}},
      {"Set c = New Counter : Kesto.Status TypeName(c) & \" \" & IsObject(c)", {"call Kesto.Status(\"Counter True\")"}},
      {"Set c = New Counter : c.Label = \"a\" : Set d = c : Set c = Nothing : Kesto.Status 1 : Set d = Nothing : Kesto.Status 2",
       {"call Kesto.Status(1)", "call Kesto.Status(\"end a\")", "call Kesto.Status(2)"}},
      {"Set c = New Counter : c.Label = \"b\" : c = 7", {"call Kesto.Status(\"end b\")"}},
      {"Set c = New Counter : Set e = c : Kesto.Status (c Is e) & \" \" & (c Is New Counter)",
       {"call Kesto.Status(\"end \")", "call Kesto.Status(\"True False\")"}},
  };
  // Each case gets a new engine, so neither globals nor log entries carry over.
  for (const Case& c : cases) {
    Engine e;
    ASSERT_EQ(e.engine.AddCode(kCounter), S_OK) << e.engine.LastError().description;
    EXPECT_EQ(e.engine.ExecuteStatement(c.statement), S_OK) << c.statement << ": " << e.engine.LastError().description;
    EXPECT_EQ(*e.log, c.log) << c.statement;
  }
}

TEST(ClassTest, WrongUseOfMembersRaisesVBScriptsErrors) {
  struct Case {
    const char* code;
    const char* statement;
    int32_t number;
    int line;
  };
  // Private members answer 438 just like names that do not exist. 450 covers a member that exists
  // but is used the wrong way: Set on a property with only Let, assignment to a function, a
  // missing argument, reading a write-only property or writing a read-only one. An instance
  // without a default member gives 438 when used as a value.
  const Case cases[] = {
      {kCounter, "Set c = New Counter\r\nc.Nothing_Here", 438, 2},
      {kCounter, "Set c = New Counter\r\nx = c.Secret", 438, 2},
      {kCounter, "Set c = New Counter\r\nc.m_count = 1", 438, 2},
      {kCounter, "Set c = New Counter\r\nc.Count = -1", 5, 14},
      {kCounter, "Set c = New Counter\r\nSet c.Count = c", 450, 2},
      {kCounter, "Set c = New Counter\r\nc.Add = 1", 450, 2},
      {kCounter, "Set c = New Counter\r\nc.Twice", 450, 2},
      {kCounter, "Set c = New Nowhere", 506, 1},
      {"Class W\r\nProperty Let Only(v)\r\nEnd Property\r\nEnd Class\r\n", "Set w = New W\r\nx = w.Only", 450, 2},
      {"Class W\r\nProperty Get Only\r\nEnd Property\r\nEnd Class\r\n", "Set w = New W\r\nw.Only = 1", 450, 2},
      {"Class W\r\nEnd Class\r\n", "Set w = New W\r\nx = w + 1", 438, 2},
      {"Class W\r\nEnd Class\r\n", "Set w = New W\r\nFor Each v In w : Next", 451, 2},
  };
  for (const Case& c : cases) {
    Engine e;
    ASSERT_EQ(e.engine.AddCode(c.code), S_OK) << e.engine.LastError().description;
    EXPECT_EQ(e.engine.ExecuteStatement(c.statement), ScriptEngine::ResultOf(c.number)) << c.statement;
    EXPECT_EQ(e.engine.LastError().number, c.number) << c.statement;
    EXPECT_EQ(e.engine.LastError().line, c.line) << c.statement;
  }
  // These fail while compiling, so the loop uses only code, number and line and never runs
  // statement. For duplicates the line is that of the second definition, such as 4 for the second
  // Default.
  const Case syntax[] = {
      {"Class W\r\nPrivate Default Function F\r\nEnd Function\r\nEnd Class\r\n", "", 1057, 2},
      {"Class W\r\nPublic Default Function F\r\nEnd Function\r\nPublic Default Function G\r\nEnd Function\r\nEnd Class\r\n", "", 1052, 4},
      {"Class W\r\nPublic X\r\nSub X\r\nEnd Sub\r\nEnd Class\r\n", "", 1041, 3},
      {"Class W\r\nSub Class_Initialize(a)\r\nEnd Sub\r\nEnd Class\r\n", "", 1049, 2},
      {"Sub S\r\nClass W\r\nEnd Class\r\nEnd Sub\r\n", "", 1002, 2},
  };
  for (const Case& c : syntax) {
    Engine e;
    EXPECT_EQ(e.engine.AddCode(c.code), ScriptEngine::ResultOf(c.number)) << c.code;
    EXPECT_EQ(e.engine.LastError().line, c.line) << c.code;
    // A class whose body fails to compile must not be left half registered.
    EXPECT_TRUE(e.engine.Classes().empty());
  }
}

// Counter has several methods of its own, yet only Go is listed: members of a class do not count
// as procedures.
TEST(ClassTest, TheProcedureListKeepsClassesApart) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode(std::string("Sub Go\r\nEnd Sub\r\n") + kCounter), S_OK);
  const auto procedures = e.engine.Procedures();
  ASSERT_EQ(procedures.size(), 1u);
  EXPECT_EQ(procedures[0].name, "Go");
  EXPECT_EQ(e.engine.Classes(), std::vector<std::string>{"Counter"});
}

TEST(ClassTest, AnInstanceHandedToAHostIsCalledByName) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode(kCounter), S_OK);
  // After c is set to Nothing, the Keeper's reference is the only one left.
  ASSERT_EQ(e.engine.ExecuteStatement("Set c = New Counter : c.Label = \"held\" : Keeper.Keep c : Set c = Nothing"), S_OK);
  // A borrowed pointer with no reference of its own; it stays valid only until kept is cleared at
  // the end of the test.
  IDispatch* held = e.Kept().kept.Get();
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(e.log->empty()) << "the host's reference keeps the instance";

  Variant value;
  ASSERT_EQ(InvokeByName(held, "Count", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(value.IntValue(), 10);
  // The lower-case name reaches the same property, since member names are matched without regard
  // to case.
  ASSERT_EQ(InvokeByName(held, "count", DISPATCH_PROPERTYPUT, {Variant(int32_t(5))}, nullptr), S_OK);
  Variant text;
  // Converting the object to a string reads its default property Count, which the put above
  // changed from 10 to 5.
  ASSERT_EQ(VariantChangeType(text, Variant::Dispatch(held), 0, VT_BSTR), S_OK) << "the default member";
  EXPECT_EQ(text.Str(), "5");
  DISPID id = DISPID_UNKNOWN;
  // Private members are already hidden at the name lookup, so a host gets no id to call them with.
  EXPECT_EQ(held->GetIDsOfNames("Secret", id), DISP_E_UNKNOWNNAME);
  ExcepInfo info;
  // An error raised by script code reaches the host as DISP_E_EXCEPTION with the script's number
  // in info. The engine's last error receives it too, with the line, although no AddCode or
  // ExecuteStatement is running.
  EXPECT_EQ(InvokeByName(held, "Count", DISPATCH_PROPERTYPUT, {Variant(int32_t(-1))}, nullptr, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.code, 5);
  EXPECT_EQ(info.description, "Invalid procedure call or argument");
  EXPECT_EQ(e.engine.LastError().line, 14);

  // Reset ends every live instance, its variables cleared first.
  e.engine.Reset();
  // Label was "held", but the entry shows it blank: the variables are cleared before
  // Class_Terminate reads them.
  EXPECT_EQ(*e.log, testing::CallLog{"call Kesto.Status(\"end \")"});
  // The object itself still exists through the Keeper's reference, but an ended instance refuses
  // calls.
  EXPECT_EQ(held->Invoke(1, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr), E_UNEXPECTED);
  e.Kept().kept = DispatchPtr();
  EXPECT_EQ(e.log->size(), 1u) << "Class_Terminate runs once";
}

TEST(ClassTest, AnInstanceAHostKeepsOutlivesItsEngine) {
  // Declared outside the block so that the kept instance is still referenced after the engine is
  // destroyed.
  DispatchPtr keeper = DispatchPtr::Attach(new Keeper());
  {
    ScriptEngine engine;
    ASSERT_EQ(engine.AddObject("Keeper", keeper.Get(), false), S_OK);
    // The two instances refer to each other, so reference counts alone would never free them;
    // destroying the engine has to break the cycle. The Keeper then holds the one remaining
    // reference to a.
    ASSERT_EQ(engine.AddCode("Class Pair\r\nPublic Other\r\nEnd Class\r\n"
                             "Set a = New Pair : Set b = New Pair : Set a.Other = b : Set b.Other = a\r\nKeeper.Keep a\r\n"),
              S_OK);
  }
  IDispatch* held = static_cast<Keeper*>(keeper.Get())->kept.Get();
  ASSERT_NE(held, nullptr);
  Variant value;
  // The call must fail cleanly without reaching for the interpreter that ran the class.
  EXPECT_EQ(held->Invoke(1, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr), E_UNEXPECTED);
  static_cast<Keeper*>(keeper.Get())->kept = DispatchPtr();  // the last instance, and the engine's last trace
}

TEST(ClassTest, ResetBreaksCyclesBeforeClass_TerminateRuns) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode("Class Node\r\n"
                             "  Public Other, Name\r\n"
                             "  Sub Class_Terminate\r\n"
                             "    Kesto.Status Name & \" \" & IsEmpty(Other)\r\n"
                             "  End Sub\r\n"
                             "End Class\r\n"
                             "Sub MakeCycle\r\n"
                             "  Set a = New Node : a.Name = \"a\"\r\n"
                             "  Set b = New Node : b.Name = \"b\"\r\n"
                             "  Set a.Other = b : Set b.Other = a\r\n"
                             "End Sub\r\n"),
            S_OK);
  // The locals a and b are released when MakeCycle returns, leaving each instance held only by the
  // other's Other.
  ASSERT_EQ(e.engine.ExecuteStatement("MakeCycle"), S_OK);
  EXPECT_TRUE(e.log->empty()) << "a cycle keeps its instances until Reset";
  e.engine.Reset();
  ASSERT_EQ(e.log->size(), 2u);
  // Clearing a.Other drops the last reference to b while b.Other may still be set. Each entry must
  // still end in True, so an instance's own variables have to be empty before its Class_Terminate
  // runs. The order of the two entries is left open.
  for (const std::string& line : *e.log) EXPECT_NE(line.find(" True"), std::string::npos) << line;
}

TEST(ClassTest, AnErrorInClass_TerminateIsReportedWithItsLineAndGoesNoFurther) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode("Class Bad\r\n"
                             "  Sub Class_Terminate\r\n"
                             "    x = 1 / 0\r\n"
                             "  End Sub\r\n"
                             "End Class\r\n"),
            S_OK);
  // Letting go of the instance inside a run: the run goes on and then reports it.
  EXPECT_EQ(e.engine.ExecuteStatement("Set b = New Bad\r\nSet b = Nothing\r\nKesto.Status 1"), ScriptEngine::ResultOf(11));
  EXPECT_EQ(e.engine.LastError().line, 3);
  EXPECT_EQ(*e.log, testing::CallLog{"call Kesto.Status(1)"});
  // A host letting go of it outside any run.
  ASSERT_EQ(e.engine.ExecuteStatement("Keeper.Keep New Bad"), S_OK);
  e.Kept().kept = DispatchPtr();
  EXPECT_EQ(e.engine.LastError().number, 11);
  EXPECT_EQ(e.engine.LastError().line, 3);
  // And on Reset.
  ASSERT_EQ(e.engine.ExecuteStatement("Set kept = New Bad"), S_OK);
  e.engine.Reset();
  EXPECT_EQ(e.engine.LastError().number, 11);
}

TEST(ClassTest, ALongChainOfInstancesEndsWithoutExhaustingTheStack) {
  Engine e;
  ASSERT_EQ(e.engine.AddCode("Class Link\r\nPublic NextLink\r\nSub Class_Terminate\r\nended = ended + 1\r\nEnd Sub\r\nEnd Class\r\n"),
            S_OK);
  // Each link holds the one made before it, so letting go of the head ends 50000 instances one
  // after another; nesting each release inside the previous one would use up the stack. Both l and
  // head refer to the newest link and must be cleared. The global ended is read in the same run,
  // so all of them must have ended by then.
  ASSERT_EQ(e.engine.ExecuteStatement("Dim ended : Set head = Nothing\r\nFor i = 1 To 50000 : Set l = New Link : Set l.NextLink = head : Set head = l : Next\r\n"
                                      "Set l = Nothing : Set head = Nothing : Kesto.Status ended"),
            S_OK)
      << e.engine.LastError().description;
  EXPECT_EQ(*e.log, testing::CallLog{"call Kesto.Status(50000)"});
}

TEST(ClassTest, ExecuteExecuteGlobalAndEval) {
  struct Case {
    const char* statement;
    testing::CallLog log;
  };
  // Execute inside a procedure creates x in that procedure's scope, so it is Empty outside, while
  // ExecuteGlobal creates y as a global. Eval reads "2 = 2" as a comparison, giving "7True"
  // together with 1 + 2 * 3. A syntax error in the text arises at run time, so On Error Resume
  // Next can catch it.
  const Case cases[] = {
      {"Sub Local_\r\nExecute \"x = 5 : Kesto.Status x\"\r\nEnd Sub\r\nLocal_ : Kesto.Status IsEmpty(x)",
       {"call Kesto.Status(5)", "call Kesto.Status(True)"}},
      {"Sub Global_\r\nExecuteGlobal \"y = 6\"\r\nEnd Sub\r\nGlobal_ : Kesto.Status y", {"call Kesto.Status(6)"}},
      {"Kesto.Status Eval(\"1 + 2 * 3\") & Eval(\"2 = 2\")", {"call Kesto.Status(\"7True\")"}},
      {"Dim z : z = 4 : Execute \"z = z * z\" : Kesto.Status Eval(\"z\")", {"call Kesto.Status(16)"}},
      {"On Error Resume Next\r\nExecute \"a = 1\" & vbCrLf & \"If a Then\"\r\nKesto.Status Err.Number & \" \" & Err.Source",
       {"call Kesto.Status(\"1014 Microsoft VBScript compilation error\")"}},
      {"Execute \"Set o = CreateObject(\"\"Scripting.FileSystemObject\"\")\"", {}},
  };
  for (const Case& c : cases) {
    Engine e;
    const HRESULT hr = e.engine.AddCode(c.statement);
    // An empty log marks the case that has to fail: CreateObject is refused with 429 inside
    // Execute as well.
    if (c.log.empty()) {
      EXPECT_EQ(hr, ScriptEngine::ResultOf(429)) << c.statement;
      continue;
    }
    EXPECT_EQ(hr, S_OK) << c.statement << ": " << e.engine.LastError().description;
    EXPECT_EQ(*e.log, c.log) << c.statement;
  }
}

TEST(ClassTest, ExecuteGlobalDefinitionsStayAndCountTheirOwnLines) {
  Engine e;
  // The text separates its lines with vbLf alone, and the definitions are used from a later
  // ExecuteStatement, so they outlive the run that made them.
  ASSERT_EQ(e.engine.ExecuteStatement("ExecuteGlobal \"Sub Later(n)\" & vbLf & \"Kesto.Status n * 2\" & vbLf & \"End Sub\" & vbLf & "
                                      "\"Class Made : Public V : End Class\""),
            S_OK)
      << e.engine.LastError().description;
  ASSERT_EQ(e.engine.ExecuteStatement("Later 21 : Set m = New Made : m.V = 1"), S_OK) << e.engine.LastError().description;
  EXPECT_EQ(*e.log, testing::CallLog{"call Kesto.Status(42)"});
  ASSERT_EQ(e.engine.Procedures().size(), 1u);
  EXPECT_EQ(e.engine.Procedures()[0].name, "Later");
  EXPECT_EQ(e.engine.Classes(), std::vector<std::string>{"Made"});

  EXPECT_EQ(e.engine.ExecuteStatement("Execute \"a = 1\" & vbCrLf & \"b = 1 / 0\"\r\nx = 1"), ScriptEngine::ResultOf(11));
  EXPECT_EQ(e.engine.LastError().line, 2) << "the line within the text";
  EXPECT_EQ(e.engine.ExecuteStatement("x = 1\r\nx = Eval(\"1 +\")"), ScriptEngine::ResultOf(1023));
  EXPECT_EQ(e.engine.LastError().line, 1);
  // Defining the same procedure again and again keeps one of it.
  ASSERT_EQ(e.engine.ExecuteStatement("For i = 1 To 2000 : ExecuteGlobal \"Sub Again : End Sub\" : Next"), S_OK);
  // Later and Again: 2000 definitions of the same name leave a single entry.
  EXPECT_EQ(e.engine.Procedures().size(), 2u);
}

TEST(ClassTest, CodeGivenAsTextKeepsTheEnginesBounds) {
  Engine e;
  // Three ways to recurse without end: through Execute, through Eval and through a plain method
  // call. Each must stop with script error 28 rather than overrun the native stack, so nesting by
  // way of compiled text has to count towards the limit too.
  ASSERT_EQ(e.engine.AddCode("Sub Deeper : Execute \"Deeper\" : End Sub\r\n"
                             "Function Ev(n) : Ev = Eval(\"Ev(n + 1)\") : End Function\r\n"
                             "Class Method : Function Go : Go = Me.Go : End Function : End Class\r\n"),
            S_OK);
  EXPECT_EQ(e.engine.ExecuteStatement("Deeper"), ScriptEngine::ResultOf(28));
  EXPECT_EQ(e.engine.ExecuteStatement("Ev 0"), ScriptEngine::ResultOf(28));
  EXPECT_EQ(e.engine.ExecuteStatement("Set m = New Method : m.Go"), ScriptEngine::ResultOf(28));
  // Texts above the engine's bound for compiled text are refused before they are compiled.
  EXPECT_EQ(e.engine.ExecuteStatement("Execute String(2 * 1048576, \"'\") & \"x\""), ScriptEngine::ResultOf(7));
  EXPECT_EQ(e.engine.ExecuteStatement("x = Eval(String(2 * 1048576 + 1, \"(\"))"), ScriptEngine::ResultOf(7));
  EXPECT_EQ(e.engine.AddCode(std::string(2 * 1048576 + 1, '(')), ScriptEngine::ResultOf(7));
  EXPECT_EQ(e.engine.ExecuteStatement("Execute String(1048576, \"'\")"), S_OK) << "a long comment within the bound";
  int asked = 0;
  // Answers false 100 times and true from the 101st question on.
  e.engine.SetAbortCheck([&] { return ++asked > 100; });
  // The abort must get past On Error Resume Next, and an empty loop inside executed text must
  // still ask the check; otherwise this would never return.
  EXPECT_EQ(e.engine.ExecuteStatement("On Error Resume Next\r\nExecute \"Do : Loop\""), HRESULT(0xA001F104));
}

TEST(ClassTest, ForEachWalksACollectionObject) {
  Engine e;
  // In the second loop the line break ends the single-line If, so Next is not part of its branch.
  // Exit For leaves n at the element reached, which is why 5 is logged once more after the loop.
  ASSERT_EQ(e.engine.ExecuteStatement("For Each n In Numbers : Kesto.Status n : Next\r\n"
                                      "For Each n In Numbers : If n = 5 Then Exit For\r\nNext : Kesto.Status n"),
            S_OK)
      << e.engine.LastError().description;
  EXPECT_EQ(*e.log, (testing::CallLog{"call Kesto.Status(4)", "call Kesto.Status(5)", "call Kesto.Status(6)",
                                      "call Kesto.Status(5)"}));
  // Kesto is an object without an enumerator and gives 451; Nothing is no object at all and gives
  // 91.
  EXPECT_EQ(e.engine.ExecuteStatement("For Each n In Kesto : Next"), ScriptEngine::ResultOf(451));
  EXPECT_EQ(e.engine.ExecuteStatement("For Each n In Nothing : Next"), ScriptEngine::ResultOf(91));
  int asked = 0;
  // The third question answers true, so the walk over three elements ends early even though the
  // loop has no body.
  e.engine.SetAbortCheck([&] { return ++asked > 2; });
  EXPECT_EQ(e.engine.ExecuteStatement("For Each n In Numbers : Next"), HRESULT(0xA001F104));
}

}  // namespace
}  // namespace kesto::vbs
