#pragma once
// The error texts of library codes, and why a name must not be opened as a media file.

#include <string>

namespace engine {

// The text of a library error code: the engine's table (errno and FFmpeg's tagged codes), FFmpeg's own
// text for other tagged codes, else "Error number %d occurred".
std::string FFErrorText(int code);
// "<name>: <text of code>", the form messages about a file use.
std::string FFErrorMessage(const std::string& name, int code);

// Why a local name must not be opened as a media file: it names a folder or something that is not a
// regular file (a pipe or a device would block the reader). Empty when the name may be opened: a regular
// file, a name that does not exist (opening reports that) or a URL.
std::string NotAFileMessage(const std::string& name);

}  // namespace engine
