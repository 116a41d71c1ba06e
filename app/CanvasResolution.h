#pragma once
// The canvas resolution dialog's model: per output channel its raster (a standard preset or a named
// user resolution kept in the settings), 1:1 graphics import, automatic standards conversion and
// full-scene antialiasing, with Apply for one channel and Apply All. Qt-free; the window is a thin view.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/VideoResolution.h"

namespace kesto {

class CMainFrame;

// What the dialog reads and changes of the output channels (numbers from 1).
class IResolutionChannels {
public:
  struct Values {
    VideoResolution raster;
    int importAspect = -1;   // -1: the preference default applies
    int autoStandards = -1;  // -1: the preference default applies
    bool antialias = false;
    int antialiasMode = 0;
  };
  virtual ~IResolutionChannels() = default;
  virtual int CurrentNumber() const = 0;
  virtual std::optional<Values> Get(int number) const = 0;  // none for a missing channel
  virtual std::string DisplayName(int number) const = 0;   // "FB1 (SD)"
  virtual void SetRaster(int number, const VideoResolution& raster) = 0;
  virtual void SetAutoStandards(int number, int mode) = 0;
  virtual void SetImportAspect(int number, int mode) = 0;
  virtual void SetAntialias(int number, bool on, int mode) = 0;
  // The text engine's display pixel aspect follows the current channel.
  virtual void SyncDisplayPixelAspect() = 0;
};

// Saves or loads the stored raster and the two modes of one channel (-1: every channel) in the channel's
// "Board Configs\Board%d" key. Loading skips a stored raster without a size, aspect or rate, so a damaged
// key leaves the channel as it was; it answers whether a raster was taken.
bool SerializeChannelResolutions(IResolutionChannels& channels, bool save, int channel = -1);

struct UserResolution {
  std::string name, width, height, pixelAspect, frameRate, graphics;
};

// "User Defined Resolution": the name typed; OK refuses a blank one.
class CUserDefinedResolutionDlg {
public:
  std::string name;
  // False with the message to show when the name cannot be taken.
  bool OnOK(std::string& message) const;
};

class CCanvasResolution {
public:
  // Control ids the view needs.
  static constexpr int kUserDefined = 1479;
  static constexpr int kAntialiasModes[3] = {0, 1, 3};  // "Off", "2x", "4x"
  static constexpr const char* kUserSection = "User Resolution";
  static constexpr const char* kDefaultName = "Default";

  CCanvasResolution(int width, int height, double pixelAspect, float frameRate, CMainFrame* frame,
                    IResolutionChannels* channels);

  void OnInitDialog();
  void OnPreset(int controlId);
  void OnUserDefined();
  void OnUserSelect(int index);
  // "&New..." with the name the operator typed (none: Cancel); messages go to showMessage.
  void OnNew(const std::optional<std::string>& typed);
  void OnUpdate();
  void OnDelete();
  void OnSettingsFor(int index);
  void OnApply();
  void OnApplyAll();
  void OnOK();

  // Edits and boxes as the operator changes them; each re-runs the change test.
  void SetWidthText(const std::string& text) { m_width = text; Changed(); }
  void SetHeightText(const std::string& text) { m_height = text; Changed(); }
  void SetPixelAspectText(const std::string& text) { m_pixelAspect = text; Changed(); }
  void SetFrameRateText(const std::string& text) { m_frameRate = text; Changed(); }
  void SetGraphicsImport(bool on) { m_graphicsImport = on ? 1 : 0; Changed(); }
  void SetAutoStandards(bool on) { m_autoStandards = on ? 1 : 0; Changed(); }
  void SetAntialias(bool on);
  void SetAntialiasModeIndex(int index);

  // The members and control states the view shows.
  const std::string& WidthText() const { return m_width; }
  const std::string& HeightText() const { return m_height; }
  const std::string& PixelAspectText() const { return m_pixelAspect; }
  const std::string& FrameRateText() const { return m_frameRate; }
  int GraphicsImport() const { return m_graphicsImport; }
  int AutoStandards() const { return m_autoStandards; }
  int Antialias() const { return m_antialias; }
  int AntialiasMode() const { return m_antialiasMode; }
  int AntialiasModeIndex() const;
  bool AntialiasCheckEnabled() const { return m_antialiasMode != 0; }
  int PresetIndex() const { return m_presetIndex; }
  int CheckedButton() const { return m_checked; }  // preset control id, kUserDefined or 0
  bool EditsReadOnly() const { return m_readOnly; }
  bool ListEnabled() const { return m_listEnabled; }
  bool NewEnabled() const { return m_newEnabled; }
  bool UpdateEnabled() const { return m_updateEnabled; }
  bool DeleteEnabled() const { return m_deleteEnabled; }
  bool ApplyEnabled() const { return m_applyEnabled; }
  const std::vector<UserResolution>& UserList() const { return m_users; }
  int UserSelection() const { return m_userSelection; }
  const std::vector<std::string>& SettingsFor() const { return m_settingsFor; }
  int SettingsForSelection() const { return m_settingsForSelection; }
  bool Applied() const { return m_applied; }
  const std::array<bool, 5>& AntialiasChanged() const { return m_antialiasChanged; }

  // Message boxes ("Duplicate User Defined Name"); set by the view.
  std::function<void(const std::string& text)> showMessage;

  // "0.9" -> 9/10, "1.067" -> 1067/1000: five decimals at most, trailing zeros dropped.
  static std::pair<int32_t, int32_t> AspectRatio(double aspect);
  VideoResolution RasterFromEdits() const;

private:
  struct Differences {
    bool raster = false, autoStandards = false, graphics = false, antialias = false;
    bool Any() const { return raster || autoStandards || graphics || antialias; }
  };
  void ShowRaster(const VideoResolution& raster);
  void ReadUserList();
  void WriteUserList() const;
  void ShowMembers();
  void Changed();
  int SelectedChannel() const;  // the number after "FB" of the "Settings For" entry, 0 for none
  Differences Compare() const;
  void ApplyAntialiasTo(int number);
  void Message(const std::string& text) const;

  CMainFrame* m_frame;
  IResolutionChannels* m_channels;
  std::string m_width, m_height, m_pixelAspect, m_frameRate;
  int m_graphicsImport = 0;
  int m_autoStandards = 0;
  int m_presetIndex = -1;
  int m_antialias = 0;
  int m_antialiasMode = 0;
  std::array<bool, 5> m_antialiasChanged{};
  bool m_applied = false;
  int m_checked = 0;
  bool m_readOnly = false;
  bool m_listEnabled = false, m_newEnabled = false, m_updateEnabled = false, m_deleteEnabled = false;
  bool m_applyEnabled = false;
  std::vector<UserResolution> m_users;
  int m_userSelection = -1;
  std::vector<std::string> m_settingsFor;
  int m_settingsForSelection = -1;
  int m_lastSettingsFor = -1;
  bool m_initialised = false;
};

}  // namespace kesto
