/*
 * Strips a "file:" prefix; a name whose text before its first colon is only letters, digits, "+",
 * "-" or "." counts as a protocol's address and gives empty; any other name comes back unchanged.
 */
#include "engine/task/LocalPath.h"

#include <cctype>
#include <cstring>

namespace engine {

std::string LocalPathOf(const std::string& libName) {
    if (libName.rfind("file:", 0) == 0) return libName.substr(5);
    const size_t colon = libName.find(':');
    if (colon == std::string::npos || colon == 0) return libName;
    for (size_t i = 0; i < colon; ++i)
        if (!isalnum(static_cast<unsigned char>(libName[i])) && !strchr("+-.", libName[i])) return libName;
    return std::string();
}

}  // namespace engine
