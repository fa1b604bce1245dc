#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QFile>
#include <QIODevice>

// How much of a file being downloaded is in: the download's thread reports, readers on any
// thread wait. Thread-safe.
class ArrivingBytes final
{
public:
    // The bytes written so far and the file's whole length (-1 when unknown).
    void report(qint64 written, qint64 total);
    // The download ended: with every byte in, or not (then every wait fails).
    void finish(bool complete);
    // Readers give up: every wait fails, now and later.
    void abort();

    qint64 written() const;
    qint64 total() const;

    // Blocks until the byte at `offset` is in, or there will be none: the bytes in from
    // `offset` on, 0 at the end of a complete file, -1 when the download failed or was
    // aborted.
    qint64 wait_for(qint64 offset) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    qint64 m_written = 0;
    qint64 m_total = -1;
    bool m_complete = false;
    bool m_failed = false;
};

// A read-only view of a file that is still being written, for a reader that must not meet
// its end early (a media player): its size is the whole length announced by the download,
// and a read of bytes not yet in waits for them. Reads may come from another thread than
// the device's own (the player's demuxer); the device must then be used by that one reader
// only, and `bytes` aborted before the reader is stopped so that no read is left waiting.
class ArrivingFileDevice final : public QIODevice
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArrivingFileDevice)
public:
    // `bytes` must know the whole length (total() >= 0).
    ArrivingFileDevice(const QString &path, std::shared_ptr<const ArrivingBytes> bytes, QObject *parent = nullptr);
    ~ArrivingFileDevice() override;

    // Opens the file for reading (unbuffered: a read never asks for more than it needs).
    bool open_for_reading();

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 max_size) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QFile m_file;
    std::shared_ptr<const ArrivingBytes> m_bytes;
    qint64 m_total;
};

// Where a video file's index stands in its first `written` bytes, for playing it while it
// arrives: an MP4 whose index ("moov") comes before its media ("mdat") can start once the
// index is in (Ready; *index_end, when given, is then where the index ends); any other
// file only once it is complete.
enum class VideoIndex { Pending, Ready, NotFirst };
VideoIndex video_index_state(QIODevice &file, qint64 written, qint64 *index_end = nullptr);
