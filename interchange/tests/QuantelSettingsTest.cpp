// The Quantel export dialog's rules: the size rounding to the store's steps and its message, the
// characters a picture name or description may not hold, and the password kept out of the settings.
#include <gtest/gtest.h>

#include "interchange/QuantelSettings.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

TEST(QuantelExportRulesTest, SizesRoundToTheStoresStepsAndSaySo) {
  testing::ScratchFolder scratch;
  Registry::SetFolder(scratch.Path() / "config");
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  struct Case {
    int width, height;
    int roundedWidth, roundedHeight;
    bool told;
  };
  for (const Case& c : {Case{720, 480, 720, 480, false}, Case{718, 482, 720, 484, true}, Case{723, 481, 720, 480, true},
                        Case{724, 578, 728, 580, true}}) {
    CQuantelExportDlg dialog;
    dialog.localSave = true;
    dialog.width = c.width;
    dialog.height = c.height;
    const size_t asked = prompt.Asked().size();
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(dialog.width, c.roundedWidth) << c.width;
    EXPECT_EQ(dialog.height, c.roundedHeight) << c.height;
    EXPECT_EQ(prompt.Asked().size(), asked + (c.told ? 1 : 0));
    if (c.told) {
      EXPECT_EQ(prompt.Asked().back().text, "Size has been adjusted to " + std::to_string(c.roundedWidth) + " x " +
                                                std::to_string(c.roundedHeight) + " to comply with Quantel specifications");
    }
  }
  struct Name {
    const char* picture;
    const char* description;
    const char* refusal;
  };
  for (const Name& n : {Name{"Late news", "Fine", nullptr}, Name{"News:late", "", "Invalid character in filename"},
                        Name{"a|b", "", "Invalid character in filename"}, Name{"Ok", "x/y", "Invalid character in description"}}) {
    CQuantelExportDlg dialog;
    dialog.pictureName = n.picture;
    dialog.description = n.description;
    dialog.password = "secret";
    const size_t asked = prompt.Asked().size();
    EXPECT_EQ(dialog.OnOK(), n.refusal == nullptr) << n.picture;
    if (n.refusal) {
      EXPECT_EQ(prompt.Asked().back().text, n.refusal);
    } else {
      EXPECT_EQ(prompt.Asked().size(), asked);
    }
  }
  EXPECT_EQ(GetProfileString("Quantel", "Password", "(none)"), "(none)");
  EXPECT_EQ(CQuantelExportDlg().password, "secret") << "kept for this run of the program";

  // Without a local copy the file is one of our own in a private folder, gone with the dialog.
  std::string temporary;
  {
    CQuantelExportDlg dialog;
    dialog.localSave = false;
    dialog.pictureName = "Night";
    ASSERT_TRUE(dialog.OnOK());
    temporary = dialog.filePath;
    EXPECT_EQ(std::filesystem::path(temporary).filename(), "picture.vpb");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(temporary).parent_path()));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(temporary).parent_path()));
  SetPrompt(nullptr);
  Registry::SetFolder({});
}

}  // namespace
}  // namespace kesto
