/*
 * Lets a reader use a file while its download is still writing it. The download reports its
 * progress to ArrivingBytes, where ArrivingFileDevice::readData waits until the byte at its
 * position is in and then reads from the file on disk. A separate check walks the boxes of an MP4
 * to tell whether playback can start early.
 */
#include "teaching/arriving_file.h"

#include <QtEndian>

void ArrivingBytes::report(qint64 written, qint64 total)
{
    {
        const std::lock_guard lock(m_mutex);
        // Progress never goes back, and an unknown total keeps the known one: after (400, 1000), a
        // report of (500, -1) leaves 500 of 1000.
        m_written = std::max(m_written, written);
        if (total >= 0)
            m_total = total;
    }
    m_changed.notify_all();
}

void ArrivingBytes::finish(bool complete)
{
    {
        const std::lock_guard lock(m_mutex);
        // Failure is final: a download that completes after abort() does not make waits succeed
        // again.
        if (complete && !m_failed) {
            m_complete = true;
            m_total = m_written;
        } else {
            m_failed = true;
        }
    }
    m_changed.notify_all();
}

void ArrivingBytes::abort()
{
    finish(false);
}

qint64 ArrivingBytes::written() const
{
    const std::lock_guard lock(m_mutex);
    return m_written;
}

qint64 ArrivingBytes::total() const
{
    const std::lock_guard lock(m_mutex);
    return m_total;
}

qint64 ArrivingBytes::wait_for(qint64 offset) const
{
    std::unique_lock lock(m_mutex);
    // The byte at `offset` is in only when written is greater: with 100 bytes written, offset 100
    // waits and offset 99 returns 1.
    m_changed.wait(lock, [&] { return m_failed || m_complete || m_written > offset; });
    if (m_failed)
        return -1;
    // An offset beyond the end of a complete file gives 0, as a negative difference would look
    // like a failure.
    return std::max<qint64>(0, m_written - offset);
}

// The length is taken once, from m_bytes because `bytes` has been moved from; m_bytes must stay
// declared before m_total. A later change of the total does not alter size().
ArrivingFileDevice::ArrivingFileDevice(const QString &path, std::shared_ptr<const ArrivingBytes> bytes,
                                       QObject *parent)
    : QIODevice(parent)
    , m_file(path)
    , m_bytes(std::move(bytes))
    , m_total(m_bytes->total())
{
}

ArrivingFileDevice::~ArrivingFileDevice() = default;

bool ArrivingFileDevice::open_for_reading()
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 ArrivingFileDevice::size() const
{
    return m_total;
}

bool ArrivingFileDevice::atEnd() const
{
    return !isOpen() || pos() >= m_total;
}

qint64 ArrivingFileDevice::readData(char *data, qint64 max_size)
{
    const qint64 offset = pos();
    if (offset >= m_total || max_size <= 0)
        return 0;
    const qint64 ready = m_bytes->wait_for(offset);
    if (ready < 0) {
        setErrorString(QStringLiteral("download ended early"));
        return -1;
    }
    if (ready == 0)
        return 0; // a complete file shorter than announced
    if (!m_file.seek(offset))
        return -1;
    // A read may return less than asked: at position 200 with 300 bytes written, a request for 400
    // gets at most 100.
    return m_file.read(data, std::min(max_size, ready));
}

qint64 ArrivingFileDevice::writeData(const char * /*data*/, qint64 /*size*/)
{
    return -1;
}

// Each box starts with a 4-byte big-endian size, which includes the header, and a 4-byte type.
// With a 32-byte ftyp and then a moov of 5000, the result is Pending until 5032 bytes are written,
// then Ready with *index_end 5032. The call moves the position of `file`.
VideoIndex video_index_state(QIODevice &file, qint64 written, qint64 *index_end)
{
    qint64 offset = 0;
    while (offset + 8 <= written) {
        if (!file.seek(offset))
            return VideoIndex::NotFirst;
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return VideoIndex::Pending;
        qint64 size = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        if (offset == 0 && type != "ftyp")
            return VideoIndex::NotFirst; // not an MP4
        if (size == 1) { // a 64-bit size follows the type
            if (head.size() < 16)
                return offset + 16 <= written ? VideoIndex::NotFirst : VideoIndex::Pending;
            // A size above the signed range turns negative here and is caught by the size < 8
            // tests below.
            size = qint64(qFromBigEndian<quint64>(head.constData() + 8));
        }
        if (type == "moov") {
            if (size < 8 || offset + size > written)
                return VideoIndex::Pending;
            if (index_end)
                *index_end = offset + size;
            return VideoIndex::Ready;
        }
        if (type == "mdat" || size < 8) // media first, a box to the end, or a broken size
            return VideoIndex::NotFirst;
        // Other boxes are skipped. If this one reaches beyond the written bytes, the loop ends and
        // the answer is Pending.
        offset += size;
    }
    return VideoIndex::Pending;
}
