/*
 * Scans a buffer for the end of one JSON object. Nothing is kept between calls, so each call needs
 * the object's bytes from the first one on. It finds the end only and does not check that the JSON
 * is valid.
 */
#include "json_frame.h"

json_frame find_json_object_end(const QByteArray &data)
{
    json_frame r;
    int i = 0;
    const int n = data.size();
    while (i < n && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    if (i == n)
        return r;
    if (data[i] != '{') {
        r.state = json_frame_state::not_object;
        return r;
    }
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (; i < n; ++i) {
        const char c = data[i];
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                r.state = json_frame_state::complete;
                // For {"a":"}"}x the brace at index 6 is inside a string; the one at 8 closes the
                // object and end is 9.
                r.end = i + 1;
                return r;
            }
        }
    }
    return r;
}
