// The memory toggle: the scene parked in a memory file while the canvas's rendering context is
// exchanged, with the scene's custom properties as a section after the document record.
//
// Section layout (ours): the GUID text, the password text (empty), the property manager's own record,
// then a trailer of the section's byte count (uint32) and the tag "KSECTION", so the section is found
// from the end of the file without reading the document record first.

#include <cstring>
#include <string>
#include <vector>

#include "document/TimelineDoc.h"
#include "gl_resources/contexts/GLContext.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {

namespace {

constexpr char kSectionTag[8] = {'K', 'S', 'E', 'C', 'T', 'I', 'O', 'N'};
constexpr size_t kTrailerBytes = 4 + sizeof kSectionTag;

void WriteSection(CToggleFile& file, IPropertyManager& properties) {
  MemoryStream body;
  {
    Archive ar(body, Archive::store);
    ar << std::string(kToggleSectionGuid) << std::string();
    properties.SerializeProperties(ar);
    ar.Flush();
  }
  const std::vector<uint8_t>& bytes = body.Bytes();
  file.Write(bytes.data(), bytes.size());
  const auto size = uint32_t(bytes.size());
  uint8_t trailer[kTrailerBytes];
  for (int i = 0; i < 4; ++i) trailer[i] = uint8_t(size >> (8 * i));
  std::memcpy(trailer + 4, kSectionTag, sizeof kSectionTag);
  file.Write(trailer, sizeof trailer);
}

// The section's bytes, or nothing when the file has no section with our GUID.
bool FindSection(const CToggleFile& file, std::vector<uint8_t>& out) {
  const size_t length = file.GetLength();
  if (length < kTrailerBytes) return false;
  const uint8_t* trailer = file.Data() + length - kTrailerBytes;
  if (std::memcmp(trailer + 4, kSectionTag, sizeof kSectionTag) != 0) return false;
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= uint32_t(trailer[i]) << (8 * i);
  if (size > length - kTrailerBytes) return false;
  const uint8_t* begin = trailer - size;
  out.assign(begin, begin + size);
  return true;
}

void ReadSection(const std::vector<uint8_t>& bytes, IPropertyManager& properties) {
  MemoryStream body(bytes);
  Archive ar(body, Archive::load);
  std::string guid, password;
  ar >> guid >> password;
  if (guid != kToggleSectionGuid) return;
  properties.SerializeProperties(ar);
}

}  // namespace

bool CTimelineDoc::WriteToFile(CToggleFile& file, bool withProperties) {
  try {
    {
      Archive ar(file, Archive::store);
      m_archiveOwn = withProperties;
      Serialize(ar);
      ar.Flush();
    }
    m_archiveOwn = false;
    if (withProperties)
      if (IPropertyManager* properties = m_host->GetPropertyManager()) WriteSection(file, *properties);
    file.Flush();
    file.SetLength(file.GetPosition());
    return true;
  } catch (const std::exception& e) {
    m_archiveOwn = false;
    if (withProperties) m_host->ShowMessage(e.what());
    return false;
  }
}

bool CTimelineDoc::ReadFromFile(CToggleFile& file, bool withProperties) {
  ITimelineCanvas* canvas = GetCanvas();
  if (withProperties) {
    if (canvas) canvas->SetToggling(true);
    EraseChannel(28);
    if (canvas) canvas->SetToggling(false);
  }
  try {
    file.SeekToBegin();
    if (withProperties) {
      if (IPropertyManager* properties = m_host->GetPropertyManager()) {
        properties->Clear();
        std::vector<uint8_t> section;
        if (FindSection(file, section)) {
          ReadSection(section, *properties);
          properties->ReattachProperties();
        }
      }
      if (m_host->IsOffline() && canvas) {
        canvas->RecordMacroCommand(kCmdTransferOffline);
        canvas->SendCommand(kCmdTransferToOutput);
      }
    }
    Archive ar(file, Archive::load);
    m_archiveOwn = withProperties;
    Serialize(ar);
    m_archiveOwn = false;
    return true;
  } catch (const std::exception& e) {
    m_archiveOwn = false;
    if (withProperties) m_host->ShowMessage(e.what());
    if (CFrameBuffer* channel = GetCurrentChannel()) channel->CreateNewScene(true, nullptr, true);
    return false;
  }
}

void CTimelineDoc::ToggleScene(CGLContext*& current, CGLContext*& alternate) {
  if (!current) return;
  const bool pbuffers = m_host->HasPbufferSupport();
  if (!pbuffers) current->MakeCurrent(true);
  const std::string path = m_pathName;
  m_toggleFile.reset();
  m_toggleFile = std::make_unique<CToggleFile>();
  m_toggleFile->SetLength(CToggleFile::kGrowBytes);
  if (!pbuffers) current->MakeCurrent(true);
  if (!WriteToFile(*m_toggleFile, true)) return;
  current->MakeCurrent(false);
  if (pbuffers) return;  // the scene stays in the toggle file
  if (alternate) {
    EraseChannel(28);
    current->MakeCurrent(true);
    current->MakeCurrent(false);
    std::swap(current, alternate);
    if (ITimelineCanvas* canvas = GetCanvas()) canvas->AdoptContext(current);
    m_host->ReleaseHostContext();
  }
  ReadFromFile(*m_toggleFile, true);
  SetPathName(path, false);
}

}  // namespace kesto
