#pragma once
// The scene's lights through the device's fixed-function lights: the global light (type 7, the light
// model's ambient colour, also the scene's property element), and the numbered directional (8),
// positional (9) and spot (10) lights. Light n drives GL_LIGHT0 + n - 1 of the calling thread's device.

#include <GL/gl.h>

#include <cstdint>

#include "scene/Primitive.h"
#include "scene/SceneObjectFactory.h"

namespace kesto {

class CLightPrimitive : public CPrimitive, public ILightElement {
public:
  enum LightKind : int32_t { Global = 0, Directional = 1, Positional = 2, Spot = 3 };

  ~CLightPrimitive() override = default;

  // ---- light operations ----
  // Keys RGBADiffuse at the in-frame (unless keysSet) and the kind's position and rotation keys at the
  // frame; a spot light always keys Shine 0 and Focus 45. False without a node.
  virtual bool SetDefaultLightKeys(bool keysSet, int32_t frame);
  // Diffuse and specular from the particle effect's colour or the frame's RGBADiffuse, ambient black.
  virtual void ApplyLightColour(GLenum light, const FrameValues* values);
  virtual void SetDefaults(int32_t type);
  // A negative frame means the node's in-frame.
  virtual bool SetDefaultPositionKeys(int32_t frame);
  virtual bool SetDefaultRotationKeys(int32_t frame);
  // The parent's position (mask bits 0-2), rotation (4-6) and scale (8-10) at that frame and field.
  virtual void ApplyParentTransform(int32_t frame, int32_t field, int32_t mask);

  // ---- element operations ----
  void Serialize(Archive& ar) override;
  bool IsActive() override { return active; }
  // Called when the scene does not draw the light this frame: the light goes dark.
  void EndDraw() override;

  // ---- what the scene asks ----
  int32_t GetLightIndex() const override { return m_number; }
  int32_t GetLightKind() const override { return m_lightKind; }
  void SetLightOff(bool off) override { m_enabled = off ? 0 : 1; }
  void SwitchOff() override { EndDraw(); }
  bool IsValidLight() const override { return m_valid != 0; }
  void SetLightColour(uint32_t colour) override { SetColor(colour, 0); }
  bool SetDefaultKeys() override { return SetDefaultLightKeys(false, -1); }

  // Component 0-2; with linked colours setting 0 also sets 2 and the other way round.
  void SetColor(uint32_t colour, int32_t component);
  uint32_t GetColor(int32_t component) const { return component >= 0 && component < 3 ? m_colours[component] : 0; }
  bool IsEnabled() const { return m_enabled != 0; }
  void SetEnabled(bool on) { m_enabled = on ? 1 : 0; }
  // Whether the canvas shows the light's marker (the lights page's "Icon Visible"); not stored.
  bool IsIconVisible() const { return m_iconVisible != 0; }
  void SetIconVisible(bool on) { m_iconVisible = on ? 1 : 0; }
  bool AreColoursLinked() const { return m_linked != 0; }
  void SetColoursLinked(bool on) { m_linked = on ? 1 : 0; }
  GLenum GLLight() const { return GLenum(GL_LIGHT0 + (m_number > 0 ? m_number - 1 : 0)); }

  // The process-wide mark of a completed global light.
  static bool GlobalLightMark();
  static void ClearGlobalLightMark();

protected:
  CLightPrimitive(int32_t type, int32_t lightKind, int32_t number, CNode* owner);
  // Takes the kind, number, flags and colours of another light, and its node.
  CLightPrimitive(int32_t type, int32_t lightKind, CLightPrimitive& other);
  // The numbered light on (enabled: switched on and coloured) or off; false when it was off.
  bool SwitchNumberedLight(const FrameValues* values);
  // The marker's colour: the frame's RGBADiffuse.
  void MarkerColour(const FrameValues& values);
  // Markers reach the canvas only: never the board's or the off-screen device.
  bool DrawsMarkers(const FrameValues* values);

  int32_t m_lightKind = Global;
  int32_t m_number = 0;
  uint8_t m_byte0 = 0;
  uint8_t m_enabled = 1;
  uint8_t m_linked = 1;
  uint32_t m_colours[3] = {0, 0, 0};
  uint8_t m_valid = 0;
  uint8_t m_byte1 = 0;
  uint8_t m_iconVisible = 1;
};

class CGlobalLightPrimitive : public CLightPrimitive {
public:
  explicit CGlobalLightPrimitive(CNode* owner = nullptr);
  ~CGlobalLightPrimitive() override;
  void SetFrameValues(const FrameValues* values) override;
  void EndDraw() override;
  bool IsActive() override { return false; }
};

class CDirectionalLightPrimitive : public CLightPrimitive {
public:
  explicit CDirectionalLightPrimitive(int32_t number = 1, CNode* owner = nullptr)
      : CLightPrimitive(TypeDirectionalLight, Directional, number, owner) {}
  explicit CDirectionalLightPrimitive(CLightPrimitive& other) : CLightPrimitive(TypeDirectionalLight, Directional, other) {}
  void SetFrameValues(const FrameValues* values) override;
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
};

class CPositionalLightPrimitive : public CLightPrimitive {
public:
  explicit CPositionalLightPrimitive(int32_t number = 1, CNode* owner = nullptr)
      : CLightPrimitive(TypePositionalLight, Positional, number, owner) {}
  explicit CPositionalLightPrimitive(CLightPrimitive& other) : CLightPrimitive(TypePositionalLight, Positional, other) {}
  void SetFrameValues(const FrameValues* values) override;
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  // 0.02 times the light's distance from the eye, so the marker keeps its size on screen.
  static double MarkerRadius(const FrameValues& values, const double eye[3]);
};

class CSpotLightPrimitive : public CLightPrimitive {
public:
  explicit CSpotLightPrimitive(int32_t number = 1, CNode* owner = nullptr)
      : CLightPrimitive(TypeSpotLight, Spot, number, owner) {}
  explicit CSpotLightPrimitive(CLightPrimitive& other);
  void SetFrameValues(const FrameValues* values) override;
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
};

}  // namespace kesto
