#pragma once

#include "DurableWrite.h"

#include <QIODevice>

#include <exception>
#include <string>

// The project's safe writer as a device Qt's writers can draw into (QPdfWriter): the bytes go to
// an AtomicFile, so only a regular file is replaced (a device, pipe or folder is refused with
// "Not a regular file"), its owner and mode are kept, and nothing is seen at the name until
// commit(). A write that fails is kept and raised by commit(), never thrown through Qt's code.
class AtomicFileDevice : public QIODevice
{
public:
    // Raises FileError when the file cannot be started.
    explicit AtomicFileDevice(const std::string& path);

    // Flushes the bytes to disk and puts them at the name; raises the first error of a write.
    void commit();
    // Raises the first error of a write, if one failed.
    void throwIfFailed() const;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    AtomicFile file_;
    std::exception_ptr error_;
};
