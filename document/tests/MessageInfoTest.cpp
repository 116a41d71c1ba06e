// The message information texts for no document, an untitled and a saved message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "document/MessageInfo.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

TEST(MessageInfoTest, WithoutADocumentEveryTextAsksForAMessage) {
  // The active document is static state, so one left alive elsewhere in the process would show
  // here. The check makes sure that null really stands for no document.
  ASSERT_EQ(CTimelineDoc::GetActiveSceneDoc(), nullptr);
  MessageInfo info;
  info.Fill(nullptr);
  for (const std::string* text : {&info.location, &info.size, &info.created, &info.modified, &info.accessed,
                                  &info.lastSavedIn, &info.resolution, &info.pixelAspect, &info.frameRate})
    EXPECT_EQ(*text, "Please load a message first!");
}

TEST(MessageInfoTest, SizeIsPrintedFromItsSixtyFourBitValue) {
  // 1536 bytes are 1.5 KB, and the fraction is dropped.
  EXPECT_EQ(MessageInfo::SizeText(1536), "1 KB (1536 bytes)");
  // The value is 5 times 2 to the 32nd, so its low 32 bits are all zero; a size cut to 32 bits
  // would print 0.
  EXPECT_EQ(MessageInfo::SizeText(5ull << 32), "20971520 KB (21474836480 bytes)");
}

class MessageInfoDocTest : public ::testing::Test {
protected:
  // The current thread is named the UI thread before the document is created. The process id keeps
  // the folders of parallel runs apart.
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>();
    dir = std::filesystem::temp_directory_path() / ("kesto-msginfo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  // The document goes before the folder in which its file may lie.
  void TearDown() override {
    doc.reset();
    std::filesystem::remove_all(dir);
  }
  std::unique_ptr<CTimelineDoc> doc;
  std::filesystem::path dir;
};

TEST_F(MessageInfoDocTest, UntitledMessageAsksToBeSavedButShowsTheRaster) {
  ASSERT_EQ(doc->GetTitle(), "Untitled");
  MessageInfo info;
  info.Fill(doc.get());
  EXPECT_EQ(info.location, "Please save message first!");
  EXPECT_EQ(info.size, "Please save message first!");
  EXPECT_EQ(info.lastSavedIn, "Please save message first!");
  // The expected size is read from the channel, so the test doesn't depend on a particular default
  // raster.
  const SceneRaster raster = doc->GetCurrentChannel()->GetRaster();
  EXPECT_EQ(info.resolution, std::to_string(raster.width) + " x " + std::to_string(raster.height));
  EXPECT_NE(info.frameRate.find(" fps"), std::string::npos);
  // A point four characters from the end means three decimals: in a text such as 1.000 it is at
  // index 1 of 5.
  EXPECT_EQ(info.pixelAspect.find('.'), info.pixelAspect.size() - 4);
}

TEST_F(MessageInfoDocTest, SavedMessageShowsItsFileAndABlankVersion) {
  const std::string path = (dir / "00000012.kst").string();
  ASSERT_TRUE(doc->OnSaveDocument(path));
  doc->SetPathName(path, false);
  // A message file of 1536 bytes.
  std::filesystem::resize_file(path, 1536);
  // Filled after the resize, because the size shown is that of the file on disk at this moment.
  MessageInfo info;
  info.Fill(doc.get());
  EXPECT_EQ(info.location, doc->GetPathName());
  EXPECT_EQ(info.size, "1 KB (1536 bytes)");
  EXPECT_FALSE(info.modified.empty());
  EXPECT_NE(info.modified, "Please save message first!");
}

}  // namespace
}  // namespace kesto
