#pragma once
// A memory channel with the program's services, the scene it shows on its canvas and the frames it plays,
// taken as a board would take them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/EngineServices.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBufferMemory.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "playout/tests/FrameConsumer.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::channel_testing {

class MemoryChannelFrames {
public:
  ~MemoryChannelFrames() { Close(); }

  // Makes the channel (a memory channel unless one is given) in the video format (scan and standard)
  // and starts taking its frames.
  bool Open(int32_t format, std::unique_ptr<CFrameBufferMemory> made = nullptr) {
    manager.canvas = &view;
    manager.current = 1;
    channel = made ? std::move(made) : std::make_unique<CFrameBufferMemory>(&manager, 4);
    channel->AttachView(&view);
    if (!channel->SetVideoFormat(format) || !channel->InitBoard(0, nullptr, false)) return false;
    consumer.Start(channel.get(), true);
    return true;
  }
  void Close() {
    consumer.Stop();
    channel.reset();
  }

  // A scene "main" of the raster, linked to the channel and shown on its canvas.
  CSceneGraph* NewScene(const SceneRaster& raster) {
    auto* graph = new CSceneGraph(false, nullptr);
    graph->SetName("main");
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("main");
    graph->SetRecord(record);
    graph->SetChannel(channel->GetNodeChannel());
    record->SetFrameBuffer(channel->GetNodeChannel());
    channel->PutSceneOnCanvas(record, "", false);
    return graph;
  }

  // Plays the canvas scene until `frames` frames came out, or until it ended by itself (a still scene
  // plays once); the last frame taken.
  std::vector<uint8_t> Play(int32_t frames) {
    consumer.Reset();
    const int32_t before = channel->GetRenderedCount();
    channel->StartPlayback(false);
    CSceneManager* output = channel->GetOutputSceneManager();
    kesto::testing::WaitUntil([&] {
      const int32_t rendered = channel->GetRenderedCount() - before;
      const int32_t taken = int32_t(consumer.Count());
      if (taken >= frames) return true;
      return rendered > 0 && !output->IsPlaying() && taken >= rendered;
    });
    return consumer.Last();
  }

  EngineServices services;
  FakeManager manager;
  FakeCanvasView view{64, 64};
  std::unique_ptr<CFrameBufferMemory> channel;
  kesto::testing::FrameConsumer consumer;
};

}  // namespace kesto::channel_testing
