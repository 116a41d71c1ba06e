#pragma once
// "Canvas Resolution" and "User Defined Resolution": thin windows over CCanvasResolution, and the
// channels of the running program behind them.

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/CanvasResolution.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kesto {

class CFrameBufferMgr;
class CMainFrame;

class CCanvasResolutionDlg : public QDialog {
public:
  CCanvasResolutionDlg(QWidget* parent, CCanvasResolution& model);
  CCanvasResolution& Model() { return m_model; }
  // The name dialog's answer; tests set it to run New without a window.
  std::function<std::optional<std::string>()> askName;
  void accept() override;

  QLineEdit* WidthEdit() const { return m_edits[0]; }
  QComboBox* UserList() const { return m_userList; }
  QComboBox* SettingsFor() const { return m_settingsFor; }
  QComboBox* AntialiasModes() const { return m_antialiasModes; }
  QCheckBox* AntialiasCheck() const { return m_antialias; }
  QPushButton* Button(int id) const;

private:
  void Refresh();
  std::optional<std::string> AskName();

  CCanvasResolution& m_model;
  QButtonGroup* m_presets = nullptr;
  QLineEdit* m_edits[4] = {};
  QComboBox* m_userList = nullptr;
  QComboBox* m_settingsFor = nullptr;
  QComboBox* m_antialiasModes = nullptr;
  QCheckBox* m_graphics = nullptr;
  QCheckBox* m_autoStandards = nullptr;
  QCheckBox* m_antialias = nullptr;
  std::map<int, QPushButton*> m_buttons;
  bool m_refreshing = false;
};

// The output channels of the scene document's channel manager, for the dialog. The channels keep no
// automatic-standards mode of their own, so this keeps it per channel number for the process.
class ProgramResolutionChannels : public IResolutionChannels {
public:
  explicit ProgramResolutionChannels(std::function<CFrameBufferMgr*()> manager) : m_manager(std::move(manager)) {}
  int CurrentNumber() const override;
  std::optional<Values> Get(int number) const override;
  std::string DisplayName(int number) const override;
  void SetRaster(int number, const VideoResolution& raster) override;
  void SetAutoStandards(int number, int mode) override;
  void SetImportAspect(int number, int mode) override;
  void SetAntialias(int number, bool on, int mode) override;
  void SyncDisplayPixelAspect() override;
  // The current channel's own automatic-standards mode (-1: none).
  static int CurrentAutoStandards(CFrameBufferMgr* manager);

private:
  std::function<CFrameBufferMgr*()> m_manager;
};

// Fills the frame's resolution hooks: the dialog, the current channel's raster, the saving of the
// channels' resolutions and the antialias change of a channel's off-screen context.
void InstallCanvasResolution(CMainFrame& frame, QWidget* parent);

// The stored resolutions of the frame's channels: saved or loaded (-1: every channel); loading answers
// whether a stored raster was taken.
bool SerializeProgramChannelResolutions(CMainFrame& frame, bool save, int channel = -1);
// Loads the raster stored for one channel of the manager into it, as the dialog applies it (a memory
// output takes the standard of that size); false when none is stored.
bool LoadStoredChannelRaster(CFrameBufferMgr& manager, int channel);

}  // namespace kesto
