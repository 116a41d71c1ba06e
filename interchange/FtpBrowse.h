#pragma once
// The FTP side of the exchange with Morvent machines: the session their transfers open, the message
// file names, the system's error texts, and the two transfers of whole numbered files.

#include <memory>
#include <optional>
#include <string>

#include "platform/FtpSession.h"

namespace kesto {

// The session the Morvent transfers run in: it names the agent, holds the transfer mode and opens FTP
// connections. Status callbacks are accepted and have no effect.
class CInternetSessionWithCallback {
public:
  explicit CInternetSessionWithCallback(std::string agent = "KestoFTP", int context = 1)
      : m_agent(std::move(agent)), m_context(context) {}
  void EnableStatusCallback(bool /*on*/ = true) {}
  const std::string& Agent() const { return m_agent; }
  int Context() const { return m_context; }

  // Logs in to `address` ("host", "host:port" or "[v6]:port"; port 21 by default). None when the server
  // cannot be reached or refuses the login; LastError() then says why (never with the password).
  std::unique_ptr<FtpSession> GetFtpConnection(const std::string& address, const std::string& user,
                                               const std::string& password, bool passive);
  const std::string& LastError() const { return m_error; }
  // Ends the session (its connections belong to their callers).
  void Close() {}

private:
  std::string m_agent;
  int m_context;
  std::string m_error;
};

// A name the server gave that may become a tree item or a local file name: at most 255 bytes, no
// separator, no control character, not "." or "..".
bool IsSafeRemoteName(const std::string& name);

// True when the name, without one leading ".", is decimal digits only; a name holding ".TN" is judged
// without its last three characters. The empty name is false.
bool IsMessageNumberName(const std::string& name);

// The system's text for an error number; none when it has no text for it.
std::optional<std::string> FormatSystemMessage(int code);
// The transfer library's text for the last failure of a connection; none after a success.
std::optional<std::string> FormatSystemMessage(const FtpSession& connection);

// Puts the local file to `remoteFolder` + "/." + `number` (binary); false when the local path has no
// folder part or the transfer failed.
bool FtpPutNumberedFile(FtpSession& connection, const std::string& remoteFolder, const std::string& localPath,
                        const std::string& number);
// FtpGetFile, the other transfer, is FtpSession's (platform/FtpSession.h).

}  // namespace kesto
