#pragma once
// The Zeltrin settings: the record the link reads from section "Zltemulation", the line settings of a
// COM port, and the places both live in the settings store.
#include <cstdint>
#include <string>

#include "platform/Registry.h"

namespace kesto {

constexpr const char* kZltSection = "Software\\Velmar\\Kesto\\Zltemulation";
constexpr const char* kPortsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
constexpr int kTelnetOnlyPort = 4;
constexpr const char* kDefaultTelnetAddress = "127.0.0.1";
constexpr int kDefaultTelnetPort = 23;

struct ZltSettings {
  int32_t serialPort = -1;
  int32_t machineNumber = -1;
  int32_t recallKeys = 0;
  int32_t recallKeysPort = 1;
  bool telnet = false;
  bool embeddedCommands = true;
  bool transmitXOnRead = false;
  bool operator==(const ZltSettings&) const = default;
};

struct ZltPortSettings {
  char flowLetter = ' ';
  int8_t flowCode = 0;       // 4 'x', 2 'p', 0 blank, -1 other
  int32_t dataBits = 8;
  int32_t stopBitsCode = 0;  // 0 one, 1 one and a half, 2 two, -1 other
  int32_t parityCode = 0;    // 0 n, 1 o, 2 e, 3 m, 4 s, -1 other
  int32_t baudRate = 9600;
  std::string device;        // the device file the port stands for
};

constexpr int kDefaultTelnetLoginTimeout = 30;

// Where the telnet server listens ("Telnet Address", "Telnet Port") and how many seconds a client
// has to log in before it is closed ("Telnet Login Timeout", 1 to 3600).
struct TelnetEndpointSettings {
  std::string address = kDefaultTelnetAddress;
  int port = kDefaultTelnetPort;
  int loginTimeoutSeconds = kDefaultTelnetLoginTimeout;
};
TelnetEndpointSettings ReadTelnetEndpointSettings();

}  // namespace kesto
