#pragma once
// The "Surface" page: the materials and textures of the selected element. The properties view fills
// one settings record per surface (surface 0 the whole element) and hands the element over; the page
// shows the current record for the current surface and texture unit, decides which controls apply to
// the element's role (3D model, character, 2D image, text window, group), reports every edit as
// (code << 16) | surface, and itself carries out the texture sources (image, movie, 2D text window,
// colour ramp, live video), the database link, the update and embed flags, the texture filters and
// the model commands ("Stripify", smoothing "Update", "Deconstruct").
//
// Everything above this folder (dialogs, the canvas view's context and redraw, the image replacement
// of a 2D image, movie managers, the texture-unit and LOD-bias queries) goes through ISurfacePageHost;
// the program installs one, tests install their own. The Qt view (properties/ui) only shows the state
// kept here and calls the handlers.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elements/ModelMovieSettings.h"
#include "gl_resources/textures/TexFilter.h"
#include "outside/velmar2dcg/AnchorInformation.h"
#include "properties/StylePageModel.h"

namespace kesto {

class CMovieDialog;
class CNode;
class CPrimitive;
class CSceneListDlg;
class CSurfacePropPage;
class IModelMovie;
struct SurfaceSettings;

// Control ids of the page ("Surface", 185 x 484 dialog units). Labels without an id of their own in
// the template get ids from 9000 up.
enum SurfaceControl : int32_t {
  kSurfDiffuseButton = 1282, kSurfSpecularButton = 1283, kSurfAlphaSpin = 1269, kSurfAlphaSlider = 1275,
  kSurfShininessSpin = 1305, kSurfShininessSlider = 1258, kSurfTextureButton = 1296, kSurfRefresh = 5093,
  kSurfUnitList = 4765, kSurfSourceList = 5101, kSurfModeList = 4793,
  kSurfXOffsetReset = 5125, kSurfXOffsetSpin = 1309, kSurfYOffsetReset = 5127, kSurfYOffsetSpin = 1310,
  kSurfXScaleReset = 5128, kSurfXScaleSpin = 1307, kSurfYScaleReset = 5129, kSurfYScaleSpin = 1704,
  kSurfRotateReset = 5130, kSurfRotateSpin = 1219, kSurfTexAlphaReset = 5131, kSurfTexAlphaSpin = 1707,
  kSurfMappingList = 5108, kSurfTexGenList = 5110, kSurfWrap = 1607, kSurfFlipH = 4795, kSurfFlipV = 4794,
  kSurfMinifyList = 5103, kSurfMagnifyList = 5105, kSurfAnisotropyList = 5106, kSurfMipmapList = 5104,
  kSurfBlurReset = 5287, kSurfBlurSpin = 5286, kSurfDBLink = 5063, kSurfZltUpdate = 5068,
  kSurfExternalUpdate = 5074, kSurfSurfaceList = 1144, kSurfLockSelection = 4787,
  kSurfHighlightSelection = 5076, kSurfStripify = 5165, kSurfDeconstruct = 5160, kSurfSmoothingSpin = 1709,
  kSurfUpdate = 5137, kSurfEmbedGeometry = 5013, kSurfEmbedTextures = 1393, kSurfTriangleLabel = 1609,
  kSurfSizeLabel = 5034,
  kSurfDiffuseLabel = 9000, kSurfSpecularLabel, kSurfTextureLabel, kSurfModeLabel, kSurfMappingLabel,
  kSurfTexGenLabel, kSurfMinifyLabel, kSurfMagnifyLabel, kSurfAnisotropyLabel, kSurfSmoothingLabel,
  kSurfSizeCaption,
};

// Window messages the page takes.
inline constexpr unsigned kSurfaceTextureChangedMessage = 1241;  // the texture button holds a new file
inline constexpr unsigned kSurfaceSourceActionMessage = 1629;    // the texture button was clicked
inline constexpr unsigned kSurfaceStoreLinkMessage = 1209;       // the link goes into the element
inline constexpr unsigned kSurfaceForcedPreviewMessage = 1630;   // the colour dialog's preview: nothing

inline constexpr const char* kLiveVideoSourceName = "Quon Video Input";
inline constexpr const char* kInvalidSelectionText = "Invalid Selection";
inline constexpr const char* kNoObjectSourcesText = "There are no valid object sources in the scene!";
inline constexpr const char* kOnly3DObjectsText = "This feature is only supported for 3D objects";
inline constexpr const char* kUnknownModelTypeText = "Unknown 3DPrimitive Type";
inline constexpr const char* kNoVertexBufferText =
    "Vertex Buffer Object for %s not found! \nA VBO is needed to process triangle strips";

// The element's role on the page.
enum class SurfaceRole { None, Model3D, Character, Image2D, TextWindow, Other };

// The texture button's content (the fill button of the page): a file of a kind (0 none, 1 image,
// 2 image or movie, 3 ramp), the ramp it previews, and the live-video flag.
struct TextureButtonState {
  int32_t fillType = 1;  // 1 file
  int32_t fileKind = 0;
  std::string file;
  AnchorInformation anchors{};
  int32_t drawingCase = 0;
  bool liveVideo = false;
  bool enabled = true;
};

// The database link the page keeps and moves to and from the element.
struct SurfaceDBLink {
  std::string dataSource, table, field;
  int32_t record = 1;
  int32_t settings = 0;  // low byte: enabled
  bool operator==(const SurfaceDBLink&) const = default;
};

// A movie texture's settings as the movie dialog gives them.
using MovieTextureSettings = ModelMovieSettings;

// What the page asks of the program above it. Every answer has a neutral default (no dialog: cancel).
class ISurfacePageHost {
public:
  virtual ~ISurfacePageHost() = default;
  // GL_MAX_TEXTURE_UNITS of the canvas view's context (queried once per context; 0 without one).
  virtual int32_t MaxTextureUnits() { return 0; }
  // GL_MAX_TEXTURE_LOD_BIAS of the canvas view's context (0 without one).
  virtual double MaxLodBias() { return 0.0; }
  // Makes the canvas view's context current; true when this call made it current (release owed).
  virtual bool MakeCanvasCurrent() { return false; }
  virtual void ReleaseCanvas() {}
  virtual void RedrawCanvas() {}
  // The canvas view recomputes the animation length (a movie source changed).
  virtual void RecomputeAnimationLength() {}
  // The canvas view's current frame.
  virtual int32_t CanvasFrame() { return 0; }
  // Whether Ctrl is held.
  virtual bool ControlHeld() { return false; }
  // The texture button's graphics file chooser on the current file; false on cancel (or while the main
  // frame is busy, with a beep).
  virtual bool ChooseImageFile(const std::string& current, std::string* chosen) { (void)current, (void)chosen; return false; }
  // The movie dialog; false on cancel.
  virtual bool RunMovieDialog(CMovieDialog& dialog) { (void)dialog; return false; }
  // The scene-list dialog placed at its position; false on cancel.
  virtual bool RunSceneList(CSceneListDlg& dialog) { (void)dialog; return false; }
  // The database-link dialog; false on cancel.
  virtual bool RunDBLinkDialog(SurfaceDBLink& link) { (void)link; return false; }
  // A movie element's own link fields, read into `link` or stored from it; false when `movie` is not a
  // movie element.
  virtual bool TransferMovieDBLink(CPrimitive* movie, SurfaceDBLink& link, bool store) {
    (void)movie, (void)link, (void)store;
    return false;
  }
  // A movie element's own update switches (Zeltrin, external), read into the two flags or stored from
  // them; false when `movie` is not a movie element.
  virtual bool TransferMovieUpdateSwitches(CPrimitive* movie, bool& zlt, bool& external, bool store) {
    (void)movie, (void)zlt, (void)external, (void)store;
    return false;
  }
  // The colour dialog of the properties window for a target (1 diffuse, 2 specular, 3 ramp of the
  // texture button, which is loaded with `ramp` when given).
  virtual void OpenColourDialog(CSurfacePropPage& page, int32_t target) { (void)page, (void)target; }
  // The main frame's invert-alpha display setting.
  virtual void SetInvertAlphaDisplay(bool on) { (void)on; }
  // A new movie manager for an element, set up from the settings and opened on their file (or set up
  // by the manager's fallback when the file does not open); none without media.
  virtual std::unique_ptr<IModelMovie> CreateMovie(CPrimitive* owner, const MovieTextureSettings& settings);
};
void SetSurfacePageHost(ISurfacePageHost* host);  // not owned; null restores the defaults
ISurfacePageHost& SurfacePageHost();

class CSurfacePropPage : public CStylePageModel {
public:
  explicit CSurfacePropPage(CStyleView* owner);
  ~CSurfacePropPage() override;

  // ---- what the properties view uses ----
  // Reports an edit of the current surface.
  void Edit(int32_t code) { ReportEdit(LPARAM((uint32_t(code) << 16) | uint32_t(currentSurface & 0xFFFF))); }
  // A colour was picked on the page (and the page became active).
  void ColourPicked() { ReportEdit(-99); }
  void OnSetActive() override { ReportEdit(-99); }
  // The element shown; the records are the view's, filled before.
  void SetPrimitive(CPrimitive* shown);
  // The current record from the element's attributes.
  void LoadSurfaceSettings();
  // OnInitDialog: the blur maximum, the filter lists and the first load.
  void CreateWindow() override;

  // ---- the exchange ----
  void UpdateData(bool store);
  void EnableTextureControls(bool main, bool detail);

  // ---- control handlers (the view calls them with the control's new value) ----
  void OnAlphaSpin(double value);
  void OnAlphaSlider(int32_t position);
  void OnShininessSpin(double value);
  void OnShininessSlider(int32_t position);
  void OnSpin(int32_t id, double value);  // offsets, scales, rotation, texture alpha, blur
  void OnReset(int32_t id);
  void OnModeList(int32_t selection);
  void OnMappingList(int32_t selection);
  void OnTexGenList(int32_t selection);
  void OnCheck(int32_t id, bool checked);
  void OnFilterList(int32_t id, int32_t value);  // item data: GL enumerant or anisotropy level
  void OnMipmapList(int32_t value);
  void OnUnitList(int32_t selection);
  void OnSurfaceList(int32_t selection);
  void OnSourceList(int32_t selection);
  void OnColourButton(int32_t id);  // diffuse or specular button
  void OnSmoothingSpin(double value) { smoothingShown = value; }

  // ---- texture sources ----
  void RunSourceAction(int32_t choice, bool fromButton = false);
  // Message 1629: the texture button was clicked.
  void OnTextureButtonClicked() { RunSourceAction(sourceChoice, true); }
  // Message 1241: the texture button holds a new file or ramp.
  void ApplyChosenTexture();
  // The texture button's content changes (file dialog, drop, the colour dialog's ramp), then 1241.
  void TextureButtonTakesFile(const std::string& path);
  void TextureButtonTakesRamp(const AnchorInformation& anchors, int32_t drawingCase);
  // The texture button's live-video flag is set (the board's video input as the texture).
  void TextureButtonTakesLiveVideo();
  void ClearTexture();
  void ChooseMovieTexture();
  void ChooseTextSource();
  void RefreshTexture();

  // ---- database link, flags, model commands ----
  void OnDBLink();
  void TransferDBLink(bool store);
  void OnStripify();
  void OnSmoothingUpdate();
  void OnDeconstruct();

  // ---- what the view shows ----
  bool IsEnabled(int32_t id) const;
  bool IsVisible(int32_t id) const;
  SurfaceRole Role() const { return m_role; }
  bool Is3D() const;
  bool IsLeaf() const;
  const SurfaceSettings* Current() const;
  // The spin value as shown (the X offset of an element that is not 3D shows negated).
  double ShownXOffset() const;
  static double BlurMaximumFor(double maxLodBias) { return (maxLodBias + 1.0) * 50.0; }
  double BlurMaximum() const { return m_blurMaximum; }
  int32_t TextureUnitCount() const { return m_unitCount; }
  const CTexFilter& Filters() const { return m_filter; }
  // The stored-size text ("%2.2f %s").
  static std::string FormatSize(int64_t bytes);
  // The element type rules the page uses.
  static bool Is3DObjectType(int32_t type);
  static int64_t StoredSizeOf(CPrimitive* element);
  static bool TextureLoadFlagsOf(CPrimitive* element, int32_t* flags);
  static SurfaceRole RoleOf(CPrimitive* element);
  // The canvas view's question while it draws a model: a surface page with "Highlight Selection" on
  // shows this element; *group is its current surface's group (-1 for surface 0).
  static bool HighlightedSurface(const CPrimitive* element, int32_t* group);
  // A click on the canvas picked a surface of the element the page shows (1 for the first group): the
  // page shows it. False when the page shows another element or has no such surface.
  bool ShowPickedSurface(const CPrimitive* picked, int32_t surface);

  // ---- the data (the view fills records, currentSurface and textureUnit) ----
  std::vector<SurfaceSettings> records;  // N + 1
  int32_t currentSurface = 0;
  int32_t textureUnit = 0;
  uint8_t renderFlag = 0;  // element byte 24
  CPrimitive* element = nullptr;

  int32_t sourceChoice = 0;  // 0-4 as listed, 5 live video (no entry)
  int32_t colourTarget = 0;  // 0 none, 1 diffuse, 2 specular, 3 ramp
  bool lockSelection = true;
  bool highlightSelection = false;
  bool embedTextures = false;
  bool embedGeometry = false;
  bool zltUpdate = false;
  bool externalUpdate = false;
  SurfaceDBLink link;
  int32_t mipmapBits = 0;
  double smoothingShown = 0.0;
  TextureButtonState textureButton;

  // Shown lists and labels.
  std::vector<std::string> surfaceEntries;
  int32_t surfaceSelection = -1;
  std::vector<std::string> unitEntries;
  int32_t unitSelection = -1;
  std::vector<std::string> sourceEntries;
  int32_t modeSelection = 1;
  int32_t mappingSelection = 0;  // -1: nothing shown
  int32_t texGenSelection = 0;
  GLenum minFilter = GL_LINEAR, magFilter = GL_LINEAR;
  int32_t anisotropy = 1;
  std::string diffuseLabel = "Diffuse : ";
  std::string triangleLabel;
  std::string sizeLabel;

private:
  SurfaceSettings* Record();
  void SetEnabled(int32_t id, bool on) { m_enabled[id] = on; }
  void SetVisible(int32_t id, bool on) { m_visible[id] = on; }
  void LoadPage();
  void StorePage();
  void RebuildSurfaceList();
  void RebuildUnitList();
  void LoadUpdateFlags();
  void StoreUpdateFlags();
  bool TransferMovieSwitches(bool store);
  void ApplyFilters();
  void ReportSourceToAll(int32_t kind, const std::string& name, bool withRamp);
  CNode* Node() const;
  class CTimelineDoc* SceneDocument() const;

  SurfaceRole m_role = SurfaceRole::None;
  CPrimitive* m_lastElement = nullptr;
  CTexFilter m_filter;
  double m_blurMaximum = 50.0;
  int32_t m_unitCount = -1;  // read once
  bool m_loading = false;
  std::map<int32_t, bool> m_enabled;
  std::map<int32_t, bool> m_visible;
};

// The colour dialog's live preview of a surface colour. The page that opens the dialog for its diffuse
// or specular colour becomes the preview page; while the dialog's preview target is that page's element
// and it is in solid mode, each preview sets the colour on the element (attribute 10 or 11 at the page's
// surface and texture unit). Ending the preview gives the element the colour it had, so that the edit
// that follows is one undo step from the old colour.
void BeginSurfaceColourPreview(CSurfacePropPage& page);
// 1 diffuse, 2 specular, 0 when no surface page previews into `previewTarget`.
int SurfaceColourPreviewKind(const void* previewTarget, bool solidMode);
// A forced preview is message 1630 to the page, which leaves everything as it is.
void PreviewSurfaceColour(const void* previewTarget, COLORREF colour, bool force);
void EndSurfaceColourPreview();

}  // namespace kesto
