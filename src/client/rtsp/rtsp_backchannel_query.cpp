#include "rtsp_backchannel_query.h"

#include "CRtspClient.h"
#include "rtsp_slot_table.h"

int rtsp_backchannel_payload_type(int handle)
{
    // The global lock keeps the client from being deleted while it is asked;
    // the client reads the value under its own lock.
    jthread::JLocker<jthread::JMutex> held(rtsp_library_lock());
    RtspLibrary &lib = rtsp_library();
    if (!lib.initialised || handle <= 0)
        return -1;
    const RtspClientSlot &slot = lib.slots[handle & 0xFF];
    if (!slot.client || (handle & ~0xFF) != slot.generation || slot.closing)
        return -1;
    return slot.client->BackchannelPayloadType();
}
