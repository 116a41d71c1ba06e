#pragma once
// The "Playout" page: one button per scene loaded on each of the first four output channels, grouped
// by channel, and one per visible transition of the chosen scene. A scene button makes its scene
// current on the canvas, a transition button activates its transition, "Transfer" sends the chosen
// scene's channel to air and "Play" starts or stops it. The buttons' faces show the play states.
// This is the page's data; its Qt view makes a colour button for each entry.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "properties/PageHooks.h"
#include "properties/StylePageModel.h"

namespace kesto {

class CFrameBuffer;
class CSceneElements;
class CSceneGraph;
class CTimelineDoc;

inline constexpr COLORREF kPlayoutTriggerColour = RGB(192, 192, 0);
inline constexpr COLORREF kPlayoutLiveColour = RGB(192, 0, 0);
inline constexpr COLORREF kPlayoutIdleColour = RGB(0, 192, 0);
inline constexpr COLORREF kPlayoutTextColour = RGB(255, 255, 255);
inline constexpr COLORREF kSystemButtonText = RGB(0, 0, 0);
inline constexpr COLORREF kSystemButtonFace = RGB(240, 240, 240);

// One dynamic button as the page keeps it.
struct DynamicButtonData {
  RECT Rect{};
  std::string Label;
  int Id = 0;
  CSceneGraph* Scene = nullptr;
  CSceneElements* Record = nullptr;
  int Kind = 1;  // 1 a scene, 0 a transition
  bool IsCurrent = false;
  COLORREF text = kPlayoutTextColour;
  COLORREF face = kPlayoutIdleColour;

  // The caption: labels over 10 characters show their first 12 and "...".
  static std::string Caption(const std::string& label);
  // The Arial character height: 12 up to 8 characters, 11 for 9 or 10, 10 beyond.
  static int FontHeight(const std::string& label);
  // The next control id of the run, from 1025 up, never reused.
  static int NextId();
};

// The buttons of one group box, laid out three a row inside it.
class CDynamicButtonArray {
public:
  static constexpr int kButtonWidth = 75, kButtonHeight = 25;

  explicit CDynamicButtonArray(int groupBoxId = 0) : GroupBoxId(groupBoxId) {}
  DynamicButtonData& AddButton(const std::string& label, CSceneGraph* scene, int kind);
  // Forgets every button; with hideGroup the group box is hidden too.
  void Clear(bool hideGroup);
  DynamicButtonData* CurrentButton() { return Current < 0 ? nullptr : &buttons[size_t(Current)]; }
  DynamicButtonData* FindScene(const CSceneGraph* scene);

  int GroupBoxId;
  RECT group{0, 0, 25, 10};  // the group box in page coordinates
  bool groupVisible = true;
  std::string caption;
  int NextTop = 0, NextLeft = 0;
  int Current = -1;
  std::vector<DynamicButtonData> buttons;
};

// What the page asks of the program.
class IPlayoutPageHost {
public:
  virtual ~IPlayoutPageHost() = default;
  virtual void HideSceneWindows(bool hide) = 0;
  // The page takes the keyboard focus after a scene click.
  virtual void TakeFocus() {}
};

class CPlayoutPropPg : public CStylePageModel, public ISceneApplyPage {
public:
  static constexpr int kGroupIds[5] = {2559, 2560, 2561, 2562, 2563};
  static constexpr const char* kGroupCaptions[5] = {"Frame Buffer 1", "Frame Buffer 2", "Frame Buffer 3",
                                                    "Frame Buffer 4", "Transitions"};
  static constexpr uint32_t kRecolourMessage = 1618;
  static constexpr uint32_t kPlayButtonMessage = 1617;

  CPlayoutPropPg(CStyleView* owner, IPlayoutPageHost* host);
  ~CPlayoutPropPg() override;
  // The page made last and still alive (the properties window keeps one), or none.
  static CPlayoutPropPg* Live();
  void SetDocumentSource(std::function<CTimelineDoc*()> source) { m_source = std::move(source); }
  // Becoming active the page tells its sheet (code 0); the view applies it with the scene document,
  // which refreshes it.
  void OnSetActive() override;
  void ApplyWithSceneDoc(CTimelineDoc& document) override { Refresh(&document); }
  // A scene loaded, made current, renamed or changed elsewhere: the page, when shown, rebuilds.
  void OnSceneChanged(CTimelineDoc& document, uint32_t code) override;

  void Refresh(CTimelineDoc* doc);
  void SelectScene(CSceneGraph* scene);
  void ClearAll();
  // Message 1618: recolours that scene's button in the channel's group (channel 0 the first).
  void OnRecolour(CSceneGraph* scene, int channel);
  // Messages 1617 and 1618 as the page's window receives them; true when handled.
  bool OnPageMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
  void UpdatePlayButton();
  void UpdateTransferButton();

  // A click on a button of group 0 to 4, by its place in the group.
  void OnButton(int group, int index);
  void OnTransfer();
  void OnPlay();

  // The face a scene's button shows.
  static COLORREF SceneColour(CSceneGraph& scene);

  std::array<CDynamicButtonArray, 5> groups;
  int CurrentArray = -1;
  RECT pageClient{0, 0, 278, 455};
  struct ColourButton {
    bool enabled = false;
    std::string caption;
    COLORREF text = kSystemButtonText, face = kSystemButtonFace;
  } play{false, "Play"}, transfer{false, "Transfer"};

private:
  bool FillGroup(int group, CFrameBuffer* channel, int anchor, CSceneElements* chosen);
  void ShowTransitions(CSceneGraph* scene, int anchor);
  void PlaceBelow(int group, int anchor);
  void Recolour(DynamicButtonData& button, bool current);
  void OnSceneClick(int group, DynamicButtonData& button);
  CFrameBuffer* ChannelOf(CSceneGraph* scene) const;
  bool PlayableChosen(CSceneGraph*& scene, CFrameBuffer*& channel) const;

  IPlayoutPageHost* m_host;
  std::function<CTimelineDoc*()> m_source;
  CTimelineDoc* m_doc = nullptr;
  int m_refreshes = 0;
  bool m_commands = true;
  bool m_clicking = false;  // a button's own scene change does not rebuild the buttons under it
  std::atomic<bool> m_updatingPlay{false};
  std::array<RECT, 5> m_homes{};
};

}  // namespace kesto
