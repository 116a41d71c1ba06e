// The application object's overlay shapes, raw canvas images, profile values, named properties and
// switches, as scripts call them by name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "automation/ApplicationWindows.h"
#include "automation/AutomationHost.h"
#include "automation/DrawList.h"
#include "automation/KestoObject.h"
#include "automation/MovieProxy.h"
#include "control/ZltTemplateData.h"
#include "elements/ITVElement.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "playlist/PlayListDisplay.h"

using namespace kesto;

namespace {

// A shape buffer built word by word.
struct Words {
  std::vector<uint8_t> bytes;
  // Appends the low byte first, whatever the byte order of the machine, and returns the buffer
  // itself so that calls can be chained.
  Words& W(uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(word >> shift));
    return *this;
  }
  // Writes the high word before the low one, while each word still goes low byte first. 0.5 has
  // the bits 0x3FE0000000000000, so it becomes W(0x3FE00000) and then W(0).
  Words& D(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return W(uint32_t(bits >> 32)).W(uint32_t(bits));
  }
};

class ApplicationMembersTest : public ::testing::Test {
protected:
  // The process id keeps test programs running side by side out of each other's folder, and the
  // first removal clears what an earlier run with the same id left. The registry is moved there
  // before the object is made, so nothing the object reads or writes touches the previous folder.
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("kesto-app-members-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    before = Registry::Folder();
    Registry::SetFolder(folder);
    kesto = new CKestoObject();
  }
  // The object goes while the registry still points at the test's folder, and the folder is
  // deleted only after the registry has left it. The remaining calls reset state that outlives the
  // object. Advanced mode needs its own reset because writing false to the member does not end it,
  // and the windows pointer may refer to a local of the finished test.
  void TearDown() override {
    kesto->Release();
    Registry::SetFolder(before);
    std::filesystem::remove_all(folder);
    ResetPlaylistDisplaySettings();
    ResetAdvancedModeForTests();
    SetApplicationWindows(nullptr);
  }
  // Calls a member by name as a script would. The default flags fit methods and property reads
  // alike; writes pass DISPATCH_PROPERTYPUT. A failed call is reported under the member's name and
  // the test goes on, so every use also checks for S_OK, even where the result is dropped.
  Variant Member(const char* name, std::vector<Variant> args = {}, WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    Variant result;
    EXPECT_EQ(InvokeByName(kesto, name, flags, std::move(args), &result), S_OK) << name;
    return result;
  }
  std::filesystem::path folder, before;
  CKestoObject* kesto = nullptr;
};

}  // namespace

// The first word is a count, and it is only an upper limit. In the second case it says 3: kind 1
// takes four words and is added, then kind 5 is unknown and ends the reading, so the valid kind 2
// behind it is lost. With a count of 1000 and a single line in the buffer, one shape is added.
TEST(DrawListTest, ReadsShapesUntilAnUnknownKindOrTheEndOfTheBuffer) {
  struct Case {
    const char* what;
    std::vector<uint8_t> buffer;
    size_t added;
  };
  const Case cases[] = {
      {"a count of 0 clears", Words().W(0).bytes, 0},
      {"shapes 1, 5, 2 add only the first", Words().W(3).W(1).W(10).W(20).W(2).W(0xFF).W(5).W(2).W(1).W(2).W(3).W(4).W(7).bytes, 1},
      {"a count beyond the buffer ends the reading", Words().W(1000).W(2).W(1).W(2).W(3).W(4).W(9).bytes, 1},
      {"a shape cut short is not added", Words().W(1).W(1).W(10).W(20).bytes, 0},
      {"an empty buffer", {}, 0},
      {"both double kinds", Words().W(2).W(3).D(0.5).D(0.25).D(0.1).W(1).W(4).D(0).D(0).D(1).D(1).W(2).bytes, 2},
  };
  for (const Case& c : cases) {
    CITVElementList list;
    // With one shape already in the list, the count check below fails if the old content survives,
    // even for an empty buffer.
    list.AddHead(std::make_unique<CITVElementRect>());  // the old shapes always go
    EXPECT_EQ(ReplaceDrawList(c.buffer, 480, list), c.added) << c.what;
    EXPECT_EQ(list.GetCount(), c.added) << c.what;
  }
}

// With a height of 480, the rectangle centred at 100, 40 with half size 5 gets its middle at 480 -
// 40 = 440. Its top is 445 and its bottom 435, so top holds the larger number. The line's y values
// 20 and 40 become 460 and 440, while x values stay as they are.
TEST(DrawListTest, IntegerShapesTakeYUpwardFromTheBottomAndDoublesKeepTheirValues) {
  const std::vector<uint8_t> buffer =
      Words().W(3).W(1).W(100).W(40).W(5).W(0x00FF00).W(2).W(10).W(20).W(30).W(40).W(0xFF).W(3).D(0.5).D(0.25).D(0.125).W(7).bytes;
  auto shapes = ReadDrawList(buffer, 480);
  ASSERT_EQ(shapes.size(), 3u);
  auto* rect = dynamic_cast<CITVElementRect*>(shapes[0].get());
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->left, 95);
  EXPECT_EQ(rect->right, 105);
  EXPECT_EQ(rect->top, 445);
  EXPECT_EQ(rect->bottom, 435);
  EXPECT_EQ(rect->colour, COLORREF(0x00FF00));
  auto* line = dynamic_cast<CITVElementLine*>(shapes[1].get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->y1, 460);
  EXPECT_EQ(line->y2, 440);
  EXPECT_EQ(line->x2, 30);
  auto* relative = dynamic_cast<CITVElementRectDouble*>(shapes[2].get());
  ASSERT_NE(relative, nullptr);
  EXPECT_EQ(relative->centreX, 0.5) << "the high word comes first";
  EXPECT_EQ(relative->halfSize, 0.125);
  EXPECT_EQ(relative->colour, COLORREF(7));
}

TEST(RawCanvasImageTest, TheLengthMustMatchTheSizeItGives) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("kesto-raw-" + std::to_string(::getpid()));
  // Writes width and height as two words and then the given number of pixel bytes, which need not
  // match them. Truncating lets each call replace the file of the call before.
  auto write = [&](uint32_t w, uint32_t h, size_t pixelBytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    Words head;
    head.W(w).W(h);
    out.write(reinterpret_cast<const char*>(head.bytes.data()), std::streamsize(head.bytes.size()));
    // Each pixel is 11 22 33 22 in hex, so the first and third bytes differ and a swap between
    // them shows.
    for (size_t i = 0; i < pixelBytes; ++i) out.put(char(i % 4 == 0 ? 0x11 : i % 4 == 2 ? 0x33 : 0x22));
  };
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  write(2, 3, 2 * 3 * 4);
  ASSERT_TRUE(ReadRawCanvasImage(file.string(), &w, &h, &rgba));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  ASSERT_EQ(rgba.size(), 24u);
  EXPECT_EQ(rgba[0], 0x33) << "blue and red swap places";
  EXPECT_EQ(rgba[2], 0x11);
  write(2, 3, 2 * 3 * 4 - 1);
  EXPECT_FALSE(ReadRawCanvasImage(file.string(), &w, &h, &rgba)) << "one byte short";
  // 0x40000001 * 4 is 0x100000004, of which 32 bits keep only 4. The length has to be worked out
  // in a wider type, or a huge image would pass for a tiny one.
  write(0x40000001u, 4, 0);
  EXPECT_FALSE(ReadRawCanvasImage(file.string(), &w, &h, &rgba)) << "a size whose 32-bit product wraps";
  // The pixel bytes match the size here, so only the width limit can refuse the file.
  write(16385, 1, 16385 * 4);
  EXPECT_FALSE(ReadRawCanvasImage(file.string(), &w, &h, &rgba)) << "wider than 16384";
  EXPECT_FALSE(ReadRawCanvasImage((file.string() + ".missing"), &w, &h, &rgba));
  std::filesystem::remove(file);
}

// The default's type decides the type of the answer: 5 gives a number and "5" gives text, and a
// 16-bit 7 comes back equal to a plain 7. Without a default the stored value is read as text.
TEST_F(ApplicationMembersTest, RegistryValuesKeepTheKindOfTheirDefault) {
  EXPECT_EQ(Member("GetRegistry", {Variant("Settings"), Variant("Missing"), Variant(5)}), Variant(5));
  EXPECT_EQ(Member("GetRegistry", {Variant("Settings"), Variant("Missing"), Variant("5")}), Variant("5"));
  EXPECT_EQ(Member("GetRegistry", {Variant("Settings"), Variant("Missing"), Variant::Integer(VT_I2, 7)}), Variant(7));
  Member("SetRegistry", {Variant("Settings"), Variant("Count"), Variant(12)});
  // A fraction is stored as text, which is why the profile returns "2.5" below.
  Member("SetRegistry", {Variant("Settings"), Variant("Name"), Variant(2.5)});
  EXPECT_EQ(GetProfileInt("Settings", "Count", 0), 12);
  EXPECT_EQ(GetProfileString("Settings", "Name", ""), "2.5");
  EXPECT_EQ(Member("GetRegistry", {Variant("Settings"), Variant("Count"), Variant(0)}), Variant(12));
  EXPECT_EQ(Member("GetRegistry", {Variant("Settings"), Variant("Name"), Variant::Missing()}), Variant("2.5"));
}

// These sections climb with either kind of slash or start at the root. The write still answers
// S_OK but stores nothing that can be read back, so the default 9 returns instead of the 1.
TEST_F(ApplicationMembersTest, RegistrySectionsStayUnderTheProgramsRoot) {
  for (const char* section : {"..\\..\\Other", "Settings\\..\\..\\Other", "\\Software", "a/../b"}) {
    Member("SetRegistry", {Variant(section), Variant("Key"), Variant(1)});
    EXPECT_EQ(Member("GetRegistry", {Variant(section), Variant("Key"), Variant(9)}), Variant(9)) << section;
  }
  HKEY key = nullptr;
  // Checks the registry directly for a key beside the program's own, since GetRegistry could
  // refuse the section and hide a write that did get out.
  EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Other", &key), LONG(ERROR_SUCCESS));
}

TEST_F(ApplicationMembersTest, NamedPropertiesIgnoreTheCaseOfTheirKeys) {
  Member("SetProperty", {Variant("themes.playlist.air"), Variant(255)});
  EXPECT_EQ(GetPlaylistColor(4), COLORREF(255));
  // The indexed Properties member reaches the same settings as SetProperty.
  Member("Properties", {Variant("Themes.Playlist.Cue"), Variant(0x123456)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(GetPlaylistColor(2), COLORREF(0x123456));
  EXPECT_TRUE(Member("GetProperty", {Variant("Themes.Playlist.Air")}).IsEmpty()) << "the themes are set only";

  Member("SetProperty", {Variant("ZLT.FlexibleTemplates"), Variant("1")});
  EXPECT_TRUE(IsFlexibleTemplates());
  // Written as the text "1", the value reads back as the number 1.
  EXPECT_EQ(Member("Properties", {Variant("zlt.flexibletemplates")}, DISPATCH_PROPERTYGET), Variant(1));
  Member("SetProperty", {Variant("Zlt.FlexibleTemplates"), Variant("off")});
  EXPECT_FALSE(IsFlexibleTemplates()) << "a value that is no number counts as 0";

  Member("SetProperty", {Variant("Gpi.Playlist.Take.Dwell"), Variant(12)});
  EXPECT_EQ(GetPlaylistGpiTakeDwell(), 12);
  // A known key that was not set answers 0, while an unknown or empty key answers an empty value.
  // Neither is an error.
  EXPECT_EQ(Member("GetProperty", {Variant("Tirel.ModalSuppressor")}), Variant(0));
  EXPECT_TRUE(Member("GetProperty", {Variant("No.Such.Key")}).IsEmpty());
  EXPECT_TRUE(Member("GetProperty", {Variant("")}).IsEmpty());
}

// Writing true switches the mode on and shows it; writing false has no effect before or after
// that.
TEST_F(ApplicationMembersTest, AdvancedModeIsSwitchedOnOnly) {
  struct Windows : IApplicationWindows {
    int shown = 0;
    void ShowAdvancedMode() override { ++shown; }
  } windows;
  SetApplicationWindows(&windows);
  Member("AdvancedMode", {Variant::Bool(false)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Member("AdvancedMode"), Variant::Bool(false));
  EXPECT_EQ(windows.shown, 0);
  Member("AdvancedMode", {Variant::Bool(true)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Member("AdvancedMode"), Variant::Bool(true));
  Member("AdvancedMode", {Variant::Bool(false)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Member("AdvancedMode"), Variant::Bool(true)) << "false leaves it on";
  // A file of the wrong length places nothing but still switches.
  Member("RunAdvancedMode", {Variant((folder / "missing.raw").string())});
  // One call came from writing true and one from RunAdvancedMode, which shows the mode again
  // although it was already on.
  EXPECT_EQ(windows.shown, 2);
}

TEST_F(ApplicationMembersTest, TextSwitchesAndEmbeddedCommands) {
  Member("DigitSubstitution", {Variant::Bool(true)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Member("DigitSubstitution"), Variant::Bool(true));
  EXPECT_EQ(Member("ComplexScripting"), Variant::Bool(true)) << "digit substitution turns complex scripting on";
  // Digit substitution goes off before complex scripting, so the right-to-left check starts from
  // false and cannot pass on a leftover value.
  Member("DigitSubstitution", {Variant::Bool(false)}, DISPATCH_PROPERTYPUT);
  Member("ComplexScripting", {Variant::Bool(false)}, DISPATCH_PROPERTYPUT);
  Member("RTLMode", {Variant::Bool(true)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Member("ComplexScripting"), Variant::Bool(true)) << "right-to-left turns complex scripting on";
  Member("RTLMode", {Variant::Bool(false)}, DISPATCH_PROPERTYPUT);
  // The teardown does not reset these switches, so the test puts them back itself.
  Member("ComplexScripting", {Variant::Bool(false)}, DISPATCH_PROPERTYPUT);

  Member("SupportEmbeddedCommands", {Variant(1)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Member("SupportEmbeddedCommands"), Variant::Bool(true));
  HKEY key = nullptr;
  // The switch must also reach the registry at once. The key is opened directly here, so the check
  // does not depend on the member's own reading.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key), LONG(ERROR_SUCCESS));
  DWORD value = 0;
  EXPECT_EQ(RegGetDword(key, "Support Embedded Commands", &value), LONG(ERROR_SUCCESS));
  EXPECT_EQ(value, 1u);
  RegCloseKey(key);
  Member("SupportEmbeddedCommands", {Variant(0)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Member("SupportEmbeddedCommands"), Variant::Bool(false));
}

// No windows are registered here, so the members must give a null object, false, 0 or empty text
// instead of failing.
TEST_F(ApplicationMembersTest, WithoutTheProgramTheWindowMembersAnswerNothing) {
  EXPECT_EQ(Member("Plugins", {Variant::Missing()}), Variant::Dispatch(nullptr));
  EXPECT_EQ(Member("FileSaveAddsToBrowser"), Variant::Bool(false));
  EXPECT_EQ(Member("LoggingMode"), Variant::Bool(false));
  EXPECT_EQ(Member("LogFile", {Variant::Missing()}), Variant(std::string()));
  EXPECT_EQ(Member("AdvancedModeSave"), Variant::Bool(false));
  EXPECT_EQ(Member("InputLangChange", {Variant(0), Variant(0x409)}), Variant(0));
  Variant image = Member("Image");
  EXPECT_NE(image.DispatchValue(), nullptr) << "a new, empty image object";
  // Four zero bytes are a count of 0. This call and the two after it are checked only for S_OK,
  // inside Member.
  Member("DrawList", {Variant(std::vector<BYTE>{0, 0, 0, 0})});
  Member("SaveAs", {Variant("nowhere")});
  Member("ShowInBrowser", {Variant("about:blank")});
}

// The class can be created by name only between RegisterClass and UnregisterClass; afterwards
// creation gives null. Without an element the movie still answers Filename, with empty text.
TEST(MovieObjectClassTest, AMovieObjectMadeByClassNameHasNoElement) {
  CMovieProxy::RegisterClass();
  IDispatch* movie = CreateDispatchObject(kMovieObjectProgId);
  ASSERT_NE(movie, nullptr);
  Variant file;
  EXPECT_EQ(InvokeByName(movie, "Filename", DISPATCH_PROPERTYGET, {}, &file), S_OK);
  EXPECT_EQ(file, Variant(std::string()));
  movie->Release();
  CMovieProxy::UnregisterClass();
  EXPECT_EQ(CreateDispatchObject(kMovieObjectProgId), nullptr);
}
