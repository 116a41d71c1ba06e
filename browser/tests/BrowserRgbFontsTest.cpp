// RGB bitmap fonts of the browser document over a fixture font database: creating one (the name rule,
// the placeholder 'A', the default style), the folder import's accepted and refused files, the replace
// question, the sizes a prepared style takes from its 'A' picture, the key list's menu rules, and a font
// that could not be stored leaving no style behind. Then applying styles to a scene and a properties
// document: hint 9, the copies, no documents, white RGB faces and the one table entry per font.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "browser/BrowserDoc.h"
#include "browser/BrowserFontStyles.h"
#include "browser/RgbFontDialogs.h"
#include "browser/tests/BrowserTestScratch.h"
#include "document/TimelineDoc.h"
#include "interchange/MorventFontSet.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "properties/StyleDoc.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Holds one browser document over a scratch data source. Dialogs and questions need no operator:
// runners stand in for the dialogs, m_prompt records the questions and gives the scripted answers,
// and the document's host callbacks note thumbnails and answer picture sizes from the members
// below.
class BrowserRgbFontsTest : public testing::BrowserScratchTest {
protected:
  void SetUp() override {
    BrowserScratchTest::SetUp();
    AddBlankSource("Fonts");
    BrowserDocHost host;
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Fonts"); };
    host.programFolder = [this] { return (m_folder / "program").string(); };
    // The path is noted and false is returned, so no picture has to exist on disk; the tests check
    // which files a thumbnail was wanted for.
    host.makeThumbnail = [this](CDib*, const std::string& path) {
      m_thumbnails.push_back(path);
      return false;
    };
    host.pictureSize = [this](const std::string& path, double& width, double& height) {
      if (path != m_sizedPicture) return false;
      width = m_pictureWidth;
      height = m_pictureHeight;
      return true;
    };
    m_doc = std::make_unique<CBrowserDoc>(std::move(host));
    ASSERT_TRUE(m_doc->OnNewDocument());
  }
  // The document goes first, before the base class tears down the scratch setup it works on. Empty
  // runners drop the lambdas, which capture a test's locals by reference and must not be called by
  // a later test.
  void TearDown() override {
    m_doc.reset();
    SetRgbFontDialogRunners({});
    BrowserScratchTest::TearDown();
  }
  // Creates an RGB font style through the dialog with the name given.
  void Create(const std::string& name, const std::string& hotKey = "") {
    RgbFontDialogRunners runners;
    // Fills the fields as an operator would and then runs the dialog's own OnOK, whose result
    // tells the document whether to go on.
    runners.create = [&](CCreateRGBFontDialog& d) {
      d.name = name;
      d.hotKey = hotKey;
      return d.OnOK();
    };
    SetRgbFontDialogRunners(std::move(runners));
    m_doc->CreateRGBFont();
  }
  // Reads the font afresh from the database into a record of its own, so a check sees the stored
  // rows and not a font loaded earlier. The record is reference counted: the map is copied out
  // before Release gives up the share that came with new, and the record must not be deleted
  // directly.
  std::map<uint32_t, std::string> Characters(int number) {
    BitmapFontRecord* font = new BitmapFontRecord;
    m_doc->LoadBitmapFont(font, number);
    std::map<uint32_t, std::string> chars = font->m_bitmapMap;
    font->Release();
    return chars;
  }
  // Makes the parent folders too, so a path like 68.bmp/inner.bmp creates a folder with a
  // picture's name. The content is not a real image; only names and paths matter to the tests that
  // use it.
  std::string Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "picture";
    return file.string();
  }
  std::string Placeholder() const { return (m_folder / "program" / "rgba.bmp").string(); }

  std::unique_ptr<CBrowserDoc> m_doc;
  std::vector<std::string> m_thumbnails;
  std::string m_sizedPicture;
  double m_pictureWidth = 0, m_pictureHeight = 0;
};

TEST_F(BrowserRgbFontsTest, CreateNeedsANameAndStartsWithThePlaceholder) {
  Create("   ");
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Please specify a name for this font");
  EXPECT_EQ(m_doc->fontStyles.GetSize(), 0);

  Create("Sprites", "Alt + 4");
  ASSERT_EQ(m_doc->fontStyles.GetSize(), 1);
  const FontStyleRecord* style = m_doc->GetFontStyleAt(0);
  EXPECT_EQ(style->styleName, "Sprites");
  EXPECT_EQ(style->hotKey, "Alt + 4");
  EXPECT_EQ(style->typeface, "Arial");
  EXPECT_EQ(style->height, "50");
  EXPECT_EQ(style->rgbFontNumber, 1);
  EXPECT_NE(std::memcmp(style->effects.m_StyleGuid, std::string(16, '\0').data(), 16), 0) << "a new GUID";
  EXPECT_EQ(Characters(1), (std::map<uint32_t, std::string>{{'A', Placeholder()}}));
  EXPECT_EQ(m_thumbnails, std::vector<std::string>{Placeholder()});

  Create("More");
  EXPECT_EQ(m_doc->FindFontStyle("More")->rgbFontNumber, 2) << "one more than the highest number";
}

TEST_F(BrowserRgbFontsTest, FolderImportTakesNumberedPicturesOfTheFolderOnly) {
  Create("Sprites");
  // Gives the old font a second character besides 'A'. After the import 'Z' must be missing from
  // the new number but still be stored under the old one.
  ASSERT_TRUE(m_doc->SetRGBCharacter('Z', "/old/z.bmp", 1, false));
  const fs::path folder = m_folder / "pictures";
  // The file name is the character code: 65 becomes 'A' and 66 becomes 'B'. The upper-case
  // extension of 66.TGA shows that case does not matter there.
  const std::string a = Touch(folder / "65.bmp");
  const std::string b = Touch(folder / "66.TGA");
  // Each name breaks a rule: 300 does not fit a one-byte code, A is no number, txt is no picture
  // type, and 6x is only partly a number. To std::filesystem .bmp is a name without an extension,
  // and it has no number either.
  for (const char* refused : {"300.bmp", "A.bmp", "66.txt", "6x.png", ".bmp"}) Touch(folder / refused);
  // A link in the folder leads out of it: refused like a sub-folder.
  fs::create_symlink(Touch(m_folder / "outside" / "secret.bmp"), folder / "67.bmp");
  Touch(folder / "68.bmp" / "inner.bmp");

  RgbFontDialogRunners runners;
  runners.pickFolder = [&](const std::string& title, std::string& chosen) {
    EXPECT_EQ(title, "Select path to RGB font files");
    chosen = folder.string();
    return true;
  };
  SetRgbFontDialogRunners(std::move(runners));
  // Drops the placeholder's entry left by Create, so the check below sees the import's thumbnails
  // alone.
  m_thumbnails.clear();
  m_doc->ImportRGBFontFolder(m_doc->GetFontStyleAt(0));

  const FontStyleRecord* style = m_doc->FindFontStyle("Sprites");
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->rgbFontNumber, 2) << "the filled font is stored under a new number";
  EXPECT_EQ(Characters(2), (std::map<uint32_t, std::string>{{'A', a}, {'B', b}})) << "earlier characters are gone";
  EXPECT_EQ(Characters(1).size(), 2u) << "the rows of the old number stay";
  EXPECT_EQ(m_thumbnails, std::vector<std::string>{a});

  // A style without an RGB font, and a cancelled picker, change nothing.
  SetRgbFontDialogRunners({});
  FontStyleRecord plain;
  m_doc->ImportRGBFontFolder(&plain);
  m_doc->ImportRGBFontFolder(m_doc->FindFontStyle("Sprites"));
  EXPECT_EQ(m_doc->FindFontStyle("Sprites")->rgbFontNumber, 2);
}

TEST_F(BrowserRgbFontsTest, ReplacingACharacterAsksAndADeclineChangesNothing) {
  Create("Sprites");
  m_prompt.Answer(IDCANCEL);
  EXPECT_FALSE(m_doc->SetRGBCharacter('A', "/new/a.bmp", 1, true));
  EXPECT_EQ(m_prompt.Asked().back().text, "Key exists, replace ?");
  EXPECT_EQ(Characters(1).at('A'), Placeholder());
  m_prompt.Answer(IDOK);
  m_thumbnails.clear();
  EXPECT_TRUE(m_doc->SetRGBCharacter('A', "/new/a.bmp", 1, true));
  EXPECT_EQ(Characters(1).at('A'), "/new/a.bmp");
  EXPECT_EQ(m_thumbnails, std::vector<std::string>{"/new/a.bmp"}) << "the style's sample follows its 'A'";
  // A new code is added without a question.
  const size_t asked = m_prompt.Asked().size();
  // char(200) is -56 where char is signed, while the map's keys are uint32_t. The code has to pass
  // through an unsigned byte, or it would be stored under 4294967240 and not under 200.
  EXPECT_TRUE(m_doc->SetRGBCharacter(char(200), "/new/200.bmp", 1, true));
  EXPECT_EQ(m_prompt.Asked().size(), asked);
  m_doc->DeleteRGBCharacter(char(200), 1);
  EXPECT_EQ(Characters(1).count(200), 0u);
}

TEST_F(BrowserRgbFontsTest, PreparedSizesComeFromTheAPicture) {
  Create("Sprites");
  FontStyleRecord* style = m_doc->GetFontStyleAt(0);
  // The placeholder is still the picture of 'A', so it is the file whose size PrepareRGBFontStyle
  // asks for.
  m_sizedPicture = Placeholder();
  m_pictureWidth = 40;
  m_pictureHeight = 25.5;
  BitmapFontRecord* font = new BitmapFontRecord;
  m_doc->PrepareRGBFontStyle(font, style);
  // The picture's 40 x 25.5 becomes width 40 and height 26: the half is rounded up.
  EXPECT_EQ(style->font.lfWidth, 40);
  EXPECT_EQ(style->font.lfHeight, 26);
  EXPECT_EQ(font->FontName(), "Sprites");
  EXPECT_STREQ(style->font.lfFaceName, "Sprites");
  EXPECT_EQ(font->PathAndFile('A'), Placeholder());
  font->Release();

  // Without an 'A' picture a zero height becomes 50; a long name is cut to 31 characters.
  m_doc->DeleteRGBCharacter('A', 1);
  // Clears the 26 left by the first call, which would otherwise hide the default of 50.
  style->font.lfHeight = 0;
  // lfFaceName has room for 32 characters with the closing null, so 31 of the 40 remain.
  style->styleName = std::string(40, 'n');
  font = new BitmapFontRecord;
  m_doc->PrepareRGBFontStyle(font, style);
  EXPECT_EQ(style->font.lfHeight, 50);
  EXPECT_EQ(std::string(style->font.lfFaceName), std::string(31, 'n'));
  font->Release();
}

TEST_F(BrowserRgbFontsTest, KeyListMenuRulesAndDelete) {
  Create("Sprites");
  ASSERT_TRUE(m_doc->SetRGBCharacter('B', "/pics/66.bmp", 1, false));
  CDisplayRGBFont editor(m_doc.get(), 1, m_doc->GetFontStyleAt(0));
  editor.OnInitDialog();
  CDisplayRGBFontList& list = editor.KeyList();
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0].code, 'A');
  EXPECT_FALSE(list.PrepareMenu(0).deleteEnabled) << "the reference picture cannot be deleted";
  EXPECT_TRUE(list.PrepareMenu(0).modifyEnabled);
  // Index -1 stands for a click beside the items: there is nothing to change or delete, but a
  // character can still be added.
  const auto beside = list.PrepareMenu(-1);
  EXPECT_FALSE(beside.deleteEnabled);
  EXPECT_FALSE(beside.modifyEnabled);
  EXPECT_TRUE(beside.addEnabled);
  EXPECT_TRUE(list.rememberedPath.empty());

  // OnDelete takes no index: it works on the item the menu was last prepared for, here 'B'.
  // PrepareMenu has to come first.
  ASSERT_TRUE(list.PrepareMenu(1).deleteEnabled);
  m_prompt.Answer(IDCANCEL);
  EXPECT_FALSE(list.OnDelete());
  EXPECT_EQ(list.items.size(), 2u);
  m_prompt.Answer(IDOK);
  EXPECT_TRUE(list.OnDelete());
  EXPECT_EQ(m_prompt.Asked().back().text, "Delete this RGB Character ?");
  EXPECT_EQ(list.items.size(), 1u) << "the list is refilled";

  EXPECT_EQ(CDisplayRGBFontList::ItemLines({"/pics/66.bmp", 'B'}, 40, 26),
            (std::vector<std::string>{"Key: B  Value: 66", "File: /pics/66.bmp", "Size: 40 x 26"}));
  // 193 is 128 + 65, so it is shown as Alt with 'A'. A size of -1 means that the picture could not
  // be measured, and the third line then says so.
  EXPECT_EQ(CDisplayRGBFontList::ItemLines({"/p.bmp", uint8_t(193)}, -1, -1)[0], "Key: ALT-A  Value: 193");
  EXPECT_EQ(CDisplayRGBFontList::ItemLines({"/p.bmp", 'A'}, -1, -1)[2], "Image Not Available");
}

TEST_F(BrowserRgbFontsTest, FontEditorWritesItsFieldsBack) {
  Create("Sprites", "Alt + 4");
  FontStyleRecord* style = m_doc->GetFontStyleAt(0);
  // Stored keywords carry a leading blank and a closing full stop. The editor takes both off for
  // showing, " red." to "red", and puts them back on OK, "blue" to " blue.".
  style->keywords = " red.";
  CDisplayRGBFont editor(m_doc.get(), 1, style);
  editor.OnInitDialog();
  EXPECT_TRUE(editor.FieldsEnabled());
  EXPECT_EQ(editor.name, "Sprites");
  EXPECT_EQ(editor.hotKey, "Alt + 4");
  EXPECT_EQ(editor.keywords, "red");
  editor.name = "Tiles";
  // "None" is the editor's word for no hot key and is stored as an empty text.
  editor.hotKey = "None";
  editor.keywords = "blue";
  editor.OnOK();
  EXPECT_TRUE(editor.KeyList().items.empty()) << "OK clears the key list";
  const FontStyleRecord* saved = m_doc->FindFontStyle("Tiles");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->hotKey, "");
  EXPECT_EQ(saved->keywords, " blue.");

  // Without a document the fields are disabled and the list shows the font the style carries.
  FontStyleRecord outside;
  outside.styleName = "Sample";
  BitmapFontRecord* attached = new BitmapFontRecord;
  attached->SetMapping('Q', "/pics/q.bmp");
  outside.effects.SetBitmapFontPointer(attached);
  CDisplayRGBFont sample(nullptr, 0, &outside);
  sample.OnInitDialog();
  EXPECT_FALSE(sample.FieldsEnabled());
  ASSERT_EQ(sample.KeyList().items.size(), 1u);
  EXPECT_EQ(sample.KeyList().items[0].code, 'Q');
  attached->Release();
}

TEST(BrowserRgbCharacterDialog, BoxesFollowEachOther) {
  CAddModifyRGBCharDialog d;
  // Codes from 128 up are also shown as Alt with the character 128 lower: 200 - 128 = 72, which is
  // 'H'. The other way round, Alt with 'A' gives 65 + 128 = 193, while 'B' is 66 and leaves the
  // Alt box empty.
  d.ValueChanged("200");
  EXPECT_EQ(d.keyBox, std::string(1, char(200)));
  EXPECT_EQ(d.altBox, "H") << "Alt with 'H' types 200";
  d.ValueChanged("");
  EXPECT_EQ(d.keyBox, "");
  EXPECT_EQ(d.altBox, "");
  d.KeyChanged("B");
  EXPECT_EQ(d.valueBox, "66");
  EXPECT_EQ(d.altBox, "");
  d.AltChanged("A");
  EXPECT_EQ(d.valueBox, "193");
  d.AltChanged("");
  EXPECT_EQ(d.valueBox, "");
  EXPECT_EQ(d.keyBox, "");

  d.path = "/pics/65.bmp";
  d.code = 'A';
  d.modify = true;
  d.OnInitDialog();
  EXPECT_EQ(d.keyBox, "A");
  EXPECT_EQ(d.valueBox, "65");
  EXPECT_TRUE(d.CodeBoxesReadOnly());
  EXPECT_EQ(d.BrowseFolder(), "/pics");

  // The box holds one character. A second is refused unless it takes the place of the whole text;
  // backspace and '.' pass even when the box is full.
  struct Case {
    const char* text;
    char typed;
    bool whole, accepted;
  } cases[] = {{"", 'x', false, true}, {"a", 'x', false, false}, {"a", 'x', true, true},
               {"a", '\b', false, true}, {"a", '.', false, true}};
  for (const Case& c : cases) EXPECT_EQ(CAddModifyEdit::AcceptsChar(c.text, c.typed, c.whole), c.accepted) << c.text << c.typed;
}

TEST_F(BrowserRgbFontsTest, AFontThatCannotBeStoredLeavesNoStyle) {
  m_doc->BitmapFontDatabase().Db().Execute("DROP TABLE BitmapFontTable", {});
  Create("Sprites");
  EXPECT_EQ(m_doc->fontStyles.GetSize(), 0) << "no style pointing at a font that is not there";
  EXPECT_FALSE(m_prompt.Asked().empty()) << "the failure is reported";
}

// ---- applying styles ----

class RecordingView : public ITimelineView {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Other; }
  // The low 16 bits are kept as the hint number, so the checks need not know about anything
  // carried above them. The object's address is only compared, never followed.
  void OnUpdate(ITimelineView*, uint32_t hint, void* object) override { hints.emplace_back(hint & 0xFFFF, object); }
  std::vector<std::pair<uint32_t, void*>> hints;
};

// Adds a scene and a properties document that hang on flags, so that a test can take them away
// midway, and a view that records the scene's updates. The table of loaded fonts is shared by the
// whole process, so its state is noted at the start and new entries are taken out at the end.
class BrowserApplyFontStyleTest : public BrowserRgbFontsTest {
protected:
  void SetUp() override {
    BrowserRgbFontsTest::SetUp();
    m_scene.AddView(&m_sceneView);
    FontApplyHost host;
    host.sceneDocument = [this] { return m_haveScene ? &m_scene : nullptr; };
    host.styleDocument = [this] { return m_haveStyle ? &m_style : nullptr; };
    host.raiseCanvasFrame = [this] { ++m_raised; };
    m_fonts = std::make_unique<CBrowserFontStyles>(*m_doc, std::move(host));
    m_fontsBefore = BitmapFontRecord::LoadedFonts();
  }
  void TearDown() override {
    // m_sceneView is declared after m_scene and destroyed before it, so the scene must let go of
    // it here.
    m_scene.RemoveView(&m_sceneView);
    // The table of fonts in use holds the share of a font it entered: a font taken out of it is released.
    for (BitmapFontRecord* font : BitmapFontRecord::LoadedFonts()) {
      BitmapFontRecord::SetMapping(font, nullptr, 0);
      if (std::find(m_fontsBefore.begin(), m_fontsBefore.end(), font) == m_fontsBefore.end()) font->Release();
    }
    BrowserRgbFontsTest::TearDown();
  }
  static FontStyleRecord Ordinary() {
    FontStyleRecord r;
    r.styleName = "Banner";
    std::strcpy(r.font.lfFaceName, "Courier");
    r.font.lfHeight = 44;
    r.effects.m_FaceColor = 0x123456;
    std::memset(r.effects.m_StyleGuid, 7, 16);
    return r;
  }

  CTimelineDoc m_scene;
  CStyleDoc m_style;
  RecordingView m_sceneView;
  bool m_haveScene = true, m_haveStyle = true;
  int m_raised = 0;
  std::unique_ptr<CBrowserFontStyles> m_fonts;
  std::vector<BitmapFontRecord*> m_fontsBefore;
};

TEST_F(BrowserApplyFontStyleTest, OrdinaryStyleGoesIntoBothDocumentsWithHint9) {
  FontStyleRecord r = Ordinary();
  EXPECT_EQ(m_fonts->ApplyFontStyle(r, true), nullptr);
  EXPECT_STREQ(m_scene.GetStyleFont().lfFaceName, "Courier");
  EXPECT_EQ(m_scene.GetStyleEffects().m_FaceColor, 0x123456u);
  EXPECT_EQ(std::memcmp(m_scene.GetStyleEffects().m_StyleGuid, r.effects.m_StyleGuid, 16), 0);
  EXPECT_STREQ(m_style.StyleFont().lfFaceName, "Courier");
  EXPECT_EQ(m_style.StyleFont().lfHeight, 44);
  ASSERT_FALSE(m_sceneView.hints.empty());
  EXPECT_EQ(m_sceneView.hints.back(), std::make_pair(uint32_t(kHintStyleFont), static_cast<void*>(&m_scene.GetStyleFont())));
  EXPECT_EQ(m_raised, 1);

  // Readying only: neither document changes.
  FontStyleRecord other = Ordinary();
  std::strcpy(other.font.lfFaceName, "Times");
  const size_t hints = m_sceneView.hints.size();
  m_fonts->ApplyFontStyle(other, false);
  EXPECT_STREQ(m_scene.GetStyleFont().lfFaceName, "Courier");
  EXPECT_STREQ(m_style.StyleFont().lfFaceName, "Courier");
  EXPECT_EQ(m_sceneView.hints.size(), hints);

  // Without documents nothing happens and nothing breaks.
  m_haveScene = m_haveStyle = false;
  EXPECT_EQ(m_fonts->ApplyFontStyle(other, true), nullptr);
  EXPECT_EQ(m_sceneView.hints.size(), hints);
}

// A Morvent slot applied: both documents take the slot's font and effects with hint 9, keeping their
// own style GUID; an empty slot changes nothing.
TEST_F(BrowserApplyFontStyleTest, AMorventSlotGoesIntoBothDocumentsKeepingTheirGuid) {
  std::vector<uint8_t> font(136, 0);
  // Writes v with its highest byte first, whatever the machine's own order: 500, which is 0x1F4,
  // becomes 00 00 01 F4.
  const auto be32 = [&font](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) font[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  be32(0, 500);
  // 136 is the length of the header made above; the 12 bytes of one glyph and a last byte follow
  // it, 149 bytes in all.
  be32(4, 136);
  std::memcpy(&font[8], "Slab", 4);
  be32(72, 30);
  be32(84, 0x00FF0000);  // red
  be32(100, 1);
  be32(104, 1);
  const uint8_t glyph[12] = {'A', 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  font.insert(font.end(), glyph, glyph + 12);
  font.push_back(1);
  const std::string path = (m_folder / "slab.040").string();
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // it is loaded.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
  CMorventFontSet set;
  set.LoadMorventFontSlot(2, path, false);
  ASSERT_TRUE(set.SlotHoldsFont(2));
  std::memset(m_scene.GetStyleEffects().m_StyleGuid, 9, 16);

  EXPECT_FALSE(m_fonts->ApplyMorventSlot(set, 3));
  EXPECT_TRUE(m_sceneView.hints.empty());
  ASSERT_TRUE(m_fonts->ApplyMorventSlot(set, 2));
  EXPECT_STREQ(m_scene.GetStyleFont().lfFaceName, "Morvent (2) Slab");
  EXPECT_EQ(m_scene.GetStyleFont().lfHeight, 30);
  // The slot file has red in bits 16 to 23, 0x00FF0000, while the effects keep it in the lowest
  // byte, so the colour's bytes are turned round.
  EXPECT_EQ(m_scene.GetStyleEffects().m_FaceColor, 0x000000FFu);
  EXPECT_EQ(m_scene.GetStyleEffects().m_StyleGuid[0], 9) << "the document keeps its style GUID";
  EXPECT_STREQ(m_style.StyleFont().lfFaceName, "Morvent (2) Slab");
  ASSERT_FALSE(m_sceneView.hints.empty());
  EXPECT_EQ(m_sceneView.hints.back().first, uint32_t(kHintStyleFont));
  EXPECT_EQ(m_raised, 1);
}

TEST_F(BrowserApplyFontStyleTest, RgbStyleIsWhiteAndItsFontIsEnteredOnce) {
  Create("Sprites");
  FontStyleRecord* style = m_doc->GetFontStyleAt(0);
  // Black is set so that the white below can only come from applying the style. ApplyFontStyle
  // writes it into the style passed in as well as into the scene.
  style->effects.m_FaceColor = 0;
  const size_t before = BitmapFontRecord::LoadedFonts().size();
  BitmapFontRecord* first = m_fonts->ApplyFontStyle(*style, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(style->effects.m_FaceColor, 0x00FFFFFFu);
  EXPECT_EQ(m_scene.GetStyleEffects().m_FaceColor, 0x00FFFFFFu);
  EXPECT_EQ(m_style.StyleEffects().GetBitmapFontPointer(), first);
  EXPECT_EQ(m_scene.GetStyleEffects().GetBitmapFontPointer(), first);
  EXPECT_STREQ(m_style.StyleFont().lfFaceName, "Sprites");
  EXPECT_EQ(BitmapFontRecord::LoadedFonts().size(), before + 1);

  // A changed character reaches the loaded font in place, with no second entry.
  ASSERT_TRUE(m_doc->SetRGBCharacter('B', "/pics/66.bmp", 1, false));
  style = m_doc->GetFontStyleAt(0);
  BitmapFontRecord* second = m_fonts->ApplyFontStyle(*style, true);
  EXPECT_EQ(second, first);
  EXPECT_EQ(BitmapFontRecord::LoadedFonts().size(), before + 1);
  EXPECT_EQ(first->PathAndFile('B'), "/pics/66.bmp");

  // An RGB style with no document to go to is not resolved.
  m_haveScene = m_haveStyle = false;
  EXPECT_EQ(m_fonts->ApplyFontStyle(*style, true), nullptr);
}

}  // namespace
}  // namespace kesto
