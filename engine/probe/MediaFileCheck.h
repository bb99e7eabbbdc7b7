#pragma once
// Whether a received file is media someone can play: audio or video with a duration, read from the file
// itself and nothing else. A downloaded file is untrusted: a playlist, a concat list or a manifest would make
// the demuxer open other files or addresses named inside it (a local path, a network address), and a still
// picture or a text file reads as a "video" without being one. The check opens the file with the file
// protocol alone, refuses every further opening, and refuses the demuxers that stand for pictures,
// playlists and text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// Why the file (its name's bytes) is not playable media, or an empty text when it is. The media libraries
// must be loaded.
std::string WhyNotPlayableMedia(const std::string& pathBytes);

// Whether the first bytes of an answer read as the start of a media container the check above would accept
// (the demuxers' own probes; no file is opened). For deciding early whether an address is a direct link to
// media.
bool LooksLikeMediaStart(const std::uint8_t* data, std::size_t size);

}  // namespace engine
