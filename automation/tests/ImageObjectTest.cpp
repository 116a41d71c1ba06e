// The image object without a canvas: the options text of Save and Load, the premultiply removal,
// Save and Load round trips with the alpha complement and the temporary file, channel maps, ToRGB's
// padding, FromRGBA's size check, the by-reference forms and their refusal over the automation socket.

#include <gtest/gtest.h>
#include <Magick++.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/CallOrigin.h"
#include "automation/ImageOptions.h"
#include "automation/ImageProxy.h"
#include "platform/Dispatch.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// A solid picture made from pixels (the image policy refuses the library's pseudo-image coders).
Magick::Image Solid(size_t w, size_t h, uint8_t r, uint8_t g, uint8_t b) {
  // The buffer is packed three bytes a pixel with no row padding, as the "RGB" map with CharPixel
  // reads it. The library copies the pixels into its own image, so the vector may go when the
  // function returns.
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {r, g, b});
  return Magick::Image(w, h, "RGB", Magick::CharPixel, rgb.data());
}

// Gives each test a folder of its own, named by process id and test name, so that test programs
// running side by side do not write into each other's files. One test counts the entries of the
// folder, so nothing else may be put there.
class ImageFiles : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("kesto-image-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left a folder under the same name, since process ids come
    // round again. It is removed before the new one is made, so a test starts with no files.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // A 4 x 2 picture of RGBA pixels with alphas 0, 64, 128, 255 in each row.
  static std::vector<uint8_t> Pattern() {
    // Red tells the column and green the row, so a swapped axis or channel shows up in a
    // comparison. Pixel 1 of row 0 is 11, 100, 200, 64, which LoadChannelMaps relies on.
    std::vector<uint8_t> rgba;
    const uint8_t alphas[4] = {0, 64, 128, 255};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        rgba.insert(rgba.end(), {uint8_t(10 + x), uint8_t(100 + y), uint8_t(200), alphas[x]});
      }
    return rgba;
  }

  // Calls a member by name with both the method and the property-get flag, as a script does when
  // it uses the result. Nothing is asserted here: the caller gets the HRESULT and the result
  // value, and the exception's description if it passes a string for it.
  static std::pair<HRESULT, Variant> Call(IDispatch* object, const char* name, std::vector<Variant> args,
                                          std::string* error = nullptr) {
    Variant result;
    ExcepInfo info;
    HRESULT hr = InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result, &info);
    if (error) *error = info.description;
    return {hr, result};
  }

  fs::path folder;
};

TEST(ImageOptions, KeysValuesAndTheirTraps) {
  struct Case {
    const char* options;
    const char* key;
    std::optional<std::string> value;
  };
  // Keys match in any case, blanks may stand around the equals sign, and a value ends at the next
  // blank unless it is quoted. A quote that is never closed, or one in the middle of a value,
  // makes the option count as absent. So does a key without an equals sign, such as "matte".
  const Case cases[] = {
      {"quality=90", "quality", "90"},
      {"QUALITY = 75 flip=1", "quality", "75"},
      {"flip=1 quality=90", "flip", "1"},
      {"format=\"Tga file\"", "format", "Tga file"},
      {"format=\"unclosed", "format", std::nullopt},
      {"format=ab\"c", "format", std::nullopt},
      {"scale=100x50 border=2x2", "scale", "100x50"},
      // "border" is first found inside "borderColor", followed by "C": absent, though a later entry has it.
      {"borderColor=255 border=5x5", "border", std::nullopt},
      {"borderColor=255 border=5x5", "borderColor", "255"},
      {"matte", "matte", std::nullopt},
      {"format=Png", "format", "Png"},
      {"align=  8", "align", "8"},
      {"", "quality", std::nullopt},
  };
  // The comparison is between optionals, so an absent key (nullopt) is told apart from a value
  // that is there.
  for (const Case& c : cases) EXPECT_EQ(FindImageOption(c.options, c.key), c.value) << c.options << " / " << c.key;
  // The number is read from the leading digits and the rest is dropped, so "42px" gives 42. Text
  // that starts with no digit gives 0 and raises no error.
  EXPECT_EQ(ImageOptionInteger("42px"), 42);
  EXPECT_EQ(ImageOptionInteger("x"), 0);
}

TEST(ImageOptions, AppliedToAnImage) {
  struct Case {
    const char* options;
    size_t width, height;
  };
  // The start is 10 x 6. A border is added on both sides: 2x1 gives 10 + 2 * 2 = 14 by 6 + 2 * 1 =
  // 8. Align raises the width to a multiple, 10 to 12 for 4, and leaves the height at 6; 10 is
  // already a multiple of 5.
  const Case cases[] = {
      {"", 10, 6},
      {"scale=20x3", 20, 3},
      {"scaleCenter=30x30", 30, 30},
      {"align=4", 12, 6},
      {"align=5", 10, 6},
      {"border=2x1", 14, 8},
      {"borderColor=255 border=5x5", 10, 6},  // no border: the key is absent
  };
  for (const Case& c : cases) {
    Magick::Image image = Solid(10, 6, 255, 0, 0);
    ApplyImageOptions(image, c.options);
    EXPECT_EQ(image.columns(), c.width) << c.options;
    EXPECT_EQ(image.rows(), c.height) << c.options;
  }
  // One column of two pixels, white above black. After the flip the white one must be in row 1,
  // where its red reads 1.0 on the 0 to 1 scale of ColorRGB.
  const uint8_t column[6] = {255, 255, 255, 0, 0, 0};
  Magick::Image flipped(1, 2, "RGB", Magick::CharPixel, column);
  ApplyImageOptions(flipped, "flip=1");
  EXPECT_EQ(Magick::ColorRGB(flipped.pixelColor(0, 1)).red(), 1.0);
}

TEST(ImageObject, PremultiplyRemoval) {
  struct Case {
    uint8_t in[4], out[4];
  };
  // Each colour byte becomes colour x 255 / alpha, rounded, and alpha itself stays. In the first
  // case 100 x 255 / 128 = 199.2 gives 199 and 50 x 255 / 128 = 99.6 gives 100. Alpha 0 cannot be
  // divided by, so such a pixel is cleared to zeros.
  const Case cases[] = {
      {{100, 50, 0, 128}, {199, 100, 0, 128}},
      {{10, 20, 30, 0}, {0, 0, 0, 0}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{200, 1, 64, 100}, {255, 3, 163, 100}},  // above 255 is held at 255; 1 x 255 / 100 = 2.55 rounds to 3
      {{1, 1, 1, 2}, {128, 128, 128, 2}},       // 127.5 rounds half up
  };
  for (const Case& c : cases) {
    // The function changes the pixel in place, so it works on a copy and the case keeps its input
    // for the failure message.
    uint8_t pixel[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    RemovePremultipliedAlpha(pixel, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel[i], c.out[i]) << int(c.in[0]) << "," << int(c.in[3]) << " byte " << i;
  }
}

TEST_F(ImageFiles, SaveAndLoadComplementAlphaAndReplaceTheFile) {
  const std::vector<uint8_t> rgba = Pattern();
  DispatchPtr image = DispatchPtr::Attach(CImageProxy::ForPixels(rgba, 4, 2, "RGBA"));
  const fs::path png = folder / "out.png";
  // A file already stands under the target name, so Save has to replace it, not just create it.
  // The unnamed stream closes at the end of the statement, before Save runs.
  std::ofstream(png) << "old";
  auto [hr, saved] = Call(image.Get(), "Save", {Variant(png.string()), Variant("")});
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(saved.BoolValue(), VARIANT_TRUE);
  // Nothing is left beside the file: the temporary was renamed over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // Raw pixels are taken as they are; the working image holds them so, and Save complements alpha.
  Magick::Image read(png.string());
  // Four bytes for each of the 4 x 2 pixels. The file is read with the library itself and not with
  // Load, whose own complement would hide the one made by Save.
  std::vector<uint8_t> file(4 * 2 * 4);
  read.write(0, 0, 4, 2, "RGBA", Magick::CharPixel, file.data());
  // The alphas 0, 64, 128, 255 stand in the file as 255, 191, 127, 0, while red is unchanged.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    EXPECT_EQ(file[i], rgba[i]) << i;
    EXPECT_EQ(file[i + 3], 255 - rgba[i + 3]) << i;
  }
  // Loading with a four-channel map complements the fourth byte again.
  DispatchPtr loaded = DispatchPtr::Attach(new CImageProxy());
  auto [hr2, reference] = Call(loaded.Get(), "Load", {Variant(png.string()), Variant(""), Variant("RGBA")});
  ASSERT_EQ(hr2, S_OK);
  EXPECT_TRUE(reference.IsByRef());
  // The cast reaches C++ accessors such as PixelData that are not called by name. It is valid
  // because the test made the object itself and knows its class.
  auto* object = static_cast<CImageProxy*>(loaded.Get());
  ASSERT_EQ(object->PixelData().size(), rgba.size());
  // Load hands out the address of the object's own buffer and not a copy, so the reference is good
  // only as long as the object lives and keeps that buffer.
  EXPECT_EQ(reference.RefStorage(), object->PixelData().data());
  // The two complements cancel out: alpha 64 is saved as 191 and loaded as 64 again. Pixel 3 is
  // fully transparent in the file, and its colours must come back all the same.
  for (size_t i = 0; i < rgba.size(); ++i) EXPECT_EQ(object->PixelData()[i], rgba[i]) << i;
}

TEST_F(ImageFiles, LoadChannelMaps) {
  const fs::path png = folder / "in.png";
  {
    // The file is written straight through the library, so its alphas are the plain 0, 64, 128,
    // 255. A complement seen below can therefore come only from Load.
    std::vector<uint8_t> rgba = Pattern();
    Magick::Image picture(4, 2, "RGBA", Magick::CharPixel, rgba.data());
    picture.write(png.string());
  }
  struct Case {
    Variant map;
    size_t bytesPerPixel;  // 0: nothing kept
    std::string stored;
  };
  // A map that is not text, here the number 7, falls back to "RGBA". A text of five letters or of
  // none is not taken: the call still returns S_OK, but nothing is kept.
  const Case cases[] = {{Variant("RGB"), 3, "RGB"}, {Variant("BGRA"), 4, "BGRA"}, {Variant(7), 4, "RGBA"},
                        {Variant("RGBAR"), 0, ""}, {Variant(""), 0, ""}};
  for (const Case& c : cases) {
    DispatchPtr image = DispatchPtr::Attach(new CImageProxy());
    auto [hr, result] = Call(image.Get(), "Load", {Variant(png.string()), Variant(""), c.map});
    ASSERT_EQ(hr, S_OK) << c.stored;
    auto* object = static_cast<CImageProxy*>(image.Get());
    // A refused map shows in the empty result and the empty pixel buffer, not in the HRESULT, so a
    // caller has to look at the result.
    if (c.bytesPerPixel == 0) {
      EXPECT_TRUE(result.IsEmpty()) << c.map.Str();
      EXPECT_TRUE(object->PixelData().empty()) << c.map.Str();
      continue;
    }
    EXPECT_EQ(object->ChannelMap(), c.stored);
    const std::vector<uint8_t>& pixels = object->PixelData();
    // Pixel 1 of row 0: red 11, green 100, blue 200, alpha 64.
    const uint8_t* p = pixels.data() + c.bytesPerPixel;
    // One of the three checks applies to each kept map. With three channels there is no alpha to
    // change; with four, the fourth byte is 255 - 64 = 191, whatever the order of the colours
    // before it.
    if (c.stored == "RGB") EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{11, 100, 200}));
    if (c.stored == "BGRA") EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{200, 100, 11, 191}));
    if (c.stored == "RGBA") EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{11, 100, 200, 191}));
  }
}

TEST_F(ImageFiles, LoadFailuresRaiseTheLibraryText) {
  DispatchPtr image = DispatchPtr::Attach(new CImageProxy());
  std::string error;
  // Unlike a failed Save, which returns false, a failed Load raises an exception. The text comes
  // from the library, so the test asks only that there is some.
  auto [hr, result] = Call(image.Get(), "Load", {Variant((folder / "missing.png").string()), Variant(""), Variant()}, &error);
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_FALSE(error.empty());
  // Coder prefixes are never handed to the library.
  auto [hr2, result2] = Call(image.Get(), "Load", {Variant("label:hello"), Variant(""), Variant()});
  // To the library "label:" is a request to draw the text as a picture, not a file name.
  EXPECT_EQ(hr2, DISP_E_EXCEPTION);
}

TEST_F(ImageFiles, SaveWithoutASourceFails) {
  DispatchPtr image = DispatchPtr::Attach(new CImageProxy());
  // An object with no pixels or loaded picture has nothing to write. Save answers with S_OK and
  // false, and leaves no file behind.
  auto [hr, saved] = Call(image.Get(), "Save", {Variant((folder / "x.png").string()), Variant("")});
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(saved.BoolValue(), VARIANT_FALSE);
  EXPECT_FALSE(fs::exists(folder / "x.png"));
  auto [hr2, noName] = Call(image.Get(), "Save", {Variant(""), Variant("")});
  EXPECT_EQ(noName.BoolValue(), VARIANT_FALSE);
}

TEST_F(ImageFiles, SaveAppliesOptionsAndFormat) {
  // The target's extension is "dat", so the BMP found in the file can come only from the format
  // option.
  DispatchPtr image = DispatchPtr::Attach(CImageProxy::ForPixels(Pattern(), 4, 2, "RGBA"));
  const fs::path out = folder / "picture.dat";
  auto [hr, saved] = Call(image.Get(), "Save", {Variant(out.string()), Variant("borderColor=255 border=1x1 format=BMP")});
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(saved.BoolValue(), VARIANT_TRUE);
  Magick::Image read;
  // Ping reads the size and format without decoding the pixels, which is enough for these checks.
  read.ping(out.string());
  EXPECT_EQ(read.magick(), "BMP");
  EXPECT_EQ(read.columns(), 4u);  // "border" sits inside "borderColor": no border
}

TEST_F(ImageFiles, SizeReadsTheHeader) {
  const fs::path png = folder / "s.png";
  Solid(7, 3, 0, 0, 255).write(png.string());
  DispatchPtr image = DispatchPtr::Attach(new CImageProxy());
  // The start value 99 is neither of the expected sizes, so a result that was never written would
  // be noticed.
  Variant w(99), h(99);
  ASSERT_EQ(Call(image.Get(), "Size", {Variant(png.string()), Variant::RefTo(&w), Variant::RefTo(&h)}).first, S_OK);
  EXPECT_EQ(w.I4(), 7);
  EXPECT_EQ(h.I4(), 3);
  // A missing file raises nothing: the call returns S_OK and sets both outputs to 0. They still
  // held 7 and 3 here, so the zeros were really written.
  ASSERT_EQ(Call(image.Get(), "Size", {Variant((folder / "none.png").string()), Variant::RefTo(&w), Variant::RefTo(&h)}).first,
            S_OK);
  EXPECT_EQ(w.I4(), 0);
  EXPECT_EQ(h.I4(), 0);
}

TEST_F(ImageFiles, ToRGBPadsToTheWantedSize) {
  Magick::Image source = Solid(3, 2, 255, 255, 255);
  // Writing to a blob gives the library no file name to take a format from, so the format is set
  // on the image first.
  source.magick("PNG");
  Magick::Blob blob;
  source.write(&blob);
  const auto* bytes = static_cast<const uint8_t*>(blob.data());
  Variant encoded(std::vector<BYTE>(bytes, bytes + blob.length()));
  DispatchPtr image = DispatchPtr::Attach(new CImageProxy());
  Variant pixels, w, h;
  // The last three arguments are the wanted width and height and the border colour. The lowest
  // byte of the colour is red, so 0x0000FF comes out as 0, 0, 255 in the BGR result.
  auto [hr, ok] = Call(image.Get(), "ToRGB",
                       {encoded, Variant::RefTo(&pixels), Variant::RefTo(&w), Variant::RefTo(&h), Variant(8), Variant(5),
                        Variant(0x0000FF)});
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(ok.BoolValue(), VARIANT_TRUE);
  ASSERT_EQ(w.I4(), 8);
  ASSERT_EQ(h.I4(), 5);
  const std::vector<BYTE>& bgr = pixels.Bytes();
  ASSERT_EQ(bgr.size(), 8u * 5u * 3u);
  // The corner is border (red, in BGR order), the middle the picture (white).
  EXPECT_EQ(std::vector<uint8_t>(bgr.begin(), bgr.begin() + 3), (std::vector<uint8_t>{0, 0, 255}));
  // The byte offset of row 2, column 4: (2 * 8 + 4) * 3 = 60. A centred 3 x 2 picture starts at
  // column 2 or 3 and row 1 or 2, as the halves 2.5 and 1.5 are rounded, and covers this pixel
  // either way.
  const size_t middle = (2 * 8 + 4) * 3;
  EXPECT_EQ(std::vector<uint8_t>(bgr.begin() + middle, bgr.begin() + middle + 3), (std::vector<uint8_t>{255, 255, 255}));
  // A larger picture is left as it is; a non-array argument fails and leaves the outputs.
  auto [hr2, kept] = Call(image.Get(), "ToRGB",
                          {encoded, Variant::RefTo(&pixels), Variant::RefTo(&w), Variant::RefTo(&h), Variant(2), Variant(2),
                           Variant()});
  // The wanted 2 x 2 is smaller than the 3 x 2 picture. It is neither scaled nor cut, so the width
  // comes back as 3.
  EXPECT_EQ(w.I4(), 3);
  Variant untouched(5);
  auto [hr3, refused] = Call(image.Get(), "ToRGB",
                             {Variant(3), Variant::RefTo(&pixels), Variant::RefTo(&untouched), Variant::RefTo(&h), Variant(),
                              Variant(), Variant()});
  EXPECT_EQ(refused.BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(untouched.I4(), 5);
}

TEST_F(ImageFiles, FromRGBAChecksTheArraySize) {
  DispatchPtr image = DispatchPtr::Attach(new CImageProxy());
  std::string error;
  // With the map left empty a pixel takes four bytes, so 2 x 2 needs 16 and 15 are refused. The
  // exception's text is just the member's name.
  auto [hr, result] = Call(image.Get(), "FromRGBA", {Variant(std::vector<BYTE>(15, 1)), Variant(2), Variant(2), Variant()},
                           &error);
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_EQ(error, "FromRGBA");
  // With "RGB" the same size needs 2 * 2 * 3 = 12 bytes, so the map decides which array length is
  // right.
  auto [hr2, ok] = Call(image.Get(), "FromRGBA", {Variant(std::vector<BYTE>(12, 7)), Variant(2), Variant(2), Variant("RGB")});
  ASSERT_EQ(hr2, S_OK);
  auto* object = static_cast<CImageProxy*>(image.Get());
  EXPECT_EQ(object->PixelData().size(), 12u);
  EXPECT_EQ(object->ChannelMap(), "RGB");
  Variant w, h;
  auto [hr3, dims] = Call(image.Get(), "Dimensions", {Variant::RefTo(&w), Variant::RefTo(&h)});
  EXPECT_EQ(dims.BoolValue(), VARIANT_TRUE);
  EXPECT_EQ(w.I4(), 2);
  EXPECT_EQ(h.I4(), 2);
}

TEST_F(ImageFiles, GetImageDataIndexingAndByReference) {
  // Pixel data of "BGRA" bytes: channel 0 is the third byte (red), 1 the second, 2 the first, 3 the fourth.
  std::vector<uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  DispatchPtr image = DispatchPtr::Attach(CImageProxy::ForPixels(bgra, 3, 2, "BGRA"));
  Variant data, w, h;
  ASSERT_EQ(Call(image.Get(), "GetImageData", {Variant::RefTo(&data), Variant::RefTo(&w), Variant::RefTo(&h)}).first, S_OK);
  ASSERT_EQ(w.I4(), 3);
  ASSERT_EQ(h.I4(), 2);
  const SafeArray* array = data.ArrayValue();
  ASSERT_NE(array, nullptr);
  // The three dimensions are column, row and channel, in that order.
  ASSERT_EQ(array->Dimensions(), 3u);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t col = 0; col < 3; ++col) {
      // The stored bytes run row by row. For column 1, row 1 the offset is (1 * 3 + 1) * 4 = 16,
      // where 17, 18, 19, 20 stand, and the array must give 19, 18, 17, 20.
      const uint8_t* p = bgra.data() + (row * 3 + col) * 4;
      const uint8_t expected[4] = {p[2], p[1], p[0], p[3]};
      for (int32_t c = 0; c < 4; ++c) {
        const int32_t index[3] = {col, row, c};
        Variant element;
        ASSERT_EQ(array->GetElement(index, element), S_OK);
        EXPECT_EQ(element.IntValue(), expected[c]) << col << "," << row << "," << c;
      }
    }
  // Only a 32-bit 1234 asks for the reference; a 16-bit one gives the array.
  Variant shortKey = Variant::Integer(VT_I2, 1234);
  ASSERT_EQ(Call(image.Get(), "GetImageData", {Variant::RefTo(&shortKey), Variant::RefTo(&w), Variant::RefTo(&h)}).first, S_OK);
  EXPECT_TRUE(shortKey.IsArray());
  // The first argument works both ways: it carries the request in and is overwritten with the
  // result.
  Variant key(1234);
  ASSERT_EQ(Call(image.Get(), "GetImageData", {Variant::RefTo(&key), Variant::RefTo(&w), Variant::RefTo(&h)}).first, S_OK);
  EXPECT_EQ(key.Type(), VT_BYREF | VT_I4);
  // The address is that of the object's own pixel buffer, so the caller must keep the object while
  // using it.
  EXPECT_EQ(key.RefStorage(), static_cast<CImageProxy*>(image.Get())->PixelData().data());
}

TEST_F(ImageFiles, AddressFormsAreRefusedOverTheAutomationSocket) {
  DispatchPtr image = DispatchPtr::Attach(CImageProxy::ForPixels(Pattern(), 4, 2, "RGBA"));
  // From here to the end of the test, calls count as coming from an outside client, for which an
  // address in this process has no meaning.
  OutsideAutomationCall outside;
  Variant key(1234), w, h;
  EXPECT_EQ(Call(image.Get(), "GetImageData", {Variant::RefTo(&key), Variant::RefTo(&w), Variant::RefTo(&h)}).first,
            DISP_E_EXCEPTION);
  // The refused call leaves the argument as the plain number it was, so no address reaches the
  // caller.
  EXPECT_EQ(key.Type(), VT_I4);
  uint32_t pixel = 0;
  // A by-reference argument would make FromDIB read from an address that the caller names, so it
  // is refused as well.
  EXPECT_EQ(Call(image.Get(), "FromDIB", {Variant::ByRef(VT_I4, &pixel)}).first, DISP_E_EXCEPTION);
  // The array form stays open to outside clients.
  Variant data;
  EXPECT_EQ(Call(image.Get(), "GetImageData", {Variant::RefTo(&data), Variant::RefTo(&w), Variant::RefTo(&h)}).first, S_OK);
  EXPECT_TRUE(data.IsArray());
}

TEST_F(ImageFiles, EffectBlursOnlyByName) {
  DispatchPtr image = DispatchPtr::Attach(CImageProxy::ForPixels(Pattern(), 4, 2, "RGBA"));
  const fs::path out = folder / "blur.png";
  // An effect name that is not known gives 0 and writes no file. The answer is the member's return
  // value, not an error.
  EXPECT_EQ(Call(image.Get(), "Effect", {Variant("Sharpen"), Variant(out.string()), Variant(1.0), Variant(1.0), Variant(), Variant()})
                .second.I4(),
            0);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(Call(image.Get(), "Effect", {Variant("BLUR"), Variant(out.string()), Variant(1.0), Variant(0.5), Variant(), Variant()})
                .second.I4(),
            1);
  EXPECT_TRUE(fs::exists(out));
}

TEST(ImageObject, ExportPixelAspect) {
  DispatchPtr image = DispatchPtr::Attach(new CImageProxy());
  Variant result;
  // Putting an aspect of exactly 1.0 makes the square-pixel property read true, and 0.9 makes it
  // read false: the two properties show one state.
  ASSERT_EQ(InvokeByName(image.Get(), "PixelAspectForExport", DISPATCH_PROPERTYPUT, {Variant(1.0)}, nullptr), S_OK);
  ASSERT_EQ(InvokeByName(image.Get(), "UseSquarePixelsForExport", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.BoolValue(), VARIANT_TRUE);
  ASSERT_EQ(InvokeByName(image.Get(), "PixelAspectForExport", DISPATCH_PROPERTYPUT, {Variant(0.9)}, nullptr), S_OK);
  ASSERT_EQ(InvokeByName(image.Get(), "UseSquarePixelsForExport", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.BoolValue(), VARIANT_FALSE);
  // Setting the square flag to false drops the 0.9 put before, so the aspect read next is 1.0 and
  // not 0.9.
  ASSERT_EQ(InvokeByName(image.Get(), "UseSquarePixelsForExport", DISPATCH_PROPERTYPUT, {Variant::Bool(false)}, nullptr), S_OK);
  ASSERT_EQ(InvokeByName(image.Get(), "PixelAspectForExport", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.R8(), 1.0);  // not set, no canvas: 1.0
}

}  // namespace
}  // namespace kesto
