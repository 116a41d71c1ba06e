/*
 * Answers the translator's FTP request, either by opening a folder browser on the remote machine
 * or by fetching message files into a local folder. OnMorventFtpRequest checks the required fields
 * and hands the request to BrowseMorventFtp or FetchMorventFiles, each of which opens its own
 * connection. A fetch turns the message id into file names and sends them through one FetchRun,
 * which asks before overwriting, counts the transfers and remembers a failure or a cancellation.
 * The request is input and output at once: a browse leaves the picked names and a message id in
 * it, in the form a later fetch understands.
 */
#include "interchange/MorventFtpRequest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "interchange/FtpBrowse.h"
#include "interchange/FtpBrowseDialogs.h"
#include "interchange/MorventExchangeHost.h"
#include "interchange/MorventSaveOptions.h"
#include "outside/mvttrans/MvtFtpRequest.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRequestCaption = "Kesto";
constexpr unsigned long kMaxMessageNumber = 99999999;
constexpr int kTriesPerSearchNotice = 50;

void Warn(const std::string& text) { AskUser(text, kRequestCaption, MB_OK | MB_ICONWARNING); }

void ShowStatus(const std::string& text) {
  if (IMorventExchangeHost* host = GetMorventExchangeHost()) host->SetStatusText(text);
}

bool Escaped() {
  IMorventExchangeHost* host = GetMorventExchangeHost();
  return host != nullptr && host->EscapePressed();
}

struct FileId {
  bool valid = false;
  unsigned long number = 0;
  std::string digits;
  bool thumbnail = false;
};

// Strips ".TN" and one leading dot, then keeps both the value and the digit text, since callers
// choose the name's width from the text's length. ".0123.TN" gives number 123, digits "0123" and
// thumbnail set. An unacceptable id comes back with valid still false.
FileId ParseId(const std::string& id) {
  FileId parsed;
  if (!IsMessageNumberName(id)) return parsed;
  std::string digits = id;
  if (digits.find(".TN") != std::string::npos) {
    parsed.thumbnail = true;
    digits.resize(digits.size() - 3);
  }
  if (!digits.empty() && digits[0] == '.') digits.erase(0, 1);
  // Leading zeros are left out of the length test, so a long zero-padded text passes while nine
  // significant digits are refused before strtoul could overflow.
  const size_t first = digits.find_first_not_of('0');
  if (first != std::string::npos && digits.size() - first > 8) return parsed;  // above 99999999
  parsed.number = std::strtoul(digits.c_str(), nullptr, 10);
  parsed.digits = digits;
  parsed.valid = parsed.number <= kMaxMessageNumber;
  return parsed;
}

// The width is a minimum: 123 becomes ".0123" or ".00000123", and 12345 with the short form is
// still written in full as ".12345".
std::string NumberName(unsigned long number, bool eightDigits) {
  char name[16];
  std::snprintf(name, sizeof name, eightDigits ? ".%08lu" : ".%04lu", number);
  return name;
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Returns null after the user has been warned, so callers only need to stop. The wait cursor is
// ended before the warning box can open.
std::unique_ptr<FtpSession> ConnectForRequest(const MvtFtpRequest& request, bool passive) {
  CInternetSessionWithCallback session("KestoFTP", 1);
  session.EnableStatusCallback();
  MorventWaitCursor wait;
  std::unique_ptr<FtpSession> connection =
      session.GetFtpConnection(request.address, request.userName, request.password, passive);
  wait.End();
  if (!connection)
    Warn(session.LastError().empty() ? std::string("Error Opening FTP Connection") : session.LastError());
  return connection;
}

// One fetch run: its folders, its count and whether it was ended early.
class FetchRun {
public:
  FetchRun(FtpSession& connection, std::string remote, std::string local)
      : m_connection(connection), m_remote(std::move(remote)), m_local(std::move(local)) {}

  // False once the run is ended (Escape, or Cancel at a question).
  bool One(const std::string& name, const MvtFtpRequest& request) {
    // Escape is polled before each file, so a run can end between transfers as well as during one.
    if (Escaped()) return Terminate();
    const std::string remotePath = m_remote + name;
    const std::string localPath = m_local + name;
    std::error_code ec;
    if (fs::exists(localPath, ec) && !request.overwrite && !request.overwriteAll) {
      const int answer = AskUser(localPath + " exists, Overwrite ?", kRequestCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
      // No skips this file only: it is not counted, but it does not make the run a failure either.
      if (answer == IDNO) return true;
      if (answer == IDCANCEL) return Terminate();
    }
    ShowStatus("Transferring " + remotePath + " ");
    if (FtpGetFile(m_connection, localPath, remotePath)) {
      ++m_count;
      return true;
    }
    // Tested before the failure handling, so a transfer the user broke off ends the run without an
    // error box.
    if (m_connection.Abandoned()) return Terminate();  // Escape during the transfer
    // A failed transfer spoils the final result but returns true, so the remaining files are still
    // tried.
    m_ok = false;
    if (!fs::is_directory(m_local, ec)) {
      Warn("Local Directory Not Found");
    } else {
      Warn(FormatSystemMessage(m_connection).value_or("Error During FTP Transfer"));
    }
    return true;
  }
  // Returns false so that One can end the run and report it in a single statement.
  bool Terminate() {
    m_terminated = true;
    return false;
  }
  // For ids refused before a transfer starts; unlike Terminate, it lets the run go on.
  void Fail() { m_ok = false; }
  // The names a listing of the remote folder holds that may name local files.
  std::set<std::string> ListedNames() {
    std::vector<FtpEntry> entries;
    // The set gives the names in sorted order without duplicates, and FetchRange looks numbers up
    // in it.
    std::set<std::string> names;
    if (!m_connection.ListFolder(m_remote, &entries)) return names;
    for (const FtpEntry& entry : entries)
      if (!entry.folder && IsSafeRemoteName(entry.name)) names.insert(entry.name);
    return names;
  }

  int Count() const { return m_count; }
  bool Ok() const { return m_ok && !m_terminated; }
  bool Terminated() const { return m_terminated; }

private:
  // Held by reference: the connection must outlive the run.
  FtpSession& m_connection;
  std::string m_remote, m_local;
  int m_count = 0;
  bool m_ok = true, m_terminated = false;
};

void FetchEverything(FetchRun& run, const MvtFtpRequest& request) {
  ShowStatus("Searching for files ... ");
  for (const std::string& listed : run.ListedNames()) {
    // The id is the text after the last dot, a trailing ".TN" kept.
    const bool thumbnail = listed.size() > 3 && listed.compare(listed.size() - 3, 3, ".TN") == 0;
    const std::string stem = thumbnail ? listed.substr(0, listed.size() - 3) : listed;
    const size_t dot = stem.rfind('.');
    // Rebuilding the name from its id and comparing it with the listed one filters out foreign
    // names. ".00012" has the id "00012", which is rebuilt as ".0012", so that file is skipped.
    const std::string id = (dot == std::string::npos ? stem : stem.substr(dot + 1)) + (thumbnail ? ".TN" : "");
    // Only the machine's own names: one that would name another file is passed over.
    if (MorventFileName(id) != listed) continue;
    if (!run.One(listed, request)) return;
  }
}

void FetchRange(FetchRun& run, const MvtFtpRequest& request, const FileId& from, const FileId& to) {
  // The first number's text decides the width for the whole range: "10000-10005" looks for
  // ".00010000" onwards, "0001-0005" for ".0001" onwards.
  const bool eightDigits = from.digits.size() >= 5;
  const std::set<std::string> listed = run.ListedNames();
  // The loop stops at the highest number listed, so a range ending at 99999999 does not count
  // through millions of absent names. Thumbnails do not raise this limit, as the range fetches
  // none.
  unsigned long highest = 0;
  for (const std::string& name : listed) {
    const FileId id = ParseId(name);
    if (id.valid && !id.thumbnail) highest = std::max(highest, id.number);
  }
  int tries = 0;
  for (unsigned long n = from.number; n <= to.number && n <= highest; ++n) {
    // The variable counts misses in a row. Escape is polled here at 0, 50, 100 and so on, which
    // keeps long gaps responsive without asking the host for every number.
    if (tries % kTriesPerSearchNotice == 0 && Escaped()) {
      run.Terminate();
      return;
    }
    const std::string name = NumberName(n, eightDigits);
    if (listed.count(name) == 0) {
      // Equality, not a remainder, shows the notice once per gap; the next file found resets the
      // count.
      if (++tries == kTriesPerSearchNotice) ShowStatus("Searching for files ... ");
      continue;
    }
    tries = 0;
    if (!run.One(name, request)) return;
  }
}

}  // namespace

std::string EnsureTrailingSeparator(const std::string& path) {
  if (path.empty()) return path;
  if (path.find('\\') != std::string::npos) return path.back() == '\\' ? path : path + "\\";
  return path.back() == '/' ? path : path + "/";
}

std::string MorventFileName(const std::string& id) {
  const FileId parsed = ParseId(id);
  if (!parsed.valid) return {};
  return NumberName(parsed.number, parsed.digits.size() >= 8) + (parsed.thumbnail ? ".TN" : "");
}

// Returns true even when the dialog is cancelled, and the request is then left unchanged.
bool BrowseMorventFtp(MvtFtpRequest& request, bool passive) {
  std::unique_ptr<FtpSession> connection = ConnectForRequest(request, passive);
  if (!connection) return false;
  CFTPBrowseExDialog browse(nullptr, connection.get(), request.remoteFolder);
  if (request.selectedCount != 0) browse.selectedNames = request.selectedNames;
  if (browse.DoModal() == IDOK) {
    request.remoteFolder = browse.FolderPath();
    request.selectedNames = browse.selectedNames;
    request.selectedCount = int(browse.selectedNames.size());
    // The id mirrors the selection: empty for none, the name itself for one, and kSelectedFilesId
    // for several, which makes the fetch read selectedNames.
    if (browse.selectedNames.empty()) {
      request.messageId.clear();
    } else {
      request.messageId = browse.selectedNames.size() == 1 ? browse.selectedNames.front() : kSelectedFilesId;
    }
  }
  return true;
}

bool FetchMorventFiles(MvtFtpRequest& request, bool passive) {
  std::unique_ptr<FtpSession> connection = ConnectForRequest(request, passive);
  if (!connection) return false;
  const std::string remote = Upper(EnsureTrailingSeparator(request.remoteFolder));
  if (!connection->FolderExists(remote)) {
    Warn("Remote Directory Not Found");
    return false;
  }
  // Escape also abandons the file under way.
  connection->pollCancel = [] { return Escaped(); };
  FetchRun run(*connection, remote, EnsureTrailingSeparator(request.localFolder));
  const std::string& id = request.messageId;
  // The order of the tests below matters. The selection marker and a lone "*" are matched whole,
  // then a hyphen means a range. An id that mixes "*" with other text, such as "12-*", falls to
  // the last branch and is refused.
  const size_t minus = id.find('-');
  bool listedRun = false;
  if (id == kSelectedFilesId) {
    const std::vector<std::string> names = request.selectedNames;
    for (const std::string& name : names) {
      const std::string file = MorventFileName(name);
      // One bad name in a selection is reported and passed over; the others are still fetched.
      if (file.empty()) {
        Warn("Error Invalid File ID");
        run.Fail();
        continue;
      }
      if (!run.One(file, request)) break;
    }
  } else if (id == "*") {
    listedRun = true;
    FetchEverything(run, request);
  } else if (id.find('*') == std::string::npos && minus != std::string::npos) {
    // Range ends must be plain numbers without ".TN". A reversed range such as "20-10" is accepted
    // but fetches nothing, because the loop never starts.
    const FileId from = ParseId(id.substr(0, minus)), to = ParseId(id.substr(minus + 1));
    if (!from.valid || !to.valid || from.thumbnail || to.thumbnail) {
      Warn("Error Invalid File ID");
      return false;
    }
    listedRun = true;
    FetchRange(run, request, from, to);
  } else {
    const std::string file = id.find('*') == std::string::npos ? MorventFileName(id) : std::string();
    if (file.empty()) {
      Warn("Error Invalid File ID");
      return false;
    }
    // The result can be ignored because the run itself keeps the outcome for the status text and
    // the return value.
    run.One(file, request);
    request.selectedNames = {file};
    request.selectedCount = 1;
  }
  // After a whole-folder or range fetch the old selection no longer describes what was fetched, so
  // it is cleared. A fetch of selected files keeps it.
  if (listedRun) {
    request.selectedNames.clear();
    request.selectedCount = 0;
  }
  char text[96];
  if (run.Terminated()) {
    std::snprintf(text, sizeof text, "FTP transfer terminated with %d files transferred", run.Count());
  } else {
    std::snprintf(text, sizeof text, "FTP transferred %d files", run.Count());
  }
  ShowStatus(text);
  return run.Ok();
}

bool OnMorventFtpRequest(MvtFtpRequest* request) {
  if (request == nullptr) return false;
  // Only the first missing field is reported. Browsing needs just the address; the folders and the
  // id are required for a fetch.
  const char* missing = nullptr;
  if (request->address.empty()) {
    missing = "Missing IP Address Name";
  } else if (request->fetch != 0 && request->remoteFolder.empty()) {
    missing = "Missing Remote Directory Name";
  } else if (request->fetch != 0 && request->localFolder.empty()) {
    missing = "Missing Local Directory Name";
  } else if (request->fetch != 0 && request->messageId.empty()) {
    missing = "Missing FTP Msg ID Name";
  }
  if (missing != nullptr) {
    Warn(missing);
    return false;
  }
  CRGBFTPSaveDialog settings;
  settings.passive = request->passive;
  IMorventExchangeHost* host = GetMorventExchangeHost();
  // Suppression is switched on and off around the whole job, so a return added between the two
  // calls would leave the host's warnings off.
  if (host) host->SetSuppressWarnings(true);
  const bool done = request->fetch != 0 ? FetchMorventFiles(*request, settings.passive)
                                        : BrowseMorventFtp(*request, settings.passive);
  if (host) host->SetSuppressWarnings(false);
  return done;
}

}  // namespace kesto
