// The texture pool behind the scene records' embedded images.
#include "gl_resources/textures/SceneImagePool.h"

#include <memory>
#include <mutex>

#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

using kesto::CNode;
using kesto::CPrimitive;

namespace {

// The cast is unchecked, so a handle must be the address of a CNode, such as GetNextNode returns.
const CNode* AsNode(IImageScene::Node node) { return static_cast<const CNode*>(node); }

// A null node and a node without a primitive both give null, so callers need only one test.
CPrimitive* ElementOf(IImageScene::Node node) { return node ? AsNode(node)->GetPrimitive() : nullptr; }

// The adapter installed with the application's pool; replaced only under the lock, and taken out of the
// scene side before it is deleted.
std::mutex g_installLock;
std::unique_ptr<CSceneImagePool> g_installed;

}  // namespace

IImageScene::Node CSceneGraphImages::GetNextNode(Node previous) const {
  return m_scene.GetNextNode(AsNode(previous));
}

bool CSceneGraphImages::IsSelected(Node node) const { return m_scene.IsSelected(AsNode(node)); }

bool CSceneGraphImages::IsAncestorSelected(Node node) const { return m_scene.IsAncestorSelected(AsNode(node)); }

// -1 stands for a node that has no element.
int32_t CSceneGraphImages::GetElementType(Node node) const {
  const CPrimitive* element = ElementOf(node);
  return element ? element->GetTypeId() : -1;
}

void CSceneGraphImages::AddElementImageKeys(Node node, std::vector<std::string>& keys) const {
  if (CPrimitive* element = ElementOf(node)) element->CollectFileNames(&keys);
}

bool CSceneGraphImages::HasImageBackground() const {
  const CPrimitive* background = m_scene.GetBackground();
  return background && background->IsImageElement();
}

void CSceneGraphImages::AddBackgroundImageKeys(std::vector<std::string>& keys) const {
  if (CPrimitive* background = m_scene.GetBackground()) background->CollectFileNames(&keys);
}

void CSceneImagePool::SerializeEmbeddedImages(kesto::Archive& ar, kesto::CSceneGraph* scene, bool selectedOnly) {
  // The adapter is built from a dereferenced scene, so a missing scene is passed on as a null
  // pointer instead of being wrapped.
  if (!scene) {
    m_pool.SerializeEmbeddedImages(ar, nullptr, selectedOnly);
    return;
  }
  // Lives on the stack for this one call, so the pool must not keep its address.
  const CSceneGraphImages images(*scene);
  m_pool.SerializeEmbeddedImages(ar, &images, selectedOnly);
}

void InstallTexturePool(CTextureManager* pool) {
  std::lock_guard lock(g_installLock);
  // Detaching comes first because the assignment to g_installed below deletes the old adapter,
  // which the scene side would otherwise still point to. The new one is published last, once the
  // manager has been switched and the adapter is complete. With a null pool the final call passes
  // null again, so the scene side stays detached.
  kesto::SetSceneImagePool(nullptr);
  SetTextureManager(pool);
  g_installed = pool ? std::make_unique<CSceneImagePool>(*pool) : nullptr;
  kesto::SetSceneImagePool(g_installed.get());
}
