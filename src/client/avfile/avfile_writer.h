#pragma once

// A media file written from frames in kuvo_frame_hdr form.

#include <client/common/kuvo_frame_hdr.h>

class avfile_writer
{
public:
    enum { TYPE_MP4 = 1 };

    static avfile_writer *create(int type);
    static void destroy(avfile_writer *&writer);

    virtual bool open(const char *path) = 0;
    // `frame` is followed by its frame_len payload bytes.
    virtual bool write_frame(const kuvo_frame_hdr *frame) = 0;
    virtual bool close() = 0;
    // True once writing the open file failed (disk full, I/O error): the
    // file cannot take more frames. A refused frame leaves it false.
    virtual bool io_failed() const { return false; }
    virtual ~avfile_writer() = default;
};
