#pragma once
// One bank of a generic GPIO board reached through the generic GPIO control: its pins in line groups,
// the configuration text the control takes for the bank, group directions and the stored record of the
// bank's pins.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "control/Gpi.h"

namespace kesto {

class Archive;
class CGenericGPI;

// The process-wide idle level of generic outputs (the setting "Default High", 1 unless changed).
int GetDefaultHigh();
void SetDefaultHigh(int value);

// A device whose pins form groups.
class CGPIBank : public CGPI {
public:
  using Group = std::list<CGPIBankPin*>;
  using CGPI::CGPI;
  // The pin count, as the bank reports it.
  virtual int GetBankPinCount() const { return GetPinCount(); }
  int GetGroupCount() const { return int(m_groups.size()); }

protected:
  std::vector<std::unique_ptr<Group>> m_groups;
};

class CGPIGeneric : public CGPIBank {
public:
  static constexpr int32_t kRecordVersion = 1;

  // Builds the pins from what the control reports for `bank`. `control` may be null or have no
  // dispatch object: the device then has no pins.
  CGPIGeneric(std::string name, std::shared_ptr<CGenericGPI> control, int32_t bank);
  ~CGPIGeneric() override;

  int GetKind() const override { return kGpiKindGeneric; }
  bool FireOutput(const CGpiPin& pin, int mode) override;

  std::string GetConfigString() const;
  void SetGroupDirection(int group, int direction);
  Group* GetGroup(int group) const;
  CGPIBankPin* GetGroupFirstPin(int group) const;
  bool IsBank(const CGenericGPI* control, int32_t bank) const { return control == m_control.get() && bank == m_bank; }
  int32_t GetBankIndex() const { return m_bank; }
  bool HasBankSize() const { return m_bankSizeId != -1; }
  CGenericGPI* GetControl() const { return m_control.get(); }
  // Stores or loads the bank's record (version 1); a stored record of another pin count is read and
  // ignored.
  void Serialize(Archive& ar);

protected:
  CGpiPin* PinAt(int index) override { return &m_pins[size_t(index)]; }

private:
  void BuildFixedGroups();
  void BuildReportedGroups();
  Group* AddGroup();

  std::vector<CGPIBankPin> m_pins;
  std::shared_ptr<CGenericGPI> m_control;
  int32_t m_bank;
  int32_t m_bankSizeId = -1;
  int32_t m_reportedGroups = 0;
};

}  // namespace kesto
