#pragma once

#include <QByteArrayView>

#include <optional>

// A task as a job data file holds it, for a reader that writes it out without making a task: its texts as their
// checked UTF-8 in the file's bytes (valid for as long as those are), its date as seconds from 1970 (none for a null
// date) and its raw time.
struct VLTaskRecord
{
    QByteArrayView description;
    QByteArrayView note;
    std::optional<double> dateSeconds;
    double time = 0.0;
};
