#pragma once
// The Zeltrin endpoint as the program wires it, once per process: every command letter, a messages
// folder of the process holding template message 45 (a scene message), settings of its own and a link
// that counts the replies. No main window: commands that need one answer with their error.
#include <atomic>
#include <filesystem>
#include <string>

#include "control/ZltCmdProcess.h"

namespace kesto::fuzz {

class ZltBench {
public:
  static ZltBench& Get();
  CZltCmdProcess& Endpoint() { return m_endpoint; }
  const std::filesystem::path& Messages() const { return m_messages; }
  // The endpoint as a connection finds it, the messages folder holding only the template.
  void Reset();
  int Replies() const { return m_sender.count.load(); }

private:
  ZltBench();
  class Host : public IZltHost {
  public:
    std::string GetMessagesDirectory() override { return folder; }
    std::string folder;
  };
  class Sender : public IZltSender {
  public:
    int Send(const char*, int, CZltThread*) override {
      ++count;
      return 1;
    }
    std::atomic<int> count{0};
  };
  std::filesystem::path m_messages;
  Host m_host;
  Sender m_sender;
  CZltCmdProcess m_endpoint;
};

}  // namespace kesto::fuzz
