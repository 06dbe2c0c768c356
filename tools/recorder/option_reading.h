// Reading the values of the stand-in's command-line options.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

// Sets out to the whole number in text when it lies in [lo, hi].
bool option_int(const QString &text, int lo, int hi, int &out);

// A row of a table of named values (faults, kinds).
template <typename T>
struct option_name
{
    const char *name;
    T value;
};

// The value named exactly name in the table, if any.
template <typename T, std::size_t N>
bool option_from_name(const option_name<T> (&table)[N], const QString &name, T &value)
{
    for (const option_name<T> &row : table) {
        if (name == QLatin1String(row.name)) {
            value = row.value;
            return true;
        }
    }
    return false;
}

// The table's names in its order, for a help text.
template <typename T, std::size_t N>
QStringList option_names(const option_name<T> (&table)[N])
{
    QStringList names;
    for (const option_name<T> &row : table)
        names << row.name;
    return names;
}
