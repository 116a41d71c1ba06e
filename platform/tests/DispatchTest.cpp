// Dispatch objects: member ids from the member list, look-up without case, the default member, the
// refused gets and puts, the put-by-call rule, argument conversion, the creatable classes and the
// enumerator of a collection.
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace kesto;

namespace {

// Counts the living Sample objects, so a test can see when a release really deletes one.
std::atomic<int> g_alive{0};

// A dispatch object with one member of each kind the tests need. The methods read their arguments
// by position, after the table's declared types have been applied to what the caller passed.
class Sample : public DispatchObject {
public:
  Sample() { ++g_alive; }
  ~Sample() override { --g_alive; }

  Variant Add(const DispatchArgs& args) { return Variant(args.I4(0) + args.I4(1)); }
  Variant GetLevel(const DispatchArgs&) { return Variant(m_level); }
  void SetLevel(const DispatchArgs&, const Variant& value) { m_level = value.I4(); }
  Variant GetName(const DispatchArgs&) { return Variant("sample"); }
  void SetNote(const DispatchArgs&, const Variant& value) { m_note = value.Str(); }
  // The table declares the index as VT_I2, so 40000 fails with an overflow in the conversion and
  // never gets here.
  Variant GetItem(const DispatchArgs& args) { return Variant(args.I4(0) * 10); }
  Variant Describe(const DispatchArgs& args) {
    // Position 1 can be read even when the caller passed a single value: a trailing VARIANT that
    // was left out arrives as an error variant holding DISP_E_PARAMNOTFOUND, the same as one
    // omitted explicitly.
    const Variant& optional = args[1];
    bool omitted = optional.Type() == VT_ERROR && optional.ErrorCode() == DISP_E_PARAMNOTFOUND;
    return Variant(args.Str(0) + (omitted ? " alone" : " with more"));
  }
  // No return is needed because the call throws; the caller sees DISP_E_EXCEPTION with this code
  // and text.
  Variant Fail(const DispatchArgs&) { ThrowDispatchException(0xF200, "Invalid Item %s%n"); }

  int32_t m_level = 3;
  std::string m_note;

protected:
  // Ids follow from the order of this list, counted from 1, and Default takes a position of its
  // own: Item is 5, the default entry 6, Describe 7. Inserting a member in the middle renumbers
  // those after it and breaks the ids the tests expect. The table is static, so it is built once
  // and shared by all Sample objects.
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<Sample>()
                                           .Method("Add", {VT_I4, VT_I4}, VT_I4, &Sample::Add)
                                           .Property("Level", VT_I4, &Sample::GetLevel, &Sample::SetLevel)
                                           .ReadOnly("Name", VT_BSTR, &Sample::GetName)
                                           .WriteOnly("Note", VT_BSTR, &Sample::SetNote)
                                           .ReadOnlyWithArgument("Item", {VT_I2}, VT_I4, &Sample::GetItem)
                                           .Default("Level")
                                           .Method("Describe", {VT_BSTR, VT_VARIANT}, VT_BSTR, &Sample::Describe)
                                           .Method("Fail", {}, VT_EMPTY, &Sample::Fail)
                                           .Open("Later", Variant(0))
                                           .Build();
    return table;
  }
};

// Members marked as readable on any thread, and their neighbours.
class Fixed : public DispatchObject {
public:
  Variant GetNumber(const DispatchArgs&) { return Variant(6); }
  void SetNumber(const DispatchArgs&, const Variant&) {}
  Variant GetItem(const DispatchArgs& args) { return Variant(args.I4(0)); }

protected:
  // AnyThread marks the member named just before it. Major and Item are read-only gets and
  // qualify; Settable and Count carry the mark too but are refused, one because it can be set and
  // the other because it is a method. The ids run Major 1, Minor 2, Settable 3, Item 4, the
  // default entry 5 and Count 6.
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<Fixed>()
                                           .ReadOnly("Major", VT_I4, &Fixed::GetNumber)
                                           .AnyThread()
                                           .ReadOnly("Minor", VT_I4, &Fixed::GetNumber)
                                           .Property("Settable", VT_I4, &Fixed::GetNumber, &Fixed::SetNumber)
                                           .AnyThread()
                                           .ReadOnlyWithArgument("Item", {VT_I4}, VT_I4, &Fixed::GetItem)
                                           .AnyThread()
                                           .Default("Major")
                                           .Method("Count", {}, VT_I4, &Fixed::GetNumber)
                                           .AnyThread()
                                           .Build();
    return table;
  }
};

// Gathers all that one invocation hands back, so a test can check the status, the result and the
// exception together.
struct Call {
  HRESULT hr = S_OK;
  Variant result;
  ExcepInfo exception;
};

// Calls by id straight on the object, so object must not be null.
Call Invoke(IDispatch* object, DISPID id, WORD flags, std::vector<Variant> args) {
  Call call;
  call.hr = object->Invoke(id, flags, args, &call.result, &call.exception, nullptr);
  return call;
}

// Looks the member up by name first. Unlike Invoke above it may be given a null object, which
// comes back as E_POINTER.
Call ByName(IDispatch* object, const char* name, WORD flags, std::vector<Variant> args) {
  Call call;
  call.hr = InvokeByName(object, name, flags, std::move(args), &call.result, &call.exception);
  return call;
}

constexpr WORD kCall = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
// A script reading a value in an expression cannot tell a property from a method, so both flags
// are set and the member's kind decides.
constexpr WORD kExpression = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

}  // namespace

TEST(DispatchTest, IdsFollowTheMemberListAndNamesIgnoreCase) {
  Sample* sample = new Sample();
  const struct {
    const char* name;
    DISPID id;
  } names[] = {{"Add", 1}, {"LEVEL", 2}, {"name", 3}, {"nOTE", 4}, {"Item", 5}, {"describe", 7}, {"Later", 9}};
  for (const auto& n : names) {
    // -7 is no id in the table, so a look-up that reports success without writing the id is
    // caught.
    DISPID id = -7;
    EXPECT_EQ(sample->GetIDsOfNames(n.name, id), S_OK) << n.name;
    EXPECT_EQ(id, n.id) << n.name;
  }
  DISPID id = 0;
  EXPECT_EQ(sample->GetIDsOfNames("Levels", id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(sample->GetIDsOfNames("", id), DISP_E_UNKNOWNNAME) << "the default entry has no name";
  DISPID byName = -7;
  EXPECT_TRUE(GetDispIdByName(sample, "level", byName));
  EXPECT_EQ(byName, 2);
  EXPECT_FALSE(GetDispIdByName(sample, "Levels", byName));
  byName = -7;
  EXPECT_FALSE(GetDispIdByName(nullptr, "Level", byName));
  EXPECT_EQ(byName, -7) << "a null object leaves the id alone";
  // Ids past the end of the list and unknown negative ones are both answered as member not found,
  // not used as an index.
  EXPECT_EQ(Invoke(sample, 99, kCall, {}).hr, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Invoke(sample, -5, kCall, {}).hr, DISP_E_MEMBERNOTFOUND);

  // Id 0 and the default entry's own position both stand for Level.
  EXPECT_EQ(Invoke(sample, DISPID_VALUE, kGet, {}).result, Variant(3));
  EXPECT_EQ(Invoke(sample, 6, kGet, {}).result, Variant(3));
  // The default member can be written as well as read: the put through id 0 lands in m_level.
  EXPECT_EQ(Invoke(sample, DISPID_VALUE, kPut, {Variant(8)}).hr, S_OK);
  EXPECT_EQ(sample->m_level, 8);
  sample->Release();
}

TEST(DispatchTest, GetsPutsAndCallsFollowTheMemberKind) {
  Sample* sample = new Sample();
  // The rows share one Sample, and this works because every put among them is refused: Level still
  // reads 3 wherever it is asked for. A row with a successful put would change what later rows
  // see.
  const struct {
    const char* what;
    const char* name;
    WORD flags;
    std::vector<Variant> args;
    HRESULT hr;
    Variant result;
    uint16_t code;  // of the raised exception
  } cases[] = {
      {"method with converted arguments", "Add", kExpression, {Variant("2"), Variant(3.4)}, S_OK, Variant(5), 0},
      {"property get", "Level", kGet, {}, S_OK, Variant(3), 0},
      {"property get in an expression", "Level", kExpression, {}, S_OK, Variant(3), 0},
      {"put on a read-only property", "Name", kPut, {Variant("x")}, DISP_E_EXCEPTION, {}, kSetNotSupported},
      {"get of a write-only property", "Note", kGet, {}, DISP_E_EXCEPTION, {}, kGetNotSupported},
      {"put on a read-only property with an argument", "Item", kPut, {Variant(1), Variant(2)}, DISP_E_EXCEPTION, {},
       kSetNotSupported},
      {"get with an argument", "Item", kGet, {Variant(4)}, S_OK, Variant(40), 0},
      {"statement call with one value more is a put", "Item", kCall, {Variant(1), Variant(2)}, DISP_E_EXCEPTION,
       {}, kSetNotSupported},
      {"put on a method", "Add", kPut, {Variant(1)}, DISP_E_MEMBERNOTFOUND, {}, 0},
      {"too many arguments", "Add", kCall, {Variant(1), Variant(2), Variant(3)}, DISP_E_BADPARAMCOUNT, {}, 0},
      {"too few arguments", "Add", kCall, {Variant(1)}, DISP_E_BADPARAMCOUNT, {}, 0},
      {"a typed argument left out", "Add", kCall, {Variant(1), Variant::Missing()}, DISP_E_PARAMNOTFOUND, {}, 0},
      {"a wrong type is the conversion's error", "Add", kCall, {Variant("one"), Variant(2)}, DISP_E_TYPEMISMATCH, {},
       0},
      {"out of range is the conversion's error", "Item", kGet, {Variant(40000)}, DISP_E_OVERFLOW, {}, 0},
      {"an object where a number is wanted", "Add", kCall, {Variant::Dispatch(nullptr), Variant(1)},
       DISP_E_TYPEMISMATCH, {}, 0},
      {"a trailing VARIANT may be left out", "Describe", kCall, {Variant("text")}, S_OK, Variant("text alone"), 0},
      {"an omitted VARIANT passes as omitted", "Describe", kCall, {Variant("text"), Variant::Missing()}, S_OK,
       Variant("text alone"), 0},
      {"a given VARIANT passes as given", "Describe", kCall, {Variant("text"), Variant(1)}, S_OK,
       Variant("text with more"), 0},
      {"an open member answers its neutral value", "Later", kCall, {Variant(1), Variant("x")}, S_OK, Variant(0), 0},
  };
  for (const auto& c : cases) {
    Call call = ByName(sample, c.name, c.flags, c.args);
    EXPECT_EQ(call.hr, c.hr) << c.what;
    // The result means something only after success, and the exception code only with
    // DISP_E_EXCEPTION, so each is compared in its own case.
    if (c.hr == S_OK) {
      EXPECT_EQ(call.result, c.result) << c.what;
    }
    if (c.hr == DISP_E_EXCEPTION) {
      EXPECT_EQ(call.exception.code, c.code) << c.what;
    }
  }
  sample->Release();
}

TEST(DispatchTest, StatementCallsSetPropertiesAsRecordedLinesDo) {
  Sample* sample = new Sample();
  // "Object.Level 9" and "Object.Note "x"" arrive as method calls with one value more than the get takes.
  EXPECT_EQ(ByName(sample, "Level", kCall, {Variant("9")}).hr, S_OK);
  // The text "9" was converted to the property's VT_I4 before the setter ran. Level's get takes no
  // argument, so a single value is already one more and turns the call into a put.
  EXPECT_EQ(sample->m_level, 9);
  EXPECT_EQ(ByName(sample, "Note", kCall, {Variant(12)}).hr, S_OK);
  // Conversion works the other way too: the number 12 becomes text because Note is declared
  // VT_BSTR.
  EXPECT_EQ(sample->m_note, "12");
  // Omitted arguments do not count towards the extra value.
  EXPECT_EQ(ByName(sample, "Level", kCall, {Variant::Missing()}).result, Variant(9));
  // A by-reference value is read through.
  Variant level(4);
  // RefTo keeps the address of level, so that variable has to live until the call returns.
  EXPECT_EQ(ByName(sample, "Level", kPut, {Variant::RefTo(&level)}).hr, S_OK);
  EXPECT_EQ(sample->m_level, 4);
  EXPECT_EQ(ByName(sample, "Level", kPut, {Variant("high")}).hr, DISP_E_TYPEMISMATCH);
  // The conversion fails before the setter is reached, so the old value survives.
  EXPECT_EQ(sample->m_level, 4);
  sample->Release();
}

TEST(DispatchTest, RaisedErrorsReachTheCallerAsTheirCodeAndText) {
  Sample* sample = new Sample();
  Call call = ByName(sample, "Fail", kCall, {});
  EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(call.exception.code, 0xF200);
  EXPECT_EQ(call.exception.description, "Invalid Item %s%n") << "texts pass as they are, never as formats";
  // A null object is reported as an error code, and nothing is looked up or called.
  EXPECT_EQ(ByName(nullptr, "Fail", kCall, {}).hr, E_POINTER);
  sample->Release();
}

TEST(DispatchTest, TheFinalReleaseDeletesTheObject) {
  // The count is compared with its value at the start, not with zero, so objects alive elsewhere
  // would not disturb the test.
  int before = g_alive.load();
  IDispatch* object = new Sample();
  EXPECT_EQ(g_alive.load(), before + 1);
  // A new object starts with one reference, held by its creator, so the first AddRef answers 2 and
  // the second Release brings it to 0 and deletes it.
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(g_alive.load(), before + 1);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(g_alive.load(), before);
}

TEST(DispatchTest, ClassesAreCreatedByNameWithoutCase) {
  // The factory runs once for each creation and returns an object whose first reference belongs to
  // the caller, hence the two releases below.
  RegisterDispatchClass("Test.Sample", [] { return new Sample(); });
  IDispatch* first = CreateDispatchObject("test.SAMPLE");
  IDispatch* second = CreateDispatchObject("Test.Sample");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second) << "each creation is a new object";
  first->Release();
  second->Release();
  EXPECT_EQ(CreateDispatchObject("Test.Other"), nullptr);
  // The registration outlasts this function unless it is undone, so it is removed here, which also
  // shows that the name stops working.
  UnregisterDispatchClass("Test.Sample");
  EXPECT_EQ(CreateDispatchObject("Test.Sample"), nullptr);
}

namespace {

// A collection whose table names its enumerator over Count and an item taking a 0-based index.
class Shelf : public DispatchObject {
public:
  std::vector<int32_t> items{7, 8, 9};
  Variant GetCount(const DispatchArgs&) { return Variant(int32_t(items.size())); }
  // The bounds-checked at() throws for an index outside the items instead of reading past them.
  Variant Item(const DispatchArgs& args) { return Variant(items.at(size_t(args.I4(0)))); }

protected:
  // Enumerator names the two members that the walk goes through, Count for the length and Item for
  // each element. It gets the last id, 3, after Count 1 and Item 2.
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<Shelf>()
                                           .ReadOnly("Count", VT_I4, &Shelf::GetCount)
                                           .Method("Item", {VT_I4}, VT_I4, &Shelf::Item)
                                           .Enumerator("Count", "Item")
                                           .Build();
    return table;
  }
};

}  // namespace

TEST(DispatchTest, ACollectionsEnumeratorWalksItsItemsAndFollowsItsCount) {
  // Attach takes over the reference that came with new, so the test does not call Release itself.
  DispatchPtr shelf = DispatchPtr::Attach(new Shelf());
  DISPID id = DISPID_UNKNOWN;
  ASSERT_TRUE(GetDispIdByName(shelf.Get(), "_NewEnum", id));
  EXPECT_EQ(id, 3) << "the enumerator goes last: the other members keep their ids";
  const Call call = Invoke(shelf.Get(), DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(call.hr, S_OK);
  // items is a plain pointer into the result, so call has to stay in scope for the whole walk.
  auto* items = dynamic_cast<IEnumVariant*>(call.result.DispatchValue());
  ASSERT_NE(items, nullptr);

  Variant got[4];
  uint32_t fetched = 0;
  EXPECT_EQ(items->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].I4(), 7);
  EXPECT_EQ(got[1].I4(), 8);
  static_cast<Shelf*>(shelf.Get())->items.push_back(10);  // the walk sees the collection as it is now
  // Four are asked for but only 9 and the newly added 10 are left. S_FALSE reports the short
  // fetch, and fetched tells how many entries of got were filled.
  EXPECT_EQ(items->Next(4, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1].I4(), 10);
  EXPECT_EQ(items->Reset(), S_OK);
  // Skipping three of the four items leaves the walk at the last one, 10.
  EXPECT_EQ(items->Skip(3), S_OK);
  EXPECT_EQ(items->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0].I4(), 10);

  // A table that names no enumerator has none.
  DispatchPtr plain = DispatchPtr::Attach(new Sample());
  EXPECT_EQ(Invoke(plain.Get(), DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}).hr, DISP_E_MEMBERNOTFOUND);
}

TEST(DispatchTest, OnlyGetsOfMembersMarkedAnyThreadMayRunOnAnyThread) {
  Fixed* fixed = new Fixed();
  // These lists must be named variables that outlive the table below, because its rows hold
  // references to them, not copies.
  const std::vector<Variant> none, one{Variant(3)}, two{Variant(3), Variant(4)};
  const struct {
    DISPID id;
    WORD flags;
    const std::vector<Variant>& args;
    bool anyThread;
  } cases[] = {
      {1, kGet, none, true},         // a marked get
      {1, kExpression, none, true},  // as a script reads it
      {DISPID_VALUE, kGet, none, true},  // the default member stands for a marked one
      {1, kPut, one, false},         // a put is no get
      {2, kGet, none, false},        // not marked
      {3, kGet, none, false},        // marked, but it can be set
      {4, kGet, one, true},          // a marked get with its argument
      {4, kCall, two, false},        // one value more: a put by statement
      {6, kCall, none, false},       // a method, marked or not
      {99, kGet, none, false},       // no such member
  };
  // The answer depends on the id, the flags and the number of arguments together: member 4
  // qualifies with one argument, but with two the same member is being set.
  for (const auto& c : cases) EXPECT_EQ(fixed->IsAnyThreadGet(c.id, c.flags, c.args), c.anyThread) << c.id << " " << c.flags;
  fixed->Release();
}
