#pragma once
// The 3D model element: a textured polygon model read from a Wavefront OBJ file (type id 2) or a 3D
// Studio file (type id 3), animated like every other element. The element owns its model; each model
// group draws with its surface unit, a chain of material and texture layers whose textures come, every
// frame, from the texture pool (image files), from pictures held in memory, or from other elements of
// the scene drawn alone (object textures).
//
// Threads: edited on the user-interface thread, drawn and textured on the thread that renders its
// channel with that thread's context current; the scene serialises the two. Messages raised while a
// frame renders are posted to the user-interface thread (ModelElementHost), never asked there.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elements/BspTree.h"
#include "elements/ModelMovie.h"
#include "elements/WavefrontModel.h"
#include "scene/Primitive.h"

class CDib;

namespace kesto {

class C3DObjectVBO;
class CSceneGraph;
class Paths;

// What the 3D model element asks of the program above it. The application installs a host; without
// one every answer is the neutral default.
class IModelElementHost {
public:
  virtual ~IModelElementHost() = default;
  // The main window's canvas view has a channel with a current scene (new models are then scaled to
  // the unit cube).
  virtual bool CanvasHasCurrentScene() const { return false; }
  // A preference of the main frame (BSPTREEFOR3DOBJLINE and the like).
  virtual int32_t GetPreference(const std::string& /*name*/, int32_t fallback) const { return fallback; }
  // The node is selected in the active scene document.
  virtual bool IsNodeSelected(const CNode* /*node*/) const { return false; }
  // The element's channel keeps its own stencil mask mode.
  virtual bool GetChannelMaskMode(const CPrimitive* /*element*/) const { return false; }
  // Where Windows-style absolute names in model files resolve (none: the name's file beside the model).
  virtual const Paths* GetPaths() const { return nullptr; }
  // Shows a message on the user-interface thread without waiting for it (the default asks at once).
  virtual void PostMessageBox(const std::string& text, const std::string& caption, unsigned type);
  // The application's progress dialog for the slow buffer preparations (nothing when headless).
  virtual void ShowProgress(const std::string& /*text*/, int32_t /*percent*/) {}
  virtual void CloseProgress() {}
  // The properties view's surface highlight is on and its selection is this element (*group -1) or
  // one of its groups (*group its index).
  virtual bool SurfaceHighlightSelection(const CPrimitive* /*element*/, int32_t* /*group*/) const { return false; }
  // The movie of a layer or of the element (its record is the movie manager's); none without media.
  virtual std::unique_ptr<IModelMovie> CreateMovie(CPrimitive* /*owner*/) const { return nullptr; }
  // The wait cursor around slow geometry builds (user-interface thread only; nothing when headless).
  virtual void SetWaitCursor(bool /*on*/) {}
};
void SetModelElementHost(IModelElementHost* host);  // not owned; nullptr restores the defaults
IModelElementHost& ModelElementHost();

// A picture handed to a layer through the anchors attribute (33).
struct LayerAnchors {
  AnchorInformation anchors{};
  DrawingCasesDef drawingCase{};
};

// Attribute ids of surface units and layers.
enum ModelAttribute : int32_t {
  AttrShininess = 4, AttrTransparency = 5, AttrTextureTransparency = 6, AttrFlipH = 7, AttrFlipV = 8,
  AttrTextureMethod = 9, AttrDiffuse = 10, AttrSpecular = 11, AttrModulate = 12, AttrTexture = 13,
  AttrTextureKind = 14, AttrTexturePresent = 15, AttrScaleS = 16, AttrScaleT = 17, AttrOffsetS = 18,
  AttrOffsetT = 19, AttrRotation = 20, AttrReleaseTexture = 21, AttrTextureName = 22, AttrDepthSort = 24,
  AttrPolygonCount = 25, AttrAnchorPicture = 32, AttrAnchors = 33, AttrUnitName = 37, AttrTextureFile = 38,
  AttrWrapMode = 41, AttrTexGenMode = 42,
};

class C3DObjectPrimitive : public CPrimitive {
public:
  explicit C3DObjectPrimitive(const std::string& path = {});
  ~C3DObjectPrimitive() override;

  // ---- the model ----
  // Reads an OBJ file; with `prepare` also prepares it (normals, tree). False when no model results.
  bool LoadWavefront(const std::string& path, bool depthSort, bool prepare);
  // Reads a 3D Studio file, every mesh object appended to one model; false when no model results.
  bool Load3DStudio(const std::string& path, bool depthSort, bool prepare);
  bool PrepareModel(bool depthSort);
  // Takes a model read elsewhere (the element becomes its owner).
  void TakeModel(ModelPtr m);
  // Replacing the model on the canvas, on the newly read element: its groups take the old element's
  // surface units group by group (extra groups get units "Default %d"). True.
  bool CopySurfaceUnitsFrom(const C3DObjectPrimitive& old);
  // On the old element: the new element's model (its type, path, strips flag and triangle count with
  // it) becomes this element's, with a vertex buffer built for it. False without a new element.
  bool TakeModelFrom(C3DObjectPrimitive* fresh);
  void RecalculateNormals();
  WavefrontModel* GetModel() const { return model.get(); }
  bool IsLoaded() const { return loaded; }

  // ---- surface units and layers (groups and units in group-list order) ----
  ModelGroup* GetSurfaceUnit(int32_t n) const;
  int32_t FindSurfaceUnit(const std::string& name) const;
  SurfaceLayer* GetLayer(int32_t group, int32_t layer) const;
  static SurfaceLayer* NthLayer(SurfaceLayer* layer, int32_t n);
  int32_t FindGroupOfLayer(const SurfaceLayer* layer) const;
  SurfaceLayer* FindNextMarkedLayer(const SurfaceLayer* after, int32_t* position, bool mark) const;
  // The first layer of the unit that holds `layer` (its slot in the unit array), or -1.
  int32_t FindUnitOfLayer(const SurfaceLayer* layer) const;

  // ---- textures ----
  // Every frame: each layer gets its texture. `withElement` false: only image files and held pictures.
  void RealizeTextures(bool withElement);
  // The layer shows `file` from the next frame drawn on: its texture is made then, by the drawing thread.
  // A file the layer shows already takes back a request not yet taken. True when the request changed.
  bool RequestLayerTexture(SurfaceLayer& layer, const std::string& file);
  bool UploadLayerTexture(SurfaceLayer& layer);
  // The pixels into the layer's own texture, in the layer's component count and order.
  bool UploadPixels(SurfaceLayer& layer, const PixelRecord& pixels);
  void ReleaseLayerTexture(SurfaceLayer& layer);
  // Requested pictures become the layers' textures, in the current context.
  void TakePendingTextures();
  SurfaceLayer* FindSharedLayer(const SurfaceLayer& layer, bool any) const;
  bool ShareLayerTexture(SurfaceLayer& layer, const SurfaceLayer& from);
  // Attribute 14 set to 0: the layer leaves its chain (a first layer hands its slot to its successor).
  bool RemoveLayer(SurfaceLayer* layer);
  void ReleaseTextures();
  void CollectTextureNames(std::vector<std::string>* names) const;
  bool HasMovieTexture() const;
  // Every layer movie plays or stands; true.
  bool SetMediaPlaying(bool playing);
  bool StartMediaPlayback(bool start) override { return SetMediaPlaying(start); }
  // Every free-running layer movie goes to the frame; true when any did.
  bool SetMovieFrame(int32_t frame);
  // The element's and the layers' movies step one frame (free-running ones count it).
  void AdvanceMovies();

  // ---- layer attributes: group from 1 (0: every group for sets, the first for gets), layer from 0 ----
  bool SetLayerPictureAttribute(int32_t id, int32_t group, int32_t layer, CDib* picture);
  bool SetLayerAnchorsAttribute(int32_t id, int32_t group, int32_t layer, const LayerAnchors& value);
  bool SetLayerBoolAttribute(int32_t id, int32_t group, int32_t layer, bool value);
  bool SetLayerStringAttribute(int32_t id, int32_t group, int32_t layer, const std::string& value);
  bool SetLayerIntAttribute(int32_t id, int32_t group, int32_t layer, int32_t value, bool keepLayer = false);
  bool SetLayerDoubleAttribute(int32_t id, int32_t group, int32_t layer, double value);
  bool GetLayerAnchorsAttribute(int32_t id, int32_t group, int32_t layer, LayerAnchors* out) const;
  bool GetLayerTextAttribute(int32_t id, int32_t group, int32_t layer, std::string* out) const;
  bool GetLayerBoolAttribute(int32_t id, int32_t group, int32_t layer, bool* out) const;
  bool GetLayerIntAttribute(int32_t id, int32_t group, int32_t layer, int32_t* out) const;
  bool GetLayerDoubleAttribute(int32_t id, int32_t group, int32_t layer, double* out);

  // ---- element operations ----
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  bool DrawFromBuffer(const FrameValues* values, int32_t frame, int32_t field, int32_t kind);
  void SetFrameValues(const FrameValues* values) override;
  void GetExtent(double* width, double* height) override;
  int32_t GetMemorySize() const override;
  int32_t GetPartCount() const override;
  void ReleaseResources() override { ReleaseTextures(); }
  void CollectFileNames(std::vector<std::string>* names) override { CollectTextureNames(names); }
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
  // The model record: written at version 22, read at 1 to 22 (a newer one is bad schema).
  void Serialize(Archive& ar) override;
  static constexpr int32_t kRecordVersion = 22;
  static constexpr int32_t kNewestReadVersion = 22;
  // The update bits of a layer's marker word, and the element's two summary flags made from them
  // (some layer with external update, some layer with Zlt update).
  static constexpr uint32_t kExternalUpdateMarker = 0x80u;
  static constexpr uint32_t kZltUpdateMarker = 0x100u;
  void SumUpdateFlags();
  // A ".3do" object file: the type id, then this record; an existing file is replaced only once the
  // whole file is written. False when it could not be written.
  bool Save3DObjectFile(const std::string& path);

  // ---- vertex buffer and depth sorter ----
  C3DObjectVBO* GetVBO() const { return vbo.get(); }
  // A new buffer for the model, built; none (and no buffer) when it reports no buffer or its build fails.
  bool CreateVBO(bool showFailure);
  // The bounds of a model drawn without a vertex buffer: the box of its vertices (a buffer writes its
  // own extent whenever it is built).
  void TakeModelBounds();
  // Frees and rebuilds the depth-sort tree from the model; the polygon count.
  int32_t BuildDepthSortTree();
  void DrawDepthSorted(const FrameValues* values);
  void SetupMaterial(int32_t kind, const FrameValues* values);
  bool PrepareLighting(bool on);

  // ---- drawing ----
  void DrawModelImmediate(const WavefrontModel& m);
  // The axes of a selected element on the canvas (never on an off-screen device).
  void DrawAxes(const FrameValues* values);

  // ---- state ----
  ModelPtr model;
  bool loaded = false;
  uint8_t embedGeometry = 1;
  // The materials' "Embed on Save": kept on the element for its dialog; the record stores materials
  // with the geometry, so nothing else reads it.
  uint8_t embedMaterials = 1;
  uint8_t embedTextures = 0;
  std::string modelPath;
  int32_t triangleCountAtLoad = 0;
  int32_t treePolygons = 0;
  bool depthSort = false;
  float smoothingAngle = 15.0f;
  uint8_t strips = 0;
  uint8_t textureOrder = 0;
  bool showAxes = false;
  bool effectPass = false;  // an object effect draws the element itself
  std::unique_ptr<C3DObjectVBO> vbo;
  BspTree tree;
  float eyeInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::unique_ptr<IModelMovie> movie;

private:
  bool AppendLayer(int32_t group, int32_t layer, float transparency);
  // The layer a set addresses: the existing one, or a new one appended just past the last.
  SurfaceLayer* LayerForSet(int32_t unit, int32_t layer, bool mayAppend, float transparency);
  void ApplyStencil(bool depthSorted);
  void RaiseLayerCount(int32_t unit);
  void LowerLayerCount(int32_t unit);
  void AddTextureFileName(const std::string& name);
  void DropTextureFileName(const std::string& name);
  bool RealizeLayer(SurfaceLayer& layer, bool withElement);
  bool RealizeLiveVideo(SurfaceLayer& layer);
  bool RealizeLayerMovie(SurfaceLayer& layer);
  void EnsureTextureCoords();
  std::vector<WavefrontModel*> SceneModels() const;
  void WriteRecord(Archive& ar);
  void ReadRecord(Archive& ar);
  void WriteGeometry(Archive& ar) const;
  void ReadGeometry(Archive& ar, WavefrontModel& m);
  void WriteSurfaceUnits(Archive& ar);
  void ReadSurfaceUnits(Archive& ar, int32_t version, int32_t recorded, int32_t difference);
  void WriteGroups(Archive& ar) const;
  void ReadGroups(Archive& ar, int32_t version);
  void ReadObjectFile(Archive& ar);
};

class CWavefrontPrimitive : public C3DObjectPrimitive {
public:
  CWavefrontPrimitive();  // the factory's: type id only
  CWavefrontPrimitive(const std::string& path, bool depthSort, ModelPtr given, uint8_t strips);
  ~CWavefrontPrimitive() override;
};

class C3DStudioPrimitive : public C3DObjectPrimitive {
public:
  C3DStudioPrimitive();  // the factory's: type id only
  C3DStudioPrimitive(const std::string& path, bool depthSort, ModelPtr given, uint8_t strips);
  ~C3DStudioPrimitive() override;
};

// Appends a model made from one 3D Studio mesh object to the element's model: its groups are named
// after the mesh and share the element's units of the same material name.
void AppendMesh(C3DObjectPrimitive& element, WavefrontModel& mesh);

// A new model element for a file by its lower-cased extension (".obj", ".3ds", ".prj" and ".3do"); none
// when the extension is unknown or the element ends unloaded.
CPrimitive* Create3DObjectPrimitive(const std::string& path, bool strips, bool keep);
// The element a ".3do" file holds (its type id, then its record); none for another type id. Unless
// `keep` is set an element without a path takes the file's, and `strips` builds its triangle strips.
// Archive errors pass to the caller.
CPrimitive* Load3DObjectFile(const std::string& path, bool strips, bool keep);
// A whole layer chain copied into an existing unit (layers added as needed); held pictures are shared.
void CopySurfaceUnitInto(SurfaceLayer& target, const SurfaceLayer& source);
// A new unit with copies of all layers, without the anchor record, drawing case and marker word.
std::unique_ptr<SurfaceLayer> DuplicateSurfaceUnit(const SurfaceLayer& source);
// A new model holding only one group of a model, with a duplicate of its unit and vertices of its own.
ModelPtr ModelFromGroup(const WavefrontModel& model, const ModelGroup& group);
// Registers the model elements with the element factory.
void Register3DObjectElements();
// Releases every layer texture of a model that no element holds any more.
void ReleaseModelTextures(WavefrontModel& model);

}  // namespace kesto
