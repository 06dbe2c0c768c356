/*
 * Makes the writer for a file type, null for an unknown one, and deletes it.
 */
#include "avfile_writer.h"

#include "mp4_writer.h"

avfile_writer *avfile_writer::create(int type)
{
    if (type == TYPE_MP4)
        return new mp4_writer;
    return nullptr;
}

void avfile_writer::destroy(avfile_writer *&writer)
{
    delete writer;
    writer = nullptr;
}
