#pragma once
// The 2D engine's still-store clients over FTP: CSocketFTPFile, one login to an FTP server, and
// CQuantelFTPFile, a Quantel still store kept on it by our own convention (outside/velmar2dcg/FORMATS.md,
// "Still store over FTP"): volumes are folders, each picture a file beside its header sidecar and its
// thumbnail. Every call blocks until the server answers; results are true on success, and the reason of
// a failure is kept for GetLastHWError. Logins never reach a URL, an error text or a log line.

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "platform/FtpSession.h"

namespace kesto {

// What a listing keeps: the image kind (2 pictures, 0 cutouts, 1 stencils), texts a header must contain
// (none when empty, compared without case), the earliest update time (seconds since 1970, 0 for none).
struct QuantelFilterParms {
  int32_t kind = 2;
  std::string title, owner, category;
  int64_t date = 0;
  int32_t first = -1, second = -1;
  int32_t reserved = 0;
};

// A picture's header.
struct QuantelHeaderInfo {
  int32_t volume = 0;
  int32_t width = 0, height = 0;
  int32_t kind = 2;
  std::string title, owner, category, description, updated;
  std::string aspect;  // "PAL" or "NTSC", from the export's defaults
};

class CSocketFTPFile {
public:
  CSocketFTPFile(std::string address, std::string user, std::string password);
  virtual ~CSocketFTPFile();

  bool Connect();
  void Close();
  bool IsConnected() const { return m_session != nullptr; }
  // Options separated by blanks: "/timeout=<microseconds>" sets how long a silent server is waited for;
  // "/cut/aspect=PAL" or "=NTSC" is written into the headers of exported pictures.
  void SetDefaults(const std::string& options);
  int FileListSize() const { return int(m_lines.size()); }
  // Copies the last failure's text into the buffer (cut to size − 1 and terminated); its length.
  int GetLastHWError(char* buffer, int size) const;
  const std::string& LastError() const { return m_error; }
  const std::string& ServerName() const { return m_address; }
  // The server's numeric address, empty when it cannot be resolved.
  std::string ServerIP() const;
  bool GetFile(const std::string& remoteName, const std::string& localPath);

  // Set from another thread to abandon the transfer under way.
  std::atomic<bool> cancel{false};
  // Asked while a transfer of a connection made afterwards waits (on the calling thread): true
  // abandons it.
  std::function<bool()> pollCancel;

protected:
  FtpSession* Session();
  bool Fail(const std::string& why);

  std::string m_address, m_user, m_password;
  std::unique_ptr<FtpSession> m_session;
  long m_stallSeconds = 30;
  std::string m_aspect;
  std::vector<std::string> m_lines;
  std::string m_error;
};

class CQuantelFTPFile : public CSocketFTPFile {
public:
  // The store the program's settings name (SetDefaultLogin), as user "ftp" unless set otherwise.
  CQuantelFTPFile();
  CQuantelFTPFile(std::string address, std::string user, std::string password);
  ~CQuantelFTPFile() override;

  static void SetDefaultLogin(const std::string& address, const std::string& user, const std::string& password);
  static void InitializeFilter(QuantelFilterParms* filter);

  void SetFilter(const QuantelFilterParms& filter, bool keepList);
  // One page of the current volume's pictures that pass the filter, in file-id order: lines
  // "<file id>\t<title>".
  bool GenerateFileList(int start, int count, int flags);
  bool FileListName(int index, std::string* line) const;
  bool FileListInfo(int index, std::string* title, std::string* fileId) const;
  // The volumes as lines, then the summary line "<n> file(s)" of the current volume and the filter's kind.
  bool DirList(const QuantelFilterParms& filter);
  bool SetVolume(int volume);
  int Volume() const { return m_volume; }
  // Fetches the picture's thumbnail into a file of the connection's private folder (removed with the
  // connection); its path. The caller deletes the file when it has read it.
  bool GetThumbnail(const std::string& fileId, std::string* path);
  bool GetHeader(const std::string& fileId, QuantelHeaderInfo* header);
  // Fetches the picture itself (its ".vpb" file) into the local file.
  bool GetPicture(const std::string& fileId, const std::string& localPath);
  // Whether a text names a picture by file id ("<volume>.<number>.<part>").
  static bool IsFileId(const std::string& text);
  // Sends a picture file as a new picture of the current volume; remoteName is "<picture name>/vpb".
  bool ExportFile(const std::string& remoteName, const std::string& filePath, const QuantelHeaderInfo& header);

private:
  struct Picture {
    std::string fileId;
    QuantelHeaderInfo header;
  };
  bool VolumeFolder(int volume, std::string* folder);
  bool ReadPictures(const std::string& folder, bool headers, std::vector<Picture>* pictures);
  bool Passes(const QuantelHeaderInfo& header) const;
  // The volume a file id names (its first number), -1 for a text that is no file id.
  int VolumeOfId(const std::string& fileId) const;

  QuantelFilterParms m_filter;
  int m_volume = 0;
  std::string m_scratch;
};

// The header sidecar's text and its reading (unknown keys are skipped).
std::string WriteQuantelHeader(const QuantelHeaderInfo& header);
QuantelHeaderInfo ReadQuantelHeader(const std::string& text);

}  // namespace kesto
