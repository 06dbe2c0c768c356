#pragma once

#include "picture_scaler.h"
#include "playsdk_inspect.h"
#include "render_target.h"
#include "z7_play_sdk.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AVBufferRef;
struct AVFrame;

namespace playsdk {

// One play port: a bounded queue of undecoded frames, a decode thread, a
// bounded queue of pictures and a display thread that paces, scales and draws
// them. Control calls are serialised by one mutex; the input path takes only
// the queue's own lock, so feeding never waits for a control call to finish.
//
// The two threads start with the port's first stream; closing and opening a
// stream only moves the port to a new generation, which the threads follow.
// Stopping the port ends both threads and frees what they hold, so a port
// that is not in use costs no thread; a stop from the port's own display
// callback leaves them running (a thread cannot wait for itself) and the
// next stop ends them. So a display callback may close or stop its own port.
class play_port
{
public:
    explicit play_port(int index);
    ~play_port();
    play_port(const play_port &) = delete;
    play_port &operator=(const play_port &) = delete;

    void set_open_mode(int mode);
    bool set_buf_number(int num);
    bool play(Z7_WND wnd);
    bool open_stream(size_t buf_size);
    bool input(const uint8_t *data, size_t size);
    void close_stream();
    // Ends everything the port runs and drops its settings.
    void stop();
    void set_zoom(bool enable, const zoom_rect &rect);
    bool set_speed(int code);
    // A callback set from outside the display thread while the stream is open
    // is answered with the picture on screen should no new one come first.
    void set_display_callback(Z7_DisplayCallBack cb);
    // The window lost its content or changed size: draw the last picture
    // again, also when no new picture comes. Any thread.
    void request_redraw();

    playsdk_inspect::port_stats stats() const;
    // New reference to the last displayed picture, or null.
    AVFrame *last_picture() const;

private:
    // What the display thread does next: a new picture (shown, called back,
    // kept as the last one), or the last one again (drawn and/or given to a
    // new callback).
    struct job
    {
        AVFrame *pic = nullptr;
        uint64_t gen = 0;
        bool fresh = false;
        bool draw = false;
        bool answer = false;
        bool prepare = false; // only get the target ready for the stream
    };

    void start_threads();
    // Every waiter looks again: a stream opened or closed, a stop, the end.
    void wake_all();
    uint64_t close_locked();
    void wait_idle(uint64_t closed_gen);
    // Threads of an earlier start end once the epoch moves on.
    bool ended(uint64_t epoch) const { return m_shutdown || m_epoch != epoch; }
    void decode_loop(uint64_t epoch);
    void display_loop(uint64_t epoch);
    bool push_picture(AVFrame *pic, uint64_t gen, uint64_t epoch);
    bool next_job(job *j, uint64_t epoch);
    void job_done();
    void wait_due(const AVFrame *pic, uint64_t gen);
    bool draw(const AVFrame *pic, picture_scaler *scaler, bool *shared_memory);
    void prepare_target();
    void call_back(const AVFrame *pic, std::vector<uint8_t> *i420, scaler_cache *i420_scaler);
    void set_target(std::shared_ptr<render_target> target);

    const int m_index;
    std::mutex m_ctl; // play, open, close, stop

    // Generation of the stream: odd while open. Changed under both queue locks.
    std::atomic<uint64_t> m_gen{0};
    std::atomic<bool> m_shutdown{false};
    // Moved on, under both queue locks, when a stop ends the threads.
    std::atomic<uint64_t> m_epoch{0};
    bool m_started = false; // m_ctl

    // An undecoded frame in memory the decoder can hold a reference to, so
    // FFmpeg takes the packet as it is instead of copying it.
    struct in_frame
    {
        AVBufferRef *buf = nullptr; // size bytes of frame, then zeroed padding
        size_t size = 0;
    };
    AVBufferRef *take_spare_locked(size_t bytes);
    void give_back(in_frame *f, uint64_t gen);
    void clear_input_locked();

    // Undecoded frames.
    mutable std::mutex m_in_mutex;
    std::condition_variable m_in_cv;
    std::deque<in_frame> m_in;
    // Memory of decoded frames, for reuse once the decoder let go of it.
    std::vector<AVBufferRef *> m_spare;
    size_t m_spare_bytes = 0; // allocated sizes of m_spare
    size_t m_in_bytes = 0;
    size_t m_in_capacity = 0;

    // Decoded pictures and the display thread's other work. Each waiter has
    // its own condition, and a picture moved from one thread to the other
    // wakes the other only when it sleeps for it: the display waiting for
    // work (m_pic_cv, which a close's wait for the display thread shares),
    // for a picture's time (m_due_cv), the decoder for room (m_room_cv).
    std::mutex m_pic_mutex;
    std::condition_variable m_pic_cv;
    std::condition_variable m_due_cv;
    std::condition_variable m_room_cv;
    bool m_display_waiting = false; // m_pic_mutex
    bool m_decoder_waiting = false; // m_pic_mutex
    std::deque<AVFrame *> m_pics;
    int m_buf_number = 50;
    bool m_redraw = false;
    bool m_answer = false;  // a new callback waits for a picture
    bool m_prepare = false; // a stream opened: the target may get ready
    bool m_busy = false;    // the display thread works on a job of m_busy_gen
    uint64_t m_busy_gen = 0;

    std::thread m_decoder;
    std::thread m_display;
    std::atomic<std::thread::id> m_display_id{};

    // View settings, read by the display thread.
    mutable std::mutex m_view_mutex;
    std::shared_ptr<render_target> m_target;
    zoom_rect m_zoom;
    bool m_paced = false;
    int m_speed = 0;
    bool m_speed_changed = false;
    std::atomic<Z7_DisplayCallBack> m_display_cb{nullptr};
    std::atomic<int> m_open_mode{0};

    int64_t m_anchor_us = 0;   // display thread only
    uint32_t m_anchor_pts = 0; // display thread only
    uint64_t m_anchor_gen = 0; // display thread only: pacing starts over with a stream

    mutable std::mutex m_last_mutex;
    AVFrame *m_last = nullptr;

    std::atomic<uint64_t> m_frames_in{0};
    std::atomic<uint64_t> m_refused{0};
    std::atomic<uint64_t> m_taken{0};
    std::atomic<uint64_t> m_decoded{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_skipped{0};
    std::atomic<uint64_t> m_displayed{0};
    std::atomic<uint64_t> m_drawn{0};
    std::atomic<uint64_t> m_drawn_shm{0};
    std::atomic<uint64_t> m_redrawn{0};
    std::atomic<uint64_t> m_answered{0};
    std::atomic<uint64_t> m_scaler_builds{0};
    std::atomic<uint64_t> m_input_buffers{0};
    std::atomic<int> m_display_threads{0};
    std::atomic<int> m_decode_threads{0};
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
};

} // namespace playsdk
