#pragma once
// What the playlists ask of the running program: the main frame's canvas view, frame rate, "TIMECODE"
// preference and timecode board, the active scene document's channels (which set up a line's cut
// transitions), the grid's scroll offset, the log, and the timecode offset dialog's Qt view. Installed
// for the program's life once the main frame exists.

#include "playlist/PlayListHost.h"

namespace kesto {

class ProgramCanvasViewHost;

class ProgramPlaylist : public IPlayListHost {
public:
  explicit ProgramPlaylist(ProgramCanvasViewHost& documents);
  ~ProgramPlaylist() override;
  ProgramPlaylist(const ProgramPlaylist&) = delete;
  ProgramPlaylist& operator=(const ProgramPlaylist&) = delete;

  bool HasCanvasView() const override;
  bool HasSecondContext() const override;
  bool IsStandardDefinition() const override;
  float GetFramesPerSecond() const override;
  int GetTimecodePreference() const override;
  std::optional<uint32_t> ReadTimecodeBoard() override;
  std::optional<int> GetPlaylistScrollOffset(int visibleRows) const override;
  bool HasChannelManager() const override;
  int32_t GetHighestChannelNumber() const override;
  bool HasChannel(int32_t number) const override;
  void SetupCutEffects(int32_t channel, CCutEffect* cutOut, CCutEffect* cutIn) override;
  bool RunTimeCodeOffsetDialog(CPlayListTimeCodeOffset& dialog) override;
  bool IsLogging() const override;
  void WriteLog(const std::string& text, const std::string& category, int level) override;

private:
  ProgramCanvasViewHost& m_documents;
};

}  // namespace kesto
