// Message files that once crashed, hung or exhausted the readers, and the seeds the fuzzers start from,
// read through the document's open path with the program's own elements: each ends in a clear error that
// leaves nothing half-read, or reads whole and saves again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/TimelineDoc.h"
#include "elements/2DCharPrimitive.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/SceneImagePool.h"
#include "gl_resources/textures/TextureManager.h"
#include "platform/Archive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class Host : public ITimelineDocHost {
public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<CNode*> NodesOf(CSceneGraph& graph) {
  std::vector<CNode*> nodes;
  for (CNode* n = graph.GetNextNode(nullptr); n; n = graph.GetNextNode(n)) nodes.push_back(n);
  return nodes;
}

class ReadCorpusTest : public ::testing::TestWithParam<fs::path> {
protected:
  // The program's engine services: its elements and the texture pool that embedded images go to.
  static void SetUpTestSuite() {
    RegisterImageElements();
    Register2DCharElement();
    RegisterTextWindowElement();
    pool = new CTextureManager();
    InstallTexturePool(pool);
  }
  static void TearDownTestSuite() {
    InstallTexturePool(nullptr);
    delete pool;
    pool = nullptr;
  }
  static inline CTextureManager* pool = nullptr;
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
    dir = fs::temp_directory_path() / ("kesto-corpus-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    doc.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  Host host;
  std::unique_ptr<CTimelineDoc> doc;
  fs::path dir;
};

TEST_P(ReadCorpusTest, EndsInAClearErrorOrAWholeReadThatSavesAgain) {
  CSceneGraph* graph = doc->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  const std::vector<CNode*> before = NodesOf(*graph);

  const bool read = doc->OpenIntoScene(GetParam().string(), nullptr);
  graph = doc->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  if (!read) {
    ASSERT_FALSE(host.messages.empty()) << "a refused file tells the operator why";
    EXPECT_FALSE(host.messages.back().empty());
    EXPECT_EQ(doc->GetCurrentNode(), nullptr) << "no node of the failed read stays current";
    for (CNode* node : NodesOf(*graph))
      EXPECT_NE(std::find(before.begin(), before.end(), node), before.end()) << "half-read node " << node->GetName();
    return;
  }
  // A whole read saves again and reads back.
  const fs::path again = dir / (GetParam().filename().string() + ".kst");
  ASSERT_TRUE(doc->OnSaveDocument(again.string())) << (host.messages.empty() ? "" : host.messages.back());
  EXPECT_TRUE(doc->OpenIntoScene(again.string(), nullptr)) << (host.messages.empty() ? "" : host.messages.back());
}

std::vector<fs::path> Corpus() {
  std::vector<fs::path> files = FilesIn(fs::path(KESTO_DOCUMENT_TESTS) / "corpus");
  for (const fs::path& seed : FilesIn(fs::path(KESTO_FUZZ_SEEDS) / "message")) files.push_back(seed);
  return files;
}

std::string NameOf(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.parent_path().filename().string() + "_" + info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadCorpusTest, ::testing::ValuesIn(Corpus()), NameOf);

// Scene records on their own, as the document record hands them on, into a scene of their own: the
// records the scene fuzz target found and its seeds end in a clear error or a read.
class SceneRecordCorpusTest : public ReadCorpusTest {};

TEST_P(SceneRecordCorpusTest, EndsInAClearErrorOrARead) {
  std::ifstream in(GetParam(), std::ios::binary);
  MemoryStream stream(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  CSceneGraph graph(false, nullptr);
  try {
    Archive ar(stream, Archive::load);
    graph.SerializeSceneRecord(ar, 17);
  } catch (const ArchiveException& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
  for (CNode* node : NodesOf(graph)) EXPECT_TRUE(graph.ContainsNode(node));
}

std::vector<fs::path> SceneCorpus() {
  std::vector<fs::path> files = FilesIn(fs::path(KESTO_DOCUMENT_TESTS) / "scene-corpus");
  for (const fs::path& seed : FilesIn(fs::path(KESTO_FUZZ_SEEDS) / "scene")) files.push_back(seed);
  return files;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SceneRecordCorpusTest, ::testing::ValuesIn(SceneCorpus()), NameOf);

}  // namespace
}  // namespace kesto
