/*
 * Fetches one URL with a blocking HTTP(S) GET through a CurlSession and streams the body to the
 * caller's sink. The session is configured first, and then OnBody filters and forwards each block.
 * After Perform, the outcome is chosen in a fixed order: a size or sink error, a timeout, another
 * curl error, a non-2xx status, and otherwise success.
 */
#include "net/FetchBody.h"

#include "net/CurlSession.h"
#include "net/WinHTTP.h"

namespace net {

FetchResult FetchBody(const std::string& url, std::int64_t maxBytes,
                      const std::function<bool(const char* data, std::size_t size)>& sink,
                      const std::atomic<bool>* cancel, int stallSeconds) {
    FetchResult result;
    CurlSession session;
    if (!session.Valid()) {
        result.error = "the transfer could not be set up";
        return result;
    }
    CURL* h = session.Easy();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kDefaultAgent);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(stallSeconds));
    session.Stall = StallLimits{stallSeconds, kDownloadStallMinimumBytes, kDownloadStallWindowSeconds};
    // The lambda keeps the pointer, so the atomic must outlive the call; the transfer goes on only
    // while it reads false.
    if (cancel) session.ShouldContinue = [cancel] { return !cancel->load(); };

    std::int64_t received = 0;
    std::string sinkError;
    session.OnBody = [&](const char* data, std::size_t size) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // Blocks of a non-2xx response are dropped uncounted, so an error page never reaches the
        // sink or trips maxBytes; the status check after Perform reports it.
        if (status < 200 || status >= 300) return true;  // an error page: only the status counts
        received += static_cast<std::int64_t>(size);
        // The total is checked before the block reaches the sink: with maxBytes 100, blocks of 60
        // and 50 leave only the first 60 bytes stored.
        if (received > maxBytes) {
            sinkError = "the server sent more than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        if (!sink(data, size)) {
            sinkError = "the received data could not be stored";
            return false;
        }
        return true;
    };
    const CURLcode code = session.Perform();
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    // A size or sink error takes precedence over the curl code that aborting the transfer
    // produces.
    if (!sinkError.empty()) {
        result.error = sinkError;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.error = "the server stopped sending";
    } else if (code != CURLE_OK) {
        result.error = curl_easy_strerror(code);
    } else if (status < 200 || status >= 300) {
        result.error = "the server answered with status " + std::to_string(status);
    } else {
        result.ok = true;
    }
    return result;
}

}  // namespace net
