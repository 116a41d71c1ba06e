#pragma once
// The "Effects" page of the properties window: the effects that the selected element can take and
// those it carries, with add and remove, the particle presets, the surface-shader refusals, the one
// animated image effect of 2D images, the embedded settings pane of the current effect and the keys
// of that effect. The add mode, the current effects and the settings panes are shared by every
// instance of the page (one set for the program).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "properties/PageHooks.h"
#include "properties/StylePage.h"

namespace kesto {

class C2DObjectEffect;
class C2DObjectPrimitive;
class CNode;
class CObjectEffect;
class CPrimitive;
class CSceneGraph;
class INodeDocument;

inline constexpr uint32_t kHintEffectsChanged = 1638411;
inline constexpr const char* kTriangleStripRefusal =
    "Currently, the effect %s may not be used on meshes \noptimized to use triangle strips.";
inline constexpr const char* kTextWindowOnlyRefusal = "This effect may only be applied to a 2D text window.";
inline constexpr const char* kAddButtonText = "&Add >>";
inline constexpr const char* kRemoveButtonText = "<< &Remove";

// The object-effect names in their order: the first ten form the short list, all seventeen the full.
const std::array<const char*, 17>& ObjectEffectNames();
inline constexpr int kShortObjectEffectCount = 10;
// The nineteen image-effect names with their type ids.
struct ImageEffectEntry {
  const char* name;
  int32_t typeId;
};
const std::array<ImageEffectEntry, 19>& ImageEffectEntries();
// The names the page offers for an element type id, sorted as the available list shows them.
std::vector<std::string> AvailableEffectNames(int32_t typeId);
// The settings dialog template of an object-effect kind (1 to 10) and of an image-effect type id; 0
// for none.
int ObjectEffectPaneTemplate(int32_t kind);
int ImageEffectPaneTemplate(int32_t typeId);

// The first node of the scene whose element shows `node` through one of its texture rows (a row whose
// source is another object, naming the node); null without one. A 2D image made from a text window
// for an image effect links to the window this way.
CNode* ResolveTextLinks(CSceneGraph* scene, const CNode* node);

// Removes the image effect of a 2D image: its Transparency keys at the effect's first and last frame
// when it has keys, its EffectPct track, and the effect itself. False without an effect.
bool RemoveImageEffectOf(C2DObjectPrimitive* image);

// A settings pane embedded below the lists: one dialog of a template, bound to an effect.
class IEffectSettingsPane {
public:
  virtual ~IEffectSettingsPane() = default;
  virtual int Template() const = 0;
  virtual const void* BoundEffect() const = 0;
  // Binds the pane; with `load` it loads the effect's values, else it initialises itself again.
  virtual void Bind(void* effect, bool load) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsShown() const = 0;
};

// What the page reaches of the program: the canvas of the active scene document, messages, the
// document's views and the settings panes.
class IEffectsPageHost {
public:
  virtual ~IEffectsPageHost() = default;
  // Whether the active scene document has a canvas view.
  virtual bool HasCanvas() { return false; }
  // The canvas's rendering context made current (on) or released; false without a context.
  virtual bool MakeCanvasCurrent(bool on) {
    (void)on;
    return false;
  }
  virtual bool IsCanvasCurrent() { return false; }
  // The 2D image element the image effects of the selected node go to; null without one.
  virtual C2DObjectPrimitive* ImageEffectTarget() { return nullptr; }
  // The canvas removes the image effect of that element; false when it removed none.
  virtual bool RemoveImageEffect() { return false; }
  virtual void RepaintCanvas() {}
  // Hint 1638411 with the element's node to the document's views.
  virtual void NotifyEffectsChanged(CPrimitive* element) { (void)element; }
  // The document an image effect builds its keys with.
  virtual INodeDocument* Document() { return nullptr; }
  // Moves the current frame (the page's key buttons).
  virtual void UpdateTimeDisplay(int32_t frame) { (void)frame; }
  // A message box; `warning` shows the warning icon.
  virtual void ShowMessage(const std::string& text, bool warning) { (void)text, (void)warning; }
  // A new settings pane of a template as a child of the page; null when the program has none for it.
  virtual std::unique_ptr<IEffectSettingsPane> MakePane(int templateId) {
    (void)templateId;
    return nullptr;
  }
  // The page's key controls (5046 to 5049) are shown or hidden.
  virtual void ShowKeyControls(bool shown) { (void)shown; }
  // The pane's place: left of the "<" button minus 55, its bottom edge (page coordinates).
  virtual void PanePosition(int& x, int& y) { x = 0, y = 0; }
};

class CEffectsPropPage : public IStylePage, public IElementPage {
public:
  static constexpr int kTemplate = 590;
  static constexpr int kAvailableId = 4928, kActiveId = 4925, kAddRemoveId = 4926, kRemoveId = 4927;
  static constexpr int kPrevKeyId = 5047, kNextKeyId = 5049;

  explicit CEffectsPropPage(IEffectsPageHost* host = nullptr);
  ~CEffectsPropPage() override;

  // ---- IElementPage ----
  // Another element (or none) lets go of the current effects and their panes, which belong to the
  // element shown before.
  void SetElement(CPrimitive* element) override;
  void ReloadFromElement() override { Refresh(); }
  CPrimitive* Element() const { return m_element; }

  // ---- the page ----
  // The page's data exchange: both lists, the buttons, the current effects and the settings pane.
  void Refresh();
  void ShowEffectSettings(bool force, C2DObjectEffect* imageEffect, bool reload);
  void OnActiveSelected(int row);
  void OnAvailableSelected(int row);
  // Button 4926 and a double click in the available list.
  void OnAddRemove();
  void OnAdd();
  // Button 4927 and a double click in the active list.
  void OnRemove();
  void OnPrevKey() { GoToKey(false); }
  void OnNextKey() { GoToKey(true); }

  const std::vector<std::string>& Available() const { return m_availableRows; }
  const std::vector<std::string>& Active() const { return m_activeRows; }
  int ActiveIndex() const { return m_activeIndex; }
  int AvailableIndex() const { return m_availableIndex; }
  bool AddRemoveEnabled() const { return m_addRemoveEnabled; }
  std::string AddRemoveText() const;
  bool RemoveEnabled() const { return m_removeEnabled; }
  bool KeyControlsShown() const { return m_keysShown; }

  // ---- page-wide state ----
  static bool AddMode();
  static bool SelectionChanged();
  static CObjectEffect* CurrentObjectEffect();
  static C2DObjectEffect* CurrentImageEffect();
  static IEffectSettingsPane* ObjectPane();
  static IEffectSettingsPane* ImagePane();
  // Destroys both panes (the program's windows are going).
  static void DestroyPanes();

  // Runs after every refresh (the window shows the lists again).
  std::function<void()> onRefresh;

  // ---- IStylePage ----
  StylePage Kind() const override { return StylePage::ObjectEffects; }
  std::string GetWindowText() const override { return m_window ? "Effects" : ""; }
  bool WindowExists() const override { return m_window; }
  void CreateWindow() override;
  SIZE MeasureTemplate() const override { return GetStylePageInfo(StylePage::ObjectEffects).templateSize; }
  uint32_t GetFlags() const override { return m_flags; }
  void SetFlags(uint32_t flags) override { m_flags = flags; }

private:
  C2DObjectEffect* FindImageEffect() const;
  bool AddObjectEffectByName(CPrimitive* element, const std::string& name);
  bool AddImageEffectByName(C2DObjectPrimitive* target, const std::string& name);
  void GoToKey(bool next);

  IEffectsPageHost m_plainHost;
  IEffectsPageHost* m_host;
  CPrimitive* m_element = nullptr;
  int m_activeIndex = -1;
  int m_availableIndex = -1;
  std::vector<std::string> m_availableRows;
  std::vector<std::string> m_activeRows;
  bool m_addRemoveEnabled = false;
  bool m_removeEnabled = false;
  bool m_keysShown = false;
  bool m_window = false;
  uint32_t m_flags = 0;
};

}  // namespace kesto
