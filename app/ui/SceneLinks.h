#pragma once
// The main frame's handlers see the scene document, its channels and its canvas through the small
// interfaces of app/CanvasLink.h; these are those interfaces over the real CTimelineDoc, CFrameBuffer
// and CMfcglView. Channels are looked up afresh by number on every request (the manager may renumber
// or remove them); what the read remembers per channel (the last kind read) stays with the link.

#include <map>
#include <memory>
#include <string>

#include "app/CanvasLink.h"

class BitmapFontRecord;

namespace kesto {

class CFrameBuffer;
class CMainFrame;
class CMfcglView;
class CTimelineDoc;

class ChannelLink : public IReadChannel {
public:
  // The channel is taken afresh before each request through Bind.
  void Bind(std::shared_ptr<CFrameBuffer> channel) { m_channel = std::move(channel); }
  CFrameBuffer* Channel() const { return m_channel.get(); }

  int32_t Number() const override;
  bool HasCanvasManager() const override;
  bool HasOutputManager() const override;
  int32_t BoardKind() const override;
  bool HasBoard() const override;
  bool IsPlaying() const override;
  void SetPlaying(bool playing) override;
  bool IsCueing() const override;
  bool IsHeldByView() const override;
  bool IsBoardCueRunning() const override;
  bool IsReadingSceneTree() const override;
  int32_t GetLastKindRead() const override { return m_lastKind; }
  void SetLastKindRead(int32_t kind) override { m_lastKind = kind; }
  void ClearReadInSequence() override { m_readInSequence = false; }

  bool PrepareSceneForRead(bool addAsNewScene) override;
  bool ReadSceneTree(const std::string& path) override;
  void SetSceneFile(const std::string& path, bool replace) override;
  std::string GetSceneFile() const override;
  int32_t GetSceneMessageNumber() const override;
  void SetCurrentMessage(const std::string& path) override;
  void ClearCurrentSceneName() override;
  void ReportMissingImages() override;
  void NotifySceneChanged() override;

  bool HasSceneGraph() const override;
  bool IsSceneStatic() override;
  void ActivateDefaultTransition() override;
  std::string CutInName() const override;
  std::string CutOutName() const override;

  int32_t GetCurrentFrame() const override;
  void SetFrame(int32_t frame) override;
  void DownloadAnimation() override;
  bool IsLooping() const override;
  void StopLooping() override;
  bool BoardPlay(BoardPlayParams* params) override;
  void TakeWithEffect(BoardPlayParams* params) override;
  void Stop() override;

private:
  std::shared_ptr<CFrameBuffer> m_channel;
  int32_t m_lastKind = 0;
  bool m_readInSequence = false;
};

class DocumentLink : public IReadDocument {
public:
  explicit DocumentLink(CTimelineDoc& document) : m_document(document) {}
  ~DocumentLink();
  DocumentLink(const DocumentLink&) = delete;
  DocumentLink& operator=(const DocumentLink&) = delete;
  CTimelineDoc& Document() const { return m_document; }

  int32_t GetMessageNumber() const override;
  void SetMessageNumber(int32_t number) override;
  std::string BuildMessagePath(int32_t number) override;
  bool IsNumberTypedNotRecorded() const override;
  void ClearNumberTyped() override;
  void SetRestartNumberEntry() override;
  std::string GetPathName() const override;

  void SetReading(bool reading) override;
  void NotifyViews(uint32_t hint) override;
  bool OpenIntoScene(const std::string& path) override;
  void EraseWithFlags(int32_t flags, bool confirm) override;
  // The properties window's scene pages read the scene again.
  void RefreshProperties() override;
  // The style's record is kept (one share) from the start of a read until the next read.
  void SaveBitmapFont() override;
  void RestoreBitmapFont() override;
  void ReapplyPendingBitmapFont() override;
  void NotifyStyleEffects() override;
  bool ReadEffectsFile(const std::string& path) override;
  bool ReadDefaultEffects(const std::string& path) override;
  bool ReadPoponFile(const std::string& path, std::string& text) override;
  // Texture layers that show other objects of the read scene get their pictures.
  void GenerateObjectTextures() override;
  bool GetStyleFont(std::string& face, uint8_t (&guid)[16], bool& bitmapFont) const override;

  bool HasChannelManager() const override;
  IReadChannel* GetChannel(int32_t number) override;
  int32_t GetCurrentChannelNumber() const override;
  int32_t GetChannelCount() const override;
  void SetActiveChannel(int32_t number) override;
  bool SelectChannel(int32_t number) override;
  void ChannelManagerOperation(WPARAM a, LPARAM b) override;
  // Empty: the channel manager keeps no per-channel state of the board panel for a read to copy back.
  void UpdateBoardPanelChannel(int32_t channel) override { (void)channel; }
  bool ClonePreview() override;

private:
  CTimelineDoc& m_document;
  BitmapFontRecord* m_savedFont = nullptr;  // one share, while kept
  std::map<int32_t, std::unique_ptr<ChannelLink>> m_channels;
  bool m_numberTyped = false;
};

// The messages folder joined with a number's file name: a native folder gets a native path, a stored
// Windows folder the stored form.
std::string MessagePathIn(const std::string& folder, int32_t number);

}  // namespace kesto
