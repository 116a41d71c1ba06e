/*
 * Plays two parts in one class. As a client it sends tab-separated commands through the socket
 * base class and checks the numbers and sizes in a reply before handing out data. As a file
 * reader, the constructor taking a name and mode 1 checks the header and the whole file's size,
 * and GetImageData(int) then reads one frame per call. Settings, the log, the ready event and
 * latestInfo are shared by the process; the name, the listed names and the still size belong to
 * the object.
 */
#include "outside/velmar2dcg/TaviskFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

constexpr char kTaviskMagic[4] = {'T', 'V', 'S', 'K'};
constexpr size_t kTaviskHeader = 20;
constexpr uint32_t kMaxListReply = 2 * 1024 * 1024;

struct TaviskFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// Each byte is widened to unsigned before its shift, so a high top byte cannot run into a sign
// bit. The bytes 04 03 02 01 give 0x01020304.
uint32_t GetU32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

std::mutex g_stillSettingsLock;
std::string g_stillHost = "127.0.0.1";
std::atomic<bool> g_enableBrowser{false}, g_enableDDR{false};
std::atomic<int> g_stillDigits{4};

// A still name or channel code as it may go into a command: letters and digits only.
bool SafeStillName(const std::string& name) {
  if (name.empty() || name.size() > 16) return false;
  // The cast matters: isalnum is undefined for negative values, which a plain char above 0x7F can
  // be.
  return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A text as a command field: tabs, line ends and NULs become blanks, and it is cut to the limit.
std::string StillFieldText(const std::string& text) {
  std::string out = text.substr(0, TaviskFileInfo::kMaxText);
  // A tab left inside a text would split it in two and shift the fields after it.
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') c = ' ';
  return out;
}

// Takes a number only when the whole text is one and lies in range: "0012" gives 12, "12x" is
// refused. The limit of 10 characters keeps strtoll from overflowing, and `out` is untouched on
// failure.
bool ParseStillNumber(const std::string& text, long long low, long long high, int& out) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || v < low || v > high) return false;
  out = int(v);
  return true;
}

}  // namespace

int TaviskFileInfo::StillNumber() const { return std::atoi(text[0].c_str()); }

namespace {

std::mutex g_logLock;
std::string g_logFolder;
FILE* g_log = nullptr;

}  // namespace

void CTaviskFile::SetLogFolder(const std::string& folder) {
  std::lock_guard lock(g_logLock);
  // Setting the same folder again keeps the open log. A new folder only closes it; the next
  // WriteLog opens the file there.
  if (folder == g_logFolder) return;
  if (g_log) std::fclose(g_log);
  g_log = nullptr;
  g_logFolder = folder;
}

// The folder stays set, so a later WriteLog opens the file again and appends to it.
void CTaviskFile::CloseLog() {
  std::lock_guard lock(g_logLock);
  if (g_log) std::fclose(g_log);
  g_log = nullptr;
}

void CTaviskFile::WriteLog(const std::string& line) {
  std::lock_guard lock(g_logLock);
  // An empty folder means no log is written.
  if (g_logFolder.empty()) return;
  if (!g_log) {
    // A folder that cannot be made shows up as a failed fopen. The line is then dropped, and the
    // next call tries again because g_log is still null.
    std::error_code ec;
    std::filesystem::create_directories(g_logFolder, ec);
    g_log = std::fopen((std::filesystem::path(g_logFolder) / "TaviskDDR.log").c_str(), "a");
    if (!g_log) return;
  }
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // Server texts are the server's: control characters are not written as they stand.
  std::string text;
  // Line ends become blanks, so one call gives one line of the log; tabs stay as they part its
  // columns. Without the cast, bytes above 0x7F could count as negative and be blanked too.
  for (char c : line) text += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? ' ' : c;
  std::fprintf(g_log, "%s\t%s\n", stamp, text.c_str());
  std::fflush(g_log);
}

TaviskReadyEvent CTaviskFile::m_readyEvent;
TaviskFileInfo CTaviskFile::latestInfo;

CTaviskFile::CTaviskFile(int port) : CVlmSocketFile(port) {}

CTaviskFile::CTaviskFile(int port, int kind) : CVlmSocketFile(port), m_kind(kind) {}

CTaviskFile::~CTaviskFile() = default;

std::string CTaviskFile::Hostname() const { return ServerHost(); }

// This sets the host for the whole process, not for this object. Connections read it through
// ServerHost, which a derived class may answer from its own setting.
void CTaviskFile::Hostname(const std::string& host) {
  std::lock_guard lock(g_stillSettingsLock);
  g_stillHost = host;
}

std::string CTaviskFile::ServerHost() const {
  std::lock_guard lock(g_stillSettingsLock);
  return g_stillHost;
}

bool CTaviskFile::EnableBrowser() { return g_enableBrowser; }
void CTaviskFile::EnableBrowser(bool on) { g_enableBrowser = on; }
void CTaviskFile::EnableDDR(bool on) { g_enableDDR = on; }
bool CTaviskFile::EnableDDR() { return g_enableDDR; }

void CTaviskFile::SetFormatLength(int digits) { g_stillDigits = digits == 8 ? 8 : 4; }

std::string CTaviskFile::GetFormat() { return g_stillDigits == 8 ? "%08d" : "%04d"; }

// NumberFormat is virtual, so a recorder uses its own digit count. It only picks between two
// literals and is never itself the format given to snprintf. With four digits 42 becomes "0042",
// while 12345 keeps all five.
std::string CTaviskFile::FormatNumber(int number) const {
  char text[32];
  std::snprintf(text, sizeof text, NumberFormat() == "%08d" ? "%08d" : "%04d", number);
  return text;
}

// The event is static, so all objects wait on the same one; whoever gets true has to call
// ReleaseInterface when done.
bool CTaviskFile::TakeInterface() { return m_readyEvent.Wait(Timeout()); }
void CTaviskFile::ReleaseInterface() { m_readyEvent.Set(); }

int CTaviskFile::Connect(int retry) {
  if (retry) Close();
  return Open(ServerHost()) ? 1 : 0;
}

// Connect is virtual, so a derived class's own conditions for connecting hold here as well.
bool CTaviskFile::EnsureOpen() { return IsOpen() || Connect(0) != 0; }

int CTaviskFile::GenerateFileList(const std::string& filter) {
  // The old names go first, so a failed listing leaves an empty list and not the previous one.
  m_names.clear();
  // The length of 4 makes the NUL part of the searched set; built from the literal alone, the
  // string would end before it.
  if (filter.find_first_of(std::string("\t\r\n\0", 4)) != std::string::npos || filter.size() > 4096) {
    SetError(kSendFailed, "The filter cannot be sent to the Tavisk server");
    return 0;
  }
  std::vector<std::string> values;
  if (!EnsureOpen() || !Call((m_kind == 1 ? "EVENTLIST\t" : "LIST\t") + filter, &values, nullptr, nullptr, kMaxListReply))
    return 0;
  if (values.size() > kMaxListNames) {
    SetError(kBadReply, "The Tavisk server listed too many files");
    return 0;
  }
  for (const std::string& v : values) {
    int number = 0;
    if (!ParseStillNumber(v, 0, 99999999, number)) {
      // One bad entry discards the whole list, so callers never see part of a listing.
      m_names.clear();
      SetError(kBadReply);
      return 0;
    }
    m_names.push_back(FormatNumber(number));
  }
  return 1;
}

int CTaviskFile::GenerateFileList(int first, int last) {
  m_names.clear();
  std::vector<std::string> values;
  if (!EnsureOpen() ||
      !Call(std::string(m_kind == 1 ? "EVENTRANGE\t" : "RANGE\t") + std::to_string(first) + "\t" + std::to_string(last), &values,
            nullptr, nullptr, kMaxListReply))
    return 0;
  if (values.size() > kMaxListNames) {
    SetError(kBadReply, "The Tavisk server listed too many files");
    return 0;
  }
  // The replies are numbers, brought to the set digit count here, so the names look alike however
  // the server pads them.
  for (const std::string& v : values) {
    int number = 0;
    if (!ParseStillNumber(v, 0, 99999999, number)) {
      m_names.clear();
      SetError(kBadReply);
      return 0;
    }
    m_names.push_back(FormatNumber(number));
  }
  return 1;
}

// Names count from 0, and the 0 returned past the end can end a caller's loop.
int CTaviskFile::FileListName(int i, std::string& name) const {
  if (i < 0 || size_t(i) >= m_names.size()) return 0;
  name = m_names[size_t(i)];
  return 1;
}

int CTaviskFile::GetFileInfo(TaviskFileInfo& info) {
  if (!SafeStillName(m_name)) {
    SetError(kRefused, "No such still on the Tavisk server");
    return 0;
  }
  std::vector<std::string> values;
  if (!EnsureOpen() || !Call("INFO\t" + m_name, &values)) return 0;
  // Fewer texts are accepted and the rest stay empty; more would run past the end of the text
  // array.
  if (values.size() > size_t(TaviskFileInfo::kTexts)) {
    SetError(kBadReply);
    return 0;
  }
  TaviskFileInfo read;
  for (size_t i = 0; i < values.size(); ++i) read.text[i] = values[i].substr(0, TaviskFileInfo::kMaxText);
  if (!read.Exists()) {
    SetError(kRefused, "No such still on the Tavisk server");
    return 0;
  }
  info = read;
  // Kept for TransferToTavisk, which falls back on it when given no texts. It is static, so the
  // last successful query of any object counts.
  latestInfo = read;
  return 1;
}

// The texts are dropped here, but the call still fills latestInfo.
int CTaviskFile::GetFileInfo() {
  TaviskFileInfo info;
  return GetFileInfo(info);
}

// The outputs tell three results apart: a real size, 0 by 0 when the server refused, and -1 by -1
// when there was no usable answer.
void CTaviskFile::GetSize(int& width, int& height) {
  width = -1;
  height = -1;
  std::vector<std::string> values;
  const std::string command = SafeStillName(m_name) ? "SIZE\t" + m_name : std::string("SIZE");
  if (!EnsureOpen() || !Call(command, &values)) {
    if (LastErrorCode() == kRefused) width = height = 0;
    return;
  }
  int w = 0, h = 0;
  if (values.size() < 2 || !ParseStillNumber(values[0], 1, kMaxStillSide, w) || !ParseStillNumber(values[1], 1, kMaxStillSide, h)) {
    SetError(kBadReply);
    return;
  }
  // The size is also kept in the object, where TransferToTavisk uses it to tell how many bytes to
  // send.
  width = m_stillWidth = w;
  height = m_stillHeight = h;
}

int CTaviskFile::GetImageData(std::vector<uint8_t>& pixels, int& width, int& height) {
  if (!SafeStillName(m_name)) {
    SetError(kRefused, "No such still on the Tavisk server");
    return 0;
  }
  // Room for the texts, one more byte and the largest still at four bytes a pixel.
  const uint32_t limit = uint32_t(kMaxText) + 1 + uint32_t(kMaxStillSide) * kMaxStillSide * 4;
  std::vector<std::string> values;
  std::vector<uint8_t> data;
  if (!EnsureOpen() || !Call("IMAGE\t" + m_name, &values, nullptr, &data, limit)) return 0;
  int w = 0, h = 0;
  // The pixel data must match the stated size exactly: a 2 by 3 still has to bring 24 bytes.
  if (values.size() < 2 || !ParseStillNumber(values[0], 1, kMaxStillSide, w) || !ParseStillNumber(values[1], 1, kMaxStillSide, h) ||
      data.size() != size_t(w) * size_t(h) * 4) {
    SetError(kBadReply);
    return 0;
  }
  pixels = std::move(data);
  width = w;
  height = h;
  return 1;
}

std::vector<uint8_t> CTaviskFile::GetTaviskThumbnail(int number) {
  const uint32_t size = uint32_t(kThumbnailWidth) * kThumbnailHeight * 4;
  std::vector<std::string> values;
  std::vector<uint8_t> data;
  if (!EnsureOpen() ||
      !Call(std::string(m_kind == 1 ? "EVENTTHUMB\t" : "THUMB\t") + std::to_string(number), &values, nullptr, &data, uint32_t(kMaxText) + 1 + size))
    return {};
  // The sizes are compared as texts, so a number padded with zeros is refused.
  if (values.size() < 2 || values[0] != std::to_string(kThumbnailWidth) || values[1] != std::to_string(kThumbnailHeight) ||
      data.size() != size) {
    SetError(kBadReply, "The Tavisk server sent a thumbnail of a wrong size");
    return {};
  }
  return data;
}

int CTaviskFile::TransferToTavisk(const std::string& code, const uint8_t* pixels, const TaviskFileInfo* info) {
  const TaviskFileInfo& texts = info ? *info : latestInfo;
  std::string target = code;
  // The code "File" stands for the still number in the first text; to_string drops its leading
  // zeros, so "0042" goes out as 42. Any other code is itself the destination.
  if (code == "File") {
    int number = 0;
    if (!ParseStillNumber(texts.text[0], 0, 99999999, number)) {
      SetError(kRefused, "No still number to transfer to");
      return 0;
    }
    target = std::to_string(number);
  }
  if (!SafeStillName(target) || pixels == nullptr) {
    SetError(kRefused, "No destination to transfer to");
    return 0;
  }
  if (m_stillWidth <= 0 || m_stillHeight <= 0) {
    int w = 0, h = 0;
    // GetSize asks about m_name, so the destination stands in for it during the call and the
    // object's own name is put back before the result is judged.
    const std::string keep = m_name;
    m_name = target;
    GetSize(w, h);
    m_name = keep;
    if (w <= 0 || h <= 0) return 0;
  }
  std::string command = "TRANSFER\t" + target + "\t" + std::to_string(m_stillWidth) + "\t" + std::to_string(m_stillHeight);
  // Every text is sent, empty ones too, so each keeps its position in the command.
  for (const std::string& t : texts.text) command += "\t" + StillFieldText(t);
  // The caller's buffer must hold width × height × 4 bytes of the size kept in the object, which
  // is not passed in.
  const std::vector<uint8_t> data(pixels, pixels + size_t(m_stillWidth) * size_t(m_stillHeight) * 4);
  if (!EnsureOpen() || !Call(command, nullptr, &data)) return 0;
  return 1;
}

int CTaviskFile::SoftwareVersion(char* buffer, int size) {
  std::vector<std::string> values;
  if (!EnsureOpen() || !Call("VERSION", &values)) return 0;
  const std::string text = values.empty() ? std::string() : values[0];
  // With no buffer the call still returns 1, so it can serve just to see whether the server
  // answers.
  if (buffer && size > 0) {
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return 1;
}

int CTaviskFile::DeviceType(char* buffer, int size) {
  std::vector<std::string> values;
  if (!EnsureOpen() || !Call("DEVICETYPE", &values)) return 0;
  const std::string text = values.empty() ? std::string() : values[0];
  if (buffer && size > 0) {
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return 1;
}

CTaviskFile::CTaviskFile(const std::string& name, int mode) : CVlmSocketFile(kStillPort) {
  // Mode 0 names a still on the server. Other modes take the name as a path, and mode 1 alone goes
  // on to read the file. Each early return below leaves m_valid as it was, so GetImageData(int)
  // returns null for a file that failed a check.
  if (mode == 0) {
    m_name = name;
    return;
  }
  m_path = name;
  if (mode != 1) return;
  const std::string& path = m_path;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size < kTaviskHeader) return;
  std::unique_ptr<std::FILE, TaviskFileCloser> file(std::fopen(path.c_str(), "rb"));
  uint8_t header[kTaviskHeader];
  if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header) return;
  if (std::memcmp(header, kTaviskMagic, 4) != 0 || GetU32(header + 4) != kVersion) return;
  m_width = GetU32(header + 8);
  m_height = GetU32(header + 12);
  m_frames = GetU32(header + 16);
  // Every count is bounded by the bytes the file holds.
  if (m_width == 0 || m_height == 0 || m_width > kMaxSide || m_height > kMaxSide || m_frames == 0) return;
  // The product is taken in 64 bits and must fit the file exactly: three frames of 2 by 2 need 48
  // bytes after the header, 68 in all.
  const uint64_t frameBytes = uint64_t(m_width) * m_height * 4;
  if (frameBytes * m_frames != size - kTaviskHeader) return;
  m_valid = true;
}

// Frames count from 1: in a 2 by 2 file, frame 2 starts at byte 20 + 16 = 36. The pointer leads
// into m_pixels, so the next successful call overwrites what it shows.
const uint32_t* CTaviskFile::GetImageData(int frame) {
  if (!m_valid || frame < 1 || uint32_t(frame) > m_frames) return nullptr;
  std::unique_ptr<std::FILE, TaviskFileCloser> file(std::fopen(m_path.c_str(), "rb"));
  if (!file) return nullptr;
  const uint64_t pixels = uint64_t(m_width) * m_height;
  if (std::fseek(file.get(), long(kTaviskHeader + uint64_t(frame - 1) * pixels * 4), SEEK_SET) != 0) return nullptr;
  // The frame is read aside first, so a short read leaves the last frame in m_pixels intact.
  std::vector<uint8_t> bytes(size_t(pixels) * 4);
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return nullptr;
  m_pixels.resize(size_t(pixels));
  for (size_t i = 0; i < m_pixels.size(); ++i) m_pixels[i] = GetU32(&bytes[i * 4]);
  return m_pixels.data();
}

std::vector<uint32_t> CTaviskFile::GetImageRowsFromBottom(int frame) {
  const uint32_t* pixels = GetImageData(frame);
  if (!pixels) return {};
  std::vector<uint32_t> rows(size_t(m_width) * m_height);
  // Output row 0 is the last row of the frame: with a height of 3 the rows come in the order 2, 1,
  // 0.
  for (uint32_t y = 0; y < m_height; ++y)
    std::copy_n(pixels + size_t(m_height - 1 - y) * m_width, m_width, rows.begin() + ptrdiff_t(size_t(y) * m_width));
  return rows;
}

bool CTaviskFile::Write(const std::string& path, uint32_t width, uint32_t height, const std::vector<std::vector<uint32_t>>& frames) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || frames.empty()) return false;
  std::unique_ptr<std::FILE, TaviskFileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  uint8_t header[kTaviskHeader];
  std::memcpy(header, kTaviskMagic, 4);
  PutU32(header + 4, kVersion);
  PutU32(header + 8, width);
  PutU32(header + 12, height);
  PutU32(header + 16, uint32_t(frames.size()));
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return false;
  for (const auto& frame : frames) {
    // By now the header is written, so a frame of the wrong size leaves a cut file behind. Its
    // size does not match its header, and the reading constructor refuses it.
    if (frame.size() != size_t(width) * height) return false;
    std::vector<uint8_t> bytes(frame.size() * 4);
    for (size_t i = 0; i < frame.size(); ++i) PutU32(&bytes[i * 4], frame[i]);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  }
  // The flush lets a full disk show in the result, as the closer drops the result of fclose.
  return std::fflush(file.get()) == 0;
}
