/*
 * Serves a still store and a clip recorder over TCP from one thread, with everything it answers
 * held in memory. Serve polls the wake event, the listener and the clients, cuts length-prefixed
 * commands out of the received bytes and passes them to Handle, which checks the token, journals
 * the command and applies the faults a test has armed. Handle then tries HandleStore and, for
 * verbs unknown there, HandleRecorder. Maps, state and journal are shared with the calling threads
 * under m_lock, which Handle holds for the whole command.
 */
#include "outside/tavisk/TaviskServer.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <sstream>

#include "platform/TcpSocket.h"

namespace kesto {
namespace {

// Limits only the text of a command; the picture bytes count towards kMaxCommand, whose extra 1 is
// the NUL between the two.
constexpr uint32_t kMaxText = 64 * 1024;
// A command may carry a picture of at most 4096 × 4096 pixels.
constexpr uint32_t kMaxCommand = kMaxText + 1 + 4096u * 4096u * 4u;
constexpr int kThumbWidth = 133, kThumbHeight = 100;

std::string Upper(std::string text) {
  // Without the cast a byte above 127 could be a negative char, for which std::toupper is
  // undefined.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// '*' and '%' stand for any run of characters; letters match without regard to case.
bool LikeMatch(const std::string& text, const std::string& pattern) {
  const std::string t = Upper(text), p = Upper(pattern);
  // Only the last wildcard is remembered: star is its place in the pattern, mark the text position
  // where its run ends. On a mismatch the run grows by one character and matching resumes just
  // after the wildcard. With text ABCBD and pattern A*BD, the B at index 1 fits but C does not fit
  // D, so mark moves to 2 and then 3, where BD fits.
  size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) {
      star = pi++;
      mark = ti;
    } else if (pi < p.size() && p[pi] == t[ti]) {
      ++pi;
      ++ti;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) ++pi;
  // Trailing wildcards may stand for nothing, so only leftover ordinary characters make the match
  // fail here.
  return pi == p.size();
}

// The filter syntax of the still store: conditions "[Column] op value" joined by And and Or, with
// parentheses; op is Like, Not Like, =, <>, <, >, <= or >=; values are quoted texts ('' for a quote) or
// numbers. Numbers compare as numbers when both sides are numbers.
class FilterParser {
public:
  using Lookup = std::function<bool(const std::string& column, std::string& value)>;
  FilterParser(const std::string& text, Lookup lookup) : m_text(text), m_lookup(std::move(lookup)) {}
  // Starts at Or and demands that the whole text is used up, so "[ID] = 5 x" is bad because of the
  // x. A bad filter yields false whatever was worked out before the error.
  bool Evaluate(bool& bad) {
    m_pos = 0;
    m_bad = false;
    const bool result = Or();
    Skip();
    if (m_pos != m_text.size()) m_bad = true;
    bad = m_bad;
    return result && !m_bad;
  }

private:
  void Skip() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
  }
  // The word must be passed in capitals, since only the filter text is raised. The character after
  // it may not be a letter or digit, so ORDER is not read as OR, while "OR(" is. On failure only
  // white space has been skipped, and the caller can try another word.
  bool Word(const char* word) {
    Skip();
    const size_t n = std::strlen(word);
    if (m_text.size() - m_pos < n || Upper(m_text.substr(m_pos, n)) != word) return false;
    if (m_pos + n < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[m_pos + n]))) return false;
    m_pos += n;
    return true;
  }
  // And is read inside Or and so binds tighter: A Or B And C means A Or (B And C). The new operand
  // stands left of the || (and of the && in And) because short-circuiting would leave its text
  // unparsed.
  bool Or() {
    bool value = And();
    while (!m_bad && Word("OR")) value = And() || value;
    return value;
  }
  bool And() {
    bool value = Factor();
    while (!m_bad && Word("AND")) value = Factor() && value;
    return value;
  }
  bool Factor() {
    Skip();
    if (m_pos < m_text.size() && m_text[m_pos] == '(') {
      ++m_pos;
      // A group starts again at the loosest level, so it can hold its own And and Or.
      const bool value = Or();
      Skip();
      if (m_pos >= m_text.size() || m_text[m_pos] != ')') m_bad = true;
      else ++m_pos;
      return value;
    }
    if (m_pos >= m_text.size() || m_text[m_pos] != '[') {
      m_bad = true;
      return false;
    }
    const size_t close = m_text.find(']', m_pos);
    if (close == std::string::npos) {
      m_bad = true;
      return false;
    }
    // For "[Desc]" at position 0, close is 5, the name is the 4 characters from position 1, and
    // reading goes on at 6.
    const std::string column = m_text.substr(m_pos + 1, close - m_pos - 1);
    m_pos = close + 1;
    std::string op;
    if (Word("NOT")) {
      if (!Word("LIKE")) m_bad = true;
      op = "NOT LIKE";
    } else if (Word("LIKE")) {
      op = "LIKE";
    } else {
      Skip();
      // The two-character operators come first; otherwise "<" would match the start of "<=" and
      // leave the "=" to be read as part of the value.
      for (const char* o : {"<=", ">=", "<>", "<", ">", "="}) {
        if (m_text.compare(m_pos, std::strlen(o), o) == 0) {
          op = o;
          m_pos += std::strlen(o);
          break;
        }
      }
      if (op.empty()) m_bad = true;
    }
    std::string value;
    if (!Value(value)) m_bad = true;
    std::string actual;
    // Lookup and comparison run only for a condition that was read in full, so op is a known
    // operator from here on.
    if (m_bad) return false;
    if (!m_lookup(column, actual)) {
      m_bad = true;
      return false;
    }
    if (op == "LIKE") return LikeMatch(actual, value);
    if (op == "NOT LIKE") return !LikeMatch(actual, value);
    char* endA = nullptr;
    char* endV = nullptr;
    const double a = std::strtod(actual.c_str(), &endA), v = std::strtod(value.c_str(), &endV);
    int order;
    // Numbers are compared only if strtod used up both texts entirely; quotes are gone by now and
    // make no difference. So 10 is greater than 9, but against 9a it is compared as text and comes
    // out smaller.
    if (!actual.empty() && !value.empty() && *endA == '\0' && *endV == '\0') order = a < v ? -1 : (a > v ? 1 : 0);
    else order = Upper(actual).compare(Upper(value)) < 0 ? -1 : (Upper(actual) == Upper(value) ? 0 : 1);
    if (op == "=") return order == 0;
    if (op == "<>") return order != 0;
    if (op == "<") return order < 0;
    if (op == ">") return order > 0;
    if (op == "<=") return order <= 0;
    return order >= 0;
  }
  bool Value(std::string& out) {
    Skip();
    if (m_pos >= m_text.size()) return false;
    if (m_text[m_pos] == '\'') {
      ++m_pos;
      for (;;) {
        if (m_pos >= m_text.size()) return false;
        if (m_text[m_pos] == '\'') {
          // A doubled quote stands for one quote and does not end the text: 'it''s' gives it's. A
          // text that never closes runs to the end and is refused above.
          if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
            out += '\'';
            m_pos += 2;
            continue;
          }
          ++m_pos;
          return true;
        }
        out += m_text[m_pos++];
      }
    }
    // An unquoted value may hold letters as well as digits, '.' and '-', so a bare word is taken
    // as text. It must have at least one character, whereas a quoted value may be empty.
    const size_t start = m_pos;
    while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.' || m_text[m_pos] == '-')) ++m_pos;
    out = m_text.substr(start, m_pos - start);
    return !out.empty();
  }

  std::string m_text;
  Lookup m_lookup;
  size_t m_pos = 0;
  bool m_bad = false;
};

// Empty fields are kept, so "A\t\tB" gives three. Even an empty text gives one field, which is why
// Handle can read f[0] unchecked.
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
  // The length goes first in four bytes, lowest byte first: 300 becomes 2C 01 00 00. It counts the
  // text without these four bytes, as Serve expects of incoming commands too.
  std::string out{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
  return out + text;
}

// pending collects received bytes until they make a whole command, so one may arrive in pieces or
// several at once. authorised belongs to the connection: each new one must send the token again.
struct Client {
  TcpSocket socket;
  std::string pending;
  bool authorised = false;
};

}  // namespace

struct TaviskServerEmulator::Impl {
  TcpListener listener;
  WakeEvent wake;
  // Guarded by m_lock while the thread runs; Start can clear it without the lock because no thread
  // exists at that point.
  bool stopping = false;
};

TaviskServerEmulator::TaviskServerEmulator() : m_impl(std::make_unique<Impl>()) {}

TaviskServerEmulator::~TaviskServerEmulator() { Stop(); }

bool TaviskServerEmulator::Start(const std::string& address, int port, const std::string& token) {
  // A running server is left as it is: a second Start reports success without applying the new
  // address, port or token.
  if (m_thread.joinable()) return true;
  // The check looks at the text only, so a host name such as localhost does not count as loopback
  // and needs a token.
  const bool loopback = address == "127.0.0.1" || address == "::1" || address.rfind("127.", 0) == 0;
  if (!loopback && token.empty()) return false;
  m_token = token;
  int error = 0;
  if (!m_impl->listener.Listen(address, port, 8, &error)) return false;
  // Taken from the listener and not from the argument, so it is the port the listener reports.
  m_port = m_impl->listener.Port();
  m_impl->stopping = false;
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void TaviskServerEmulator::Stop() {
  if (!m_thread.joinable()) return;
  {
    // Setting the flag under the lock means a delayed reply in Serve cannot miss it between
    // testing its condition and going to sleep.
    std::lock_guard lock(m_lock);
    m_impl->stopping = true;
  }
  m_stopSignal.notify_all();
  // The thread may be sleeping in either of two places: the signal above ends a delayed reply,
  // this one ends poll.
  m_impl->wake.Set();
  // The listener is closed only after the join, since Serve uses its descriptor until it leaves
  // its loop.
  m_thread.join();
  m_impl->listener.Close();
}

void TaviskServerEmulator::SetFrameRate(int framesPerSecond) {
  std::lock_guard lock(m_lock);
  // Counts for timecodes parsed from now on; frame numbers already stored stay. The floor of 1
  // keeps seconds, minutes and hours from scaling to zero.
  m_fps = std::max(1, framesPerSecond);
}

void TaviskServerEmulator::AddEvent(int number, int frames) {
  std::lock_guard lock(m_lock);
  m_events[number] = frames;
}

void TaviskServerEmulator::FailNext(const std::string& verb, const std::string& text) {
  std::lock_guard lock(m_lock);
  // Good for one command: Handle removes the entry as it answers with it. Arming the same verb
  // again before that replaces the text.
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
  // Counts accepted connections and is not lowered when a client leaves.
  return m_connections;
}

// Returns -1 for an empty text, which PLAY stores as it is and GOTO refuses. At 25 frames per
// second "1:02:03" splits into 1, 2 and 3 and gives 3 + 2 × 25 + 1 × 1500 = 1553. It reads m_fps
// without locking because HandleRecorder already runs under the lock taken by Handle.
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

void TaviskServerEmulator::DelayNext(const std::string& verb, int milliseconds) {
  std::lock_guard lock(m_lock);
  m_delays[verb] = milliseconds;
}

void TaviskServerEmulator::TruncateNext(const std::string& verb) {
  std::lock_guard lock(m_lock);
  // Calls add up, so two of them cut short the next two replies to the verb, whereas a second
  // DelayNext replaces the first.
  ++m_truncate[verb];
}

void TaviskServerEmulator::OversizeNext(const std::string& verb) {
  std::lock_guard lock(m_lock);
  ++m_oversize[verb];
}

void TaviskServerEmulator::SetStillSize(int width, int height) {
  std::lock_guard lock(m_lock);
  // This size is what SIZE answers when it names no picture or one that is not found.
  m_stillWidth = std::clamp(width, 1, 4096);
  m_stillHeight = std::clamp(height, 1, 4096);
}

void TaviskServerEmulator::AddStill(int number, int width, int height, std::vector<uint8_t> pixels,
                                    std::array<std::string, kInfoTexts> texts) {
  std::lock_guard lock(m_lock);
  Still still;
  still.width = width;
  still.height = height;
  still.pixels = std::move(pixels);
  // Pads with zeros or cuts the pixels to exactly four bytes each, so later readers can rely on
  // width × height × 4. A negative side counts as zero.
  still.pixels.resize(size_t(std::max(0, width)) * size_t(std::max(0, height)) * 4);
  still.texts = std::move(texts);
  // The first four texts are derived from the number and size, and must be set after the caller's
  // texts are moved in, which they override.
  still.texts[0] = std::to_string(number);
  still.texts[1] = "tavisk://stills/" + std::to_string(number);
  still.texts[2] = std::to_string(width);
  still.texts[3] = std::to_string(height);
  m_stills[number] = std::move(still);
}

bool TaviskServerEmulator::GetStill(int number, Still& out) const {
  std::lock_guard lock(m_lock);
  auto it = m_stills.find(number);
  if (it == m_stills.end()) return false;
  out = it->second;
  return true;
}

void TaviskServerEmulator::SetChannel(const std::string& code, const Still& picture) {
  std::lock_guard lock(m_lock);
  m_channels[code] = picture;
}

bool TaviskServerEmulator::GetChannel(const std::string& code, Still& out) const {
  std::lock_guard lock(m_lock);
  auto it = m_channels.find(code);
  if (it == m_channels.end()) return false;
  out = it->second;
  return true;
}

void TaviskServerEmulator::SetEventInfo(int number, const EventInfo& info) {
  std::lock_guard lock(m_lock);
  m_eventInfo[number] = info;
}

std::vector<uint8_t> TaviskServerEmulator::Thumbnail(const Still& still) {
  std::vector<uint8_t> out(size_t(kThumbWidth) * kThumbHeight * 4, 0);
  // Pixels too short for the named size give an all-zero thumbnail, as reading them would run past
  // their end.
  if (still.width <= 0 || still.height <= 0 || still.pixels.size() < size_t(still.width) * size_t(still.height) * 4) return out;
  for (int y = 0; y < kThumbHeight; ++y)
    for (int x = 0; x < kThumbWidth; ++x) {
      // Picks the nearest source pixel at or before the scaled position, without blending. For a
      // width of 1920, column 132 reads 132 × 1920 / 133 = 1905, so the index stays inside the
      // picture.
      const size_t sx = size_t(x) * size_t(still.width) / kThumbWidth, sy = size_t(y) * size_t(still.height) / kThumbHeight;
      std::memcpy(&out[(size_t(y) * kThumbWidth + size_t(x)) * 4], &still.pixels[(sy * size_t(still.width) + sx) * 4], 4);
    }
  return out;
}

bool TaviskServerEmulator::Passes(const std::string& filter, int number, const std::array<std::string, kInfoTexts>* texts,
                                  bool& bad) const {
  bad = false;
  if (filter.empty()) return true;
  FilterParser parser(filter, [&](const std::string& column, std::string& value) {
    const std::string c = Upper(column);
    if (c == "ID" || c == "STILLID") {
      value = std::to_string(number);
      return true;
    }
    if (!texts) return c == "DESC" ? (value.clear(), true) : false;
    // FIELD1 to FIELD8 stand for texts 16 to 23, so FIELD3 reads 16 + 2 = 18. For an unknown
    // column the lookup returns false, which makes the whole filter bad.
    if (c == "DESC") value = (*texts)[15];
    else if (c.size() == 6 && c.rfind("FIELD", 0) == 0 && c[5] >= '1' && c[5] <= '8') value = (*texts)[size_t(16 + (c[5] - '1'))];
    else if (c == "CRDATE") value = (*texts)[28];
    else return false;
    return true;
  });
  return parser.Evaluate(bad);
}

TaviskServerEmulator::Reply TaviskServerEmulator::Handle(const std::string& command, const uint8_t* data, size_t dataSize,
                                                         bool& authorised) {
  // Held until the reply is ready, so a command changes the state in one step as seen by the test.
  // The helpers called from here must not lock again.
  std::lock_guard lock(m_lock);
  std::vector<std::string> f = Fields(command);
  Reply reply;
  if (!authorised) {
    // Until the token matches, every command ends in this branch: it is neither journalled nor
    // able to use up an armed fault.
    if (f[0] == "TOKEN" && f.size() == 2 && f[1] == m_token) {
      authorised = true;
      reply.text = "1";
    } else {
      reply.text = "0\tThe server needs its token first";
    }
    return reply;
  }
  if (f[0] == "STOPFIRST") {
    m_journal.push_back("STOPFIRST");
    m_state.playing = false;
    ++m_state.pendingStops;
    // What follows the prefix is handled as a command of its own. "STOPFIRST\tLOAD\t7" stops
    // playback, leaves LOAD and 7 in f, and makes two journal entries.
    f.erase(f.begin());
    if (f.empty()) {
      reply.text = "0\tNothing follows the stop";
      return reply;
    }
  }
  std::string joined;
  for (size_t i = 0; i < f.size(); ++i) joined += (i ? "\t" : "") + f[i];
  // Texts of a transfer are not kept in the journal, only its destination and size.
  if (f[0] == "TRANSFER" && f.size() > 4) joined = "TRANSFER\t" + f[1] + "\t" + f[2] + "\t" + f[3];
  m_journal.push_back(joined);
  const std::string verb = f[0];
  // Delay, truncation and oversize are collected before the failure check, so they can be combined
  // with a failure reply.
  if (auto it = m_delays.find(verb); it != m_delays.end()) {
    reply.delayMs = it->second;
    m_delays.erase(it);
  }
  if (auto it = m_truncate.find(verb); it != m_truncate.end() && it->second > 0) {
    reply.truncate = true;
    if (--it->second == 0) m_truncate.erase(it);
  }
  if (auto it = m_oversize.find(verb); it != m_oversize.end() && it->second > 0) {
    reply.oversize = true;
    if (--it->second == 0) m_oversize.erase(it);
  }
  // An armed failure returns before the store or recorder sees the command, which therefore
  // changes nothing, though it stays in the journal.
  if (auto it = m_failures.find(verb); it != m_failures.end()) {
    reply.text = "0\t" + it->second;
    m_failures.erase(it);
    return reply;
  }
  bool handled = false;
  Reply store = HandleStore(f, data, dataSize, handled);
  if (handled) {
    // HandleStore builds a fresh Reply, so the faults collected above have to be carried over or
    // they would be lost.
    store.delayMs = reply.delayMs;
    store.truncate = reply.truncate;
    store.oversize = reply.oversize;
    return store;
  }
  reply.text = HandleRecorder(f);
  return reply;
}

TaviskServerEmulator::Reply TaviskServerEmulator::HandleStore(const std::vector<std::string>& f, const uint8_t* data,
                                                              size_t dataSize, bool& handled) {
  handled = true;
  Reply reply;
  const std::string& verb = f[0];
  // Gives an empty text for a missing field, so short commands need no size checks; atoi turns
  // that into 0.
  auto arg = [&f](size_t i) { return i < f.size() ? f[i] : std::string(); };
  auto numberList = [&](const std::vector<int>& numbers) {
    reply.text = "1";
    for (int n : numbers) reply.text += "\t" + std::to_string(n);
  };
  // A still by number, or a channel picture by code.
  auto find = [&](const std::string& name) -> const Still* {
    // Digits alone mean a still number; any other name is looked up as a channel code. The pointer
    // leads into the maps and holds only while the lock does.
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      auto it = m_stills.find(std::atoi(name.c_str()));
      return it == m_stills.end() ? nullptr : &it->second;
    }
    auto it = m_channels.find(name);
    return it == m_channels.end() ? nullptr : &it->second;
  };
  if (verb == "LIST" || verb == "EVENTLIST") {
    std::vector<int> numbers;
    bool bad = false;
    if (verb == "LIST") {
      for (const auto& [n, still] : m_stills)
        if (Passes(arg(1), n, &still.texts, bad)) numbers.push_back(n);
    } else {
      for (const auto& [n, frames] : m_events) {
        std::array<std::string, kInfoTexts> texts;
        // Clips supply only their number and description, so a condition on another known column
        // is compared with an empty text.
        if (auto it = m_eventInfo.find(n); it != m_eventInfo.end()) texts[15] = it->second.description;
        if (Passes(arg(1), n, &texts, bad)) numbers.push_back(n);
      }
    }
    if (bad) reply.text = "0\tThe filter cannot be read";
    else numberList(numbers);
    return reply;
  }
  if (verb == "RANGE" || verb == "EVENTRANGE") {
    const int first = std::atoi(arg(1).c_str()), last = std::atoi(arg(2).c_str());
    std::vector<int> numbers;
    if (verb == "RANGE") {
      for (const auto& [n, still] : m_stills)
        if (n >= first && n <= last) numbers.push_back(n);
    } else {
      for (const auto& [n, frames] : m_events)
        if (n >= first && n <= last) numbers.push_back(n);
    }
    numberList(numbers);
    return reply;
  }
  if (verb == "INFO") {
    const Still* still = find(arg(1));
    if (!still) {
      reply.text = "0\tNo still " + arg(1) + " on the server";
      return reply;
    }
    reply.text = "1";
    for (const std::string& t : still->texts) reply.text += "\t" + t;
    return reply;
  }
  if (verb == "SIZE") {
    // An unknown name is not an error here, unlike for INFO and IMAGE: the size set by the test is
    // answered instead.
    const Still* still = f.size() > 1 ? find(arg(1)) : nullptr;
    const int w = still ? still->width : m_stillWidth, h = still ? still->height : m_stillHeight;
    reply.text = "1\t" + std::to_string(w) + "\t" + std::to_string(h);
    return reply;
  }
  if (verb == "IMAGE") {
    const Still* still = find(arg(1));
    if (!still) {
      reply.text = "0\tNo still " + arg(1) + " on the server";
      return reply;
    }
    reply.text = "1\t" + std::to_string(still->width) + "\t" + std::to_string(still->height);
    reply.hasData = true;
    reply.data = still->pixels;
    return reply;
  }
  if (verb == "THUMB" || verb == "EVENTTHUMB") {
    const int n = std::atoi(arg(1).c_str());
    Still picture;
    if (verb == "THUMB") {
      auto it = m_stills.find(n);
      if (it == m_stills.end()) {
        reply.text = "0\tNo still " + arg(1) + " on the server";
        return reply;
      }
      picture = it->second;
    } else {
      if (!m_events.count(n)) {
        reply.text = "0\tNo clip " + arg(1) + " on the server";
        return reply;
      }
      // A clip's thumbnail: one colour made from its number.
      picture.width = picture.height = 1;
      // The casts keep the low byte, so clip 3 gives 111, 273 - 256 = 17 and 39, with 255 as the
      // fourth byte.
      picture.pixels = {uint8_t(n * 37), uint8_t(n * 91), uint8_t(n * 13), 255};
    }
    reply.text = "1\t" + std::to_string(kThumbWidth) + "\t" + std::to_string(kThumbHeight);
    reply.hasData = true;
    reply.data = Thumbnail(picture);
    return reply;
  }
  if (verb == "TRANSFER") {
    const std::string target = arg(1);
    const int w = std::atoi(arg(2).c_str()), h = std::atoi(arg(3).c_str());
    // The byte count must fit the named size exactly, so a 2 × 2 picture needs 16 bytes. The limit
    // of 4096 a side agrees with kMaxCommand, and all this is checked before anything is stored.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || data == nullptr || dataSize != size_t(w) * size_t(h) * 4) {
      reply.text = "0\tThe picture does not have the size it names";
      return reply;
    }
    Still still;
    still.width = w;
    still.height = h;
    still.pixels.assign(data, data + dataSize);
    // The texts start at field 4, after verb, target, width and height. Extra ones are ignored and
    // missing ones stay empty; the size texts are then overwritten with the checked numbers.
    for (size_t i = 0; i < size_t(kInfoTexts) && i + 4 < f.size(); ++i) still.texts[i] = f[i + 4];
    still.texts[2] = std::to_string(w);
    still.texts[3] = std::to_string(h);
    if (!target.empty() && std::all_of(target.begin(), target.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const int n = std::atoi(target.c_str());
      still.texts[0] = std::to_string(n);
      still.texts[1] = "tavisk://stills/" + std::to_string(n);
      m_stills[n] = std::move(still);
    } else {
      static const char* const kCodes[] = {"CA1", "CA2", "CA3", "CP1", "CP2", "CP3", "V1", "V2", "V3", "V4", "V5"};
      // An unknown code returns before the map is touched, so no new channel appears.
      if (std::find(std::begin(kCodes), std::end(kCodes), target) == std::end(kCodes)) {
        reply.text = "0\tNo channel " + target;
        return reply;
      }
      still.texts[0] = target;
      still.texts[1] = "tavisk://channels/" + target;
      m_channels[target] = std::move(still);
    }
    reply.text = "1";
    return reply;
  }
  if (verb == "EVENTINFO") {
    const int n = std::atoi(arg(1).c_str());
    if (!m_events.count(n)) {
      reply.text = "0\tNo clip " + arg(1) + " on the server";
      return reply;
    }
    EventInfo info;
    // Information set by a test is sent as it stands, with its own frame counts; only without it
    // does the length given to AddEvent stand in for the first stream.
    if (auto it = m_eventInfo.find(n); it != m_eventInfo.end()) info = it->second;
    else info.stream1Frames = m_events[n];
    reply.text = "1\t" + info.description + "\t" + info.stream1;
    for (const std::string& a : info.stream1Audio) reply.text += "\t" + a;
    reply.text += "\t" + info.stream2;
    for (const std::string& a : info.stream2Audio) reply.text += "\t" + a;
    reply.text += "\t" + std::to_string(info.stream1Frames) + "\t" + std::to_string(info.stream2Frames);
    return reply;
  }
  handled = false;
  return reply;
}

std::string TaviskServerEmulator::HandleRecorder(const std::vector<std::string>& f) {
  const std::string& verb = f[0];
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
    // Loading rewinds and stops, so PLAY must follow to start the clip.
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
    // Without an in point playback goes on from the present position. Nothing here moves the
    // position with time, so TIMECODE repeats it until another command changes it.
    if (m_state.inFrame >= 0) m_state.position = m_state.inFrame;
    m_state.playing = true;
    return "1";
  }
  if (verb == "STOP") {
    m_state.playing = false;
    return "1";
  }
  // Zero when no event is loaded; the max(0, length - 1) below then keeps the last frame at 0 and
  // not -1.
  const int length = m_state.loadedEvent >= 0 ? m_events[m_state.loadedEvent] : 0;
  if (verb == "JOG") {
    m_state.playing = false;
    // The result stays within the clip: with 100 frames, position 98 and a jog of 5, it ends at
    // 99.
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
    // The wake event and the listener keep places 0 and 1, so client i is found at fds[i + 2]
    // below.
    std::vector<pollfd> fds{{m_impl->wake.Fd(), POLLIN, 0}, {m_impl->listener.Fd(), POLLIN, 0}};
    for (const auto& c : clients) fds.push_back({c->socket.Fd(), POLLIN, 0});
    // poll can fail merely because a signal arrived, so the round is started again.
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
        // With no token set, clients count as authorised from the start. m_token can be read
        // without the lock because Start sets it before the thread exists.
        client->authorised = m_token.empty();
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
      char buffer[65536];
      bool failed = false;
      bool closed = false;
      // Reads until the socket has nothing more for now. Zero bytes or a failure closes the
      // client, while a negative count without failure just ends the reading.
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
        // After a length that cannot be right there is no telling where the next command begins,
        // so the connection is dropped.
        if (length == 0 || length > kMaxCommand) {
          closed = true;
          break;
        }
        // The rest has not arrived yet; the bytes stay in pending for a later round.
        if (c.pending.size() < 4 + size_t(length)) break;
        const std::string message = c.pending.substr(4, length);
        c.pending.erase(0, 4 + size_t(length));
        // The first NUL ends the text, and what follows is binary data. Without one, substr takes
        // the whole message and data stays null, which TRANSFER refuses.
        const size_t nul = message.find('\0');
        const std::string command = message.substr(0, nul);
        if (command.empty() || command.size() > kMaxText) {
          closed = true;
          break;
        }
        const uint8_t* data = nul == std::string::npos ? nullptr : reinterpret_cast<const uint8_t*>(message.data()) + nul + 1;
        const size_t dataSize = nul == std::string::npos ? 0 : message.size() - nul - 1;
        Reply r = Handle(command, data, dataSize, c.authorised);
        if (r.delayMs > 0) {
          std::unique_lock lock(m_lock);
          // Waiting releases the lock, so the test can still use its controls. All clients share
          // this thread and wait as well, and Stop ends the delay early.
          m_stopSignal.wait_for(lock, std::chrono::milliseconds(r.delayMs), [this] { return m_impl->stopping; });
          if (m_impl->stopping) {
            closed = true;
            break;
          }
        }
        std::string body = r.text;
        if (r.hasData) {
          // Same layout as in a command: text, one NUL, then raw bytes. The length header covers
          // all three.
          body.push_back('\0');
          body.append(reinterpret_cast<const char*>(r.data.data()), r.data.size());
        }
        std::string frame = Frame(body);
        if (r.oversize) {
          // Only the header lies, naming 2147483632 bytes; the true body follows, so a client can
          // be tested on refusing the length.
          const uint32_t huge = 0x7FFFFFF0u;
          for (int i = 0; i < 4; ++i) frame[size_t(i)] = char((huge >> (8 * i)) & 0xFF);
        }
        if (r.truncate) {
          // The header still names the full length. A body of 3 bytes goes out as 4 + 1 = 5 bytes
          // before the connection closes, so the client sees its reply break off.
          frame.resize(4 + body.size() / 2);
          c.socket.Send(frame.data(), frame.size());
          closed = true;
          break;
        }
        if (c.socket.Send(frame.data(), frame.size()) != long(frame.size())) closed = true;
      }
      if (closed) c.socket.Close();
    }
    // Closed clients are removed only after the loop, since erasing one earlier would shift the
    // others away from their places in fds.
    clients.erase(std::remove_if(clients.begin(), clients.end(), [](const auto& c) { return !c->socket.IsOpen(); }),
                  clients.end());
  }
}

}  // namespace kesto
