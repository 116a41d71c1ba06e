#pragma once
// The value behind a clock or timer: the time of day or a running count, and the text the element
// shows for it through its format.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "animation/ClockTimerFormat.h"

namespace kesto {

class Archive;
class IClockTimerOwner;

// Where values read the time: the calendar time and the steady tick count in seconds. Tests install
// their own; nullptr restores the system clocks.
struct ClockSource {
  std::function<time_t()> now;
  std::function<double()> ticks;
};
void SetClockSource(const ClockSource* source);
time_t ClockNow();
double ClockTicks();

class CClockTimerValue {
public:
  explicit CClockTimerValue(IClockTimerOwner* owner, std::unique_ptr<CClockTimerFormat> format);
  virtual ~CClockTimerValue() = default;
  virtual int SetFormat(const std::string& text);
  virtual std::string GetText(bool update);
  virtual std::u16string GetWideText(bool update);
  virtual void Start(double /*time*/) {}
  virtual void Stop(double /*time*/) {}
  virtual void Reset() {}
  virtual std::string GetValueText() { return {}; }
  virtual int SetValueText(const std::string& /*text*/) { return -1; }
  virtual int PreloadGlyphs();
  virtual void Serialize(Archive& ar);
  virtual double GetResolution() const { return m_format->GetResolution(); }
  virtual double GetStartTime() const { return 0.0; }
  bool ValidateFormat(const std::string& text);

  CClockTimerFormat& Format() { return *m_format; }
  const CClockTimerFormat& Format() const { return *m_format; }
  const std::string& GetFormatText() const { return m_format->m_format; }

protected:
  // After the format record: the owner's literal form replaces the format's when it has one.
  void ApplyOwnerLiteral();

  IClockTimerOwner* m_owner;  // not owned
  std::unique_ptr<CClockTimerFormat> m_format;
};

class CClockValue : public CClockTimerValue {
public:
  explicit CClockValue(IClockTimerOwner* owner);
  std::string GetText(bool update) override;
  std::u16string GetWideText(bool update) override;
  void Serialize(Archive& ar) override;
  void UpdateNow();
  CClockFormat& ClockFormat() { return static_cast<CClockFormat&>(*m_format); }

  int32_t m_now = 0;
};

class CTimerValue : public CClockTimerValue {
public:
  explicit CTimerValue(IClockTimerOwner* owner);
  std::string GetText(bool update) override { return GetTextEx(update, false); }
  std::u16string GetWideText(bool update) override;
  void Start(double time) override;
  void Stop(double time) override;
  void Reset() override;
  std::string GetValueText() override;
  int SetValueText(const std::string& text) override;
  void Serialize(Archive& ar) override;
  double GetStartTime() const override { return m_startTime; }

  std::string GetTextEx(bool update, bool literal);
  virtual double Update(double time) = 0;
  virtual double GetDefaultResetValue() const { return 0.0; }
  CTimerFormat& TimerFormat() { return static_cast<CTimerFormat&>(*m_format); }
  const CTimerFormat& TimerFormat() const { return static_cast<const CTimerFormat&>(*m_format); }

  double m_current = 0.0;
  double m_startTime = 0.0;
  double m_base = 0.0;
  double m_resetValue = 0.0;
  double m_tickScale = 1000.0;

protected:
  double NowOr(double time) const { return time != 0.0 ? time : ClockTicks(); }
  // The text of value v in the compiled (or literal) form; spin lets the running digit turn.
  std::string FormatValue(double v, bool literal, bool spin);
};

class CTimerUpValue : public CTimerValue {
public:
  using CTimerValue::CTimerValue;
  double Update(double time) override;
};

class CTimerDownValue : public CTimerValue {
public:
  using CTimerValue::CTimerValue;
  int SetFormat(const std::string& text) override;
  double Update(double time) override;
  double GetDefaultResetValue() const override { return TimerFormat().m_max; }
};

// The value a window kind uses: 3 clock, 4 timer up, 5 timer down; nullptr for any other kind.
std::unique_ptr<CClockTimerValue> MakeClockTimerValue(int kind, IClockTimerOwner* owner);

}  // namespace kesto
