// What every member relies on: the error path, the code names, argument reading and the pump.
#include "automation/AutomationErrors.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Dispatch.h"
#include "platform/MessageHub.h"

using namespace kesto;

namespace {

// Packs the given values into a one-dimensional VT_VARIANT array, so one array can mix texts,
// numbers and references. A failing PutAt is recorded as a test failure but does not stop the
// loop; the array is returned either way and moves into the Variant.
Variant VariantArray(std::vector<Variant> values) {
  SafeArray array = SafeArray::Vector(VT_VARIANT, uint32_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(array.PutAt(i, values[i]), S_OK);
  return Variant::Array(std::move(array));
}

// The installed hub for one test, pumped by the test's own thread.
class PumpedHub {
public:
  // The hub member is built before this body runs, so the pointer installed here already refers to
  // a complete hub. The destructor body clears it before the member is destroyed, which leaves no
  // dangling pointer. It installs null and not the previous hub, so two of these must not be
  // nested.
  PumpedHub() { SetMessageHub(&hub); }
  ~PumpedHub() { SetMessageHub(nullptr); }
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
};

}  // namespace

TEST(AutomationErrorsTest, RaisedErrorsCarryTheLow16BitsAndTheText) {
  try {
    RaiseAutomationError(kAutoErrInvalidItem, "Invalid Node");
    FAIL() << "RaiseAutomationError returned";
  } catch (const DispatchException& e) {
    // Only the low word of the raised error value reaches the exception, so handlers compare
    // against 0xF200 and not against the full 32-bit constant.
    EXPECT_EQ(e.Code(), 0xF200);
    EXPECT_EQ(e.Description(), "Invalid Node");
    EXPECT_EQ(e.HelpContext(), 0u);
  }
  try {
    // A null text is replaced by the stock description "Macro Error", so the exception still has
    // something to show.
    RaiseAutomationError(kAutoErrAbort, nullptr);
  } catch (const DispatchException& e) {
    EXPECT_EQ(e.Code(), 0xF104);
    EXPECT_EQ(e.Description(), "Macro Error");
  }
}

// The lookup takes the full 32-bit value: 0xA001F200 is "Macro Group" while the bare 0xF200 gives
// an empty name. The 16-bit code of a caught DispatchException therefore cannot be passed back in.
// Values in the gaps between known codes, such as 0xA001F105, also give an empty name and no
// error.
TEST(AutomationErrorsTest, CodeNamesFollowTheTable) {
  const struct {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0xA0019000, "Resource Section"}, {0xA0019101, "Out Of Memory"}, {0xA001A103, "PathNotFound"},
      {0xA001A104, "FileNotFound"},     {0xA001A109, "Filename Too Long"}, {0xA001F104, "Abort"},
      {0xA001F200, "Macro Group"},      {0xA001F201, "Macro - No Engine"}, {0xA001F20D, "Macro Does Not Exist"},
      {0xA001F20E, "Macro Executing"},  {0xA001F105, ""},                  {0xA001F106, ""},
      {0xA001F20F, ""},                 {0xA001F210, ""},                  {0xF200, ""},
      {0x80020005, ""},                 {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetErrorCodeName(c.code), c.name) << std::hex << c.code;
}

// An argument counts as missing when it is empty or carries the omitted marker, and references are
// followed to their end first: chain leads to refToOmitted, which leads to omitted. Zero, empty
// text, null and other error values are real arguments, so a caller may pass them on purpose.
TEST(AutomationErrorsTest, MissingArgumentsAfterFollowingReferences) {
  Variant empty;
  Variant omitted = Variant::Missing();
  // The reference holds the address of the local, so the referenced variants are declared ahead of
  // the table and must outlive its use.
  Variant refToOmitted = Variant::RefTo(&omitted);
  Variant chain = Variant::RefTo(&refToOmitted);
  Variant number(0);
  Variant refToNumber = Variant::RefTo(&number);
  const struct {
    const char* what;
    Variant value;
    bool missing;
  } cases[] = {
      {"empty", empty, true},
      {"omitted", omitted, true},
      {"omitted by reference", refToOmitted, true},
      {"omitted at the end of a chain", chain, true},
      {"another error value", Variant::Error(5), false},
      {"zero", number, false},
      {"zero by reference", refToNumber, false},
      {"empty text", Variant(""), false},
      {"null", Variant::Null(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMissingArgument(c.value), c.missing) << c.what;
}

TEST(AutomationErrorsTest, IntegersAndOptionalBooleans) {
  EXPECT_EQ(VariantToInt(Variant("41")), 41);
  Variant number(2.5);
  // The value is read through the reference, and 2.5 becomes 2: a half above an even number does
  // not go up.
  EXPECT_EQ(VariantToInt(Variant::RefTo(&number)), 2);
  const struct {
    Variant value;
    // Unreadable text and an omitted argument give code 5, while 1e12, far above the 32-bit limit
    // of about 2.1e9, gives 0x0A. The description is the same for all three, so the code alone
    // tells a bad kind of value from one out of range.
    uint16_t code;
  } failures[] = {{Variant("x"), 0x0005}, {Variant(1e12), 0x000A}, {Variant::Missing(), 0x0005}};
  for (const auto& f : failures) {
    try {
      VariantToInt(f.value);
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test at
      // the first one.
      ADD_FAILURE() << "converted";
    } catch (const DispatchException& e) {
      EXPECT_EQ(e.Code(), f.code);
      EXPECT_EQ(e.Description(), "Unable to convert to integer");
    }
  }

  // Unlike VariantToInt, OptionalBool does not throw for an omitted argument or for text it cannot
  // read: both give 0, the same as false. The result is normalised to 0 or 1, so 7 gives 1, and so
  // does a true VARIANT_BOOL, which is stored as -1.
  Variant yes = Variant::Bool(true);
  EXPECT_EQ(OptionalBool(yes), 1);
  EXPECT_EQ(OptionalBool(Variant::RefTo(&yes)), 1);
  EXPECT_EQ(OptionalBool(Variant::Bool(false)), 0);
  EXPECT_EQ(OptionalBool(Variant(7)), 1);
  EXPECT_EQ(OptionalBool(Variant("False")), 0);
  EXPECT_EQ(OptionalBool(Variant::Missing()), 0);
  EXPECT_EQ(OptionalBool(Variant()), 0);
  EXPECT_EQ(OptionalBool(Variant("maybe")), 0);
}

TEST(AutomationErrorsTest, StringListsFromTextsAndArrays) {
  std::string byRefText = "by reference";
  Variant text("one");
  Variant refToText = Variant::RefTo(&text);
  SafeArray texts = SafeArray::FromStrings({"a", "b", "c"});
  // The number in the middle shows how far reading gets: with no limit "x" is already in the list
  // when the 5 is refused, and with a limit of 1 the 5 is never reached.
  Variant badMiddle = VariantArray({Variant("x"), Variant(5), Variant("z")});
  Variant mixed = VariantArray({Variant("x"), Variant::ByRef(VT_BSTR, &byRefText), refToText});
  // Bounds are pairs of element count and lower bound, so the first index runs from 1 to 2 and the
  // second from 0 to 1. The corner {2, 0} is the last step along the first dimension. The list
  // walks (1,0) and (2,0), giving an empty text and then "second"; a walk along the second
  // dimension would miss it.
  std::optional<SafeArray> grid = SafeArray::Create(VT_BSTR, {{2, 1}, {2, 0}});
  const int32_t corner[] = {2, 0};
  grid->PutElement(corner, Variant("second"));
  const struct {
    const char* what;
    Variant value;
    // -1 takes every text there is. Any other number is the exact count wanted: longer arrays are
    // cut to it, and shorter input fails with kAutoErrNotEnoughValues before anything is added to
    // the list. A single text therefore satisfies only -1 or 1, and even 0 is refused.
    int32_t expected;
    uint32_t result;
    std::vector<std::string> list;
  } cases[] = {
      {"one text", text, -1, 0, {"one"}},
      {"one text wanted once", text, 1, 0, {"one"}},
      {"one text, two wanted", text, 2, kAutoErrNotEnoughValues, {}},
      {"one text, none wanted", text, 0, kAutoErrNotEnoughValues, {}},
      {"a text by reference", Variant::ByRef(VT_BSTR, &byRefText), -1, 0, {"by reference"}},
      {"a VARIANT reference to a text", refToText, -1, 0, {"one"}},
      {"text array", Variant::Array(texts), -1, 0, {"a", "b", "c"}},
      {"text array cut to two", Variant::Array(texts), 2, 0, {"a", "b"}},
      {"text array short of four", Variant::Array(texts), 4, kAutoErrNotEnoughValues, {}},
      {"text array by reference", Variant::ByRef(VT_ARRAY | VT_BSTR, &texts), -1, 0, {"a", "b", "c"}},
      {"first dimension of a grid", Variant::Array(*grid), -1, 0, {"", "second"}},
      {"VARIANT array of text kinds", mixed, -1, 0, {"x", "by reference", "one"}},
      {"VARIANT array with a number", badMiddle, -1, kAutoErrInvalidArgument, {"x"}},
      {"VARIANT array cut before the number", badMiddle, 1, 0, {"x"}},
      {"a number", Variant(5), -1, kAutoErrInvalidArgument, {}},
      {"an omitted argument", Variant::Missing(), -1, kAutoErrInvalidArgument, {}},
      {"a byte array", Variant(std::vector<BYTE>{'a'}), -1, kAutoErrInvalidArgument, {}},
      {"an integer array", Variant::Array(SafeArray::Vector(VT_I4, 2)), -1, kAutoErrInvalidArgument, {}},
      {"an empty text array", Variant::Array(SafeArray::FromStrings({})), -1, 0, {}},
  };
  for (const auto& c : cases) {
    // A fresh list for each case, because texts are appended and would otherwise pile up from one
    // case to the next.
    std::vector<std::string> list;
    EXPECT_EQ(VariantToStringList(c.value, list, c.expected), c.result) << c.what;
    EXPECT_EQ(list, c.list) << c.what;
  }
  // Texts are appended to what the list held.
  std::vector<std::string> list = {"kept"};
  EXPECT_EQ(VariantToStringList(text, list, -1), 0u);
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "one"}));
}

TEST(AutomationErrorsTest, PumpingDispatchesWaitingMessagesAndStopsAtAQuit) {
  PumpedHub pumped;
  ReceiverId frame = pumped.hub.AddReceiver("main frame");
  int handled = 0;
  pumped.hub.SetHandler(frame, 1205, [&](Message&) { return LRESULT(++handled); });
  // In CallerPumps mode a posted message only waits in the queue; the handler runs on this thread
  // once PumpPendingMessages is called.
  pumped.hub.Post(frame, 1205, 0, 0);
  pumped.hub.Post(frame, 1205, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(handled, 2);

  pumped.hub.PostQuit();
  try {
    // A waiting quit leaves the pump as an exception, which unwinds the running member. Its code
    // 0xF200 is the same as that of kAutoErrInvalidItem above, so the description is what tells
    // them apart.
    PumpPendingMessages();
    FAIL() << "the pump ignored the quit";
  } catch (const DispatchException& e) {
    EXPECT_EQ(e.Code(), 0xF200);
    EXPECT_EQ(e.Description(), "Kesto shutting down");
  }
  EXPECT_TRUE(pumped.hub.IsQuitWaiting()) << "the quit stays for the program's loop";
  EXPECT_TRUE(pumped.hub.TakeQuit());
  EXPECT_FALSE(pumped.hub.IsQuitWaiting());
}

TEST(AutomationErrorsTest, TheAbortFlagBelongsToTheCallingThread) {
  SetThreadAbortFlag(true);
  // Starts as true, so the final check passes only if the other thread really ran and read a
  // cleared flag of its own.
  bool seenElsewhere = true;
  std::thread other([&] { seenElsewhere = IsThreadAbortFlagSet(); });
  // The join must come before seenElsewhere is read, since the other thread writes it without a
  // lock.
  other.join();
  EXPECT_TRUE(IsThreadAbortFlagSet());
  EXPECT_FALSE(seenElsewhere);
  // The flag lives as long as the thread, which goes on to run other tests, so it has to be
  // cleared here.
  SetThreadAbortFlag(false);
}
