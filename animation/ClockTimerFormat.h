#pragma once
// The display formats of clocks and timers: the operator's format text, compiled for the time-of-day
// formatter (clocks) or for positional integer fields (timers), with the fields it holds.

#include <cstdint>
#include <string>

namespace kesto {

class Archive;
class IClockTimerOwner;

// Field flags of a format.
enum ClockFormatFlags : int32_t {
  kFieldSeconds = 0x2, kFieldMinutes = 0x4, kFieldHours = 0x8, kFieldAmPm = 0x10, kFieldWeekday = 0x20,
  kFieldDay = 0x40, kFieldMonth = 0x80, kFieldYear = 0x100, kFieldOffset = 0x200, kFieldFraction = 0x400,
  kFieldHundredths = 0x800,
};

class CClockTimerFormat {
public:
  virtual ~CClockTimerFormat() = default;
  virtual void Serialize(Archive& ar);
  // 0 when the text is a valid format (the outputs filled), -1 otherwise.
  virtual int Parse(const std::string& text, std::string& compiled, std::string& literal, int32_t& flags);
  // Sets the owner's engine text to every character the format can show; -1 when it cannot.
  virtual int PreloadGlyphs(IClockTimerOwner* owner);

  // Stores the parsed format; 0, or -1 with nothing changed.
  int SetFormat(const std::string& text);
  double GetResolution() const;

  std::string m_format;
  std::string m_compiled;
  std::string m_literal;
  int32_t m_flags = 0;

protected:
  // The stored compiled form is kept only when compiling the stored text gives it.
  void CheckStoredForm();
  virtual void StoreParsedExtras() {}
};

class CClockFormat : public CClockTimerFormat {
public:
  void Serialize(Archive& ar) override;
  int Parse(const std::string& text, std::string& compiled, std::string& literal, int32_t& flags) override;
  int PreloadGlyphs(IClockTimerOwner* owner) override;
  int PreloadGlyphsWide(IClockTimerOwner* owner);
  int32_t GetOffset() const { return m_offset; }

  // The characters the compiled form can produce (narrow set; the wide set for right-to-left text).
  std::string GlyphSet() const;
  std::u16string WideGlyphSet() const;

  int32_t m_offset = 0;

private:
  void StoreParsedExtras() override { m_offset = m_parsedOffset; }
  int32_t m_parsedOffset = 0;
};

class CTimerFormat : public CClockTimerFormat {
public:
  void Serialize(Archive& ar) override;
  int Parse(const std::string& text, std::string& compiled, std::string& literal, int32_t& flags) override;
  int PreloadGlyphs(IClockTimerOwner* owner) override;
  std::string GlyphSet() const;

  double m_max = 0.0;

private:
  void StoreParsedExtras() override { m_max = m_parsedMax; }
  double m_parsedMax = 0.0;
};

// The stored clock form with glibc's flag: "%#X" (no leading zero) becomes "%-X".
std::string ToStrftimeForm(const std::string& compiled);

}  // namespace kesto
