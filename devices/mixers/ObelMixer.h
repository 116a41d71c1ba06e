#pragma once
// The two-input video mixer of a Quon board context: programme and preview input, mix type and mode,
// and the source of each of the two outputs, kept in step with mixer register 144 of the board's Quarv
// register block. Nested updates are counted atomically, so that the register is read at the outermost
// begin and written once at the outermost end; while an update is open the single mixer calls are
// skipped. The board context makes it through the board mixer factory (InstallObelMixer).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "gl_resources/contexts/BoardServices.h"

class CGL;
class CQuonGLContext;

namespace kesto {

class CObelMixer : public IBoardMixer {
public:
  static constexpr unsigned long kMixerRegister = 144;

  // `device`: the board device the calls go to (the Quon board device when null).
  explicit CObelMixer(CQuonGLContext* context, CGL* device = nullptr);
  ~CObelMixer() override = default;

  void BeginUpdate();
  void EndUpdate();

  // ---- IBoardMixer ----
  void Reset() override;
  // SetMix (programme, type, mode) and SetMixType under the names the board context uses.
  void SetTransition(int source, int duration, int mode) override { SetMix(source, duration, mode); }
  void SetDuration(int duration) override { SetMixType(duration); }
  void SwapSources(bool mix) override;
  void SwapChannels() override { SwapOutputs(); }
  void SwapSourcesAndChannels() override { SwapSourcesAndOutputs(); }
  std::string GetOutputLabel(int input) override;
  int ProgramSource() const override { return GetProgramme(); }

  void SwapSourcesAndOutputs();
  void SwapOutputs();
  // 0 keeps the programme and type, 4 keeps the mode.
  void SetMix(int programme, int type, int mode);
  void SetMixType(int type);
  int GetProgramme() const { return m_programme; }

  // ---- state ----
  int Preview() const { return m_preview; }
  int MixMode() const { return m_mixMode; }
  int MixType() const { return m_mixType; }
  int Output1Source() const { return m_out1; }
  int Output2Source() const { return m_out2; }
  uint32_t RegisterValue() const { return m_register; }
  // A scheduled write the owning context arms (-1: none): the next end goes out through it.
  void SetScheduledWrite(int32_t handle) { m_scheduled = handle; }
  // The register value the fields give, as EndUpdate writes it.
  uint32_t BuildRegister() const;

private:
  CGL* Device() const;
  void* Board() const;
  bool IsHD() const;
  void SwapInputs();

  CQuonGLContext* m_context;
  CGL* m_device;
  std::atomic<int32_t> m_depth{0};
  std::recursive_mutex m_lock;  // the fields, between the threads that update them
  uint32_t m_register = 0;
  int32_t m_scheduled = -1;
  int m_programme = 1;
  int m_out1 = 0;
  int m_out2 = 0;
  int m_preview = 2;
  int m_mixMode = 0;
  int m_mixType = 3;
};

// Points the board contexts' mixer at CObelMixer (false: none again).
void InstallObelMixer(bool on);

}  // namespace kesto
