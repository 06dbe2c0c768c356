/*
 * Copies, frees and searches C strings, treating null arguments as empty input.
 */
#include "rtsp_string.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

char *rtsp_strdup(const char *text, int max)
{
    if (!text || !*text)
        return nullptr;
    size_t n = strlen(text);
    // Cuts by bytes, so a multibyte character can be split.
    if (max >= 0 && n > static_cast<size_t>(max))
        n = static_cast<size_t>(max);
    char *p = static_cast<char *>(malloc(n + 1));
    if (!p)
        return nullptr;
    memcpy(p, text, n);
    p[n] = 0;
    return p;
}

void rtsp_free(void *p)
{
    if (p)
        free(p);
}

const char *rtsp_stristr(const char *text, const char *word)
{
    if (!text || !word || !*word)
        return nullptr;
    size_t n = strlen(word);
    for (const char *t = text; *t; ++t) {
        // strncasecmp stops at the terminator, so a word longer than the remaining text is not
        // read past its end.
        if (strncasecmp(t, word, n) == 0)
            return t;
    }
    return nullptr;
}

char *rtsp_stristr(char *text, const char *word)
{
    // The cast to const selects the other overload; without it this function would call itself.
    return const_cast<char *>(rtsp_stristr(static_cast<const char *>(text), word));
}
