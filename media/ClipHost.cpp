/*
 * Holds the installed host pointer and falls back to a do-nothing default host.
 */
#include "media/ClipHost.h"

namespace kesto {
namespace {

IClipHost g_defaultHost;
IClipHost* g_host = nullptr;

}  // namespace

void SetClipHost(IClipHost* host) { g_host = host; }
IClipHost& ClipHost() { return g_host != nullptr ? *g_host : g_defaultHost; }

}  // namespace kesto
