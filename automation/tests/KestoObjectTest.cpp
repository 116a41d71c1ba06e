// The application object as scripts and plug-ins call it: by member name, with VARIANT arguments.
#include "automation/KestoObject.h"

#include <gtest/gtest.h>

#include <memory>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/CustomProperties.h"
#include "automation/RegisteredObjectManager.h"
#include "platform/MessageHub.h"

using namespace kesto;

namespace {

// Member names in member-id order, from 1.
const char* const kMembers[] = {
    "Status", "ActiveCanvas", "Wait", "Open", "FileSelect", "Record", "Read", "ReadNext", "ReadPrev", "FontKey",
    "ColorKey", "ActivateFrame", "AltRecord", "CtrlRecord", "ZltCommand", "ExecuteMacro", "ExecuteEmbeddedMacro",
    "RegisterMenuItem", "RegisterObject", "RegisterObjectEventHandler", "RegisterObjectProperty",
    "RegisterObjectPropertyEditor", "UnregisterAll", "Browsers", "FontBrowser", "SaveAs", "ShowInBrowser", "Image",
    "Plugins", "DrawList", "CustomProperties", "Namespace", "Message", "MessagePath", "MessageType", "OpenPlaylist",
    "ActivePlaylist", "CreatePlaylist", "CreateCustomPlaylist", "FontNames", "FontBar", "Palettes", "ReadMorvent",
    "Version", "CloseWindow", "NamespaceCount", "MDIFrame", "MDIFrameControl", "SaveSerialized", "GetSerialized",
    "HasSerialized", "GetRegistry", "SetRegistry", "ActiveFrameBuffer", "FrameBuffers", "FrameBuffer",
    "FrameBufferScene", "SetPropertyManager", "TransferView", "FrameBufferPlaying", "WaitForNextFrame",
    "FrameBufferPlayingHw", "PlayListPlaying", "GetComponents", "SetupChannel", "FileSaveAddsToBrowser",
    "MessageGUID", "GetMessageData", "WriteMessageData", "SetMessageData", "SetCGPlugin", "AdvancedMode",
    "BasicModeSize", "StartUpStatus", "GL", "LastCGRead", "AdvancedModeSave", "ClientHWND", "FrameRate",
    "RunAdvancedMode", "VideoCapture", "ConfigureHw", "Preferences", "ExecuteSabrCommand", "TriggerGPI",
    "IsDeviceAvailable", "Properties", "InputLangChange", "RTLMode", "AcquirePlaylistCS", "ReleasePlaylistCS",
    "GetPlaylistLock", "GetNextIDForCS", "LoggingMode", "LogFile", "GetScene", "XMLUpdate", "XMLError",
    "XMLErrorString", "OpenBrowser", "GetProperty", "SetProperty", "UnicodeOnly", "ComplexScripting",
    "DigitSubstitution", "SupportEmbeddedCommands",
};

// Time moves only when the code under test sleeps. The waits therefore take no real time, and the
// time that passes is exactly the sum of the recorded sleeps.
class FakeClock : public IWaitClock {
public:
  uint64_t TickCount() override { return now; }
  void Sleep(uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    now += milliseconds;
  }
  // The start is not 0, so a wait that took the tick count itself for the time elapsed would be
  // noticed.
  uint64_t now = 5000;
  std::vector<uint32_t> sleeps;
};

// Stands in for the program around the application object. Each test sets the fields it needs and
// reads back what the object did through them.
class FakeHost : public IAutomationHost {
public:
  void SetStatusText(const std::string& text) override { status = text; }
  std::optional<double> CanvasFrameRate() override { return rate; }
  void WaitForInputIdle() override { ++idleWaits; }
  // The fake's own address serves as the window handle while modal steps are left. The object only
  // passes it back to IsInModalLoop, which recognises it.
  void* TakeForegroundWindow() override { return modalSteps > 0 ? this : nullptr; }
  // Each question about this window uses up one step, and so does the one that answers no.
  // Starting from 3, the answers are yes, yes, yes, no, and the count ends at -1.
  bool IsInModalLoop(void* window) override { return window == this && modalSteps-- > 0; }
  std::string CurrentSceneOnReadMacro() override { return onRead; }
  std::vector<std::string> FontNames() override { return fonts; }
  CRegisteredObjectManager* RegisteredObjects() override { return &types; }

  // An empty value means that there is no canvas view and so no frame rate to count by.
  std::optional<double> rate = 29.97;
  std::string status;
  int idleWaits = 0;
  int modalSteps = 0;
  std::string onRead;
  std::vector<std::string> fonts;
  CRegisteredObjectManager types;
};

class FakeZeltrin : public IZeltrinEndpoint {
public:
  bool GetUnicodeIO() const override { return unicode; }
  void SetUnicodeIO(bool on) override { unicode = on; }
  bool GetConnectionsOpen() const override { return open; }
  void SetConnectionsOpen(bool on) override { open = on; }
  // The two link settings are copied while the command runs, because the caller puts them back
  // afterwards and they could no longer be seen.
  int32_t ExecuteCommand(const std::string& line, int32_t, bool fromAutomation) override {
    lines.push_back(line);
    seenUnicode = unicode;
    seenOpen = open;
    seenFromAutomation = fromAutomation;
    // Any number but 0 would do: 0 is what the member gives without an endpoint, so 17 shows that
    // the endpoint's own answer is passed on.
    return 17;
  }
  // Both settings start as the opposite of what a command needs, so the test sees the change as
  // well as the return to the old state.
  bool unicode = true;
  bool open = false;
  bool seenUnicode = true, seenOpen = false, seenFromAutomation = false;
  std::vector<std::string> lines;
};

// Scripts run at once and scripts put off for later go into separate lists, so a test can tell
// which way was taken.
class FakeMacros : public IMacroHost {
public:
  bool IsMacroRunning() const override { return running; }
  int32_t RunMacroScript(const std::string& script) override {
    ran.push_back(script);
    return 0;
  }
  bool PostMacroText(const std::string& script) override {
    posted.push_back(script);
    return true;
  }
  bool running = false;
  std::vector<std::string> ran, posted;
};

// What one member call gave back. The exception fields mean something only when hr is
// DISP_E_EXCEPTION.
struct Call {
  HRESULT hr = S_OK;
  Variant result;
  ExcepInfo exception;
};

// Puts the fakes in place of the program's shared services around each test. The googletest
// library makes a new fixture object for every test, so the registry, the type table and the hub
// start out empty each time.
class KestoObjectTest : public ::testing::Test {
protected:
  // No Zeltrin endpoint or macro host is installed here. Two tests first check the answer without
  // them and then set their own.
  void SetUp() override {
    SetAutomationHost(&host);
    SetWaitClock(&clock);
    SetMessageHub(&hub);
    SetCustomProperties(&registry);
    kesto = new CKestoObject();
  }
  void TearDown() override {
    // The object is released first, while the services it was made with are still installed.
    kesto->Release();
    // The flag is not part of the fixture, so one left set would make a Wait in a later test raise
    // the Escape error.
    SetThreadAbortFlag(false);
    SetCustomProperties(nullptr);
    SetMessageHub(nullptr);
    SetWaitClock(nullptr);
    SetAutomationHost(nullptr);
    // These two fakes are local to a test body and are gone by now, so their pointers must not
    // stay for the next test.
    SetZeltrinEndpoint(nullptr);
    SetMacroHost(nullptr);
  }

  // The default flags allow both a method and a property get, as in a script that uses the result.
  // A put, or a check of one form alone, passes its own flags.
  Call Member(const char* name, std::vector<Variant> args = {}, WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    Call call;
    call.hr = InvokeByName(kesto, name, flags, std::move(args), &call.result, &call.exception);
    return call;
  }

  FakeHost host;
  FakeClock clock;
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  CCustomProperties registry;
  // Holds the one reference that came with new; TearDown gives it back.
  CKestoObject* kesto = nullptr;
};

}  // namespace

TEST_F(KestoObjectTest, MemberIdsFollowTheMemberOrder) {
  // Ties the list to the number of members. Ids run from 1 to 106, which is why 107 is used below
  // as the first one that does not exist.
  ASSERT_EQ(std::size(kMembers), 106u);
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(kesto->GetIDsOfNames(kMembers[i], id), S_OK) << kMembers[i];
    // An id is the position in the list plus one. A member put in anywhere but at the end would
    // shift the ids of all those after it, and a client that stored an id would call the wrong
    // member.
    EXPECT_EQ(id, DISPID(i + 1)) << kMembers[i];
  }
  DISPID id = DISPID_UNKNOWN;
  // Names are found in any case, and "ExecuteMacro" is the sixteenth entry.
  EXPECT_EQ(kesto->GetIDsOfNames("executemacro", id), S_OK);
  EXPECT_EQ(id, 16);
  EXPECT_EQ(kesto->Invoke(107, DISPATCH_METHOD, {}, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(kesto->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND)
      << "the application object has no default member";
}

TEST_F(KestoObjectTest, StatusIsSetOnlyAndNeutralMembersAnswerNothing) {
  EXPECT_EQ(Member("Status", {Variant("On air")}, DISPATCH_PROPERTYPUT).hr, S_OK);
  EXPECT_EQ(host.status, "On air");
  // A call with an argument but without the put flag sets the text too, and a number is turned
  // into text on the way.
  EXPECT_EQ(Member("status", {Variant(42)}, DISPATCH_METHOD).hr, S_OK) << "the recorded statement form";
  EXPECT_EQ(host.status, "42");
  // The property can be set but not read. The refusal comes as an exception with a code of its
  // own, not as an unknown member; NamespaceCount below is the reverse case.
  Call get = Member("Status", {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(get.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(get.exception.code, kGetNotSupported);
  Call put = Member("NamespaceCount", {Variant(3)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(put.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(put.exception.code, kSetNotSupported);

  for (const char* name : {"ActiveCanvas", "FontBar", "Palettes", "Preferences"}) {
    Call call = Member(name);
    EXPECT_EQ(call.hr, S_OK) << name;
    // The result is an object value holding null, not an empty value, so a script can still test
    // it for Nothing.
    EXPECT_EQ(call.result, Variant::Dispatch(nullptr)) << name << " without its object gives no object";
  }
  // Every device type gives a GL object over the render library's device of that type.
  for (int32_t device : {1, 2, -1, 0, 3}) {
    EXPECT_NE(Member("GL", {Variant(device)}).result.DispatchValue(), nullptr) << device;
  }
  // The registry is empty here, so there is no namespace at index 0, and asking by the type name
  // "AllKesto" gives no object either.
  EXPECT_EQ(Member("CustomProperties", {Variant("AllKesto")}).result, Variant::Dispatch(nullptr));
  EXPECT_EQ(Member("Namespace", {Variant(0)}).result, Variant::Dispatch(nullptr));
  EXPECT_EQ(Member("RTLMode").result, Variant::Bool(false)) << "the 2D engine's right-to-left switch starts off";
  // Without a program Read finds no main frame and does nothing.
  Call read = Member("Read", {Variant("1001"), Variant::Missing()});
  EXPECT_EQ(read.hr, S_OK);
  EXPECT_TRUE(read.result.IsEmpty());
}

TEST_F(KestoObjectTest, WaitSleepsTheFramesInTenMillisecondStepsThatPump) {
  ReceiverId frame = hub.AddReceiver("main frame");
  int pumped = 0;
  hub.SetHandler(frame, 1125, [&](Message&) {
    ++pumped;
    // The handler posts the message again, so exactly one is waiting whenever the wait pumps. The
    // count of handled messages is then the count of pumps.
    hub.Post(frame, 1125, 0, 0);  // one waits again for every step
    return LRESULT(0);
  });
  hub.Post(frame, 1125, 0, 0);

  // The length is frames x 1000 / rate without its fraction: 30 frames at 29.97 take 1001 ms, one
  // takes 33.37 and counts as 33. At 25 frames a second, 30 take 1200 ms and one takes 40.
  const struct {
    double rate;
    int16_t frames;
    uint64_t milliseconds;
  } cases[] = {{29.97, 30, 1001}, {25.0, 30, 1200}, {25.0, 1, 40}, {29.97, 1, 33}};
  for (const auto& c : cases) {
    host.rate = c.rate;
    clock.sleeps.clear();
    pumped = 0;
    // The clock runs on from case to case, so the time is measured from the start of each one.
    uint64_t start = clock.now;
    EXPECT_EQ(Member("Wait", {Variant(int32_t(c.frames))}).hr, S_OK);
    EXPECT_EQ(clock.now - start, c.milliseconds) << c.rate << " fps, " << c.frames << " frames";
    // Whole steps only: 33 ms is three sleeps of 10 and a rest of 3, so there may be more sleeps
    // than steps. The pumps must still number three, as the rest brings none.
    size_t steps = size_t(c.milliseconds / 10);
    ASSERT_GE(clock.sleeps.size(), steps);
    for (size_t i = 0; i < steps; ++i) EXPECT_EQ(clock.sleeps[i], 10u);
    EXPECT_EQ(pumped, int(steps)) << "one pump after every step";
  }
}

TEST_F(KestoObjectTest, WaitWithoutFramesWaitsForIdleOrTheModalWindow) {
  EXPECT_EQ(Member("Wait", {Variant(0)}).hr, S_OK);
  // Zero frames means waiting once until the program is idle, with no sleep at all.
  EXPECT_EQ(host.idleWaits, 1);
  EXPECT_TRUE(clock.sleeps.empty());

  host.modalSteps = 3;
  // A negative count waits for the foreground window instead, asking again and again until it is
  // no longer in its modal loop.
  EXPECT_EQ(Member("Wait", {Variant(-1)}).hr, S_OK);
  // Three questions are answered yes and the fourth no, which takes the count from 3 to -1. Any
  // other end value would mean that the wait stopped early or went on asking.
  EXPECT_EQ(host.modalSteps, -1) << "the wait ends when the window leaves its modal loop";

  host.rate.reset();
  clock.sleeps.clear();
  EXPECT_EQ(Member("Wait", {Variant(30)}).hr, S_OK);
  EXPECT_TRUE(clock.sleeps.empty()) << "without a canvas view it returns at once";

  host.rate = 29.97;
  // 40000 is above 32767, the largest signed 16-bit number. It is refused and not wrapped round to
  // a negative count, which would mean another kind of wait.
  EXPECT_EQ(Member("Wait", {Variant(40000)}).hr, DISP_E_OVERFLOW) << "frames are a 16-bit number";
  EXPECT_EQ(Member("Wait", {Variant("soon")}).hr, DISP_E_TYPEMISMATCH);
}

TEST_F(KestoObjectTest, WaitStopsAtTheAbortFlagAndAtAWaitingQuit) {
  // With the flag already set the wait ends in an exception, which also stops the script that
  // called it.
  SetThreadAbortFlag(true);
  Call aborted = Member("Wait", {Variant(30)});
  EXPECT_EQ(aborted.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(aborted.exception.code, 0xF104);
  EXPECT_EQ(aborted.exception.description, "Escape key hit");
  SetThreadAbortFlag(false);

  // The operator presses Escape while the wait pumps.
  ReceiverId frame = hub.AddReceiver("main frame");
  // The message is handled in the first pump, after the first 10 ms. Of the 1001 ms asked for,
  // only that one sleep may be recorded.
  hub.SetHandler(frame, 1205, [](Message&) {
    SetThreadAbortFlag(true);
    return LRESULT(0);
  });
  hub.Post(frame, 1205, 0, 0);
  clock.sleeps.clear();
  Call escaped = Member("Wait", {Variant(30)});
  EXPECT_EQ(escaped.exception.code, 0xF104);
  EXPECT_EQ(clock.sleeps.size(), 1u) << "it stops after the first step";
  // Cleared here so that the next wait is ended by the quit and not by this flag.
  SetThreadAbortFlag(false);

  hub.PostQuit();
  Call closing = Member("Wait", {Variant(30)});
  EXPECT_EQ(closing.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(closing.exception.code, 0xF200);
  EXPECT_EQ(closing.exception.description, "Kesto shutting down");
  // The wait notices the quit but leaves it in the queue. If it took it out, the program's own
  // message loop would never see it and would go on running.
  EXPECT_TRUE(hub.IsQuitWaiting()) << "the program still closes";
  // The window would stay modal for five more questions, so it is the quit that ends this wait.
  host.modalSteps = 5;
  EXPECT_EQ(Member("Wait", {Variant(-1)}).exception.description, "Kesto shutting down");
  hub.TakeQuit();
}

TEST_F(KestoObjectTest, ZltCommandRunsOneEightBitLineAndRestoresTheLink) {
  // With no endpoint installed the member answers 0 and raises nothing.
  EXPECT_EQ(Member("ZltCommand", {Variant("T 1")}).result, Variant(0)) << "no Zeltrin endpoint";
  FakeZeltrin zeltrin;
  SetZeltrinEndpoint(&zeltrin);
  EXPECT_EQ(Member("ZltCommand", {Variant("T 1")}).result, Variant(17));
  ASSERT_EQ(zeltrin.lines.size(), 1u);
  // The member adds the carriage return and line feed itself, so a script passes the bare command.
  EXPECT_EQ(zeltrin.lines[0], "T 1\r\n");
  // While the command ran, the link was switched to 8-bit text and opened, and the call was marked
  // as coming from automation. The last two checks show the old settings back in place.
  EXPECT_FALSE(zeltrin.seenUnicode);
  EXPECT_TRUE(zeltrin.seenOpen);
  EXPECT_TRUE(zeltrin.seenFromAutomation);
  EXPECT_TRUE(zeltrin.unicode);
  EXPECT_FALSE(zeltrin.open);
}

TEST_F(KestoObjectTest, MacrosRunNowOrAfterTheRunningOne) {
  // A missing macro host is reported by an error number as the result, not by an exception, so a
  // script has to look at the return value.
  EXPECT_EQ(Member("ExecuteMacro", {Variant("x = 1")}).result, Variant(int32_t(kAutoErrMacroNoEngine)));
  FakeMacros macros;
  SetMacroHost(&macros);
  EXPECT_EQ(Member("ExecuteMacro", {Variant("x = 1")}).result, Variant(0));
  macros.running = true;
  // A macro that is already running is not interrupted: the new script is posted for later and the
  // answer is 1, against 0 for one that ran at once.
  EXPECT_EQ(Member("ExecuteMacro", {Variant("x = 2")}).result, Variant(1));
  EXPECT_EQ(macros.ran, std::vector<std::string>{"x = 1"});
  EXPECT_EQ(macros.posted, std::vector<std::string>{"x = 2"});

  macros.running = false;
  EXPECT_EQ(Member("ExecuteEmbeddedMacro").result, Variant(int32_t(kAutoErrMacroDoesNotExist)));
  // The embedded macro is the text that the host gives for the current scene. Without one the
  // member returns its error number; with one it runs like any other macro.
  host.onRead = "Kesto.Status \"read\"";
  EXPECT_EQ(Member("ExecuteEmbeddedMacro").result, Variant(0));
  EXPECT_EQ(macros.ran.back(), "Kesto.Status \"read\"");
}

TEST_F(KestoObjectTest, PrefixesQualifyTheNamespacesRegistered) {
  // Blanks around the prefix are cut off and "::" is added unless the text already ends with it,
  // so "My.Plugin" and "My.Plugin::" are stored alike. A "::" in the middle, as in "A::B", does
  // not count as the ending.
  const struct {
    const char* prefix;
    const char* stored;
  } prefixes[] = {{"  My.Plugin ", "My.Plugin::"}, {"My.Plugin::", "My.Plugin::"}, {"", "::"}, {"A::B", "A::B::"}};
  for (const auto& p : prefixes) {
    kesto->SetPrefix(p.prefix);
    EXPECT_EQ(kesto->GetPrefix(), p.stored) << p.prefix;
  }

  // The mask of the registrations below names this type, so it is made known first.
  host.types.RegisterType("Lower Third");
  // A plain name gets the object's prefix in front, or just "::" when the object has none. A name
  // that already holds "::" is taken as it stands, so a plug-in can register under another's
  // namespace.
  const struct {
    const char* prefix;  // null: a script's object
    const char* ns;
    const char* registered;
  } cases[] = {{"My.Plugin", "Name", "My.Plugin::Name"},
               {nullptr, "Name", "::Name"},
               {"My.Plugin", "Other::Name", "Other::Name"}};
  for (const auto& c : cases) {
    // Each case has an object of its own, because the second one needs an object on which no
    // prefix was ever set.
    CKestoObject* object = new CKestoObject();
    if (c.prefix) object->SetPrefix(c.prefix);
    Call call;
    call.hr = InvokeByName(object, "RegisterObjectProperty",
                           DISPATCH_METHOD,
                           {Variant(c.ns), Variant("Speed"), Variant(3), Variant("5"), Variant("Lower Third"), Variant("")},
                           &call.result, &call.exception);
    EXPECT_EQ(call.hr, S_OK) << c.registered;
    EXPECT_EQ(call.result, Variant(0));
    EXPECT_NE(registry.FindNamespace(c.registered), nullptr) << c.registered;
    object->Release();
  }
  // The three namespaces are still there although the objects that registered them have been
  // released: they belong to the registry and not to the object.
  EXPECT_EQ(Member("NamespaceCount").result, Variant(3));

  kesto->SetPrefix("");  // a script's object again
  // A mask may also be an array of type names, where the calls above gave a single name as text.
  SafeArray names = SafeArray::FromStrings({"Lower Third", "AllKesto"});
  EXPECT_EQ(Member("RegisterObjectPropertyEditor", {Variant("Editors"), Variant("My.Editor"), Variant::Array(names)}).hr,
            S_OK);
  int32_t lowerThird = 0;
  ASSERT_TRUE(host.types.LookupType("Lower Third", &lowerThird));
  // The editor is found under the qualified name only, so a lookup has to use the leading "::" as
  // well.
  EXPECT_NE(registry.FindEditor(lowerThird, "::Editors"), nullptr) << "an editor's namespace is qualified the same way";
  EXPECT_EQ(registry.FindEditor(lowerThird, "Editors"), nullptr);
}

// A mask must be a text or an array of texts. A number, an omitted argument and an array of
// integers all end in the same exception, for properties and for editors.
TEST_F(KestoObjectTest, AMaskThatIsNoTextIsRefused) {
  const struct {
    const char* what;
    Variant mask;
    uint16_t code;
  } cases[] = {
      {"a number", Variant(7), 0xF105},
      {"an omitted mask", Variant::Missing(), 0xF105},
      {"an array with a number", Variant::Array(SafeArray::Vector(VT_I4, 1)), 0xF105},
  };
  for (const auto& c : cases) {
    Call call = Member("RegisterObjectProperty",
                       {Variant("Ns"), Variant("P"), Variant(3), Variant(""), c.mask, Variant("")});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION) << c.what;
    EXPECT_EQ(call.exception.code, c.code) << c.what;
    EXPECT_EQ(call.exception.description, "Unable to parse primitive mask") << c.what;
    Call editor = Member("RegisterObjectPropertyEditor", {Variant("Ns"), Variant("My.Editor"), c.mask});
    EXPECT_EQ(editor.exception.description, "Unable to parse primitive mask") << c.what;
  }
  // The refused calls left no namespace behind, not even an empty one.
  EXPECT_EQ(registry.GetNamespaceCount(), 0);
}

TEST_F(KestoObjectTest, ObjectTypesAndTheirHandlers) {
  EXPECT_EQ(Member("RegisterObject", {Variant("Ticker")}).result, Variant(0));
  int32_t number = 0;
  EXPECT_TRUE(host.types.LookupType("Ticker", &number));
  // Registering a name a second time is no error, so a plug-in may do it at each start.
  EXPECT_EQ(Member("RegisterObject", {Variant("Ticker")}).result, Variant(0)) << "again: still 0";
  EXPECT_EQ(Member("RegisterMenuItem", {Variant("Item"), Variant("Tools"), Variant("Run")}).result, Variant(0));
  // The event number is passed as text and is accepted in that form.
  Call handler = Member("RegisterObjectEventHandler", {Variant("Ticker"), Variant("2"), Variant("OnUpdate")});
  EXPECT_EQ(handler.hr, S_OK);
}

TEST_F(KestoObjectTest, FontNamesAndTheXmlErrorFields) {
  EXPECT_EQ(Member("FontNames").result, Variant(""));
  host.fonts = {"Arial", "DejaVu Sans"};
  // The names are joined with a comma and no blank. Blanks inside a name stay, so a script must
  // split the list at the commas only.
  EXPECT_EQ(Member("FontNames").result, Variant("Arial,DejaVu Sans"));
  EXPECT_EQ(Member("XMLError").result, Variant(0));
  // The error is set from C++ and read by scripts through two members, one for the number and one
  // for the text.
  kesto->SetXmlError(-5, "bad node");
  EXPECT_EQ(Member("XMLError").result, Variant(-5));
  EXPECT_EQ(Member("XMLErrorString").result, Variant("bad node"));
  EXPECT_EQ(Member("SetCGPlugin", {Variant::Dispatch(kesto)}).hr, S_OK);
}

TEST_F(KestoObjectTest, EachVersionReadIsANewObjectFreedAtItsRelease) {
  Call first = Member("Version");
  // Both results are held at the same time, so the addresses can be compared. Had the first object
  // been freed already, the second could have been given the same address.
  Call second = Member("Version");
  ASSERT_EQ(first.result.Type(), VT_DISPATCH);
  ASSERT_NE(first.result.DispatchValue(), nullptr);
  EXPECT_NE(first.result.DispatchValue(), second.result.DispatchValue());
  Variant text;
  ASSERT_EQ(InvokeByName(first.result.DispatchValue(), "VersionInfo", DISPATCH_PROPERTYGET, {}, &text), S_OK);
  // A search backwards from position 0 can match only at the start, so this checks how the text
  // begins and leaves the number after it open.
  EXPECT_EQ(text.Str().rfind("Version ", 0), 0u) << text.Str();
  // The two values hold the only references: clearing them frees both objects (ASan watches).
  first.result.Clear();
  second.result.Clear();
}

// Needs no fixture: the class is registered, and objects are made from its name alone, without
// host, clock or registry.
TEST(ApplicationClassTest, OutsideClientsCreateTheirOwnApplicationObject) {
  RegisterApplicationClass();
  IDispatch* first = CreateDispatchObject("Kesto.KestoServer");
  // The name is found in any case and also with the ".1" behind it. Each creation gives a new
  // object, so the caller has two references to release.
  IDispatch* second = CreateDispatchObject("kesto.kestoserver.1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  DISPID id = 0;
  EXPECT_EQ(first->GetIDsOfNames("Version", id), S_OK);
  // The same id as in the member list, where "Version" is the 44th entry.
  EXPECT_EQ(id, 44);
  first->Release();
  second->Release();
  UnregisterApplicationClass();
  // Once the class is unregistered its name gives null, so a caller has to test the pointer.
  EXPECT_EQ(CreateDispatchObject("Kesto.KestoServer"), nullptr);
}

// CtrlRecord's first argument: a text naming template data or a part of the text window; anything else
// (a scene tree, a number) goes through the record dialog.
TEST(CtrlRecordChoiceTest, TextNamesWhatIsRecorded) {
  struct Case {
    Variant what;
    CtrlRecordChoice choice;
  };
  // Case and blanks do not matter. "Template Data" is recognised even with more text behind it,
  // while the other names must be the whole text: "alltext, scene tree" and "the current row" go
  // to the dialog.
  const Case cases[] = {
      {Variant("Template Data"), CtrlRecordChoice::TemplateData},
      {Variant("templatedata scenetree"), CtrlRecordChoice::TemplateData},
      {Variant("ALL TEXT"), CtrlRecordChoice::AllText},
      {Variant("alltext, scene tree"), CtrlRecordChoice::WithOptions},
      {Variant("Cursor"), CtrlRecordChoice::CursorToEnd},
      {Variant("CurrentRow"), CtrlRecordChoice::CurrentRow},
      {Variant("the current row"), CtrlRecordChoice::WithOptions},
      {Variant("scenetree"), CtrlRecordChoice::WithOptions},
      {Variant(int32_t(3)), CtrlRecordChoice::WithOptions},
      {Variant::Missing(), CtrlRecordChoice::WithOptions},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ChooseCtrlRecord(cases[i].what), cases[i].choice) << i;
}

TEST_F(KestoObjectTest, RecordMembersWithoutACanvasDoNothing) {
  EXPECT_EQ(Member("Record").hr, S_OK);
  EXPECT_EQ(Member("AltRecord").hr, S_OK);
  Call call = Member("CtrlRecord", {Variant("alltext")});
  EXPECT_EQ(call.hr, S_OK);
  // The type is checked before the value, so that an empty result is not mistaken for a false one.
  EXPECT_EQ(call.result.Type(), VT_BOOL);
  EXPECT_FALSE(call.result.BoolValue());
}

namespace {

// Reads a member of an object handed out by another member.
Variant Ask(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
  // A failed call is reported but does not end the test, since the fatal assertions of googletest
  // cannot be used in a function that returns a value. The caller then gets an empty result.
  Variant result;
  EXPECT_EQ(InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result, nullptr), S_OK)
      << name;
  return result;
}

}  // namespace

TEST_F(KestoObjectTest, TheDefinitionsAreReachedThroughTheirObjects) {
  host.types.RegisterType("Ticker");
  host.types.RegisterType("Lower Third");
  int32_t ticker = 0, lowerThird = 0;
  ASSERT_TRUE(host.types.LookupType("Ticker", &ticker));
  ASSERT_TRUE(host.types.LookupType("Lower Third", &lowerThird));
  // The namespaces are added in the order B, A, C, so the index checks below can tell name order
  // from order of registration.
  registry.AddProperty("B::Looks", "Speed", PropInteger, Variant(int32_t(5)), {ticker, lowerThird}, "1,10", nullptr);
  registry.AddProperty("B::Looks", "Colour", PropPlain, Variant("Red"), {ticker}, "", nullptr);
  // The type number -1 makes a definition apply to every type, which is why this namespace turns
  // up in the list for "Ticker".
  registry.AddProperty("A::Everywhere", "Note", PropPlain, Variant("n"), {-1}, "", nullptr);
  registry.AddProperty("C::Others", "Hidden", PropPlain, Variant("h"), {lowerThird}, "", nullptr);

  // Namespaces by index in name order.
  Variant first = Member("Namespace", {Variant(0)}).result;
  ASSERT_NE(first.DispatchValue(), nullptr);
  EXPECT_EQ(Ask(first.DispatchValue(), "Name"), Variant("A::Everywhere"));
  EXPECT_EQ(Member("Namespace", {Variant(3)}).result, Variant::Dispatch(nullptr)) << "past the end";
  EXPECT_EQ(Member("Namespace", {Variant(-1)}).result, Variant::Dispatch(nullptr));

  Variant looks = Member("Namespace", {Variant(1)}).result;
  IDispatch* ns = looks.DispatchValue();
  ASSERT_NE(ns, nullptr);
  EXPECT_EQ(Ask(ns, "PropertyCount"), Variant(2));
  // Properties are in name order too: "Colour" has index 0 although "Speed" was added first.
  Variant colour = Ask(ns, "Property", {Variant(0)});
  ASSERT_NE(colour.DispatchValue(), nullptr);
  EXPECT_EQ(Ask(colour.DispatchValue(), "Name"), Variant("Colour"));
  EXPECT_EQ(Ask(ns, "Property", {Variant(2)}), Variant::Dispatch(nullptr));

  // A script changes the definition's value: later value sets copy it, the default stays.
  EXPECT_EQ(Ask(ns, "SetValue", {Variant("Colour"), Variant("Blue")}), Variant());
  EXPECT_EQ(Ask(ns, "GetValue", {Variant("Colour")}), Variant("Blue"));
  // The property object was fetched before the change and still shows the new value, so it reads
  // the live definition and holds no copy.
  EXPECT_EQ(Ask(colour.DispatchValue(), "Value"), Variant("Blue"));
  EXPECT_EQ(Ask(colour.DispatchValue(), "Default"), Variant("Red"));
  CCustProps set;
  // Fills a value set for the type from the definitions of the namespace, so it receives the
  // changed value and not the default.
  registry.UpdateNamespace(set, "B::Looks", ticker);
  EXPECT_EQ(set.GetValue("Colour").value, Variant("Blue"));
  EXPECT_EQ(Ask(ns, "GetValue", {Variant("Unknown")}), Variant()) << "an unknown name reads empty";

  // A property definition and the types it applies to.
  Variant speed = Ask(ns, "Property", {Variant(1)});
  IDispatch* p = speed.DispatchValue();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Ask(p, "Type"), Variant(int32_t(PropInteger)));
  EXPECT_EQ(Ask(p, "Options"), Variant("1,10"));
  EXPECT_EQ(Ask(p, "ObjectCount"), Variant(2));
  // Index 1 is the second of the two types given when the property was added; 2 is already past
  // the end.
  EXPECT_EQ(Ask(p, "ObjectName", {Variant(1)}), Variant("Lower Third"));
  EXPECT_TRUE(Ask(p, "ObjectName", {Variant(2)}).IsEmpty()) << "past the end";

  // The properties of one type list only the namespaces that apply to it.
  EXPECT_EQ(Member("CustomProperties", {Variant("Unknown")}).result, Variant::Dispatch(nullptr));
  Variant props = Member("CustomProperties", {Variant("Ticker")}).result;
  ASSERT_NE(props.DispatchValue(), nullptr);
  // "C::Others" is left out because its one property applies to "Lower Third" alone.
  EXPECT_EQ(Ask(props.DispatchValue(), "Count"), Variant(2)) << "A::Everywhere and B::Looks";
  Variant context = Ask(props.DispatchValue(), "Get", {Variant(1)});
  ASSERT_NE(context.DispatchValue(), nullptr);
  EXPECT_EQ(Ask(context.DispatchValue(), "Name"), Variant("B::Looks"));
  // The namespace is at index 1 of this list and yet has the first command id, so the id cannot be
  // worked out from the index.
  EXPECT_EQ(Ask(context.DispatchValue(), "CommandID"), Variant(CCustomProperties::kFirstCommandId));
  EXPECT_EQ(Ask(context.DispatchValue(), "PropertyCount"), Variant(2));
  EXPECT_EQ(Ask(props.DispatchValue(), "Get", {Variant(2)}), Variant::Dispatch(nullptr));

  // Objects held past the registry's clearing read empty instead of reaching freed definitions.
  registry.ClearAll();
  EXPECT_EQ(Ask(ns, "PropertyCount"), Variant(0));
  EXPECT_TRUE(Ask(p, "Default").IsEmpty());
  EXPECT_EQ(Ask(props.DispatchValue(), "Count"), Variant(0));
  // Setting a value on a cleared namespace does nothing: the call succeeds with an empty result
  // and brings no definition back.
  EXPECT_EQ(Ask(ns, "SetValue", {Variant("Colour"), Variant("Green")}), Variant());
}
