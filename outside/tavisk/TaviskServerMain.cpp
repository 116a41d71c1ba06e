// kesto-tavisk-server: the emulated Tavisk still and clip server for running the program without one.
//   kesto-tavisk-server [--address 127.0.0.1] [--port 5681] [--token TEXT] [--fps 30]
//                       [--event NUMBER:FRAMES ...] [--still NUMBER ...]
// An address other than loopback needs --token (the program's Tavisk access token). Stills are grey
// pictures of the store's size, 720 by 486.
// Runs until interrupted, then prints the commands it received.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "outside/tavisk/TaviskServer.h"

int main(int argc, char** argv) {
  std::string address = "127.0.0.1", token;
  int port = 5681, fps = 30;
  kesto::TaviskServerEmulator server;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--address") address = value;
    else if (option == "--port") port = std::atoi(value);
    else if (option == "--fps") fps = std::atoi(value);
    else if (option == "--token") token = value;
    else if (option == "--still") server.AddStill(std::atoi(value), 720, 486, std::vector<uint8_t>(720 * 486 * 4, 128));
    else if (option == "--event") {
      const char* colon = std::strchr(value, ':');
      server.AddEvent(std::atoi(value), colon ? std::atoi(colon + 1) : 300);
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  server.SetFrameRate(fps);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!server.Start(address, port, token)) {
    std::fprintf(stderr, "cannot listen on %s:%d\n", address.c_str(), port);
    return 1;
  }
  std::printf("Tavisk server on %s:%d\n", address.c_str(), server.Port());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&signals, &signal);
  for (const std::string& line : server.Journal()) std::printf("%s\n", line.c_str());
  server.Stop();
  return 0;
}
