#pragma once
// What plug-ins do with messages and commands of their own: a message file of the plug-in kind (778)
// is read by the plug-in that wrote it (OnRead), the record dialog lets a plug-in write one (OnRecord),
// and the canvas offers a command's script text to the plug-ins (OnCommand) before it runs it. Each
// method takes a BOOL by reference that starts false; only exactly 1 counts as done. User-interface
// thread.

#include <optional>
#include <string>

namespace kesto {

class CKestoPlugin;

bool HasOnRecord(const CKestoPlugin& plugin);
// False when the plug-in lacks the method or did not answer 1; an exception the plug-in raises is
// shown in a message box naming the plug-in and the path.
bool ReadMessage(CKestoPlugin& plugin, const std::string& path);
bool RecordMessage(CKestoPlugin& plugin, const std::string& path);
// The main frame's read of a plug-in message file: none without a connected plug-in of the ProgID,
// else 1 when the plug-in read it and 0 when it did not.
std::optional<int> ReadPluginMessageFile(const std::string& progId, const std::string& path);

// One plug-in's OnCommand: true when it set the BOOL to exactly 1. A plug-in without the method, or one
// whose call fails, takes nothing.
bool OfferCommand(CKestoPlugin& plugin, const std::string& text);
// Offers the text to every plug-in with OnCommand in list order; the first that takes it ends the walk.
bool OfferPluginCommand(const std::string& text);

}  // namespace kesto
