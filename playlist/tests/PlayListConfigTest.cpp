// "Playlist Configuration": the GPI lines offered and marked, the take key caught from the keyboard, the
// scroll offset in lines and percent; its view off screen; the playlist window taking the values back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include "playlist/PlayListConfig.h"
#include "playlist/tests/PlayListFakes.h"
#include "playlist/ui/PlayListConfigView.h"

namespace kesto {
namespace {

// These are scan codes, which the packed take key carries in its upper 16 bits; the virtual key
// codes below are a separate numbering.
constexpr uint16_t kF5 = 63, kTabScan = 15;
constexpr int kVkTab = 0x09, kVkF5 = 0x74, kVkNumLock = 0x90;

// Host with a fixed set of GPI pins that records each marking, so a test can compare what the
// configuration asked for. Tests change manager and pins to take the GPI lines away.
class GpiHost : public testing::FakePlayListHost {
public:
  bool HasGpiManager() const override { return manager; }
  std::vector<PlayListGpiPin> ListGpiPins() override { return pins; }
  void MarkGpiPin(int32_t number, int operation) override { marked.push_back({number, operation}); }
  bool FindGpiPin(int32_t number, std::string* description) override {
    for (const PlayListGpiPin& pin : pins) {
      if (pin.number != number) continue;
      *description = pin.description;
      return true;
    }
    return false;
  }
  bool manager = true;
  // The set covers the cases the labels depend on: a described pin, one without a description, one
  // flagged as global, and a gap in the numbers before 7.
  std::vector<PlayListGpiPin> pins = {
      {1, "Studio A take", false}, {2, "", false}, {3, "Global", true}, {7, "Down", false}};
  std::vector<std::pair<int32_t, int>> marked;
};

KeyEvent Key(int vk, uint16_t scan, bool down = true, bool repeat = false) {
  KeyEvent key;
  key.virtualKey = vk;
  key.scanWord = scan;
  key.down = down;
  key.repeat = repeat;
  return key;
}

TEST(PlayListConfigTest, OffersEveryLineButGlobalFilesAndMarksTheChosenOnes) {
  GpiHost host;
  // The arguments are the take GPI, the packed take key, and the line-up and line-down GPIs.
  // Number 9 matches no pin on the host, which is checked further down.
  CPlayListConfig config(2, uint32_t(kF5) << 16, 7, 9);
  config.OnInitDialog();
  // Pin 3 is left out because of its global flag, and the leading blank entry stands for no
  // choice.
  EXPECT_EQ(config.GpiEntries(), (std::vector<std::string>{"", "1", "2", "7"}));
  EXPECT_TRUE(config.GpiEnabled());
  // Pins 2 and 7 are marked, each with its own operation number; 9 is not, as there is no such pin
  // to mark.
  EXPECT_EQ(host.marked, (std::vector<std::pair<int32_t, int>>{{2, 3}, {7, 5}}));
  EXPECT_EQ(config.GpiLabel(CPlayListConfig::kTake), "GPI 2 has no description");
  EXPECT_EQ(config.GpiLabel(CPlayListConfig::kLineUp), "Down");
  EXPECT_EQ(config.GpiLabel(CPlayListConfig::kLineDown), "GPI 9 has no description") << "a number no line has";

  config.OnGpiSelected(CPlayListConfig::kTake, 1);
  EXPECT_EQ(config.gpi[CPlayListConfig::kTake], 1);
  EXPECT_EQ(config.GpiLabel(CPlayListConfig::kTake), "Studio A take");
  config.OnGpiSelected(CPlayListConfig::kTake, -1);
  EXPECT_EQ(config.gpi[CPlayListConfig::kTake], -1);
  EXPECT_EQ(config.GpiLabel(CPlayListConfig::kTake), "No GPI Chosen");
  config.OnGpiEdited(CPlayListConfig::kLineDown, "2");
  EXPECT_EQ(config.gpi[CPlayListConfig::kLineDown], 2);
  EXPECT_EQ(config.GpiLabel(CPlayListConfig::kLineDown), "GPI 2 has no description");
}

TEST(PlayListConfigTest, WithoutUsableLinesTheGpiPartIsDisabled) {
  // Two different causes must give the same disabled state: no GPI manager at all, and a manager
  // whose single pin is global. Nothing may be marked in either case.
  for (const bool manager : {false, true}) {
    GpiHost host;
    host.manager = manager;
    host.pins = {{3, "Global", true}};
    CPlayListConfig config(3, 0, -1, -1);
    config.OnInitDialog();
    EXPECT_FALSE(config.GpiEnabled());
    EXPECT_EQ(config.GpiLabel(CPlayListConfig::kTake), "No Valid GPIs Available");
    EXPECT_EQ(config.GpiLabel(CPlayListConfig::kLineDown), "No Valid GPIs Available");
    EXPECT_TRUE(host.marked.empty());
  }
}

TEST(PlayListConfigTest, TheKeyEditCatchesTheNextKeyWithItsModifiers) {
  GpiHost host;
  // The low bits of the packed key hold the modifiers: 1 for Ctrl, 2 for Alt and 4 for Shift. This
  // one is Shift+F5.
  CPlayListConfig config(-1, uint32_t(kF5) << 16 | 4, -1, -1);
  config.OnInitDialog();
  EXPECT_EQ(config.KeyText(), "F5");
  EXPECT_TRUE(config.shift);
  // Tab and the lock keys pass on; a release or a repeat is swallowed without a change.
  EXPECT_FALSE(config.OnKeyEditKey(Key(kVkTab, kTabScan), false, false, false));
  EXPECT_FALSE(config.OnKeyEditKey(Key(kVkNumLock, 0x145), false, false, false));
  EXPECT_TRUE(config.OnKeyEditKey(Key('A', 30, false), true, false, false));
  EXPECT_TRUE(config.OnKeyEditKey(Key('A', 30, true, true), true, false, false));
  // The release and the repeat of A were both swallowed, so the key set at construction is still
  // in force.
  EXPECT_EQ(config.takeKey, kF5);
  // Ctrl+F5 shows "F5" with only Ctrl checked.
  EXPECT_TRUE(config.OnKeyEditKey(Key(kVkF5, kF5), true, false, false));
  EXPECT_EQ(config.KeyText(), "F5");
  EXPECT_TRUE(config.ctrl);
  EXPECT_FALSE(config.alt);
  // Shift came from the packed key given at the start; catching a new key replaces the modifiers
  // instead of adding to them.
  EXPECT_FALSE(config.shift);
  EXPECT_EQ(config.PackedTakeKey(), uint32_t(kF5) << 16 | 1);
  config.OnClear();
  EXPECT_EQ(config.PackedTakeKey(), 0u);
  EXPECT_EQ(config.KeyText(), "");
}

TEST(PlayListConfigTest, TheScrollOffsetConvertsBetweenLinesAndPercent) {
  GpiHost host;
  CPlayListConfig config(-1, 0, -1, -1);
  config.scrollUnit = CPlayListConfig::kLines;
  config.scrollOffset = 30;
  config.OnInitDialog();
  EXPECT_EQ(config.SliderMaximum(), 40);
  EXPECT_EQ(config.OffsetText(), "30 ");
  config.OnUnitChosen(CPlayListConfig::kPercent);
  // The line range ends at 40, so 30 lines become 30 / 40 = 75 percent, and 75 percent of 40 gives
  // 30 again on the way back.
  EXPECT_EQ(config.scrollOffset, 75);
  EXPECT_EQ(config.SliderMaximum(), 100);
  EXPECT_EQ(config.OffsetText(), "75%");
  // Choosing the same unit again must not convert twice: 75 taken as lines out of 40 would come
  // out well above 100 percent.
  config.OnUnitChosen(CPlayListConfig::kPercent);
  EXPECT_EQ(config.scrollOffset, 75) << "the unit in force changes nothing";
  config.OnUnitChosen(CPlayListConfig::kLines);
  EXPECT_EQ(config.scrollOffset, 30);
  config.OnSliderMoved(99);
  EXPECT_EQ(config.scrollOffset, 40) << "the slider's range holds";
}

TEST(PlayListConfigTest, EmptyOrUnreadableGpiTextsMeanNone) {
  // A text must be a number as a whole: "4a" gives -1 and not 4.
  const std::pair<std::string, int32_t> cases[] = {{"12", 12}, {"", -1}, {"x", -1}, {"4a", -1}, {"64", 64}};
  for (const auto& [text, gpi] : cases) EXPECT_EQ(CPlayListConfig::GpiOfText(text), gpi) << text;
}

// Gives the view tests one shared application object, since Qt allows a single instance per
// process. An existing one is reused. The argument count and array are static because QApplication
// keeps referring to them for its whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "playlist-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

TEST(PlayListConfigViewTest, ShowsItsModelAndGivesTheEditsBackOnOk) {
  App();
  GpiHost host;
  CPlayListConfig config(1, uint32_t(kF5) << 16, -1, -1);
  config.scrollUnit = CPlayListConfig::kLines;
  config.scrollOffset = 30;
  config.defaults.control = "Delay";
  PlayListConfigView view(config);
  EXPECT_EQ(view.windowTitle(), "Playlist Configuration");
  QComboBox* take = view.GpiCombo(CPlayListConfig::kTake);
  // The blank entry plus pins 1, 2 and 7; the global pin 3 is missing here as well.
  EXPECT_EQ(take->count(), 4);
  EXPECT_EQ(take->currentText(), "1");
  EXPECT_EQ(view.GpiLabel(CPlayListConfig::kTake)->text(), "Studio A take");
  EXPECT_EQ(view.GpiLabel(CPlayListConfig::kLineUp)->text(), "No GPI Chosen");
  EXPECT_EQ(view.KeyEdit()->text(), "F5");
  EXPECT_EQ(view.Slider()->maximum(), 40);
  EXPECT_EQ(view.OffsetEdit()->text(), "30 ");

  view.PercentButton()->click();
  EXPECT_EQ(view.Slider()->maximum(), 100);
  EXPECT_EQ(view.Slider()->value(), 75);
  // Alt+F5 caught by the edit checks the Alt box; with Ctrl checked by hand afterwards, the packed
  // key below ends in 1 | 2 = 3.
  view.OnKeyEditKey(Key(kVkF5, kF5), false, true, false);
  EXPECT_TRUE(view.AltBox()->isChecked());
  view.CtrlBox()->setChecked(true);  // the boxes as the operator left them win on OK
  view.GpiCombo(CPlayListConfig::kLineDown)->setCurrentText("7");
  view.accept();
  // The edits are compared after accept, the step that has to bring the view's values back into
  // the model.
  EXPECT_EQ(config.gpi[CPlayListConfig::kLineDown], 7);
  EXPECT_EQ(config.PackedTakeKey(), uint32_t(kF5) << 16 | 1 | 2);
  EXPECT_EQ(config.scrollOffset, 75);
  EXPECT_EQ(config.scrollUnit, CPlayListConfig::kPercent);

  // With the pins gone, a configuration and view created from here on must show the disabled GPI
  // part, even though a take GPI of 1 is passed in.
  host.pins.clear();
  CPlayListConfig empty(1, 0, -1, -1);
  PlayListConfigView disabled(empty);
  EXPECT_FALSE(disabled.GpiCombo(CPlayListConfig::kTake)->isEnabled());
  EXPECT_EQ(disabled.GpiLabel(CPlayListConfig::kLineUp)->text(), "No Valid GPIs Available");
}

}  // namespace
}  // namespace kesto
