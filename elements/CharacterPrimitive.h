#pragma once
// The 3D character element: one extruded, bevelled character of a TrueType font in a scene. The
// geometry is the embedded character object; the element adds the character code and its naming, the
// process-wide sticky defaults new characters take, the depth-sort tree for transparent characters,
// display lists per device and the vertex buffer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elements/BspTree.h"
#include "gl_resources/buffers/3DTextVBO.h"
#include "scene/Primitive.h"
#include "text_geometry/CharacterObject.h"
#include "text_geometry/DrawingParameters.h"

class CFontData;

namespace kesto {

// Where the corners go and how deep; -1 keeps the character object's location or style.
struct CornerSettings {
  int32_t location = -1;
  int32_t style = -1;
  double depth = 0.0;
};

// One typed character: its code, whether it came as a wide (UTF-16) code, the font (none: the last used
// 3D font) and the corner settings (none: the sticky ones).
struct CharacterRequest {
  uint32_t code = 0;
  uint8_t wide = 0;
  CFontData* font = nullptr;
  const CornerSettings* corners = nullptr;
  int32_t baseValue = 0;
};

// The values a new character takes from the last ones set on any character. Shared by the
// user-interface thread and record readers; every access goes through one lock.
struct CharacterDefaults {
  int32_t cornerLocation = 2;
  int32_t cornerStyle = 0;
  double cornerDepth = 0.03;
  double depth = 0.0;
  float colour[3][4] = {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}};
  float shininess[3] = {64, 64, 64};
  float transparency[3] = {0, 0, 0};
  CFontData* lastFont = nullptr;
};
CharacterDefaults GetCharacterDefaults();
void SetCharacterDefaults(const CharacterDefaults& d);
// Back to the values of a new process (tests).
void ResetCharacterDefaults();

// The name bytes of a typed code and the object's wide flag.
std::string CharacterName(uint32_t code, bool wide, bool* wideFlag);

class CCharacterPrimitive : public CPrimitive, public I3DTextVBOHost {
public:
  static constexpr int kMaterials = 3;  // face, bevels, sides

  CCharacterPrimitive();
  explicit CCharacterPrimitive(const CharacterRequest& request);
  ~CCharacterPrimitive() override;

  bool Is3DTextElement() const override { return true; }
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  bool DrawFromBuffer(const FrameValues* values, int32_t frame, int32_t pass);
  void SetFrameValues(const FrameValues* values) override;
  void GetExtent(double* width, double* height) override { GetSize(width, height); }
  void GetSize(double* width, double* height) const;
  // The texture file names of every layer of the three materials, each once; the live video input is
  // no file and stays out.
  void CollectFileNames(std::vector<std::string>* names) override;
  bool HasMovieTexture();
  int32_t GetPartCount() const override { return kMaterials; }
  bool ToggleMaskLevel(int32_t level) override;
  void SetupMaterial(int32_t flags);
  bool PrepareLighting(bool on);
  bool SetIntValue(int32_t id, int32_t part, int32_t value) override;
  bool SetDoubleValue(int32_t id, int32_t part, double value) override;
  bool GetIntValue(int32_t id, int32_t part, int32_t* out) override;
  bool GetDoubleValue(int32_t id, int32_t part, double* out) override;

  virtual bool RebuildGeometry();
  // The texture layer of a material (face, bevels, sides) at a layer index; a face layer that extends to
  // all faces stands for every material.
  virtual MaterialProperties* GetMaterialLayer(int type, int layer);

  CFontData* SetFont(CFontData* font);
  CFontData* SetFontPointer(CFontData* font);
  CFontData* GetFontData() const { return object.GetFontData(); }
  void DeleteDisplayLists();
  void DrawGeometry(bool useList, const FrameValues* values);
  // A new vertex buffer for the object, built; none when vertex buffers are unavailable.
  bool CreateVBO();

  // ---- the buffer's questions ----
  MaterialProperties* GetTextureLayer(int type, int unit) override { return GetMaterialLayer(type, unit); }
  bool RealizeTextureLayer(MaterialProperties* layer, int type, int unit) override;
  uint32_t NodeName() const override;
  int PolygonMode() const override { return polygonMode; }

  // ---- state ----
  CCharacterObject object;
  uint32_t code = 0;
  CDrawingParameters parameters;
  uint8_t geometryValid = 0;
  uint8_t building = 1;
  int32_t triangleCount = 0;
  int32_t bspPolygons = 0;
  BspTree tree;
  int32_t movieStart = -1;
  bool depthSorted = false;  // attribute 24: draw transparent characters through the depth-sort tree
  bool effectPass = false;   // an object effect draws the geometry alone
  bool showAxes = false;
  std::unique_ptr<C3DTextVBO> vbo;

private:
  void BuildTree();
  void ApplyMaterialDefaults(const CharacterDefaults& d);
  void SetTransparency(int type, float percent);
  bool BoardIsCurrent() const;
  int32_t& ListOfCurrentDevice();
};

// Registers the 3D character with the element factory.
void RegisterCharacterElement();

}  // namespace kesto
