#pragma once
// The operator's preferences: one value per name under the registry section "Preference" (the basic
// windows under its subkey "Basic Windows"), each with its default and the range the loader accepts.
// A value that is missing or out of range on load leaves the default in place.

#include <map>
#include <string>
#include <vector>

namespace kesto {

// The switches of the 2D text engine that some preferences also set. Optional: without one the
// preferences keep the values alone.
class TextEngineSwitches {
public:
  virtual ~TextEngineSwitches() = default;
  virtual void SetSwitch(const std::string& name, int value) = 0;
  virtual int GetSwitch(const std::string& name) const = 0;
};

class CPreferences {
public:
  enum class Rule {
    Any,        // every value is taken
    Range,      // low..high inclusive
    ZeroOrOne,  // 0 or 1
    EqualsOne,  // stored as (value == 1)
    Positive,   // stored as (value > 0)
    AtLeast,    // low or more
    VideoSize,  // positive and not larger than the screen
    Memory,     // never read or written: lives for the running program only
  };
  struct IntSetting {
    const char* name;
    const char* subkey;  // "" for the section itself
    int defaultValue;
    int missingValue;  // taken when the registry has no such value
    Rule rule;
    int low = 0;
    int high = 0;
    bool engineSwitch = false;  // also a switch of the text engine
  };

  // `vgaCanvas` gives the canvas size the 640x480 default of the start-up mode that asks for it;
  // `assetRoot` is the folder under which the asset folders lie by default.
  explicit CPreferences(const std::string& assetRoot = {}, bool vgaCanvas = false);

  static const std::vector<IntSetting>& IntSettings();
  static const std::vector<std::string>& AssetTypes();

  void SetTextEngine(TextEngineSwitches* engine) { m_engine = engine; }
  // The screen size that bounds the canvas size on load; 0 means unknown (no bound).
  void SetScreenSize(int width, int height);

  // Load (true) from, or save (false) to, HKEY_CURRENT_USER "Software\Velmar\Kesto\Preference".
  bool Serialize(bool load);

  // Integer preferences by registry name (any case); unknown names give 0 and are not stored.
  int GetInt(const std::string& name) const;
  bool SetInt(const std::string& name, int value);
  bool HasInt(const std::string& name) const;

  std::string GetString(const std::string& name) const;  // "FONTDSN", "MESSDSN", "pathLoadOption"
  bool SetString(const std::string& name, const std::string& value);

  double GetPixelAspect() const { return m_pixelAspect; }
  void SetPixelAspect(double aspect);
  float GetFramesPerSecond() const { return m_framesPerSecond; }
  bool SetFramesPerSecond(float rate);  // false (unchanged) unless rate > 0

  // Asset folders by type name ("MESSAGES", "IMAGES", ...), compared without case.
  std::string GetCustomPath(const std::string& type) const;  // empty for an unknown type
  bool SetCustomPath(const std::string& type, const std::string& folder);
  bool IsCustomPathEnabled(const std::string& type, std::string* folder = nullptr) const;
  bool EnableCustomPath(const std::string& type, bool enable);

private:
  const IntSetting* Find(const std::string& name) const;
  void LoadInt(const IntSetting& setting);
  void SaveInt(const IntSetting& setting) const;
  int Accept(const IntSetting& setting, int stored) const;
  std::string PathKey(const std::string& type) const;

  std::map<std::string, int> m_ints;  // by upper-case name
  std::map<std::string, std::string> m_strings;
  std::map<std::string, std::string> m_paths;  // by upper-case type
  std::map<std::string, bool> m_pathEnabled;
  double m_pixelAspect = 1.0;
  float m_framesPerSecond = 29.97f;
  int m_screenWidth = 0;
  int m_screenHeight = 0;
  bool m_vgaCanvas = false;
  TextEngineSwitches* m_engine = nullptr;
};

constexpr const char* kPreferenceSection = "Preference";

}  // namespace kesto
