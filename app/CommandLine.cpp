/*
 * Turns the program's arguments into a CommandLineInfo and offers a looser text search for single
 * switches. ParseCommandLine walks the arguments once, matching whole words in any case, and
 * settles the shell command last, when the file name and the client switches are known.
 * JoinCommandLine and HasSwitch work on one line of text instead, where word borders do not count.
 */
#include "app/CommandLine.h"

#include <cctype>

namespace kesto {

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    line += arg;
  }
  return line;
}

std::string UpperCase(std::string text) {
  // The cast keeps bytes above 127 from reaching std::toupper as negative values, which is
  // undefined.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A substring search: "REGISTER" is also found in "-UNREGISTER", but "-REGISTER" is not, so the
// leading dash matters.
bool HasSwitch(const std::string& commandLine, const std::string& upperSwitch) {
  return UpperCase(commandLine).find(upperSwitch) != std::string::npos;
}

namespace {
// The switches start-up reads; "-" in front, any case.
constexpr const char* kKnownSwitches[] = {"FORCESERVER", "REGISTER", "UNREGISTER", "EMBEDDING", "AUTOMATION",
                                          "SETTELNETLOGIN"};

bool IsHelpSwitch(const std::string& arg) {
  const std::string upper = UpperCase(arg);
  return upper == "--HELP" || upper == "-H" || upper == "-?" || upper == "/?" || upper == "-HELP";
}
}  // namespace

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineInfo info;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty()) continue;
    if (UpperCase(arg) == "-SETTELNETLOGIN") {
      info.setTelnetLogin = true;
      // The user name is consumed here, so it is not taken for a switch or the file; when the
      // switch comes last, telnetUser stays empty.
      if (i + 1 < args.size()) info.telnetUser = args[++i];
      continue;
    }
    if (IsHelpSwitch(arg)) {
      info.helpAsked = true;
      continue;
    }
    // Empty arguments were skipped above, so substr(1) and arg[0] are valid; a lone "-" gives an
    // empty name and is listed as unknown.
    std::string name = UpperCase(arg.substr(1));
    // "/" begins a path here; it is a switch only for the names automation clients pass.
    bool knownSlashSwitch = arg[0] == '/' && (name == "EMBEDDING" || name == "AUTOMATION");
    if (arg[0] == '-' || knownSlashSwitch) {
      if (name == "EMBEDDING") info.runEmbedded = true;
      if (name == "AUTOMATION") info.runAutomated = true;
      bool known = false;
      for (const char* knownName : kKnownSwitches) known = known || name == knownName;
      if (!known) info.unknownSwitches.push_back(arg);
      continue;
    }
    // With "a.kst b.kst" the first is opened and the second is dropped.
    if (info.fileName.empty()) {
      info.fileName = arg;
      info.shellCommand = CommandLineInfo::FileOpen;
    }
  }
  // Started by a client: no new document of its own unless a file was named.
  if ((info.runEmbedded || info.runAutomated) && info.fileName.empty()) {
    // "-Automation" alone ends here, while "-Automation a.kst" keeps FileOpen.
    info.shellCommand = CommandLineInfo::FileNothing;
  }
  return info;
}

// The text is kept by hand: a switch added to kKnownSwitches needs its own line here.
std::string CommandLineUsage() {
  return "Usage: kesto [switches] [message file]\n"
         "Starts Kesto with its main window and opens the message file (.kst) when one is named.\n"
         "\n"
         "  -FORCESERVER   run as an automation server: the main window stays hidden, the automation\n"
         "                 socket opens and \"KestoStartupEvent\" is set once the program is up\n"
         "  -Automation    started by an automation client (as -FORCESERVER, no new document)\n"
         "  -Embedding     started embedded by a client (as -Automation)\n"
         "  -REGISTER      register the automation server and end\n"
         "  -UNREGISTER    unregister the automation server and end\n"
         "  -SetTelnetLogin USER\n"
         "                 store the telnet login of USER in the settings and end; the password is\n"
         "                 read from the input (one line), and only its salted hash is kept\n"
         "  -h, --help     print this text and end\n"
         "\n"
         "Switches are read in any case. Qt's own options (-platform, -display, ...) are taken by Qt.\n";
}

}  // namespace kesto
