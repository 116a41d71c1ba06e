/*
 * Turns libraries loaded at run time into arrays of function pointers reached by a fixed index. A
 * derived table's LoadLibraryA hands its name list and count to LoadEntries, which does the base
 * load, allocates the array and resolves the names in order; operator[] then gives out untyped
 * pointers that the caller casts to the right signature. The name lists, the kCount constants and
 * the index enums describe one order and must change together. Free() drops the array and the
 * library, so pointers taken earlier must not be called after it.
 */
#pragma once
// Function tables over the Quon board libraries. The libraries are loaded at run time by file name
// (never linked), each entry point is looked up by name once, and the board device calls it through
// its table by index. A missing library or entry leaves a null, and the device skips the call.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DynamicLibrary.h"

// Splits a file version such as "4.2.0 Build 113" at the word "Build": the text before it (a blank
// before the word stays) and the number after it; the whole text and 0 when the word is missing.
struct FileVersion {
  // Cut to VTable::kMaxName characters; "4.2.0 Build 113" gives "4.2.0 " here and 113 in build.
  std::string text;
  // Blanks after the word are skipped, then decimal digits are read; no digit gives 0, and a
  // larger number is held at INT32_MAX.
  int32_t build = 0;
};
// The search is case-sensitive and stops at the first match, so "4.2 build 7" comes back whole
// with build 0.
FileVersion ParseFileVersion(std::string_view fileVersion);

class VTable {
public:
  VTable() = default;
  // Calls Free(). The derived destructors have done so already, and the second call finds nothing
  // loaded and changes nothing.
  virtual ~VTable();
  VTable(const VTable&) = delete;
  VTable& operator=(const VTable&) = delete;

  // Answers false while a library is held, so Free() has to come before another load. Each success
  // raises the process-wide count of the lower-case file name; only the table that raises it from
  // 0 reads the path and version.
  virtual bool LoadLibraryA(const char* name);
  // Drops a leading "VTable_" first, so "VTable_glEnd" and "glEnd" look up the same symbol. Null
  // without a library, for a null name, or for one longer than kMaxName after the prefix is gone.
  virtual void* GetProcAddress(const char* name);
  // Gives back the entry array, the library and its place in the count. It can be called again
  // without effect, and answers true either way because loaded is cleared before the return.
  virtual bool Free();
  // The base knows no count and rejects only negative indices; the derived tables override this
  // with Entry(), which checks the upper bound too.
  virtual void* operator[](long index);
  virtual bool IsStdCall() { return stdCall; }
  // Points into versionText, so the pointer must not outlive the table or a change of that text.
  virtual const char* Version() { return versionText.c_str(); }
  virtual int32_t Build() { return buildNumber; }

  bool Loaded() const { return loaded; }
  const std::string& Path() const { return path; }

  // Limits both the stored version text and a lookup name without its prefix.
  static constexpr size_t kMaxName = 127;
  static constexpr size_t kMaxPath = 260;

protected:
  // The derived load: base load, entry array, optional convention probe, names in index order.
  bool LoadEntries(const char* name, const char* const* names, long count, bool probeStdCall, bool forceStdCall);
  // Valid indices run from 0 to count - 1; others give null. An entry whose name was not found is
  // null as well, so callers test the pointer before using it.
  void* Entry(long index, long count);

  // Tells Free() whether this table still has a place in the count to give back.
  bool loaded = false;
  // Set by a forced load, or when the probe finds vlmGetVersion; Free() does not reset it.
  bool stdCall = false;
  std::unique_ptr<kesto::DynamicLibrary> module;
  // Holds one pointer per name, in list order, and starts out all null.
  std::unique_ptr<void*[]> entries;
  std::string path;
  std::string versionText;
  int32_t buildNumber = 0;

private:
  void ReadVersion();
  std::string m_heldName;  // the file name this table holds in the process-wide count
};

// The names of each table, in index order, each stored with the prefix "VTable_".
namespace kesto::render::board {
// The array size must equal the table's kCount, because LoadEntries reads that many names. A list
// with fewer names than its size ends in null pointers, for which GetProcAddress answers null.
inline constexpr std::array<const char*, 6> kWglNames = {
    "VTable_wglCreateContext", "VTable_wglDeleteContext", "VTable_wglMakeCurrent",
    "VTable_wglGetCurrentContext", "VTable_wglGetCurrentDC", "VTable_wglShareLists",
};
// The order is that of VlmEntry, though the spelling differs in places: index 3 is kVlmSwapBuffers
// for "__vlmSwapBuffers", and index 26 is kVlmVidTexImage2D for "glVidTexImage2DVLM".
inline constexpr std::array<const char*, 35> kVlmNames = {
    "VTable_vlmCreateContext", "VTable_vlmDeleteContext", "VTable_vlmMakeCurrent", "VTable___vlmSwapBuffers",
    "VTable_vlmWaitForField", "VTable_vlmSelectBuffer", "VTable_vlmMixerControl",
    "VTable_vlmChannelOutControl", "VTable_vlmAlternateSource", "VTable_vlmEnableWipeBuffer",
    "VTable_vlmGetVideoType", "VTable_vlmSetTimeCode", "VTable_vlmGetTimeCode",
    "VTable_vlmConvertFromTimeCode", "VTable_vlmConvertToTimeCode", "VTable_vlmCreateAnimation",
    "VTable_vlmDeleteAnimation", "VTable_vlmDeleteAllAnimations", "VTable_vlmAnimAddField",
    "VTable_vlmAnimAddFields", "VTable_vlmAnimPlay", "VTable_vlmAnimFieldIncrement",
    "VTable_vlmAnimAddEraseFrame", "VTable_vlmObelEscape", "VTable_vlmTexFreeMem",
    "VTable_vlmAnimAddVideoFields", "VTable_glVidTexImage2DVLM", "VTable_glVidTexStopStreamingVLM",
    "VTable_glVidTexGetPixelsVLM", "VTable_vlmGetMultiObelMode", "VTable_vlmSetMultiObelMode",
    "VTable_vlmGetQuarvRegister", "VTable_vlmSetQuarvRegister", "VTable_vlmGetObelSlot",
    "VTable_vlmObelFeature",
};
// No enum below mirrors this list; IndexOf finds a position by name, such as 1 for "glEnable". A
// name inserted in the middle moves the index of those after it.
inline constexpr std::array<const char*, 113> kGlNames = {
    "VTable_glDrawBuffer", "VTable_glEnable", "VTable_glDisable", "VTable_glPushAttrib", "VTable_glPopAttrib",
    "VTable_glGetIntegerv", "VTable_glGetBooleanv", "VTable_glGetFloatv", "VTable_glGetDoublev",
    "VTable_glHint", "VTable_glIsEnabled", "VTable_glLoadName", "VTable_glInitNames", "VTable_glPushName",
    "VTable_glPopName", "VTable_glGetError", "VTable_glGetString", "VTable_glFeedbackBuffer",
    "VTable_glRenderMode", "VTable_glSelectBuffer", "VTable_glScalef", "VTable_glTranslatef",
    "VTable_glRotatef", "VTable_glBegin", "VTable_glEnd", "VTable_glFlush", "VTable_glFinish",
    "VTable_glBlendFunc", "VTable_glClear", "VTable_glClearColor", "VTable_glClearDepth", "VTable_glColor4f",
    "VTable_glColor4fv", "VTable_glVertex2f", "VTable_glVertex3f", "VTable_glColor3f", "VTable_glFrontFace",
    "VTable_glColor3fv", "VTable_glVertex3fv", "VTable_glVertex4fv", "VTable_glNormal3fv",
    "VTable_glLineStipple", "VTable_glVertex2fv", "VTable_glPolygonMode", "VTable_glShadeModel",
    "VTable_glLineWidth", "VTable_glPointSize", "VTable_glVertex2i", "VTable_glRecti", "VTable_glClipPlane",
    "VTable_glGetClipPlane", "VTable_glAlphaFunc", "VTable_glDepthFunc", "VTable_glCullFace",
    "VTable_glColorMask", "VTable_glPolygonStipple", "VTable_glMap2f", "VTable_glMapGrid2f",
    "VTable_glEvalMesh2", "VTable_glCallList", "VTable_glIsList", "VTable_glGenLists", "VTable_glNewList",
    "VTable_glEndList", "VTable_glDeleteLists", "VTable_glListBase", "VTable_glCallLists",
    "VTable_glReadPixels", "VTable_glDrawPixels", "VTable_glPixelZoom", "VTable_glRasterPos2f",
    "VTable_glLoadIdentity", "VTable_glMatrixMode", "VTable_glPushMatrix", "VTable_glPopMatrix",
    "VTable_glLoadMatrixd", "VTable_glMultMatrixd", "VTable_glOrtho", "VTable_glFrustum", "VTable_glScissor",
    "VTable_glViewport", "VTable_glDepthMask", "VTable_glPixelStorei", "VTable_glTexCoord2f",
    "VTable_glTexCoord3f", "VTable_glTexEnvi", "VTable_glTexImage2D", "VTable_glTexSubImage2D",
    "VTable_glTexParameteri", "VTable_glTexCoord2fv", "VTable_glTexGeni", "VTable_glTexGenfv",
    "VTable_glGetTexParameteriv", "VTable_glGetTexParameterfv", "VTable_glGetTexLevelParameteriv",
    "VTable_glGetTexLevelParameterfv", "VTable_glGenTextures", "VTable_glIsTexture", "VTable_glBindTexture",
    "VTable_glDeleteTextures", "VTable_glGetTexImage", "VTable_glLightf", "VTable_glLightfv",
    "VTable_glLightModelfv", "VTable_glLightModeli", "VTable_glColorMaterial", "VTable_glMaterialfv",
    "VTable_glGetMaterialfv", "VTable_glMaterialf", "VTable_glStencilFunc", "VTable_glStencilOp",
    "VTable_glStencilMask", "VTable_glClearStencil",
};
inline constexpr std::array<const char*, 7> kGluNames = {
    "VTable_gluBuild2DMipmaps", "VTable_gluPerspective", "VTable_gluLookAt", "VTable_gluPickMatrix",
    "VTable_gluProject", "VTable_gluUnProject", "VTable_gluScaleImage",
};
// The order is that of VideoEntry.
inline constexpr std::array<const char*, 25> kVideoNames = {
    "VTable_vlmGetVideoStandard", "VTable_vlmSetVideoStandard", "VTable_vlmGetReferenceSelect",
    "VTable_vlmSetReferenceSelect", "VTable_vlmGetAnalogOutput", "VTable_vlmSetAnalogOutput",
    "VTable_vlmGetAnalogSync", "VTable_vlmSetAnalogSync", "VTable_vlmGetVideoOutput",
    "VTable_vlmSetVideoOutput", "VTable_vlmGetSlotDelay", "VTable_vlmSetSlotDelay",
    "VTable_vlmGetVideoIOHDelay", "VTable_vlmSetVideoIOHDelay", "VTable_vlmGetVideoIOVDelay",
    "VTable_vlmSetVideoIOVDelay", "VTable_vlmSetVideoIOCSR", "VTable_vlmGetVideoIOCSR",
    "VTable_vlmVideoIOTimecodeSync", "VTable_vlmVideoIOIsHD", "VTable_vlmVideoIOReset",
    "VTable_vlmVideoIOSaveRegistry", "VTable_vlmVideoIOIsSDRevC", "VTable_vlmGetRegister",
    "VTable_vlmSetRegister",
};

// The index of a name (without prefix) in a list; -1 when absent. Usable at compile time.
template <size_t N>
constexpr long IndexOf(const std::array<const char*, N>& names, std::string_view name) {
  // The 7 skipped characters are the length of "VTable_". The match is exact: "wglMakeCurrent" in
  // kWglNames gives 2.
  for (size_t i = 0; i < N; ++i)
    if (std::string_view(names[i]).substr(7) == name) return long(i);
  // Used as an index, -1 makes the tables' operator[] answer null.
  return -1;
}
}  // namespace kesto::render::board

class WglVTable : public VTable {
public:
  static constexpr long kCount = 6;
  ~WglVTable() override;
  bool LoadLibraryA(const char* name) override;
  void* operator[](long index) override { return Entry(index, kCount); }
};

// Its load also probes for vlmGetVersion and reports the result through IsStdCall().
class VlmVTable : public VTable {
public:
  static constexpr long kCount = 35;
  ~VlmVTable() override;
  bool LoadLibraryA(const char* name) override;
  void* operator[](long index) override { return Entry(index, kCount); }
};

class GlVTable : public VTable {
public:
  static constexpr long kCount = 113;
  ~GlVTable() override;
  bool LoadLibraryA(const char* name) override;
  void* operator[](long index) override { return Entry(index, kCount); }
};

class GluVTable : public VTable {
public:
  static constexpr long kCount = 7;
  ~GluVTable() override;
  bool LoadLibraryA(const char* name) override;
  void* operator[](long index) override { return Entry(index, kCount); }
};

// IsStdCall() is true after a successful load whatever the probe finds, since this table forces
// the flag.
class VlmVideoVTable : public VTable {
public:
  static constexpr long kCount = 25;
  ~VlmVideoVTable() override;
  bool LoadLibraryA(const char* name) override;
  void* operator[](long index) override { return Entry(index, kCount); }
};

// Indices of the device and video tables.
enum VlmEntry : long {
  // Numbering starts at 0 and follows kVlmNames, so a new entry goes to the same place in both and
  // kCount grows with them.
  kVlmCreateContext, kVlmDeleteContext, kVlmMakeCurrent, kVlmSwapBuffers, kVlmWaitForField, kVlmSelectBuffer,
  kVlmMixerControl, kVlmChannelOutControl, kVlmAlternateSource, kVlmEnableWipeBuffer, kVlmGetVideoType,
  kVlmSetTimeCode, kVlmGetTimeCode, kVlmConvertFromTimeCode, kVlmConvertToTimeCode, kVlmCreateAnimation,
  kVlmDeleteAnimation, kVlmDeleteAllAnimations, kVlmAnimAddField, kVlmAnimAddFields, kVlmAnimPlay,
  kVlmAnimFieldIncrement, kVlmAnimAddEraseFrame, kVlmObelEscape, kVlmTexFreeMem, kVlmAnimAddVideoFields,
  kVlmVidTexImage2D, kVlmVidTexStopStreaming, kVlmVidTexGetPixels, kVlmGetMultiObelMode, kVlmSetMultiObelMode,
  kVlmGetQuarvRegister, kVlmSetQuarvRegister, kVlmGetObelSlot, kVlmObelFeature,
};

enum VideoEntry : long {
  // Follows kVideoNames. The control register pair runs the other way round from the pairs before
  // it: 16 sets and 17 gets.
  kVidGetVideoStandard, kVidSetVideoStandard, kVidGetReferenceSelect, kVidSetReferenceSelect, kVidGetAnalogOutput,
  kVidSetAnalogOutput, kVidGetAnalogSync, kVidSetAnalogSync, kVidGetVideoOutput, kVidSetVideoOutput,
  kVidGetSlotDelay, kVidSetSlotDelay, kVidGetVideoIOHDelay, kVidSetVideoIOHDelay, kVidGetVideoIOVDelay,
  kVidSetVideoIOVDelay, kVidSetVideoIOCSR, kVidGetVideoIOCSR, kVidTimecodeSync, kVidIsHD, kVidReset,
  kVidSaveRegistry, kVidIsSDRevC, kVidGetRegister, kVidSetRegister,
};
