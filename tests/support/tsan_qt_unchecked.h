#pragma once

// Part of the library of tsan_qt_locks.cpp. What the library itself makes on
// a thread for an object that another thread may free (the slot object of a
// connection it adds to a QThread or to an object given to deleteLater()):
// Qt frees it under its own locks, which ThreadSanitizer does not see, so
// the allocation is left out of ThreadSanitizer's view. Its contents are
// written by this uninstrumented library and never were in that view.
extern "C" {
void AnnotateIgnoreWritesBegin(const char *file, int line) __attribute__((weak));
void AnnotateIgnoreWritesEnd(const char *file, int line) __attribute__((weak));
}

namespace tsan_qt {

class unchecked_scope
{
public:
    unchecked_scope()
    {
        if (AnnotateIgnoreWritesBegin)
            AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    ~unchecked_scope()
    {
        if (AnnotateIgnoreWritesEnd)
            AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    }
    unchecked_scope(const unchecked_scope &) = delete;
    unchecked_scope &operator=(const unchecked_scope &) = delete;
};

} // namespace tsan_qt
