#pragma once
// The 3D character element: one extruded, bevelled character of a TrueType font in a scene. The
// geometry is the embedded character object; the element adds the character code and its naming, the
// process-wide sticky defaults new characters take, the depth-sort tree for transparent characters,
// display lists per device and the vertex buffer.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elements/BspTree.h"
#include "gl_resources/buffers/3DTextVBO.h"
#include "gl_resources/textures/TextureManager.h"
#include "scene/Primitive.h"
#include "text_geometry/CharacterObject.h"
#include "text_geometry/DrawingParameters.h"

class CDib;
class CFontData;

namespace kesto {

class IModelMovie;

// The colour anchors of a layer (attribute 33) and how many of them are used.
struct CharacterAnchors {
  AnchorInformation anchors{};
  int32_t count = 0;
};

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
// Changes the defaults under their lock.
void UpdateCharacterDefaults(const std::function<void(CharacterDefaults&)>& change);
// Back to the values of a new process (tests).
void ResetCharacterDefaults();

// A texture for one layer of a material: a picture (copied; deleted afterwards with `deletePicture`,
// also on failure) or, without one, a file fetched from the texture pool by name. The layer is the
// given one, else the one at `layerIndex`; an index one past the last appends a layer.
struct LayerTextureRequest {
  int material = 0;  // 0 face, 1 bevels, 2 sides
  std::string fileName;
  CDib* picture = nullptr;
  int components = 4;
  bool rgbOrder = true;
  int layerIndex = 0;
  MaterialProperties* layer = nullptr;
  bool deletePicture = false;
};

// The element's internal properties: the texture files it uses (each followed by a comma) and its depth.
inline constexpr const char* kCharacterTextureNames = "_3D Object Texture Filename Array";
inline constexpr const char* kCharacterDepthProperty = "_3DChar Depth";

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
  // The record after the base element record: written at version 8, versions 0 to 8 read.
  void Serialize(Archive& ar) override;
  static constexpr int32_t kRecordVersion = 8;
  // The texture file names of every layer of the three materials, each once; the live video input is
  // no file and stays out.
  void CollectFileNames(std::vector<std::string>* names) override;
  bool HasMovieTexture();
  int32_t GetPartCount() const override { return kMaterials; }
  bool ToggleMaskLevel(int32_t level) override;
  void SetupMaterial(int32_t flags);
  bool PrepareLighting(bool on);

  // ---- attributes: material 0 all three (gets read the face), 1 to 3 face, bevels, sides ----
  bool SetObjectValue(int32_t id, int32_t part, void* value, int32_t layer) override;
  bool SetFlagValue(int32_t id, int32_t part, uint8_t value, int32_t layer) override;
  bool SetTextValue(int32_t id, int32_t part, const char* value, int32_t layer) override;
  bool SetIntValue(int32_t id, int32_t part, int32_t value, int32_t layer) override;
  bool SetDoubleValue(int32_t id, int32_t part, double value, int32_t layer) override;
  bool GetObjectValue(int32_t id, int32_t part, void** out, int32_t layer) override;
  bool GetFlagValue(int32_t id, int32_t part, uint8_t* out, int32_t layer) override;
  bool GetTextValue(int32_t id, int32_t part, std::string* out, int32_t layer) override;
  bool GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t layer) override;
  bool GetDoubleValue(int32_t id, int32_t part, double* out, int32_t layer) override;
  // Object attribute 28 is the font data (not owned), as the canvas shares equal fonts between
  // characters: setting an equal font only repoints the object, another font rebuilds the geometry.
  static constexpr int32_t kFontDataAttribute = 28;
  // Layer 0.
  bool SetObjectValue(int32_t id, int32_t part, void* value) override { return SetObjectValue(id, part, value, 0); }
  bool GetObjectValue(int32_t id, int32_t part, void** out) override { return GetObjectValue(id, part, out, 0); }
  bool SetFlagValue(int32_t id, int32_t part, uint8_t value) override { return SetFlagValue(id, part, value, 0); }
  bool SetTextValue(int32_t id, int32_t part, const char* value) override { return SetTextValue(id, part, value, 0); }
  bool SetIntValue(int32_t id, int32_t part, int32_t value) override { return SetIntValue(id, part, value, 0); }
  bool SetDoubleValue(int32_t id, int32_t part, double value) override { return SetDoubleValue(id, part, value, 0); }
  bool GetFlagValue(int32_t id, int32_t part, uint8_t* out) override { return GetFlagValue(id, part, out, 0); }
  bool GetTextValue(int32_t id, int32_t part, std::string* out) override { return GetTextValue(id, part, out, 0); }
  bool GetIntValue(int32_t id, int32_t part, int32_t* out) override { return GetIntValue(id, part, out, 0); }
  bool GetDoubleValue(int32_t id, int32_t part, double* out) override { return GetDoubleValue(id, part, out, 0); }

  bool SetLayerAnchorsAttribute(int32_t id, int32_t material, int32_t layer, const CharacterAnchors& value);
  bool SetLayerPictureAttribute(int32_t id, int32_t material, int32_t layer, CDib* picture);
  bool SetLayerBoolAttribute(int32_t id, int32_t material, int32_t layer, bool value);
  bool SetLayerStringAttribute(int32_t id, int32_t material, int32_t layer, const std::string& value);
  bool SetLayerIntAttribute(int32_t id, int32_t material, int32_t layer, int32_t value);
  bool SetLayerDoubleAttribute(int32_t id, int32_t material, int32_t layer, double value);
  bool GetLayerAnchorsAttribute(int32_t id, int32_t material, int32_t layer, CharacterAnchors* out);
  bool GetLayerTextAttribute(int32_t id, int32_t material, int32_t layer, std::string* out);
  bool GetLayerBoolAttribute(int32_t id, int32_t material, int32_t layer, bool* out);
  bool GetLayerStringAttribute(int32_t id, int32_t material, int32_t layer, std::string* out) {
    return GetLayerTextAttribute(id, material, layer, out);
  }
  bool GetLayerIntAttribute(int32_t id, int32_t material, int32_t layer, int32_t* out);
  bool GetLayerDoubleAttribute(int32_t id, int32_t material, int32_t layer, double* out);

  // ---- textures ----
  // Gives every pool reference of every layer back and clears the layers' texture data.
  void ReleaseTextures();
  void ReleaseResources() override { ReleaseTextures(); }
  // With the embed-textures flag: the pool key of every layer's file ("<BGRA>" unless in RGB order).
  void CollectTextureNames(std::vector<std::string>* names);
  bool SetMediaPlaying(bool playing);
  // The scene's start and stop of media playback reach the movie of the character's layers.
  bool StartMediaPlayback(bool start) override { return SetMediaPlaying(start); }
  bool LoadLayerTexture(const LayerTextureRequest& request);
  // Gives the layer's texture back (the pool's reference, or its own picture and GL texture) and empties
  // its file name.
  void ClearLayerTexture(int material, int layerIndex, MaterialProperties* layer);
  bool SetMovieFrame(int32_t frame);
  // After a record is read: the live video input of each material whose first layer names it, on the
  // board device, when the canvas raster is one of the two standard-definition rasters.
  void SetupLiveVideo();
  // Off the board device: the board's live picture read into the layer's own texture, once a frame.
  bool RefreshLiveVideo(MaterialProperties* layer);
  IModelMovie* GetMovie() const { return movie.get(); }

  virtual bool RebuildGeometry();
  // Material m's lights, colour and texture environment, generation and transform of one layer on unit u
  // (the layer from GetMaterialLayer when none is given); false when its texture cannot be realised.
  virtual bool ApplyMaterialLayer(int material, int unit, MaterialProperties* layer);
  // The texture layer of a material (face, bevels, sides) at a layer index; a loaded, textured face layer
  // that extends to all faces stands for every material.
  virtual MaterialProperties* GetMaterialLayer(int type, int layer);

  CFontData* SetFont(CFontData* font);
  CFontData* SetFontPointer(CFontData* font);
  CFontData* GetFontData() const { return object.GetFontData(); }
  void DeleteDisplayLists();
  void DrawGeometry(bool useList, const FrameValues* values);
  // A new vertex buffer for the object, built; none when vertex buffers are unavailable.
  bool CreateVBO();
  // The bounds of a character drawn without a vertex buffer: the mesh's extent (a buffer writes its
  // own extent whenever it is built).
  void TakeMeshBounds();

  // ---- the buffer's questions ----
  MaterialProperties* GetTextureLayer(int type, int unit) override { return GetMaterialLayer(type, unit); }
  bool RealizeTextureLayer(MaterialProperties* layer, int type, int unit) override;
  unsigned MovieTexture(int type, float fraction[2], bool* frameBufferPath) override;
  bool HasMovie() const override;
  void ApplyUnitFilter(int unit) override { ApplyTextureFilter(unit); }
  uint32_t NodeName() const override;
  int PolygonMode() const override { return polygonMode; }
  // The multisampling the render state gave the character: its multisample mode, or its channel's.
  bool UsesMultisample() const override;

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
  int32_t row = -1;  // the character's row in its 3D template; -1 the template's current row
  uint8_t embedTextures = 0;
  uint8_t embedGeometry = 1;
  std::unique_ptr<C3DTextVBO> vbo;
  std::unique_ptr<IModelMovie> movie;
  // What the texture pool holds for a layer that shows a pooled file: its handle and the pool flags.
  struct PooledLayer {
    TexData data;
    int32_t flags = 0;
    std::string name;
  };
  std::map<const MaterialProperties*, PooledLayer> pooled;
  // The database link of a layer's texture (kept for the record; a settings word of 0 is no link).
  struct LayerLink {
    std::string source;
    std::string column;
    int32_t record = 0;
    std::string table;
    int32_t settings = 0;
  };
  std::map<const MaterialProperties*, LayerLink> links;
  // The layer shows `file` from the next frame drawn on: its texture is made then, by the drawing thread
  // (asked under the scene's render lock by a thread that holds no context). A file the layer shows
  // already takes back a request not yet taken. True when the request changed.
  bool RequestLayerTexture(const MaterialProperties& layer, const std::string& file);

private:
  std::map<const MaterialProperties*, std::string> pendingTextures;
  // Requested pictures become the layers' textures, in the current context.
  void TakePendingTextures();
  bool RealizeLayer(int type, MaterialProperties* layer);
  MaterialProperties* LayerAt(int material, int layer);
  void AddTextureName(const std::string& name);
  void DrawAxes();
  void AdvanceMovie();
  bool UsesTextureName(const std::string& name);
  void WriteRecord(Archive& ar);
  void ReadRecord(Archive& ar);
  void WriteLayer(Archive& ar, const MaterialProperties& layer);
  void ReadLayer(Archive& ar, MaterialProperties& layer, int32_t version);
  void BuildTree();
  void ApplyMaterialDefaults(const CharacterDefaults& d);
  void SetTransparency(int type, float percent);
  bool BoardIsCurrent() const;
  int32_t& ListOfCurrentDevice();
};

// Registers the 3D character with the element factory.
void RegisterCharacterElement();

}  // namespace kesto
