// The flipbook region window's two browse buttons go through the program's picture dialog: the first
// starts at the first file, the last at the sequence's search pattern with the first file's type as
// its filter, and the files chosen there make the region OK gives back.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/ui/FlipbookRegionView.h"
#include "app/tests/OffscreenApplication.h"
#include "canvas/CanvasInsertHost.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The program's picture dialog: remembers how it was opened and answers the next path queued.
class PictureDialog : public ICanvasInsertHost {
public:
  struct Opened {
    std::string title, folder, filter, startName;
  };
  bool RunGraphicFileDialog(CanvasFileType type, const std::string& title, const std::string& folder,
                            CanvasFileChoice* choice) override {
    EXPECT_EQ(type, CanvasFileType::Graphics);
    opened.push_back({title, folder, choice->filter, choice->startName});
    if (answers.empty()) return false;
    choice->path = answers.front();
    answers.erase(answers.begin());
    return true;
  }
  bool IsFileDialogOpen() const override { return busy; }
  std::vector<Opened> opened;
  std::vector<std::string> answers;
  bool busy = false;
};

class FlipbookBrowseTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::Application();
    std::string pattern = (fs::temp_directory_path() / "flipbook-browse-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    for (const char* name : {"shot0001.bmp", "shot0002.bmp", "shot0040.bmp"}) std::ofstream(dir + "/" + name) << "x";
    canvas::SetInsertHost(&pictures);
  }
  void TearDown() override {
    canvas::SetInsertHost(nullptr);
    fs::remove_all(dir);
  }
  // Runs the window: presses the buttons named, in turn, then OK (once the window is up).
  bool Run(CanvasFlipbookRegion& region, std::vector<QString> buttons) {
    QTimer::singleShot(0, [buttons] {
      QWidget* window = QApplication::activeModalWidget();
      ASSERT_NE(window, nullptr);
      for (const QString& text : buttons)
        for (QPushButton* button : window->findChildren<QPushButton*>())
          if (button->text() == text) button->click();
      for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == "OK" || button->text() == "&OK") button->click();
    });
    return RunFlipbookRegionDialog(nullptr, &region, canvas::FlipbookPictureDialog());
  }
  PictureDialog pictures;
  std::string dir;
};

TEST_F(FlipbookBrowseTest, BothFilesAreChosenInThePicturesDialog) {
  pictures.answers = {dir + "/shot0001.bmp", dir + "/shot0002.bmp"};
  CanvasFlipbookRegion region;
  region.firstPath = dir + "/old0001.bmp";
  ASSERT_TRUE(Run(region, {"&Browse...", "Brow&se..."}));
  ASSERT_EQ(pictures.opened.size(), 2u);
  EXPECT_EQ(pictures.opened[0].title, "Select The First File for Flipbook Animation");
  EXPECT_EQ(pictures.opened[0].folder, dir);
  EXPECT_EQ(pictures.opened[0].startName, "old0001.bmp");
  EXPECT_EQ(pictures.opened[0].filter, "");
  EXPECT_EQ(pictures.opened[1].title, "Select The Last File for Flipbook Animation");
  EXPECT_EQ(pictures.opened[1].startName, "shot*.bmp") << "the sequence's search pattern";
  EXPECT_EQ(pictures.opened[1].filter, "Bitmap files (*.bmp)");
  EXPECT_EQ(region.firstPath, dir + "/shot0001.bmp");
  EXPECT_EQ(region.lastPath, dir + "/shot0002.bmp");
  EXPECT_EQ(region.firstNumber, 1);
  EXPECT_EQ(region.lastNumber, 2);
}

TEST_F(FlipbookBrowseTest, TheFirstFileFindsTheLastAndACancelKeepsTheEntries) {
  pictures.answers = {dir + "/shot0001.bmp"};
  CanvasFlipbookRegion region;
  ASSERT_TRUE(Run(region, {"&Browse...", "Brow&se..."}));  // the second browse is cancelled
  EXPECT_EQ(pictures.opened.size(), 2u);
  EXPECT_EQ(region.lastPath, dir + "/shot0040.bmp") << "the last of the sequence, found from the first";
  EXPECT_EQ(region.lastNumber, 40);
  EXPECT_EQ(region.digits, 4);
}

TEST_F(FlipbookBrowseTest, NothingOpensWhileAnotherFileDialogIs) {
  pictures.busy = true;
  CanvasFlipbookRegion region;
  region.firstPath = dir + "/shot0001.bmp";
  region.lastPath = dir + "/shot0040.bmp";
  ASSERT_TRUE(Run(region, {"&Browse...", "Brow&se..."}));
  EXPECT_TRUE(pictures.opened.empty());
  EXPECT_EQ(region.lastNumber, 40);
}

}  // namespace
}  // namespace kesto
