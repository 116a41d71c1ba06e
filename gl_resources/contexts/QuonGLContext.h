#pragma once
// The context of an output channel that plays to Quon boards: the board devices it opens, the board
// context of the render device, the channel's mixer, the two colours written into the board buffers,
// and single-frame grabs of the live video input.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/GLContext.h"

namespace kesto {
class CFrameBuffer;
}

class CQuonGLContext : public CGLContext {
public:
  // open false, or five or more boards, leaves the context without boards. antialias: the channel's
  // full-scene antialiasing when the context is made; a change of it needs a new context.
  CQuonGLContext(bool open, int boardCount, const int* boardNumbers, bool antialias = false);
  ~CQuonGLContext() override;

  bool MakeCurrent(bool make) override;
  bool SwapBuffers() override;
  void* GetContextHandle() override { return m_boardContext; }
  void* GetDeviceHandle() override;
  bool HasAlpha() override { return true; }
  bool LockContext() override;
  bool UnlockContext() override;
  bool IsBoardContext() override { return true; }
  bool IsValid(int unused) override;
  bool ShareLists(void* other) override;
  bool IsCurrent() override;

  virtual void Shutdown(bool unloadTables);
  virtual int AddRef();
  virtual int Release();
  virtual int GetBoardCount() { return m_boardCount; }
  virtual int GetBoardSlot(int index);
  virtual int FindBoardByPosition(int position);
  virtual int GetBoardPosition(int index);
  virtual std::string GetChannelName(int position);
  virtual int GetChannelNumber() { return m_channelNumber; }
  virtual void SetChannelNumber(int number) { m_channelNumber = number; }
  virtual bool ForceMakeCurrent(bool make);
  virtual bool IsInterlaced();
  // count selectors follow: 1 the first colour, 2 the second, anything else transparent black.
  virtual bool FillBoardBuffers(int count, ...);
  virtual void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual bool SetColor(int which, const RGBA& color);
  virtual RGBA GetColor(int which);
  virtual bool MixerSwapSources(bool mix);
  virtual bool MixerSwapSourcesAndChannels();
  virtual bool MixerSwapChannels();
  virtual void MixerSetTransition(int source, int duration, int mode);
  virtual int MixerGetProgramSource();
  virtual void MixerSetDuration(int duration);
  virtual bool ResetBoard();
  // Grabs one live video frame as RGBA into a texture-sized block; a null *pixels is allocated with
  // std::malloc for the caller, who frees it with std::free.
  virtual bool CaptureVideoFrame(int* frameSize, int* textureSize, unsigned char** pixels);

  bool FillBoardBuffersList(const std::vector<int>& selectors);
  bool HasBoard(int boardNumber) const { return m_boardMap.count(boardNumber) != 0; }
  std::string GetMixerLabel(int source);
  bool IsHighDefinition() const { return m_highDefinition; }
  bool IsAntialiased() const { return m_antialias; }
  void SetChannel(kesto::CFrameBuffer* channel) { m_channel = channel; }
  kesto::CFrameBuffer* Channel() const { return m_channel; }
  IBoardMixer* Mixer() const { return m_mixer.get(); }

private:
  void* m_boardContext = nullptr;
  std::vector<int> m_boardHandles;
  std::vector<int> m_boardSlots;
  int m_channelNumber = -1;
  int m_boardCount = 0;
  std::map<int, int> m_boardMap;
  bool m_highDefinition = false;
  bool m_antialias = false;
  std::atomic<int> m_refCount{1};
  kesto::CFrameBuffer* m_channel = nullptr;
  std::unique_ptr<IBoardMixer> m_mixer;
};

// The other output of a pair: 1 and 2, 3 and 4 swap; anything else gives -1.
int SwapPairedOutput(int output);
