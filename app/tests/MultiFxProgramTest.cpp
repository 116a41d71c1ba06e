// The "Multi FX Control" window's lanes in the running program: a lane reads its message on its channel
// as one picture (the scene replaced by one 2D image element of its rendered frame) with the lane's load
// option, and the lane's image effect is bound to that picture.
#include <QAction>
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "devices/mixers/MultiFxControl.h"
#include "devices/mixers/ui/MultiFxWidget.h"
#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/PngFile.h"
#include "playout/FrameBuffer.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLaneMessage = 4711;

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first, as the channel reads it back
  bool Ink(int32_t x, int32_t y) const {
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  }
};

class MultiFxProgramTest : public OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("multi-fx"); }

  MultiFxWidget* OpenPanel() {
    for (QAction* action : Window()->findChildren<QAction*>()) {
      if (action->text() != "Multi &FX Control") continue;
      action->trigger();
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<MultiFxWidget*>(top); panel && panel->isVisible()) return panel;
    }
    return nullptr;
  }

  // The channel's current scene as its off-screen render draws it.
  static Picture Render(CFrameBuffer& channel) {
    Picture picture;
    picture.width = channel.GetOutputWidth();
    picture.height = channel.GetOutputHeight();
    if (picture.width <= 0 || picture.height <= 0) return picture;
    picture.rgba.assign(size_t(picture.width) * size_t(picture.height) * 4, 0);
    bool wasCurrent = false;
    if (!channel.MakeNonDisplayCurrent(&wasCurrent)) return {};
    RenderBufferRequest request;
    request.width = picture.width;
    request.height = picture.height;
    request.pixels = picture.rgba.data();
    request.pixelFormat = kPixelFormatRGBA;
    const bool rendered = channel.RenderToBuffer(request);
    channel.ReleaseNonDisplayCurrent(wasCurrent);
    if (!rendered) return {};
    return picture;
  }

  static void Keep(const Picture& picture, const char* name) {
    const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES");
    if (keep == nullptr || picture.rgba.empty()) return;
    std::vector<uint8_t> rows(picture.rgba);
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
    WriteRgbaPng(fs::path(keep) / (std::string(name) + ".png"), rows.data(), picture.width, picture.height);
  }

  // Ink of `before` that `after` has at the same pixel, and ink `after` has that `before` lacks.
  static void CompareInk(const Picture& before, const Picture& after, int* kept, int* lost, int* added) {
    *kept = *lost = *added = 0;
    for (int32_t y = 0; y < before.height; ++y)
      for (int32_t x = 0; x < before.width; ++x) {
        const bool a = before.Ink(x, y), b = after.Ink(x, y);
        if (a && b) ++*kept;
        else if (a) ++*lost;
        else if (b) ++*added;
      }
  }
};

TEST_F(MultiFxProgramTest, ALaneReadsItsMessageAsOnePictureThatCarriesItsEffect) {
  // A title off the centre, so that a picture upside down or shifted does not cover it.
  CWindow2D* title = AddWhiteText(CWindow2D::kText, u"FX LANE", 500, 120, "Title");
  ASSERT_NE(title, nullptr);
  CNode* node = title->GetNode();
  node->SetKey(YPosition, node->GetInFrame(), 0.4, ModeDefault, true);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kLaneMessage)));
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  const Picture before = Render(*channel);
  ASSERT_FALSE(before.rgba.empty());
  Keep(before, "multifx-scene");
  channel->PrepareNewScene(20);
  ASSERT_EQ(channel->GetSceneGraph()->GetNodeCount(), 0u);

  MultiFxWidget* panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  CMultiFxControl& control = panel->Control();
  ASSERT_TRUE(control.OnLaneCheck(1, true));
  control.OnEffectChanged(1, 0, 2);  // "Bulge" in
  ASSERT_NE(control.Lane(1).effectSlots[0].effect, nullptr);
  control.messages[0] = std::to_string(kLaneMessage);
  control.OnRead();

  // The message came in and became one picture of itself.
  CSceneGraph* graph = channel->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetNodeCount(), 1u);
  CNode* flattened = channel->GetFlattenedImageNode();
  ASSERT_NE(flattened, nullptr) << "the lane's message was not made one picture";
  EXPECT_EQ(graph->FindNodeByName("Title"), nullptr);
  auto* image = dynamic_cast<C2DObjectPrimitive*>(flattened->GetPrimitive());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(control.Lane(1).effectSlots[0].effect->GetElement(), image) << "the lane's effect is not on the picture";
  EXPECT_EQ(image->GetEffect(), control.Lane(1).effectSlots[0].effect.get());
  EXPECT_TRUE(image->IsImageEffectLent());

  // With its effect switched off, and without any effect, the picture shows the scene as it was, the
  // right way up. It is drawn through a texture: the edges of the letters soften a little.
  C2DObjectEffect* effect = control.Lane(1).effectSlots[0].effect.get();
  for (const bool bound : {true, false}) {
    SCOPED_TRACE(bound ? "the lane's effect bound, switched off" : "without an effect");
    if (bound) effect->SetEnabled(false);
    else image->LendImageEffect(nullptr);
    const Picture after = Render(*channel);
    Keep(after, bound ? "multifx-picture-effect-off" : "multifx-picture");
    int kept = 0, lost = 0, added = 0;
    CompareInk(before, after, &kept, &lost, &added);
    ASSERT_GT(kept + lost, 500) << "the scene drew no title";
    EXPECT_GT(kept, 8 * (kept + lost) / 10) << "lost " << lost << " added " << added;
    EXPECT_LT(added, (kept + lost) / 10);
  }
  EXPECT_EQ(effect->GetElement(), nullptr);

  // Bound again, the effect has its frames on the picture's node: half-way through it draws the picture
  // its own way, and at its end the picture is as it was.
  effect->SetEnabled(true);
  image->LendImageEffect(effect);
  const int32_t length = std::max(2, control.Lane(1).effectSlots[0].length);
  double percent = -1;
  int32_t mode = 0;
  EXPECT_TRUE(flattened->GetKeyAt(EffectPct, length, &percent, &mode)) << "the effect's frames are not on the node";
  channel->SetCurrentFrame(length / 2, false);
  const Picture halfway = Render(*channel);
  Keep(halfway, "multifx-picture-halfway");
  int kept = 0, lost = 0, added = 0;
  CompareInk(before, halfway, &kept, &lost, &added);
  EXPECT_GT(lost + added, (kept + lost) / 10) << "the effect left the picture as it was";

  panel->hide();
}

// "Modify Effect Parameters": the effect's own parameter dialog over the slot's timing; OK takes the
// start and end back as the slot's offset and length, Cancel leaves the slot and the effect as they were.
TEST_F(MultiFxProgramTest, ModifyEffectParametersOpensTheEffectsDialogOverTheSlotsTiming) {
  MultiFxWidget* panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  CMultiFxControl& control = panel->Control();
  ASSERT_TRUE(control.OnLaneCheck(1, true));
  control.OnEffectChanged(1, 0, 2);
  MultiFxEffectSlot& slot = control.Lane(1).effectSlots[0];
  ASSERT_NE(slot.effect, nullptr);
  slot.offset = 10;
  slot.length = 20;

  int32_t shownStart = -1, shownEnd = -1;
  WhenModalOpens("ImageEffectParameters", [&](QDialog* dialog) {
    shownStart = slot.effect->GetFirstFrame();
    shownEnd = slot.effect->GetLastFrame();
    slot.effect->SetStartFrame(4);  // as the operator edits the timing
    slot.effect->SetEndFrame(30);
    dialog->accept();
  });
  control.OnContextCommand(CMultiFxControl::kLane1In, CMultiFxControl::kCmdModifyEffect);
  EXPECT_EQ(shownStart, 10) << "the dialog did not open over the slot's offset";
  EXPECT_EQ(shownEnd, 30);
  EXPECT_EQ(slot.offset, 4);
  EXPECT_EQ(slot.length, 26);

  WhenModalOpens("ImageEffectParameters", [&](QDialog* dialog) {
    slot.effect->SetStartFrame(50);
    slot.effect->SetEndFrame(60);
    dialog->reject();
  });
  control.OnContextCommand(CMultiFxControl::kLane1In, CMultiFxControl::kCmdModifyEffect);
  EXPECT_EQ(slot.offset, 4);
  EXPECT_EQ(slot.length, 26);
  EXPECT_EQ(slot.effect->GetFirstFrame(), 4) << "Cancel kept the edits";
  EXPECT_EQ(slot.effect->GetLastFrame(), 30);
  panel->hide();
}

}  // namespace
}  // namespace kesto::testing
