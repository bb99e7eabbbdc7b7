#pragma once
// FetchBody: one blocking HTTP(S) GET on the calling thread, the body handed to a sink block by block. For
// small fetches that need no component (a program update and its checksum list): redirects followed (only to
// http and https), TLS verified, the download stall limits, a bound on the body's size. Plain C++ on libcurl.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace net {

struct FetchResult {
    bool ok = false;
    int status = 0;     // the final HTTP status, 0 when none came
    std::string error;  // why it failed, for people
};

// sink receives the body; false from it ends the fetch as failed with sinkError. maxBytes bounds the body.
// cancel, when given, ends the fetch as soon as it turns true. stallSeconds: nothing received for that long
// (connecting included) ends it.
FetchResult FetchBody(const std::string& url, std::int64_t maxBytes,
                      const std::function<bool(const char* data, std::size_t size)>& sink,
                      const std::atomic<bool>* cancel = nullptr, int stallSeconds = 30);

}  // namespace net
