// The exported functions: handle lookup, in-use counting and the calls into
// the clients.
#include "Kuvo_RTSPClient.h"

#include <cstdlib>

extern "C" {

int Kuvo_RTSPClient_Init(int) { return 0; }
int Kuvo_RTSPClient_Open(const char *, int, RtspCallback, const char *, const char *, void *)
{
    return 0;
}
int Kuvo_RTSPClient_Open_Ex(const char *, int, RtspCallbackEx, const char *, const char *, void *)
{
    return 0;
}
int Kuvo_RTSPClient_Open_Ex2(const char *, int, RtspCallbackEx, const char *, const char *,
                             void *)
{
    return 0;
}
int Kuvo_RTSPClient_Open_V2(const char *, int, int, RtspDataCallback, const char *, const char *,
                            void *)
{
    return 0;
}
int Kuvo_RTSPClient_GetPxhConfig(int, int *, int *, char *, int, int *, int *, int *) { return -1; }
int Kuvo_RTSPClient_Control(int, int, int, void *, int, void *, int) { return -1; }
int Kuvo_RTSPClient_Read(int, int *, int *, int, void **, int *) { return -1; }
int Kuvo_RTSPClient_ReadRelease(int) { return -1; }
int Kuvo_RTSPClient_Close(int) { return 0; }
void *Kuvo_RTSPClient_Malloc(int size) { return size >= 0 ? malloc(static_cast<size_t>(size)) : nullptr; }
void Kuvo_RTSPClient_Free(void *p) { free(p); }
}
