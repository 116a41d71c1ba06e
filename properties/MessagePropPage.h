#pragma once
// The "Transition" page: the current scene's name, description, persistence, priority and swap-update
// switch; the loop, hold and continuous switches of the nodes selected in the active transition; the
// active transition's members, playout visibility, re-activation and hot keys. Each change goes to the
// scene at once and is echoed as a line of automation script.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "properties/PageHooks.h"
#include "properties/StylePageModel.h"

namespace kesto {

class CNode;
class CSceneElements;
class CSceneGraph;
class CTimelineDoc;

// What the page asks of the program: its two dialogs.
class IMessagePageHost {
public:
  virtual ~IMessagePageHost() = default;
  // The transition list for a node with several transitions; false on Cancel.
  virtual bool ChooseSourceTransition(CNode& node, std::string& name) = 0;
  // The hot-key dialog for the scene's transition; true on OK, the transition then holds its choice.
  virtual bool RunHotkeyDialog(CSceneGraph& scene, const std::string& transition) = 0;
};

struct MessageListItem {
  std::string name;
  CNode* node = nullptr;
  bool selected = false;
};

class CMessagePropPage : public CStylePageModel, public ISceneApplyPage {
public:
  enum CheckState : int { Unchecked = 0, Checked = 1, Indeterminate = 2 };
  static constexpr const char* kAddCaption = "&Add >>";
  static constexpr const char* kRemoveCaption = "<< &Remove";

  CMessagePropPage(CStyleView* owner, IMessagePageHost* host);
  ~CMessagePropPage() override;
  // The page made last and still alive (the properties window keeps one), or none.
  static CMessagePropPage* Live();
  std::string Caption() const override { return "Transition"; }
  // Where the page finds the active scene document when it becomes active.
  void SetDocumentSource(std::function<CTimelineDoc*()> source) { m_source = std::move(source); }
  // Becoming active the page tells its sheet (code 0); the view applies it with the scene document,
  // which refreshes it.
  void OnSetActive() override;
  void ApplyWithSceneDoc(CTimelineDoc& document) override { RefreshPage(&document, nullptr); }
  // A scene, transition or selection change made elsewhere: the page, when shown, reads the scene again.
  void OnSceneChanged(CTimelineDoc& document, uint32_t code) override;

  // Fills the page from the scene of the record, else from the document's current canvas scene.
  void RefreshPage(CTimelineDoc* doc, CSceneElements* record);
  CSceneGraph* Scene() const { return m_scene; }

  // ---- the scene ----
  void OnNameEdit(const std::string& text);
  void OnNameLeave();
  void OnDescriptionEdit(const std::string& text);
  void OnDescriptionLeave();
  void OnPersistent(bool on);
  void OnSwapUpdate(bool on);
  void OnPriorityMoved(int position);
  void OnPriorityEndTrack();
  static int PriorityToPosition(int priority) { return 6 - priority; }
  static int PositionToPriority(int position) { return 6 - position; }

  // ---- the selected nodes of the active transition ----
  void OnLoop();
  void OnHoldLastFrame();
  void OnContinuous();

  // ---- the active transition ----
  void OnAddRemove();
  // A click on an item of "Active" (activeList) or "Available", with the keys held.
  void OnListClick(bool activeList, int item, bool shift, bool ctrl);
  void OnVisible(bool on);
  void OnPreventReactivation(bool on);
  void OnAddAtCurrentFrame(bool on) { AddAtCurrentFrame = on ? 1 : 0; }
  void OnNextTransition(const std::string& text);
  // The hidden node chooser changed: the node properties are shown again.
  void OnNodeChooser(int index);
  void OnConfiguration();

  // The hot-key display texts.
  static std::string KeyboardText(int32_t packed);
  static std::string GpiText(int32_t gpi);
  // The "Node Properties" caption for one node.
  static std::string SingleNodeCaption(const std::string& name);
  // A text as it goes inside a script string literal.
  static std::string Quote(const std::string& text);

  // ---- page values ----
  int Persistent = 0, SwapUpdatePriority = 0, VisibleOnPlayoutPanel = 0, AddAtCurrentFrame = 0, PreventReactivation = 0;
  std::string SceneName, SceneDescription, NextTransition;
  int PriorityPosition = 1;

  // ---- what the controls show ----
  std::string transitionCaption, nodeCaption, addRemoveCaption;
  bool addRemoveVisible = false;
  std::vector<MessageListItem> available, active;
  int loopState = Unchecked, holdState = Unchecked, continuousState = Unchecked;
  bool loopEnabled = false, holdEnabled = false, continuousEnabled = false;
  std::string keyboardText, gpiText;
  // The "Next Transition" list: "None" and the scene's transitions.
  std::vector<std::string> nextTransitions;
  // The hidden node chooser: the scene's nodes in priority order.
  std::vector<std::string> nodeChoices;

private:
  std::vector<CNode*> SelectedActiveNodes() const;
  void ShowNodeProperties();
  void ShowAddRemove();
  void ShowHotKeys();
  void ShowNextTransitions();
  void Notify(uint32_t hint, void* object);
  bool IsDefaultTransition() const;

  IMessagePageHost* m_host;
  std::function<CTimelineDoc*()> m_source;
  CTimelineDoc* m_doc = nullptr;
  CSceneGraph* m_scene = nullptr;
  CSceneElements* m_record = nullptr;
  int m_refreshes = 0;
  bool m_nameChanged = false, m_descriptionChanged = false;
  bool m_notifying = false;  // the page's own hints do not refresh it
  std::vector<bool> m_remembered[2];  // 0 "Available", 1 "Active"
  int m_anchor[2] = {0, 0};
};

}  // namespace kesto
