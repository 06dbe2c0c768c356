#pragma once

// Small string helpers of the library. Strings it hands over are plain heap
// blocks (malloc), released with rtsp_free.

// Copy of at most max characters (max < 0: all); null for a null or empty text.
char *rtsp_strdup(const char *text, int max);
void rtsp_free(void *p);
// First case-insensitive occurrence of word in text; null also for an empty word.
const char *rtsp_stristr(const char *text, const char *word);
char *rtsp_stristr(char *text, const char *word);
