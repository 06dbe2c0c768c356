// The decoder module's side: the SDK built in, and the table its loader
// takes. Everything else in the module stays hidden, so its copies of our own
// libraries never stand in for the program's.
#include "display_loss.h"
#include "sdk_module_table.h"

static void module_display_lost(void)
{
    playsdk::display_lost();
}

extern "C" __attribute__((visibility("default"))) const z7_sdk_table *z7_sdk_module_table(void)
{
    static const z7_sdk_table table = {
        Z7_SDK_MODULE_VERSION,
        sizeof(z7_sdk_table),
        &Z7_MP4Play_GetFreePort,
        &Z7_MP4Play_SetStreamOpenMode,
        &Z7_MP4Play_SetPlayerBufNumber,
        &Z7_MP4Play_SetRealPlayDelay,
        &Z7_MP4Play_Play,
        &Z7_MP4Play_OpenStream,
        &Z7_MP4Play_InputDataEx,
        &Z7_MP4Play_CloseStream,
        &Z7_MP4Play_Stop,
        &Z7_MP4Play_LocalZoom,
        &Z7_MP4Play_SetPlaySpeed,
        &Z7_MP4Play_SetDisplayCallBack,
        &Z7_MP4Play_ConvertToJpgFileEx,
        &Z7_MP4Play_PlaySoundEX,
        &Z7_MP4Play_InputAudioEX,
        &Z7_MP4Play_StopSoundEX,
        &module_display_lost,
    };
    return &table;
}
