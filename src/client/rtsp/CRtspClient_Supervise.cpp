// What the client does while playing besides receiving: keep-alive (watchdog
// thread), the combined stream's channel set and a replay's flow control
// (client thread).
#include "CRtspClient.h"

// Returns 1 when a stopped client that may be reopened, and is no replay, has no callback or
// SendEvent() returned zero for the reopen event; otherwise 0.
int CRtspClient::CheckKeepAlive()
{
    if (m_rtp.Active() || m_openState == 0 || !m_started)
        return 0;
    if (m_playing && !m_outstanding && IsRunning()) {
        uint32_t now = m_watchdogSec;
        int timeout = m_sessionTimeout;
        // Below 6 the margin of 5 would leave nothing or a negative number, which the unsigned
        // cast would turn huge. The value becomes 60 and the next call does the timing.
        if (timeout < 6) {
            m_sessionTimeout = 60;
        } else if (m_lastKeepAlive == 0 || now < m_lastKeepAlive ||
                   now - m_lastKeepAlive > static_cast<uint32_t>(timeout - 5)) {
            // With a timeout of 60, this is reached once 56 counts have passed since the last
            // keep-alive, on the first round, or when the counter has gone backwards.
            m_lastKeepAlive = now;
            if (m_hasGetParameter)
                SendGetParameter();
            else if (m_hasSetParameter)
                SendSetParameter();
            else
                SendOptions();
            FlushSend();
        }
    }
    if (!m_reopenAllowed || m_replay || IsRunning())
        return 0;
    if (!m_dataCallback)
        return 1;
    return SendEvent(RTSP_EVENT_REOPEN, m_stopReason) ? 0 : 1;
}

// Brings m_serverCh in line with m_wantedCh and sends the differences. Removals come first, so
// their places are free for the additions of the same pass. The table changes before the requests
// go out: it holds what was asked for, not what the server confirmed.
void CRtspClient::SyncChannels()
{
    int list[kChannelPlaces];
    int n = 0;
    bool del = false, add = false;
    int delList[kChannelPlaces];
    int nDel = 0;
    {
        jthread::JLocker<jthread::JMutex> lock(m_channelLock);
        if (m_delCounter != m_delHandled) {
            for (int k = 0; k < kChannelPlaces; ++k) {
                int ch = m_serverCh[k];
                if (ch == kFreePlace)
                    continue;
                bool wanted = false;
                for (int w = 0; w < kChannelPlaces && !wanted; ++w)
                    wanted = m_wantedCh[w] == ch;
                if (!wanted) {
                    m_serverCh[k] = kFreePlace;
                    delList[nDel++] = ch;
                }
            }
            del = nDel > 0;
            m_delHandled = m_delCounter;
        }
        if (m_addCounter != m_addHandled) {
            for (int w = 0; w < kChannelPlaces; ++w) {
                int ch = m_wantedCh[w];
                if (ch == kFreePlace)
                    continue;
                int freePlace = -1;
                bool present = false;
                // The search stops at a match, so freePlace counts only when the whole table was
                // looked through. A channel wanted twice is found present the second time and is
                // sent once.
                for (int k = 0; k < kChannelPlaces && !present; ++k) {
                    present = m_serverCh[k] == ch;
                    if (m_serverCh[k] == kFreePlace && freePlace < 0)
                        freePlace = k;
                }
                if (!present && freePlace >= 0) {
                    m_serverCh[freePlace] = ch;
                    list[n++] = ch;
                }
            }
            add = n > 0;
            m_addHandled = m_addCounter;
        }
    }
    // Sent outside the channel lock: the send path takes its own.
    if (del)
        SendDelChannels(delList, nDel);
    if (add)
        SendAddChannels(list, n);
}

// Hands out a copy, so the caller can walk it without the channel lock.
std::vector<int> CRtspClient::ServerChannels()
{
    jthread::JLocker<jthread::JMutex> lock(m_channelLock);
    std::vector<int> out;
    for (int ch : m_serverCh) {
        if (ch != kFreePlace)
            out.push_back(ch);
    }
    return out;
}

void CRtspClient::ReplayFlowControl()
{
    if (!m_replay)
        return;
    bool pause = false, play = false;
    int64_t bytes = 0, limit = 0;
    if (m_queueMode) {
        // This lock is released before m_repLock is taken; the two are never nested here.
        jthread::JLocker<jthread::JMutex> q(m_queueLock);
        bytes = m_queueBytes;
        limit = m_queueLimit;
    }
    {
        std::lock_guard<std::mutex> lock(m_repLock);
        if (m_queueMode) {
            // 64 bits: a queue past 21 MB would turn 32-bit arithmetic negative.
            int64_t fill = limit > 0 ? bytes * 100 / limit : 0;
            // Two thresholds keep the stream from flapping: with a limit of 1000 bytes it pauses
            // at 800 and resumes only at 200. If the user has paused, draining the queue sends no
            // PLAY.
            if (m_rep.queuePause) {
                if (fill <= 20) {
                    play = !m_rep.userPause;
                    m_rep.queuePause = false;
                }
            } else if (fill >= 80 && !m_rep.userPause) {
                pause = true;
                m_rep.queuePause = true;
            }
        }
        // While the queue holds the stream, user changes are left unmarked and are picked up by a
        // later pass.
        if (!m_rep.queuePause && !play) {
            bool resumed = false;
            if (m_rep.pause != m_rep.pauseTaken) {
                m_rep.pauseTaken = m_rep.pause;
                if (m_rep.pause) {
                    pause = true;
                    m_rep.userPause = true;
                } else {
                    resumed = true;
                }
            }
            // Apart from a resume, any setting that differs from the last PLAY needs a new one,
            // and that also ends a user pause.
            if (resumed || (m_rep.scaleGiven && !m_rep.scaleGivenSent) ||
                m_rep.seekCounter != m_rep.seekCounterSent || m_rep.scale != m_rep.scaleSent ||
                m_rep.rateControl != m_rep.rateControlSent ||
                m_rep.intraOnly != m_rep.intraOnlySent) {
                play = true;
                m_rep.userPause = false;
            }
        }
    }
    // Sent after m_repLock is released, because both calls take it again for a replay. If both are
    // due, PAUSE goes first.
    if (pause)
        SendPause();
    if (play)
        SendPlay();
}
