/*
 * Keeps one command endpoint for the whole process, wired once to its host, reply sender and
 * command handlers. Resetting between inputs puts the message folder and the endpoint's settings
 * back to a known start.
 */
#include "fuzz/readers/ZltBench.h"

#include <fstream>

#include "control/ZltCommands.h"
#include "fuzz/FuzzInputs.h"
#include "platform/MessageHub.h"
#include "platform/Registry.h"

namespace kesto::fuzz {

namespace fs = std::filesystem;

ZltBench& ZltBench::Get() {
  // Lives as long as the process: the endpoint's handlers may run until the very end.
  static ZltBench* bench = new ZltBench();
  return *bench;
}

ZltBench::ZltBench() : m_messages(ScratchFolder() / "messages") {
  // Static, so the hub pointer handed over stays valid after the constructor returns.
  static QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  Registry::SetFolder(ScratchFolder() / "settings");
  m_host.folder = m_messages.string() + "/";
  m_endpoint.SetHost(&m_host);
  m_endpoint.SetLink(&m_sender);
  InstallZltCommands(m_endpoint);
  Reset();
}

void ZltBench::Reset() {
  std::error_code ec;
  fs::remove_all(m_messages, ec);
  fs::create_directories(m_messages, ec);
  // The explicit length keeps the NUL bytes, at which a plain C string would end: 4 leading bytes
  // and 6 characters make 10.
  std::ofstream(m_messages / "00000045.kst", std::ios::binary) << std::string("\x02\x00\x00\x3c scene", 10);
  m_endpoint.SetState(CZltCmdProcess::kIdle);
  m_endpoint.SetMachineNumber(-1);
  m_endpoint.SetUnicodeIO(false);
  m_endpoint.ResetMessagePath(true);
  m_sender.count = 0;
}

}  // namespace kesto::fuzz
