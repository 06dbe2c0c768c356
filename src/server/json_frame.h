#pragma once

#include <QByteArray>

// Where a JSON object that arrives in pieces ends. Leading white space is
// skipped; strings and their escapes are followed, so braces inside strings
// do not count.
enum class json_frame_state { incomplete, complete, not_object };

struct json_frame
{
    json_frame_state state = json_frame_state::incomplete;
    int end = 0; // one past the closing brace, when complete
};

json_frame find_json_object_end(const QByteArray &data);
