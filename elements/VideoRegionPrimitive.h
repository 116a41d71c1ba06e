#pragma once
// The video region element (type 15): live video inside a scene. On the Quon board it draws a unit
// square textured with the board context's live-video texture; on every other device (the canvas) a
// colour-bar picture in the same square. Every frame it hands the live-video key and shaping switches
// to the hardware feeding the video. Its record carries the process-wide live-video settings.

#include <cstdint>
#include <memory>

#include "scene/Primitive.h"

class CGL;
class CVideoTexture;

namespace kesto {

// What the element asks of the canvas view and the main frame, which are built above it. The program
// installs a host; without one there is no board context and the switches go nowhere.
class IVideoRegionHost {
public:
  enum Context { BoardContext = 0, CanvasContext = 1 };
  virtual ~IVideoRegionHost() = default;
  virtual bool HasContext(Context /*which*/) const { return false; }
  virtual bool IsContextCurrent(Context /*which*/) const { return false; }
  // Makes the context current on this thread, or releases it; false when there is none.
  virtual bool MakeContextCurrent(Context /*which*/, bool /*current*/) { return false; }
  // The raster of the canvas view's board context; false without one.
  virtual bool GetBoardRaster(SceneRaster& /*out*/) const { return false; }
  // Source 1: the SD mixer library's key and shape switches.
  virtual void SetMixerSwitches(bool /*key*/, bool /*shape*/) {}
  // Other sources: the board's video input flag and video shaper.
  virtual void SetBoardVideoSwitches(bool /*key*/, bool /*shape*/) {}
  // Whether the element's channel's scene uses its alternative blend mode; true without a channel.
  virtual bool UsesAlternativeBlend(const CPrimitive* /*element*/) const { return true; }
};

void SetVideoRegionHost(IVideoRegionHost* host);  // not owned; nullptr restores the defaults
IVideoRegionHost& VideoRegionHost();

class CVideoRegionPrimitive : public CPrimitive {
public:
  static constexpr int32_t kRecordVersion = 2;

  // The texture area the board picture uses: s and t the used part of the texture (1 when the texture
  // is not larger than the raster), ds and dt the 2 % margins cut off at each edge.
  struct TextureExtent {
    float s = 1, t = 1, ds = 0.02f, dt = 0.02f;
  };
  static TextureExtent ComputeTextureExtent(int32_t rasterWidth, int32_t rasterHeight, int32_t textureWidth,
                                            int32_t textureHeight);
  // The two video-resolution presets (NTSC and PAL) on which live video has a texture.
  static bool IsLiveVideoRaster(const SceneRaster& raster);
  // Left edge of bar i (0..8); bar i spans BarEdge(i) to BarEdge(i + 1).
  static float BarEdge(int32_t i) { return 0.05f + 0.1125f * float(i) - 0.5f; }

  CVideoRegionPrimitive();
  ~CVideoRegionPrimitive() override;

  // ---- CPrimitive ----
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  void SetFrameValues(const FrameValues* values) override;
  void Serialize(Archive& ar) override;
  int32_t GetPartCount() const override;
  bool HasVideoTexture() override { return true; }

  // With deleteDeviceObjects the texture handle and both display lists go.
  void ReleaseResources(bool freePixels, bool deleteDeviceObjects);
  void ReleaseResources() override { ReleaseResources(false, true); }
  // Colour and material from the Transparency and Shine values.
  void SetupMaterial(int32_t flags, const FrameValues* values);
  bool CreateTexture(CGL* device);
  // Records the picture of the current device into `list` (made when 0), or draws it at once when no
  // list can be made or compile is false.
  void BuildDisplayList(int32_t& list, bool compile);
  void ReleaseDeviceObjects();

  bool HasTextureHandle() const { return m_texture != nullptr; }
  bool BlendAnswer() const { return m_blendAnswer != 0; }

private:
  std::unique_ptr<CVideoTexture> m_texture;
  uint8_t m_blendAnswer = 1;
};

void RegisterVideoRegionElement();

}  // namespace kesto
