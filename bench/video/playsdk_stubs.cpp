// Playback SDK entry points that return at once, linked in place of the
// SDK so that a benchmark measures only its caller.
#include "platform/playsdk/z7_play_sdk.h"

#include <atomic>

namespace {
// An atomic counter lets several threads open streams at once and still get different ports,
// counting up from 0.
std::atomic<unsigned> next_port{0};
}

extern "C" {
int Z7_MP4Play_GetFreePort(void)
{
    return int(next_port++);
}
int Z7_MP4Play_SetStreamOpenMode(int, int)
{
    return 1;
}
int Z7_MP4Play_SetPlayerBufNumber(int, int)
{
    return 1;
}
int Z7_MP4Play_SetRealPlayDelay(int, int, int)
{
    return 1;
}
int Z7_MP4Play_Play(int, Z7_WND)
{
    return 1;
}
int Z7_MP4Play_OpenStream(int, const unsigned char *, unsigned, unsigned)
{
    return 1;
}
// Kept out of line so that the caller pays for a real call per packet. The bytes are not read:
// null or empty input gives 0, anything else 1.
__attribute__((noinline)) int Z7_MP4Play_InputDataEx(int, const unsigned char *data, unsigned size)
{
    return data != nullptr && size != 0;
}
int Z7_MP4Play_CloseStream(int)
{
    return 1;
}
int Z7_MP4Play_Stop(int)
{
    return 1;
}
int Z7_MP4Play_LocalZoom(int, int, int, int, int, int)
{
    return 1;
}
int Z7_MP4Play_SetPlaySpeed(int, int)
{
    return 1;
}
int Z7_MP4Play_SetDisplayCallBack(int, Z7_DisplayCallBack)
{
    return 1;
}
// No picture is written, and the result is 0, where the other stubs with a fixed result give 1.
int Z7_MP4Play_ConvertToJpgFileEx(const char *, int, int, int, int, int, int, const char *)
{
    return 0;
}
int Z7_MP4Play_PlaySoundEX(void)
{
    return 1;
}
int Z7_MP4Play_InputAudioEX(const unsigned char *, unsigned, int)
{
    return 1;
}
int Z7_MP4Play_StopSoundEX(void)
{
    return 1;
}
}
