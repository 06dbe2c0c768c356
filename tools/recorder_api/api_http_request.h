#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.1 request as the stand-in receives it.
struct api_http_request
{
    QByteArray method;
    QByteArray path;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent, values trimmed
    QByteArray body;

    // First value of a header, by case-insensitive name; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool has_header(const QByteArray &name) const;
};

enum class http_parse_status { incomplete, complete, bad };

// Limits that bound the parser's work on any input.
constexpr int api_max_head_bytes = 16 * 1024;
constexpr int api_max_body_bytes = 1024 * 1024;
constexpr int api_max_headers = 100;

// Parses one request from the start of buffer. On complete, *out holds it
// and *consumed the bytes it took. Chunked bodies are refused (bad).
http_parse_status parse_http_request(const QByteArray &buffer, api_http_request *out,
                                     int *consumed);
