#pragma once
// Whether a finished media transfer holds a video. A server can answer a media request with something else
// under a success status: an empty body, an HTML error page, a playlist, a picture, garbage. Such an answer
// is a failed attempt, never a saved video: the body must not be empty, must not be HTML (by its type or its
// first bytes), and the engine's check must read the file itself (and nothing it names) as audio or video
// with a duration.

#include <QString>
#include <string>

namespace download {

// Why the file at path is no media (a text for the log), or an empty text when it is. contentType is the
// answer's Content-Type. Without the media libraries nothing passes.
QString WhyNotMedia(const QString& path, const std::string& contentType);

// Whether an answer's Content-Type may be media: audio or video, a plain byte stream, or no type at all.
// Pages, text, pictures and playlists are not.
bool MediaContentType(const std::string& contentType);

// Whether the first bytes received into path (at most the first 64 KiB) read as the start of a media file.
bool StartLooksLikeMedia(const QString& path);

}  // namespace download
