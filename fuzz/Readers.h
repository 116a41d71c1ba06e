#pragma once
// Readers of outside bytes: each takes one input the way the program takes it and answers whether it
// was read whole (false: refused with an error). The fuzz targets and the suite's corpus test both call these,
// so a finding is seen again through the very same path.
#include <cstddef>
#include <cstdint>

namespace kesto::fuzz {

// A message file through the document's open path, with every element kind the program registers.
bool ReadMessageFile(const uint8_t* data, size_t size);
// The 2D image element's record with its embedded pixels, compressed pictures and alpha frame.
bool ReadImageRecord(const uint8_t* data, size_t size);
// A DDS picture, as embedded images and DDS files are read, then decompressed.
bool ReadDdsPicture(const uint8_t* data, size_t size);
// RTF text into a text window, as automation and templates hand it over (it ends at a NUL).
bool ReadRtfText(const uint8_t* data, size_t size);

// Zeltrin bytes as a serial line or telnet connection delivers them, through the endpoint with every
// command letter. First byte odd: UTF-16 input, else 8-bit. True when every line got a reply.
bool ReadZeltrinLines(const uint8_t* data, size_t size);
// A template data message in the messages folder: its header and fields, then U, C and F on it.
bool ReadTemplateData(const uint8_t* data, size_t size);
// A ".ply" playlist opened as a document, with its view, window and grid.
bool ReadPlayList(const uint8_t* data, size_t size);
// A ".tfx" text effect file, as the text effects dialog recalls it.
bool ReadTextEffectFile(const uint8_t* data, size_t size);
// A macro document: first byte odd a plain ".kmx" file, else a macro message.
bool ReadMacroFile(const uint8_t* data, size_t size);
// A 3D model file through the element factory: the first byte picks ".obj", ".3ds" or ".3do".
bool ReadModelFile(const uint8_t* data, size_t size);
// An SWF file listed as the program lists it.
bool ReadSwfFile(const uint8_t* data, size_t size);
// A picture's header sidecar as the Quantel FTP server hands it over.
bool ReadQuantelHeaderText(const uint8_t* data, size_t size);

// A ".efx" effect file read onto an animated text window, as Load Effects and the standing effects
// file read it, then every node's animation asked for its values at a few frames.
// `largestScale` gets the largest scale the animations answer.
bool ReadEffectFile(const uint8_t* data, size_t size, double* largestScale);
inline bool ReadEffectFile(const uint8_t* data, size_t size) { return ReadEffectFile(data, size, nullptr); }
// A clock and timer file recalled into the canvas scene, as the Clock/Timer page does.
bool ReadClockFile(const uint8_t* data, size_t size);
// A ".ccf" clip control file.
bool ReadClipFile(const uint8_t* data, size_t size);
// The property section of a message file, into the macro property manager.
bool ReadPropertySection(const uint8_t* data, size_t size);
// An XML scene update document, first byte odd a file (which follows its declaration), else the text:
// its element tree, its update records with every record's location text, and the tree written back,
// which must read again to the same elements.
bool ReadXmlUpdate(const uint8_t* data, size_t size);
// A macro's text as the script engine runs it (a macro file's code, the Zeltrin macro command): compiled
// and run with a budget of statements against a small object with a collection, then the engine reset.
// True when the script ran to its end.
bool RunScriptText(const uint8_t* data, size_t size);

// A client's bytes on the automation socket, as one connection sends them: the socket's frames and the
// remote objects' requests on a root object (no user-interface thread: calls are refused once read).
// True when the connection ended with every frame answered and none refused as malformed.
bool ReadAutomationFrames(const uint8_t* data, size_t size);

}  // namespace kesto::fuzz
