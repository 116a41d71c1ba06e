#include "outside/tavisk/TaviskServer.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/TcpSocket.h"

namespace kesto {
namespace {

constexpr uint32_t kMaxCommand = 64 * 1024;

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    out.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

std::string Frame(const std::string& text) {
  const uint32_t n = uint32_t(text.size());
  std::string out{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
  return out + text;
}

struct Client {
  TcpSocket socket;
  std::string pending;
};

}  // namespace

struct TaviskServerEmulator::Impl {
  TcpListener listener;
  WakeEvent wake;
  bool stopping = false;
};

TaviskServerEmulator::TaviskServerEmulator() : m_impl(std::make_unique<Impl>()) {}

TaviskServerEmulator::~TaviskServerEmulator() { Stop(); }

bool TaviskServerEmulator::Start(const std::string& address, int port) {
  if (m_thread.joinable()) return true;
  int error = 0;
  if (!m_impl->listener.Listen(address, port, 8, &error)) return false;
  m_port = m_impl->listener.Port();
  m_impl->stopping = false;
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void TaviskServerEmulator::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard lock(m_lock);
    m_impl->stopping = true;
  }
  m_impl->wake.Set();
  m_thread.join();
  m_impl->listener.Close();
}

void TaviskServerEmulator::SetFrameRate(int framesPerSecond) {
  std::lock_guard lock(m_lock);
  m_fps = std::max(1, framesPerSecond);
}

void TaviskServerEmulator::AddEvent(int number, int frames) {
  std::lock_guard lock(m_lock);
  m_events[number] = frames;
}

void TaviskServerEmulator::FailNext(const std::string& verb, const std::string& text) {
  std::lock_guard lock(m_lock);
  m_failures[verb] = text;
}

TaviskServerEmulator::State TaviskServerEmulator::GetState() const {
  std::lock_guard lock(m_lock);
  return m_state;
}

std::vector<std::string> TaviskServerEmulator::Journal() const {
  std::lock_guard lock(m_lock);
  return m_journal;
}

void TaviskServerEmulator::ClearJournal() {
  std::lock_guard lock(m_lock);
  m_journal.clear();
}

int TaviskServerEmulator::Connections() const {
  std::lock_guard lock(m_lock);
  return m_connections;
}

int TaviskServerEmulator::ParseTimecode(const std::string& text) const {
  if (text.empty()) return -1;
  int parts[4] = {0, 0, 0, 0};
  int count = 0;
  std::stringstream in(text);
  std::string field;
  while (std::getline(in, field, ':') && count < 4) parts[count++] = std::atoi(field.c_str());
  // Fields count from the right: frames, seconds, minutes, hours.
  int frames = 0, scale[4] = {1, m_fps, m_fps * 60, m_fps * 3600};
  for (int i = 0; i < count; ++i) frames += parts[count - 1 - i] * scale[i];
  return frames;
}

std::string TaviskServerEmulator::Handle(const std::string& command) {
  std::lock_guard lock(m_lock);
  std::vector<std::string> f = Fields(command);
  if (f[0] == "STOPFIRST") {
    m_journal.push_back("STOPFIRST");
    m_state.playing = false;
    ++m_state.pendingStops;
    f.erase(f.begin());
    if (f.empty()) return "0\tNothing follows the stop";
  }
  std::string joined;
  for (size_t i = 0; i < f.size(); ++i) joined += (i ? "\t" : "") + f[i];
  m_journal.push_back(joined);
  const std::string& verb = f[0];
  if (auto it = m_failures.find(verb); it != m_failures.end()) {
    const std::string text = it->second;
    m_failures.erase(it);
    return "0\t" + text;
  }
  auto arg = [&f](size_t i) { return i < f.size() ? f[i] : std::string(); };
  if (verb == "CHANNEL") {
    m_state.channel = std::atoi(arg(1).c_str());
    return "1";
  }
  if (verb == "MODE") {
    if (arg(1) == "PLAYLIST") m_state.mode = kPlaylistMode;
    else if (arg(1) == "EVENT") m_state.mode = kEventMode;
    else return "0\tUnknown mode";
    return "1";
  }
  if (verb == "MODEQUERY") return "1\t" + std::to_string(m_state.mode);
  if (verb == "CHANNELS") return "1\t2";
  if (verb == "DEVICETYPE") return "1\tTavisk DDR (emulated)";
  if (verb == "VERSION") return "1\t1.0";
  if (verb == "LOAD") {
    const int event = std::atoi(arg(1).c_str());
    if (!m_events.count(event)) return "0\tEvent " + std::to_string(event) + " is not on the server";
    m_state.loadedEvent = event;
    m_state.position = 0;
    m_state.playing = false;
    return "1";
  }
  if (verb == "PLAY") {
    if (m_state.loadedEvent < 0) return "0\tNo event is loaded";
    m_state.inFrame = ParseTimecode(arg(1));
    m_state.outFrame = ParseTimecode(arg(2));
    m_state.loop = arg(3) == "1";
    m_state.speed = std::atoi(arg(4).c_str());
    if (m_state.inFrame >= 0) m_state.position = m_state.inFrame;
    m_state.playing = true;
    return "1";
  }
  if (verb == "STOP") {
    m_state.playing = false;
    return "1";
  }
  const int length = m_state.loadedEvent >= 0 ? m_events[m_state.loadedEvent] : 0;
  if (verb == "JOG") {
    m_state.playing = false;
    m_state.position = std::clamp(m_state.position + std::atoi(arg(1).c_str()), 0, std::max(0, length - 1));
    return "1";
  }
  if (verb == "FASTFORWARD" || verb == "REWIND") {
    m_state.playing = false;
    m_state.position = verb == "REWIND" ? 0 : std::max(0, length - 1);
    return "1";
  }
  if (verb == "GOTO") {
    const int frame = ParseTimecode(arg(1));
    if (frame < 0) return "0\tNo timecode";
    m_state.playing = false;
    m_state.position = frame;
    return "1";
  }
  if (verb == "WAITTIMECODE") {
    m_state.waitFrame = std::atoi(arg(1).c_str());
    return "1";
  }
  if (verb == "TIMECODE") return "1\t" + std::to_string(m_state.position);
  if (verb == "DURATION") {
    if (m_state.loadedEvent < 0) return "0\tNo event is loaded";
    return "1\t" + std::to_string(length);
  }
  return "0\tUnknown command " + verb;
}

void TaviskServerEmulator::Serve() {
  std::vector<std::unique_ptr<Client>> clients;
  for (;;) {
    std::vector<pollfd> fds{{m_impl->wake.Fd(), POLLIN, 0}, {m_impl->listener.Fd(), POLLIN, 0}};
    for (const auto& c : clients) fds.push_back({c->socket.Fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    {
      std::lock_guard lock(m_lock);
      if (m_impl->stopping) break;
    }
    if (fds[1].revents & POLLIN) {
      TcpSocket socket = m_impl->listener.Accept(nullptr);
      if (socket.IsOpen()) {
        auto client = std::make_unique<Client>();
        client->socket = std::move(socket);
        clients.push_back(std::move(client));
        std::lock_guard lock(m_lock);
        ++m_connections;
      }
    }
    // Only the clients polled this round (one accepted just now waits for the next).
    const size_t polled = fds.size() - 2;
    for (size_t i = 0; i < polled; ++i) {
      if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Client& c = *clients[i];
      char buffer[4096];
      bool failed = false;
      bool closed = false;
      for (;;) {
        const long n = c.socket.Receive(buffer, sizeof buffer, &failed);
        if (n > 0) c.pending.append(buffer, size_t(n));
        else {
          closed = n == 0 || failed;
          break;
        }
      }
      // Every whole command waiting gets its reply, in order.
      while (!closed && c.pending.size() >= 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(c.pending.data());
        const uint32_t length = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        if (length == 0 || length > kMaxCommand) {
          closed = true;
          break;
        }
        if (c.pending.size() < 4 + size_t(length)) break;
        const std::string command = c.pending.substr(4, length);
        c.pending.erase(0, 4 + size_t(length));
        const std::string reply = Frame(Handle(command));
        if (c.socket.Send(reply.data(), reply.size()) != long(reply.size())) closed = true;
      }
      if (closed) c.socket.Close();
    }
    clients.erase(std::remove_if(clients.begin(), clients.end(), [](const auto& c) { return !c->socket.IsOpen(); }),
                  clients.end());
  }
}

}  // namespace kesto
