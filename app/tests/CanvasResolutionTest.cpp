/*
 * Drives the canvas resolution dialog's model by calling its handlers directly, against channels
 * kept in memory and user entries kept in the registry, and checks what reaches the channels, the
 * preferences and the stored list. The fixture gives each test a temporary folder, a main frame
 * built on it and two channels that start out agreeing with the preferences. Tests put registry
 * entries and channel values in place first, because the dialog reads them as it opens. The last
 * test lays the real window over the same model and works its controls.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <map>

#include "app/CanvasResolution.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/tests/OffscreenApplication.h"
#include "app/tests/MemoryResolutionChannels.h"
#include "app/tests/TestSupport.h"
#include "app/ui/CanvasResolutionDlg.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

using Channels = MemoryResolutionChannels;

// Matches the default arguments of Open, 9/10 being the ratio form of 0.9, so a dialog opened
// without arguments finds its raster already on the channel.
VideoResolution D1() { return VideoResolution{720, 486, 9, 10, 0, 0, 29.97f}; }

class CanvasResolutionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The frame has to exist before the loop, which reads its modes. Both channels then differ
    // from the preferences only where a test makes them differ.
    m_frame = std::make_unique<CMainFrame>(m_folder.Path().string(), m_folder.Path() / "files");
    // The channels hold the preference defaults the dialog starts from.
    for (int n = 1; n <= 2; ++n)
      m_channels.channels[n] = {D1(), m_frame->GetGraphicsImportAspectMode(), m_frame->GetAutoStandardsMode(), false, 0};
  }
  // OnInitDialog runs before the dialog is handed over, so whatever a test wants it to read must
  // be stored before this call.
  CCanvasResolution Open(int width = 720, int height = 486, double aspect = 0.9, float rate = 29.97f) {
    CCanvasResolution dialog(width, height, aspect, rate, m_frame.get(), &m_channels);
    dialog.OnInitDialog();
    return dialog;
  }
  // Only the width varies between entries, so a test can tell from the width field which entry is
  // shown. A failed assertion returns from this helper alone; the calling test goes on.
  static void StoreUser(const std::string& name, const std::string& width) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, SectionPath("User Resolution") + "\\" + name, &key), LONG(ERROR_SUCCESS));
    RegSetString(key, "Width", width);
    RegSetString(key, "Height", "100");
    RegSetString(key, "PixelAspect", "1.0");
    RegSetString(key, "FPS", "25");
    RegSetString(key, "AspectGraphics", "1");
    RegCloseKey(key);
  }
  // A missing key gives an empty list. Names come in the registry's enumeration order, which the
  // comparisons depend on.
  static std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath("User Resolution"), &key) != LONG(ERROR_SUCCESS)) return names;
    std::string name;
    for (DWORD i = 0; RegEnumKeyEx(key, i, &name) == LONG(ERROR_SUCCESS); ++i) names.push_back(name);
    RegCloseKey(key);
    return names;
  }

  // Declared first so that it is destroyed last, after the frame that was built on its path.
  testing::ConfigFolder m_folder;
  std::unique_ptr<CMainFrame> m_frame;
  Channels m_channels;
};

TEST(CanvasResolutionRatioTest, DecimalTextBecomesATenthsRatio) {
  struct Case {
    double aspect;
    int32_t numerator, denominator;
  };
  // Denominators are powers of ten and are not reduced: 1.2 gives 12/10, not 6/5. Five decimals
  // are kept, so 0.123456 rounds to 12346/100000 and 1.000004 falls back to 1/1.
  const Case cases[] = {{0.9, 9, 10}, {1.067, 1067, 1000}, {1.0, 1, 1}, {1.2, 12, 10},
                        {1.422, 1422, 1000}, {0.0, 0, 1}, {1.000004, 1, 1}, {0.123456, 12346, 100000}};
  for (const Case& c : cases) {
    EXPECT_EQ(CCanvasResolution::AspectRatio(c.aspect), std::make_pair(c.numerator, c.denominator)) << c.aspect;
  }
}

TEST_F(CanvasResolutionTest, OpeningPicksThePresetOrTheUserList) {
  CCanvasResolution d1 = Open();
  EXPECT_EQ(d1.CheckedButton(), 1483);
  EXPECT_TRUE(d1.EditsReadOnly());
  EXPECT_FALSE(d1.ListEnabled());
  EXPECT_EQ(d1.PixelAspectText(), "0.900    ");
  EXPECT_EQ(d1.FrameRateText(), "29.97");
  EXPECT_FALSE(d1.ApplyEnabled());  // the channel holds just that

  CCanvasResolution odd = Open(1024, 768, 1.0, 30.0f);
  EXPECT_EQ(odd.CheckedButton(), CCanvasResolution::kUserDefined);
  EXPECT_FALSE(odd.EditsReadOnly());
  EXPECT_TRUE(odd.ListEnabled());
  // The list held nothing: the built-in entry is added and shown.
  ASSERT_EQ(odd.UserList().size(), 1u);
  EXPECT_EQ(odd.UserList()[0].name, "Default");
  // The fields show the selected list entry, not the 1024x768 at 30 the dialog was opened with.
  EXPECT_EQ(odd.WidthText(), "640");
  EXPECT_EQ(odd.FrameRateText(), "29.98");
  EXPECT_FALSE(odd.DeleteEnabled());
  EXPECT_TRUE(odd.ApplyEnabled());
}

TEST_F(CanvasResolutionTest, AStoredDefaultIsKeptAndSelectedFollowsThePrefix) {
  StoreUser("Default", "800");
  StoreUser("Wide screen", "2048");
  {
    HKEY key = nullptr;
    RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath("User Resolution"), &key);
    // The value sits on the parent key beside the entries' subkeys. It differs from "Wide screen"
    // in case as well as length, so the match must ignore case.
    RegSetString(key, "Selected", "wide");
    RegCloseKey(key);
  }
  CCanvasResolution dialog = Open(1024, 768);
  ASSERT_EQ(dialog.UserList().size(), 2u);
  // A width of 800 shows that the stored entry was kept; the built-in one would give 640.
  EXPECT_EQ(dialog.UserList()[0].width, "800");
  EXPECT_EQ(dialog.UserList()[dialog.UserSelection()].name, "Wide screen");
  EXPECT_EQ(dialog.WidthText(), "2048");
  EXPECT_EQ(dialog.GraphicsImport(), 1);
  EXPECT_TRUE(dialog.DeleteEnabled());
}

TEST_F(CanvasResolutionTest, NewRefusesDuplicatesBlanksAndBackslashes) {
  StoreUser("name", "300");
  CCanvasResolution dialog = Open(1024, 768);
  std::vector<std::string> messages;
  dialog.showMessage = [&](const std::string& text) { messages.push_back(text); };
  struct Case {
    std::optional<std::string> typed;
    const char* message;  // null: added
  };
  // The first name is a duplicate only once its spaces are trimmed and case is ignored, since the
  // stored one is "name".
  const Case cases[] = {
      {" Name ", "Duplicate User Defined Name"},
      {"   ", "Name cannot be blank"},
      {"a\\b", "A User Defined Name cannot contain a backslash"},
      {std::nullopt, nullptr},
      {" Studio ", nullptr},
  };
  for (const Case& c : cases) {
    const size_t before = dialog.UserList().size();
    messages.clear();
    dialog.OnNew(c.typed);
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], c.message);
      EXPECT_EQ(dialog.UserList().size(), before);
    } else {
      // Only silence is checked here, because the nullopt case shares the null message. The checks
      // after the loop show that "Studio" was added, trimmed and selected.
      EXPECT_TRUE(messages.empty());
    }
  }
  EXPECT_EQ(dialog.UserList().back().name, "Studio");
  EXPECT_EQ(dialog.UserList()[size_t(dialog.UserSelection())].name, "Studio");

  CUserDefinedResolutionDlg names;
  std::string message;
  EXPECT_FALSE(names.OnOK(message));
  EXPECT_EQ(message, "Name cannot be blank");
}

TEST_F(CanvasResolutionTest, DeletingMovesTheSelectionOrClearsIt) {
  StoreUser("a", "1");
  StoreUser("b", "2");
  CCanvasResolution dialog = Open(1024, 768);  // a, b and the built-in entry last
  ASSERT_EQ(dialog.UserList().size(), 3u);
  // The last entry has no successor, so the selection steps back to 1, which is b.
  dialog.OnUserSelect(2);
  dialog.OnDelete();
  EXPECT_EQ(dialog.UserSelection(), 1);
  EXPECT_EQ(dialog.WidthText(), "2");
  // Deleting the first entry leaves the index at 0, where b has moved up, so the width stays 2.
  dialog.OnUserSelect(0);
  dialog.OnDelete();
  EXPECT_EQ(dialog.UserSelection(), 0);
  EXPECT_EQ(dialog.WidthText(), "2");
  dialog.OnDelete();
  EXPECT_EQ(dialog.UserSelection(), -1);
  EXPECT_TRUE(dialog.UserList().empty());
  dialog.OnDelete();  // nothing left to delete
}

TEST_F(CanvasResolutionTest, AntialiasModesMapAndOffClearsTheBox) {
  m_channels.channels[1].antialias = true;
  m_channels.channels[1].antialiasMode = 4;
  CCanvasResolution dialog = Open();
  EXPECT_EQ(dialog.AntialiasModeIndex(), 2);  // 4 shows as "4x"
  // The list position is not the stored mode: position 2 is saved as 3.
  EXPECT_EQ(dialog.AntialiasMode(), 3);
  EXPECT_TRUE(dialog.AntialiasCheckEnabled());
  EXPECT_TRUE(dialog.ApplyEnabled());  // the channel's 4 is saved back as 3
  dialog.OnApply();
  EXPECT_EQ(m_channels.channels[1].antialiasMode, 3);
  EXPECT_TRUE(dialog.AntialiasChanged()[1]);
  EXPECT_EQ(m_frame->GetPreferences()->GetInt("ANTIALIAS MODE"), 3);

  // Position 0 is off. It clears the box that the channel had set and disables it.
  dialog.SetAntialiasModeIndex(0);
  EXPECT_EQ(dialog.Antialias(), 0);
  EXPECT_FALSE(dialog.AntialiasCheckEnabled());
  dialog.SetAntialias(true);  // a box that is off stays off
  EXPECT_EQ(dialog.Antialias(), 0);
}

TEST_F(CanvasResolutionTest, ApplyGoesToTheChosenChannelAndApplyAllToEveryOne) {
  m_channels.current = 1;
  CCanvasResolution dialog = Open();
  // Positions count from 0 while the channel map counts from 1.
  dialog.OnSettingsFor(1);  // FB2, not the current channel
  dialog.OnPreset(1484);    // HDTV 720p
  EXPECT_TRUE(dialog.ApplyEnabled());
  dialog.OnApply();
  EXPECT_EQ(m_channels.channels[2].raster.width, 1280);
  EXPECT_EQ(m_channels.channels[1].raster.width, 720);
  EXPECT_EQ(m_channels.syncs, 0);
  EXPECT_TRUE(dialog.Applied());
  EXPECT_FALSE(dialog.ApplyEnabled());

  dialog.OnSettingsFor(0);
  dialog.SetAutoStandards(true);
  dialog.OnApplyAll();
  // Only what differed from FB1 goes to every channel: FB2 keeps its own raster.
  EXPECT_EQ(m_channels.channels[1].autoStandards, 1);
  EXPECT_EQ(m_channels.channels[2].autoStandards, 1);
  EXPECT_EQ(m_channels.channels[2].raster.width, 1280);
  EXPECT_EQ(m_channels.syncs, 0);
  // FB1 already has this setting from the apply to all, yet applying it to the current channel
  // still syncs.
  dialog.OnApply();
  EXPECT_EQ(m_channels.syncs, 1);  // FB1 is the current channel
}

TEST_F(CanvasResolutionTest, UnsetModesOfferApplyAndCancelKeepsTheListButNotTheChannel) {
  // An unset mode equals neither preference value, so Apply is offered although the raster already
  // matches.
  m_channels.channels[1].importAspect = -1;
  m_channels.channels[1].autoStandards = -1;
  StoreUser("Default", "640");
  CCanvasResolution dialog = Open();
  EXPECT_TRUE(dialog.ApplyEnabled());
  dialog.OnApply();
  EXPECT_EQ(m_channels.channels[1].importAspect, m_frame->GetPreferences()->GetInt("PIXEL ASPECT FOR GRAPHICS IMPORT"));
  EXPECT_EQ(m_channels.channels[1].autoStandards, m_frame->GetPreferences()->GetInt("AUTO STDS CONV"));
  dialog.OnUserDefined();
  dialog.OnNew(std::string("Later"));
  // Cancel: the channel stays applied, the stored list as it was.
  EXPECT_TRUE(dialog.Applied());
  // "Later" lives only in that dialog's list, because OnOK was not called. It is therefore missing
  // again from the list checked below.
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"Default"});

  CCanvasResolution again = Open(1024, 768);
  again.OnNew(std::string("Kept"));
  again.SetGraphicsImport(true);
  again.SetAutoStandards(true);
  again.OnOK();
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Default", "Kept"}));
  EXPECT_EQ(m_frame->GetPreferences()->GetInt("PIXEL ASPECT FOR GRAPHICS IMPORT"), 1);
  EXPECT_EQ(m_frame->GetPreferences()->GetInt("AUTO STDS CONV"), 1);
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, SectionPath("User Resolution"), "Selected"), "Kept");
}

TEST_F(CanvasResolutionTest, TheWindowShowsAndDrivesTheModel) {
  testing::Application();
  CCanvasResolution model(720, 486, 0.9, 29.97f, m_frame.get(), &m_channels);
  // The window works on the model by reference, so the model is declared first and outlives it.
  CCanvasResolutionDlg window(nullptr, model);
  EXPECT_TRUE(window.WidthEdit()->isReadOnly());
  EXPECT_EQ(window.SettingsFor()->count(), 2);
  EXPECT_FALSE(window.AntialiasCheck()->isEnabled());
  window.AntialiasModes()->setCurrentIndex(1);
  // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test emits it.
  emit window.AntialiasModes()->activated(1);
  EXPECT_TRUE(window.AntialiasCheck()->isEnabled());
  // A disabled button ignores click(), so the mode has to be chosen first.
  window.AntialiasCheck()->click();
  EXPECT_EQ(model.Antialias(), 1);
  EXPECT_TRUE(window.Button(4792)->isEnabled());
  window.Button(4792)->click();
  EXPECT_TRUE(m_channels.channels[1].antialias);
  EXPECT_EQ(m_channels.channels[1].antialiasMode, 1);
}

}  // namespace
}  // namespace kesto
