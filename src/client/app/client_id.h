#pragma once

#include <QString>

#include <cstdint>

// The client's identifier: empty until the boot, then 32 upper-case
// hexadecimal digits.
class client_id
{
public:
    static QString get();
    static void set(const QString &id);
    // The identifier of a random value, a time in seconds since 1970 and an
    // object address.
    static QString make(uint32_t random, uint64_t time_sec, const void *object);
};
