#pragma once
// The texture pool behind the scene records: the embedded-images record of a message or clipboard
// record is written from the pictures of the scene's elements and read into the pool.

#include <string>
#include <vector>

#include "gl_resources/textures/TextureManager.h"
#include "scene/SceneRecord.h"

namespace kesto {
class CSceneGraph;
}

// A scene graph as the pool's image writer sees it: its nodes in priority order, their selection, and
// the pool keys their elements and the background show.
class CSceneGraphImages : public IImageScene {
public:
  explicit CSceneGraphImages(const kesto::CSceneGraph& scene) : m_scene(scene) {}

  Node GetNextNode(Node previous) const override;
  bool IsSelected(Node node) const override;
  bool IsAncestorSelected(Node node) const override;
  int32_t GetElementType(Node node) const override;
  void AddElementImageKeys(Node node, std::vector<std::string>& keys) const override;
  bool HasImageBackground() const override;
  void AddBackgroundImageKeys(std::vector<std::string>& keys) const override;

private:
  const kesto::CSceneGraph& m_scene;
};

// The scene records' image pool over one texture pool (not owned).
class CSceneImagePool : public kesto::ISceneImagePool {
public:
  explicit CSceneImagePool(CTextureManager& pool) : m_pool(pool) {}

  void SerializeEmbeddedImages(kesto::Archive& ar, kesto::CSceneGraph* scene, bool selectedOnly) override;
  void ClearMissingImages() override { m_pool.ClearMissingImages(); }
  // The embedded pictures no element of the message took are dropped.
  void PurgeUnusedImages() override { m_pool.PurgeUnusedTextures(); }

private:
  CTextureManager& m_pool;
};

// Installs the application's texture pool for the elements and, over it, the scene records' image pool;
// null takes both out. Call it where the pool is made and before the pool is deleted.
void InstallTexturePool(CTextureManager* pool);
