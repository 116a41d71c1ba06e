// The program kesto: a Qt desktop application around the application object.

#include <unistd.h>
#include <QApplication>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/KestoApp.h"
#include "app/ui/QtClipboard.h"
#include "app/ui/QtInputState.h"
#include "app/ui/QtMessageHub.h"
#include "app/ui/ShellBoxes.h"
#include "app/ui/QtShell.h"
#include "platform/Clipboard.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "control/TelnetLogin.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

// Reads the password from the input (without echo at a terminal) and stores the login; the exit code.
int SetTelnetLogin(const std::string& user) {
  if (user.empty() || user[0] == '-') {
    std::fputs("kesto: -SetTelnetLogin needs the user name after it\n", stderr);
    return 2;
  }
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::fprintf(stderr, "Telnet password for %s: ", user.c_str());
  }
  std::string password;
  const bool read = static_cast<bool>(std::getline(std::cin, password));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (!read || password.empty()) {
    std::fputs("kesto: no password given; the telnet login is unchanged\n", stderr);
    return 2;
  }
  if (!kesto::TelnetLogin::Set(user, password)) {
    std::fprintf(stderr, "kesto: cannot write the settings in %s\n", kesto::Registry::Folder().string().c_str());
    return 1;
  }
  std::printf("kesto: the telnet login of %s is stored in %s\n", user.c_str(),
              kesto::Registry::Folder().string().c_str());
  return 0;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const kesto::CommandLineInfo early = kesto::ParseCommandLine(args);
  if (early.helpAsked) {
    std::fputs(kesto::CommandLineUsage().c_str(), stdout);
    return 0;
  }
  if (early.setTelnetLogin) return SetTelnetLogin(early.telnetUser);
  // A server started by a client may have no screen at all: it then draws off-screen.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  bool platformChosen = platform != nullptr && *platform != '\0';
  if (!HasDisplay() && !platformChosen) {
    if (!kesto::HasSwitch(kesto::JoinCommandLine(args), "-FORCESERVER")) {
      std::fprintf(stderr,
                   "kesto: no display to show the main window on (DISPLAY is not set).\n"
                   "Start it in a desktop session, or with -FORCESERVER to run without a window.\n");
      return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  // The HTML windows' web engine shares Qt's GL contexts; Chromium's sandbox refuses to start as root.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication application(argc, argv);
  QApplication::setApplicationName("Kesto");
  QApplication::setOrganizationName("Velmar");
  // Qt takes its own options out of argv; the rest are the program's.
  args.assign(argv + 1, argv + argc);
  // A mistyped switch must not start the program as though nothing had been asked.
  if (std::vector<std::string> unknown = kesto::ParseCommandLine(args).unknownSwitches; !unknown.empty()) {
    for (const std::string& name : unknown) std::fprintf(stderr, "kesto: unknown switch %s\n", name.c_str());
    std::fputs(kesto::CommandLineUsage().c_str(), stderr);
    return 2;
  }

  // Every box of the program takes the application's one path, shown as a Qt message box.
  kesto::QtBoxDisplay boxes;
  kesto::GetMessageBoxPath().SetDisplay(&boxes);
  kesto::QtInputState inputState;
  kesto::QtMessageHub hub;
  kesto::QtClipboard clipboard;
  kesto::SetPrompt(&kesto::GetMessageBoxPath());
  kesto::SetInputState(&inputState);
  kesto::SetMessageHub(&hub);
  kesto::SetClipboard(&clipboard);

  int exitCode = 0;
  {
    kesto::QtShell shell;
    kesto::CKestoApp app(&shell, args);
    if (app.InitInstance()) {
      exitCode = app.Run();
    } else {
      exitCode = app.StartupExitCode();
    }
    int exitResult = app.ExitInstance();
    if (exitCode == 0) exitCode = exitResult;
  }
  hub.Shutdown();
  kesto::SetClipboard(nullptr);
  kesto::SetMessageHub(nullptr);
  kesto::SetInputState(nullptr);
  kesto::SetPrompt(nullptr);
  kesto::GetMessageBoxPath().SetDisplay(nullptr);
  return exitCode;
}
