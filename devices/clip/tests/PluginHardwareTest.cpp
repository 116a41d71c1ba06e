// The plug-in clip device against clip-control objects that have only some of the members.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "devices/clip/PluginHardware.h"

namespace kesto {
namespace {

// A clip-control object made of the members a test gives it; every call is kept as a line.
class TestClipControl : public IDispatch {
public:
  using Member = std::function<Variant(WORD flags, std::span<const Variant> args)>;

  // The count starts at 1, so whoever creates the object already owns one reference.
  unsigned long AddRef() override { return ++m_refs; }
  unsigned long Release() override {
    // The count is copied to a local first, since no member may be touched after the delete.
    unsigned long left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  // Failed lookups are counted too. An unknown name leaves the id alone and answers
  // DISP_E_UNKNOWNNAME, which is how the device learns that a member is not there.
  HRESULT GetIDsOfNames(std::string_view name, DISPID& id) override {
    ++lookups;
    auto it = m_ids.find(std::string(name));
    if (it == m_ids.end()) return DISP_E_UNKNOWNNAME;
    id = it->second;
    return S_OK;
  }
  // Finds the member by its id, which counts from 1, and writes the call as one line: the name,
  // then "=" for a put, "?" for a get or "(" for a method, then the arguments with a comma after
  // each. Play with 0, 10, -1 and true becomes "Play(0,10,-1,-1,".
  HRESULT Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result, ExcepInfo*,
                 uint32_t*) override {
    const auto& [name, member] = m_members.at(size_t(id - 1));
    std::string line = name + (flags == DISPATCH_PROPERTYPUT ? "=" : flags == DISPATCH_PROPERTYGET ? "?" : "(");
    for (const Variant& a : args) {
      Variant value = a.Dereferenced();
      line += (value.Type() == VT_BSTR ? value.Str() : std::to_string(value.IntValue())) + ",";
    }
    // Kept before the member runs, so a member that throws still leaves its line.
    calls.push_back(line);
    Variant answer = member(flags, args);
    if (result != nullptr) *result = answer;
    return S_OK;
  }

  TestClipControl& Add(const std::string& name, Member member) {
    m_members.emplace_back(name, std::move(member));
    // The id is the size after the insertion, so the first member gets 1, matching the id - 1 in
    // Invoke.
    m_ids[name] = DISPID(m_members.size());
    return *this;
  }
  TestClipControl& Code(const std::string& name, int32_t code) {
    return Add(name, [code](WORD, std::span<const Variant>) { return Variant::Error(code); });
  }
  // A long property kept in the object.
  TestClipControl& Long(const std::string& name, int32_t initial) {
    values[name] = initial;
    // The lambda holds a plain pointer to the object. That is enough because the object owns the
    // lambda in m_members.
    return Add(name, [this, name](WORD flags, std::span<const Variant> args) {
      if (flags == DISPATCH_PROPERTYPUT) values[name] = int32_t(args.back().IntValue());
      return Variant(values[name]);
    });
  }

  std::vector<std::string> calls;
  std::map<std::string, int32_t> values;
  int lookups = 0;

private:
  // Private, so the object can't live on the stack or be deleted directly; it goes only through
  // Release.
  ~TestClipControl() override = default;
  std::atomic<unsigned long> m_refs{1};
  std::vector<std::pair<std::string, Member>> m_members;
  std::map<std::string, DISPID> m_ids;
};

// A device over a fresh object; the test keeps a pointer to the object (the device holds it).
struct Fixture {
  TestClipControl* control = new TestClipControl();
  std::unique_ptr<CPluginHardware> device;
  // Call this after the members are added. The device must take its reference before the test
  // gives up its own: the other way round the count would reach 0 and the object would delete
  // itself. Afterwards control is valid only as long as device lives.
  void Make() {
    device = std::make_unique<CPluginHardware>(control);
    control->Release();  // the device's reference is the one left
  }
};

TEST(PluginHardware, AnObjectWithOnlyPlayAndStop) {
  Fixture f;
  f.control->Code("Play", 0).Code("Stop", 1);
  f.Make();
  CPluginHardware& d = *f.device;
  EXPECT_FALSE(d.Load(3, "clip", kClipLoadVideo, 0, 10, -1, 0, 0));
  // The device number 3 does not appear in the recorded call, because this object has no "Device"
  // property to put it in; the closing true arrives as -1.
  EXPECT_TRUE(d.Play(3, 0, 10, -1, true));
  // The member answers 1, not 0, and this still counts as success; a negative code such as the -5
  // of "Record" in the next test does not.
  EXPECT_TRUE(d.Stop(3));
  EXPECT_FALSE(d.FastFwd(3));
  EXPECT_EQ(d.GetTimeCode(3), 0);
  EXPECT_FALSE(d.IsConnected(3));
  // The trim out is the duration less one, so a missing duration of 0 gives -1.
  EXPECT_EQ(d.GetTrimOut(), -1);
  EXPECT_EQ(d.GetDuration(), 0);
  std::string title;
  d.GetClipTitle(title);
  // The title used when the object has no "ClipTitle".
  EXPECT_EQ(title, "A&VI File");
  // The panel's controls.
  EXPECT_FALSE(d.CanBrowse());
  EXPECT_FALSE(d.CanLoop());
  EXPECT_FALSE(d.CanClear());
  EXPECT_FALSE(d.CanConfigure());
  EXPECT_FALSE(d.CanPlayToEnd());
  EXPECT_TRUE(d.HasTimeCode());
  EXPECT_TRUE(d.IsPluginDevice());
  EXPECT_EQ(d.TimelineAdd(), E_NOTIMPL);
  EXPECT_EQ(f.control->calls, (std::vector<std::string>{"Play(0,10,-1,-1,", "Stop("}));
  // Looked up by name on every call.
  int before = f.control->lookups;
  d.Stop(3);
  d.Stop(3);
  // Two calls must add at least four lookups, so ids are not remembered from one call to the next.
  // It is a lower bound, and more lookups per call would pass.
  EXPECT_GE(f.control->lookups - before, 4);
}

TEST(PluginHardware, DeviceOperationsPutTheDeviceFirst) {
  Fixture f;
  f.control->Long("Device", 0).Code("Load", 0).Code("Jog", 0).Long("TimeCode", 77).Code("Record", -5);
  f.control->Add("Connected", [](WORD, std::span<const Variant>) { return Variant::Bool(true); });
  f.Make();
  CPluginHardware& d = *f.device;
  EXPECT_TRUE(d.Load(4, "news.avi", 0x71, 1, 2, 3, 4, 5));
  // Stepping has no member of its own: forward is "Jog" with 1 and back is "Jog" with -1.
  EXPECT_TRUE(d.StepForward(5));
  EXPECT_TRUE(d.StepBack(6));
  EXPECT_TRUE(d.SetTimeCode(7, 250));
  EXPECT_EQ(d.GetTimeCode(8), 250);
  EXPECT_TRUE(d.IsConnected(9));
  EXPECT_FALSE(d.Record(2, 0, 0, 0));  // a failing code
  EXPECT_EQ(f.control->calls,
            (std::vector<std::string>{"Device=4,", "Load(news.avi,113,1,2,3,4,5,", "Device=5,", "Jog(1,", "Device=6,",
                                      "Jog(-1,", "Device=7,", "TimeCode=250,", "Device=8,", "TimeCode?", "Device=9,",
                                      "Connected?", "Device=2,", "Record(0,0,0,"}));
  // The text plays no part. The number is read back from "Device", where the failed Record left 2.
  EXPECT_EQ(d.GetDeviceNumber("ignored"), 2);
}

TEST(PluginHardware, ClearBrowseConfigureAndProperties) {
  Fixture f;
  f.control->Code("Clear", 0).Long("Device", 0).Long("Duration", 100).Long("LoopIn", 0).Code("TimelineAdd", 3);
  f.control->Add("Browse", [](WORD, std::span<const Variant> args) {
    // The path is passed as a reference variant, so the assignment lands in the device's own
    // variable; the cast only allows the call on a const argument.
    const_cast<Variant&>(args[0]).AssignThroughRef(Variant("/clips/chosen.avi"));
    return Variant::Error(0);
  });
  f.control->Add("Configure", [](WORD, std::span<const Variant>) { return Variant::Error(0); });
  f.control->Add("ClipTitle", [](WORD, std::span<const Variant>) { return Variant("E&vent"); });
  f.Make();
  CPluginHardware& d = *f.device;
  EXPECT_TRUE(d.CanClear() && d.CanBrowse() && d.CanConfigure() && d.CanLoop() && d.CanPlayToEnd());

  EXPECT_TRUE(d.Clear(-1));  // never touches "Device"
  EXPECT_EQ(f.control->calls, (std::vector<std::string>{"Clear("}));
  f.control->calls.clear();
  EXPECT_TRUE(d.Clear(3));  // no "ClearDevice": the device put, then "Clear"
  EXPECT_EQ(f.control->calls, (std::vector<std::string>{"Device=3,", "Clear("}));

  std::string path = "/clips";
  EXPECT_TRUE(d.Browse(path));
  EXPECT_EQ(path, "/clips/chosen.avi");

  // Clear left 3 here. Setting 0 makes sure that the 6 read back below was put by Configure
  // itself.
  f.control->values["Device"] = 0;
  int dev = 6;
  f.control->calls.clear();
  EXPECT_TRUE(d.Configure(&dev));
  EXPECT_EQ(dev, 6);  // read back from "Device"
  EXPECT_EQ(f.control->calls, (std::vector<std::string>{"Device=6,", "Configure(", "Device?"}));

  EXPECT_EQ(d.GetDuration(), 100);
  // 100 frames counted from 0 end at frame 99.
  EXPECT_EQ(d.GetTrimOut(), 99);
  EXPECT_TRUE(d.SetLoopIn(12));
  EXPECT_EQ(f.control->values["LoopIn"], 12);
  std::string title;
  d.GetClipTitle(title);
  EXPECT_EQ(title, "E&vent");
  EXPECT_EQ(d.TimelineAdd(), 3);
}

TEST(PluginHardware, ClearDeviceAndConfigureWithoutDevice) {
  Fixture f;
  f.control->Code("Clear", 0).Code("ClearDevice", -1).Code("Configure", 0);
  f.Make();
  // "Clear" would have succeeded, but once "ClearDevice" exists its failure is the answer and
  // "Clear" is not tried. The device number goes along as an argument, so no "Device" put is
  // needed.
  EXPECT_FALSE(f.device->Clear(2));  // "ClearDevice" decides
  EXPECT_EQ(f.control->calls, (std::vector<std::string>{"ClearDevice(2,"}));
  int dev = 9;
  EXPECT_TRUE(f.device->Configure(&dev));
  EXPECT_EQ(dev, 0);  // no "Device" property
  std::string path = "/start";
  EXPECT_FALSE(f.device->Browse(path));
  // A Browse that fails empties the path, so a caller that wants its old text must keep a copy.
  EXPECT_EQ(path, "");
}

TEST(PluginHardware, AThrowingMemberAnswersFalse) {
  Fixture f;
  f.control->Long("Device", 0);
  f.control->Add("Play", [](WORD, std::span<const Variant>) -> Variant { throw std::runtime_error("broken plug-in"); });
  // Throws an int, so a handler for std::exception alone would not be enough to keep the device
  // going.
  f.control->Add("Duration", [](WORD, std::span<const Variant>) -> Variant { throw 42; });
  f.Make();
  EXPECT_FALSE(f.device->Play(1, 0, 10, -1, false));
  EXPECT_EQ(f.device->GetDuration(), 0);
  EXPECT_EQ(f.device->GetTrimOut(), -1);
}

TEST(PluginHardware, ClipDataThroughTheRecordsAccess) {
  Fixture f;
  // Nine references come in: the name first, then eight numbers filled with ten times their index.
  // The port at index 1 becomes 10 and the last at index 8 becomes 80.
  f.control->Add("GetClipData", [](WORD, std::span<const Variant> args) {
    const_cast<Variant&>(args[0]).AssignThroughRef(Variant("from plug-in"));
    for (size_t i = 1; i < 9; ++i) const_cast<Variant&>(args[i]).AssignThroughRef(Variant(int32_t(i * 10)));
    return Variant::Error(0);
  });
  f.control->Code("SetClipData", 1);
  f.Make();
  f.device->SetPluginName("Clip Plug");
  // Null is refused before the record access is looked at: none is set yet, and a real pointer
  // gets E_NOTIMPL instead.
  EXPECT_EQ(f.device->GetClipData(nullptr), E_INVALIDARG);
  alignas(16) static char storage[64];  // stands for a clip record: only handed through
  auto* record = reinterpret_cast<CClipData*>(storage);
  EXPECT_EQ(f.device->GetClipData(record), E_NOTIMPL);  // no clip-record layer

  ClipDataFields applied;
  std::string appliedName;
  // The first function turns a record into fields and the second puts fields back into a record.
  // Both ignore the record's bytes, so the storage above is never read as a CClipData.
  SetClipDataAccess({[](const CClipData&) {
                       ClipDataFields fields;
                       fields.name = "record";
                       fields.port = 2;
                       fields.last = 9;
                       return fields;
                     },
                     [&](CClipData&, const ClipDataFields& fields, const std::string& plugin) {
                       applied = fields;
                       appliedName = plugin;
                     }});
  EXPECT_EQ(f.device->GetClipData(record), S_OK);
  EXPECT_EQ(applied.name, "from plug-in");
  EXPECT_EQ(applied.port, 10);
  EXPECT_EQ(applied.last, 80);
  EXPECT_EQ(appliedName, "Clip Plug");
  EXPECT_EQ(f.device->SetClipData(record), 1);
  // The values come from the reading function, in the same order as GetClipData: the name, port 2,
  // six fields left at 0, and last 9.
  EXPECT_EQ(f.control->calls.back(), "SetClipData(record,2,0,0,0,0,0,0,9,");
  // The access is shared by the whole process and its second function refers to locals of this
  // test, so it must be taken out before they go.
  SetClipDataAccess({});
}

}  // namespace
}  // namespace kesto
