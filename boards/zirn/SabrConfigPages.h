#pragma once
// The models of the hardware configuration sheet's first two pages: the board use of the four slots
// ("Configure Board Use") and the settings of one board at a time ("Setup Board Configuration"). The
// settings page acts on the selected board's channel at once; the widgets above only show the models'
// state and pass the operator's choices in.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "boards/zirn/SabrBoardConfig.h"
#include "platform/ChoiceList.h"

namespace kesto {

class CFrameBuffer;
class CFrameBufferMgr;

// What the pages read of the boards.
class ISabrBoardSlots {
public:
  virtual ~ISabrBoardSlots() = default;
  virtual std::shared_ptr<CFrameBuffer> ChannelNumber(int number) = 0;  // output channel 1-4
  virtual std::shared_ptr<CFrameBuffer> ChannelOnSlot(int slot) = 0;   // the channel bound to board slot 0-3
  virtual int BoardCount() = 0;
  virtual int CurrentChannelSlot() = 0;  // the current output channel's board slot, -1
  virtual bool SlotSupportsSD(int slot) = 0;
  virtual bool SlotSupportsHD(int slot) = 0;
  // The slot's board family (32 Leitch) and how many earlier slots share it.
  virtual bool SlotKind(int slot, int* kind, int* familyIndex) = 0;
  virtual bool IsEditingOnOutput() = 0;
};

// The slots as the output-channel manager of the scene document knows them.
class CFrameBufferMgrSlots : public ISabrBoardSlots {
public:
  explicit CFrameBufferMgrSlots(CFrameBufferMgr* manager, std::function<bool()> editingOnOutput = {})
      : m_manager(manager), m_editingOnOutput(std::move(editingOnOutput)) {}
  std::shared_ptr<CFrameBuffer> ChannelNumber(int number) override;
  std::shared_ptr<CFrameBuffer> ChannelOnSlot(int slot) override;
  int BoardCount() override;
  int CurrentChannelSlot() override;
  bool SlotSupportsSD(int slot) override;
  bool SlotSupportsHD(int slot) override;
  bool SlotKind(int slot, int* kind, int* familyIndex) override;
  bool IsEditingOnOutput() override { return m_editingOnOutput && m_editingOnOutput(); }

private:
  CFrameBufferMgr* m_manager;
  std::function<bool()> m_editingOnOutput;
};

// ---- "Configure Board Use" ----

class CQuonSabrBoardsPage {
public:
  struct Slot {
    bool present = false;
    bool enabled = true;          // all of the slot's controls
    bool unusedEnabled = true;
    bool previewEnabled = true;
    int checked = -1;             // the radio button of its use (0 unused, 1 air, 2 preview), -1 none
    int picture = 0;              // 1-4, 0 hidden
    std::string serialNumber;
    std::string typeText;
  };

  CQuonSabrBoardsPage(BoardSetup* setup, ISabrBoardSlots* boards, int slotCount = 4);
  void OnInitDialog();
  // The operator chose "Unused" (0), "Air Channel" (1) or "Preview Channel" (2) for board n (1-4).
  void ChooseUse(int board, int use);
  void OnOK();
  const Slot& SlotState(int slot) const { return m_slots.at(size_t(slot)); }

private:
  void Normalise(int board);
  void NormaliseAll();
  void Refresh(int board);
  void RefreshAll();

  BoardSetup* m_setup;
  ISabrBoardSlots* m_boards;
  int m_slotCount;
  int m_boardCount = 0;
  int m_channels[4] = {1, 2, 3, 4};
  std::array<Slot, 4> m_slots{};
};

// ---- "Setup Board Configuration" ----

class CQuonSabrSettingPage {
public:
  // What the page shows and which controls take input.
  struct Controls {
    bool advanced = false;
    bool ancillary = true;      // pass-through and reset line
    bool keyed = true;          // shape video in and key input
    bool colourPhase = false;   // colour phase, its spin, "Invert (PAL)" and "Auto"
    bool verticalAdjust = true;
    bool backgroundLine = true;
    bool shapeVideoIn = true;
    bool standard = true;
  };
  struct BoardButton {
    bool enabled = true;
    bool pictureShown = false;
    std::string typeText;
    std::string versionText;
  };
  struct Range {
    int minimum = 0, zero = 0, maximum = 0;
  };
  // The page's values of the selected board.
  struct Values {
    bool passThrough = false;
    int backgroundLine = 20;
    int horizontalAdjust = 0;
    int verticalAdjust = 0;
    bool keyInput = false;
    bool videoInLayer = true;  // on
    bool shapeVideoIn = false;
    int ancillaryResetLine = 10;
    bool invertPal = false;
    int colourPhase = 48;
    bool autoGenlock = false;
    bool internalKeyer = true;
  };

  CQuonSabrSettingPage(BoardSettings* settings, ISabrBoardSlots* boards);
  void OnInitDialog();
  void SelectBoard(int slot);  // 0-3
  void OnClose();              // the sheet closes, with OK or Cancel

  // The operator's actions; false when the board refused (edit fields then show their old value).
  bool SetKeyInput(bool on);
  bool SetVideoInLayer(bool on);
  bool SetPassThrough(bool on);
  bool SetShapeVideoIn(bool on);
  bool SetInternalKeyer(bool on);
  bool EditVerticalAdjust(int value);
  bool EditHorizontalAdjust(int value);
  bool EditAncillaryResetLine(int value);
  bool EditBackgroundLine(int value);
  bool EditColourPhase(int value);
  bool SetInvertPal(bool on);
  bool SetAuto(bool on);
  bool DefaultHorizontal();
  bool DefaultVertical();
  bool ChooseStandard(int index);  // shows "Cannot set selected video standard" on failure
  bool ChooseGenlock(int index);
  bool Advanced(void* parent);

  int SelectedBoard() const { return m_selected; }
  const Values& GetValues() const { return m_values; }
  const Controls& GetControls() const { return m_controls; }
  const BoardButton& Button(int slot) const { return m_buttons.at(size_t(slot)); }
  ChoiceList& Standards() { return m_standards; }
  ChoiceList& Genlocks() { return m_genlocks; }
  Range HorizontalRange() const { return m_horizontal; }
  Range VerticalRange() const { return m_vertical; }
  // The options word of the selected board, which the Leitch advanced settings edit.
  uint32_t* OptionBits() { return &m_settings->optionBits[m_selected]; }

  static constexpr const char* kStandardRefused = "Cannot set selected video standard";

private:
  std::shared_ptr<CFrameBuffer> Channel() const;
  uint32_t BoardId(int slot) const;
  int LeitchNumber(int slot) const;  // the slot's number among the Leitch boards, -1 when none
  void Validate();
  void Load();
  void Store();
  void FillStandards();
  void FillGenlocks();
  void LoadRanges();
  bool SendOption(int option, int value);

  BoardSettings* m_settings;
  ISabrBoardSlots* m_boards;
  int m_selected = 0;
  Values m_values;
  Controls m_controls;
  std::array<BoardButton, 4> m_buttons{};
  ChoiceList m_standards, m_genlocks;
  int m_format = kDefaultFormatCode;
  bool m_formatUnlisted = false;  // the record's format is in no list entry: kept as it is
  int m_genlock = 1;
  Range m_horizontal, m_vertical;
};

}  // namespace kesto
