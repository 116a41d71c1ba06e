// The macro library's parse of small documents: the parts of each macro with their lines and offsets,
// what is no macro, where the parse stops, and the module-level declarations.

#include "scripting/MacroLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Registry.h"
#include "scripting/HotKeyText.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

// Publishes its own shot box as the global model for the length of one test. The base fixture
// comes up before the box is published and goes down after it is withdrawn, so the global pointer
// never outlives the member it points to.
class MacroLibraryTest : public testing::MacroEngineTest {
protected:
  void SetUp() override {
    MacroEngineTest::SetUp();
    SetMacroShotBoxModel(&m_box);
  }
  void TearDown() override {
    SetMacroShotBoxModel(nullptr);
    MacroEngineTest::TearDown();
  }
  // Puts the text into the document's view, lets the document note whether it holds code, and
  // hands it to the library. The result is AddDocument's own: 0 is success, which callers assert
  // before looking at records.
  int32_t Load(CScriptEditorDoc& document, const std::string& text) {
    document.View().SetText(text);
    document.UpdateHasCode();
    return m_box.Library().AddDocument(&document);
  }
  // Gives null for a macro the library has no record of. A part that is merely absent from the
  // text still has an element, as Beta's ICON shows below with firstLine -1, so tests on a known
  // macro follow the pointer without a check.
  CProcedureElement* Part(const CScriptEditorDoc& document, const std::string& macro, const char* key) {
    CProcedureData* record = m_box.Library().FindMacro(&document, macro);
    return record ? record->Find(key) : nullptr;
  }
  // A record counts as a macro when it has a SUB0 part, which leaves out the record that holds a
  // document's declarations. Names come in the order of the library's records, so the tests
  // compare order as well as content.
  std::vector<std::string> Macros(const CScriptEditorDoc& document) {
    std::vector<std::string> names;
    for (const auto& record : m_box.Library().Records())
      if (record->document == &document && record->Find("SUB0")) names.push_back(record->Find("SUB0")->text);
    return names;
  }

  CMacroShotBox m_box;
};

// Expects bare LF in the input; a text that already held CR LF would come out with its CR doubled.
std::string WithBreaks(std::string text, const std::string& lineBreak) {
  std::string out;
  for (char c : text) out += c == '\n' ? lineBreak : std::string(1, c);
  return out;
}

TEST_F(MacroLibraryTest, EachPartHasItsLinesAndOffsetsForEveryLineBreak) {
  // Offsets depend on the length of a break, line numbers do not, so the same table has to hold
  // for two-character and one-character breaks.
  for (const std::string lineBreak : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(lineBreak == "\r\n" ? "CR LF" : lineBreak == "\r" ? "CR" : "LF");
    const std::string text = WithBreaks(
        "Dim counter\nSub Alpha\n'DESC:first\n'DESC:second\n'ICON: RED \n'HKEY:Ctrl+F5\nx = 1\ny = 2\nEnd Sub\n"
        "Sub Beta\nEnd Sub\n",
        lineBreak);
    CScriptEditorDoc document;
    ASSERT_EQ(Load(document, text), 0) << GetMacroEngineErrorText();
    ASSERT_EQ(Macros(document), (std::vector<std::string>{"Alpha", "Beta"}));
    const size_t n = lineBreak.size();
    const struct {
      const char* key;
      int firstLine, lineCount;
      std::string startsWith, spans, value;
    } parts[] = {
        {"SUB0", 1, 7, "Sub Alpha", "Sub Alpha", "Alpha"},
        {"NAME", 1, 1, "Sub Alpha", "Sub Alpha" + lineBreak, "Alpha"},
        {"DESC", 2, 2, "'DESC:first", WithBreaks("'DESC:first\n'DESC:second\n", lineBreak),
         "first" + lineBreak + "second" + lineBreak},
        {"ICON", 4, 1, "'ICON:", "'ICON: RED " + lineBreak, "RED"},
        {"HKEY", 5, 1, "'HKEY:", "'HKEY:Ctrl+F5" + lineBreak, "Ctrl+F5" + lineBreak},
        {"CODE", 6, 2, "x = 1", WithBreaks("x = 1\ny = 2\n", lineBreak), WithBreaks("x = 1\ny = 2\n", lineBreak)},
    };
    for (const auto& part : parts) {
      SCOPED_TRACE(part.key);
      const CProcedureElement* element = Part(document, "Alpha", part.key);
      ASSERT_NE(element, nullptr);
      EXPECT_EQ(element->firstLine, part.firstLine);
      EXPECT_EQ(element->lineCount, part.lineCount);
      EXPECT_EQ(element->offset, text.find(part.startsWith));
      EXPECT_EQ(element->text, part.value);
      // For SUB0 the table's spans text is just the beginning of the macro, so its length is
      // checked after the loop instead.
      if (std::string(part.key) != "SUB0") {
        EXPECT_EQ(text.substr(element->offset, element->length), part.spans);
      }
    }
    const CProcedureElement* whole = Part(document, "Alpha", "SUB0");
    // The length takes in the "End Sub" line with its break although lineCount leaves that line
    // out, so the whole part ends exactly where the next Sub begins.
    EXPECT_EQ(whole->offset + whole->length, text.find("Sub Beta"));
    // The value still carries its line break, and the key is read from it all the same: 116 is the
    // key code of F5.
    EXPECT_EQ(m_box.Library().FindMacro(&document, "Alpha")->hotKey, kHotKeyCtrl | 116u);
    // An empty body sits at its End line; absent parts sit where they would begin.
    const CProcedureElement* body = Part(document, "Beta", "CODE");
    EXPECT_EQ(body->lineCount, 0);
    // The last "End Sub" in the text is Beta's, hence the search from the end.
    EXPECT_EQ(body->offset, text.rfind("End Sub"));
    const CProcedureElement* icon = Part(document, "Beta", "ICON");
    EXPECT_EQ(icon->firstLine, -1);
    // "Sub Beta" has 8 characters and its break has n, so the missing icon is placed at the start
    // of the line after the Sub line.
    EXPECT_EQ(icon->offset, text.find("Sub Beta") + 8 + n);
    EXPECT_EQ(icon->length, 0u);
  }
}

TEST_F(MacroLibraryTest, OnlyParameterlessSubsAreMacros) {
  CScriptEditorDoc document;
  ASSERT_EQ(Load(document,
                 "Sub Takes(a)\r\nEnd Sub\r\nFunction Gives()\r\nGives = 1\r\nEnd Function\r\n"
                 "Sub Plain\r\n'desc:lower case is body\r\n'ICON:GREEN\r\n'DESC:after the icon\r\n"
                 "'HKEY:Ctrl + F5\r\nEnd Sub\r\n"),
            0)
      << GetMacroEngineErrorText();
  EXPECT_EQ(Macros(document), (std::vector<std::string>{"Plain"}));
  int reserved = 0;
  // A Sub with a parameter and a Function cannot be run as macros, but their names are still noted
  // as reserved. The filter on the document and the two names keeps other reserved entries out of
  // the count.
  for (const CReserved& entry : m_box.Library().Reserved())
    if (entry.document == &document && (entry.name == "Takes" || entry.name == "Gives")) ++reserved;
  EXPECT_EQ(reserved, 2);
  // The key words are matched by case: 'desc: does not open a description, so that part is there
  // with no lines.
  EXPECT_EQ(Part(document, "Plain", "DESC")->lineCount, 0);
  EXPECT_EQ(Part(document, "Plain", "ICON")->firstLine, -1);  // the icon line must follow the description
  EXPECT_EQ(Part(document, "Plain", "CODE")->firstLine, 6);
  // The hot-key value stops at the first space: no key.
  CScriptEditorDoc spaced;
  // A hot key that cannot be read is no error; the macro loads without one.
  ASSERT_EQ(Load(spaced, "Sub Spaced\r\n'HKEY:Ctrl + F5\r\nEnd Sub\r\n"), 0);
  // Cutting at the space also drops the line break that an uncut value keeps, as in "Ctrl+F5" plus
  // break above.
  EXPECT_EQ(Part(spaced, "Spaced", "HKEY")->text, "Ctrl");
  EXPECT_EQ(m_box.Library().FindMacro(&spaced, "Spaced")->hotKey, 0u);
}

TEST_F(MacroLibraryTest, CommentsAndStringsNeitherEndNorDeclareAndPublicSubIsAMacro) {
  CScriptEditorDoc document;
  // The words "end sub" stand once in a comment and once in a string. Taking either for the end
  // would cut the body short and leave the real End Sub over.
  const std::string text =
      "Public Sub Shown\r\n' end sub here is a comment\r\nx = \"end sub\"\r\nEnd Sub\r\n"
      "Sub After\r\nEnd Sub\r\n";
  ASSERT_EQ(Load(document, text), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(Macros(document), (std::vector<std::string>{"Shown", "After"}));
  EXPECT_EQ(Part(document, "Shown", "CODE")->text, "' end sub here is a comment\r\nx = \"end sub\"\r\n");
  EXPECT_EQ(Part(document, "After", "SUB0")->offset, text.find("Sub After"));
  // "Public" in front of Sub must not be read as the start of a variable declaration.
  EXPECT_TRUE(m_box.Library().Globals().empty());
  EXPECT_FALSE(document.DeclaresGlobals());
}

TEST_F(MacroLibraryTest, ASubWithoutEndLineStopsTheParse) {
  // The engine takes a one-line Sub; the line walk looks for its End on the lines after it.
  CScriptEditorDoc document;
  // Loading still reports success: stopping early is no error. "Public late" stands after the Sub
  // whose End is not found, so it shows whether the walk went on.
  ASSERT_EQ(Load(document, "Sub Kept\r\nEnd Sub\r\nSub Inline : End Sub\r\nPublic late\r\n"), 0)
      << GetMacroEngineErrorText();
  // Inline itself gives no macro either, while Kept, read before the stop, stays.
  EXPECT_EQ(Macros(document), (std::vector<std::string>{"Kept"}));
  EXPECT_TRUE(m_box.Library().Globals().empty());
}

TEST_F(MacroLibraryTest, DeclarationsAreCollectedOncePerName) {
  CScriptEditorDoc first, second;
  ASSERT_EQ(Load(first, "Public a, b\r\nprivate  c\r\nSub UsesThem\r\nEnd Sub\r\n"), 0) << GetMacroEngineErrorText();
  ASSERT_EQ(Load(second, "Public a\r\nSub Other\r\nEnd Sub\r\n"), 0) << GetMacroEngineErrorText();
  // A line with several names becomes one declaration per name, and the run of blanks in "private
  // c" shrinks to one while the keyword keeps its case. The second document's "Public a" is
  // already known and adds nothing.
  EXPECT_EQ(m_box.Library().Globals(), (std::vector<std::string>{"Public a\r\n", "Public b\r\n", "private c\r\n"}));
  EXPECT_TRUE(first.DeclaresGlobals());
  const CProcedureData* globals = nullptr;
  for (const auto& record : m_box.Library().Records())
    if (record->document == &first && record->IsGlobals()) globals = record.get();
  ASSERT_NE(globals, nullptr);
  ASSERT_EQ(globals->elements.size(), 3u);
  // Keys are numbered from zero, so the third declaration is 02.
  EXPECT_EQ(globals->elements[2]->key, "GLOBAL02");
  // The offset counts in the rewritten declarations, not in the document: two of 10 characters
  // each give 20, whereas the line "private  c" starts at 13 in the loaded text.
  EXPECT_EQ(globals->elements[2]->offset, std::string("Public a\r\nPublic b\r\n").size());
  EXPECT_EQ(m_box.Library().ParseGlobalLine("Public Sub x"), 0);
  // The result is the number of names taken from the line, and the trailing comment is not kept in
  // the stored declaration.
  EXPECT_EQ(m_box.Library().ParseGlobalLine("Private d ' note"), 1);
  EXPECT_EQ(m_box.Library().Globals().back(), "Private d\r\n");
}

TEST_F(MacroLibraryTest, ReloadingPublishesEveryDocumentAgain) {
  CScriptEditorDoc first, second;
  ASSERT_EQ(Load(first, "Sub One\r\nEnd Sub\r\n"), 0);
  ASSERT_EQ(Load(second, "Sub Two\r\nEnd Sub\r\n"), 0);
  ASSERT_EQ(m_box.Rows().size(), 2u);
  // Marking the document modified is what makes it stale; without it ReloadIfStale would have
  // nothing to do.
  first.SetModified(true);
  EXPECT_TRUE(first.IsStale());
  EXPECT_EQ(m_box.Library().ReloadIfStale(), 0);
  EXPECT_FALSE(first.IsStale());
  // Both documents are published again, and their macros replace their former rows instead of
  // being added beside them.
  EXPECT_EQ(m_box.Rows().size(), 2u);
  EXPECT_EQ(m_box.Library().RemoveDocument(&first), 0);
  ASSERT_EQ(m_box.Rows().size(), 1u);
  EXPECT_EQ(m_box.Rows()[0].entry->name, "Two");
}

TEST_F(MacroLibraryTest, ClosingStoresTheShotBoxHiddenAndStopsReloads) {
  CScriptEditorDoc document;
  ASSERT_EQ(Load(document, "Sub Stays\r\nEnd Sub\r\n"), 0);
  ASSERT_TRUE(SaveMacroShotBoxState(true));
  void* key = nullptr;
  ASSERT_EQ(OpenMacroRegistryKey("Shot Box", true, &key), 0);
  // Starts at 1, so a read that stores nothing cannot pass for the expected 0.
  DWORD visible = 1;
  EXPECT_EQ(RegGetDword(static_cast<HKEY>(key), "Visible", &visible), LONG(ERROR_SUCCESS));
  EXPECT_EQ(visible, 0u);
  RegCloseKey(static_cast<HKEY>(key));
  document.SetModified(true);
  // The result is 0 whether or not a reload took place, so the stale mark is what tells the two
  // apart.
  EXPECT_EQ(m_box.Library().ReloadIfStale(), 0);
  EXPECT_TRUE(document.IsStale());  // nothing was reloaded
  EXPECT_EQ(m_box.Rows().size(), 1u);
}

}  // namespace
}  // namespace kesto
