/*
 * Ties a capture device, a G.711 coder and a pool task together. start sets up the device and the
 * coder and then starts the task; each run reads samples and passes them to encode_blocks, which
 * hands coded blocks to m_callback on the thread that runs the task. release undoes a start,
 * finished or not. The task uses the members without a lock, so stop ends the task before it
 * releases them; only the law, m_type, is atomic and may change during a run.
 */
#include "audio_recorder.h"

#include <client/common/process_end.h>
#include <platform/sound/g711.h>
#include <platform/sound/pcm_capture.h>

#include <QtGlobal>

#include <algorithm>

audio_recorder::audio_recorder(capture_factory factory) : m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [] { return sound::pcm_capture::create(); };
    m_task = task_pool::instance()->add_task(&audio_recorder::on_task, this, "backup");
    if (!m_task)
        assert_fail("m_task != NULL");
    for (const sound::pcm_capture::device_info &d : sound::pcm_capture::list_devices())
        qDebug("guid divice %s %s.", qUtf8Printable(d.description), qUtf8Printable(d.name));
}

audio_recorder::~audio_recorder()
{
    // The task gets this object as its user pointer, so it is stopped and removed before the
    // members go away.
    stop();
    task_pool::instance()->remove_task(m_task);
    m_callback = nullptr;
}

void audio_recorder::release()
{
    if (m_capture)
        m_capture->close();
    m_capture.reset();
    if (m_encoder)
        g711_destroy(m_encoder);
    m_encoder = nullptr;
    m_block_size = 0;
    m_buffer_size = 0;
    m_pending.clear();
}

bool audio_recorder::start(int type, block_callback callback, failure_callback on_failure)
{
    // Refused before anything is touched, so the running capture keeps its device and callbacks.
    if (m_started) {
        qCritical("All ready started.");
        return false;
    }
    m_capture = m_factory();
    if (!m_capture || !m_capture->open()) {
        qCritical("snd_pcm_open failed.");
        release();
        return false;
    }
    m_block_size = kBlockSamples * 2;
    // One block is 320 samples of 2 bytes, 640 bytes, and lasts 40 ms at 8000 Hz; the ring of 16
    // blocks is 10240 bytes, or 640 ms.
    m_buffer_size = kRingBlocks * m_block_size;
    if (!m_capture->set_format(kRate, kBlockSamples, kRingBlocks)) {
        qCritical("snd_pcm_hw_params failed.");
        release();
        return false;
    }
    int law;
    if (type == 1) {
        law = 0;
    } else if (type == 2) {
        law = 1;
    } else {
        qCritical("Audio type %d not support.", type);
        release();
        return false;
    }
    m_encoder = g711_init(nullptr, law);
    if (!m_encoder) {
        qCritical("g711_init failed.");
        release();
        return false;
    }
    if (!m_capture->start()) {
        qCritical("snd_pcm_start failed.");
        release();
        return false;
    }
    m_type = type;
    m_callback = std::move(callback);
    m_on_failure = std::move(on_failure);
    m_pending.clear();
    m_pending.reserve(kBlockSamples);
    // Room for the whole ring, 5120 samples, so one run can catch up after a delay.
    m_read_buffer.resize(size_t(kRingBlocks) * kBlockSamples);
    m_read_failed_logged = false;
    m_failed_reads = 0;
    // Started last, because a run may begin at once and needs the coder, callbacks and buffers in
    // place.
    task_pool::instance()->start_task(m_task, kIntervalMs, 0);
    m_started = true;
    return true;
}

void audio_recorder::set_type(int type)
{
    if (type == 1 || type == 2)
        m_type = type;
}

void audio_recorder::stop()
{
    if (!m_started)
        return;
    task_pool::instance()->stop_task(m_task);
    release();
    m_started = false;
}

task_ret audio_recorder::on_task(void *user, unsigned &next_interval)
{
    auto *self = static_cast<audio_recorder *>(user);
    next_interval = kIntervalMs;
    if (!self->m_capture)
        return TASK_CONTINUE;
    const long n = self->m_capture->read(self->m_read_buffer.data(), self->m_read_buffer.size());
    if (n < 0) {
        // Once per start: a device that is gone fails every 40 ms.
        if (!self->m_read_failed_logged)
            qCritical("snd_pcm_readi failed.");
        self->m_read_failed_logged = true;
        // A run of failures, not one the device recovers from, is a device
        // that is gone.
        if (++self->m_failed_reads == kFailedReadsGone && self->m_on_failure)
            self->m_on_failure();
        return TASK_CONTINUE;
    }
    // A read of 0 samples also ends a run of failures. Since the check above tests for equality,
    // on_failure is called at the third failure in a row and not at the ones that follow it.
    self->m_failed_reads = 0;
    self->encode_blocks(self->m_read_buffer.data(), int(n));
    return TASK_CONTINUE;
}

void audio_recorder::encode_blocks(const int16_t *samples, int count)
{
    if (!samples || count <= 0 || !m_encoder)
        return;
    // G.711 makes one byte of each sample, so a block fills this exactly. The next block
    // overwrites it, so a callback must copy what it wants to keep.
    unsigned char coded[kBlockSamples];
    // Each block in the law asked for last; the state holds only the law.
    auto encode = [this, &coded](const int16_t *block) {
        g711_init(m_encoder, m_type.load() == 1 ? 0 : 1);
        g711_encode(m_encoder, coded, block, kBlockSamples);
    };
    int used = 0;
    if (!m_pending.empty()) {
        // With 100 samples pending and 700 new ones, fill is 220 and completes a block; of the 480
        // left, 320 make a second block and 160 are kept.
        const int fill = std::min(count, kBlockSamples - int(m_pending.size()));
        m_pending.insert(m_pending.end(), samples, samples + fill);
        used = fill;
        if (int(m_pending.size()) < kBlockSamples)
            return;
        encode(m_pending.data());
        m_pending.clear();
        if (m_callback)
            m_callback(reinterpret_cast<const char *>(coded), kBlockSamples);
    }
    for (; count - used >= kBlockSamples; used += kBlockSamples) {
        encode(samples + used);
        if (m_callback)
            m_callback(reinterpret_cast<const char *>(coded), kBlockSamples);
    }
    // m_pending is empty here, and at most 319 samples are left to keep.
    m_pending.insert(m_pending.end(), samples + used, samples + count);
}
