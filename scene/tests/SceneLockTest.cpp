/*
 * Checks how scene edits share the render lock with a render pass, and how play changes reach a
 * document's property page. An edit must wait for the lock before it touches the node map, but
 * must delete the removed nodes after letting the lock go. The message test installs a hub,
 * triggers two changes and pumps the queue to see what was posted.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "SceneGraphFakes.h"
#include "platform/MessageHub.h"

namespace kesto::testing {
namespace {

// Records, at its deletion, whether another thread could have taken the scene's render lock.
class LockProbe : public FakeElement {
public:
  explicit LockProbe(CSceneGraph& scene, bool& lockFree) : m_scene(scene), m_lockFree(lockFree) {}
  // The try runs on a second thread, because a thread testing a lock it already holds would not
  // get a meaningful answer. Waiting on get() keeps this object's members valid until that thread
  // is done.
  ~LockProbe() override {
    m_lockFree = std::async(std::launch::async, [this] {
                   if (!m_scene.RenderLock().try_lock()) return false;
                   m_scene.RenderLock().unlock();
                   return true;
                 }).get();
  }

private:
  CSceneGraph& m_scene;
  bool& m_lockFree;
};

TEST(SceneRenderLock, RemovedNodeIsFreedOutsideTheRenderLock) {
  CSceneGraph scene(false, nullptr);
  bool lockFree = false;
  auto* node = new CNode(new LockProbe(scene, lockFree), &scene, true);
  scene.AddNode(node, nullptr, -1, false);
  scene.RemoveNode(node, true, false);
  EXPECT_TRUE(lockFree);

  // Cleared so that the result of the first removal cannot pass for that of DeleteAllNodes.
  lockFree = false;
  scene.AddNode(new CNode(new LockProbe(scene, lockFree), &scene, true), nullptr, -1, false);
  scene.DeleteAllNodes(0x14);
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(scene.GetNodeCount(), 0u);
}

TEST(SceneRenderLock, EditsWaitForARenderPass) {
  CSceneGraph scene(false, nullptr);
  CNode* node = new CNode(new FakeElement(), &scene, true);
  scene.AddNode(node, nullptr, -1, false);
  std::promise<void> locked, release;
  std::thread renderer([&] {
    std::lock_guard lock(scene.RenderLock());
    locked.set_value();
    release.get_future().wait();
  });
  // Without this wait the removal could start before the renderer has the lock, and the timeout
  // below would prove nothing.
  locked.get_future().wait();
  auto removal = std::async(std::launch::async, [&] { return scene.RemoveNode(node, true, false); });
  // The pass still holds the lock: the node must still be in the map.
  EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  release.set_value();
  renderer.join();
  // The node was deleted rather than handed back, so the result is null.
  EXPECT_EQ(removal.get(), nullptr);
  EXPECT_EQ(scene.GetNodeCount(), 0u);
}

class PageDocument : public FakeDocument {
public:
  ReceiverId GetPropertyPage() const override { return page; }
  ReceiverId page = 0;
};

TEST(ScenePlayMessages, PauseAndStateChangesArePostedToThePage) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  PageDocument doc;
  doc.page = hub.AddReceiver("page");
  std::vector<Message> got;
  for (UINT m : {1617u, 1618u})
    hub.SetHandler(doc.page, m, [&](Message& msg) {
      got.push_back({msg.message, msg.wParam, msg.lParam, {}});
      return LRESULT(0);
    });
  FakeSceneChannel channel;
  channel.number = 4;
  auto* scene = new CSceneGraph(false, &doc);
  CSceneElements record(scene, SceneRaster{}, SceneRaster{});
  record.SetFrameBuffer(&channel);
  EXPECT_TRUE(scene->PostPauseChanged());
  record.SetState(0, false);
  record.ApplyPendingState();
  // The handlers fill the list during this call, on the test's own thread, so the list needs no
  // lock.
  hub.PumpMessages();
  ASSERT_EQ(got.size(), 2u);
  // The order is that of the calls, pause first and then state, not that in which the handlers
  // were set. The parameters carry the scene pointer and the channel number, 4 here.
  EXPECT_EQ(got[0].message, 1618u);
  EXPECT_EQ(got[0].wParam, WPARAM(scene));
  EXPECT_EQ(got[0].lParam, 4);
  EXPECT_EQ(got[1].message, 1617u);
  // The hub is a local, so the global pointer to it is cleared before it is destroyed.
  SetMessageHub(nullptr);
}

}  // namespace
}  // namespace kesto::testing
