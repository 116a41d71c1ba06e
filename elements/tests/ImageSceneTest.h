#pragma once
// A scene of 2D image elements drawn through the host device into a headless context: the texture pool,
// the image host and a fake channel installed, an orthographic view of -1..1 and a black background.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/tests/ImageTestSupport.h"
#include "gl_resources/tests/TexturePoolSupport.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {

class ImageSceneTest : public TexturePoolTest {
protected:
  void SetUp() override {
    TexturePoolTest::SetUp();
    if (HasFatalFailure()) return;
    SetTextureManager(pool.get());
    SetImageElementHost(&imageHost);
    scene.SetChannel(&channel);
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    host->Ortho(-1, 1, -1, 1, -10, 10);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    host->ClearColor(0, 0, 0, 1);
    host->ClearStencil(0);
    host->Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  void TearDown() override {
    for (CNode* n : nodes) CNode::Release(n);
    nodes.clear();
    SetImageElementHost(nullptr);
    SetTextureManager(nullptr);
    TexturePoolTest::TearDown();
  }
  // An image element of the server's pixels on its own node of the scene, at the origin.
  C2DObjectPrimitive* AddImage(const std::vector<uint32_t>& pixels, int w, int h) {
    auto* image = new C2DObjectPrimitive();
    image->SetImageFromServerPixels(pixels.data(), w, h);
    auto* node = new CNode(image, &scene, true);
    node->AddRef();
    node->SetName("image" + std::to_string(nodes.size()));
    scene.AddNode(node, nullptr, -1, false);
    image->ResetTransformKeys();
    nodes.push_back(node);
    return image;
  }

  SceneServicesGuard services;
  TestImageHost imageHost;
  FakeSceneChannel channel;
  CSceneGraph scene{false, nullptr};
  std::vector<CNode*> nodes;
};

}  // namespace kesto::testing
