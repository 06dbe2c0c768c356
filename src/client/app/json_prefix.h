#pragma once

#include <cstddef>

// What a text is on its way to a JSON document of the toolkit's kind (an
// object or an array at the top).
enum class json_text_state {
    complete, // one whole document, perhaps followed by white space
    prefix,   // not a document yet, but more bytes may make it one
    invalid,  // no bytes that follow can make it a document
};

// Scans the bytes once, without building anything. Nesting deeper than
// kJsonMaxDepth is invalid, as the toolkit's parser refuses it too.
json_text_state scan_json_text(const char *data, size_t size);

constexpr int kJsonMaxDepth = 1024;
