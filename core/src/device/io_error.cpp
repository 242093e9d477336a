// Maps errno values to the error kinds and texts of the port interface.
#include "device/io_error.h"

#include <cerrno>
#include <cstring>

namespace qel {

std::string_view kind_name(IoErrorKind kind)
{
    switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::BrokenPipe: return "BrokenPipe";
    case IoErrorKind::AlreadyExists: return "AlreadyExists";
    case IoErrorKind::WouldBlock: return "WouldBlock";
    case IoErrorKind::TimedOut: return "TimedOut";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::ResourceBusy: return "ResourceBusy";
    case IoErrorKind::NotConnected: return "NotConnected";
    case IoErrorKind::ConnectionReset: return "ConnectionReset";
    case IoErrorKind::Unsupported: return "Unsupported";
    case IoErrorKind::OutOfMemory: return "OutOfMemory";
    case IoErrorKind::StorageFull: return "StorageFull";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::Other: return "Other";
    }
    return "Other";
}

IoErrorKind kind_of_errno(int error_number)
{
    switch (error_number) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return IoErrorKind::NotFound;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EPIPE: return IoErrorKind::BrokenPipe;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EAGAIN: return IoErrorKind::WouldBlock;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    case EINTR: return IoErrorKind::Interrupted;
    case EINVAL: return IoErrorKind::InvalidInput;
    case EBUSY: return IoErrorKind::ResourceBusy;
    case ENOTCONN: return IoErrorKind::NotConnected;
    case ECONNRESET: return IoErrorKind::ConnectionReset;
    case ENOTTY:
    case ENOSYS:
    case EOPNOTSUPP: return IoErrorKind::Unsupported;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case ENOSPC: return IoErrorKind::StorageFull;
    default: return IoErrorKind::Other;
    }
}

std::string errno_text(int error_number)
{
    char buffer[256];
    // The GNU strerror_r gives back a pointer that may or may not be buffer.
    return strerror_r(error_number, buffer, sizeof buffer);
}

IoError io_error_from_errno(int error_number)
{
    return IoError{kind_of_errno(error_number), errno_text(error_number)};
}

} // namespace qel
