#pragma once
// A Morvent machine for the FTP tests: a real FTP server on loopback serving a scratch folder laid out
// like one (drive C with folders of numbered message files and their thumbnails), and a local folder.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "interchange/FtpBrowse.h"
#include "platform/Registry.h"
#include "platform/testing/FtpServer.h"
#include "platform/testing/PtyPair.h"

namespace kesto::testing {

class MorventMachine {
public:
  explicit MorventMachine(const std::vector<std::string>& extraListing = {}) {
    Registry::SetFolder(m_scratch.Path() / "config");
    const std::filesystem::path c = Root() / "C";
    for (const char* folder : {"MSGS/IN", "MSGS/OLD", "FONTS"}) std::filesystem::create_directories(c / folder);
    for (const char* name : {".0041", ".0041.TN", ".0044", ".12345678", "README"}) Put("C/MSGS/IN/" + std::string(name));
    Put("C/MSGS/OLD/.0007");
    Put("C/FONTS/.0001");
    std::filesystem::create_directories(Local());
    server = std::make_unique<FtpServer>(Root(), extraListing);
  }
  ~MorventMachine() {
    server.reset();
    Registry::SetFolder({});
  }

  bool Running() const { return server->Port() != 0; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(server->Port()); }
  std::filesystem::path Root() const { return m_scratch.Path() / "machine"; }
  std::filesystem::path Local() const { return m_scratch.Path() / "local"; }
  std::filesystem::path Scratch() const { return m_scratch.Path(); }
  // A file on the machine whose bytes name it.
  void Put(const std::string& name) { std::ofstream(Root() / name, std::ios::binary) << "file " << name; }
  static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<FtpSession> Connect(bool passive = true) {
    CInternetSessionWithCallback session;
    return session.GetFtpConnection(Address(), server->User(), server->Password(), passive);
  }

  std::unique_ptr<FtpServer> server;

private:
  ScratchFolder m_scratch;
};

}  // namespace kesto::testing
