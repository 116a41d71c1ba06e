// The application object's serialized-section members as scripts call them: an array in, a signed
// byte array out through the caller's VARIANT, the password as an optional text.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/KestoObject.h"
#include "platform/Dispatch.h"

namespace kesto {
namespace {

// Both tests can share one section id because each works on a file of its own.
constexpr const char* kGuid = "{C0FFEE00-1234-4321-ABCD-00112233AABB}";

// Gives each test a fresh application object and a small file with ordinary content, to which the
// members add their sections. Tests go through Call, so arguments and results pass as variants,
// the way a script passes them.
class SerializedMembers : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name keep parallel runs and the tests of this fixture from writing to
    // the same file.
    path = (std::filesystem::temp_directory_path() / ("kesto-serialized-members-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    // The temporary stream closes at the end of this statement, so the content is on disk before a
    // member opens the file.
    std::ofstream(path, std::ios::binary) << "MESSAGE";
  }
  void TearDown() override {
    std::filesystem::remove(path);
    root->Release();
  }
  // Checks only that the call itself went through; whether the operation worked is in the returned
  // variant. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
  Variant Call(const char* member, std::vector<Variant> args) {
    Variant result;
    EXPECT_EQ(InvokeByName(root, member, DISPATCH_METHOD, std::move(args), &result), S_OK) << member;
    return result;
  }
  CKestoObject* root = new CKestoObject();
  std::string path;
};

TEST_F(SerializedMembers, ArraysGoInAndComeBackAsSignedBytes) {
  EXPECT_EQ(Call("HasSerialized", {Variant(path), Variant(kGuid)}).I4(), 0);
  const std::vector<BYTE> bytes{1, 2, 0x80, 0xFF};
  EXPECT_NE(Call("SaveSerialized", {Variant(path), Variant(kGuid), Variant(bytes), Variant::Missing()}).BoolValue(), 0);
  // The answer is a number, -1 for present and 0 for absent, so a comparison with 1 would fail. A
  // file that does not exist also gives 0, not an error.
  EXPECT_EQ(Call("HasSerialized", {Variant(path), Variant(kGuid)}).I4(), -1);
  EXPECT_EQ(Call("HasSerialized", {Variant(path + ".none"), Variant(kGuid)}).I4(), 0);

  Variant out;
  EXPECT_NE(Call("GetSerialized", {Variant(path), Variant(kGuid), Variant::RefTo(&out), Variant::Missing()}).BoolValue(), 0);
  const SafeArray* array = out.ArrayValue();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->ElementType(), VT_I1);
  ASSERT_EQ(array->TotalElements(), 4u);
  Variant third;
  ASSERT_EQ(array->GetAt(2, third), S_OK);
  // Elements come back as signed 8-bit values: the stored 0x80 is 128, which reads as 128 - 256 =
  // -128.
  EXPECT_EQ(third.IntValue(), -128);

  // An array of 32-bit integers is stored as its bytes, element size times count.
  SafeArray words = SafeArray::Vector(VT_I4, 2);
  words.PutAt(0, Variant(int32_t(0x04030201)));
  words.PutAt(1, Variant(int32_t(-1)));
  // Saving under the same id replaces the earlier section: the read below gives 2 * 4 = 8 bytes,
  // not the former four. An empty variant serves as "no password" just as a missing argument does.
  EXPECT_NE(Call("SaveSerialized", {Variant(path), Variant(kGuid), Variant::Array(std::move(words)), Variant()}).BoolValue(), 0);
  EXPECT_NE(Call("GetSerialized", {Variant(path), Variant(kGuid), Variant::RefTo(&out), Variant()}).BoolValue(), 0);
  ASSERT_EQ(out.ArrayValue()->TotalElements(), 8u);
  Variant first;
  out.ArrayValue()->GetAt(0, first);
  // The low byte of 0x04030201 is stored first, hence 1.
  EXPECT_EQ(first.IntValue(), 1);
  // No array: false and nothing written.
  EXPECT_EQ(Call("SaveSerialized", {Variant(path), Variant(kGuid), Variant("text"), Variant()}).BoolValue(), 0);
}

TEST_F(SerializedMembers, APasswordProtectsTheSection) {
  const std::vector<BYTE> bytes{'k', 'e', 'y'};
  EXPECT_NE(Call("SaveSerialized", {Variant(path), Variant(kGuid), Variant(bytes), Variant("open")}).BoolValue(), 0);
  Variant out;
  // A wrong password and no password both give False as the result, while the call still returns
  // S_OK, so a script must test the value and cannot rely on an error.
  EXPECT_EQ(Call("GetSerialized", {Variant(path), Variant(kGuid), Variant::RefTo(&out), Variant("shut")}).BoolValue(), 0);
  EXPECT_EQ(Call("GetSerialized", {Variant(path), Variant(kGuid), Variant::RefTo(&out), Variant()}).BoolValue(), 0);
  EXPECT_NE(Call("GetSerialized", {Variant(path), Variant(kGuid), Variant::RefTo(&out), Variant("open")}).BoolValue(), 0);
  // Stops the test here if no array came back, since the next line dereferences it.
  ASSERT_NE(out.ArrayValue(), nullptr);
  EXPECT_EQ(out.ArrayValue()->TotalElements(), 3u);
  // Nine characters are one too many.
  EXPECT_EQ(Call("SaveSerialized", {Variant(path), Variant(kGuid), Variant(bytes), Variant("123456789")}).BoolValue(), 0);
}

}  // namespace
}  // namespace kesto
