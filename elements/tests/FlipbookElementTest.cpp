// The flipbook element: which image a frame shows (loop, no loop, before the in-frame, field based,
// ignore pauses), the sequence's file names with a number width, a failed or refused load releasing
// everything, a one-image sequence, and its record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/PropertyBagFakes.h"

namespace kesto {
namespace {

// Puts one flipbook element into a scene, in a node running from frame 10 to frame 40, and checks
// its image choice, its own advance, its loading and its record. Fill gives it images without
// pixels whose paths carry their index, and Shown turns the image chosen for a frame back into
// that index, so expectations are plain numbers. Prompts go to a scripted prompt that the load
// test reads back. Image numbers count from the in-frame, so frame 10 is image 0.
class FlipbookTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    bags.system.Define(CFlipbookPrimitive::kPathProperty, Variant(std::string()), {TypeFlipbook});
    bags.system.Define(CFlipbookPrimitive::kFilesProperty, Variant(std::string()), {TypeFlipbook});
    book = new CFlipbookPrimitive();
    node = new CNode(book, &scene, true);
    node->SetName("Book");
    book->SetNode(node);
    ASSERT_GE(scene.AddNode(node, nullptr, -1, false), 0);
    node->SetInFrame(10, false);
    node->SetOutFrame(40, false, false);
  }
  // The prompt is a member of the fixture, so the global pointer is cleared before the member goes
  // away.
  void TearDown() override { SetPrompt(nullptr); }
  // Images without pixels, each named by its index.
  void Fill(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      auto* image = new C2DObjectPrimitive();
      image->imagePath = "/seq/img" + std::to_string(i) + ".png";
      ASSERT_TRUE(book->AdoptImage(i, image));
    }
    // The frame count is separate from the images held: the failed load below drops all images and
    // still finds this count.
    book->FrameCount = count;
  }
  // Gives -1 when no image is shown. The prefix "/seq/img" is 8 characters long and stoi stops at
  // the dot, so "/seq/img3.png" gives 3. A change to the paths made by Fill must change the 8 too.
  int32_t Shown(int32_t frame, int32_t field = 0) {
    C2DObjectPrimitive* image = book->GetFieldImage(frame, field);
    if (!image) return -1;
    return std::stoi(image->imagePath.substr(8));
  }

  testing::PropertyBagGuard bags;
  ScriptedPrompt prompt;
  CSceneGraph scene{false, nullptr};
  CFlipbookPrimitive* book = nullptr;
  CNode* node = nullptr;
};

TEST_F(FlipbookTest, TheFrameChoiceTable) {
  Fill(4);
  // With 4 images, Loop takes the offset modulo 4: frame 19 is offset 9, which gives image 1.
  // Without Loop the offset stops at 3, so frame 30 still shows image 3. Both field columns are 0
  // in these rows; the next test covers fields.
  struct Case {
    int32_t loop, fieldBased;
    int32_t frame, field;
    int32_t shown;
  };
  const Case cases[] = {
      {1, 0, 10, 0, 0}, {1, 0, 13, 0, 3}, {1, 0, 14, 0, 0}, {1, 0, 19, 0, 1},  // wraps with Loop
      {0, 0, 13, 0, 3}, {0, 0, 14, 0, 3}, {0, 0, 30, 0, 3},                  // the last image holds
      {1, 0, 9, 0, -1}, {0, 0, 5, 0, -1},                                   // before the in-frame: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "loop " << c.loop << " frame " << c.frame);
    book->Loop = c.loop;
    book->FieldBased = c.fieldBased;
    EXPECT_EQ(Shown(c.frame, c.field), c.shown);
  }
}

TEST_F(FlipbookTest, FieldBasedShowsTwoImagesAFrameAndDropsTheFieldOnTheWrap) {
  Fill(6);
  book->FieldBased = 1;
  EXPECT_EQ(Shown(10, 1), 0);  // 0 modulo 5 is 0: the field is dropped
  // Each frame has two images: frame 11 is offset 1, so field 0 shows image 2 and field 1 shows
  // image 3.
  EXPECT_EQ(Shown(11, 1), 3);
  EXPECT_EQ(Shown(11, 0), 2);
  // One image: no division by zero, always image 0.
  CFlipbookPrimitive single;
  auto* image = new C2DObjectPrimitive();
  ASSERT_TRUE(single.AdoptImage(0, image));
  single.FrameCount = 1;
  single.FieldBased = 1;
  EXPECT_EQ(single.GetFieldImage(0, 1), image);
  EXPECT_EQ(single.GetFieldImage(7, 0), image);
}

TEST_F(FlipbookTest, IgnoringPausesTheImageAdvancesPerDrawnFrameUntilTheOutFrameOrTheLastImage) {
  Fill(5);
  book->Loop = 0;
  // From here Position chooses the image. Taken from the timeline, frame 20 would be offset 10 and
  // show the last image at once instead of starting at 0.
  book->IgnorePauses = true;
  book->Position = 0.0f;
  std::vector<int32_t> shown;
  for (int i = 0; i < 8; ++i) {
    shown.push_back(Shown(20));  // the timeline stands still at frame 20
    book->Advance(20, 0);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 3, 4, 4, 4, 4}));
  book->PlayToEnd = true;
  // The first call moves Position from 3 to 4, the last index of five images, and the second
  // leaves it there.
  book->Position = 3.0f;
  book->Advance(20, 0);
  book->Advance(20, 0);
  EXPECT_FLOAT_EQ(book->Position, 4.0f);
  EXPECT_TRUE(book->IsFinished(5));
  // A paused flipbook holds its image.
  book->SetMediaPlaying(false);
  book->PlayToEnd = false;
  book->Position = 1.0f;
  // Position 1 has room to move up to 4, so only the pause can hold it here.
  book->Advance(20, 0);
  EXPECT_FLOAT_EQ(book->Position, 1.0f);
}

TEST_F(FlipbookTest, SequenceNamesUseTheNumberWidth) {
  EXPECT_EQ(CFlipbookPrimitive::SequenceFileName("/a/shot", 1, 4, "png"), "/a/shot0001.png");
  // The width is a minimum: 12345 keeps its five digits, and width 0 adds no zeros.
  EXPECT_EQ(CFlipbookPrimitive::SequenceFileName("/a/shot", 12345, 4, "png"), "/a/shot12345.png");
  EXPECT_EQ(CFlipbookPrimitive::SequenceFileName("x", 7, 0, "tga"), "x7.tga");
}

TEST_F(FlipbookTest, AFailedOrRefusedLoadReleasesEveryImageAndKeepsTheFrameCount) {
  Fill(3);
  EXPECT_FALSE(book->LoadSequence("/nonexistent/kesto-flipbook/img", "png", 1, 3, 4));
  EXPECT_EQ(book->ImageCount(), 0u);
  EXPECT_EQ(book->FrameCount, 3);
  EXPECT_TRUE(book->CurrentFile.empty());
  auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Flipbook Load failed at frame 1\nimg0001.png");
  // A range beyond the limit is refused without reading.
  EXPECT_FALSE(book->LoadSequence("/x/img", "png", 0, CFlipbookPrimitive::kMaxSequenceLength + 5, 1));
  // The refusal asks once as well, which makes two prompts with the failed load.
  EXPECT_EQ(prompt.Asked().size(), 2u);
}

TEST_F(FlipbookTest, TheRecordKeepsItsSwitchesAndOneImageRecordPerImage) {
  Fill(2);
  book->Loop = 0;
  book->PlayToEnd = true;
  book->IgnorePauses = true;
  book->EmbedImageData = 0;
  const auto bytes = testing::Store([&](Archive& ar) { book->Serialize(ar); });
  EXPECT_EQ(book->GetStoredFolder(), "/seq/");
  CFlipbookPrimitive read;
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(read.ImageCount(), 2u);
  EXPECT_EQ(read.FrameCount, 2);
  EXPECT_EQ(read.Loop, 0);
  EXPECT_TRUE(read.PlayToEnd);
  EXPECT_TRUE(read.IgnorePauses);
  EXPECT_EQ(read.EmbedImageData, 0);
  // The test never sets the first and last file; they match the paths of images 0 and 1.
  EXPECT_EQ(read.FirstFile, "/seq/img0.png");
  EXPECT_EQ(read.LastFile, "/seq/img1.png");
  EXPECT_EQ(read.GetFramePaths(), "/seq/img0.png\t/seq/img1.png\t");
  const auto future = testing::Store([&](Archive& ar) {
    // A valid base part comes first, so reading gets as far as the flipbook's own version number,
    // and it is that 4 which is refused.
    CPrimitive base;
    base.Serialize(ar);
    ar << LONG(4);
  });
  CFlipbookPrimitive rejected;
  EXPECT_EQ(testing::CauseOf(future, [&](Archive& ar) { rejected.Serialize(ar); }), ArchiveException::badSchema);
}

TEST_F(FlipbookTest, SwitchesReachEveryImage) {
  Fill(3);
  book->SetCompressImageData(true);
  book->SetMaskInvert(true);
  // Frames 10 to 12 are offsets 0 to 2, which reaches each of the three images.
  for (int32_t f = 10; f < 13; ++f) {
    EXPECT_EQ(book->GetFrameAt(f)->compressImageData, 1);
    EXPECT_EQ(book->GetFrameAt(f)->maskInvert, 1);
  }
}

TEST_F(FlipbookTest, TheFactoryMakesFlipbooks) {
  RegisterFlipbookElement();
  std::unique_ptr<CPrimitive> made(CreateElement(TypeFlipbook));
  // The cast gives null for a null pointer too, so a type that was not registered also fails here.
  EXPECT_NE(dynamic_cast<CFlipbookPrimitive*>(made.get()), nullptr);
}

}  // namespace
}  // namespace kesto
