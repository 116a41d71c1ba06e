// Plug-in elements served by a real test plug-in whose handler has only "Render" and "Trigger": the
// element draws through it with the node's 48 frame values, answers the methods it lacks with false,
// keeps its plug-in's names in its record (re-attaching when read, inert when the plug-in is missing),
// and is shown or hidden by its Transparency key at the in-frame. Its access object outlives it safely.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/CustomProperties.h"
#include "automation/RegisteredObjectManager.h"
#include "devices/clip/PluginHardware.h"
#include "media/ClipData.h"
#include "media/ClipDevices.h"
#include "platform/Archive.h"
#include "platform/testing/EglFixture.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/KestoPlugin.h"
#include "scripting/ProxyBasedPrimitive.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kElementsProgId = "Kesto.Test.Elements.1";

// The program's clip devices for plug-ins that offer a clip control.
class ClipDevicePluginHost : public IPluginHost {
public:
  std::unique_ptr<IPluginHardware> MakeClipDevice(IDispatch* clipControl) override {
    return clipControl != nullptr ? std::make_unique<CPluginHardware>(clipControl) : nullptr;
  }
};

class ElementTypesHost : public IAutomationHost {
public:
  CRegisteredObjectManager* RegisteredObjects() override { return &types; }
  CRegisteredObjectManager types;
};

class ProxyBasedElementTest : public testing::EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    if (HasFatalFailure()) return;
    SetCustomProperties(&m_registry);
    SetAutomationHost(&m_automation);
    char pattern[] = "/tmp/kesto-proxy-element-XXXXXX";
    m_root = ::mkdtemp(pattern);
    fs::create_directories(m_root / "Plugins");
    fs::copy_file(fs::path(KESTO_TEST_PLUGIN_DIR) / "custom_element.so", m_root / "Plugins" / "custom_element.so");
    LoadPlugins();
    m_scene = std::make_unique<CSceneGraph>(false, nullptr);
  }
  void TearDown() override {
    m_scene.reset();
    m_list.reset();
    SetPluginList(nullptr);
    SetAutomationHost(nullptr);
    SetCustomProperties(nullptr);
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
    EglTest::TearDown();
  }
  void LoadPlugins() {
    m_list = std::make_unique<CPluginList>(&m_pluginHost);
    m_list->SetPluginFolder(m_root / "Plugins");
    SetPluginList(m_list.get());
    m_list->LoadPluginFile((m_root / "Plugins" / "custom_element.so").string());
  }
  std::string Journal() {
    CKestoPlugin* plugin = FindPluginByProgID(kElementsProgId);
    if (plugin == nullptr) return "(no plug-in)";
    Variant text;
    EXPECT_TRUE(plugin->CallNoArgs("Journal", VT_BSTR, &text));
    return text.Str();
  }
  // A node of the test scene holding the element, at x = 3 on its in-frame.
  CNode* Place(CProxyBasedPrimitive* element) {
    auto* node = new CNode(element, m_scene.get(), true);
    node->SetName("Gadget");
    m_scene->AddNode(node, nullptr, -1, false);
    node->SetKey(XPosition, node->GetInFrame(), 3.0, ModeHold, true);
    return node;
  }
  static std::vector<uint8_t> Record(CProxyBasedPrimitive& element) {
    MemoryStream stream;
    {
      Archive ar(stream, Archive::store);
      element.Serialize(ar);
      ar.Flush();
    }
    return stream.Detach();
  }
  static std::unique_ptr<CProxyBasedPrimitive> Read(std::vector<uint8_t> bytes) {
    MemoryStream stream(std::move(bytes));
    Archive ar(stream, Archive::load);
    auto element = std::make_unique<CProxyBasedPrimitive>();
    element->Serialize(ar);
    return element;
  }

  fs::path m_root;
  CCustomProperties m_registry;
  ElementTypesHost m_automation;
  ClipDevicePluginHost m_pluginHost;
  std::unique_ptr<CPluginList> m_list;
  std::unique_ptr<CSceneGraph> m_scene;
};

TEST_F(ProxyBasedElementTest, TheElementDrawsThroughItsHandlerWhichReceivesOnlyTheCallsItHas) {
  auto* element = new CProxyBasedPrimitive();
  ASSERT_TRUE(element->Attach(kElementsProgId, "Widget"));
  CNode* node = Place(element);
  EXPECT_TRUE(node->Draw(node->GetInFrame(), 0));

  // The handler lacks Arm, Activate, Enable, OnTimeline and Transform: none of them is called, and
  // Arm and Activate answer false. Trigger answers true only when the handler sets a success code.
  EXPECT_FALSE(element->Arm(1));
  EXPECT_FALSE(element->Activate());
  element->OnTimeline(4);
  element->SetFrameValues(nullptr);
  EXPECT_TRUE(element->Trigger(1));
  EXPECT_FALSE(element->Trigger(2));
  EXPECT_EQ(Journal(), "OnInitialize\nCustomPrimitive Widget\nRender 48 3.000000 0 0\nTrigger 1\nTrigger 2\n");
  EXPECT_TRUE(element->AcceptsParameter(CProxyBasedPrimitive::kTransparency));
  // The plug-in's clip device reads clip data ("GetClipData") and has no "SetClipData".
  EXPECT_TRUE(element->HasClipDevice());
  clipdev::InstallClipDataAccess(true);
  CClipData clip;
  EXPECT_TRUE(element->ReadClipData(&clip));
  EXPECT_FALSE(element->WriteClipData(&clip));
  clipdev::InstallClipDataAccess(false);
  EXPECT_EQ(CreateElement(TypeProxyBased), nullptr) << "registered only by the program's services";
}

TEST_F(ProxyBasedElementTest, DrawsFromAnotherThreadFollowThePluginsThreadRule) {
  auto* element = new CProxyBasedPrimitive();
  ASSERT_TRUE(element->Attach(kElementsProgId, "Widget"));
  CNode* node = Place(element);
  // A play thread's draw goes straight to the plug-in (its first thread mode), and says so.
  std::thread player([&] {
    FrameValues values{};
    values[XPosition] = 5.0;
    element->Draw(&values, nullptr, 7);
  });
  player.join();
  EXPECT_NE(Journal().find("Render 48 5.000000 0 7 (other thread)\n"), std::string::npos) << Journal();
  (void)node;
}

TEST_F(ProxyBasedElementTest, TheRecordKeepsTheNamesAndReattachesWhenRead) {
  CProxyBasedPrimitive element;
  ASSERT_TRUE(element.Attach(kElementsProgId, "Widget"));
  std::unique_ptr<CProxyBasedPrimitive> copy = Read(Record(element));
  EXPECT_EQ(copy->GetProgID(), kElementsProgId);
  EXPECT_EQ(copy->GetObjectName(), "Widget");
  EXPECT_EQ(copy->GetPlugin(), FindPluginByProgID(kElementsProgId));
  EXPECT_TRUE(copy->Handler().Has(CPrimHandler::kRender));
  EXPECT_TRUE(copy->Trigger(1));
  EXPECT_EQ(Record(*copy), Record(element));
}

TEST_F(ProxyBasedElementTest, ARecordOfAnotherVersionIsRefused) {
  CProxyBasedPrimitive element;
  ASSERT_TRUE(element.Attach(kElementsProgId, "Widget"));
  std::vector<uint8_t> bytes = Record(element);
  // The version word stands just before the ProgID's length byte and text.
  const std::string progId = kElementsProgId;
  std::vector<uint8_t> marker = {1, 0, 0, 0, uint8_t(progId.size())};
  marker.insert(marker.end(), progId.begin(), progId.end());
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  *at = 2;
  try {
    Read(bytes);
    FAIL() << "a version-2 record was read";
  } catch (const ArchiveException& error) {
    EXPECT_EQ(error.m_cause, ArchiveException::badSchema);
  }
}

TEST_F(ProxyBasedElementTest, WithoutItsPluginOrWithAFailingOneTheElementLoadsInert) {
  CProxyBasedPrimitive served, broken;
  ASSERT_TRUE(served.Attach(kElementsProgId, "Widget"));
  ASSERT_TRUE(broken.Attach(kElementsProgId, "Other"));
  const std::vector<uint8_t> record = Record(served);

  // The plug-in raises an error for "Broken": read while attaching, the error is swallowed.
  std::vector<uint8_t> failing = Record(broken);
  const std::string other = "Other", replacement = "Broken";
  std::vector<uint8_t> name = {uint8_t(other.size())};
  name.insert(name.end(), other.begin(), other.end());
  auto at = std::search(failing.begin(), failing.end(), name.begin(), name.end());
  ASSERT_NE(at, failing.end());
  failing.erase(at, at + std::ptrdiff_t(name.size()));
  std::vector<uint8_t> swapped = {uint8_t(replacement.size())};
  swapped.insert(swapped.end(), replacement.begin(), replacement.end());
  failing.insert(failing.end(), swapped.begin(), swapped.end());
  std::unique_ptr<CProxyBasedPrimitive> loaded;
  ASSERT_NO_THROW(loaded = Read(failing));
  EXPECT_EQ(loaded->GetObjectName(), "Broken");
  EXPECT_FALSE(loaded->Handler().Has(CPrimHandler::kRender));

  // No plug-in at all.
  m_list.reset();
  SetPluginList(nullptr);
  std::unique_ptr<CProxyBasedPrimitive> inert = Read(record);
  EXPECT_EQ(inert->GetPlugin(), nullptr);
  EXPECT_FALSE(inert->Activate());
  EXPECT_FALSE(inert->Trigger(1));
  EXPECT_FALSE(inert->Arm(1));
  EXPECT_EQ(inert->GetPluginDispatch(), nullptr);
  FrameValues values{};
  inert->Draw(&values, nullptr, 0);
  // Saved again, the names are still there for the day the plug-in is back.
  EXPECT_EQ(Record(*inert), record);
}

TEST_F(ProxyBasedElementTest, TheTransparencyKeyAtTheInFrameDecidesWhetherTheElementIsActive) {
  auto* element = new CProxyBasedPrimitive();
  element->Attach(kElementsProgId, "Widget");
  CNode* node = Place(element);
  EXPECT_TRUE(element->IsActive());
  ShowAtInFrame(element, false);
  EXPECT_FALSE(element->IsActive());
  EXPECT_FALSE(node->Draw(node->GetInFrame(), 0));
  ShowAtInFrame(element, true);
  EXPECT_TRUE(element->IsActive());
  double value = -1;
  ASSERT_TRUE(node->GetKeyAt(CProxyBasedPrimitive::kTransparency, node->GetInFrame(), &value, nullptr));
  EXPECT_EQ(value, 0.0);

  // Without a node the element itself goes inactive.
  CProxyBasedPrimitive loose;
  ShowAtInFrame(&loose, false);
  EXPECT_FALSE(loose.IsActive());
}

TEST_F(ProxyBasedElementTest, TheAccessObjectTransformsWithFortyEightValuesAndFailsOnceTheElementHasGone) {
  auto* element = new CProxyBasedPrimitive();
  ASSERT_TRUE(element->Attach(kElementsProgId, "Transforming"));
  CNode* node = Place(element);
  EXPECT_TRUE(node->Draw(node->GetInFrame(), 0));
  EXPECT_NE(Journal().find("Render 48"), std::string::npos);

  Variant access;
  ASSERT_TRUE(FindPluginByProgID(kElementsProgId)->CallNoArgs("LastAccess", VT_VARIANT, &access));
  IDispatch* object = access.DispatchValue();
  ASSERT_NE(object, nullptr);
  Variant result;
  ExcepInfo error;
  ASSERT_EQ(InvokeByName(object, "ObjectName", DISPATCH_PROPERTYGET, {}, &result, &error), S_OK);
  EXPECT_EQ(result.Str(), "Transforming");
  ASSERT_EQ(InvokeByName(object, "FrameBuffer", DISPATCH_PROPERTYGET, {}, &result, &error), S_OK);
  EXPECT_EQ(result.I4(), -1);
  // Fewer than 48 values are refused.
  Variant short_ = Variant::Array(SafeArray::Vector(VT_R8, 47));
  EXPECT_EQ(InvokeByName(object, "Transform", DISPATCH_METHOD, {short_, Variant(int32_t(0)), Variant(int32_t(0))},
                         &result, &error),
            DISP_E_EXCEPTION);
  EXPECT_EQ(error.code, uint16_t(kAutoErrNotEnoughValues & 0xFFFF));

  m_scene.reset();  // the element goes with its scene; the handler still holds the access object
  error = ExcepInfo();
  EXPECT_EQ(InvokeByName(object, "ObjectName", DISPATCH_PROPERTYGET, {}, &result, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.description, "Invalid Item");
  EXPECT_EQ(error.code, uint16_t(kAutoErrInvalidItem & 0xFFFF));
}

}  // namespace
}  // namespace kesto
