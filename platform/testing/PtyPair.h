#pragma once
// A pair of connected pseudo-terminals made by socat, for tests of serial lines: what is written to
// one end arrives at the other. The links are made in the test's own folder; the socat process is
// ended by its pid when the pair goes.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kesto::testing {

class PtyPair {
public:
  explicit PtyPair(const std::filesystem::path& folder, const std::string& name = "line");
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // True once both ends exist (bounded wait); false when socat could not be started.
  bool Ready() const { return m_ready; }
  // The two ends' device paths.
  std::string First() const { return m_first.string(); }
  std::string Second() const { return m_second.string(); }
  // Ends socat now (both ends go away).
  void Stop();

private:
  std::filesystem::path m_first;
  std::filesystem::path m_second;
  pid_t m_pid = -1;
  bool m_ready = false;
};

// A scratch folder removed with its contents when it goes.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

}  // namespace kesto::testing
