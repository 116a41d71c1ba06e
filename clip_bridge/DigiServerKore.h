#pragma once
// The clip player of a Matrox DigiServer card set: MPEG2 or DV clips played through two SDTI video
// renderers (video to SDI output A and, through the hardware tee, the analog output; the matte alone to
// SDI output B) and one SDTI audio renderer on the AES/EBU output. It plays the queue as the DigiSuite LE
// player does, over three tracks: video, matte and one stereo audio track. Its black switch is the SDTI
// board's, which the facade drives.

#include "clip_bridge/DigiSuiteLEKore.h"

namespace tolvex {

class CDigiServerKore : public CDigiSuiteLEKore {
public:
  CDigiServerKore();
  ~CDigiServerKore() override;

  void SetCodecType(int codec) override;
  unsigned long GetNumberOfServers() override;
  unsigned long GetNumberOfCardset() override { return 0; }
  bool SelectBoard(int index) override;
  bool HardwareFound() override;
  bool ShowBlack(bool) override { return false; }

  long BuildGraph() override;
  long DisassembleGraph() override;
  long CleanUpVideo() override;
  long ReconnectVideo() override;
  long ReconnectAudio() override;
  long ConnectVideoSource() override;
  long ConnectMatteSource() override;
  int HandleFGEvent(long code, long param1, long param2) override;
  int HandleMQEvent(const CMQEventInfo* info) override;

  bool Play(int, int, int, int loopSequence) override;
  bool ResetVideoSwitcher() override;
  long GetScrubPosition() override;
  bool Rewind() override;
  bool FastFwd() override;

  virtual long LoadAudioCutList(CClipInfo* clip);
  virtual long ConnectAudioSource();
  virtual void GetAudioMediaTypeFromRegistry();
  using CDigiSuiteLEKore::GetAudioMediaTypeFromRegistry;
  virtual void ReleaseScrubVideoCutList();

  const std::vector<CClipInfo>& AudioTrack() const { return m_audio[0].clips; }

private:
  void StopScrubPlayback();

  mtx::IFilter* m_sdiOutputA = nullptr;
  mtx::IFilter* m_sdiOutputB = nullptr;
  mtx::IFilter* m_aesEbuOutput = nullptr;
  mtx::IFilter* m_sdtiVideoRenderer0 = nullptr;
  mtx::IFilter* m_sdtiVideoRenderer1 = nullptr;
  mtx::IFilter* m_sdiAnalogOutput = nullptr;
  mtx::IFilter* m_hwTee = nullptr;
  mtx::REG_CUTLISTTYPE* m_audioCutListType = nullptr;  // kept by the lookup that nothing calls
};

}  // namespace tolvex
