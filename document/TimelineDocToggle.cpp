// The memory toggle: the scene parked in a memory file while the canvas's rendering context is
// exchanged, with the scene's custom properties as a serialized section (the property manager's record,
// no password) right after the document record.

#include <string>
#include <vector>

#include "document/SerializedSection.h"
#include "document/TimelineDoc.h"
#include "gl_resources/contexts/GLContext.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {

namespace {

// Parks the scene in a memory file and reads it back, around an exchange of the rendering
// contexts. WriteToFile stores the document record and then the property manager's section;
// ReadFromFile loads the properties first and the document second, and finally reattaches the
// properties to the restored elements. ToggleScene drives both, and it erases the scene only after
// the write has succeeded. m_archiveOwn is set only while a record with properties is serialized.
void WriteSection(CToggleFile& file, IPropertyManager& properties) {
  MemoryStream body;
  {
    // The inner scope ends the archive before the stream's bytes are taken, so nothing is left in
    // its buffer.
    Archive ar(body, Archive::store);
    properties.SerializeProperties(ar);
    ar.Flush();
  }
  CToggleSectionFile sections(file);
  if (!WriteSerializedSection(sections, kToggleSectionGuid, body.Bytes(), std::string(), SectionPlacement::InStream))
    throw ArchiveException(ArchiveException::generic, "The scene's properties could not be parked");
}

// The section's payload, or nothing when the file has no section with our GUID.
bool FindSection(CToggleFile& file, std::vector<uint8_t>& out) {
  CToggleSectionFile sections(file);
  return ReadSerializedSection(sections, kToggleSectionGuid, &out, std::string());
}

void ReadSection(const std::vector<uint8_t>& bytes, IPropertyManager& properties) {
  MemoryStream body(bytes);
  Archive ar(body, Archive::load);
  // The same call stores in WriteSection and loads here; the archive's mode decides the direction.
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
    // The toggle file is enlarged in advance by ToggleScene, so the unused tail behind the last
    // written byte is cut off here.
    file.SetLength(file.GetPosition());
    return true;
  } catch (const std::exception& e) {
    // An exception can leave Serialize with the flag still set, so it is cleared on this path too.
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
    IPropertyManager* reattach = nullptr;
    if (withProperties) {
      if (IPropertyManager* properties = m_host->GetPropertyManager()) {
        // The old properties are cleared even if the file turns out to have no section; in that
        // case nothing is reattached later.
        properties->Clear();
        std::vector<uint8_t> section;
        if (FindSection(file, section)) {
          ReadSection(section, *properties);
          reattach = properties;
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
    // The scene's elements re-read their property values once they are back.
    if (reattach) reattach->ReattachProperties();
    return true;
  } catch (const std::exception& e) {
    m_archiveOwn = false;
    if (withProperties) m_host->ShowMessage(e.what());
    // A failed load may leave a half-read scene, so the current channel gets a new one.
    if (CFrameBuffer* channel = GetCurrentChannel()) channel->CreateNewScene(true, nullptr, true);
    return false;
  }
}

void CTimelineDoc::ToggleScene(CGLContext*& current, CGLContext*& alternate) {
  if (!current) return;
  const bool pbuffers = m_host->HasPbufferSupport();
  if (!pbuffers) current->MakeCurrent(true);
  // The path is copied before the scene is erased and reloaded, and is put back at the end.
  const std::string path = m_pathName;
  m_toggleFile.reset();
  m_toggleFile = std::make_unique<CToggleFile>();
  m_toggleFile->SetLength(CToggleFile::kGrowBytes);
  if (!pbuffers) current->MakeCurrent(true);
  // A failed write ends the toggle before anything is erased or swapped, so the scene stays
  // loaded.
  if (!WriteToFile(*m_toggleFile, true)) return;
  current->MakeCurrent(false);
  if (pbuffers) return;  // the scene stays in the toggle file
  if (alternate) {
    EraseChannel(28);
    current->MakeCurrent(true);
    current->MakeCurrent(false);
    // Both parameters are references, so the caller's own pointers are exchanged. The canvas then
    // adopts the former alternate. Without an alternate the scene is simply read back into the
    // same context.
    std::swap(current, alternate);
    if (ITimelineCanvas* canvas = GetCanvas()) canvas->AdoptContext(current);
    m_host->ReleaseHostContext();
  }
  ReadFromFile(*m_toggleFile, true);
  SetPathName(path, false);
}

}  // namespace kesto
