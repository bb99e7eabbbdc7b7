#pragma once
// Which output names are local files: those are written under a hidden temporary name and moved into place
// at the end (core/FilePlacement); a protocol's address is written directly.

#include <string>

namespace engine {

// The local file a library name ("file:..." or a plain path) writes to, or empty for a protocol's address
// ("pipe:1", "http://...").
std::string LocalPathOf(const std::string& libName);

}  // namespace engine
