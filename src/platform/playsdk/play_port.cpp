#include "play_port.h"

#include "frame_header.h"
#include "real_play_delay.h"
#include "video_decoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>

namespace playsdk {

namespace {

// Never more undecoded data per port than this, whatever the caller asks.
constexpr size_t kMaxStreamBuffer = 64u << 20;
// Nor more decoded pictures than fit in this many bytes.
constexpr size_t kMaxPictureBytes = 64u << 20;
constexpr size_t kSpareFrames = 8;
constexpr int kMinSpeed = -4;
constexpr int kMaxSpeed = 4;

int64_t now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

play_port::play_port(int index) : m_index(index) {}

play_port::~play_port()
{
    stop();
}

void play_port::set_open_mode(int mode)
{
    m_open_mode = mode;
}

bool play_port::set_buf_number(int num)
{
    if (num < 1 || num > 200)
        return false;
    std::lock_guard<std::mutex> lock(m_pic_mutex);
    m_buf_number = num;
    return true;
}

bool play_port::play(Z7_WND wnd)
{
    std::lock_guard<std::mutex> ctl(m_ctl);
    std::shared_ptr<render_target> target = make_render_target(wnd);
    std::shared_ptr<render_target> old;
    {
        std::lock_guard<std::mutex> lock(m_view_mutex);
        old = std::move(m_target);
        m_target = std::move(target);
    }
    return true;
}

bool play_port::open_stream(size_t buf_size)
{
    if (buf_size == 0)
        return false;
    std::lock_guard<std::mutex> ctl(m_ctl);
    stop_threads();
    {
        std::lock_guard<std::mutex> lock(m_in_mutex);
        m_in_capacity = std::min(buf_size, kMaxStreamBuffer);
        m_in_open = true;
    }
    m_stopping = false;
    m_anchored = false;
    m_decoder = std::thread([this] { decode_loop(); });
    m_display = std::thread([this] { display_loop(); });
    return true;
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
        if (!m_in_open || m_in_bytes + size > m_in_capacity) {
            ++m_refused;
            return false;
        }
        // Reuse the memory of frames already decoded: no fresh pages per frame.
        if (!m_spare.empty()) {
            m_in.push_back(std::move(m_spare.back()));
            m_spare.pop_back();
            m_in.back().assign(data, data + size);
        } else {
            m_in.emplace_back(data, data + size);
        }
        m_in_bytes += size;
    }
    ++m_frames_in;
    m_in_cv.notify_one();
    return true;
}

void play_port::stop_threads()
{
    {
        std::lock_guard<std::mutex> lock(m_in_mutex);
        m_in_open = false;
        m_stopping = true;
    }
    m_in_cv.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_pic_mutex);
    }
    m_pic_cv.notify_all();
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread *t : {&m_decoder, &m_display}) {
        if (!t->joinable())
            continue;
        // A display callback that closes its own port must not wait for itself.
        if (t->get_id() == self)
            t->detach();
        else
            t->join();
    }
    {
        std::lock_guard<std::mutex> lock(m_in_mutex);
        m_in.clear();
        m_spare.clear();
        m_in_bytes = 0;
    }
    std::lock_guard<std::mutex> lock(m_pic_mutex);
    for (AVFrame *f : m_pics)
        av_frame_free(&f);
    m_pics.clear();
}

void play_port::close_stream()
{
    std::lock_guard<std::mutex> ctl(m_ctl);
    stop_threads();
}

void play_port::stop()
{
    std::lock_guard<std::mutex> ctl(m_ctl);
    stop_threads();
    std::shared_ptr<render_target> old;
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
    m_frames_in = m_refused = m_taken = m_decoded = m_dropped = m_skipped = m_displayed = m_drawn =
        0;
    m_width = m_height = 0;
}

void play_port::set_zoom(bool enable, const zoom_rect &rect)
{
    std::lock_guard<std::mutex> lock(m_view_mutex);
    m_zoom = enable ? rect : zoom_rect();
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
    m_pic_cv.notify_all();
    return true;
}

void play_port::set_display_callback(Z7_DisplayCallBack cb)
{
    m_display_cb = cb;
}

void play_port::decode_loop()
{
    video_decoder decoder(m_index);
    AVFrame *pic = av_frame_alloc();
    if (!pic)
        return;
    for (;;) {
        std::vector<uint8_t> frame;
        {
            std::unique_lock<std::mutex> lock(m_in_mutex);
            m_in_cv.wait(lock, [this] { return m_stopping || !m_in.empty(); });
            if (m_stopping)
                break;
            frame = std::move(m_in.front());
            m_in.pop_front();
            m_in_bytes -= frame.size();
        }
        frame_header hdr;
        video_decoder::result r = video_decoder::result::dropped;
        if (parse_frame(frame.data(), frame.size(), &hdr) == parse_status::ok)
            r = decoder.decode(hdr, frame.data() + kFrameHeaderSize,
                               frame.size() - kFrameHeaderSize, pic);
        {
            std::lock_guard<std::mutex> lock(m_in_mutex);
            if (m_spare.size() < kSpareFrames)
                m_spare.push_back(std::move(frame));
        }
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
            if (out && !push_picture(out)) {
                av_frame_free(&out);
                break;
            }
            more = decoder.receive(pic);
        }
        ++m_taken;
        if (m_stopping)
            break;
    }
    av_frame_free(&pic);
}

bool play_port::push_picture(AVFrame *pic)
{
    const size_t bytes = std::max<size_t>(1, size_t(pic->width) * pic->height * 3 / 2);
    std::unique_lock<std::mutex> lock(m_pic_mutex);
    const size_t cap =
        std::max<size_t>(1, std::min<size_t>(size_t(m_buf_number), kMaxPictureBytes / bytes));
    m_pic_cv.wait(lock, [&] { return m_stopping || m_pics.size() < cap; });
    if (m_stopping)
        return false;
    m_pics.push_back(pic);
    lock.unlock();
    m_pic_cv.notify_all();
    return true;
}

AVFrame *play_port::pop_picture()
{
    std::unique_lock<std::mutex> lock(m_pic_mutex);
    m_pic_cv.wait(lock, [this] { return m_stopping || !m_pics.empty(); });
    if (m_stopping)
        return nullptr;
    AVFrame *pic = m_pics.front();
    m_pics.pop_front();
    // Live display that fell behind: drop pictures beyond the largest delay.
    bool paced;
    {
        std::lock_guard<std::mutex> view(m_view_mutex);
        paced = m_paced;
    }
    while (!paced && !m_pics.empty() && m_pics.size() > size_t(real_play_delay::max_frames())) {
        av_frame_free(&pic);
        ++m_skipped;
        pic = m_pics.front();
        m_pics.pop_front();
    }
    lock.unlock();
    m_pic_cv.notify_all();
    return pic;
}

void play_port::wait_due(const AVFrame *pic)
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
    // Start over at a jump in time, a speed change or after falling far behind.
    if (!m_anchored || changed || delta < 0 || delta > 10 * 90000) {
        m_anchor_us = now;
        m_anchor_pts = pts;
        m_anchored = true;
        return;
    }
    const int64_t due = m_anchor_us + int64_t(double(delta) * 1e6 / 90000.0 / rate);
    if (due < now - 1000000) {
        m_anchor_us = now;
        m_anchor_pts = pts;
        return;
    }
    std::unique_lock<std::mutex> lock(m_pic_mutex);
    m_pic_cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::microseconds(due)),
                        [this] {
                            if (m_stopping)
                                return true;
                            std::lock_guard<std::mutex> view(m_view_mutex);
                            return m_speed_changed;
                        });
}

void play_port::draw(const AVFrame *pic)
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
        return;
    int stride = 0;
    uint8_t *dst = target->buffer(w, h, &stride);
    if (!m_scaler.scale(pic, zoom, dst, stride, w, h))
        return;
    target->present();
    ++m_drawn;
}

void play_port::call_back(const AVFrame *pic)
{
    const Z7_DisplayCallBack cb = m_display_cb;
    if (!cb || !picture_to_i420(pic, &m_i420))
        return;
    const int w = pic->width & ~1;
    const int h = pic->height & ~1;
    const int stamp_ms = int(int64_t(uint32_t(pic->pts)) / 90);
    cb(m_index, reinterpret_cast<const char *>(m_i420.data()), int(m_i420.size()), w, h, stamp_ms,
       Z7_PICTURE_I420, 0);
}

void play_port::display_loop()
{
    while (AVFrame *pic = pop_picture()) {
        wait_due(pic);
        if (m_stopping) {
            av_frame_free(&pic);
            break;
        }
        draw(pic);
        call_back(pic);
        ++m_displayed;
        std::lock_guard<std::mutex> lock(m_last_mutex);
        av_frame_free(&m_last);
        m_last = pic;
    }
}

playsdk_inspect::port_stats play_port::stats() const
{
    playsdk_inspect::port_stats s;
    {
        std::lock_guard<std::mutex> lock(m_in_mutex);
        s.stream_open = m_in_open;
    }
    s.frames_in = m_frames_in;
    s.frames_refused = m_refused;
    s.frames_taken = m_taken;
    s.frames_decoded = m_decoded;
    s.frames_dropped = m_dropped;
    s.frames_skipped = m_skipped;
    s.frames_displayed = m_displayed;
    s.frames_drawn = m_drawn;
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
