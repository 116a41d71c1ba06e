// Message files as another program writes them: the document record, the scene record with its
// embedded pictures, one node with its 2D image element and its animation, all laid out here field by
// field from the record tables (not by the program's own writer). Such a file must read, go to air on
// channel 1 and show its picture where the tables put it; and what the program saves must parse with
// the same field list.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/TestSupport.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/QtMessageHub.h"
#include "app/ui/QtShell.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/CustomPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "platform/Prompt.h"
#include "platform/Wgl.h"
#include "playout/FrameBuffer.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/MessagePropertyFile.h"

namespace kesto {
namespace {

constexpr int32_t kMessageNumber = 2468;
constexpr int kFrameWaitMs = 30000;
constexpr int32_t kSide = 64;             // the picture: 64 x 64, four quadrants
constexpr double kDefaultDepth = -2.0;    // where a new element stands
constexpr int32_t kXPosition = 0, kYPosition = 1, kZPosition = 2;  // animation parameter ids
constexpr int32_t kXScale = 6, kYScale = 7, kZScale = 8;
constexpr int32_t kTexXScale = 38;  // four texture x scales, then four y scales
constexpr int32_t kImageTypeId = 4;
constexpr int32_t kTexRgba = 1;
const char* const kPicturePath = "C:\\Pictures\\quadrants.png";

// Quadrant colours as 0xAABBGGRR, as seen: top left red, top right green, bottom left blue, bottom right
// white.
constexpr uint32_t kQuadrant[2][2] = {{0xFF0000FFu, 0xFF00FF00u}, {0xFFFF0000u, 0xFFFFFFFFu}};

// ---- little-endian bytes, MFC strings ----

class Writer {
public:
  Writer& I32(int32_t v) { return Raw(&v, 4); }
  Writer& I16(int16_t v) { return Raw(&v, 2); }
  Writer& U8(uint8_t v) { return Raw(&v, 1); }
  Writer& F32(float v) { return Raw(&v, 4); }
  Writer& F64(double v) { return Raw(&v, 8); }
  Writer& Text(const std::string& s) {
    if (s.size() < 255) {
      U8(uint8_t(s.size()));
    } else {
      U8(0xFF);
      I16(int16_t(s.size()));
    }
    return Raw(s.data(), s.size());
  }
  Writer& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

class Reader {
public:
  explicit Reader(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  int32_t I32() { return Get<int32_t>(); }
  int16_t I16() { return Get<int16_t>(); }
  uint8_t U8() { return Get<uint8_t>(); }
  float F32() { return Get<float>(); }
  double F64() { return Get<double>(); }
  std::string Text() {
    size_t n = U8();
    if (n == 0xFF) n = uint16_t(I16());
    Need(n);
    std::string s(reinterpret_cast<const char*>(&bytes[pos]), n);
    pos += n;
    return s;
  }
  std::vector<uint8_t> Raw(size_t n) {
    Need(n);
    std::vector<uint8_t> out(bytes.begin() + long(pos), bytes.begin() + long(pos + n));
    pos += n;
    return out;
  }
  size_t Left() const { return bytes.size() - pos; }

private:
  template <typename T>
  T Get() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, &bytes[pos], sizeof(T));
    pos += sizeof(T);
    return v;
  }
  void Need(size_t n) const {
    if (bytes.size() - pos < n) throw std::runtime_error("the record ends early");
  }
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

// ---- the fields of a message with one 2D image ----

struct Picture {
  std::string key;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGBA rows; without the flipped flag (2) the bottom row comes first
  int32_t flags = 0;
  int32_t info[6] = {};  // width, height, image width, image height, texture width, texture height
};

struct KeyTrack {
  int32_t parameter = 0;
  int32_t frame = 0;
  double value = 0.0;
};

struct StoredMessage {
  // Document record.
  int32_t version = 17;
  std::string elementGuid;  // of the element's property container
  int32_t width = 720, height = 486;
  double aspect = 0.9;
  float rate = 29.97f;
  int32_t currentNode = -1;
  int32_t customVersion = 1;
  int32_t customCount = 0;
  std::string versionText = "Version 3.2 (Build 1234)";
  int32_t preload = -1;
  // Scene record.
  int32_t sceneVersion = 11;
  int32_t nextId = 2;
  int32_t imagesVersion = 2;
  std::vector<Picture> pictures;
  // The node and its element.
  std::string nodeName = "Quadrants";
  int32_t nodeId = 1;
  int32_t typeId = kImageTypeId;
  uint32_t elementFlags = 0x8;  // active
  std::string imagePath = kPicturePath;
  int32_t imageWidth = kSide, imageHeight = kSide;
  double pixelAspect = 0.9;
  // Its animation.
  int32_t duration = 300;
  std::vector<KeyTrack> tracks;
  std::string transition = "Default";
};

Picture QuadrantPicture() {
  Picture p;
  p.key = kPicturePath;
  p.width = p.height = kSide;
  p.pixels.resize(size_t(kSide) * kSide * 4);
  for (int32_t row = 0; row < kSide; ++row) {
    const int32_t fromTop = kSide - 1 - row;
    for (int32_t x = 0; x < kSide; ++x)
      std::memcpy(&p.pixels[(size_t(row) * kSide + x) * 4], &kQuadrant[fromTop * 2 / kSide][x * 2 / kSide], 4);
  }
  p.flags = kTexRgba;
  p.info[0] = p.info[1] = p.info[2] = p.info[3] = p.info[4] = p.info[5] = kSide;
  return p;
}

// The keys a new element gets: at the centre, at the default depth, at full scale, its texture unscaled.
StoredMessage QuadrantMessage() {
  StoredMessage m;
  m.pictures.push_back(QuadrantPicture());
  m.tracks = {{kXPosition, 0, 0.0}, {kYPosition, 0, 0.0}, {kZPosition, 0, kDefaultDepth}};
  for (int32_t scale : {kXScale, kYScale, kZScale}) m.tracks.push_back({scale, 0, 1.0});
  for (int32_t scale = kTexXScale; scale < kTexXScale + 8; ++scale) m.tracks.push_back({scale, 0, 1.0});
  return m;
}

void WriteElement(Writer& w, const StoredMessage& m) {
  // Element record, version 21.
  w.I32(21).I32(int32_t(m.elementFlags)).Text("");                 // version, packed flags, no container
  w.U8(0).I32(0).I32(0).I32(0).I32(0);                             // mask bits, option, reserved size, path, flag
  w.I32(0);                                                        // object effects
  w.I32(0x1B02).I32(0).I32(1).I32(0).I32(0).I32(0).I32(0);         // fill, no culling, multisample, states off
  w.I32(0).I32(0).I32(0);                                          // three stored switches
  w.I32(0).I32(0).I32(1);                                          // sphere map, eye linear, repeat
  w.I32(0x2901).I32(0);                                            // wrap, coordinate mode
  // 2D image record, version 22.
  w.I32(22).I32(4).I32(m.imageWidth).I32(m.imageHeight);          // version, bytes a pixel, size
  w.I32(1).F64(1.0).F64(1.0).I32(-1).I32(1);                       // RGBA, extents, draw mode, embedded
  w.Text(m.imagePath).F64(1.0).F64(1.0);                           // path, scale
  w.Text("quadrants").I32(m.imageWidth).I32(m.imageHeight);       // image name, source size
  w.Text("").Text("").Text("").I32(0).I32(0);                      // database link
  w.F64(m.pixelAspect).I32(-1);                                    // "Pixel Aspect", no image effect
  w.I32(1).I32(0).I32(0).I32(0);                                   // an empty alpha border frame
  w.I32(0).I32(0).F32(1.0f).F32(1.0f).F32(1.0f);                   // alpha border, switches, colour
}

std::vector<uint8_t> Build(const StoredMessage& m) {
  Writer w;
  w.I32(m.version).I32(m.duration - 1).I32(m.width).I32(m.height).F64(m.aspect).F32(m.rate).I32(m.currentNode);
  for (int i = 0; i < 7; ++i) w.I16(0);  // object counters
  w.I32(0);                              // no background block
  w.I32(m.customVersion).I32(m.customCount);
  // Scene record.
  w.I32(m.sceneVersion).U8(1).I32(m.nextId).I32(0).U8(0);  // whole scene, id counter, no background
  w.I32(m.imagesVersion).I32(int32_t(m.pictures.size()));
  for (const Picture& p : m.pictures) {
    w.Text(p.key).I32(p.width).I32(p.height).Raw(p.pixels.data(), p.pixels.size()).I32(p.flags);
    w.I32(p.info[0]).I32(p.info[1]);
    if (m.imagesVersion != 1)
      for (int i = 2; i < 6; ++i) w.I32(p.info[i]);
  }
  w.I32(1);                                                              // one node
  w.I32(3).I32(0).Text(m.nodeName).I32(m.nodeId).I32(0).I32(0).I32(0).Text("");  // node record
  w.I32(m.typeId);
  WriteElement(w, m);
  w.I32(4).I32(m.duration).I32(int32_t(m.tracks.size()));  // animation record
  for (const KeyTrack& t : m.tracks) {
    w.I32(t.parameter).I32(3).I32(1);                        // track version 3, one key
    w.I32(t.frame).F64(t.value).I32(0).F64(0).F64(0).F64(0).F64(0).I32(0).I32(0);
  }
  w.I32(0).Text(m.transition).Text("").I32(0).I32(0).I32(0).I32(0);  // in-frame, names, hold, loop, last, path
  w.I32(0);                                                              // no alpha test kept
  // Trailer.
  w.Text(m.versionText).I32(m.preload);
  for (int i = 0; i < 10; ++i) w.I32(0);
  return w.bytes;
}

// Reads what Build writes, and the same fields of a message the program saved.
StoredMessage Parse(const std::vector<uint8_t>& bytes) {
  Reader r(bytes);
  StoredMessage m;
  m.version = r.I32();
  r.I32();
  m.width = r.I32();
  m.height = r.I32();
  m.aspect = r.F64();
  m.rate = r.F32();
  m.currentNode = r.I32();
  for (int i = 0; i < 7; ++i) r.I16();
  if (r.I32() != 0) throw std::runtime_error("a background block");
  m.customVersion = r.I32();
  m.customCount = r.I32();
  if (m.customCount != 0) throw std::runtime_error("custom objects");
  m.sceneVersion = r.I32();
  if (r.U8() != 1) throw std::runtime_error("not a whole scene");
  m.nextId = r.I32();
  if (r.I32() != 0) throw std::runtime_error("a scene background");
  r.U8();
  m.imagesVersion = r.I32();
  const int32_t pictures = r.I32();
  for (int32_t i = 0; i < pictures; ++i) {
    Picture p;
    p.key = r.Text();
    p.width = r.I32();
    p.height = r.I32();
    p.pixels = r.Raw(size_t(p.width) * size_t(p.height) * 4);
    p.flags = r.I32();
    for (int32_t& v : p.info) v = r.I32();
    m.pictures.push_back(std::move(p));
  }
  if (r.I32() != 1) throw std::runtime_error("not one node");
  if (r.I32() != 3) throw std::runtime_error("node record version");
  r.I32();
  m.nodeName = r.Text();
  m.nodeId = r.I32();
  for (int32_t children = r.I32(); children > 0; --children) r.I32();
  r.I32();
  r.I32();
  r.Text();
  m.typeId = r.I32();
  if (r.I32() != 21) throw std::runtime_error("element record version");
  m.elementFlags = uint32_t(r.I32());
  // The element's property container is named by its GUID; the containers follow in the file's
  // property section.
  m.elementGuid = r.Text();
  if (!m.elementGuid.empty() && (m.elementGuid.size() != 38 || m.elementGuid.front() != '{'))
    throw std::runtime_error("an element property container that is not a GUID");
  r.U8();
  r.I32();
  r.Raw(size_t(r.I32()));
  r.I32();
  r.I32();
  if (r.I32() != 0) throw std::runtime_error("object effects");
  for (int i = 0; i < 7 + 3 + 3 + 2; ++i) r.I32();
  if (r.I32() != 22) throw std::runtime_error("image record version");
  if (r.I32() != 4) throw std::runtime_error("bytes a pixel");
  m.imageWidth = r.I32();
  m.imageHeight = r.I32();
  r.I32();
  r.F64();
  r.F64();
  r.I32();
  const bool embedded = (r.I32() & 1) != 0;
  m.imagePath = r.Text();
  r.F64();
  r.F64();
  r.Text();
  r.I32();
  r.I32();
  r.Text();
  r.Text();
  r.Text();
  r.I32();
  r.I32();
  m.pixelAspect = r.F64();
  if (r.I32() != -1) throw std::runtime_error("an image effect");
  if (embedded) {
    r.I32();
    r.I32();
    r.I32();
    r.Raw(size_t(r.I32()) * 4);
  }
  r.I32();
  r.I32();
  r.F32();
  r.F32();
  r.F32();
  bool more = true;
  while (more) {
    if (r.I32() != 4) throw std::runtime_error("animation record version");
    m.duration = r.I32();
    for (int32_t tracks = r.I32(); tracks > 0; --tracks) {
      KeyTrack t;
      t.parameter = r.I32();
      r.I32();
      const int32_t keys = r.I32();
      for (int32_t k = 0; k < keys; ++k) {
        t.frame = r.I32();
        t.value = r.F64();
        r.Raw(4 + 32 + 8);
      }
      if (keys > 0) m.tracks.push_back(t);
    }
    r.I32();
    m.transition = r.Text();
    r.Text();
    r.I32();
    r.I32();
    more = r.I32() != 0;
    if (r.I32() != 0) throw std::runtime_error("a motion path");
  }
  r.I32();
  m.versionText = r.Text();
  m.preload = r.I32();
  for (int i = 0; i < 10; ++i) r.I32();
  if (r.Left() != 0) throw std::runtime_error("bytes after the trailer");
  return m;
}

// ---- the program ----

class MessageFileLayoutTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-layout");
  }

  void WriteMessage(const std::vector<uint8_t>& bytes) {
    std::ofstream out(MessagePath(kMessageNumber), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(MessageFileLayoutTest, AMessageOfAnotherProgramReadsAndShowsItsPictureOnAir) {
  WriteMessage(Build(QuadrantMessage()));
  ASSERT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kMessageNumber), 0), 1)
      << (m_prompt.Asked().empty() ? std::string() : m_prompt.Asked().front().text);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->GetNodeCount(), 1u);
  EXPECT_EQ(Document().GetCustomObjects().GetSize(), 0u);

  const int64_t before = m_session->Output()->FrameCount();
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  ASSERT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the transfer";
  const OutputFrame frame = m_session->Output()->LatestFrame();
  ASSERT_EQ(frame.width, 720);
  ASSERT_EQ(frame.height, 486);

  // At the default depth, one picture pixel of aspect 0.9 covers one pixel of the 0.9 raster: the
  // 64 x 64 picture fills [328, 392) x [211, 275) around the frame's centre.
  const int32_t left = 360 - kSide / 2, top = 243 - kSide / 2;
  for (int qy = 0; qy < 2; ++qy)
    for (int qx = 0; qx < 2; ++qx)
      for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{16, 16}, std::pair{30, 30}, std::pair{1, 30}}) {
        const int32_t x = left + qx * 32 + (qx ? 31 - dx : dx), y = top + qy * 32 + (qy ? 31 - dy : dy);
        EXPECT_EQ(frame.PixelFromTop(x, y) & 0xFFFFFF, kQuadrant[qy][qx] & 0xFFFFFF)
            << "quadrant " << qx << "," << qy << " at " << x << "," << y;
      }
  // Nothing of it outside the rectangle.
  for (const auto& [x, y] : {std::pair{left - 2, 243}, std::pair{left + kSide + 1, 243}, std::pair{360, top - 2},
                            std::pair{360, top + kSide + 1}})
    EXPECT_EQ(frame.PixelFromTop(x, y) & 0xFFFFFF, 0u) << x << "," << y;
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

TEST_F(MessageFileLayoutTest, WhatTheProgramSavesParsesFieldByField) {
  WriteMessage(Build(QuadrantMessage()));
  ASSERT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kMessageNumber), 0), 1);
  const std::string saved = (m_folder.Path() / "saved.kst").string();
  ASSERT_TRUE(Document().OnSaveDocument(saved));
  // The scene's property containers follow the document record in a section of their own.
  std::vector<uint8_t> bytes = ReadFile(saved);
  const auto section = MessageSections::Find(saved, kPropertySectionGuid);
  ASSERT_TRUE(section.has_value());
  ASSERT_GE(bytes.size(), 52 + section->size());
  bytes.resize(bytes.size() - 52 - section->size());

  StoredMessage m;
  try {
    m = Parse(bytes);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(m.version, 17);
  EXPECT_EQ(m.width, 720);
  EXPECT_EQ(m.height, 486);
  EXPECT_DOUBLE_EQ(m.aspect, 0.9);
  EXPECT_EQ(m.customVersion, 1);
  EXPECT_EQ(m.customCount, 0);
  EXPECT_EQ(m.imagesVersion, 2);
  ASSERT_EQ(m.pictures.size(), 1u);
  EXPECT_EQ(m.pictures[0].key, kPicturePath);
  EXPECT_EQ(m.pictures[0].width, kSide);
  EXPECT_EQ(m.pictures[0].pixels, QuadrantPicture().pixels);
  EXPECT_EQ(m.nodeName, "Quadrants");
  EXPECT_FALSE(m.elementGuid.empty());  // its picture path and pixel aspect are kept as properties
  EXPECT_EQ(m.typeId, kImageTypeId);
  EXPECT_EQ(m.imagePath, kPicturePath);
  EXPECT_DOUBLE_EQ(m.pixelAspect, 0.9);
  ASSERT_EQ(m.tracks.size(), QuadrantMessage().tracks.size());
  for (size_t i = 0; i < m.tracks.size(); ++i) {
    EXPECT_EQ(m.tracks[i].parameter, QuadrantMessage().tracks[i].parameter);
    EXPECT_DOUBLE_EQ(m.tracks[i].value, QuadrantMessage().tracks[i].value) << m.tracks[i].parameter;
  }
  // The program's version block texts, in the form a reader of the creator version scans.
  std::string fileVersion, comments;
  m_app->GetVersionStrings(fileVersion, comments);
  EXPECT_EQ(fileVersion, "Version 0.1");
  EXPECT_EQ(comments, "Build 692");
  EXPECT_EQ(m.versionText, "Version 0.1 (Build 692)");
}

// The custom-object array between the background block and the scene record, with 0, 1 and 2
// elements, in the current layout (version 15 on).
TEST_F(MessageFileLayoutTest, CustomObjectArraysReadByVersion) {
  auto customElement = [](Writer& w, const std::string& type) {
    w.I32(2).Text(type);
    w.I32(21).I32(0x8).Text("").U8(0).I32(0).I32(0).I32(0).I32(0).I32(0);
    w.I32(0x1B02).I32(0).I32(1).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(1);
    w.I32(0x2901).I32(0);
  };
  struct Case {
    int32_t documentVersion;
    std::vector<std::string> types;  // of the custom elements
    size_t elements;
  };
  const Case cases[] = {{17, {}, 0}, {17, {"Ticker"}, 1}, {17, {"Ticker", "ITVHotSpot"}, 2}, {15, {"A"}, 1}};
  for (const Case& c : cases) {
    StoredMessage m = QuadrantMessage();
    std::vector<uint8_t> bytes = Build(m);
    // Replace the empty array (version 1, count 0) after the 46-byte header and the background word.
    constexpr size_t kArrayAt = 4 + 4 + 4 + 4 + 8 + 4 + 4 + 14 + 4;
    Writer array;
    array.I32(1).I32(int32_t(c.types.size()));
    for (const std::string& type : c.types) customElement(array, type);
    bytes.erase(bytes.begin() + kArrayAt, bytes.begin() + kArrayAt + 8);
    bytes.insert(bytes.begin() + kArrayAt, array.bytes.begin(), array.bytes.end());
    std::memcpy(bytes.data(), &c.documentVersion, 4);
    if (c.documentVersion < 16) bytes.resize(bytes.size() - (1 + 24 + 4 + 40));  // no trailer
    WriteMessage(bytes);
    ASSERT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kMessageNumber), 0), 1)
        << c.documentVersion << (m_prompt.Asked().empty() ? std::string() : " " + m_prompt.Asked().back().text);
    EXPECT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 1u) << c.documentVersion;
    CCustomPrimitiveArray& objects = Document().GetCustomObjects();
    ASSERT_EQ(objects.GetSize(), c.elements) << c.documentVersion;
    for (size_t i = 0; i < c.elements; ++i) {
      EXPECT_EQ(objects.GetAt(i)->GetObjectTypeName(), c.types[i]);
      EXPECT_EQ(objects.GetAt(i)->GetTypeId(), 25);
    }
    if (c.elements == 2) {
      EXPECT_EQ(objects.GetAt(1)->GetListId(), objects.GetAt(0)->GetListId() + 1);
    }
  }
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

}  // namespace
}  // namespace kesto
