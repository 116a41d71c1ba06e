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
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool HasSwitch(const std::string& commandLine, const std::string& upperSwitch) {
  return UpperCase(commandLine).find(upperSwitch) != std::string::npos;
}

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineInfo info;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    std::string name = UpperCase(arg.substr(1));
    // "/" begins a path here; it is a switch only for the names automation clients pass.
    bool knownSlashSwitch = arg[0] == '/' && (name == "EMBEDDING" || name == "AUTOMATION");
    if (arg[0] == '-' || knownSlashSwitch) {
      if (name == "EMBEDDING") info.runEmbedded = true;
      if (name == "AUTOMATION") info.runAutomated = true;
      continue;
    }
    if (info.fileName.empty()) {
      info.fileName = arg;
      info.shellCommand = CommandLineInfo::FileOpen;
    }
  }
  // Started by a client: no new document of its own unless a file was named.
  if ((info.runEmbedded || info.runAutomated) && info.fileName.empty()) {
    info.shellCommand = CommandLineInfo::FileNothing;
  }
  return info;
}

}  // namespace kesto
