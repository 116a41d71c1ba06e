#pragma once
// A memory channel with the program's services, the scene it shows on its canvas and the frames it plays,
// taken as a board would take them.

#include <algorithm>
#include <cstdint>
#include <cstring>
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
#include "text2d/Window2D.h"

namespace kesto::channel_testing {

// The on-air text style of the frame tests and benchmarks: 48-pixel bold Arial, white with one edge.
inline void StyleOnAirText(CWindow2D& window) {
  LOGFONTA font{};
  font.lfHeight = -48;
  font.lfWeight = 700;
  std::strcpy(font.lfFaceName, "Arial");
  window.Engine().m_DefaultFont = font;
  window.Engine().m_DefaultEff.m_NumEdges = 1;
  window.Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
}

// The columns and rows (top row 0) of a frame's white ink inside a rectangle; empty when there is none.
struct InkBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// `frame` holds GL rows, bottom first, of a raster `width` x `height`; the rectangle is [x0, x1) x [y0, y1).
inline InkBox WhiteInk(const std::vector<uint8_t>& frame, int width, int height, int x0, int y0, int x1, int y1) {
  InkBox box{x1, y1, -1, -1};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &frame[(size_t(height - 1 - y) * width + size_t(x)) * 4];
      if (p[0] < 200 || p[1] < 200 || p[2] < 200) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  return box;
}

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
  // plays once); the last frame taken of those `frames`, however late the wait saw them.
  std::vector<uint8_t> Play(int32_t frames) {
    consumer.Reset(size_t(std::max(frames, 1)));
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
