// A replacing scene's movie elements take over the free-run counters of the replaced scene's movie
// elements of the same name that show the same movie.
#include <gtest/gtest.h>

#include <string>

#include "media/MoviePrimitive.h"
#include "media/MovieScene.h"
#include "media/tests/MovieTestHost.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

class MovieSceneTest : public ::testing::Test {
protected:
  ~MovieSceneTest() override {
    for (CNode* node : m_nodes) CNode::Release(node);
  }
  CMoviePrimitive* Add(CSceneGraph& graph, const std::string& name, const std::string& file, int counter) {
    auto* movie = new CMoviePrimitive();
    movie->Movie->IgnorePauses = true;
    movie->SetMovieFile(file);
    movie->SetMovieFrame(counter);
    auto* node = new CNode(movie, &graph, true);
    node->SetName(name.c_str());
    node->AddRef();
    graph.AddNode(node, nullptr, -1, false);
    m_nodes.push_back(node);
    return movie;
  }

  TestMovieHost movieHost;
  CSceneGraph old{false, nullptr}, next{false, nullptr};

private:
  std::vector<CNode*> m_nodes;
};

TEST_F(MovieSceneTest, OnlyTheSameNameShowingTheSameMovieTakesOverAStartedCounter) {
  Add(old, "clip", "/media/a.avi", 40);
  Add(old, "other", "/media/b.avi", 12);
  Add(old, "idle", "/media/a.avi", -1);
  struct Case {
    const char* name;
    const char* file;
    int expected;  // the new element's counter afterwards (it starts at 0)
  };
  const Case cases[] = {
      {"clip", "/media/a.avi", 40},   // same name, same movie
      {"CLIP", "/media/a.avi", 40},   // node names match without regard to case
      {"clip", "/media/b.avi", 0},    // same name, another movie
      {"other", "/media/a.avi", 0},   // another movie under that name
      {"nobody", "/media/a.avi", 0},  // no node of that name
      {"idle", "/media/a.avi", 0},    // the old counter never started
  };
  std::vector<CMoviePrimitive*> made;
  for (const Case& c : cases) made.push_back(Add(next, c.name, c.file, 0));
  TakeOverMovieCounters(next, old);
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(made[i]->GetMovieCounter(), cases[i].expected) << cases[i].name << " " << cases[i].file;
}

TEST_F(MovieSceneTest, AnotherKindOfElementIsNeverTheSameMovie) {
  CMoviePrimitive* movie = Add(next, "clip", "/media/a.avi", 0);
  CPrimitive plain(false);
  EXPECT_FALSE(movie->IsSameMovie(&plain));
  EXPECT_FALSE(movie->IsSameMovie(nullptr));
  EXPECT_FALSE(movie->IsSameMovie(movie));
  EXPECT_EQ(TakeOverMovieCounters(next, next), 0) << "a scene does not replace itself";
}

}  // namespace
}  // namespace kesto::testing
