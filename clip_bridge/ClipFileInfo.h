#pragma once
// What a clip file holds, read through the SDK's media mapper: its codec and, for a wave file, its
// channels. The facade checks a clip and its companions (matte, audio) with it before a player sees them.

#include <optional>
#include <string>

#include "clip_bridge/MQFilterGraph.h"

namespace tolvex {

class CClipFileInfo : public CMQFilterGraph {
public:
  CClipFileInfo() = default;

  // An existing regular file (a directory or a device never reaches the media mapper).
  static bool Exists(const std::string& file);
  bool Open(const std::string& file);
  void Close();
  bool IsOpen() const { return m_info.has_value(); }
  const std::string& FileName() const { return m_fileName; }

  std::string GetCodecName() const;  // "MJPEG", "DV", "MPEG2", "Unknown" or ""
  int GetCodecType() const;          // 0 MPEG2, 1 DV, 2 MJPEG, -1 any other
  int GetChannels() const;           // of a wave file; 0 otherwise
  bool IsMono() const { return GetChannels() == 1; }
  bool IsStereo() const { return GetChannels() == 2; }

  // The file up to its last "." (all of it without one), then "." and the suffix; an existing file that
  // differs from it only in letter case is taken instead, as the card's own file system would.
  static std::string GetCompanionName(const std::string& file, const std::string& suffix);

  // The codec name of a codec number: "MPEG2", "DV", "MJPEG", or "" for other values.
  static std::string CodecNumberName(int codec);

private:
  std::string m_fileName;
  std::optional<mtx::MediaFileInfo> m_info;
};

}  // namespace tolvex
