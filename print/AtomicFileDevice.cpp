/*
 * Adapts an AtomicFile to QIODevice so Qt's writers can write into it. The first exception from a
 * write is captured instead of crossing Qt's code, and every later write then returns -1. commit()
 * raises that exception before the file is put at its name.
 */
#include "AtomicFileDevice.h"

#include <string_view>

AtomicFileDevice::AtomicFileDevice(const std::string& path) : file_(path)
{
    open(QIODevice::WriteOnly);
}

void AtomicFileDevice::commit()
{
    throwIfFailed();
    file_.commit();
}

void AtomicFileDevice::throwIfFailed() const
{
    if (error_)
        std::rethrow_exception(error_);
}

qint64 AtomicFileDevice::readData(char*, qint64)
{
    return -1;
}

qint64 AtomicFileDevice::writeData(const char* data, qint64 size)
{
    if (error_)
        return -1;
    try {
        file_.write(std::string_view(data, static_cast<std::size_t>(size)));
    } catch (...) {
        error_ = std::current_exception();
        return -1;
    }
    return size;
}
