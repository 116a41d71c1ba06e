// Which image names reach the picture reader, and the reader's policy once installed.
#include <Magick++.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "TexturePoolSupport.h"
#include "gl_resources/textures/ImageFiles.h"

namespace {

using kesto::gl::SafeImagePath;
using kesto::testing::TempFolder;

TEST(ImageFiles, OnlyExistingRegularFilesPass) {
  TempFolder folder;
  const std::string picture = folder.File("pic.png");
  kesto::testing::WritePicture(picture, 4, 4, [](int, int) { return 0xFFFFFFFFu; });
  const std::string layered = folder.File("layers.psd");
  // The content need not be a real Photoshop file: the check looks at the name and at whether the
  // file exists, and does not decode it.
  kesto::testing::WriteBytes(layered, "stand-in");
  std::filesystem::create_directory(folder.File("dir.png"));
  // The file does exist, so its empty result below comes from the colon in the name and not from a
  // missing file.
  kesto::testing::WriteBytes(folder.File("odd:name.png"), "x");

  struct Case {
    std::string name;
    std::string expected;
  };
  // An empty result means refused. ImageMagick gives meaning to prefixes such as label: or png:,
  // to a leading | or @ and to a trailing [..], so such names are refused even around an existing
  // picture. The exception is a numeric layer index on an existing .psd file.
  const Case cases[] = {
      {picture, picture},
      {folder.File("./pic.png"), picture},
      {folder.File("missing.png"), ""},
      {folder.File("dir.png"), ""},
      {"", ""},
      {"label:hello", ""},
      {"xc:red", ""},
      {"png:" + picture, ""},
      {"|cat " + picture, ""},
      {"@" + picture, ""},
      {picture + "[1]", ""},
      {picture + "[64x64]", ""},
      {folder.File("odd:name.png"), ""},
      {layered + "[2]", layered + "[2]"},
      {folder.File("absent.psd") + "[2]", ""},
      {layered + "[x]", ""},
      {layered + "[]", ""},
      {std::string("pic") + char(1) + ".png", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeImagePath(c.name), c.expected) << c.name;
}

TEST(ImageFiles, RelativeNamesBecomeAbsolute) {
  TempFolder folder;
  kesto::testing::WritePicture(folder.File("rel.png"), 2, 2, [](int, int) { return 0xFFFFFFFFu; });
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const std::string path = SafeImagePath("rel.png");
  // The current folder belongs to the whole process, so it is put back before the check and before
  // the temporary folder goes out of scope.
  std::filesystem::current_path(previous);
  EXPECT_EQ(path, folder.File("rel.png"));
}

TEST(ImageFiles, PolicyRefusesPseudoImagesAndAllowsPictureFiles) {
  ASSERT_TRUE(kesto::gl::InstallImagePolicy());
  EXPECT_TRUE(kesto::gl::InstallImagePolicy()) << "a second call keeps it";
  for (const char* name : {"label:hello", "xc:red", "caption:x", "msl:/dev/null", "text:/etc/hostname",
                           "ephemeral:/tmp/x", "mvg:/dev/null", "svg:/dev/null"}) {
    // A fresh image for each name, so nothing carries over from the read before.
    Magick::Image image;
    EXPECT_ANY_THROW(image.read(name)) << name;
  }
  TempFolder folder;
  const std::string picture = folder.File("ok.png");
  kesto::testing::WritePicture(picture, 3, 2, [](int, int) { return 0xFF00FF00u; });
  Magick::Image image;
  // Reading an ordinary file shows that the refusals above come from the policy and not from a
  // reader that fails on everything.
  EXPECT_NO_THROW(image.read(picture));
  EXPECT_EQ(image.columns(), 3u);
}

TEST(ImageFiles, PhotoshopLayerNames) {
  // Only the name is examined, so none of these files has to exist. The extension matches in
  // either case.
  EXPECT_TRUE(kesto::gl::IsPhotoshopLayerName("/a/b.psd[3]"));
  EXPECT_TRUE(kesto::gl::IsPhotoshopLayerName("/a/b.PSD[0]"));
  EXPECT_FALSE(kesto::gl::IsPhotoshopLayerName("/a/b.psd"));
  EXPECT_FALSE(kesto::gl::IsPhotoshopLayerName("/a/b.png[3]"));
}

}  // namespace
