#pragma once

#include <string>

// A parsed rtsp:// (or any scheme://) address. Heap strings (rtsp_free), null
// when absent.
struct RtspUrl
{
    char *scheme = nullptr;
    char *user = nullptr;
    char *password = nullptr;
    char *host = nullptr;
    char *port = nullptr; // "554" when the address names none
    char *path = nullptr; // from the first '/' on
};

// Frees the strings and nulls the fields.
void rtsp_url_clear(RtspUrl *url);
// 0, or -1 without "://", without scheme or without host.
int parse_rtsp_url(const char *url, RtspUrl *out);

// The address as requests name it: without trailing blanks, '/' or '\', and
// without "user:password@", which must not travel in every request line.
std::string rtsp_request_url(const char *url);
