#pragma once
// The program's command line: the switches start-up tests (on the upper-cased line) and the shell
// command it runs at the end (a new document, or open the message file named on the line).

#include <string>
#include <vector>

namespace kesto {

struct CommandLineInfo {
  enum ShellCommand { FileNew, FileOpen, FileNothing };
  ShellCommand shellCommand = FileNew;
  std::string fileName;
  bool runEmbedded = false;   // "-Embedding" or "/Embedding"
  bool runAutomated = false;  // "-Automation" or "/Automation"
  bool helpAsked = false;     // "--help", "-h", "-?" or "/?"
  // "-SetTelnetLogin USER": store the telnet login of USER (the password read from the input) and end.
  bool setTelnetLogin = false;
  std::string telnetUser;
  std::vector<std::string> unknownSwitches;  // as given
};

// The arguments after the program name joined by single blanks.
std::string JoinCommandLine(const std::vector<std::string>& args);
std::string UpperCase(std::string text);
// True when the upper-cased line contains the (upper-case) switch.
bool HasSwitch(const std::string& commandLine, const std::string& upperSwitch);

// Switches begin with '-' ("/Embedding" and "/Automation" also with '/'); the first other argument
// names the file to open. "-FORCESERVER",
// "-REGISTER" and "-UNREGISTER" are start-up's own and are passed over here.
CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

// What `kesto --help` prints: the switches above, one a line.
std::string CommandLineUsage();

}  // namespace kesto
