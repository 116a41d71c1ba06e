// The image effect slot of the 2D image element, with a stand-in for the effects built later.

#include <gtest/gtest.h>

#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// Smallest effect the slot accepts: it draws nothing, and its record is a version long followed by
// payload. Reading takes the version off the archive but ignores it.
class FakeEffect : public C2DObjectEffect {
public:
  explicit FakeEffect(int32_t type) : type(type) {}
  int32_t GetTypeId() const override { return type; }
  void Serialize(Archive& ar) override {
    if (ar.IsStoring()) ar << LONG(2) << LONG(payload);
    else {
      LONG version = 0;
      ar >> version >> payload;
    }
  }
  void UpdateFrame(const FrameValues*, bool) override {}
  bool Draw(const FrameValues*, int32_t, int32_t) override { return true; }
  // Counts the call, then lets the base class detach, after which the tests expect GetElement() to
  // be null.
  void Detach() override {
    ++detached;
    C2DObjectEffect::Detach();
  }
  int32_t type;
  LONG payload = 0;
  int detached = 0;
};

C2DObjectEffect* MakeFake(int32_t type, C2DObjectPrimitive*) { return new FakeEffect(type); }

// The maker is a global setting, so the scope takes it out again and later tests start with none.
struct CreatorScope {
  CreatorScope() { SetImageEffectCreator(&MakeFake); }
  ~CreatorScope() { SetImageEffectCreator(nullptr); }
};

TEST(ImageEffect, OnlyKnownTypeIdsAreMade) {
  CreatorScope scope;
  C2DObjectPrimitive image;
  // MakeFake would build any number, so a null here shows that CreateImageEffect itself rejects
  // the id; 20 is a gap between the accepted 19 and 21.
  for (int32_t id : {0, 20, 22, -1}) EXPECT_EQ(CreateImageEffect(id, &image), nullptr) << id;
  for (int32_t id : {1, 19, 21}) {
    std::unique_ptr<C2DObjectEffect> made(CreateImageEffect(id, &image));
    EXPECT_NE(made, nullptr) << id;
  }
  SetImageEffectCreator(nullptr);
  EXPECT_EQ(CreateImageEffect(3, &image), nullptr) << "no maker installed yet";
}

TEST(ImageEffect, AttachingMovesTheEffectAndTellsTheOldOne) {
  C2DObjectPrimitive image;
  auto* first = new FakeEffect(3);
  EXPECT_EQ(image.AttachImageEffect(first), nullptr);
  EXPECT_EQ(first->GetElement(), &image);
  EXPECT_EQ(image.GetImageEffect(), first);
  auto* second = new FakeEffect(4);
  // Attaching hands the previous effect back to the caller together with its ownership, hence the
  // delete below; second stays with the image.
  EXPECT_EQ(image.AttachImageEffect(second), first);
  EXPECT_EQ(first->detached, 1);
  EXPECT_EQ(first->GetElement(), nullptr);
  delete first;
}

// A panel's effect lent to a picture outlives the picture: the element lets go of it, never deletes it,
// whereas an effect the element owns goes with the element.
TEST(ImageEffect, ALentEffectOutlivesTheElementThatDrawsIt) {
  // lent sits on the stack, so the element must not delete it; own is on the heap because the
  // element does delete it.
  FakeEffect lent(5);
  auto* own = new FakeEffect(6);
  {
    C2DObjectPrimitive image;
    image.AttachImageEffect(own);
    image.LendImageEffect(&lent);  // the effect it owned goes
    EXPECT_EQ(image.GetEffect(), &lent);
    EXPECT_TRUE(image.IsImageEffectLent());
    EXPECT_EQ(lent.GetElement(), &image);
    image.ReleaseResources(true, true);  // a reload keeps a lent effect
    EXPECT_EQ(image.GetEffect(), &lent);
  }
  EXPECT_EQ(lent.GetElement(), nullptr);
  EXPECT_GE(lent.detached, 1);

  C2DObjectPrimitive image;
  image.LendImageEffect(&lent);
  // Lending null takes the loan back, and the slot is then empty rather than lent.
  image.LendImageEffect(nullptr);
  EXPECT_EQ(image.GetEffect(), nullptr);
  EXPECT_FALSE(image.IsImageEffectLent());
  EXPECT_EQ(lent.GetElement(), nullptr);
  auto* owned = new FakeEffect(7);
  image.AttachImageEffect(owned);
  EXPECT_FALSE(image.IsImageEffectLent()) << "an attached effect is the element's own";
}

TEST(ImageEffect, RecordCarriesTheEffectAndItsParameters) {
  SceneServicesGuard services;
  // Reading rebuilds the effect from its stored type id through the maker, so one has to be
  // installed before Load.
  CreatorScope scope;
  C2DObjectPrimitive source;
  auto* effect = new FakeEffect(7);
  effect->payload = 4242;
  source.AttachImageEffect(effect);
  const auto bytes = Store([&](Archive& ar) { source.Serialize(ar); });
  C2DObjectPrimitive copy;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy.Serialize(ar); }), 0u);
  auto* read = dynamic_cast<FakeEffect*>(copy.GetEffect());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->type, 7);
  EXPECT_EQ(read->payload, 4242);
  EXPECT_EQ(read->GetElement(), &copy);
}

}  // namespace
}  // namespace kesto::testing
