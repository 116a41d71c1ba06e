/*
 * Checks how CPreferences carries settings between memory and the profile store. Serialize(true)
 * loads and Serialize(false) saves, so a test puts values in place through the profile functions
 * or the setters, runs Serialize, and compares what the getters or the store then return. Loading
 * also filters: an out-of-range number leaves the default standing, and some values are reshaped
 * on the way in. A text engine has to be attached before Serialize, which hands it switch values
 * on a load and takes its state on a save.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/Preferences.h"
#include "app/tests/TestSupport.h"
#include "platform/Profile.h"

namespace kesto {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so this member is constructed before the body
  // runs and nothing one test stores is meant to reach the next.
  testing::ConfigFolder m_folder;
};

TEST_F(PreferencesTest, AnEmptyStoreLoadsTheDefaults) {
  CPreferences prefs("/data");
  ASSERT_TRUE(prefs.Serialize(true));
  const std::map<std::string, int> expected = {
      {"CURSORSHAPE", 1},           {"GLOBALTABSPACING", 100},      {"READNEXTRANGE", 10},
      {"DEFAULTANIMLENGTH", 151},   {"TARQ PRELOAD FRAMES", 2},     {"ALIGNMENTGRIDXSPACING", 10},
      {"ALIGNMENTGRIDTOLERANCE", 10}, {"VIDEORES CX", 720},         {"VIDEORES CY", 486},
      {"SHIFT PAGE", 1},            {"OSG SEND CANVAS", 1},         {"MSGNUM TRACKS SWAP", 1},
      {"LOCK VIEWPORTS", 1},        {"PIXEL ASPECT FOR GRAPHICS IMPORT", 1}, {"AUTO STDS CONV", 0},
      {"SHOW 4x3 SAFE TITLE IN 16x9 SAFE TITLE", 0}, {"PREVIEW_MODE", 0}, {"DEFAULTSTREAMSIZE", 30},
      {"BROWSER", 0},               {"MACROS", 0},                  {"ANTIALIAS MODE", 0},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(prefs.GetInt(name), value) << name;
  EXPECT_EQ(prefs.GetString("FONTDSN"), "Browser");
  EXPECT_EQ(prefs.GetString("MESSDSN"), "Browser");
  EXPECT_FLOAT_EQ(prefs.GetFramesPerSecond(), 29.97f);
  EXPECT_DOUBLE_EQ(prefs.GetPixelAspect(), 1.0);
  EXPECT_EQ(prefs.GetCustomPath("messages"), "/data/Messages");
}

// The rows sit on the edges of the accepted ranges: a tab spacing of 2000 is kept, while 2001 and
// 0 both fall back to 100. Other rows show reshaping instead of rejection, such as PREVIEW_MODE
// stored as 7 and loaded as 1, or no filtering at all, such as SHOW VIEWPORT LABELS keeping 42.
TEST_F(PreferencesTest, OutOfRangeValuesKeepTheDefaultAndRulesShapeTheRest) {
  struct Case {
    const char* name;
    // Empty for a value directly in the preference section; otherwise the name of the section
    // below it.
    const char* subkey;
    int stored;
    int loaded;
  };
  const Case cases[] = {
      {"GLOBALTABSPACING", "", 0, 100},      {"GLOBALTABSPACING", "", 2001, 100},
      {"GLOBALTABSPACING", "", 2000, 2000},  {"CURSORSHAPE", "", 2, 1},
      {"CURSORSHAPE", "", 0, 0},             {"READNEXTRANGE", "", 10000001, 10},
      {"READNEXTRANGE", "", 0, 0},           {"DEFAULTANIMLENGTH", "", -1, 151},
      {"ALIGNMENTGRIDXSPACING", "", 1, 10},  {"ALIGNMENTGRIDXSPACING", "", 100, 100},
      {"ALIGNMENTGRIDTOLERANCE", "", 101, 10}, {"ALIGNMENTGRIDMODEX", "", 5, 0},
      {"TARQ PRELOAD FRAMES", "", 1, 2},     {"TARQ PRELOAD FRAMES", "", 9, 9},
      {"PREVIEW_MODE", "", 7, 1},            {"AUTOPLAY_ON_READ", "", 2, 0},
      {"AUTOPLAY_ON_READ", "", 1, 1},        {"SHIFT PAGE", "", 0, 0},
      {"SHOW VIEWPORT LABELS", "", 42, 42},  {"VIDEORES CX", "", 4000, 720},
      {"VIDEORES CX", "", 1920, 1920},       {"VIDEORES CY", "", 0, 486},
      {"TIMELINE", "Basic Windows", 1, 1},   {"TRUE 3D ORDERING", "", 1, 0},
  };
  for (const Case& c : cases) {
    // The TIMELINE row gets the section name followed by "\Basic Windows"; a row with an empty
    // subkey uses the plain section.
    std::string section = std::string(kPreferenceSection) + (*c.subkey ? std::string("\\") + c.subkey : "");
    ASSERT_TRUE(WriteProfileInt(section, c.name, c.stored));
    // A new object for each row, so a default seen after the load cannot be a value left in memory
    // by the row before. The store itself is shared by the rows, which is harmless because each
    // one overwrites and checks only its own name.
    CPreferences prefs;
    // Given before the load; with this screen a stored VIDEORES CX of 1920 is kept, while 4000
    // falls back to 720.
    prefs.SetScreenSize(1920, 1080);
    prefs.Serialize(true);
    EXPECT_EQ(prefs.GetInt(c.name), c.loaded) << c.name << " stored as " << c.stored;
  }
}

TEST_F(PreferencesTest, FullSceneAntialiasChoosesModeThree) {
  // The mode is never stored here. It is derived from this other value during the load, moving
  // from its default 0 to 3.
  ASSERT_TRUE(WriteProfileInt(kPreferenceSection, "FULL SCENE ANTIALIAS", 1));
  CPreferences prefs;
  prefs.Serialize(true);
  EXPECT_EQ(prefs.GetInt("ANTIALIAS MODE"), 3);
}

TEST_F(PreferencesTest, TheVgaStartUpModeSizesTheCanvas640x480) {
  CPreferences prefs({}, true);
  // The constructor flag alone already sets the width, before any load; the checks after Serialize
  // show that loading from an empty store does not bring back 720x486.
  EXPECT_EQ(prefs.GetInt("VIDEORES CX"), 640);
  prefs.Serialize(true);
  EXPECT_EQ(prefs.GetInt("VIDEORES CX"), 640);
  EXPECT_EQ(prefs.GetInt("VIDEORES CY"), 480);
}

TEST_F(PreferencesTest, SaveAndLoadRoundTrip) {
  CPreferences saved("/data");
  saved.SetInt("GLOBALTABSPACING", 250);
  saved.SetInt("preview_mode", 4);  // names in any case; stored as on (1)
  saved.SetInt("TRUE 3D ORDERING", 1);
  saved.SetInt("SCENETREE", 1);
  saved.SetString("FONTDSN", "Fonts");
  saved.SetFramesPerSecond(25.0f);
  saved.SetPixelAspect(1.0667);
  ASSERT_TRUE(saved.SetCustomPath("Images", "/media/stills"));
  ASSERT_TRUE(saved.EnableCustomPath("TEMPLATES", true));
  ASSERT_TRUE(saved.Serialize(false));

  // A different base folder from the saving object, so the "/data/Templates" expected below can
  // only have come from the store; a path built from this object's own folder would start with
  // "/elsewhere".
  CPreferences loaded("/elsewhere");
  ASSERT_TRUE(loaded.Serialize(true));
  EXPECT_EQ(loaded.GetInt("GLOBALTABSPACING"), 250);
  EXPECT_EQ(loaded.GetInt("PREVIEW_MODE"), 1);
  EXPECT_EQ(loaded.GetInt("TRUE 3D ORDERING"), 0);  // lives in memory only
  EXPECT_EQ(loaded.GetInt("SCENETREE"), 1);
  // Read past CPreferences to pin down where the value is kept: SCENETREE belongs to the "Basic
  // Windows" section, not to the main one.
  EXPECT_EQ(GetProfileInt("Preference\\Basic Windows", "SCENETREE", 0), 1);
  EXPECT_EQ(loaded.GetString("FONTDSN"), "Fonts");
  EXPECT_FLOAT_EQ(loaded.GetFramesPerSecond(), 25.0f);
  EXPECT_NEAR(loaded.GetPixelAspect(), 1.0667, 1e-9);
  EXPECT_EQ(loaded.GetCustomPath("IMAGES"), "/media/stills");
  std::string folder;
  EXPECT_TRUE(loaded.IsCustomPathEnabled("templates", &folder));
  EXPECT_EQ(folder, "/data/Templates");
  // Setting a custom path does not enable it: IMAGES kept its new folder above but was never
  // switched on, whereas TEMPLATES was enabled without being given a folder.
  EXPECT_FALSE(loaded.IsCustomPathEnabled("IMAGES"));
}

TEST_F(PreferencesTest, UnknownNamesAndBadRatesChangeNothing) {
  CPreferences prefs;
  EXPECT_FALSE(prefs.SetInt("NO SUCH VALUE", 3));
  EXPECT_EQ(prefs.GetInt("NO SUCH VALUE"), 0);
  EXPECT_FALSE(prefs.SetCustomPath("SOUNDS", "/x"));
  EXPECT_EQ(prefs.GetCustomPath("SOUNDS"), "");
  // Zero and negative rates are refused by the setter and leave 29.97 in force. The stored text
  // "fast" further down tests the same rule on the loading side.
  EXPECT_FALSE(prefs.SetFramesPerSecond(0.0f));
  EXPECT_FALSE(prefs.SetFramesPerSecond(-25.0f));
  EXPECT_FLOAT_EQ(prefs.GetFramesPerSecond(), 29.97f);
  ASSERT_TRUE(WriteProfileString(kPreferenceSection, "FRAMES/SEC", "fast"));
  prefs.Serialize(true);
  EXPECT_FLOAT_EQ(prefs.GetFramesPerSecond(), 29.97f);
}

// Stands in for the text engine by keeping switches in a map; a switch that was never set reads as
// 0.
class RecordingEngine : public TextEngineSwitches {
public:
  std::map<std::string, int> switches;
  void SetSwitch(const std::string& name, int value) override { switches[name] = value; }
  int GetSwitch(const std::string& name) const override {
    auto it = switches.find(name);
    return it == switches.end() ? 0 : it->second;
  }
};

TEST_F(PreferencesTest, TextEngineSwitchesFollowTheirPreferences) {
  ASSERT_TRUE(WriteProfileInt(kPreferenceSection, "RTL MODE", 1));
  ASSERT_TRUE(WriteProfileInt(kPreferenceSection, "CURSORSHAPE", 0));
  RecordingEngine engine;
  CPreferences prefs;
  prefs.SetTextEngine(&engine);
  prefs.Serialize(true);
  EXPECT_EQ(engine.switches["RTL MODE"], 1);
  EXPECT_EQ(engine.switches["CURSORSHAPE"], 0);
  EXPECT_EQ(engine.switches["UNICODE ONLY"], 0);
  // The engine's own state is what gets saved.
  engine.switches["EXTERNAL IME"] = 1;
  prefs.Serialize(false);
  EXPECT_EQ(GetProfileInt(kPreferenceSection, "EXTERNAL IME", 0), 1);
}

}  // namespace
}  // namespace kesto
