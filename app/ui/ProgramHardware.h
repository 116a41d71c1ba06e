#pragma once
// The "Hardware Configuration" sheet (its five pages over the board records, the Quon device and the main
// frame's timecode settings) and what the program installs for the boards: the sheet behind the main
// frame's "Har&dware" command and the Quon device's Configure, the Leitch advanced settings dialog, and
// the Zirn panel's answers to the hosts that ask for it.

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "boards/zirn/SabrConfigPages.h"
#include "devices/clip/QuonConfigPages.h"

class QTabWidget;

namespace kesto {

class CMainFrame;
class CQuonHardware;
class CQuonDeviceWidget;
class CQuonTimeCodeWidget;
class CQuonSabrBoardsPageWidget;
class CQuonSabrSettingPageWidget;
class MainWindow;

class CQuonSabrConfiguration : public QDialog {
  Q_OBJECT
public:
  // The pages edit `config` in place. `quon` takes a snapshot of its port records now and saves its
  // settings when the sheet goes.
  CQuonSabrConfiguration(const QString& caption, SabrBoardConfig& config, ISabrBoardSlots& boardSlots, CQuonHardware* quon,
                         IQuonTimeCodeHost* timecode, QWidget* parent, int startPage);
  ~CQuonSabrConfiguration() override;
  void accept() override;
  void reject() override;
  // The main frame's timer: the timecode page shows the time while it is the current page.
  void OnTimecode(const std::string& text);

  QTabWidget* Tabs() const { return m_tabs; }
  CQuonSabrBoardsPage& BoardsPage() { return m_boards; }
  CQuonSabrSettingPage& SettingPage() { return m_settings; }
  CQuonSabrSettingPageWidget* SettingWidget() const { return m_settingWidget; }
  CQuonDevice* DevicePage() const { return m_device.get(); }

private:
  CQuonHardware* m_quon;
  CQuonSabrBoardsPage m_boards;
  CQuonSabrSettingPage m_settings;
  std::unique_ptr<CQuonDevice> m_device;
  CQuonTimeCode m_timecode;
  QTabWidget* m_tabs = nullptr;
  CQuonSabrSettingPageWidget* m_settingWidget = nullptr;
  CQuonTimeCodeWidget* m_timecodeWidget = nullptr;
  bool m_closed = false;
};

// The main frame's timecode settings as the timecode page reaches them.
class MainFrameTimecodeSettings : public IQuonTimeCodeHost {
public:
  explicit MainFrameTimecodeSettings(CMainFrame& frame) : m_frame(frame) {}
  int GetTimecodeSource() const override;
  void SetTimecodeSource(int source) override;
  bool GetDropFrame() const override;
  void SetDropFrame(bool on) override;
  bool ExternalPossible() const override;
  void SyncTimecode() override;

private:
  CMainFrame& m_frame;
};

// The GPI page of the sheet (tab 4) over the GPI table stored with the board settings, for the number
// of channels on F32, F64 and F64A boards; without a maker the tab holds an empty page.
using GpiPageMaker = std::function<QWidget*(QWidget* parent, std::vector<uint8_t>& table, int boardChannels)>;
void SetGpiPageMaker(GpiPageMaker maker);

// Runs the sheet modally over the board records of the main frame; true on OK.
bool RunHardwareConfiguration(QWidget* parent, CMainFrame& frame, SabrBoardConfig& config, int startPage);

// Installs the sheet, the Leitch settings dialog and the Zirn panel's hooks; the panel is the main frame's.
void InstallProgramHardware(MainWindow& window);
void UninstallProgramHardware();

}  // namespace kesto
