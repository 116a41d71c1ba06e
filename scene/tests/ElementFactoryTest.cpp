/*
 * Checks that groups can be created without registration, that other types need a creator, and
 * that ids without an element are refused. CreateElement answers an unknown id with null, while
 * CreateStoredElement throws an archive error.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/Archive.h"
#include "scene/ElementFactory.h"
#include "scene/Primitive.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

CPrimitive* MakeMovie() { return new testing::FakeElement(TypeMovie); }

TEST(ElementFactory, GroupIsBuiltInAndOthersComeFromRegistration) {
  std::unique_ptr<CPrimitive> group(CreateElement(TypeGroup));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetTypeId(), TypeGroup);
  EXPECT_EQ(group->classFlag, 0);

  EXPECT_EQ(CreateElement(TypeMovie), nullptr);
  ASSERT_TRUE(RegisterElementCreator(TypeMovie, &MakeMovie));
  std::unique_ptr<CPrimitive> movie(CreateStoredElement(TypeMovie));
  EXPECT_EQ(movie->GetTypeId(), TypeMovie);
  // Takes the creator out of the global table again, so that other tests find the type
  // unregistered.
  RegisterElementCreator(TypeMovie, nullptr);
}

TEST(ElementFactory, IdsWithoutElementAreRefused) {
  for (int32_t id : {21, 25, 30, 31, -1, 1000}) {
    EXPECT_FALSE(RegisterElementCreator(id, &MakeMovie)) << id;
    EXPECT_EQ(CreateElement(id), nullptr) << id;
    try {
      // Reached without a throw, this deletes what was made, null included, and the next line
      // reports the failure.
      delete CreateStoredElement(id);
      ADD_FAILURE() << id << ": made";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, ArchiveException::badIndex) << id;
    }
  }
  EXPECT_FALSE(RegisterElementCreator(TypeGroup, &MakeMovie));
}

}  // namespace
}  // namespace kesto
