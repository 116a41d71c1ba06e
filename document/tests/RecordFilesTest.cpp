// Key-frame files, effect files and the default-effects file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "document/TimelineDoc.h"
#include "platform/Archive.h"
#include "platform/Registry.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Keeps messages instead of showing them, so a test can clear the list, run one load and check how
// many were raised.
class FilesDocHost : public ITimelineDocHost {
public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// The canvas as the key-frame load sees it: it is told to drop a text window's open key-frame undo.
class FilesCanvas : public ITimelineView, public ITimelineCanvas {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Canvas; }
  void OnUpdate(ITimelineView*, uint32_t, void*) override {}
  void DiscardPendingWindowKeyframeUndo() override { ++discards; }
  int discards = 0;
};

// Counts reload requests; a successful load of default effects has to ask the record side for
// exactly one.
class FilesRecordHost : public IRecordHost {
public:
  void ReloadCutEffects() override { ++reloads; }
  int reloads = 0;
};

// Gives each test its own folder and a fresh document wired to the two recording hosts. The tests
// share one pattern: build nodes with recognisable X values, write a file, change the scene or the
// bytes, load, then compare X, in-frame or active state.
class RecordFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The current thread is registered as the UI thread before the document is constructed.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    // Process id plus test name keeps test processes that run side by side out of each other's
    // files; the remove_all below clears what an earlier run with the same id may have left.
    dir = fs::temp_directory_path() / ("kesto-recfiles-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    Registry::SetFolder(dir / "config");
    doc = std::make_unique<CTimelineDoc>(&host);
    doc->SetRecordHost(&record);
  }
  void TearDown() override {
    // The document goes first, while the registry folder and the files still exist; the folder
    // setting is then dropped before the directory is deleted.
    doc.reset();
    Registry::SetFolder({});
    fs::remove_all(dir);
  }
  // Adds a node with X keys at frames 0 and 10, holding x and x + 1. The value at frame 0 serves
  // as the node's fingerprint: after a load it tells whose animation the node now carries.
  CNode* Add(const std::string& name, double x, int32_t inFrame) {
    auto* node = new CNode(new CPrimitive(), doc->GetSceneGraph(), true);
    node->SetName(name);
    doc->GetSceneGraph()->AddNode(node, nullptr, -1, true);
    node->SetKey(XPosition, 0, x, -1, true);
    node->SetKey(XPosition, 10, x + 1, -1, true);
    node->SetInFrame(inFrame, false);
    return node;
  }
  static double X(CNode* node, int32_t frame) {
    // The preset -1 is not a value that the tests expect, so a lookup that leaves it untouched
    // fails the comparison.
    double value = -1;
    node->GetAnimation()->GetKeyValue(XPosition, frame, &value, nullptr);
    return value;
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }
  static std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir;
  // Both hosts are declared before the document that holds pointers to them; members are destroyed
  // in reverse order, so they outlive it.
  FilesDocHost host;
  FilesRecordHost record;
  std::unique_ptr<CTimelineDoc> doc;
};

TEST_F(RecordFilesTest, KeyframeFileGoesOntoTheSelectionInNodeIdOrder) {
  std::vector<CNode*> nodes;
  for (int i = 0; i < 7; ++i) nodes.push_back(Add("N" + std::to_string(i), 100.0 * i, 0));
  doc->SelectNodes({nodes[0], nodes[1], nodes[2]}, nullptr);
  // Only the second saved node gets a non-zero in-frame, which shows later that the in-frame
  // travels with its entry and lands on the matching node.
  nodes[1]->SetInFrame(5, false);
  const std::string path = File("three.kyf");
  ASSERT_TRUE(doc->SaveKeyframeFile(path));
  // Saving clears the selection, so the nodes to load onto have to be selected afresh.
  EXPECT_FALSE(doc->IsSelectedObjects());

  // Onto two: the first two entries.
  doc->SelectNodes({nodes[3], nodes[4]}, nullptr);
  ASSERT_TRUE(doc->LoadKeyframeFile(path));
  // Node 3 started with X 300 and takes 0 from the first entry; node 4 started with 400 and takes
  // 100 and in-frame 5 from the second. The third entry has no node to go to and does not make the
  // load fail.
  EXPECT_DOUBLE_EQ(X(nodes[3], 0), 0.0);
  EXPECT_EQ(nodes[4]->GetInFrame(), 5);
  EXPECT_DOUBLE_EQ(X(nodes[4], 0), 100.0);

  // Onto four: the fourth keeps its animation.
  doc->SelectNodes({nodes[3], nodes[4], nodes[5], nodes[6]}, nullptr);
  ASSERT_TRUE(doc->LoadKeyframeFile(path));
  // Three entries meet four nodes: node 5 goes from 500 to the third entry's 200, while node 6
  // still has its own 600.
  EXPECT_DOUBLE_EQ(X(nodes[5], 0), 200.0);
  EXPECT_DOUBLE_EQ(X(nodes[6], 0), 600.0);

  // Another extension is not loaded.
  const std::string other = File("three.bin");
  // The content is an exact copy, so the extension alone decides the refusal.
  fs::copy_file(path, other);
  EXPECT_FALSE(doc->LoadKeyframeFile(other));
}

TEST_F(RecordFilesTest, OlderKeyframeVersionAndTruncatedFiles) {
  CNode* source = Add("S", 7.0, 0);
  CNode* target = Add("T", 50.0, 0);
  // Version 1: the animation record first, the frames after it.
  MemoryStream stream;
  {
    // The block ends the archive's life before the stream's bytes are read, so nothing can still
    // be waiting in the archive.
    Archive ar(stream, Archive::store);
    ar << LONG(1) << LONG(1);
    int32_t window[2] = {-1, -1};
    source->GetAnimation()->Serialize(ar, window, false, true);
    // The first of these two frames is the in-frame, which the target is expected to show as 3
    // after the load.
    ar << LONG(3) << LONG(20);
  }
  const std::string old = File("old.kyf");
  {
    std::ofstream out(old, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.Bytes().data()), std::streamsize(stream.Bytes().size()));
  }
  doc->SelectNodes({target}, nullptr);
  FilesCanvas canvas;
  doc->AddView(&canvas);
  ASSERT_TRUE(doc->LoadKeyframeFile(old));
  EXPECT_DOUBLE_EQ(X(target, 0), 7.0);
  EXPECT_EQ(target->GetInFrame(), 3);
  EXPECT_EQ(canvas.discards, 1) << "the keys under an open key-frame drag were replaced";
  // The canvas lives on this function's stack but the document lives until TearDown, so it must be
  // unregistered here or the document would keep a dangling pointer.
  doc->RemoveView(&canvas);

  // Truncated anywhere inside the entries: nothing changes.
  CNode* a = Add("A", 1.0, 0);
  CNode* b = Add("B", 2.0, 0);
  doc->SelectNodes({a, b}, nullptr);
  const std::string whole = File("whole.kyf");
  ASSERT_TRUE(doc->SaveKeyframeFile(whole));
  std::vector<uint8_t> bytes = Bytes(whole);
  CNode* c = Add("C", 30.0, 0);
  CNode* d = Add("D", 40.0, 0);
  doc->SelectNodes({c, d}, nullptr);
  // With just the last byte missing, the entry for the first node is still complete. That node
  // must keep 30 all the same: the load reads everything before it applies anything.
  for (size_t cut : {bytes.size() - 1, bytes.size() / 2 + 3, size_t(10)}) {
    SCOPED_TRACE(cut);
    const std::string shortFile = File("short.kyf");
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the load. Truncation matters because the name is reused: leftovers of a longer cut would
    // follow the shorter one.
    std::ofstream(shortFile, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(cut));
    EXPECT_FALSE(doc->LoadKeyframeFile(shortFile));
    EXPECT_DOUBLE_EQ(X(c, 0), 30.0);
    EXPECT_DOUBLE_EQ(X(d, 0), 40.0);
  }
}

TEST_F(RecordFilesTest, EffectFileRangesCountsAndVersions) {
  std::vector<CNode*> nodes;
  // The first node starts at frame 2 and the others at 20, on either side of the export range's
  // start at 10.
  for (int i = 0; i < 5; ++i) nodes.push_back(Add("E" + std::to_string(i), 10.0 * i, i == 0 ? 2 : 20));
  const std::string five = File("five.efx");
  doc->SetExportRange(10, 40);
  ASSERT_TRUE(doc->SerializeEffectFile(five, false));
  doc->SetExportRange(-1, -1);
  {
    std::vector<uint8_t> bytes = Bytes(five);
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    // The in-frame is preset to -1 so that the 0 expected below can only come from the file.
    LONG version = 0, count = 0, type = 0, inFrame = -1;
    ar >> version >> count >> type >> inFrame;
    EXPECT_EQ(version, 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(inFrame, 0);  // the range starts after the node's in-frame
  }
  // Applied to a scene of seven: nodes six and seven become inactive.
  CNode* sixth = Add("E5", 0, 0);
  CNode* seventh = Add("E6", 0, 0);
  ASSERT_TRUE(doc->SerializeEffectFile(five, true));
  EXPECT_FALSE(sixth->GetPrimitive()->IsActive());
  EXPECT_FALSE(seventh->GetPrimitive()->IsActive());
  EXPECT_TRUE(nodes[4]->GetPrimitive()->IsActive());
  // In-frames are stored relative to the range start: 20 - 10 = 10. For the first node 2 - 10
  // would be negative, and the file holds 0 instead.
  EXPECT_EQ(nodes[1]->GetInFrame(), 10);

  // A newer version is refused and changes nothing.
  std::vector<uint8_t> bytes = Bytes(five);
  // The version is stored low byte first, so changing this one byte turns 1 into 2 and leaves the
  // rest of a loadable file as it was.
  bytes[0] = 2;
  const std::string newer = File("newer.efx");
  std::ofstream(newer, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  host.messages.clear();
  EXPECT_FALSE(doc->SerializeEffectFile(newer, true));
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(nodes[1]->GetInFrame(), 10);
}

// A text window whose elements are animated carries its element nodes right after it; applying the file
// to the scene brings those nodes back into it with their keys.
TEST_F(RecordFilesTest, EffectFileCarriesTheElementNodesOfATextWindow) {
  CNode* before = Add("Before", 1.0, 0);
  auto* window = new CWindow2D();
  auto* windowNode = new CNode(window, doc->GetSceneGraph(), true);
  windowNode->SetName("Text");
  doc->GetSceneGraph()->AddNode(windowNode, nullptr, -1, true);
  // The text has to be set before the element nodes are built, since its two characters give the
  // two nodes.
  window->Engine().DLObject().SetWideText(u"AB");
  std::vector<CNode*> elements;
  window->BuildElementNodes(1, elements);
  ASSERT_EQ(elements.size(), 2u);
  // Building the nodes only fills the vector; this call puts them into the scene, and the same
  // call with true takes them out again further down.
  doc->GetSceneGraph()->ApplyNodeList(elements, false);
  for (size_t i = 0; i < elements.size(); ++i) elements[i]->SetKey(XPosition, 0, 5.0 + double(i), -1, true);

  const std::string path = File("text.efx");
  ASSERT_TRUE(doc->SerializeEffectFile(path, false));
  {
    std::vector<uint8_t> bytes = Bytes(path);
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    LONG version = 0, count = 0;
    ar >> version >> count;
    EXPECT_EQ(count, 4) << "the two nodes and the window's two element nodes";
  }
  // The element nodes leave the scene; the file brings the window's element nodes back with their keys.
  auto characters = [&] {
    std::vector<CNode*> found;
    CSceneGraph* graph = doc->GetSceneGraph();
    for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
      if (node->GetPrimitive() && node->GetPrimitive()->GetTypeId() == Type2DChar) found.push_back(node);
    return found;
  };
  ASSERT_EQ(characters().size(), 2u);
  // The window's elements stop being animated (its text stays).
  doc->GetSceneGraph()->ApplyNodeList(elements, true);
  window->ReleaseElementNodes();
  window->m_bAnimatedElements = 0;
  ASSERT_TRUE(characters().empty());
  ASSERT_EQ(window->Engine().DLObject().GetWideText(), u"AB");
  // Moves X away from the saved 1.0, so finding 1.0 after the load proves that the plain node's
  // entry was applied too.
  before->SetKey(XPosition, 0, 9.0, -1, true);
  ASSERT_TRUE(doc->SerializeEffectFile(path, true));
  EXPECT_DOUBLE_EQ(X(before, 0), 1.0);
  // The scene is searched again because the load may have made new nodes; they are recognised by
  // their X values of 5 and 6.
  const std::vector<CNode*> back = characters();
  ASSERT_EQ(back.size(), 2u);
  std::vector<double> xs;
  for (CNode* node : back) xs.push_back(X(node, 0));
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<double>{5.0, 6.0}));
}

// Entries of element nodes meet a scene without their window: they are passed over, and the node waiting
// for them goes inactive once the file is used up.
TEST_F(RecordFilesTest, ElementEntriesWithoutTheirWindowArePassedOver) {
  Add("Before", 1.0, 0);
  auto* window = new CWindow2D();
  auto* windowNode = new CNode(window, doc->GetSceneGraph(), true);
  doc->GetSceneGraph()->AddNode(windowNode, nullptr, -1, true);
  window->Engine().DLObject().SetWideText(u"AB");
  std::vector<CNode*> elements;
  window->BuildElementNodes(1, elements);
  doc->GetSceneGraph()->ApplyNodeList(elements, false);
  const std::string path = File("window.efx");
  ASSERT_TRUE(doc->SerializeEffectFile(path, false));

  // A second document, because the fixture's Add works on the first one's scene. Its three plain
  // nodes face a file of four entries: plain node, window and two elements.
  CTimelineDoc other(&host);
  other.SetRecordHost(&record);
  auto add = [&](const std::string& name, double x) {
    auto* node = new CNode(new CPrimitive(), other.GetSceneGraph(), true);
    node->SetName(name);
    other.GetSceneGraph()->AddNode(node, nullptr, -1, true);
    node->SetKey(XPosition, 0, x, -1, true);
    return node;
  };
  CNode* first = add("First", 7.0);
  CNode* plain = add("Plain", 8.0);
  CNode* after = add("After", 9.0);
  host.messages.clear();
  ASSERT_TRUE(other.SerializeEffectFile(path, true));
  EXPECT_TRUE(host.messages.empty());
  // The first entry fits and changes X from 7 to 1. The second node uses up the window's entry,
  // both element entries are skipped without a message, and the third node finds nothing left, so
  // it goes inactive with its X still 9.
  EXPECT_DOUBLE_EQ(X(first, 0), 1.0);
  EXPECT_TRUE(plain->GetPrimitive()->IsActive()) << "the window's entry went onto it";
  EXPECT_FALSE(after->GetPrimitive()->IsActive());
  EXPECT_DOUBLE_EQ(X(after, 0), 9.0);
}

TEST_F(RecordFilesTest, DefaultEffectsRoundTripAndRefuseOtherKeys) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", &key), LONG(ERROR_SUCCESS));
  RegSetString(key, "EFFECT IN", "Wipe");
  RegCloseKey(key);
  const std::string path = File("00000020.kst");
  ASSERT_TRUE(doc->SaveDefaultEffects(path));
  const std::vector<uint8_t> bytes = Bytes(path);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes[0] | (bytes[1] << 8), 1);
  // The header is two 16-bit numbers, low byte first: 18008 = 70 * 256 + 88, so these bytes are 88
  // and 70.
  EXPECT_EQ(bytes[2] | (bytes[3] << 8), 18008);

  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", &key), LONG(ERROR_SUCCESS));
  // Overwrites the saved value, so that reading "Wipe" afterwards can only be the work of the
  // load.
  RegSetString(key, "EFFECT IN", "Fade");
  RegCloseKey(key);
  ASSERT_TRUE(doc->LoadDefaultEffects(path));
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", "EFFECT IN"), "Wipe");
  EXPECT_EQ(record.reloads, 1);

  // A crafted file naming another key, or another value, changes nothing there.
  const std::string crafted = File("crafted.kst");
  {
    std::ofstream out(crafted, std::ios::binary);
    const char header[4] = {1, 0, char(18008 & 0xFF), char(18008 >> 8)};
    out.write(header, 4);
    out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Preference]\n\"PASSWORD\"=\"x\"\n\n"
           "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\CutEffects]\n\"EFFECT OUT\"=\"Push\"\n\"Other\"=\"y\"\n";
  }
  // Foreign entries do not fail the load: they are skipped one by one, and the accepted "EFFECT
  // OUT" beside them is still stored.
  EXPECT_TRUE(doc->LoadDefaultEffects(crafted));
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preference", "PASSWORD"), "");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", "Other"), "");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", "EFFECT OUT"), "Push");

  // Another magic, or a file with its header only, does not load.
  const std::string headerOnly = File("header.kst");
  std::ofstream(headerOnly, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 4);
  EXPECT_FALSE(doc->LoadDefaultEffects(headerOnly));
  std::vector<uint8_t> wrong = bytes;
  // Clearing the low byte turns 18008 into 17920 while the version and the text stay valid, so the
  // refusal rests on this number alone.
  wrong[2] = 0;
  const std::string wrongFile = File("wrong.kst");
  std::ofstream(wrongFile, std::ios::binary).write(reinterpret_cast<const char*>(wrong.data()), std::streamsize(wrong.size()));
  EXPECT_FALSE(doc->LoadDefaultEffects(wrongFile));
}

}  // namespace
}  // namespace kesto
