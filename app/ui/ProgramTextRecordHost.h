#pragma once
// What a stored text window asks of the program: the application's Morvent font set (the interchange
// room's host) and the main frame's font-name map, by which the window names its fonts.

namespace kesto {

class ITextRecordHost;

ITextRecordHost& ProgramTextRecordHost();

}  // namespace kesto
