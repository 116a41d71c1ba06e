// Template fields and text rows driven by a macro in the running program: the scene object finds a
// field by name and by template id, the field's text and name are replaced, NextTemplate walks the
// fields, SetActive makes a field take the typing, the field's database link keeps its settings, and
// the text window's node hands out its rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <string>

#include "app/tests/RunningProgram.h"
#include "app/ui/QtShell.h"
#include "document/SerializedSection.h"
#include "scripting/PropertyManager.h"
#include "canvas/MfcglView.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "platform/TextCodec.h"
#include "properties/FontDlgBar.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class TemplateFieldScriptProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-template-fields"); }

  // A text window with the fields "Home" (template id 21) and "Away" (22) and two rows of free text,
  // on the canvas scene of the current channel.
  CWindow2D* AddTemplateWindow() {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || canvas == nullptr || !canvas->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -32;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    if (!window->CreateEngineWindow(nullptr, 400, 200)) {
      delete window;
      canvas->ReleaseCurrent(false);
      return nullptr;
    }
    CVelmar2dCGDLObject& list = window->Engine().DLObject();
    list.SetWideText(u"First\rSecond");
    CMyElementOL& elements = list.Elements();
    const char* names[] = {"Home", "Away"};
    for (int i = 0; i < 2; ++i) {
      const int index = elements.AddRegion(RECT{0, 100 + 50 * i, 300, 140 + 50 * i}, i + 1);
      CLegacyRowBased* field = elements.GetTextRegionPtr(index);
      field->m_Name = names[i];
      field->m_Settings.m_TemplateId = 21 + i;
    }
    auto* node = new CNode(window, graph, true);
    node->SetName("Score");
    graph->AddNode(node, nullptr, -1, false);
    canvas->ReleaseCurrent(false);
    return window;
  }
  CLegacyRowBased* Field(CWindow2D* window, int index) {
    return window->Engine().DLObject().Elements().GetTextRegionPtr(index);
  }
};

TEST_F(TemplateFieldScriptProgramTest, AMacroFillsTheFieldsOneByOne) {
  ASSERT_NE(GetScriptSite(), nullptr) << "the program did not start the macro engine";
  CWindow2D* window = AddTemplateWindow();
  ASSERT_NE(window, nullptr);
  const int32_t result = RunMacroScript(
      "Set home = ActiveCanvas.Scene.Template(\"Home\")\r\n"
      "home.Text.Text = \"Lions\"\r\n"
      "Set away = home.NextTemplate\r\n"
      "away.Text.Text = \"Bears\"\r\n"
      "If home.NextTemplate.Name <> \"Away\" Then Err.Raise 5\r\n"
      "If Not (away.NextTemplate Is Nothing) Then Err.Raise 6\r\n"
      "ActiveCanvas.Scene.SelectedTemplate(21).Name = \"HomeTeam\"\r\n"
      "With away.DBLink\r\n"
      "  .DataSource = \"Scores\"\r\n"
      "  .Table = \"Games\"\r\n"
      "  .Field = \"Away\"\r\n"
      "  .Enabled = True\r\n"
      "End With\r\n");
  ASSERT_EQ(result, 0) << GetMacroEngineErrorText();
  EXPECT_EQ(Utf16ToUtf8(Field(window, 1)->GetText()), "Lions");
  EXPECT_EQ(Utf16ToUtf8(Field(window, 2)->GetText()), "Bears");
  EXPECT_EQ(Field(window, 1)->m_Name, "HomeTeam");
  EXPECT_EQ(Field(window, 2)->m_DBLink.table, "Games");
  // The enabled link names its data source to the window.
  std::list<std::string> sources;
  window->CollectDataSourceNames(sources);
  EXPECT_NE(std::find(sources.begin(), sources.end(), "Scores"), sources.end());
}

TEST_F(TemplateFieldScriptProgramTest, AFieldMadeActiveTakesTheTypingAndRowsAreObjects) {
  ASSERT_NE(GetScriptSite(), nullptr);
  CWindow2D* window = AddTemplateWindow();
  ASSERT_NE(window, nullptr);
  const int32_t result = RunMacroScript(
      "ActiveCanvas.Scene.Template(22).SetActive\r\n"
      "ActiveCanvas.Selection.Text = \"Go\"\r\n"
      "If ActiveCanvas.Scene.Template().Name <> \"Away\" Then Err.Raise 5\r\n");
  ASSERT_EQ(result, 0) << GetMacroEngineErrorText();
  EXPECT_EQ(Utf16ToUtf8(Field(window, 2)->GetText()), "Go");
  EXPECT_EQ(Utf16ToUtf8(Field(window, 1)->GetText()), "");

  // The free text's rows: typing goes back to the free text, the caret's row is the selected one.
  window->Engine().DLObject().SetActiveTemplate(0);
  Field(window, 0)->SetCaret(1, 0);
  ASSERT_EQ(RunMacroScript("Set row = ActiveCanvas.Scene.Element(\"Score\").SelectedRow\r\n"
                           "If row.RowNumber <> 1 Then Err.Raise 5\r\n"
                           "row.Justify = 3\r\n"
                           "row.DeleteAll\r\n"
                           "If row.ElementCount <> 0 Then Err.Raise 6\r\n"),
            0)
      << GetMacroEngineErrorText();
  EXPECT_EQ(Field(window, 0)->GetParagraph(1)->justification, 3);
  EXPECT_EQ(Utf16ToUtf8(Field(window, 0)->GetText()).substr(0, 5), "First");
}

// Custom properties registered by a script are read and written through the scene, a node and a
// template field, and travel with the saved message.
TEST_F(TemplateFieldScriptProgramTest, ScriptsKeepCustomPropertiesOnTheSceneANodeAndAField) {
  ASSERT_NE(GetScriptSite(), nullptr);
  ASSERT_NE(AddTemplateWindow(), nullptr);
  ASSERT_EQ(RunMacroScript("RegisterObjectProperty \"Weather\", \"Sky\", 0, \"Sunny\", \"KestoGlobalLight\", \"\"\r\n"
                           "RegisterObjectProperty \"Weather\", \"Wind\", 0, \"Calm\", \"KestoWindow2DObject\", \"\"\r\n"
                           "RegisterObjectProperty \"Weather\", \"City\", 0, \"Oslo\", \"KestoTemplateField\", \"\"\r\n"
                           "Set sc = ActiveCanvas.Scene\r\n"
                           "Set sky = sc.Properties(\"Weather\")\r\n"
                           "If sky.Value(\"Sky\") <> \"Sunny\" Then Err.Raise 1\r\n"
                           "sky.Value(\"Sky\") = \"Rain\"\r\n"
                           "Set wind = sc.Element(\"Score\").Properties(\"Weather\")\r\n"
                           "If wind.Value(\"Wind\") <> \"Calm\" Then Err.Raise 2\r\n"
                           "wind.Value(\"Wind\") = \"Gale\"\r\n"
                           "Set home = sc.Template(\"Home\").Properties(\"Weather\")\r\n"
                           "If home.Value(\"City\") <> \"Oslo\" Then Err.Raise 3\r\n"
                           "home.Value(\"City\") = \"Bergen\"\r\n"
                           "If sc.Template(\"Away\").Properties(\"Weather\").Value(\"City\") <> \"Oslo\" Then Err.Raise 4\r\n"
                           "If Not (sc.Properties(\"Nowhere\") Is Nothing) Then Err.Raise 5\r\n"
                           // A row of the free text keeps its own, from the definitions of the fields.
                           "Set row = sc.Element(\"Score\").SelectedRow\r\n"
                           "Set mood = row.Properties(\"Weather\")\r\n"
                           "If mood.Value(\"City\") <> \"Oslo\" Then Err.Raise 6\r\n"
                           "mood.Value(\"City\") = \"Tromso\"\r\n"
                           "If sc.Element(\"Score\").SelectedRow.Properties(\"Weather\").Value(\"City\") <> \"Tromso\" Then Err.Raise 7\r\n"
                           "If home.Value(\"City\") <> \"Bergen\" Then Err.Raise 8\r\n"
                           "If Not (row.Properties(\"Nowhere\") Is Nothing) Then Err.Raise 9\r\n"),
            0)
      << GetMacroEngineErrorText();

  // The field's container is written with the message, under the field's own GUID.
  CWindow2D* window = dynamic_cast<CWindow2D*>(Channel()->GetSceneGraph()->FindNodeByName("Score")->GetPrimitive());
  ASSERT_NE(window, nullptr);
  const std::string saved = (m_folder.Path() / "weather.kst").string();
  ASSERT_TRUE(Document().OnSaveDocument(saved));
  std::vector<uint8_t> payload;
  ASSERT_TRUE(ReadSerializedSection(saved, kPropertySectionGuid, &payload, ""));
  const std::string section(payload.begin(), payload.end());
  EXPECT_NE(section.find(Field(window, 1)->PropertyGUID()), std::string::npos);
  // So is the row's, under the row's.
  std::string rowGuid;
  for (const Paragraph& row : window->Engine().DLObject().Elements().GetTextRegionPtr(0)->Paragraphs())
    if (!row.propertyGUID.empty()) rowGuid = row.propertyGUID;
  ASSERT_FALSE(rowGuid.empty()) << "the row has no container";
  EXPECT_NE(section.find(rowGuid), std::string::npos);

  // Opened again over itself, the message brings back what the script set.
  ASSERT_TRUE(m_shell->OpenDocumentFile(saved));
  // The caret goes back to the end of the text, into the row the script asked before.
  CWindow2D* reopened = dynamic_cast<CWindow2D*>(Channel()->GetSceneGraph()->FindNodeByName("Score")->GetPrimitive());
  ASSERT_NE(reopened, nullptr);
  reopened->Engine().DLObject().CtrlEndCursor();
  EXPECT_EQ(RunMacroScript("Set sc = ActiveCanvas.Scene\r\n"
                           "If sc.Properties(\"Weather\").Value(\"Sky\") <> \"Rain\" Then Err.Raise 1\r\n"
                           "If sc.Element(\"Score\").Properties(\"Weather\").Value(\"Wind\") <> \"Gale\" Then Err.Raise 2\r\n"
                           "Set home = sc.Template(\"Home\").Properties(\"Weather\")\r\n"
                           "If home.Value(\"City\") <> \"Bergen\" Then Err.Raise 3, , home.Value(\"City\")\r\n"
                           // The row keeps its own, stored with the row.
                           "Set mood = sc.Element(\"Score\").SelectedRow.Properties(\"Weather\")\r\n"
                           "If mood.Value(\"City\") <> \"Tromso\" Then Err.Raise 4, , mood.Value(\"City\")\r\n"),
            0)
      << GetMacroEngineErrorText();
}

// The application's font names are those the font bar offers.
TEST_F(TemplateFieldScriptProgramTest, FontNamesListsTheFacesOnOffer) {
  CFontDlgBar* bar = GetFontDlgBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_FALSE(bar->FaceList().empty());
  std::string joined;
  for (const std::string& face : bar->FaceList()) joined += (joined.empty() ? "" : ",") + face;
  EXPECT_EQ(RunMacroScript("If FontNames <> \"" + joined + "\" Then Err.Raise 1, , FontNames\r\n"), 0)
      << GetMacroEngineErrorText();
}

}  // namespace
}  // namespace kesto
