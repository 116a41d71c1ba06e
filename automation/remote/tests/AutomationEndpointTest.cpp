// The remote objects on a socket of their own, without the program: member calls through remote
// proxies on the hub's thread, lookups and fixed values answered on the socket's thread in request order, by-reference outputs, member errors, objects by handle, bad
// handles and malformed frames, objects freed when a client goes, events to advised clients and a
// client that does not read.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/tests/AutomationTestClient.h"
#include "automation/CallOrigin.h"
#include "automation/ImageProxy.h"
#include "automation/ValueObjects.h"
#include "automation/remote/AutomationClient.h"
#include "automation/remote/AutomationEndpoint.h"
#include "automation/remote/AutomationSocket.h"
#include "automation/remote/RemoteProtocol.h"
#include "automation/remote/WireFormat.h"
#include "platform/MessageHub.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::remote {
namespace {

std::atomic<int> g_live{0};

// A small object model: a property, an echo, a failing member, outputs by reference, child objects,
// where the call ran, and a member that blocks until it is let go.
class TestObject : public DispatchObject {
public:
  explicit TestObject(MessageHub* hub) : m_hub(hub) { ++g_live; }
  ~TestObject() override { --g_live; }

  Variant GetValue(const DispatchArgs&) { return Variant(m_value); }
  void SetValue(const DispatchArgs&, const Variant& value) { m_value = int32_t(value.IntValue()); }
  Variant Echo(const DispatchArgs& args) { return FollowReferences(args[0]).Dereferenced(); }
  Variant Fail(const DispatchArgs&) { ThrowDispatchException(0xF105, "Unable to parse primitive mask"); }
  Variant Swap(const DispatchArgs& args) {
    const Variant a = FollowReferences(args[0]).Dereferenced(), b = FollowReferences(args[1]).Dereferenced();
    args[0].AssignThroughRef(b);
    args[1].AssignThroughRef(a);
    return {};
  }
  Variant Child(const DispatchArgs& args) {
    auto* child = new TestObject(m_hub);
    child->m_value = args.I4(0);
    return Variant::AttachDispatch(child);
  }
  Variant OnHub(const DispatchArgs&) { return Variant::Bool(m_hub->IsHubThread()); }
  Variant Outside(const DispatchArgs&) { return Variant::Bool(IsOutsideAutomationCall()); }
  Variant Block(const DispatchArgs&) {
    blocked = true;
    while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
  }
  Variant Sum(const DispatchArgs& args) {
    const SafeArray* array = FollowReferences(args[0]).Dereferenced().ArrayValue();
    int64_t sum = 0;
    for (size_t i = 0; array && i < array->TotalElements(); ++i) {
      Variant element;
      array->GetAt(i, element);
      sum += element.IntValue();
    }
    return Variant(int32_t(sum));
  }
  Variant ValueOf(const DispatchArgs& args) {
    IDispatch* other = args.Dispatch(0);
    Variant value;
    if (other) InvokeByName(other, "Value", DISPATCH_PROPERTYGET, {}, &value);
    return value;
  }

  Variant Version(const DispatchArgs&) {
    return Variant::AttachDispatch(new CKestoVersion("Version 6.5, RU 2", "Build 1254", "/opt/kesto/"));
  }

  Variant Image(const DispatchArgs&) {
    return Variant::AttachDispatch(CImageProxy::ForPixels(std::vector<uint8_t>(4 * 2 * 4, 128), 4, 2, "RGBA"));
  }

  static std::atomic<bool> blocked, letGo;

protected:
  const DispatchTable& Table() const override {
    using T = TestObject;
    static const DispatchTable table = MemberList<T>()
                                           .Property("Value", VT_I4, &T::GetValue, &T::SetValue)
                                           .Method("Echo", {VT_VARIANT}, VT_VARIANT, &T::Echo)
                                           .Method("Fail", {}, VT_EMPTY, &T::Fail)
                                           .Method("Swap", {VT_VARIANT, VT_VARIANT}, VT_EMPTY, &T::Swap)
                                           .Method("Child", {VT_I4}, VT_DISPATCH, &T::Child)
                                           .Method("OnHub", {}, VT_BOOL, &T::OnHub)
                                           .Method("Outside", {}, VT_BOOL, &T::Outside)
                                           .Method("Block", {}, VT_EMPTY, &T::Block)
                                           .Method("Sum", {VT_VARIANT}, VT_I4, &T::Sum)
                                           .Method("ValueOf", {VT_DISPATCH}, VT_I4, &T::ValueOf)
                                           .Method("Image", {}, VT_DISPATCH, &T::Image)
                                           .ReadOnly("Version", VT_DISPATCH, &T::Version)
                                           .Default("Value")
                                           .Build();
    return table;
  }

private:
  MessageHub* m_hub;
  int32_t m_value = 0;
};
std::atomic<bool> TestObject::blocked{false}, TestObject::letGo{false};

// Each connection's root object: a test object of its own.
void ServeTestRoots(AutomationSocket& socket, MessageHub* hub) {
  socket.SetHandler(kCreateRoot, [hub](AutomationConnection& connection, const AutomationFrame& request) {
    AutomationFrame answer{uint16_t(request.type | kAnswer), {}};
    PutI32(answer.payload, 0);
    PutU32(answer.payload, connection.AddHandle(new TestObject(hub)));
    return std::optional(answer);
  });
}

class AutomationEndpointTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kesto-remote-XXXXXX";
    m_root = ::mkdtemp(pattern);
    m_path = (m_root / "kesto" / "automation.sock").string();
    m_socket.SetLog([this](const std::string& text) {
      std::lock_guard lock(m_lock);
      m_log.push_back(text);
    });
    m_socket.SetHandler(kHello, [](AutomationConnection&, const AutomationFrame& request) {
      AutomationFrame answer{uint16_t(request.type | kAnswer), {}};
      PutI32(answer.payload, 0);
      PutU32(answer.payload, kProtocolVersion);
      return std::optional(answer);
    });
    ServeTestRoots(m_socket, &m_hub);
    AutomationEndpoint::Options options;
    options.hub = &m_hub;
    options.serving = [] { return true; };
    m_endpoint = std::make_unique<AutomationEndpoint>(m_socket, options);
    std::string error;
    ASSERT_TRUE(m_socket.Open(m_path, &error)) << error;
    TestObject::blocked = TestObject::letGo = false;
  }
  void TearDown() override {
    TestObject::letGo = true;
    // The clients have gone with the test: their objects are let go on the hub's thread before it stops.
    EXPECT_TRUE(testing::WaitUntil([this] { return m_socket.ConnectionCount() == 0 && g_live.load() == 0; }));
    m_socket.Close();
    m_endpoint.reset();
    m_hub.Shutdown();
    std::filesystem::remove_all(m_root);
  }

  std::shared_ptr<AutomationClient> Connect() {
    std::string error;
    auto client = AutomationClient::Connect(m_path, nullptr, &error);
    EXPECT_TRUE(client) << error;
    return client;
  }
  bool LogHas(const std::string& text) {
    std::lock_guard lock(m_lock);
    for (const std::string& line : m_log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path m_root;
  std::string m_path;
  QueueMessageHub m_hub;
  AutomationSocket m_socket;
  std::unique_ptr<AutomationEndpoint> m_endpoint;
  std::mutex m_lock;
  std::vector<std::string> m_log;
};

TEST_F(AutomationEndpointTest, ProxiesGetPutAndCallOnTheHubThreadAsOutsideCalls) {
  auto client = Connect();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Hello(), kProtocolVersion);
  DispatchPtr root = client->CreateRoot();
  ASSERT_TRUE(root);

  Variant result;
  ASSERT_EQ(InvokeByName(root.Get(), "value", DISPATCH_PROPERTYPUT, {Variant(int32_t(41))}, nullptr), S_OK);
  ASSERT_EQ(InvokeByName(root.Get(), "Value", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result, Variant(int32_t(41)));
  ASSERT_EQ(InvokeByName(root.Get(), "OnHub", DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.BoolValue(), VARIANT_TRUE) << "calls run on the hub's thread";
  ASSERT_EQ(InvokeByName(root.Get(), "Outside", DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.BoolValue(), VARIANT_TRUE) << "and are marked as outside calls";

  // Values of every kind travel both ways unchanged.
  std::optional<SafeArray> grid = SafeArray::Create(VT_VARIANT, {{2, 1}, {2, -1}});
  ASSERT_TRUE(grid);
  grid->PutAt(0, Variant("é"));
  grid->PutAt(1, Variant(2.5));
  grid->PutAt(2, Variant::Bool(true));
  grid->PutAt(3, Variant::Array(SafeArray::FromBytes({1, 2, 3})));
  const Variant values[] = {Variant(),
                            Variant::Null(),
                            Variant(int32_t(-7)),
                            Variant::Integer(VT_I2, -3),
                            Variant::Integer(VT_UI1, 200),
                            Variant::Integer(VT_I8, int64_t(1) << 40),
                            Variant::Single(1.5f),
                            Variant(3.25),
                            Variant::Date(45000.5),
                            Variant::Currency(123456),
                            Variant::Bool(false),
                            Variant::Error(DISP_E_PARAMNOTFOUND),
                            Variant("Grüße \xE2\x80\x94 text"),
                            Variant(std::vector<BYTE>{0, 255, 7}),
                            Variant::Array(SafeArray::FromStrings({"a", "b"})),
                            Variant::Array(std::move(*grid))};
  for (const Variant& value : values) {
    Variant echoed;
    ASSERT_EQ(InvokeByName(root.Get(), "Echo", DISPATCH_METHOD, {value}, &echoed), S_OK) << value.Type();
    EXPECT_EQ(echoed, value) << "type " << value.Type();
  }
}

TEST_F(AutomationEndpointTest, OutputsByReferenceErrorsAndObjectsByHandle) {
  auto client = Connect();
  DispatchPtr root = client->CreateRoot();
  ASSERT_TRUE(root);

  Variant a(int32_t(1)), b("two");
  ASSERT_EQ(InvokeByName(root.Get(), "Swap", DISPATCH_METHOD, {Variant::RefTo(&a), Variant::RefTo(&b)}, nullptr), S_OK);
  EXPECT_EQ(a, Variant("two"));
  EXPECT_EQ(b, Variant(int32_t(1)));

  ExcepInfo error;
  EXPECT_EQ(InvokeByName(root.Get(), "Fail", DISPATCH_METHOD, {}, nullptr, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.code, 0xF105);
  EXPECT_EQ(error.description, "Unable to parse primitive mask");
  DISPID id = 0;
  EXPECT_EQ(root->GetIDsOfNames("NoSuchMember", id), DISP_E_UNKNOWNNAME);

  // An object comes back as a proxy of its own, and goes back in as the object it stands for.
  Variant child;
  ASSERT_EQ(InvokeByName(root.Get(), "Child", DISPATCH_METHOD, {Variant(int32_t(9))}, &child), S_OK);
  ASSERT_NE(child.DispatchValue(), nullptr);
  Variant value;
  ASSERT_EQ(InvokeByName(child.DispatchValue(), "Value", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(value.I4(), 9);
  ASSERT_EQ(InvokeByName(root.Get(), "ValueOf", DISPATCH_METHOD, {child}, &value), S_OK);
  EXPECT_EQ(value.I4(), 9);
  // Through the default member, as a script's conversion reads it.
  Variant text;
  ASSERT_EQ(VariantChangeType(text, child, 0, VT_BSTR), S_OK);
  EXPECT_EQ(text.Str(), "9");
  EXPECT_EQ(g_live.load(), 2);
  child.Clear();
  EXPECT_TRUE(testing::WaitUntil([] { return g_live.load() == 1; })) << "a released proxy frees its object";
}

TEST_F(AutomationEndpointTest, MembersThatTakeOrGiveMemoryAddressesRefuseTheSocketsCalls) {
  auto client = Connect();
  DispatchPtr root = client->CreateRoot();
  ASSERT_TRUE(root);
  Variant image;
  ASSERT_EQ(InvokeByName(root.Get(), "Image", DISPATCH_METHOD, {}, &image), S_OK);
  ASSERT_NE(image.DispatchValue(), nullptr);
  Variant address{int32_t(0x1000)}, key{int32_t(kImageByReferenceKey)}, w, h;
  ExcepInfo error;
  EXPECT_EQ(InvokeByName(image.DispatchValue(), "FromDIB", DISPATCH_METHOD, {Variant::RefTo(&address)}, nullptr, &error),
            DISP_E_EXCEPTION);
  EXPECT_EQ(error.code, 0xF105) << "the invalid-argument error";
  error = {};
  EXPECT_EQ(InvokeByName(image.DispatchValue(), "GetImageData", DISPATCH_METHOD,
                         {Variant::RefTo(&key), Variant::RefTo(&w), Variant::RefTo(&h)}, nullptr, &error),
            DISP_E_EXCEPTION);
  EXPECT_EQ(error.code, 0xF105);
  EXPECT_EQ(key, Variant(int32_t(kImageByReferenceKey))) << "no address came back";
  // The array form is open to outside clients.
  Variant data;
  ASSERT_EQ(InvokeByName(image.DispatchValue(), "GetImageData", DISPATCH_METHOD,
                         {Variant::RefTo(&data), Variant::RefTo(&w), Variant::RefTo(&h)}, nullptr),
            S_OK);
  EXPECT_TRUE(data.IsArray());
  EXPECT_EQ(w, Variant(int32_t(4)));
}

// Name lookups in the program's own objects and gets of values that never change (a version's
// numbers) read nothing the hub's thread writes: they are answered while that thread is held up, yet
// never before the answer to an earlier request of the same connection.
TEST_F(AutomationEndpointTest, LookupsAndFixedValuesAreAnsweredWithoutTheHubInRequestOrder) {
  using Client = kesto::testing::AutomationTestClient;
  Client client(m_path);
  ASSERT_TRUE(client.Connected());
  std::optional<AutomationFrame> created = client.Request(kCreateRoot);
  ASSERT_TRUE(created);
  const uint32_t root = Client::Value(*created);
  auto idOf = [&](uint32_t handle, const std::string& name) {
    WireWriter out;
    out.U32(handle);
    out.Text(name);
    std::optional<AutomationFrame> answer = client.Request(kGetIds, out.Take());
    return answer && Client::Result(*answer) == S_OK ? int32_t(Client::Value(*answer)) : -1;
  };
  auto call = [](uint32_t handle, int32_t id, WORD flags, std::vector<uint8_t> value = {}) {
    WireWriter out;
    out.U32(handle);
    out.I32(id);
    out.U16(flags);
    out.U16(value.empty() ? 0 : 1);
    out.Bytes(value.data(), value.size());
    return out.Take();
  };
  // An answer's value: its type, then (for the types used here) 32 bits.
  auto valueOf = [](const std::optional<AutomationFrame>& answer) {
    uint32_t value = 0;
    EXPECT_TRUE(answer && Client::Result(*answer) == S_OK && GetU32(answer->payload, 6, value));
    return value;
  };
  const int32_t value = idOf(root, "Value");
  ASSERT_EQ(Client::Result(*client.Request(kInvoke, call(root, value, DISPATCH_PROPERTYPUT, {VT_I4, 0, 41, 0, 0, 0}))), S_OK);
  const uint32_t version = valueOf(client.Request(kInvoke, call(root, idOf(root, "Version"), DISPATCH_PROPERTYGET)));
  ASSERT_NE(version, 0u);
  const int32_t major = idOf(version, "MajorVersion");
  ASSERT_GT(major, 0);

  // Another client holds the hub's thread in a call.
  auto other = Connect();
  DispatchPtr otherRoot = other->CreateRoot();
  std::thread blocker([&] { InvokeByName(otherRoot.Get(), "Block", DISPATCH_METHOD, {}, nullptr); });
  ASSERT_TRUE(testing::WaitUntil([] { return TestObject::blocked.load(); }));
  EXPECT_EQ(idOf(root, "Echo"), 2) << "a lookup is answered meanwhile";
  EXPECT_EQ(idOf(version, "build"), 6);
  EXPECT_EQ(valueOf(client.Request(kInvoke, call(version, major, DISPATCH_PROPERTYGET))), 6u) << "and so is the version";

  // Behind a request that waits for the hub, the version's number waits its turn.
  ASSERT_TRUE(client.Send(kInvoke, call(root, value, DISPATCH_PROPERTYGET)));
  ASSERT_TRUE(client.Send(kInvoke, call(version, major, DISPATCH_PROPERTYGET)));
  ASSERT_TRUE(client.Send(kGetIds, [&] {
    WireWriter out;
    out.U32(version);
    out.Text("Minorversion");
    return out.Take();
  }()));
  TestObject::letGo = true;
  blocker.join();
  EXPECT_EQ(valueOf(client.Receive()), 41u);
  EXPECT_EQ(valueOf(client.Receive()), 6u);
  std::optional<AutomationFrame> lookup = client.Receive();
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->type, kGetIds | kAnswer);
  EXPECT_EQ(Client::Value(*lookup), 5u);
  // A member the object does not have, and a put on a value that never changes, answer as ever.
  EXPECT_EQ(idOf(version, "Patch"), -1);
  EXPECT_EQ(Client::Result(*client.Request(kInvoke, call(version, major, DISPATCH_PROPERTYPUT, {VT_I4, 0, 7, 0, 0, 0}))),
            DISP_E_EXCEPTION);
}

// A client that sends its next requests before the answers, while an earlier one waits for the hub's
// thread: the requests the socket's thread answers itself wait their turn behind it.
TEST_F(AutomationEndpointTest, APipeliningClientGetsEveryAnswerInTheOrderOfItsRequests) {
  using Client = kesto::testing::AutomationTestClient;
  Client client(m_path);
  ASSERT_TRUE(client.Connected());
  std::optional<AutomationFrame> created = client.Request(kCreateRoot);
  ASSERT_TRUE(created);
  const uint32_t root = Client::Value(*created);
  auto other = Connect();
  DispatchPtr otherRoot = other->CreateRoot();
  std::thread blocker([&] { InvokeByName(otherRoot.Get(), "Block", DISPATCH_METHOD, {}, nullptr); });
  ASSERT_TRUE(testing::WaitUntil([] { return TestObject::blocked.load(); }));

  auto invoke = [](uint32_t handle) {
    WireWriter out;
    out.U32(handle);
    out.I32(1);  // Value
    out.U16(DISPATCH_PROPERTYGET);
    out.U16(0);
    return out.Take();
  };
  auto word = [](uint32_t value) {
    WireWriter out;
    out.U32(value);
    return out.Take();
  };
  WireWriter advise;
  advise.U16(0);
  const struct {
    uint16_t type;
    std::vector<uint8_t> payload;
    uint16_t answer;
  } requests[] = {
      {kInvoke, invoke(root), kInvoke | kAnswer},  // waits for the hub's thread
      {kHello, {}, kHello | kAnswer},
      {kRelease, word(root + 100), kRelease | kAnswer},  // a handle the connection does not hold
      {kInvoke, invoke(root + 100), kInvoke | kAnswer},
      {kAdvise, advise.Take(), kAdvise | kAnswer},
      {kUnadvise, {}, kUnadvise | kAnswer},
      {kSetClient, word(0), kError},  // a type no one serves here
      {kCreateRoot, {}, kCreateRoot | kAnswer},
      {kInvoke, invoke(root), kInvoke | kAnswer},
  };
  for (const auto& r : requests) ASSERT_TRUE(client.Send(r.type, r.payload));
  TestObject::letGo = true;
  blocker.join();
  std::vector<uint16_t> sent, answered;
  for (const auto& r : requests) {
    sent.push_back(r.answer);
    std::optional<AutomationFrame> answer = client.Receive();
    answered.push_back(answer ? answer->type : 0);
  }
  EXPECT_EQ(answered, sent);
}

// One INVOKE frame of 16 MB of empty values (2 bytes each on the wire, far more once read) is refused
// before it grows: the memory it may take is bounded, and a call on a member the object does not have
// is refused before its arguments are read.
TEST_F(AutomationEndpointTest, AnInvokeFrameCannotTakeManyTimesItsSizeInMemory) {
  using Client = kesto::testing::AutomationTestClient;
  Client client(m_path);
  ASSERT_TRUE(client.Connected());
  std::optional<AutomationFrame> created = client.Request(kCreateRoot);
  ASSERT_TRUE(created);
  const uint32_t root = Client::Value(*created);
  auto frame = [](uint32_t handle, int32_t member) {
    const uint32_t elements = (16u << 20) / 2 - 64;
    WireWriter out;
    out.U32(handle);
    out.I32(member);
    out.U16(DISPATCH_METHOD);
    out.U16(1);
    out.U16(VT_ARRAY | VT_VARIANT);
    out.U16(1);
    out.U32(elements);
    out.I32(0);
    std::vector<uint8_t> payload = out.Take();
    payload.resize(payload.size() + size_t(elements) * 2, 0);
    return payload;
  };
  auto peakKb = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return 0LL;
  };
  const struct {
    const char* what;
    uint32_t handle;
    int32_t member;
    HRESULT result;
  } cases[] = {
      {"a call of a member", root, 9, E_OUTOFMEMORY},
      {"an unknown handle", root + 100, 9, E_INVALIDARG},
      {"an unknown member", root, 999, DISP_E_MEMBERNOTFOUND},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> payload = frame(c.handle, c.member);
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from what is held now
    const long long before = peakKb();
    std::optional<AutomationFrame> answer = client.Request(kInvoke, std::move(payload));
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(Client::Result(*answer), c.result) << c.what;
    // The frame itself is held twice on its way in (the input and its payload); its values are not.
    // ThreadSanitizer's shadow of every byte touched is resident too: there the bound is twice as
    // large, still far below what reading the values would take.
#if defined(__SANITIZE_THREAD__)
    constexpr long long kBoundKb = 2 * 256 * 1024;
#else
    constexpr long long kBoundKb = 256 * 1024;
#endif
    EXPECT_LT(peakKb() - before, kBoundKb) << c.what << ": kB taken at the peak";
  }
  std::optional<AutomationFrame> hello = client.Request(kHello);
  ASSERT_TRUE(hello) << "the connection goes on";
}

TEST_F(AutomationEndpointTest, BadHandlesAreRefusedAndMalformedFramesEndOnlyTheirConnection) {
  kesto::testing::AutomationTestClient good(m_path);
  ASSERT_TRUE(good.Connected());
  std::optional<AutomationFrame> root = good.Request(kCreateRoot);
  ASSERT_TRUE(root);
  const uint32_t handle = kesto::testing::AutomationTestClient::Value(*root);

  auto invoke = [](uint32_t h, std::vector<uint8_t> values, uint16_t count) {
    WireWriter out;
    out.U32(h);
    out.I32(1);
    out.U16(DISPATCH_PROPERTYGET);
    out.U16(count);
    out.Bytes(values.data(), values.size());
    return out.Take();
  };
  // Handles that are not the connection's: answered with the invalid-argument result, the connection goes on.
  for (uint32_t bad : {0u, handle + 100, 0xFFFFFFFFu}) {
    std::optional<AutomationFrame> answer = good.Request(kInvoke, invoke(bad, {}, 0));
    ASSERT_TRUE(answer) << bad;
    EXPECT_EQ(kesto::testing::AutomationTestClient::Result(*answer), E_INVALIDARG) << bad;
  }
  WireWriter release;
  release.U32(handle + 100);
  EXPECT_EQ(kesto::testing::AutomationTestClient::Result(*good.Request(kRelease, release.Take())), E_INVALIDARG);
  // An argument naming a handle that is not there.
  std::vector<uint8_t> object{VT_DISPATCH, 0, 0x55, 0, 0, 0};
  EXPECT_EQ(kesto::testing::AutomationTestClient::Result(*good.Request(kInvoke, invoke(handle, object, 1))), E_INVALIDARG);

  const struct {
    const char* what;
    uint16_t type;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"INVOKE cut short", kInvoke, {1, 0, 0}},
      {"a value of no known type", kInvoke, invoke(handle, {0x77, 0x00}, 1)},
      {"a text longer than its frame", kInvoke, invoke(handle, {VT_BSTR, 0, 0xFF, 0xFF, 0, 0, 'a'}, 1)},
      {"more values than bytes", kInvoke, invoke(handle, {}, 5000)},
      {"an array larger than its frame", kInvoke, invoke(handle, {0x03, 0x20, 1, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0}, 1)},
      {"an array of four dimensions", kInvoke, invoke(handle, {0x03, 0x20, 4, 0}, 1)},
      {"bytes after the values", kInvoke, invoke(handle, {0, 0, 9}, 1)},
      {"GET_IDS without its name", kGetIds, {1, 0, 0, 0}},
      {"ADVISE with a name cut off", kAdvise, {1, 0, 9, 0, 0, 0, 'E'}},
  };
  for (const auto& c : cases) {
    kesto::testing::AutomationTestClient bad(m_path);
    ASSERT_TRUE(bad.Connected()) << c.what;
    ASSERT_TRUE(bad.Request(kCreateRoot)) << c.what;
    std::optional<AutomationFrame> answer = bad.Request(c.type, c.payload);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->type, kError) << c.what;
    EXPECT_TRUE(bad.ClosedByServer()) << c.what;
  }
  EXPECT_TRUE(LogHas("malformed"));
  std::optional<AutomationFrame> hello = good.Request(kHello);
  ASSERT_TRUE(hello) << "the endpoint and the other connection go on";
  EXPECT_EQ(kesto::testing::AutomationTestClient::Value(*hello), kProtocolVersion);
  EXPECT_TRUE(testing::WaitUntil([] { return g_live.load() == 1; })) << "the ended connections' objects are freed";
}

TEST_F(AutomationEndpointTest, AClientKilledInTheMiddleOfACallFreesItsObjects) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto client = AutomationClient::Connect(m_path);
    DispatchPtr root = client ? client->CreateRoot() : DispatchPtr();
    Variant kid;
    if (root) InvokeByName(root.Get(), "Child", DISPATCH_METHOD, {Variant(int32_t(1))}, &kid);
    if (root) InvokeByName(root.Get(), "Block", DISPATCH_METHOD, {}, nullptr);
    ::_exit(0);
  }
  ASSERT_TRUE(testing::WaitUntil([] { return TestObject::blocked.load(); }));
  EXPECT_EQ(g_live.load(), 2) << "the root and its child";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  TestObject::letGo = true;
  EXPECT_TRUE(testing::WaitUntil([] { return g_live.load() == 0; })) << "the connection's end lets go of its objects";
  EXPECT_TRUE(testing::WaitUntil([this] { return m_socket.ConnectionCount() == 0; }));
}

TEST_F(AutomationEndpointTest, EventsReachTheAdvisedClientsForTheMethodsTheyTake) {
  auto all = Connect();
  auto statusOnly = Connect();
  auto none = Connect();
  ASSERT_TRUE(all && statusOnly && none);
  EXPECT_EQ(m_endpoint->SendEvent("Event", {Variant(int32_t(1))}), E_NOTIMPL) << "nobody advised yet";
  EXPECT_FALSE(m_endpoint->IsServing()) << "no client to serve: nothing is sent or logged";
  ASSERT_EQ(all->Advise(), S_OK);
  EXPECT_TRUE(m_endpoint->IsServing());
  ASSERT_EQ(statusOnly->Advise({"status"}), S_OK);
  EXPECT_EQ(m_endpoint->AdvisedCount(), 2u);

  EXPECT_EQ(m_endpoint->SendEvent("EventEx", {Variant(int32_t(13)), Variant(int32_t(2))}), S_OK);
  EXPECT_EQ(m_endpoint->SendEvent("Status", {Variant(int32_t(6)), Variant("FB1 Playing")}), S_OK);
  std::optional<RemoteEvent> first = all->NextEvent(5000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->method, "EventEx");
  ASSERT_EQ(first->args.size(), 2u);
  EXPECT_EQ(first->args[0], Variant(int32_t(13)));
  EXPECT_EQ(first->args[1], Variant(int32_t(2)));
  std::optional<RemoteEvent> second = all->NextEvent(5000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->method, "Status");
  std::optional<RemoteEvent> status = statusOnly->NextEvent(5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->method, "Status");
  EXPECT_EQ(status->args[1], Variant("FB1 Playing"));
  EXPECT_FALSE(statusOnly->NextEvent(100)) << "it took only the status texts";
  EXPECT_FALSE(none->NextEvent(100)) << "a connection that did not advise gets nothing";

  ASSERT_EQ(all->Unadvise(), S_OK);
  EXPECT_EQ(m_endpoint->SendEvent("Event", {Variant(int32_t(3))}), E_NOTIMPL);
  EXPECT_FALSE(all->NextEvent(100));
  // A connection that goes is no longer advised.
  statusOnly.reset();
  ASSERT_TRUE(testing::WaitUntil([this] { return m_socket.ConnectionCount() == 2; }));
  EXPECT_EQ(m_endpoint->SendEvent("Status", {Variant(int32_t(2)), Variant("x")}), E_NOTIMPL);
  EXPECT_EQ(m_endpoint->AdvisedCount(), 0u);
}

TEST_F(AutomationEndpointTest, AClientThatDoesNotReadIsCutOffAndNeverHoldsUpTheRaisingThread) {
  m_socket.SetSendQueueBound(1 << 20);
  auto reader = Connect();
  ASSERT_TRUE(reader && reader->Advise() == S_OK);
  kesto::testing::AutomationTestClient stalled(m_path);
  std::vector<uint8_t> all{0, 0};
  ASSERT_TRUE(stalled.Request(kAdvise, all));

  // A play thread raising a stream of events: every one goes, none waits for the stalled client.
  constexpr int kEvents = 6000;
  std::atomic<int> received{0};
  std::thread reading([&] {
    while (received < kEvents && reader->NextEvent(5000)) ++received;
  });
  const std::string text(400, 'x');
  std::thread play([&] {
    for (int i = 0; i < kEvents; ++i) {
      m_endpoint->SendEvent("Status", {Variant(int32_t(2)), Variant(text)});
      // The reading client keeps up (the test's own pace; the endpoint never waits).
      if (i % 200 == 199) testing::WaitUntil([&] { return received.load() > i - 200; });
    }
  });
  play.join();
  reading.join();
  EXPECT_EQ(received.load(), kEvents) << "the reading client got every event";
  EXPECT_TRUE(stalled.ClosedByServer()) << "the stalled client was cut off";
  EXPECT_TRUE(LogHas("cut off"));
  EXPECT_EQ(m_endpoint->AdvisedCount(), 1u);
}

// The socket's folder is the user's alone: one made for it is 0700, and an existing one that other
// users may enter (a shared folder such as /tmp) is refused and left as it was.
TEST(AutomationSocketFolder, IsMadeTheUsersAloneAndAnOpenOneIsRefusedUntouched) {
  char pattern[] = "/tmp/kesto-remote-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  std::string error;
  {
    AutomationSocket socket;
    ASSERT_TRUE(socket.Open((root / "own" / "automation.sock").string(), &error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat((root / "own").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  const std::filesystem::path shared = root / "shared";
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  AutomationSocket socket;
  EXPECT_FALSE(socket.Open((shared / "automation.sock").string(), &error));
  EXPECT_NE(error.find("is open to other users"), std::string::npos) << error;
  EXPECT_FALSE(socket.IsOpen());
  struct stat info {};
  ASSERT_EQ(::stat(shared.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 01777u) << "the shared folder's mode was changed";
  EXPECT_FALSE(std::filesystem::exists(shared / "automation.sock"));
  std::filesystem::remove_all(root);
}

// The objects of a connection that ends are let go on the hub's thread; when the hub stops with that
// release still queued (the program ending), they are let go all the same.
TEST(AutomationEndpointEnd, ObjectsWhoseReleaseTheHubNeverDeliversAreLetGoWhenItStops) {
  char pattern[] = "/tmp/kesto-remote-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  const std::string path = (root / "kesto" / "automation.sock").string();
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);  // this thread pumps, and never does here
  {
    AutomationSocket socket;
    ServeTestRoots(socket, &hub);
    AutomationEndpoint::Options options;
    options.hub = &hub;
    AutomationEndpoint endpoint(socket, options);
    std::string error;
    ASSERT_TRUE(socket.Open(path, &error)) << error;
    {
      kesto::testing::AutomationTestClient client(path);
      ASSERT_TRUE(client.Connected());
      ASSERT_TRUE(client.Request(kCreateRoot));
      EXPECT_EQ(g_live.load(), 1);
    }
    ASSERT_TRUE(testing::WaitUntil([&] { return socket.ConnectionCount() == 0 && hub.Pending() > 0; }))
        << "the connection's end queues the release of its object";
    EXPECT_EQ(g_live.load(), 1);
    socket.Close();
  }
  hub.Shutdown();
  EXPECT_EQ(g_live.load(), 0) << "the dropped release lets the object go";
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kesto::remote
