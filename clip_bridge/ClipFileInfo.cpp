/*
 * Reads a clip's media information once on opening and answers codec and channel questions from
 * that copy. Without an open clip the queries give an empty name, type -1 or 0 channels. The
 * static helpers need no open clip and work on file names and codec numbers alone.
 */
#include "clip_bridge/ClipFileInfo.h"

#include <filesystem>
#include <strings.h>
#include <system_error>

namespace tolvex {
namespace fs = std::filesystem;

bool CClipFileInfo::Exists(const std::string& file) {
  if (file.empty()) return false;
  std::error_code error;
  // The error_code form reports a failed lookup as false instead of throwing.
  return fs::is_regular_file(file, error);
}

bool CClipFileInfo::Open(const std::string& file) {
  // A missing file returns before Close, so the clip opened earlier stays open; a failure after
  // Close leaves nothing open.
  if (!Exists(file)) return false;
  Close();
  const mtx::SdkEntry* sdk = Sdk();
  if (!sdk || !sdk->GetMediaFileInfo) return false;
  mtx::MediaFileInfo info;
  if (sdk->GetMediaFileInfo(file.c_str(), &info) < 0) return false;
  m_info = info;
  m_fileName = file;
  return true;
}

void CClipFileInfo::Close() {
  m_info.reset();
  m_fileName.clear();
}

std::string CClipFileInfo::GetCodecName() const {
  if (!m_info) return {};
  switch (m_info->compression) {
    case mtx::kCompressionMjpeg: return "MJPEG";
    case mtx::kCompressionDv: return "DV";
    case mtx::kCompressionMpeg2: return "MPEG2";
    case mtx::kCompressionOther: return "Unknown";
    default: return {};
  }
}

// Goes through the name, so the two answers cannot disagree: kCompressionDv gives "DV" and then 1,
// while "Unknown" and an empty name give -1.
int CClipFileInfo::GetCodecType() const {
  const std::string name = GetCodecName();
  if (name == "MPEG2") return 0;
  if (name == "DV") return 1;
  if (name == "MJPEG") return 2;
  return -1;
}

int CClipFileInfo::GetChannels() const {
  if (!m_info || m_info->compression != mtx::kCompressionAudio) return 0;
  return m_info->audioChannels;
}

std::string CClipFileInfo::GetCompanionName(const std::string& file, const std::string& suffix) {
  const size_t dot = file.rfind('.');
  const size_t slash = file.rfind('/');
  // A dot before the last slash belongs to a folder: "/clips.v2/take" with "wav" becomes
  // "/clips.v2/take.wav", while "/clips/take.avi" becomes "/clips/take.wav".
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? file : file.substr(0, dot);
  std::string name = stem + "." + suffix;
  if (Exists(name)) return name;
  std::error_code error;
  const fs::path path(name);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // An unreadable folder sets `error` and ends the search without throwing; the name as built is
  // then returned, so the caller may get a file that does not exist.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (strcasecmp(it->path().filename().c_str(), path.filename().c_str()) == 0)
      return (path.has_parent_path() ? folder / it->path().filename() : it->path().filename()).string();
  }
  return name;
}

std::string CClipFileInfo::CodecNumberName(int codec) {
  switch (codec) {
    case 0: return "MPEG2";
    case 1: return "DV";
    case 2: return "MJPEG";
    default: return {};
  }
}

}  // namespace tolvex
