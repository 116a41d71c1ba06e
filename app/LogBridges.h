#pragma once
// The log lines of the layers below the shell: the channels and their play threads, the GL contexts,
// shaders and texture pool, and the scene core. While the logger is on they reach it; otherwise they
// are dropped where they are made, before any text is formatted.

namespace kesto {

class CLogger;

// Installs the bridges to the logger; null takes them away again.
void InstallLogBridges(CLogger* logger);

}  // namespace kesto
