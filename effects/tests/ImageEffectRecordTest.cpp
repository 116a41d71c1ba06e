// Image effects in 2D image records, their binding to elements and their keys on the element's node.

#include <gtest/gtest.h>

#include "effects/ImageEffects.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// Installs the creator that reading an effect record needs and removes it at the end of the scope.
// It leaves no creator behind instead of restoring an earlier one.
struct EffectMakerScope {
  EffectMakerScope() { InstallImageEffectCreator(); }
  ~EffectMakerScope() { SetImageEffectCreator(nullptr); }
};

// The ids are 1 to 19 and 21, twenty in all. 20 is left out, and the failure test below uses it as
// an unknown type.
std::vector<int32_t> AllEffectTypes() {
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 19; ++id) ids.push_back(id);
  ids.push_back(21);
  return ids;
}

// Gives an effect of each type distinct values, stores it inside its image, reads that into a
// second image and compares the two.
TEST(ImageEffectRecord, EveryTypeRoundTripsWithItsSettingsAndTiming) {
  SceneServicesGuard services;
  EffectMakerScope maker;
  for (int32_t id : AllEffectTypes()) {
    SCOPED_TRACE(id);
    C2DObjectPrimitive source;
    auto* effect = static_cast<CImageEffect*>(CreateImageEffect(id, &source));
    ASSERT_NE(effect, nullptr);
    source.AttachImageEffect(effect);
    double marker = 0.25;
    // The settings become 1.75, 3.25, 4.75 and so on. No two are alike, so swapped settings would
    // show, and these values are exact in binary, so they can be compared with ==.
    for (double* setting : effect->Settings()) *setting = (marker += 1.5);
    effect->Params() = {12, 48, true, true, 3, 7};
    // The effect's own switch is off while the flags in its parameters are on, so a record that
    // mixed them up would fail.
    effect->SetEnabled(false);
    const auto bytes = Store([&](Archive& ar) { source.Serialize(ar); });

    C2DObjectPrimitive copy;
    ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy.Serialize(ar); }), 0u);
    // The cast gives null both when no effect was read and when it is of a foreign class, so one
    // check covers the two.
    auto* read = dynamic_cast<CImageEffect*>(copy.GetEffect());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetTypeId(), id);
    EXPECT_STRNE(ImageEffectName(id), "");
    // The effect read back must belong to the image that read it, not to the source.
    EXPECT_EQ(read->GetElement(), &copy);
    const auto want = effect->Settings(), got = read->Settings();
    // The sizes have to match before the loop indexes both lists.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(*got[i], *want[i]) << "setting " << i;
    EXPECT_EQ(read->GetFirstFrame(), 12);
    EXPECT_EQ(read->GetLastFrame(), 48);
    EXPECT_TRUE(read->Params().fade);
    EXPECT_EQ(read->Params().easeKind, 3);
    EXPECT_EQ(read->Params().easeLength, 7);
    EXPECT_FALSE(read->IsEnabled());
    // Storing the copy again compares the whole record, including what is not checked field by
    // field above.
    EXPECT_EQ(Store([&](Archive& ar) { copy.Serialize(ar); }), bytes) << "saved back as read";
  }
}

// A stored image with a Ripple effect; the effect record starts after the type id, found by its value.
std::vector<uint8_t> StoredRippleImage(size_t* effectStart) {
  C2DObjectPrimitive source;
  auto* effect = new CRippleEffect();
  source.AttachImageEffect(effect);
  // The effect stored alone gives the byte pattern to look for in the stored image. If it is not
  // found, the search ends at bytes.end() and the start equals the size, which the caller checks
  // for.
  const auto bare = Store([&](Archive& ar) { effect->Serialize(ar); });
  auto bytes = Store([&](Archive& ar) { source.Serialize(ar); });
  auto at = std::search(bytes.begin(), bytes.end(), bare.begin(), bare.end());
  *effectStart = size_t(at - bytes.begin());
  return bytes;
}

// Changes or cuts one good record in several ways and expects the matching archive error for each.
TEST(ImageEffectRecord, UnknownTypesNewerVersionsAndCutRecordsFail) {
  SceneServicesGuard services;
  EffectMakerScope maker;
  size_t start = 0;
  const auto bytes = StoredRippleImage(&start);
  ASSERT_LT(start, bytes.size());
  // Reads into a fresh image each time and returns the cause of the error, so one failed read
  // can't affect the next.
  auto read = [](const std::vector<uint8_t>& b) {
    return CauseOf(b, [](Archive& ar) {
      C2DObjectPrimitive image;
      image.Serialize(ar);
    });
  };
  // The unchanged bytes must read without an error first; otherwise the failures below would not
  // be due to the changes.
  EXPECT_EQ(read(bytes), ArchiveException::none);
  auto unknown = bytes;
  unknown[start - 4] = 20;  // the type id before the effect's record
  EXPECT_EQ(read(unknown), ArchiveException::badIndex);
  auto newer = bytes;
  // The effect's record opens with its version, and 3 must be refused as too new.
  newer[start] = 3;
  EXPECT_EQ(read(newer), ArchiveException::badSchema);
  auto huge = bytes;
  huge[start + 7] = 0x40;  // a settings count far beyond the bytes left
  EXPECT_EQ(read(huge), ArchiveException::badFormat);
  // The cuts are counted from the start of the effect's record, so the image data before it stays
  // whole and the read runs out inside the effect.
  for (size_t cut : {size_t(2), size_t(10), size_t(30)}) {
    std::vector<uint8_t> cutShort(bytes.begin(), bytes.begin() + std::ptrdiff_t(start + cut));
    EXPECT_EQ(read(cutShort), ArchiveException::badFormat) << cut;
  }
}

// Follows the link between effect and element from both sides: attaching, moving, replacing and
// deleting must leave neither end pointing at a partner it has lost.
TEST(ImageEffectBinding, AttachMovesTheEffectAndDeletionDetaches) {
  C2DObjectPrimitive first, second;
  auto* effect = new CZoomEffect();
  EXPECT_EQ(effect->GetElement(), nullptr) << "made with no element";
  // Attach returns the element the effect leaves, which is null the first time and the first image
  // on the next move.
  EXPECT_EQ(effect->Attach(&first), nullptr);
  EXPECT_EQ(first.GetEffect(), effect);
  EXPECT_EQ(effect->Attach(&second), &first);
  EXPECT_EQ(first.GetEffect(), nullptr) << "the element it left loses it";
  EXPECT_EQ(second.GetEffect(), effect);

  auto* other = new CSlideEffect();
  // Seen from the element, attaching returns the effect that was replaced. It is not deleted, so
  // the caller has to free it.
  EXPECT_EQ(second.AttachImageEffect(other), effect);
  EXPECT_EQ(effect->GetElement(), nullptr) << "the replaced effect lost its element";
  // The deleted effect once belonged to this image but was replaced, so its end must not clear the
  // link to the new one.
  delete effect;
  EXPECT_EQ(second.GetEffect(), other);
  delete other;
  EXPECT_EQ(second.GetEffect(), nullptr) << "deleting an effect detaches it";
}

// Document that counts the modified marks and records the view hints, so the test can tell that
// one call reports once.
class EffectKeysDocument : public INodeDocument {
public:
  void SetModified() override { ++modified; }
  void NotifyViews(int32_t hint, CNode* node) override { hints.push_back({hint, node}); }
  int modified = 0;
  std::vector<std::pair<int32_t, CNode*>> hints;
};

TEST(ImageEffectKeys, KeysGoOnTheNodeWhichGrowsToHoldThem) {
  SceneServicesGuard services;
  CSceneGraph scene{false, nullptr};
  auto* image = new C2DObjectPrimitive();
  auto* node = new CNode(image, &scene, true);
  // The test holds its own reference to the node and gives it back with Release at the end.
  node->AddRef();
  scene.AddNode(node, nullptr, -1, false);
  const int32_t in = node->GetInFrame();

  auto* lone = new CVenetianEffect();
  EXPECT_FALSE(lone->SetNodeKeys(nullptr, 0)) << "no element, no node";
  delete lone;

  // The first round writes keys for the percentage alone, the second also for the transparency.
  for (bool fade : {false, true}) {
    SCOPED_TRACE(fade);
    auto* effect = new CWipePageEffect();
    image->AttachImageEffect(effect);
    effect->Params().fade = fade;
    effect->SetStartFrame(in + 5);
    // The end lies 40 frames past the node's current out frame, so the node has to grow in both
    // rounds; the second starts from the length the first one left.
    effect->SetEndFrame(node->GetOutFrame() + 40);
    const int32_t end = effect->GetLastFrame();
    EXPECT_FALSE(effect->HasKeys());
    EffectKeysDocument document;
    ASSERT_TRUE(effect->SetNodeKeys(&document, 0));
    EXPECT_GE(node->GetOutFrame(), end) << "the node lengthened";
    // Neither key holds -1, so a value that was not filled in would fail the comparison with 0.
    double value = -1;
    EXPECT_TRUE(node->GetKeyAt(EffectPct, in + 5, &value, nullptr));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(node->GetKeyAt(EffectPct, end, &value, nullptr));
    EXPECT_EQ(value, 100.0);
    // Without fade there must be no transparency key at the end frame; with fade there is one, and
    // its value is checked next.
    EXPECT_EQ(node->GetKeyAt(Transparency, end, &value, nullptr), fade);
    if (fade) {
      EXPECT_EQ(value, 100.0);
    }
    EXPECT_TRUE(effect->HasKeys());
    EXPECT_EQ(effect->GetFirstFrame(), in + 5) << "the keys keep the effect's frames";
    EXPECT_EQ(effect->GetLastFrame(), end);
    ASSERT_EQ(document.hints.size(), 1u);
    EXPECT_EQ(document.hints[0].second, node);
    EXPECT_EQ(document.modified, 1);
    // The keys are taken off the node so that HasKeys is false again when the next round begins.
    // In the round without fade the transparency deletions have no key to remove.
    node->DeleteKey(EffectPct, in + 5);
    node->DeleteKey(EffectPct, end);
    node->DeleteKey(Transparency, in + 5);
    node->DeleteKey(Transparency, end);
    delete effect;
  }
  CNode::Release(node);
}

}  // namespace
}  // namespace kesto::testing
