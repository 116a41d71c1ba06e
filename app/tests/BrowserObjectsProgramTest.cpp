// The application object's asset-browser members in the running program, over SQLite data sources the
// test makes through unixODBC: the list of browser data sources, the records of each kind, font styles
// added, renamed, given a bitmap font and deleted, the browser window opened on a source, and a saved
// message's description made of its text windows' rows.

#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstring>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramBrowser.h"
#include "properties/StyleDoc.h"
#include "assets_db/BrowserDatabase.h"
#include "browser/BrowserAssetAdding.h"
#include "assets_db/DataSources.h"
#include "assets_db/odbc/Odbc.h"
#include "automation/KestoObject.h"

namespace kesto {
namespace {

// Drives the application object the way a script does, by member name through IDispatch, and
// checks what it reports against browser databases the test has filled itself. Two of the tests
// make a database file, register it as a data source and reach it through Browsers, Browser and
// Asset; the two key tests write a style into the program's own font source and watch the style
// document and the recorded macro lines. StartProgram comes first in each test, because the
// folder, frame, session and shell used afterwards belong to the running program. Saving a message
// by script adds a record to the source on which the browser window was opened before.
class BrowserObjectsProgramTest : public testing::OnAirProgramTest {
protected:
  // Passes the method and the property-get flag together, so one helper serves calls such as
  // AddFont and values such as Count. A call that does not return S_OK is reported with the
  // member's name and the error's description, but the test goes on with a default Variant. That
  // is why the tests assert that an object came back before they ask it for more.
  static Variant Member(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    Variant result;
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result, &error),
              S_OK)
        << name << ": " << error.description;
    return result;
  }
  // Sets a property with the value as the single argument and no place for a result. A refused
  // value fails the expectation and does not stop the test.
  static void Put(IDispatch* object, const char* name, const Variant& value) {
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYPUT, {value}, nullptr, &error), S_OK) << name;
  }
  // A new browser database registered as a data source.
  void MakeBrowserSource(const std::string& name) {
    // The file takes the source's name, so "Assets" lives in Assets.db in the test's folder. The
    // database is created before it is registered, so the name refers to an existing file from the
    // start.
    const std::string file = (m_folder.Path() / (name + ".db")).string();
    std::string error;
    ASSERT_TRUE(CreateBlankDatabase(file, &error)) << error;
    ASSERT_TRUE(RegisterDataSource(name, file, &error)) << error;
  }
  // Returns the names in the order of their index, from 0 to Count - 1.
  std::vector<std::string> SourcesListed(IDispatch* root) {
    Variant browsers = Member(root, "Browsers");
    std::vector<std::string> names;
    const int32_t count = Member(browsers.DispatchValue(), "Count").I4();
    for (int32_t i = 0; i < count; ++i) names.push_back(Member(browsers.DispatchValue(), "DataSource", {Variant(i)}).Str());
    // The index just past the end must answer with empty text and still return S_OK, since Member
    // reports any other result.
    EXPECT_EQ(Member(browsers.DispatchValue(), "DataSource", {Variant(count)}), Variant(std::string()));
    return names;
  }
  // Walks down from the root on each call, so a test can look at a change through an asset object
  // fetched after it. The kind's letter case does not matter: the tests ask for "messages" and
  // "Messages", "FONTS" and "Fonts".
  Variant Asset(IDispatch* root, const char* source, const char* kind) {
    Variant browsers = Member(root, "Browsers");
    Variant browser = Member(browsers.DispatchValue(), "Browser", {Variant(source)});
    return Member(browser.DispatchValue(), "Asset", {Variant(kind)});
  }
};

TEST_F(BrowserObjectsProgramTest, ScriptsListReadAndChangeTheBrowserDatabasesOfTheDataSources) {
  StartProgram("kesto_browser_objects_program");
  MakeBrowserSource("Assets");
  {
    // A SQLite source that is no browser database is not listed.
    odbc::Connection db;
    db.Open(ConnectTextForFile((m_folder.Path() / "plain.db").string()));
    // Gives the file a real table, so it is a working database and is passed over for its
    // contents, not for being empty.
    db.Execute("CREATE TABLE \"News\" (\"Title\" VARCHAR(40))");
    std::string error;
    ASSERT_TRUE(RegisterDataSource("Plain", (m_folder.Path() / "plain.db").string(), &error)) << error;
  }
  const std::string picture = (m_folder.Path() / "logo.png").string();
  QImage red(16, 8, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(picture)));
  {
    // These records are written through the database classes, so the scripted reads below are
    // compared with data that no script produced.
    CBrowserMessageDatabase messages;
    ASSERT_TRUE(messages.OpenDSN("Assets"));
    MessageRecord message;
    message.title = "Headline";
    message.author = "Desk";
    message.messageNumber = 1001;
    message.pathAndFile = (m_folder.Path() / "1001.kst").string();
    messages.InsertMessage(message);
    CBrowserBitmapDatabase pictures;
    ASSERT_TRUE(pictures.OpenDSN("Assets"));
    BitmapRecord image;
    image.title = "Logo";
    image.subject = "Station";
    image.pathAndFile = picture;
    pictures.InsertBitmap(image);
  }
  DispatchPtr root = DispatchPtr::Attach(new CKestoObject());

  const std::vector<std::string> sources = SourcesListed(root.Get());
  EXPECT_NE(std::find(sources.begin(), sources.end(), "Assets"), sources.end());
  EXPECT_NE(std::find(sources.begin(), sources.end(), "Browser"), sources.end()) << "the program's own source";
  EXPECT_EQ(std::find(sources.begin(), sources.end(), "Plain"), sources.end());

  // Messages and images, by position, by record id and by title; an unknown kind gives no object.
  Variant messages = Asset(root.Get(), "Assets", "messages");
  ASSERT_NE(messages.DispatchValue(), nullptr);
  ASSERT_EQ(Member(messages.DispatchValue(), "Count"), Variant(1));
  // The second argument decides how Record searches. Empty text makes the first a position, here
  // 0; the number 1, used below, makes it a record id; other text is a title and the first
  // argument no longer counts.
  Variant first = Member(messages.DispatchValue(), "Record", {Variant(0), Variant(std::string())});
  ASSERT_NE(first.DispatchValue(), nullptr);
  EXPECT_EQ(Member(first.DispatchValue(), "Title"), Variant(std::string("Headline")));
  EXPECT_EQ(Member(first.DispatchValue(), "MessageNumber"), Variant(1001));
  EXPECT_EQ(Member(first.DispatchValue(), "Author"), Variant(std::string("Desk")));
  // The id is read back from the record because the test did not choose it when inserting.
  const int32_t id = Member(first.DispatchValue(), "RecordID").I4();
  Variant byId = Member(messages.DispatchValue(), "Record", {Variant(id), Variant(1)});
  ASSERT_NE(byId.DispatchValue(), nullptr);
  EXPECT_EQ(Member(byId.DispatchValue(), "Title"), Variant(std::string("Headline")));
  EXPECT_EQ(Member(messages.DispatchValue(), "Record", {Variant(0), Variant(std::string("headline"))}),
            Variant::Dispatch(nullptr))
      << "titles are compared exactly";
  Variant images = Asset(root.Get(), "Assets", "Images");
  // Position 7 does not exist, as the source holds one image, so finding the record shows that the
  // title alone decided.
  Variant logo = Member(images.DispatchValue(), "Record", {Variant(7), Variant(std::string("Logo"))});
  ASSERT_NE(logo.DispatchValue(), nullptr);
  EXPECT_EQ(Member(logo.DispatchValue(), "URL"), Variant(picture));
  EXPECT_EQ(Member(logo.DispatchValue(), "Subject"), Variant(std::string("Station")));
  EXPECT_NE(Member(logo.DispatchValue(), "Thumbnail").DispatchValue(), nullptr);
  // An unknown kind is an answer, not an error: the call succeeds and carries a null object.
  EXPECT_EQ(Asset(root.Get(), "Assets", "Sounds"), Variant::Dispatch(nullptr));

  // Font styles: added from the default style, renamed at once, and deleted.
  Variant fonts = Asset(root.Get(), "Assets", "FONTS");
  EXPECT_EQ(Member(messages.DispatchValue(), "AddFont", {Variant(0), Variant("No"), Variant("")}),
            Variant::Bool(false))
      << "only a font asset adds fonts";
  ASSERT_EQ(Member(fonts.DispatchValue(), "AddFont", {Variant(0), Variant("Lower third"), Variant("Alt + 3")}),
            Variant::Bool(true));
  // The asset object fetched before AddFont must count the new style too, without being fetched
  // again.
  ASSERT_EQ(Member(fonts.DispatchValue(), "Count"), Variant(1));
  Variant style = Member(fonts.DispatchValue(), "Record", {Variant(0), Variant("Lower third")});
  ASSERT_NE(style.DispatchValue(), nullptr);
  EXPECT_EQ(Member(style.DispatchValue(), "FontKey"), Variant(std::string("Alt + 3")));
  EXPECT_EQ(Member(style.DispatchValue(), "IsBitmapFont"), Variant::Bool(false));
  // An ordinary style has no bitmap font, and asking for one gives a null object with a successful
  // call.
  EXPECT_EQ(Member(style.DispatchValue(), "BitmapFont", {Variant(0)}), Variant::Dispatch(nullptr));
  EXPECT_NE(Member(style.DispatchValue(), "Font").DispatchValue(), nullptr);
  Put(style.DispatchValue(), "StyleName", Variant("Strap"));
  Variant again = Asset(root.Get(), "Assets", "Fonts");
  EXPECT_NE(Member(again.DispatchValue(), "Record", {Variant(0), Variant("Strap")}).DispatchValue(), nullptr)
      << "the new name was written at once";

  // A bitmap font from "character + picture" texts: the pictures are counted upwards by character code.
  SafeArray list = SafeArray::FromStrings({"B" + picture, "A" + picture + ".a"});
  // An array in place of the 0 makes AddFont build a bitmap font. The first character of each text
  // is the character drawn and the rest is its picture's path. The list gives B before A on
  // purpose: position 0 must be A (code 65) with the ".a" path, position 1 B (code 66) with the
  // plain one, and position 2 empty text.
  ASSERT_EQ(Member(fonts.DispatchValue(), "AddFont", {Variant::Array(std::move(list)), Variant("RGB"), Variant("")}),
            Variant::Bool(true));
  Variant rgb = Member(fonts.DispatchValue(), "Record", {Variant(0), Variant("RGB")});
  ASSERT_NE(rgb.DispatchValue(), nullptr);
  EXPECT_EQ(Member(rgb.DispatchValue(), "IsBitmapFont"), Variant::Bool(true));
  Variant bitmap = Member(rgb.DispatchValue(), "BitmapFont", {Variant(0)});
  ASSERT_NE(bitmap.DispatchValue(), nullptr);
  EXPECT_EQ(Member(bitmap.DispatchValue(), "RecordCount"), Variant(2));
  EXPECT_EQ(Member(bitmap.DispatchValue(), "PathAndFile", {Variant(0)}), Variant(picture + ".a"));
  EXPECT_EQ(Member(bitmap.DispatchValue(), "PathAndFile", {Variant(1)}), Variant(picture));
  EXPECT_EQ(Member(bitmap.DispatchValue(), "PathAndFile", {Variant(2)}), Variant(std::string()));
  // RGBChar takes the character's code, 66 for B, where PathAndFile takes a position, 1 for the
  // same picture.
  EXPECT_EQ(Member(rgb.DispatchValue(), "RGBChar", {Variant(int32_t('B'))}), Variant(picture));

  EXPECT_EQ(Member(rgb.DispatchValue(), "Delete"), Variant::Bool(true));
  // Of the two styles added, the renamed "Strap" is left.
  EXPECT_EQ(Member(Asset(root.Get(), "Assets", "Fonts").DispatchValue(), "Count"), Variant(1));

  // The browser window, opened on the source.
  EXPECT_EQ(Member(root.Get(), "OpenBrowser", {Variant("Assets")}), Variant::Bool(true));
  EXPECT_EQ(Member(root.Get(), "FontBrowser"), Variant(std::string("Assets")));
  EXPECT_EQ(Member(root.Get(), "OpenBrowser", {Variant("Assets")}), Variant::Bool(true)) << "already shown";

  // With "File Save adds to browser" on, a message saved by a script joins the browser's messages.
  Put(root.Get(), "FileSaveAddsToBrowser", Variant::Bool(true));
  const std::string saved = MessagePath(1002);
  Member(root.Get(), "SaveAs", {Variant(saved)});
  ASSERT_TRUE(std::filesystem::exists(saved));
  Variant after = Asset(root.Get(), "Assets", "Messages");
  // One message was inserted at the start and the save adds the second. It lands in "Assets"
  // because the browser window was opened on that source.
  ASSERT_EQ(Member(after.DispatchValue(), "Count"), Variant(2));
  // The record's title is the number as text, so the message saved at MessagePath(1002) is found
  // as "1002".
  Variant added = Member(after.DispatchValue(), "Record", {Variant(0), Variant("1002")});
  ASSERT_NE(added.DispatchValue(), nullptr);
  EXPECT_EQ(Member(added.DispatchValue(), "MessageNumber"), Variant(1002));
}

TEST_F(BrowserObjectsProgramTest, AFontKeySelectsItsStyleWithNoBrowserWindowOpen) {
  StartProgram("kesto_font_key_program");
  for (QMdiSubWindow* window : BrowserSubWindows(m_shell->GetMainWindow()->DocumentArea())) delete window;
  // With a browser window left open, the test could not show that the key works without one.
  ASSERT_TRUE(BrowserSubWindows(m_shell->GetMainWindow()->DocumentArea()).empty());
  {
    CBrowserFontDatabase fonts;
    // The key is looked up in the program's own font source, so the style has to go there and not
    // into a source made by the test.
    ASSERT_TRUE(fonts.OpenDSN(m_frame->GetFontDSN()));
    FontStyleRecord style;
    style.styleName = "Serif strap";
    std::strcpy(style.font.lfFaceName, "Liberation Serif");
    style.font.lfHeight = -40;
    style.hotKey = "Alt + 5";
    fonts.InsertFontStyle(style);
  }
  CStyleDoc* properties = m_app->GetStyleDoc();
  ASSERT_NE(properties, nullptr);
  // The face must differ beforehand, or the check after the key would pass without the key doing
  // anything.
  ASSERT_STRNE(properties->StyleFont().lfFaceName, "Liberation Serif");
  std::vector<std::string> recorded;
  // Collects the macro lines the frame would record, so the test can see which keys leave one.
  m_frame->Messages().recordMacroLine = [&](const std::string& line) { recorded.push_back(line); };
  DispatchPtr root = DispatchPtr::Attach(new CKestoObject());

  Member(root.Get(), "FontKey", {Variant("Alt + 4")});
  EXPECT_STRNE(properties->StyleFont().lfFaceName, "Liberation Serif") << "no style has that key";
  // The style was stored with "Alt + 5"; the lower-case form must find it as well.
  Member(root.Get(), "FontKey", {Variant("alt + 5")});
  EXPECT_STREQ(properties->StyleFont().lfFaceName, "Liberation Serif");
  EXPECT_EQ(properties->StyleFont().lfHeight, -40);
  // The exact comparison also shows that "Alt + 4", which found no style, recorded nothing. The
  // line repeats the key as the script wrote it, not as the style stores it.
  EXPECT_EQ(recorded, std::vector<std::string>{"Kesto.FontKey \"alt + 5\"\r\n"});
}

// A colour key (Ctrl, optionally Shift, and a digit) runs the quick key of its index: the style whose hot
// key sits at that place in the plain or the shifted range.
TEST_F(BrowserObjectsProgramTest, AColourKeyRunsTheQuickKeyOfItsIndex) {
  StartProgram("kesto_colour_key_program");
  for (QMdiSubWindow* window : BrowserSubWindows(m_shell->GetMainWindow()->DocumentArea())) delete window;
  {
    CBrowserFontDatabase fonts;
    ASSERT_TRUE(fonts.OpenDSN(m_frame->GetFontDSN()));
    FontStyleRecord style;
    style.styleName = "Shifted strap";
    std::strcpy(style.font.lfFaceName, "Liberation Serif");
    style.font.lfHeight = -36;
    // The colour key uses Ctrl where the hot key has Alt: "ctrl + shift + 2" has to reach this
    // style, while "Ctrl+2" asks for the unshifted key 2.
    style.hotKey = "Alt + Shift + 2";
    fonts.InsertFontStyle(style);
  }
  CStyleDoc* properties = m_app->GetStyleDoc();
  ASSERT_NE(properties, nullptr);
  std::vector<std::string> recorded;
  m_frame->Messages().recordMacroLine = [&](const std::string& line) { recorded.push_back(line); };
  DispatchPtr root = DispatchPtr::Attach(new CKestoObject());

  // What a key text must lead to: `runs` is both the value ColorKey returns and whether a macro
  // line is recorded, and `selectsStyle` is whether the style document holds the stored face
  // afterwards.
  struct Case {
    const char* key;
    bool runs;
    bool selectsStyle;
  };
  // The case that selects the style has to stay last. The font is not reset between cases, so a
  // later one would still find "Liberation Serif". The first four lack Ctrl, lack a digit or have
  // two digits, and are refused. "Ctrl+2" is accepted and recorded though it changes no font, and
  // the last case shows that letter case and spaces around the plus do not matter.
  const Case cases[] = {
      {"Shift+2", false, false}, {"Ctrl+12", false, false}, {"Ctrl", false, false}, {"", false, false},
      {"Ctrl+2", true, false},  // the plain range's key 2 has no style
      {"ctrl + shift + 2", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Emptied for each case, so the comparison below sees the lines of this key alone.
    recorded.clear();
    EXPECT_EQ(Member(root.Get(), "ColorKey", {Variant(c.key)}), Variant::Bool(c.runs));
    EXPECT_EQ(std::string(properties->StyleFont().lfFaceName) == "Liberation Serif", c.selectsStyle);
    const std::vector<std::string> line{std::string("Kesto.ColorKey \"") + c.key + "\"\r\n"};
    EXPECT_EQ(recorded, c.runs ? line : std::vector<std::string>{});
  }
  // The height comes from the stored style too, so more than the face name was taken over.
  EXPECT_EQ(properties->StyleFont().lfHeight, -36);
}

// A message saved into the browser is described by its words: a line per row of each text window, each
// after one space; a clock's time is no part of it.
TEST_F(BrowserObjectsProgramTest, ASavedMessageIsDescribedByTheRowsOfItsTextWindows) {
  StartProgram("kesto_browser_description_program");
  MakeBrowserSource("Assets");
  DispatchPtr root = DispatchPtr::Attach(new CKestoObject());
  ASSERT_EQ(Member(root.Get(), "OpenBrowser", {Variant("Assets")}), Variant::Bool(true));
  Put(root.Get(), "FileSaveAddsToBrowser", Variant::Bool(true));

  FocusCanvas();
  // The carriage return splits this window into two rows, which must come out as two separate
  // words in the description.
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"GOOD\rEVENING", 600, 240, "Headline"), nullptr);
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"Caf\u00e9", 300, 120, "Strap"), nullptr);
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdInsertClock, CN_COMMAND, nullptr));
  CNode* clock = nullptr;
  // Passing null starts the walk at the first node, and each node then leads to the next until
  // null ends it. Finding a clock matters because the keywords check could not show that its time
  // is left out if the scene had none.
  for (CNode* n = Channel()->GetSceneGraph()->GetNextNode(nullptr); n; n = Channel()->GetSceneGraph()->GetNextNode(n))
    if (n->GetPrimitive() != nullptr && n->GetPrimitive()->GetTypeId() == TypeClockTimer) clock = n;
  ASSERT_NE(clock, nullptr) << "Insert > Clock made no clock";

  const std::string saved = MessagePath(1003);
  Member(root.Get(), "SaveAs", {Variant(saved)});
  ASSERT_TRUE(std::filesystem::exists(saved));
  Variant messages = Asset(root.Get(), "Assets", "Messages");
  Variant added = Member(messages.DispatchValue(), "Record", {Variant(0), Variant("1003")});
  ASSERT_NE(added.DispatchValue(), nullptr);
  // Traced by rows, the text is the marker, then " GOOD" and " EVENING" from the first window and
  // " Café" from the second, with the accented letter turned from UTF-16 into the two UTF-8 bytes
  // C3 A9. Equality rather than a search makes the test fail if a clock's time or a window's name,
  // such as "Headline", slips in.
  EXPECT_EQ(Member(added.DispatchValue(), "Keywords").Str(), std::string(kProducedKeywordsMarker) + " GOOD EVENING Caf\xC3\xA9");
}

}  // namespace
}  // namespace kesto
