#pragma once
// One driver service, opened, restarted and reported through a small service-control interface: systemd
// units through `systemctl` on a real installation, the emulated board's own service otherwise. The
// Matrox device restarts the board's driver with it after a run that did not end cleanly.

#include <memory>
#include <string>

namespace kesto {

// Service states, as the state texts index them.
enum ServiceState { kServiceUnknown = 0, kServiceStopped, kServiceStarting, kServiceStopping, kServiceRunning };

class IServiceControl {
public:
  virtual ~IServiceControl() = default;
  virtual bool Exists(const std::string& name) = 0;
  // False when the state cannot be read; the hint is the wait the service suggests (ms, may be 0).
  virtual bool Query(const std::string& name, int* state, int* waitHintMs) = 0;
  virtual bool Start(const std::string& name) = 0;
  virtual bool Stop(const std::string& name) = 0;
};

// `systemctl` run without a shell; the name is the unit's.
std::unique_ptr<IServiceControl> MakeSystemdServiceControl();
// The emulated DigiSuite SDK's driver service, or null when the SDK offers none.
std::unique_ptr<IServiceControl> MakeEmulatedServiceControl();
// The emulated SDK's when it offers one, else systemd.
std::unique_ptr<IServiceControl> MakeServiceControl();

class COSServiceMgr {
public:
  explicit COSServiceMgr(const std::string& serviceName, std::unique_ptr<IServiceControl> control = MakeServiceControl());
  virtual ~COSServiceMgr();
  COSServiceMgr(const COSServiceMgr&) = delete;
  COSServiceMgr& operator=(const COSServiceMgr&) = delete;

  virtual bool Open();
  virtual bool Close();
  // Stops a running service and starts it again, each step waiting up to ms for the state it asked for,
  // then polls while it reports "Starting", at most ms more. False when it could not.
  virtual bool Restart(int ms);
  virtual bool IsInUse() { return false; }
  // The state's text ("Unknown", "Stopped", "Starting", "Stopping", "Running", "Restarting", "Pausing",
  // "Paused"), "No driver" when no service is open; the service's wait hint (0 when unknown).
  virtual std::string GetStatusText(int* waitHintMs);
  bool IsOpen() const { return m_open; }

private:
  bool WaitFor(int state, int ms);

  std::string m_name;
  std::unique_ptr<IServiceControl> m_control;
  bool m_open = false;
};

}  // namespace kesto
