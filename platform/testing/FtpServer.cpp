/*
 * Runs a Python FTP server as a child process and learns its port through a pipe. The constructor
 * makes a random login, passes it to the child in the environment and reads one line from the
 * child's standard output. The destructor terminates the child and reaps it. If the pipe, the fork
 * or the script fails before a port is printed, the port keeps its initial 0.
 */
#include "platform/testing/FtpServer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace kesto::testing {
namespace {

std::string RandomWord(size_t length) {
  // sizeof counts the terminating zero too, so one is taken off and 36 characters remain to choose
  // from.
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string word;
  for (size_t i = 0; i < length; ++i) word += letters[device() % (sizeof letters - 1)];
  return word;
}

}  // namespace

FtpServer::FtpServer(const std::filesystem::path& root) : FtpServer(root, {}) {}

FtpServer::FtpServer(const std::filesystem::path& root, const std::vector<std::string>& extraListing)
    : m_user("u" + RandomWord(7)), m_password(RandomWord(16)) {
  std::string extra;
  // Each name ends with the byte 0x1e, which the script splits on, so names may contain spaces,
  // slashes or line breaks.
  for (const std::string& name : extraListing) extra += name + '\x1e';
  int out[2];
  if (pipe(out) != 0) return;
  m_pid = fork();
  if (m_pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // The login comes in the environment, not on the command line other processes can read.
    setenv("KESTO_FTP_USER", m_user.c_str(), 1);
    setenv("KESTO_FTP_PASSWORD", m_password.c_str(), 1);
    setenv("KESTO_FTP_EXTRA_LISTING", extra.c_str(), 1);
    const char* script =
        "import os, sys, logging\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "from pyftpdlib.filesystems import AbstractedFS\n"
        "logging.disable(logging.CRITICAL)\n"
        "extra = [n for n in os.environ.get('KESTO_FTP_EXTRA_LISTING', '').split('\\x1e') if n]\n"
        "class FS(AbstractedFS):\n"
        "  def format_mlsx(self, *args, **kw):\n"
        "    yield from AbstractedFS.format_mlsx(self, *args, **kw)\n"
        "    for n in extra: yield ('type=file;size=4; %s\\r\\n' % n).encode('utf8')\n"
        "  def format_list(self, *args, **kw):\n"
        "    yield from AbstractedFS.format_list(self, *args, **kw)\n"
        "    for n in extra: yield ('-rw-r--r--   1 a a 4 Jan 01 10:00 %s\\r\\n' % n).encode('utf8')\n"
        "FTPHandler.abstracted_fs = FS\n"
        "a = DummyAuthorizer()\n"
        "a.add_user(os.environ['KESTO_FTP_USER'], os.environ['KESTO_FTP_PASSWORD'], sys.argv[1], perm='elradfmw')\n"
        "FTPHandler.authorizer = a\n"
        "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
        "print(s.address[1], flush=True)\n"
        "s.serve_forever()\n";
    // The Debian package's interpreter, which python3-pyftpdlib installs for.
    execl("/usr/bin/python3", "python3", "-c", script, root.c_str(), static_cast<char*>(nullptr));
    // Reached only when the first exec failed, since a successful one does not return.
    execlp("python3", "python3", "-c", script, root.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its own write end, or the read below would never see end of file when the
  // child dies without printing.
  close(out[1]);
  // The server's first line is its port.
  std::FILE* in = fdopen(out[0], "r");
  char line[32] = {};
  if (in && std::fgets(line, sizeof(line), in)) m_port = std::atoi(line);
  if (in) std::fclose(in);
}

FtpServer::~FtpServer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
}

}  // namespace kesto::testing
