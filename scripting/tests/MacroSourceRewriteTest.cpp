// The macro library's edits of macro source: making, renaming, rewriting and deleting macros and the
// global declarations. After every edit a fresh parse of the text must find the same parts at the same
// offsets, and every edit can be undone in the editor.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "scripting/HotKeyText.h"
#include "scripting/MacroLibrary.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

// Per macro (or "" for the declarations) and part: first line, line count, offset, length.
using SourceLayout = std::map<std::string, std::map<std::string, std::tuple<int, int, size_t, size_t>>>;

// The fixture owns a shot box model and works on that model's library. Tests load text into editor
// documents, edit it through the library and then call ExpectFreshParseAgrees, which compares the
// part positions the library kept through the edit with those a new parse finds.
class MacroSourceRewriteTest : public testing::MacroEngineTest {
protected:
  void SetUp() override {
    MacroEngineTest::SetUp();
    // The model is set through a program-wide pointer, so TearDown must clear it while m_box still
    // exists. Otherwise the pointer would outlive this fixture.
    SetMacroShotBoxModel(&m_box);
  }
  void TearDown() override {
    SetMacroShotBoxModel(nullptr);
    MacroEngineTest::TearDown();
  }
  CMacroLibrary& Library() { return m_box.Library(); }
  // The text goes in through the view, so the document's has-code state is refreshed by hand
  // before the library takes the document. Returns the library's result, 0 on success.
  int32_t Load(CScriptEditorDoc& document, const std::string& text) {
    document.View().SetText(text);
    document.UpdateHasCode();
    return Library().AddDocument(&document);
  }
  // Reads the positions from the library's records, not from the text, so it shows what the
  // library currently believes. The map sorts by macro name, so two layouts compare equal whatever
  // the order of the records.
  SourceLayout Layout(const CScriptEditorDoc& document) {
    SourceLayout layout;
    for (const auto& record : Library().Records()) {
      // The library holds the records of every loaded document, and another document's macros must
      // not mix in.
      if (record->document != &document) continue;
      const CProcedureElement* sub = record->Find("SUB0");
      // Only the declarations may lack a SUB0 part, and they are filed under the empty name.
      if (!record->IsGlobals() && sub == nullptr) continue;
      auto& parts = layout[sub ? sub->text : std::string()];
      for (const auto& element : record->elements)
        parts[element->key] = {element->firstLine, element->lineCount, element->offset, element->length};
    }
    return layout;
  }
  // The layout the edits kept must be the one a fresh parse of the same text finds.
  void ExpectFreshParseAgrees(CScriptEditorDoc& document) {
    // Taken before ParseDocument, because Layout reads the same library records again afterwards.
    // A failed ASSERT here leaves only this helper, and the calling test goes on.
    const SourceLayout kept = Layout(document);
    ASSERT_EQ(Library().ParseDocument(&document), 0) << GetMacroEngineErrorText();
    EXPECT_EQ(kept, Layout(document)) << document.View().GetText();
  }

  CMacroShotBox m_box;
};

TEST_F(MacroSourceRewriteTest, ANewMacroInAnEmptyDocumentIsWrittenWholeAndUndoesStepByStep) {
  CScriptEditorDoc document;
  ASSERT_EQ(Load(document, ""), 0);
  // The two-line description becomes two 'DESC: lines, and the key code 116 with the Ctrl flag is
  // written as Ctrl+F5.
  ASSERT_EQ(Library().SetProcedure(&document, "", "Alpha", "two\r\nlines", "RED", kHotKeyCtrl | 116u, "x = 1"), 0);
  EXPECT_EQ(document.View().GetText(),
            "\r\nSub Alpha\r\n'DESC:two\r\n'DESC:lines\r\n'ICON:RED\r\n'HKEY:Ctrl+F5\r\nx = 1\r\nEnd Sub\r\n");
  const CProcedureData* record = Library().FindMacro(&document, "Alpha");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->hotKey, kHotKeyCtrl | 116u);
  // SUB0 spans the whole macro from "Sub" through the line break after "End Sub". Only the two
  // characters of the leading blank line lie outside it, which is also why the macro starts at
  // offset 2.
  EXPECT_EQ(record->Find("SUB0")->length, document.View().GetLength() - 2);
  EXPECT_EQ(Library().FindSourceOffset(&document, "Alpha"), 2);
  EXPECT_EQ(Library().FindSourceLine(&document, "Alpha", 0), 6);
  EXPECT_EQ(Library().FindSourceLine(&document, "Missing", 0), -1);
  ExpectFreshParseAgrees(document);

  // Empty parts are written too; every change was its own undoable step.
  CScriptEditorDoc bare;
  // The text has no final line break, so the edit must end that line as well as add the blank line
  // before the macro.
  ASSERT_EQ(Load(bare, "Dim x"), 0);
  ASSERT_EQ(Library().SetProcedure(&bare, "", "Bare", "", "", 0, ""), 0);
  EXPECT_EQ(bare.View().GetText(), "Dim x\r\n\r\nSub Bare\r\n'DESC:\r\n'ICON:\r\n'HKEY:\r\n\r\nEnd Sub\r\n");
  ExpectFreshParseAgrees(bare);
  // Undo returns false once nothing is left. Ending at "Dim x" after 6 steps also shows that
  // loading the text is not itself an undoable step.
  int steps = 0;
  while (bare.View().Undo()) ++steps;
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(bare.View().GetText(), "Dim x");
}

TEST_F(MacroSourceRewriteTest, RewritesOfADocumentWithTwoMacrosKeepEveryPartInStep) {
  CScriptEditorDoc document;
  const std::string text =
      "Public counter\r\nSub Alpha\r\n'DESC:first\r\nx = 1\r\nEnd Sub\r\n"
      "Sub Beta\r\n'ICON:BLUE\r\n'HKEY:Shift+F2\r\ny = 2\r\nEnd Sub\r\n";
  ASSERT_EQ(Load(document, text), 0) << GetMacroEngineErrorText();

  struct Step {
    const char* what;
    std::string oldName, newName, description;
    uint32_t result;
    std::vector<std::string> macros;
  };
  // The steps build on each other: each starts from the macros the previous one left. A refused
  // edit lists the same macros as the step before it. The expected names are in map order, where
  // capitals sort before small letters, not in document order.
  const Step steps[] = {
      {"rewrite in place", "Alpha", "Alpha", "one\r\ntwo", 0, {"Alpha", "Beta"}},
      {"new macro after the others", "", "Gamma", "third", 0, {"Alpha", "Beta", "Gamma"}},
      {"rename onto another macro deletes that first", "Alpha", "Beta", "", 0, {"Beta", "Gamma"}},
      {"33 characters are too many", "Gamma", std::string(33, 'g'), "", kMacroErrInvalidName, {"Beta", "Gamma"}},
      {"32 characters are taken", "Gamma", std::string(32, 'g'), "third", 0, {"Beta", std::string(32, 'g')}},
      {"a digit cannot begin a name", "", "9lives", "", kMacroErrInvalidName, {"Beta", std::string(32, 'g')}},
      {"an unknown old name", "Nobody", "Somebody", "", kMacroErrUnknownFailure, {"Beta", std::string(32, 'g')}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The result is cast because the expected error codes are unsigned.
    EXPECT_EQ(uint32_t(Library().SetProcedure(&document, step.oldName, step.newName, step.description, "", 0,
                                              "z = 3\r\nz = 4\r\n")),
              step.result);
    std::vector<std::string> macros;
    // The empty name stands for the "Public counter" declaration, which is not a macro.
    for (const auto& [name, parts] : Layout(document))
      if (!name.empty()) macros.push_back(name);
    EXPECT_EQ(macros, step.macros);
    // Checked after refused edits too, so a failure must not leave the records out of step with
    // the text.
    ExpectFreshParseAgrees(document);
  }
  EXPECT_NE(document.View().GetText().find("'DESC:third\r\n"), std::string::npos);

  EXPECT_EQ(Library().DeleteProcedure(&document, "Beta"), 0);
  // The first call has already removed the macro, so the same name now gives the no-such-macro
  // error.
  EXPECT_EQ(uint32_t(Library().DeleteProcedure(&document, "Beta")), kMacroErrNoSuchMacro);
  EXPECT_EQ(Library().FindMacro(&document, "Beta"), nullptr);
  EXPECT_EQ(document.View().GetText().find("Sub Beta"), std::string::npos);
  ExpectFreshParseAgrees(document);
}

TEST_F(MacroSourceRewriteTest, GlobalsAreWrittenAtTheTopInTheLibraryOrderAndRemovedAgain) {
  CScriptEditorDoc other, document;
  // Loaded first, so the library's order of globals is a, then b. The second document declares
  // only b and must receive a in front of it.
  ASSERT_EQ(Load(other, "Public a\r\nPublic b\r\n"), 0) << GetMacroEngineErrorText();
  ASSERT_EQ(Load(document, "Public b\r\nSub Alpha\r\nx = 1\r\nEnd Sub\r\n"), 0) << GetMacroEngineErrorText();
  ASSERT_TRUE(document.DeclaresGlobals());

  EXPECT_TRUE(Library().SyncGlobals(&document));
  EXPECT_EQ(document.View().GetText(), "Public a\r\nPublic b\r\nSub Alpha\r\nx = 1\r\nEnd Sub\r\n");
  EXPECT_EQ(Library().FindSourceOffset(&document, "Alpha"), long(std::string("Public a\r\nPublic b\r\n").size()));
  EXPECT_EQ(Library().FindSourceLine(&document, "Alpha", 0), 3);
  ExpectFreshParseAgrees(document);

  // Removes the declarations from this document's text, and the macro's kept offset and line must
  // move back by the same amount.
  EXPECT_EQ(Library().RemoveGlobals(&document), 0);
  EXPECT_EQ(document.View().GetText(), "Sub Alpha\r\nx = 1\r\nEnd Sub\r\n");
  EXPECT_EQ(Library().FindSourceOffset(&document, "Alpha"), 0);
  EXPECT_EQ(Library().FindSourceLine(&document, "Alpha", 0), 1);
  ExpectFreshParseAgrees(document);

  // A document that declares nothing gets nothing.
  CScriptEditorDoc plain;
  ASSERT_EQ(Load(plain, "Sub Plain\r\nEnd Sub\r\n"), 0);
  EXPECT_FALSE(Library().SyncGlobals(&plain));
  EXPECT_EQ(plain.View().GetText(), "Sub Plain\r\nEnd Sub\r\n");
}

TEST_F(MacroSourceRewriteTest, AnEditPastTheEditorLimitLiftsIt) {
  CScriptEditorDoc document;
  ASSERT_EQ(Load(document, "Sub Alpha\r\nEnd Sub\r\n"), 0);
  // With the limit equal to the present length, any added character would exceed it. The rewrite
  // adds the code line and the comment lines, so it must raise the limit, and the library
  // remembers the raised value.
  document.View().SetLimit(document.View().GetLength());
  ASSERT_EQ(Library().SetProcedure(&document, "Alpha", "Alpha", "", "", 0, "x = 1"), 0);
  EXPECT_GE(document.View().GetLimit(), document.View().GetLength());
  EXPECT_EQ(Library().LiftedLimit(), document.View().GetLimit());
}

}  // namespace
}  // namespace kesto
