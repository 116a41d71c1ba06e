// Plug-in clip devices among real loaded plug-ins: the device a plug-in's clip control becomes, found
// by the plug-in's name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "automation/AutomationHost.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/PluginHardware.h"
#include "scripting/PluginDevices.h"
#include "automation/CustomProperties.h"
#include "scripting/KestoPlugin.h"
#include "automation/RegisteredObjectManager.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {
namespace fs = std::filesystem;

// The program's rule: a plug-in's clip control becomes a plug-in clip device.
class ClipDeviceHost : public IPluginHost {
public:
  // Answers every question with OK, so that no test waits for a user.
  int MessageBox(const std::string&, unsigned) override { return IDOK; }
  void ShowErrorBox(const std::string&) override {}
  std::unique_ptr<IPluginHardware> MakeClipDevice(IDispatch* clipControl) override {
    return std::make_unique<CPluginHardware>(clipControl);
  }
};

class RegistryHost : public IAutomationHost {
public:
  CRegisteredObjectManager* RegisteredObjects() override { return &types; }
  CRegisteredObjectManager types;
};

// Builds a temporary plug-in folder and a plug-in list for each test, and installs them in the
// process-wide places where the lookups find them.
class PluginClipDevicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the generated name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kesto-clip-plugins-XXXXXX";
    m_root = ::mkdtemp(pattern);
    fs::create_directories(m_root / "Plugins");
    // The mode is set explicitly because the one a new folder gets depends on the umask of whoever
    // runs the tests.
    fs::permissions(m_root / "Plugins", fs::perms(0755));
    SetCustomProperties(&m_registry);
    SetAutomationHost(&m_automation);
    // The properties and automation host are in place before the list exists, so they are
    // available to plug-ins as they load.
    m_list = std::make_unique<CPluginList>(&m_host);
    m_list->SetPluginFolder(m_root / "Plugins");
    m_list->SetProgramFolder(m_root.string() + "/");
    SetPluginList(m_list.get());
    InstallPluginClipDevices(true);
  }
  void TearDown() override {
    InstallPluginClipDevices(false);
    // The list goes while the automation host and the properties are still installed, since
    // destroying it may still call on them.
    m_list.reset();
    SetPluginList(nullptr);
    SetAutomationHost(nullptr);
    SetCustomProperties(nullptr);
    std::error_code error;
    // The overload with an error code does not throw, so a failed cleanup cannot break the
    // teardown.
    fs::remove_all(m_root, error);
  }
  // Copies the built plug-in "<kind>.so" into this test's folder and loads the copy.
  void Load(const std::string& kind) {
    fs::path target = m_root / "Plugins" / (kind + ".so");
    fs::copy_file(fs::path(KESTO_TEST_PLUGIN_DIR) / (kind + ".so"), target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms(0755));
    m_list->LoadPluginFile(target.string());
  }
  fs::path m_root;
  ClipDeviceHost m_host;
  CCustomProperties m_registry;
  RegistryHost m_automation;
  // Declared last and therefore destroyed first, so the host it points to outlives it.
  std::unique_ptr<CPluginList> m_list;
};

TEST_F(PluginClipDevicesTest, FoundByThePluginsName) {
  Load("two_classes");
  CKestoPlugin* first = FindPluginByProgID("Kesto.Test.First.1");
  CKestoPlugin* second = FindPluginByProgID("Kesto.Test.Second.1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_FALSE(first->GetName().empty());

  CAllHardware* device = FindClipDevice(first->GetName());
  ASSERT_NE(device, nullptr);
  // The lookup must return the very object the plug-in holds, not a second device around the same
  // clip control.
  EXPECT_EQ(device, dynamic_cast<CAllHardware*>(first->GetHardware()));
  EXPECT_TRUE(device->IsPluginDevice());
  EXPECT_EQ(static_cast<CPluginHardware*>(device)->PluginName(), first->GetName());
  // Its clip control has only "GetClipData": the operations fail, the panel's controls are off.
  EXPECT_FALSE(device->Play(1, 0, 10, -1, false));
  EXPECT_FALSE(device->CanBrowse() || device->CanLoop() || device->CanClear() || device->CanConfigure());
  EXPECT_EQ(device->GetTrimOut(), -1);

  // A plug-in without clip control: found, and no device.
  EXPECT_EQ(FindClipDevice(second->GetName()), nullptr);
  // Names match exactly.
  std::string other = first->GetName();
  // Flips the case of the first letter only, giving a name that a lookup ignoring case would still
  // find.
  other[0] = char(std::islower(other[0]) ? std::toupper(other[0]) : std::tolower(other[0]));
  EXPECT_EQ(FindClipDevice(other), nullptr);
  EXPECT_EQ(FindClipDevice("No Such Device"), nullptr);
}

}  // namespace
}  // namespace kesto
