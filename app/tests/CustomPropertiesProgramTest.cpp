// Custom properties in the running program: values travel with a saved message and come back when it
// is opened, containers no element uses stay in memory but out of the file, and scripts read and
// write a custom element's values through its element object.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramCustomPropertyCommands.h"
#include "app/ui/SceneSession.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/MfcglView.h"
#include "app/ui/SceneObjectServices.h"
#include "automation/AutomationHost.h"
#include "automation/ElementProxy.h"
#include "automation/KestoObject.h"
#include "document/SerializedSection.h"
#include "document/TimelineDoc.h"
#include "elements/CustomPrimitive.h"
#include "outside/vbscript/ScriptEngine.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "automation/CustProps.h"
#include "automation/CustomProperties.h"
#include "scripting/CustomPropertyEditing.h"
#include "scripting/PropertyManager.h"
#include "automation/RegisteredObjectManager.h"
#include "platform/testing/FullDisk.h"
#include "scripting/ScriptSite.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNamespace = "Test.Props::Weather";

class CustomPropertiesProgram : public RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-custom-properties");
    ASSERT_NE(Registry(), nullptr);
    ASSERT_EQ(Registry()->AddProperty(kNamespace, "Speed", PropInteger, PropertyValue(Variant(int32_t(5))), {-1}, "",
                                      nullptr),
              1);
  }
  static CCustomProperties* Registry() { return GetCustomProperties(); }
  static CPropertyManager& Manager() {
    return dynamic_cast<ProgramApplicationHooks*>(GetApplicationHooks())->Manager();
  }
  CPrimitive* Camera() {
    CSceneGraph* graph = Document().GetSceneGraph();
    return graph && graph->GetCameraNode() ? graph->GetCameraNode()->GetPrimitive() : nullptr;
  }
  static CCustProps* Set(CPrimitive* element) {
    return Registry()->GetElementNamespace(element, element->GetType(), kNamespace);
  }
};

TEST_F(CustomPropertiesProgram, ValuesTravelWithTheMessageAndUnusedContainersStayOutOfIt) {
  CPrimitive* camera = Camera();
  ASSERT_NE(camera, nullptr);
  CCustProps* set = Set(camera);
  ASSERT_NE(set, nullptr);
  ASSERT_TRUE(set->SetPropertyValue("Speed", PropertyValue(Variant(int32_t(42)))));
  const std::string unused = Manager().CreateContainerForType(TypeGlobalLight);

  const std::string saved = (m_folder.Path() / "weather.kst").string();
  ASSERT_TRUE(Document().OnSaveDocument(saved));
  // The unused container is still in memory, every container will be written next time it is used,
  // and the section names only the camera's container.
  ASSERT_NE(Manager().containers.FindContainer(unused), nullptr);
  Manager().containers.ForEach([](const std::string& guid, CPropertyContainer& c) { EXPECT_TRUE(c.serialize) << guid; });
  std::vector<uint8_t> payload;
  ASSERT_TRUE(ReadSerializedSection(saved, kPropertySectionGuid, &payload, ""));
  const std::string text(payload.begin(), payload.end());
  EXPECT_NE(text.find(camera->name), std::string::npos);
  EXPECT_EQ(text.find(unused), std::string::npos);

  ASSERT_TRUE(Document().OnOpenDocument(saved)) << (m_prompt.Asked().empty() ? "" : m_prompt.Asked().front().text);
  CPrimitive* read = Camera();
  ASSERT_NE(read, nullptr);
  CCustProps* readSet = Set(read);
  ASSERT_NE(readSet, nullptr);
  PropertyValue speed;
  ASSERT_TRUE(readSet->GetPropertyValue("Speed", speed));
  EXPECT_EQ(speed.value.I4(), 42);
  // Opening emptied the manager first: the unused container did not come back.
  EXPECT_EQ(Manager().containers.FindContainer(unused), nullptr);
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

// A record whose property section does not fit on the disk fails whole: the message recorded before
// stays byte for byte, its own section with it, and the operator hears of it.
TEST_F(CustomPropertiesProgram, ARecordWhosePropertySectionDoesNotFitFailsAndKeepsTheMessageThatWasThere) {
  CPrimitive* camera = Camera();
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(Set(camera)->SetPropertyValue("Speed", PropertyValue(Variant(int32_t(7)))));
  Document().SetMessageNumber(5);
  ASSERT_TRUE(Document().RecordMessage(0));
  const fs::path file = MessagePath(5);
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  const std::vector<char> before = bytes();
  uint64_t sections = 0;
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    CStdioSectionFile stream(f.get());
    sections = SectionsStart(stream).value_or(0);
  }
  ASSERT_GT(sections, 0u);
  ASSERT_LT(sections, before.size()) << "the message has no property section";

  // Room for the scene again, not for its section.
  ASSERT_TRUE(Set(camera)->SetPropertyValue("Speed", PropertyValue(Variant(int32_t(42)))));
  Document().SetMessageNumber(5);
  bool recorded = true;
  {
    FileSizeLimit full(sections + (before.size() - sections) / 2);
    recorded = Document().RecordMessage(0);
  }
  EXPECT_FALSE(recorded) << "the record reported success without its properties";
  EXPECT_EQ(bytes(), before) << "the message that was there changed";
  bool told = false;
  for (const auto& question : m_prompt.Asked()) told = told || question.text.find("Cannot save") != std::string::npos;
  EXPECT_TRUE(told) << "the operator is not told the record failed";
  // With room again the record goes through, section and all.
  EXPECT_TRUE(Document().RecordMessage(0));
  std::vector<uint8_t> payload;
  EXPECT_TRUE(ReadSerializedSection(file.string(), kPropertySectionGuid, &payload, ""));
}

TEST_F(CustomPropertiesProgram, AScriptReadsAndWritesACustomElementsValues) {
  CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  ASSERT_NE(types, nullptr);
  ASSERT_TRUE(types->RegisterType("Thermometer"));
  int32_t number = 0;
  ASSERT_TRUE(types->LookupType("Thermometer", &number));
  ASSERT_EQ(Registry()->AddProperty(kNamespace, "Unit", PropPlain, PropertyValue(Variant("C")), {number}, "", nullptr), 1);
  Document().AddCustomObject(std::make_unique<CCustomPrimitive>("Thermometer"));
  CCustomPrimitiveArray& list = Document().GetCustomObjects();
  CCustomPrimitive* element = list.GetAt(list.GetSize() - 1);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetType(), number);

  DispatchPtr object = DispatchPtr::Attach(CreateElementProxy(-1, element, nullptr));
  ASSERT_NE(object.Get(), nullptr);
  vbs::ScriptEngine engine;
  ASSERT_EQ(engine.SetLanguage("VBScript"), S_OK);
  ASSERT_EQ(engine.AddObject("Thermometer", object.Get(), false), S_OK);
  const std::string script = std::string("Set p = Thermometer.Properties(\"") + kNamespace + "\")\n" +
                             "p.Value(\"Speed\") = p.GetValue(\"Speed\") + 10\n"
                             "p.SetValue \"Unit\", p.Value(\"Unit\") & \"elsius\"\n"
                             "p.SetValue \"Colour\", 3\n"
                             "p.Value(\"Depth\") = 4\n"
                             "If IsEmpty(p.Value(\"Colour\")) Then p.SetValue \"Speed\", p.Value(\"Speed\") * 2\n"
                             "If Thermometer.Properties(\"Nowhere\") Is Nothing Then p.SetValue \"Unit\", \"none\" & p.Value(\"Unit\")\n";
  ASSERT_EQ(engine.AddCode(script), S_OK) << engine.LastError().description;

  CCustProps* set = Registry()->GetElementNamespace(element, number, kNamespace);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetValue("Speed").value.I4(), 30);
  EXPECT_EQ(set->GetValue("Unit").value.Str(), "noneCelsius");
  // Unknown names add nothing.
  EXPECT_FALSE(set->Has("Colour"));
  EXPECT_FALSE(set->Has("Depth"));
  EXPECT_EQ(set->values.size(), 2u);

  // A macro of the program walks the type's namespaces and the element's values with For Each.
  ASSERT_EQ(RunMacroScript("Set all = Kesto.CustomProperties(\"Thermometer\")\r\n"
                           "For Each ns In all\r\n"
                           "  s = s & ns.Name & \"=\" & ns.PropertyCount & \";\"\r\n"
                           "Next\r\n"
                           "For i = 0 To all.Count - 1\r\n"
                           "  t = t & all.Get(i).Name & \"=\" & all.Get(i).PropertyCount & \";\"\r\n"
                           "Next\r\n"
                           "Kesto.Status = (s = t) & \" \" & s\r\n"),
            0)
      << GetMacroEngineErrorText();
  const std::string status = m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString();
  EXPECT_EQ(status.rfind("True ", 0), 0u) << status;
  EXPECT_NE(status.find(std::string(kNamespace) + "=2;"), std::string::npos) << status;
}

TEST_F(CustomPropertiesProgram, DefinitionsAPluginRegistersReachTheOpenSceneAndUnregisterAllClearsThem) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CPrimitive* light = graph->GetGlobalLightElement();
  ASSERT_NE(light, nullptr);
  CCustProps* set = Set(light);
  ASSERT_NE(set, nullptr);
  ASSERT_FALSE(set->Has("Wind"));

  auto* root = new CKestoObject();
  root->SetPrefix("Test.Props");
  auto call = [&](const char* member, std::vector<Variant> args) {
    Variant result;
    EXPECT_EQ(InvokeByName(root, member, DISPATCH_METHOD, std::move(args), &result), S_OK) << member;
    return result;
  };
  // The namespace is qualified with the root's prefix; the open scene's global light gets the property.
  call("RegisterObjectProperty",
       {Variant("Weather"), Variant("Wind"), Variant(int32_t(PropInteger)), Variant("3"), Variant("KestoGlobalLight"), Variant("")});
  EXPECT_TRUE(set->Has("Wind"));
  EXPECT_EQ(set->GetValue("Wind").value.Str(), "3");
  // The camera is not of that type and keeps its set as it was.
  CCustProps* cameraSet = Set(Camera());
  ASSERT_NE(cameraSet, nullptr);
  EXPECT_FALSE(cameraSet->Has("Wind"));

  Variant count;
  EXPECT_EQ(InvokeByName(root, "NamespaceCount", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_GT(count.I4(), 0);
  call("UnregisterAll", {});
  EXPECT_EQ(Registry()->GetNamespaceCount(), 0);
  EXPECT_TRUE(set->Has("Wind"));  // the elements keep their values
  root->Release();
}

TEST_F(CustomPropertiesProgram, AnUnregisteredCustomElementTakesTheDefinitionsOfItsOwnTypeAndOfAllTypes) {
  ASSERT_EQ(Registry()->AddProperty(kNamespace, "Own", PropInteger, PropertyValue(Variant(int32_t(1))), {TypeCustom}, "",
                                    nullptr),
            1);
  ASSERT_EQ(Registry()->AddProperty(kNamespace, "Other", PropInteger, PropertyValue(Variant(int32_t(2))), {32}, "",
                                    nullptr),
            1);
  Document().AddCustomObject(std::make_unique<CCustomPrimitive>("Nobody"));
  CCustomPrimitiveArray& list = Document().GetCustomObjects();
  CCustomPrimitive* element = list.GetAt(list.GetSize() - 1);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetType(), TypeCustom);
  CCustProps* set = Set(element);
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(set->Has("Own"));
  EXPECT_TRUE(set->Has("Speed"));
  EXPECT_FALSE(set->Has("Other"));
}

TEST_F(CustomPropertiesProgram, ANamespaceIsOfferedInTheElementMenuAndItsCommandEditsTheTarget) {
  CPrimitive* camera = Camera();
  ASSERT_NE(camera, nullptr);
  const int32_t command = Registry()->GetNamespaceCommandId(kNamespace);
  ASSERT_GE(command, int32_t(CMfcglView::kCmdFirstCustomProperty));
  ASSERT_LE(command, int32_t(CMfcglView::kCmdLastCustomProperty));
  CanvasMenu menu;
  menu.items.push_back(CanvasMenuItem::Separator());
  AddNamespaceItems(menu, camera->GetTypeId());
  // The lone separator goes once an item follows it; every namespace for all types is listed.
  ASSERT_FALSE(menu.items.empty());
  EXPECT_NE(menu.items[0].kind, CanvasMenuItem::Kind::Separator);
  const auto weather = std::find_if(menu.items.begin(), menu.items.end(),
                                    [](const CanvasMenuItem& item) { return item.text == "Weather"; });
  ASSERT_NE(weather, menu.items.end());
  EXPECT_EQ(weather->id, UINT(command));

  std::vector<std::pair<CPrimitive*, int32_t>> opened;
  SetCustomPropertyDialogRunner([&](CPrimitive* element, int32_t id) { opened.emplace_back(element, id); });
  // Without a current element nothing opens; a camera edits the scene's property object.
  Document().SetCurrentNode(nullptr, nullptr);
  m_session->Canvas()->OnCmdMsg(UINT(command), CN_COMMAND, nullptr);
  EXPECT_TRUE(opened.empty());
  Document().SetCurrentNode(camera->GetNode(), nullptr);
  m_session->Canvas()->OnCmdMsg(UINT(command), CN_COMMAND, nullptr);
  SetCustomPropertyDialogRunner({});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, Document().GetSceneGraph()->GetGlobalLightElement());
  EXPECT_EQ(opened[0].second, command);
}

TEST_F(CustomPropertiesProgram, SetMessagePropertiesEditsTheScenesPropertyObject) {
  std::vector<std::pair<CPrimitive*, int32_t>> opened;
  SetCustomPropertyDialogRunner([&](CPrimitive* element, int32_t id) { opened.emplace_back(element, id); });
  auto run = [&] { m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdSetMessageProperties, CN_COMMAND, nullptr); };
  ASSERT_TRUE(Registry()->SetStringProperty("Owner", "", TypeGlobalLight, nullptr));
  const int32_t command = Registry()->GetNamespaceCommandId(CCustomProperties::kInternalNamespace);
  ASSERT_GT(command, 0);
  // The current element does not matter: the message's properties are the scene's.
  Document().SetCurrentNode(nullptr, nullptr);
  run();
  SetCustomPropertyDialogRunner({});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, Document().GetSceneGraph()->GetGlobalLightElement());
  EXPECT_EQ(opened[0].second, command);

  // The automation user interface alone leaves the commands on: it takes a client driving it as well.
  m_app->SetAutomationUI(true);
  for (UINT id : {CMfcglView::kCmdSetMessageProperties, CMfcglView::kCmdInsertRoll, CMfcglView::kCmdInsertCrawl,
                  CMfcglView::kCmdInsertTypeOn}) {
    CCmdUI state(id);
    state.enabled = false;
    m_frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state);
    EXPECT_TRUE(state.enabled) << id;
  }
  m_app->SetAutomationUI(false);
}

// Set Message Properties, then OK in the program's own dialog: the "Rendering Mode" row goes to the
// scene, which takes the mode of its name. A stored name the list does not know (an older or
// hand-edited message) leaves the scene on "Default" rather than on whatever mode it had.
TEST_F(CustomPropertiesProgram, TheMessagePropertiesDialogGivesTheSceneItsRenderingMode) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  struct Case {
    int32_t mode;        // the scene's mode before
    const char* stored;  // its "Rendering Mode" text before
    const char* chosen;  // what the operator picks, or nothing
    int32_t expected;
    const char* shown;   // the property afterwards
  } cases[] = {
      {1, "Fast", "Depth (2 Pass)", 2, "Depth (2 Pass)"},
      {2, "Depth (2 Pass)", "Fast/Fix Key", 4, "Fast/Fix Key"},
      {1, "Fast", "Default", -1, "Default"},
      {0, "Normal", nullptr, 0, "Normal"},
      {1, "fast", nullptr, -1, "Default"},
      {4, "", nullptr, -1, "Default"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(graph->SetRenderingMode(c.mode));
    ASSERT_TRUE(graph->SetSceneProperty("Rendering Mode", Variant(c.stored)));
    bool answered = false;
    testing::WhenModalOpens("CustomPropertyContextDialog", [&](QDialog* dialog) {
      auto* grid = dialog->findChild<QTableWidget*>();
      for (int row = 1; grid != nullptr && row < grid->rowCount(); ++row) {
        if (grid->item(row, 0)->text() != "Rendering Mode") continue;
        EXPECT_EQ(grid->item(row, 1)->text().toStdString(), c.stored);
        if (c.chosen != nullptr) grid->item(row, 1)->setText(c.chosen);
        answered = true;
      }
      dialog->findChild<QPushButton*>("ok")->click();
    });
    m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdSetMessageProperties, CN_COMMAND, nullptr);
    ASSERT_TRUE(answered) << "no \"Rendering Mode\" row for " << c.stored;
    EXPECT_EQ(graph->GetRenderingMode(), c.expected) << c.stored << " / " << (c.chosen ? c.chosen : "-");
    Variant shown;
    EXPECT_TRUE(graph->GetSceneProperty("Rendering Mode", shown));
    EXPECT_EQ(shown.Str(), c.shown) << c.stored;
  }
}

}  // namespace
}  // namespace kesto::testing
