#pragma once

#include "Kuvo_RTSPClient.h"

class CRtspClient;

// One entry of the handle table; guarded by the library's global lock.
struct RtspClientSlot
{
    int handle; // 0 when free
    CRtspClient *client;
    char *url;
    char *user;     // null when none or empty
    char *password; // null when none or empty
    void *context;
    int transport;
    int pxh;
    int openFlags;
    RtspCallback callback;
    RtspCallbackEx callbackEx;
    RtspDataCallback callbackV2;
    int generation; // the handle without its slot bits
    int inUse;      // threads inside a call on this client (API calls and the watchdog)
    int reopenPending;
    int closing;
    int opening; // reserved by an open that resolves and connects outside the lock
};
