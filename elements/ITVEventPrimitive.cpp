/*
 * Fires a scene's interactive-TV events as playback reaches their frames and holds playback to
 * wall-clock time. Both draw entries lead to DrawAtFrame, which looks up the frame's event, posts
 * it to the event view when the channel plays or shows it through the host when stopped, and then
 * calls Pace. SendEvent builds the texts on the drawing thread; a package also reads the base page
 * and the pages it references from disk. The host is one pointer shared by the whole program, and
 * the pacing state lives in the element.
 */
#include "elements/ITVEventPrimitive.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Archive.h"
#include "platform/Profile.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {
constexpr int32_t kItvElementVersion = 1;
constexpr int32_t kItvEventVersion = 4;
constexpr size_t kPageLineLength = 1023;
// Pages referencing pages: deeper chains than this are not followed.
constexpr int kMaxPageDepth = 8;

IITVEventHost* g_host = nullptr;

class SteadyClock : public IITVClock {
public:
  uint32_t TickCount() override {
    using namespace std::chrono;
    // The cast wraps after 2^32 ms, about 49.7 days. Pace subtracts ticks as unsigned values, so a
    // wrap between two readings still gives the right elapsed time.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The name with any part up to its last backslash removed.
std::string AfterLastBackslash(const std::string& reference) {
  const size_t cut = reference.rfind('\\');
  return cut == std::string::npos ? reference : reference.substr(cut + 1);
}

// A stored path splits at its last separator into folder (with the separator) and page name.
void SplitPagePath(const std::string& path, std::string& folder, std::string& page) {
  // For "itv\main.htm" the folder becomes "itv\" and the page "main.htm". Without a separator the
  // folder is empty and the whole path is the page.
  const size_t cut = path.find_last_of("\\/");
  folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  page = cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Format(const char* pattern, const std::string& a) {
  std::string out = pattern;
  // The pattern must contain "%s", since replace throws when find returns npos. Only the first one
  // is replaced, and a "%s" inside the inserted text stays as it is.
  out.replace(out.find("%s"), 2, a);
  return out;
}

void ReadText(Archive& ar, std::string& text) { ar >> text; }
void ReadInt(Archive& ar, int32_t& value) {
  LONG v = 0;
  ar >> v;
  value = v;
}

// Reads a page's lines, each cut to the line length, and gathers their references. Pages are read
// once each, to a bounded depth, and only when they resolve inside the base page's folder.
class PageWalker {
public:
  PageWalker(std::filesystem::path folder, PageFiles& files) : m_folder(std::move(folder)), m_files(files) {
    std::error_code ec;
    m_root = std::filesystem::weakly_canonical(m_folder, ec);
  }

  void Read(const std::string& reference, int depth) {
    if (depth > kMaxPageDepth) return;
    std::string relative = reference;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::error_code ec;
    const std::filesystem::path page = std::filesystem::weakly_canonical(m_folder / relative, ec);
    // The canonical path is the key, so two spellings of one file count as one page. It is
    // recorded before the file is read, which ends the recursion when pages refer to each other.
    if (ec || !Inside(page) || !m_read.insert(page.string()).second) return;
    std::ifstream in(page, std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
      // A line of 2500 characters is scanned in pieces starting at 0, 1023 and 2046. The test for
      // at == 0 lets an empty line through once, and substr at 0 is valid for it.
      for (size_t at = 0; at < line.size() || at == 0; at += kPageLineLength) {
        CollectPageFiles(line.substr(at, kPageLineLength), m_files,
                         [this, depth](const std::string& found) { Read(found, depth + 1); });
        if (line.size() <= kPageLineLength) break;
      }
    }
  }

private:
  // A plain prefix test would let "/itv2/a.htm" pass for the root "/itv", so the character after
  // the root must be a slash unless the root already ends in one. The root itself does not count
  // as inside.
  bool Inside(const std::filesystem::path& page) const {
    const std::string root = m_root.string();
    const std::string path = page.string();
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           (root.back() == '/' || path[root.size()] == '/');
  }

  std::filesystem::path m_folder;
  std::filesystem::path m_root;
  PageFiles& m_files;
  std::set<std::string> m_read;
};
}  // namespace

// ---- escaping and SOAP ----

std::string XmlEscape(const std::string& text) {
  // Works in one pass over the input, so the ampersands of the entities it writes are not escaped
  // again. Calling it twice on a text does escape twice, which the SOAP path relies on.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Names and values pair up by index. A name without a value gives an empty element, and values
// beyond the last name are dropped. The charset is only written into the XML declaration; no text
// is converted to it.
std::string SoapCall::BuildEnvelope(const std::string& charset) const {
  std::string out = "<?xml version=\"1.0\" encoding=\"" + charset + "\" standalone=\"no\"?>";
  out += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">";
  out += "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
  const std::string m = XmlEscape(method);
  out += "  <m:" + m + " xmlns:m=\"" + XmlEscape(methodNamespace) + "\">";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string n = XmlEscape(names[i]);
    out += "    <" + n + ">" + XmlEscape(i < values.size() ? values[i] : std::string()) + "</" + n + ">";
  }
  out += "  </m:" + m + ">";
  out += "</SOAP-ENV:Body>";
  out += "</SOAP-ENV:Envelope>";
  return out;
}

std::string PlayerServiceNamespace() {
  // Trailing slashes are stripped from the setting so that exactly one slash stands before the
  // file name.
  std::string service = GetProfileString("ITVEvent", "Player Service", "http://localhost");
  while (!service.empty() && service.back() == '/') service.pop_back();
  return service + "/MetaPlayer.xsd";
}

// ---- page files ----

void CollectPageFiles(const std::string& line, PageFiles& files, const std::function<void(const std::string&)>& readPage) {
  // Each ending includes the closing quote, so only quoted references match. The search runs on an
  // upper-case copy, while the reference is cut from the original line and keeps its case.
  static const char* const kEndings[] = {".JPG\"", ".GIF\"", ".PNG\"", ".HTM\""};
  const std::string upper = Upper(line);
  for (const char* ending : kEndings) {
    const std::string end = ending;
    const bool page = end == ".HTM\"";
    for (size_t at = upper.find(end); at != std::string::npos; at = upper.find(end, at + 1)) {
      // The nearest quote before the ending opens the reference. An ending at position 0 has no
      // room for one, and rfind must not be given at - 1 there because it would wrap and search
      // the whole line.
      const size_t open = at == 0 ? std::string::npos : line.rfind('"', at - 1);
      if (open == std::string::npos) continue;
      // In <img src="a.gif"> the opening quote is at 9 and the ending at 11, so the length is 11 +
      // 5 - 1 - 10 = 5 and the result is "a.gif" without quotes.
      const std::string reference = line.substr(open + 1, at + end.size() - 1 - (open + 1));
      if (!page) {
        files.images.push_front(reference);
        continue;
      }
      // The page is listed before it is read, so whatever it refers to lands ahead of it. A page
      // referenced twice is listed twice, even though PageWalker reads it once.
      files.pages.push_front(reference);
      if (readPage) readPage(reference);
    }
  }
}

PageFiles CollectPackageFiles(const std::string& basePagePath) {
  std::string folder;
  std::string page;
  SplitPagePath(basePagePath, folder, page);
  PageFiles files;
  // Everything found later is pushed in front, so the base page ends up last: a base that refers
  // to a.htm, which refers to b.htm, lists b.htm, a.htm, base.
  files.pages.push_front(page);
  std::string base = folder;
  std::replace(base.begin(), base.end(), '\\', '/');
  PageWalker walker(base.empty() ? std::filesystem::path(".") : std::filesystem::path(base), files);
  walker.Read(page, 0);
  return files;
}

// ---- the event ----

void CITVEvent::Serialize(Archive& ar) {
  // The order of the writes is the file format and must match the reads below. A new field needs a
  // higher version number and a version test on reading.
  if (ar.IsStoring()) {
    ar << LONG(kItvEventVersion) << LONG(triggerOnly);
    ar << basePage << displayName << name << htmlFileBase << imageFileBase;
    ar << LONG(frame);
    ar << linkUrl << linkType << linkName;
    ar << linkScript << packageScript;
    ar << expires << spare;
    ar << LONG(transport) << LONG(viewAs) << LONG(expiresSwitch) << LONG(confirm) << LONG(sendSoap);
    return;
  }
  int32_t version = 0;
  ReadInt(ar, version);
  if (version > kItvEventVersion) throw ArchiveException(ArchiveException::badSchema, "interactive-TV event record");
  ReadInt(ar, triggerOnly);
  for (std::string* text : {&basePage, &displayName, &name, &htmlFileBase, &imageFileBase}) ReadText(ar, *text);
  ReadInt(ar, frame);
  for (std::string* text : {&linkUrl, &linkType, &linkName}) ReadText(ar, *text);
  ReadText(ar, linkScript);
  // Records before version 3 hold a single script, which then serves both transports.
  if (version >= 3) ReadText(ar, packageScript);
  else packageScript = linkScript;
  ReadText(ar, expires);
  ReadText(ar, spare);
  ReadInt(ar, transport);
  ReadInt(ar, viewAs);
  ReadInt(ar, expiresSwitch);
  // Older records lack these two values, so they are cleared first; otherwise an event that is
  // loaded over would keep its previous settings.
  confirm = 0;
  sendSoap = 0;
  if (version >= 2) ReadInt(ar, confirm);
  if (version >= 4) ReadInt(ar, sendSoap);
}

// Transport B is decided first, so the SOAP switches have no effect on it. For transport A the
// SOAP request needs both the view's switch and the event's own; otherwise the BMML page is
// written.
void CITVEvent::BuildTransportText(std::string& out, bool soapEnabled) const {
  out.clear();
  if (IsTransportB()) {
    std::string folder;
    std::string page;
    SplitPagePath(basePage, folder, page);
    if (triggerOnly) {
      out = "<trigger script=\"" + XmlEscape(packageScript) + "\" name=\"" + XmlEscape(page) + "\"/>\n";
      return;
    }
    // Reads files on the calling thread. A base page that cannot be opened still gives a package,
    // listing that page alone.
    const PageFiles files = CollectPackageFiles(basePage);
    out = "<package mode=\"add\">\n";
    auto line = [&out](const std::string& fileBase, const std::string& reference) {
      out += "\t<file base=\"" + XmlEscape(fileBase) + "\" name=\"" + XmlEscape(AfterLastBackslash(reference)) +
             "\"></file>\n";
    };
    for (const std::string& p : files.pages) line(htmlFileBase, p);
    for (const std::string& i : files.images) line(imageFileBase, i);
    out += "</package>";
    return;
  }
  if (soapEnabled && sendSoap) {
    // The stream is XML carried as a text value, so BuildEnvelope escapes it a second time. An "&"
    // in the link becomes "&amp;" here and "&amp;amp;" in the envelope, and the receiver undoes
    // one level for each parse.
    const std::string stream =
        "<ATVEFStream><trigger name=\"fragment\" transport=\"a\"> <triggerURL>" + XmlEscape(linkUrl) +
        "</triggerURL> <triggerscript>" + XmlEscape(linkScript) + "</triggerscript> <triggername>" +
        XmlEscape(linkName) + "</triggername> <triggerexpires>" + XmlEscape(expires) +
        "</triggerexpires></trigger><timeline loop=\"0\"> <event time=\"0:00\" eventtype=\"trigger\">fragment</event>"
        "</timeline></ATVEFStream>";
    SoapCall call;
    call.method = "PlayXML";
    call.methodNamespace = PlayerServiceNamespace();
    call.names = {"xml", "time", "priority"};
    call.values = {stream, "+0", "999"};
    const std::string envelope = call.BuildEnvelope("UTF-8");
    // An HTTP/1.1 peer refuses a request without Host; the service also wants the content type and action.
    std::string host = displayName.empty() ? std::string("localhost") : displayName;
    if (!name.empty()) host += ":" + name;
    // The length covers the envelope alone, in bytes, so the envelope has to be finished before
    // the headers are written. The empty line separates the two.
    out = "POST /ServiceBroker.exe HTTP/1.1\r\nHost: " + host +
          "\r\nContent-Type: text/xml; charset=\"UTF-8\"\r\nSOAPAction: \"" + call.methodNamespace + "#PlayXML\"" +
          "\r\nContent-Length: " + std::to_string(envelope.size()) + "\r\n\r\n" + envelope;
    return;
  }
  // The page is fixed apart from the link's address, name and script. Format does not escape, so
  // the values are escaped before they go in.
  out = "<BMML Version=\"1.0\">\n";
  out += "<MIXER>\n";
  out += "\t<CHANNEL ID=\"A\" FrameBuffer=\"1\" Percent=\"100\" />\n";
  out += "\t<CHANNEL ID=\"B\" FrameBuffer=\"\" />\n";
  out += "\t<CHANNEL ID=\"P\" FrameBuffer=\"2\" />\n";
  out += "</MIXER>\n";
  out += "\t<PAGE Message=\"C:/WVLM/MESSAGE/.1234\" FrameBuffer=\"1\">\n";
  out += "\t\t<FIELD>\n";
  out += "\t\t\t<ID>001</ID>\n";
  out += "\t\t\t<NAME>WVLM1</NAME>\n";
  out += "\t\t\t<COOR>94,394,550,50</COOR>\n";
  out += "\t\t\t<ITV>\n";
  out += Format("\t\t\t\t\t<URL>%s</URL>\n", XmlEscape(linkUrl));
  out += Format("\t\t\t\t\t<NAME>%s</NAME>\n", XmlEscape(linkName));
  out += Format("\t\t\t\t\t<SCRIPT>%s</SCRIPT>\n", XmlEscape(linkScript));
  out += "\t\t\t</ITV>\n";
  out += "\t\t</FIELD>\n";
  out += "\t</PAGE>\n";
  out += "</BMML>\n";
}

// ---- host and clock ----

void SetITVEventHost(IITVEventHost* host) { g_host = host; }
IITVEventHost* GetITVEventHost() { return g_host; }

IITVClock& SystemITVClock() {
  // Created on the first call and kept until the program ends, so elements can hold a plain
  // pointer to it.
  static SteadyClock clock;
  return clock;
}

// ---- the element ----

CITVEventPrimitive::CITVEventPrimitive() : m_clock(&SystemITVClock()) {
  typeId = TypeITVEvent;
  kind = KindControl;
  // A missing host or a rate that is not positive falls back to 29.97, which avoids a division by
  // zero and gives about 33.37 ms per frame.
  const double fps = g_host ? g_host->GetFramesPerSecond() : 29.97;
  m_framePeriod = float(1000.0 / (fps > 0.0 ? fps : 29.97));
}

CITVEventPrimitive::~CITVEventPrimitive() = default;

void CITVEventPrimitive::AddEvent(const CITVEvent& event, int32_t frame) {
  // An event at this frame is overwritten in place, so pointers handed out by the find methods
  // stay valid. The frame is set after the copy because the assignment brings along the source's
  // own frame.
  if (CITVEvent* existing = FindEventAtFrame(frame)) {
    *existing = event;
    existing->frame = frame;
    return;
  }
  auto copy = std::make_unique<CITVEvent>(event);
  copy->frame = frame;
  m_events.push_back(std::move(copy));
}

// Returns the first match. AddEvent keeps frames unique, but loading does not check for
// duplicates, so the earlier record wins there. The pointer remains owned by the element.
CITVEvent* CITVEventPrimitive::FindEventAtFrame(int32_t frame) const {
  for (const auto& event : m_events)
    if (event->frame == frame) return event.get();
  return nullptr;
}

CITVEvent* CITVEventPrimitive::GetEvent(int32_t index) const {
  return index >= 0 && index < GetEventCount() ? m_events[size_t(index)].get() : nullptr;
}

void CITVEventPrimitive::SendEvent(const CITVEvent& event) {
  IITVEventHost* host = g_host;
  // Without an open view the event is dropped before any text is built, which also spares the file
  // reads of a package.
  const ReceiverId view = host ? host->FindEventView() : 0;
  if (view == 0) return;
  auto block = std::make_unique<ITVTransmitBlock>();
  event.BuildTransportText(block->texts[2], host->IsSoapEnabled());
  block->texts[3] = event.displayName;
  block->texts[4] = event.name;
  // Only a full package is framed by the two commands that clear the old package and transmit the
  // new one. For triggers and transport A the first two texts stay empty.
  if (event.IsTransportB() && !event.triggerOnly) {
    block->texts[0] = "<package mode=\"deleteall\"/>";
    block->texts[1] = "<package mode=\"transmit\"/>";
  }
  block->event = event;
  // Posted, with its own copy of the event: the thread that draws never waits on the user interface
  // (which may be waiting for it, or asking "Transmit ?").
  PostMessage(view, kItvEventFiredMessage, 0, 0, ParamBlock(std::move(block)));
}

void CITVEventPrimitive::DrawAtFrame(int32_t frame) {
  INodeChannel* channel = GetFrameBuffer();
  const bool playing = channel && channel->IsChannelPlaying();
  // A frame drawn field by field comes twice: its event fires once.
  if (playing && frame == m_playedFrame) return;
  // Forgetting the frame when stopped lets an event fire again if playback resumes on that same
  // frame.
  m_playedFrame = playing ? frame : kNoFrame;
  if (const CITVEvent* event = FindEventAtFrame(frame)) {
    if (playing) {
      SendEvent(*event);
      // Makes the Pace call below take this frame as its new start, so it returns without waiting
      // and later frames are timed from here.
      if (event->confirm) m_restart = true;
    } else if (g_host) {
      g_host->ShowEvent(*event);
    }
  }
  Pace(frame, playing);
}

// Waits until the frame is due, counted from the frame where pacing began. It blocks the drawing
// thread in steps of 1 ms, and a stopped channel only marks the pacing for a restart.
void CITVEventPrimitive::Pace(int32_t frame, bool playing) {
  if (!playing) {
    m_restart = true;
    return;
  }
  // A jump back (a loop) starts the pacing anew: the wait target would lie before the start.
  if (m_restart || frame < m_startFrame) {
    m_restart = false;
    m_startTick = m_clock->TickCount();
    const double fps = g_host ? g_host->GetFramesPerSecond() : 29.97;
    m_framePeriod = float(1000.0 / (fps > 0.0 ? fps : 29.97));
    m_startFrame = frame;
    return;
  }
  // Thirty frames after the start at 29.97 the target is 1001 ms. Measuring from the start instead
  // of the previous frame keeps rounding from adding up, and a late frame skips the wait until
  // playback has caught up.
  const uint32_t target = uint32_t(double(frame - m_startFrame) * m_framePeriod);
  while (uint32_t(m_clock->TickCount() - m_startTick) < target) m_clock->SleepMs(1);
}

int32_t CITVEventPrimitive::RenderAt(const FrameValues* /*values*/, int32_t frame, int32_t /*field*/) {
  DrawAtFrame(frame);
  return 1;
}

void CITVEventPrimitive::Draw(const FrameValues* /*values*/, void* /*context*/, int32_t /*flags*/) {
  DrawAtFrame(GetCurrentFrame());
}

void CITVEventPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kItvElementVersion) << LONG(int32_t(m_events.size()));
    for (const auto& event : m_events) event->Serialize(ar);
    return;
  }
  int32_t version = 0;
  ReadInt(ar, version);
  if (version > kItvElementVersion) throw ArchiveException(ArchiveException::badSchema, "interactive-TV element record");
  int32_t count = 0;
  ReadInt(ar, count);
  // The oldest event record holds six 32-bit words and eleven texts of at least one byte.
  constexpr uint64_t kMinEventBytes = 6 * 4 + 11;
  // Checked before anything is allocated: with 350 bytes left, at most 350 / 35 = 10 events can
  // follow, so a larger count is refused.
  if (count < 0 || uint64_t(count) > ar.Remaining() / kMinEventBytes)
    throw ArchiveException(ArchiveException::badFormat, "interactive-TV event count");
  // Cleared only after the version and count are accepted, so a refusal leaves the current events
  // in place. A failure inside a later event record leaves those read so far.
  m_events.clear();
  for (int32_t i = 0; i < count; ++i) {
    auto event = std::make_unique<CITVEvent>();
    event->Serialize(ar);
    m_events.push_back(std::move(event));
  }
}

}  // namespace kesto
