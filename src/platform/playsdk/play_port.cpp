#include "play_port.h"

#include "frame_header.h"
#include "real_play_delay.h"
#include "video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace playsdk {

namespace {

// Never more undecoded data per port than this, whatever the caller asks.
constexpr size_t kMaxStreamBuffer = 64u << 20;
// Nor more decoded pictures than fit in this many bytes.
constexpr size_t kMaxPictureBytes = 64u << 20;
// Spare frame memory of a port: at most this many pieces, and no more bytes
// than its stream buffer holds and this.
constexpr size_t kMaxSpareFrames = 256;
constexpr size_t kSpareSlack = 1u << 20;
constexpr int kMinSpeed = -4;
constexpr int kMaxSpeed = 4;

int64_t now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool is_open(uint64_t gen)
{
    return gen & 1;
}

} // namespace

play_port::play_port(int index) : m_index(index) {}

play_port::~play_port()
{
    stop();
    {
        std::lock_guard<std::mutex> in(m_in_mutex);
        std::lock_guard<std::mutex> pics(m_pic_mutex);
        m_shutdown = true;
    }
    m_in_cv.notify_all();
    wake_all();
    if (m_decoder.joinable())
        m_decoder.join();
    if (m_display.joinable())
        m_display.join();
}

void play_port::set_open_mode(int mode)
{
    m_open_mode = mode;
}

bool play_port::set_buf_number(int num)
{
    if (num < 1 || num > 200)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_pic_mutex);
        m_buf_number = num;
    }
    m_room_cv.notify_all();
    return true;
}

void play_port::wake_all()
{
    m_pic_cv.notify_all();
    m_due_cv.notify_all();
    m_room_cv.notify_all();
}

void play_port::set_target(std::shared_ptr<render_target> target)
{
    if (target)
        target->on_damage([this] { request_redraw(); });
    std::shared_ptr<render_target> old;
    {
        std::lock_guard<std::mutex> lock(m_view_mutex);
        old = std::move(m_target);
        m_target = std::move(target);
    }
    // The old target goes here, outside the lock.
}

bool play_port::play(Z7_WND wnd)
{
    std::lock_guard<std::mutex> ctl(m_ctl);
    set_target(make_render_target(wnd));
    return true;
}

void play_port::start_threads()
{
    if (m_started)
        return;
    m_started = true;
    const uint64_t epoch = m_epoch;
    m_decoder = std::thread([this, epoch] {
        pthread_setname_np(pthread_self(), "sdk-decode");
        decode_loop(epoch);
    });
    m_display = std::thread([this, epoch] {
        pthread_setname_np(pthread_self(), "sdk-display");
        display_loop(epoch);
    });
}

bool play_port::open_stream(size_t buf_size)
{
    if (buf_size == 0)
        return false;
    std::lock_guard<std::mutex> ctl(m_ctl);
    close_locked();
    {
        std::lock_guard<std::mutex> last(m_last_mutex);
        av_frame_free(&m_last); // of the stream before: never shown for this one
    }
    {
        std::lock_guard<std::mutex> in(m_in_mutex);
        std::lock_guard<std::mutex> pics(m_pic_mutex);
        m_in_capacity = std::min(buf_size, kMaxStreamBuffer);
        ++m_gen;
        m_prepare = true;
    }
    start_threads();
    wake_all();
    return true;
}

namespace {

// Frame memory comes in steps of a sixteenth of the power of two above its
// size, so that frames of about one size fit each other's memory without
// growing it.
size_t rounded_size(size_t bytes)
{
    size_t step = 64;
    while (step * 16 <= bytes)
        step *= 2;
    return (bytes + step - 1) / step * step;
}

} // namespace

AVBufferRef *play_port::take_spare_locked(size_t bytes)
{
    // A spare the decoder still holds (a packet it has not finished with)
    // stays for later: only memory no one else references is written. Of
    // the others the smallest that holds the frame is taken, else the
    // largest, grown.
    size_t fit = m_spare.size(), largest = m_spare.size();
    for (size_t i = 0; i < m_spare.size(); ++i) {
        AVBufferRef *buf = m_spare[i];
        if (!av_buffer_is_writable(buf))
            continue;
        const size_t size = size_t(buf->size);
        if (size >= bytes && (fit == m_spare.size() || size < size_t(m_spare[fit]->size)))
            fit = i;
        if (largest == m_spare.size() || size > size_t(m_spare[largest]->size))
            largest = i;
    }
    const size_t pick = fit < m_spare.size() ? fit : largest;
    if (pick < m_spare.size()) {
        AVBufferRef *buf = m_spare[pick];
        m_spare[pick] = m_spare.back();
        m_spare.pop_back();
        m_spare_bytes -= size_t(buf->size);
        if (size_t(buf->size) >= bytes || av_buffer_realloc(&buf, rounded_size(bytes)) == 0)
            return buf;
        av_buffer_unref(&buf);
        return nullptr;
    }
    AVBufferRef *buf = nullptr;
    if (av_buffer_realloc(&buf, rounded_size(bytes)) < 0)
        return nullptr;
    ++m_input_buffers;
    return buf;
}

void play_port::clear_input_locked()
{
    for (in_frame &f : m_in)
        av_buffer_unref(&f.buf);
    m_in.clear();
    for (AVBufferRef *&buf : m_spare)
        av_buffer_unref(&buf);
    m_spare.clear();
    m_spare_bytes = 0;
    m_in_bytes = 0;
}

void play_port::give_back(in_frame *f, uint64_t gen)
{
    {
        std::lock_guard<std::mutex> lock(m_in_mutex);
        // Kept while the spares stay within the stream buffer's size: a
        // burst as large as the buffer takes finds the memory of the last
        // one, and frames fed one by one keep a few at most.
        const size_t size = size_t(f->buf->size);
        if (m_gen == gen && m_spare.size() < kMaxSpareFrames &&
            m_spare_bytes + size <= m_in_capacity + kSpareSlack) {
            m_spare.push_back(f->buf);
            m_spare_bytes += size;
            f->buf = nullptr;
        }
    }
    av_buffer_unref(&f->buf);
}

bool play_port::input(const uint8_t *data, size_t size)
{
    frame_header hdr;
    if (parse_frame(data, size, &hdr) != parse_status::ok) {
        ++m_refused;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_in_mutex);
        if (!is_open(m_gen) || m_in_bytes + size > m_in_capacity) {
            ++m_refused;
            return false;
        }
        // Reuse the memory of frames already decoded: no fresh pages per frame.
        AVBufferRef *buf = take_spare_locked(size + AV_INPUT_BUFFER_PADDING_SIZE);
        if (!buf) {
            ++m_refused;
            return false;
        }
        std::memcpy(buf->data, data, size);
        std::memset(buf->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        m_in.push_back(in_frame{buf, size});
        m_in_bytes += size;
    }
    ++m_frames_in;
    m_in_cv.notify_one();
    return true;
}

uint64_t play_port::close_locked()
{
    uint64_t closed = 0;
    {
        std::lock_guard<std::mutex> in(m_in_mutex);
        std::lock_guard<std::mutex> pics(m_pic_mutex);
        if (is_open(m_gen))
            ++m_gen;
        closed = m_gen;
        clear_input_locked();
        for (AVFrame *f : m_pics)
            av_frame_free(&f);
        m_pics.clear();
        m_redraw = false;
        m_answer = false;
        m_prepare = false;
    }
    m_in_cv.notify_all();
    wake_all();
    return closed;
}

void play_port::wait_idle(uint64_t closed_gen)
{
    // From inside a display callback the job in progress is the caller's own.
    if (std::this_thread::get_id() == m_display_id.load())
        return;
    std::unique_lock<std::mutex> lock(m_pic_mutex);
    m_pic_cv.wait(lock, [&] { return !(m_busy && m_busy_gen < closed_gen); });
}

void play_port::close_stream()
{
    uint64_t closed;
    {
        std::lock_guard<std::mutex> ctl(m_ctl);
        closed = close_locked();
    }
    // Without the control lock: the callback being waited for may itself
    // close or stop the port.
    wait_idle(closed);
}

void play_port::stop()
{
    uint64_t closed;
    std::shared_ptr<render_target> old;
    std::thread decoder, display;
    {
        std::lock_guard<std::mutex> ctl(m_ctl);
        closed = close_locked();
        // A port not in use keeps no thread: they end here, unless this is
        // the display thread itself, whose threads end at the next stop.
        if (m_started && std::this_thread::get_id() != m_display_id.load()) {
            {
                std::lock_guard<std::mutex> in(m_in_mutex);
                std::lock_guard<std::mutex> pics(m_pic_mutex);
                ++m_epoch;
            }
            m_in_cv.notify_all();
            wake_all();
            decoder = std::move(m_decoder);
            display = std::move(m_display);
            m_started = false;
        }
        {
            std::lock_guard<std::mutex> lock(m_view_mutex);
            old = std::move(m_target);
            m_zoom = zoom_rect();
            m_paced = false;
            m_speed = 0;
        }
        m_display_cb = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_pic_mutex);
            m_buf_number = 50;
        }
        {
            std::lock_guard<std::mutex> lock(m_last_mutex);
            av_frame_free(&m_last);
        }
    }
    wait_idle(closed);
    // Joined without the control lock: a callback still running may call
    // into the port.
    if (decoder.joinable())
        decoder.join();
    if (display.joinable())
        display.join();
    m_frames_in = m_refused = m_taken = m_decoded = m_dropped = m_skipped = m_displayed = m_drawn =
        m_drawn_shm = m_redrawn = m_answered = m_scaler_builds = m_input_buffers = 0;
    m_width = m_height = 0;
}

void play_port::set_zoom(bool enable, const zoom_rect &rect)
{
    {
        std::lock_guard<std::mutex> lock(m_view_mutex);
        m_zoom = enable ? rect : zoom_rect();
    }
    // A paused picture shows the new part too.
    request_redraw();
}

bool play_port::set_speed(int code)
{
    if (code < kMinSpeed || code > kMaxSpeed)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_view_mutex);
        m_paced = true;
        m_speed = code;
        m_speed_changed = true;
    }
    // Wakes a display thread that waits for a picture's time.
    {
        std::lock_guard<std::mutex> lock(m_pic_mutex);
    }
    m_due_cv.notify_all();
    return true;
}

void play_port::set_display_callback(Z7_DisplayCallBack cb)
{
    m_display_cb = cb;
    // A callback set from inside a callback waits for the next picture, so
    // one that re-arms itself cannot spin on a still picture.
    if (!cb || std::this_thread::get_id() == m_display_id.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_pic_mutex);
        if (!is_open(m_gen))
            return;
        m_answer = true;
    }
    m_pic_cv.notify_all();
}

void play_port::request_redraw()
{
    {
        std::lock_guard<std::mutex> lock(m_pic_mutex);
        if (!is_open(m_gen))
            return;
        m_redraw = true;
    }
    m_pic_cv.notify_all();
}

void play_port::decode_loop(uint64_t epoch)
{
    ++m_decode_threads;
    std::unique_ptr<video_decoder> decoder;
    uint64_t decoder_gen = 0;
    AVFrame *pic = av_frame_alloc();
    if (!pic) {
        --m_decode_threads;
        return;
    }
    for (;;) {
        in_frame frame;
        uint64_t gen;
        {
            std::unique_lock<std::mutex> lock(m_in_mutex);
            m_in_cv.wait(lock, [&] {
                return ended(epoch) || !m_in.empty() || (decoder && m_gen != decoder_gen);
            });
            if (ended(epoch))
                break;
            gen = m_gen;
            if (m_in.empty()) {
                // The stream ended: its decoder's memory goes now.
                lock.unlock();
                decoder.reset();
                continue;
            }
            frame = m_in.front();
            m_in.pop_front();
            m_in_bytes -= frame.size;
        }
        if (!decoder || decoder_gen != gen) {
            decoder = std::make_unique<video_decoder>(m_index);
            decoder_gen = gen;
        }
        frame_header hdr;
        video_decoder::result r = video_decoder::result::dropped;
        const uint8_t *data = frame.buf->data;
        if (parse_frame(data, frame.size, &hdr) == parse_status::ok)
            r = decoder->decode(hdr, data + kFrameHeaderSize, frame.size - kFrameHeaderSize, pic,
                                frame.buf);
        give_back(&frame, gen);
        if (r == video_decoder::result::dropped || r == video_decoder::result::error) {
            ++m_dropped;
            ++m_taken;
            continue;
        }
        if (r != video_decoder::result::picture) {
            ++m_taken;
            continue;
        }
        bool more = true;
        while (more) {
            ++m_decoded;
            m_width = pic->width;
            m_height = pic->height;
            AVFrame *out = av_frame_clone(pic);
            av_frame_unref(pic);
            if (out && !push_picture(out, gen, epoch)) {
                av_frame_free(&out);
                break;
            }
            more = decoder->receive(pic);
        }
        av_frame_unref(pic);
        ++m_taken;
    }
    av_frame_free(&pic);
    --m_decode_threads;
}

bool play_port::push_picture(AVFrame *pic, uint64_t gen, uint64_t epoch)
{
    const size_t bytes = std::max<size_t>(1, size_t(pic->width) * pic->height * 3 / 2);
    std::unique_lock<std::mutex> lock(m_pic_mutex);
    const size_t cap =
        std::max<size_t>(1, std::min<size_t>(size_t(m_buf_number), kMaxPictureBytes / bytes));
    m_decoder_waiting = true;
    m_room_cv.wait(lock, [&] { return ended(epoch) || m_gen != gen || m_pics.size() < cap; });
    m_decoder_waiting = false;
    if (ended(epoch) || m_gen != gen)
        return false;
    m_pics.push_back(pic);
    // A display thread at work comes back for it by itself.
    const bool wake = m_display_waiting;
    lock.unlock();
    if (wake)
        m_pic_cv.notify_all();
    return true;
}

bool play_port::next_job(job *j, uint64_t epoch)
{
    std::unique_lock<std::mutex> lock(m_pic_mutex);
    for (;;) {
        m_display_waiting = true;
        m_pic_cv.wait(lock, [&] {
            return ended(epoch) || !m_pics.empty() || m_redraw || m_answer || m_prepare;
        });
        m_display_waiting = false;
        if (ended(epoch))
            return false;
        *j = job();
        j->gen = m_gen;
        if (!m_pics.empty()) {
            AVFrame *pic = m_pics.front();
            m_pics.pop_front();
            // Live display that fell behind: drop pictures beyond the largest delay.
            bool paced;
            {
                std::lock_guard<std::mutex> view(m_view_mutex);
                paced = m_paced;
            }
            while (!paced && !m_pics.empty() &&
                   m_pics.size() > size_t(real_play_delay::max_frames())) {
                av_frame_free(&pic);
                ++m_skipped;
                pic = m_pics.front();
                m_pics.pop_front();
            }
            // The new picture covers a pending redraw and answers a new
            // callback; drawing it gets the target ready anyway.
            m_redraw = m_answer = m_prepare = false;
            j->pic = pic;
            j->fresh = j->draw = true;
        } else if (m_prepare && !m_redraw && !m_answer) {
            m_prepare = false;
            j->prepare = true;
        } else {
            j->draw = m_redraw;
            j->answer = m_answer;
            m_redraw = m_answer = false;
            std::lock_guard<std::mutex> last(m_last_mutex);
            j->pic = m_last ? av_frame_clone(m_last) : nullptr;
            if (!j->pic)
                continue;
        }
        m_busy = true;
        m_busy_gen = j->gen;
        const bool room = m_decoder_waiting && j->fresh;
        lock.unlock();
        if (room)
            m_room_cv.notify_all();
        return true;
    }
}

void play_port::job_done()
{
    {
        std::lock_guard<std::mutex> lock(m_pic_mutex);
        m_busy = false;
    }
    m_pic_cv.notify_all();
}

void play_port::wait_due(const AVFrame *pic, uint64_t gen)
{
    bool paced;
    int speed;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_view_mutex);
        paced = m_paced;
        speed = m_speed;
        changed = m_speed_changed;
        m_speed_changed = false;
    }
    if (!paced)
        return;
    const uint32_t pts = uint32_t(pic->pts);
    const double rate = std::ldexp(1.0, speed);
    const int64_t now = now_us();
    const int32_t delta = int32_t(pts - m_anchor_pts); // 90 kHz, wraps
    // Start over with a new stream, at a jump in time, a speed change or
    // after falling far behind.
    if (m_anchor_gen != gen || changed || delta < 0 || delta > 10 * 90000) {
        m_anchor_us = now;
        m_anchor_pts = pts;
        m_anchor_gen = gen;
        return;
    }
    const int64_t due = m_anchor_us + int64_t(double(delta) * 1e6 / 90000.0 / rate);
    if (due < now - 1000000) {
        m_anchor_us = now;
        m_anchor_pts = pts;
        return;
    }
    std::unique_lock<std::mutex> lock(m_pic_mutex);
    m_due_cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::microseconds(due)),
                        [&] {
                            if (m_shutdown || m_gen != gen)
                                return true;
                            std::lock_guard<std::mutex> view(m_view_mutex);
                            return m_speed_changed;
                        });
}

bool play_port::draw(const AVFrame *pic, picture_scaler *scaler, bool *shared_memory)
{
    std::shared_ptr<render_target> target;
    zoom_rect zoom;
    {
        std::lock_guard<std::mutex> lock(m_view_mutex);
        target = m_target;
        zoom = m_zoom;
    }
    int w = 0, h = 0;
    if (!target || !target->size(&w, &h))
        return false;
    int stride = 0;
    uint8_t *dst = target->buffer(w, h, &stride);
    const int scale_w = (w & 1) && stride >= (w + 1) * 4 ? w + 1 : w;
    if (!scaler->scale(pic, zoom, dst, stride, scale_w, h))
        return false;
    *shared_memory = target->present();
    return true;
}

void play_port::prepare_target()
{
    std::shared_ptr<render_target> target;
    {
        std::lock_guard<std::mutex> lock(m_view_mutex);
        target = m_target;
    }
    if (target)
        target->prepare();
}

void play_port::call_back(const AVFrame *pic, std::vector<uint8_t> *i420, scaler_cache *i420_scaler)
{
    const Z7_DisplayCallBack cb = m_display_cb;
    if (!cb || !picture_to_i420(pic, i420, i420_scaler))
        return;
    const int w = pic->width & ~1;
    const int h = pic->height & ~1;
    const int stamp_ms = int(int64_t(uint32_t(pic->pts)) / 90);
    cb(m_index, reinterpret_cast<const char *>(i420->data()), int(i420->size()), w, h, stamp_ms,
       Z7_PICTURE_I420, 0);
}

void play_port::display_loop(uint64_t epoch)
{
    m_display_id = std::this_thread::get_id();
    ++m_display_threads;
    // The thread's own memory: it goes with the thread.
    picture_scaler scaler;
    scaler_cache i420_scaler;
    std::vector<uint8_t> i420;
    job j;
    while (next_job(&j, epoch)) {
        if (j.prepare) {
            if (m_gen == j.gen)
                prepare_target();
            job_done();
            continue;
        }
        if (j.fresh)
            wait_due(j.pic, j.gen);
        bool drawn = false, shared_memory = false;
        if (m_gen == j.gen) {
            if (j.draw) {
                drawn = draw(j.pic, &scaler, &shared_memory);
                m_scaler_builds = scaler.builds();
            }
            if (j.fresh || j.answer)
                call_back(j.pic, &i420, &i420_scaler);
        }
        // A stream closed meanwhile (also by the callback) keeps nothing of it.
        if (m_gen == j.gen) {
            if (j.fresh) {
                ++m_displayed;
                m_drawn += drawn;
                m_drawn_shm += drawn && shared_memory;
                std::lock_guard<std::mutex> lock(m_last_mutex);
                av_frame_free(&m_last);
                m_last = j.pic;
                j.pic = nullptr;
            } else {
                m_redrawn += drawn;
                m_answered += j.answer;
            }
        }
        av_frame_free(&j.pic);
        job_done();
    }
    // A thread that ended must not pass for a later one in a stop's check.
    std::thread::id self = std::this_thread::get_id();
    m_display_id.compare_exchange_strong(self, std::thread::id());
    --m_display_threads;
}

playsdk_inspect::port_stats play_port::stats() const
{
    playsdk_inspect::port_stats s;
    s.stream_open = is_open(m_gen);
    s.frames_in = m_frames_in;
    s.frames_refused = m_refused;
    s.frames_taken = m_taken;
    s.frames_decoded = m_decoded;
    s.frames_dropped = m_dropped;
    s.frames_skipped = m_skipped;
    s.frames_displayed = m_displayed;
    s.frames_drawn = m_drawn;
    s.frames_drawn_shm = m_drawn_shm;
    s.frames_redrawn = m_redrawn;
    s.callbacks_answered = m_answered;
    s.scaler_builds = m_scaler_builds;
    s.input_buffers = m_input_buffers;
    s.display_threads = m_display_threads;
    s.decode_threads = m_decode_threads;
    s.width = m_width;
    s.height = m_height;
    return s;
}

AVFrame *play_port::last_picture() const
{
    std::lock_guard<std::mutex> lock(m_last_mutex);
    return m_last ? av_frame_clone(m_last) : nullptr;
}

} // namespace playsdk
