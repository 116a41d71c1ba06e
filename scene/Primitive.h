#pragma once
// The base of every scene element: its identity (type id, kind mask), render state, texture units, mask
// bits and object effects, and the default behaviour of every element operation. A node owns exactly one
// element; the element reaches its scene, channel and evaluated values through that node.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/KeyFrame.h"
#include "scene/LiveMark.h"
#include "platform/WinTypes.h"

class CGLSLProgram;  // the GL resources' program class; the slot below only points at it

namespace kesto {

class Archive;
class CNode;
class C3DMotionPath;
class CObjectEffect;
class IImageEffect;
class INodeScene;
class INodeChannel;
class IElementPropertyStore;
struct MaterialValue;
struct TemplateMatch;
class Variant;
class CMyMapStringToOb;  // the property system's namespace map
class CCustProps;        // one namespace of an element's properties

// Element type ids (the message file's factory ids).
enum ElementType : int32_t {
  TypeGroup = 0, TypeCharacter3D = 1, TypeWavefront = 2, Type3DStudio = 3, Type2DObject = 4,
  TypeOrthoCamera = 5, TypePerspectiveCamera = 6, TypeGlobalLight = 7, TypeDirectionalLight = 8,
  TypePositionalLight = 9, TypeSpotLight = 10, TypeWindow2D = 11, TypeLoop = 12, TypePause = 13,
  TypeClip = 14, TypeVideoRegion = 15, TypeClockTimer = 16, Type2DChar = 17, TypeSDMixer = 18,
  TypeFlipbook = 19, TypeITVEvent = 20, TypeMultiFXPage = 21, TypeSplineWindow = 22, TypeSqueezeBack = 23,
  Type3DTemplate = 24, TypeCustom = 25, TypeProxyBased = 26, TypeMovie = 27, TypeEvent = 28,
  TypeCameraTarget = 29, TypePluginObject = 30,
};

// Kind-mask values. Callers compare the whole mask with one of these.
enum ElementKind : int32_t {
  Kind2DCharacter = 1, Kind3DObject = 2, KindCamera = 4, KindLight = 8, KindTextWindow = 16,
  KindControl = 32, KindClip = 64, Kind3DTemplate = 51,
};

// The type name of an element type id; empty text for ids outside the table (and for 28 and 29).
const char* ElementTypeName(int32_t typeId);

// The name the live video input goes by as a texture source of an element.
inline constexpr const char* kVideoInputName = "Quon Video Input";

// A scene raster: width, height, pixel aspect, two further words, frame rate.
struct SceneRaster {
  int32_t width = 0;
  int32_t height = 0;
  int32_t aspectNum = 1;
  int32_t aspectDen = 1;
  int32_t word1 = 0;
  int32_t word2 = 0;
  float frameRate = 29.97f;
};
static_assert(sizeof(SceneRaster) == 28);

struct TextureUnit {
  float posX = 0.0f;
  float posY = 0.0f;
  int32_t rotation = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  uint8_t sphereMap = 0;  // flags keep the byte they were given
  uint8_t eyeLinear = 0;
  uint8_t repeat = 1;
};

// A loop stretch as the events element keys it: the frames from start to end repeat `iterations`
// times (+infinity: until the operator breaks it).
struct LoopInfo {
  bool enabled = false;
  int32_t start = 0;
  int32_t end = 0;
  double iterations = 0.0;
};

// A command record handed to HandleCommand.
struct ElementCommand {
  int64_t values[4] = {0, 0, 0, 0};
};

class CPrimitive {
public:
  explicit CPrimitive(bool classFlag = false);
  CPrimitive(const CPrimitive&) = delete;
  CPrimitive& operator=(const CPrimitive&) = delete;

  // ---- element operations, in their fixed order ----
  virtual bool IsModelObject() const;
  virtual bool Is3DTextElement() const;
  virtual bool Is3DElement() const;
  virtual ~CPrimitive();
  virtual void DrawMotionPath(void* device);
  virtual void Draw(const FrameValues* values, void* context, int32_t flags);
  virtual void DrawWithValues(const FrameValues* /*values*/) {}
  virtual bool DrawOverride(const FrameValues* /*values*/, void* /*context*/, int32_t /*flags*/) { return false; }
  // Template redraws, the canvas's direct drawing: as Render, without the matrix push and render-state set-up.
  virtual int32_t RenderInPlace(const FrameValues* values, void* context, int32_t flags);
  // The render pass of a scene node; the element draws itself at the node's values, frame and field.
  // Answers whether the modelview pop at its end went through (1), or the draw-only result.
  virtual int32_t Render(const FrameValues* values, void* context, int32_t flags);
  virtual void SetFrameValues(const FrameValues* /*values*/) {}
  // Places the element: the parents' transforms first (root down), then position, centre, rotation, scale.
  virtual void ApplyTransform(const FrameValues* values, int32_t frame, int32_t field, bool parent, bool scale,
                              bool rotate, bool translate);
  virtual void EndDraw() {}
  virtual double GetOpacity(CNode* node);
  virtual bool Arm(int32_t) { return true; }
  virtual bool Trigger(int32_t) { return true; }
  virtual bool FireTriggerEvents(int32_t) { return true; }
  virtual bool StopTrigger(int32_t) { return true; }
  virtual bool Activate() { return true; }
  virtual bool IsControlReady() { return true; }
  virtual void OnTimeline(int32_t) {}
  virtual void GetExtent(double* width, double* height);
  // Window coordinates of the element's four extent corners (four entries in each output array).
  virtual bool ProjectCorners(int32_t frame, int32_t field, double* x, double* y, double* z, void* device,
                              const double* projection, const int32_t* viewport);
  virtual void RefreshContent() {}
  virtual void Serialize(Archive& ar);
  virtual void ReloadMedia() {}
  virtual void UpdateMedia(bool, bool) {}
  virtual bool HasMedia() { return false; }
  virtual void ReleaseResources() {}
  virtual void CollectFileNames(std::vector<std::string>* /*names*/) {}
  virtual bool ResetTransformKeys();
  // Typed values per part (31-37) forward to the element-wide setters and getters.
  virtual bool SetMaterialValue(int32_t id, int32_t part, const MaterialValue* value, int32_t layer);
  virtual bool SetObjectValue(int32_t id, int32_t part, void* value, int32_t layer);
  virtual bool SetFlagValue(int32_t id, int32_t part, uint8_t value, int32_t layer);
  virtual bool SetTextValue(int32_t id, int32_t part, const char* value, int32_t layer);
  virtual bool SetIntValue(int32_t id, int32_t part, int32_t value, int32_t layer);
  virtual bool SetDoubleValue(int32_t id, int32_t part, double value, int32_t layer);
  virtual bool SetSpareValue(int32_t id, int32_t part, uint32_t a, uint32_t b, int32_t layer);
  virtual bool SetMaterialValue(int32_t /*id*/, int32_t /*part*/, const MaterialValue* /*value*/) { return false; }
  virtual bool SetObjectValue(int32_t /*id*/, int32_t /*part*/, void* /*value*/) { return false; }
  virtual bool SetFlagValue(int32_t id, int32_t part, uint8_t value);
  virtual bool SetTextValue(int32_t /*id*/, int32_t /*part*/, const char* /*value*/) { return false; }
  virtual bool SetIntValue(int32_t /*id*/, int32_t /*part*/, int32_t /*value*/) { return false; }
  virtual bool SetDoubleValue(int32_t /*id*/, int32_t /*part*/, double /*value*/) { return false; }
  virtual bool SetSpareValue(int32_t /*id*/, int32_t /*part*/, uint32_t /*a*/, uint32_t /*b*/) { return false; }
  virtual bool GetMaterialValue(int32_t id, int32_t part, MaterialValue* out, int32_t layer);
  virtual bool GetObjectValue(int32_t id, int32_t part, void** out, int32_t layer);
  virtual bool GetFlagValue(int32_t id, int32_t part, uint8_t* out, int32_t layer);
  virtual bool GetTextValue(int32_t id, int32_t part, std::string* out, int32_t layer);
  virtual bool GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t layer);
  virtual bool GetDoubleValue(int32_t id, int32_t part, double* out, int32_t layer);
  virtual bool GetMaterialValue(int32_t /*id*/, int32_t /*part*/, MaterialValue* /*out*/) { return false; }
  virtual bool GetObjectValue(int32_t /*id*/, int32_t /*part*/, void** /*out*/) { return false; }
  virtual bool GetFlagValue(int32_t id, int32_t part, uint8_t* out);
  virtual bool GetTextValue(int32_t /*id*/, int32_t /*part*/, std::string* /*out*/) { return false; }
  virtual bool GetIntValue(int32_t /*id*/, int32_t /*part*/, int32_t* /*out*/) { return false; }
  virtual bool GetDoubleValue(int32_t id, int32_t part, double* out);
  virtual bool SetMediaOption(int32_t) { return false; }
  virtual bool PreloadMedia() { return false; }
  virtual bool StartMediaPlayback(bool) { return false; }
  virtual bool BuildTemplateSubset(int32_t, int32_t*, int32_t*) { return false; }
  virtual bool IsTemplateEditable() { return true; }
  virtual bool HasVideoTexture() { return false; }
  virtual bool UpdateFromNode(std::string*) { return true; }
  // A new copy of a playing scene takes over the old copy's play positions: whether this element
  // accepts the state of the old copy's element, and taking its own state over (a movie's position,
  // a model animation's frames).
  virtual bool AcceptsUpdateState(CPrimitive* old) { (void)old; return true; }
  virtual void TakeUpdateState(CPrimitive* old) { (void)old; }
  // The packed filter value lives in the property "_Texture Filter"; text windows keep one per template.
  virtual int32_t GetTextureFilter();
  virtual void SetTextureFilter(int32_t value);
  virtual bool AcceptsParameter(int32_t id);
  virtual void SetGLRenderState(int32_t, int32_t) {}
  virtual bool PrepareRenderState(bool) { return false; }
  virtual void SetActive(bool active, bool recurse);
  virtual bool IsActive();
  virtual bool GetFlagA() const { return flagA; }
  virtual void SetFlagA(bool v) { flagA = v; }
  virtual bool UsesVideoInput();
  virtual bool GetTextureRenderFlags(int32_t* out) const;
  virtual bool GetFlagG() const { return flagG; }
  virtual void SetFlagH(bool v) { flagH = v; }
  virtual bool GetFlagH() const { return flagH; }
  virtual void ToggleFlagG() { flagG = !flagG; }
  virtual void SetFlagG(bool v) { flagG = v; }
  virtual void SetFlagI(bool v) { flagI = v; }
  virtual bool GetFlagI() const { return flagI; }
  virtual bool HasDevice() { return false; }
  virtual bool DeviceRequest1(int32_t) { return false; }
  virtual bool DeviceRequest2(int32_t) { return false; }
  virtual int32_t GetKind() const { return kind; }
  virtual bool IsGeometry3D() const { return typeId == 1 || typeId == 2 || typeId == 3; }
  virtual int32_t GetMediaStatus() { return 0; }
  virtual int32_t GetLayerFlags() { return 0; }
  virtual std::string GetTypeName() const { return ElementTypeName(typeId); }
  virtual std::string GetDescription() const { return {}; }
  virtual int32_t GetPartCount() const;
  virtual bool GetFlagE() const { return flagE; }
  virtual void SetFlagE(bool v) { flagE = v; }
  virtual bool GetFlagC() const { return flagC; }
  virtual void SetFlagC(bool v) { flagC = v; }
  virtual void SetFlagB(bool v) { flagB = v; }
  virtual bool IsFlagBActive() { return flagB && IsActive(); }
  virtual void SetFlagD(bool v) { flagD = v; }
  virtual bool IsFlagDActive() { return flagD && IsActive(); }
  virtual bool DrawSelection(void* device);
  virtual bool SetDefaultEffectKeys() { return false; }
  virtual int32_t GetMemorySize() const;
  virtual void SetShowMotionPath(bool v) { showMotionPath = v; }
  virtual bool IsMotionPathShown() { return showMotionPath && IsActive(); }
  virtual void SetMotionPath(C3DMotionPath* path);
  virtual C3DMotionPath* GetMotionPath(bool inherit);
  virtual void SetMotionPathFlag(bool v) { motionPathFlag = v; }
  virtual bool GetMotionPathFlag() const { return motionPathFlag; }
  virtual void* GetPluginDispatch() { return nullptr; }
  virtual void ApplyProperties() {}
  virtual void RegisterName(std::map<std::string, CPrimitive*>* names);
  virtual int32_t GetType() const { return typeId; }
  virtual HRESULT HandleCommand(int64_t a, int64_t b, int64_t c, int64_t d);
  virtual void SetAnimatesItself(bool v) { animatesItself = v; }
  virtual bool AnimatesItself() const { return animatesItself; }
  virtual bool IsAnimatingItself() const { return AnimatesItself(); }
  virtual bool IsTextLocked() const { return false; }
  virtual int32_t GetPlaybackCounter() const { return playbackCounter; }
  virtual void ResetPlaybackCounter() { playbackCounter = 0; }
  virtual void AdvancePlaybackCounter() { ++playbackCounter; }
  virtual void SetBoardRefresh(bool v) { boardNeedsRefresh = v; }
  virtual bool GetBoardRefresh() const { return boardNeedsRefresh; }
  virtual void SetHostRefresh(bool v) { hostNeedsRefresh = v; }
  virtual bool GetHostRefresh() const { return hostNeedsRefresh; }
  virtual int32_t GetCurrentFrame();
  virtual int32_t GetCurrentField();
  virtual bool SetTag(int32_t t) { tag = t; return true; }
  virtual int32_t GetTag() const { return tag; }
  virtual void ApplyTextureFilterSettings() { SetHostRefresh(true); }

  // ---- hooks the node calls on element classes ----
  virtual IImageEffect* GetImageEffect() { return nullptr; }          // 2D images with an image effect
  virtual void OnChildNodeAdded(CNode* /*child*/) {}                     // 3D templates
  virtual void OnChildNodeRemoved(CNode* /*child*/) {}
  virtual void SetClipDrawFlags(bool /*first*/, bool /*second*/) {}          // clips
  virtual bool LoopFrameStep(const FrameValues* /*values*/, int32_t& /*frame*/, int32_t /*field*/) { return false; }  // loops
  virtual void PreRenderHook(int32_t /*arg*/) {}
  virtual int32_t OnComplete(int32_t /*arg*/) { return 1; }
  virtual void OnInitialKeysSet() {}
  virtual bool DrawsFromFrameValues() const { return true; }
  virtual void BeginTemplateDraw() {}
  virtual void EndTemplateDraw() {}
  // The node's draw of the element at its values, frame and field.
  virtual int32_t RenderAt(const FrameValues* values, int32_t /*frame*/, int32_t /*field*/) { return Render(values, nullptr, 0); }
  virtual int32_t RenderTemplate(const FrameValues* values, int32_t frame, int32_t field) { return RenderAt(values, frame, field); }
  virtual bool GetBoundsDepth(double* /*z*/) { return false; }
  // A scene's background makes its picture ready on the current device once the scene's embedded
  // images are in the pool (2D images); false when it could not.
  virtual bool UpdateTextureForDevice() { return false; }
  // The loop that covers a frame; only the events element keys loops.
  virtual std::unique_ptr<LoopInfo> GetLoopInfo(int32_t /*frame*/) { return nullptr; }
  // The template field of the element's own content whose link is `bracedLink` (text windows: their
  // embedded pictures and fields); the match's node is filled in by the scene.
  virtual bool FindTemplateMatch(const std::string& /*bracedLink*/, TemplateMatch* /*match*/) { return false; }
  // Persistent elements (clocks and timers that outlive an erase) are erased and cleared on their own.
  virtual bool IsPersistent() const { return false; }
  // The position lock (not stored): the canvas neither moves, turns, scales nor re-centres a locked element.
  virtual bool GetPositionLock() const { return positionLock; }
  virtual void SetPositionLock(bool on) { positionLock = on; }
  // Whether the canvas marks the element's centre of rotation (not stored); an element shows it too
  // when its parent's element does.
  bool GetCenterOfRotationFlag() const { return centerOfRotationShown; }
  void SetCenterOfRotationFlag(bool on) { centerOfRotationShown = on; }
  bool IsCenterOfRotationShown() const;

  // ---- lookups ----
  INodeScene* GetSceneGraph() const;
  INodeChannel* GetFrameBuffer() const;
  IElementPropertyStore* GetPropertyManager(bool fallback) const;
  const std::string& GetName(bool create);
  void SetName(const std::string& n) { name = n; }
  int32_t GetObjectEffectCount() const { return int32_t(objectEffects.size()); }
  CObjectEffect* GetObjectEffect(int32_t n) const;
  void AddObjectEffect(std::unique_ptr<CObjectEffect> effect);
  // Unlinks the effect from the list and hands it back (null when it is not listed).
  std::unique_ptr<CObjectEffect> RemoveObjectEffect(CObjectEffect* effect);
  // The effect's 1-based place in the list, -1 when not listed.
  int32_t IndexOfObjectEffect(const CObjectEffect* effect) const;
  // A new effect of a stored kind (1-10) owned by this element; nullptr for any other kind or when the
  // effects subsystem has not installed its maker.
  CObjectEffect* CreateObjectEffect(int32_t kind);
  bool IsImageElement() const { return typeId == 4 || typeId == 19 || typeId == 27; }
  bool IsDynamic() const;
  int32_t GetInheritedValue() const;
  HRESULT CallHandleCommand(const ElementCommand* command);
  // The element's raster: its channel's (or the current channel's) for its scene, else the process-wide
  // copy. SetVideoFormat hands a raster to that channel's current scene and keeps the copy; true when
  // a channel took it. KeepVideoFormat sets only the copy (a program without channels, tests).
  bool GetVideoFormat(SceneRaster* out) const;
  bool SetVideoFormat(const SceneRaster& raster) const;
  static void KeepVideoFormat(const SceneRaster& raster);
  static SceneRaster KeptVideoFormat();
  // The channel of the element's scene, else the channel manager's current one; null without either.
  INodeChannel* GetFrameBufferOrCurrent() const;
  CNode* GetNode() const { return node; }
  // Cleared as the element goes; automation objects hold it instead of the element.
  const LiveMarkPtr& GetLiveMark() const { return liveMark; }
  void SetNode(CNode* n) { node = n; }
  int32_t GetTypeId() const { return typeId; }
  bool UsesCompositeTransform() const { return compositeTransform; }

  // ---- drawing: stencil levels and effect hooks ----
  // A mask and the elements it masks share a level 1-7, kept as bit n of the mask bits.
  virtual void SetMaskBits(uint8_t bits) { maskBits = bits > 64 ? 64 : bits; }
  virtual uint8_t GetMaskBits() const { return maskBits; }
  virtual int32_t GetMaskLevel();
  virtual bool ToggleMaskLevel(int32_t level);
  virtual void SetMaskOption(bool v) { maskOption = v; }
  virtual bool GetMaskOption() const { return maskOption; }
  // "Soft Mask": the base keeps the switch; pictures, flipbooks and movies draw their masks by it.
  virtual void SetSoftMask(bool on) { softMaskSwitch = on; }
  virtual bool GetSoftMask() const { return softMaskSwitch; }
  virtual int32_t GetStencilRef();
  virtual int32_t GetStencilMask();
  // The effects of the node's element and of every ancestor's, around the element's own passes.
  void BeginEffects(CNode* n);
  void EndEffects(CNode* n);
  void PrepareEffects(CNode* n);
  void FinishEffects(CNode* n);
  // The element's render state onto the current device.
  void ApplyRenderState();
  // Per-level stencil masking around the element's drawing (only with "Legacy Mask" "Disabled").
  virtual void ApplyStencil(bool enable);
  bool PushStencilAttrib(uint32_t bits);
  bool PopStencilAttrib();
  // A group's local bounds become the union of its children's boxes; true when any child contributed.
  virtual bool ComputeGroupBounds(int32_t frame, bool recurse, bool allKinds);
  // The local bounds through the current modelview matrix; any output may be null.
  virtual void GetTransformedBounds(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax);
  // Widens the caller's rectangle by the screen rectangles of the text-window children.
  virtual bool GetTextWindowBounds(float* left, float* right, float* top, float* bottom, int32_t frame, bool flag);
  bool positionLock = false;
  bool centerOfRotationShown = false;
  bool stencilPushed = false;  // ApplyStencil(true) pushed attributes that ApplyStencil(false) pops

  // ---- the element record ----
  void WriteElementRecord(Archive& ar);
  void ReadElementRecord(Archive& ar);
  void ReadElementFlags(Archive& ar, int32_t version);
  void ReadElementName(Archive& ar);
  void ReadMaskAndReserved(Archive& ar);
  void ReadObjectEffects(Archive& ar);
  void ReadRenderState(Archive& ar, int32_t version);

  // ---- property bags (all in the element's property container, see PropertyBags.h) ----
  // The index selects a template row for text windows; everything else passes -1.
  virtual bool GetProperty(const std::string& name, Variant* value, int32_t index);
  virtual bool SetProperty(const std::string& name, const Variant* value, int32_t index);
  virtual void RemoveProperty(const std::string& name, int32_t index);
  virtual std::string GetPropertyString(const std::string& name, int32_t index);
  virtual bool SetPropertyString(const std::string& name, const std::string& text, int32_t index);
  virtual CMyMapStringToOb* GetPropertyBags(int32_t index);
  bool GetNamespaceProperty(const std::string& ns, const std::string& name, Variant* value, int32_t index);
  bool SetNamespaceProperty(const std::string& ns, const std::string& name, const Variant* value, int32_t index);
  void RemoveNamespaceProperty(const std::string& ns, const std::string& name, int32_t index);
  CCustProps* GetNamespace(const std::string& ns, int32_t index);
  virtual void ApplyTextureFilter(int32_t unit);
  // Old filter, mip-map and composite-transform properties into their current form; run after a read.
  virtual void ConvertOldSettings();
  // Old render-state properties of records before version 14 into the render-state fields.
  void ConvertOldRenderProperties();
  // The interactive-TV link of old records, as values of the interactive-TV namespace.
  void ApplyItvLink(const std::string& target, bool enabled, const std::string& linkType);

  // ---- state ----
  int32_t recordVersion = 21;
  C3DMotionPath* legacyMotionPath = nullptr;  // owned until the scene reader hands it on
  int32_t polygonMode = 0x1B02;
  int32_t cullFace = 0x405;
  int32_t multisampleMode = 1;
  bool lighting = true;
  bool depthTest = true;
  bool depthWrite = true;
  bool separateSpecular = true;
  int32_t frontFace = 0x901;
  TextureUnit textureUnits[4];
  bool compositeTransform = false;
  int32_t reserved[3] = {0, 0, 0};
  bool reservedFlags[2] = {true, true};
  bool effectsDrawElement = true;
  bool showsSelectionBox = true;
  bool carriedFlag = true;
  double modelview[16] = {};
  int32_t storedInts[3] = {0, 0, -1};
  int32_t carriedInts[2] = {0, 0};
  bool animatesItself = false;
  int32_t playbackCounter = 0;
  bool maskOption = false;
  bool softMaskSwitch = false;
  uint8_t maskBits = 0;
  bool eyeLinearMapping = false;
  bool reflectionMapping = false;
  int32_t textureWrap = 0x2901;
  int32_t texCoordMode = 0;
  bool active = true;
  int32_t kind = Kind3DObject;
  int32_t typeId = TypeGroup;
  uint8_t lockAspect = 0;
  uint8_t centreRelative = 1;
  uint8_t classFlag = 0;
  bool removable = true;
  int32_t boardList = 0;
  int32_t hostList = 0;
  bool boardNeedsRefresh = true;
  bool hostNeedsRefresh = true;
  CNode* node = nullptr;
  bool flagA = false, flagB = false, flagC = false, flagD = false;
  bool showMotionPath = false;
  bool flagE = false, flagF = false;
  std::string name;
  CPrimitive* owner = nullptr;
  int32_t textureFilter = 0;
  int32_t legacyTextureFilter = 0;
  bool flagG = false, flagH = false, flagI = false;
  bool motionPathFlag = false;
  float localBounds[6] = {};
  int32_t tag = -1;
  bool drawOnly = false;
  // The shader-program slot: the program a shader effect (metallic paint, edge border, ...) installed on
  // the element, null without one. Set by the effect's Initialize, cleared by its destructor; the
  // effects page reads it to allow one shader effect on an element and its descendants.
  CGLSLProgram* shaderProgram = nullptr;
  // The texture switch: while off, the element's own texture layers are not applied (refraction turns it
  // off for its lifetime, the shadow caster around its draw).
  uint8_t texturesOn = 1;
  std::vector<std::unique_ptr<CObjectEffect>> objectEffects;
  bool trailingFlags[3] = {false, false, false};
  // The remote-update and external-update switches automation sets (not stored).
  int32_t remoteUpdate = 0;
  int32_t externalUpdate = 0;
  LiveMarkPtr liveMark = std::make_shared<CLiveMark>(this);
};

}  // namespace kesto
