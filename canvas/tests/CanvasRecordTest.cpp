// The canvas's private record message: the scene recorded under the number it carries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "canvas/tests/CanvasEditFixture.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

// Sends the canvas its record message and checks the file that appears on disk. The host here
// points the document at a temporary folder and collects the reported paths, so the test can
// compare file, report and next number.
class FolderRecordHost : public IRecordHost {
public:
  std::string GetAssetDirectory(const std::string& type) const override { return (root / type).string(); }
  void ReportRecorded(const std::string& path, bool) override { recorded.push_back(path); }
  fs::path root;
  std::vector<std::string> recorded;
};

class CanvasRecordTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal failure in the base set-up returns just from that function, so the document may not
    // exist here.
    if (HasFatalFailure()) return;
    record.root = fs::temp_directory_path() / ("kesto-canvas-record-" + std::to_string(::getpid()));
    // Process ids are reused, so an earlier run may have left files here.
    fs::remove_all(record.root);
    fs::create_directories(record.root / "MESSAGES");
    document->SetRecordHost(&record);
    AddSquare("Square", 0.0, 0.0);
  }
  void TearDown() override {
    if (document) document->SetRecordHost(nullptr);
    fs::remove_all(record.root);
    CanvasEditFixture::TearDown();
  }
  FolderRecordHost record;
};

TEST_F(CanvasRecordTest, RecordMessageTakesTheNumberAndAdvances) {
  hub.Send(view->Receiver(), CMfcglView::kMsgRecordMessage, 0, 41);
  // The number is padded to eight digits, 41 becoming 00000041.
  const fs::path file = record.root / "MESSAGES" / "00000041.kst";
  EXPECT_TRUE(fs::exists(file));
  ASSERT_EQ(record.recorded.size(), 1u);
  EXPECT_NE(record.recorded[0].find("00000041.kst"), std::string::npos);
  EXPECT_EQ(document->GetMessageNumber(), 42) << "the number advances after the record";
}

}  // namespace
}  // namespace kesto::canvas_testing
