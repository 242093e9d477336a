// Maps errno values to the error kinds and texts of the port interface.
#include "device/io_error.h"

#include <cerrno>
#include <cstring>

namespace qel {

// Each enumerator maps to its exact identifier spelling, so a new IoErrorKind needs its own case
// here or its name comes out as "Other" through the fallback below.
std::string_view kind_name(IoErrorKind kind)
{
    switch (kind) {
    case IoErrorKind::NotFound:
        return "NotFound";
    case IoErrorKind::PermissionDenied:
        return "PermissionDenied";
    case IoErrorKind::BrokenPipe:
        return "BrokenPipe";
    case IoErrorKind::AlreadyExists:
        return "AlreadyExists";
    case IoErrorKind::WouldBlock:
        return "WouldBlock";
    case IoErrorKind::TimedOut:
        return "TimedOut";
    case IoErrorKind::Interrupted:
        return "Interrupted";
    case IoErrorKind::InvalidInput:
        return "InvalidInput";
    case IoErrorKind::ResourceBusy:
        return "ResourceBusy";
    case IoErrorKind::NotConnected:
        return "NotConnected";
    case IoErrorKind::ConnectionReset:
        return "ConnectionReset";
    case IoErrorKind::Unsupported:
        return "Unsupported";
    case IoErrorKind::OutOfMemory:
        return "OutOfMemory";
    case IoErrorKind::StorageFull:
        return "StorageFull";
    case IoErrorKind::UnexpectedEof:
        return "UnexpectedEof";
    case IoErrorKind::Other:
        return "Other";
    }
    // The switch covers all sixteen enumerators, so this line is reached only for a value outside
    // them, such as one produced by a cast from an integer.
    return "Other";
}

// Several errno values can share one kind, and no errno value gives UnexpectedEof here. Callers
// should pass a number captured right after the failing call, before anything else can overwrite
// errno.
IoErrorKind kind_of_errno(int error_number)
{
    switch (error_number) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return IoErrorKind::NotFound;
    case EACCES:
    case EPERM:
        return IoErrorKind::PermissionDenied;
    case EPIPE:
        return IoErrorKind::BrokenPipe;
    case EEXIST:
        return IoErrorKind::AlreadyExists;
    // WouldBlock is one of the two kinds is_timeout accepts, so a non-blocking read that finds
    // nothing counts as a time-out, not a failure. EWOULDBLOCK needs no case of its own because it
    // shares EAGAIN's number; a second label with that value would not compile.
    case EAGAIN:
        return IoErrorKind::WouldBlock;
    case ETIMEDOUT:
        return IoErrorKind::TimedOut;
    case EINTR:
        return IoErrorKind::Interrupted;
    case EINVAL:
        return IoErrorKind::InvalidInput;
    case EBUSY:
        return IoErrorKind::ResourceBusy;
    case ENOTCONN:
        return IoErrorKind::NotConnected;
    case ECONNRESET:
        return IoErrorKind::ConnectionReset;
    // ENOTTY, which a terminal control call gives on a descriptor that is not a terminal, reports
    // as Unsupported rather than Other.
    case ENOTTY:
    case ENOSYS:
    case EOPNOTSUPP:
        return IoErrorKind::Unsupported;
    case ENOMEM:
        return IoErrorKind::OutOfMemory;
    case ENOSPC:
        return IoErrorKind::StorageFull;
    // Every number not listed above becomes Other; EIO, for example, is among them. Its detail
    // survives only in the error's text.
    default:
        return IoErrorKind::Other;
    }
}

// The result is built from the returned pointer before buffer goes out of scope, so it does not
// matter whether that pointer points into buffer or elsewhere.
std::string errno_text(int error_number)
{
    char buffer[256];
    // The GNU strerror_r gives back a pointer that may or may not be buffer.
    return strerror_r(error_number, buffer, sizeof buffer);
}

// This is a fixed table and not a library call, so one number always gives the same text, whatever
// the C library or its locale says for it.
std::string linux_error_text(int error_number)
{
    // Worded after the kernel's errno list rather than the C library's
    // strerror, which says "Input/output error" where the kernel list says
    // "I/O error". Aliases (EWOULDBLOCK, EDEADLOCK, ENOTSUP) share a number
    // with the name listed here.
    switch (error_number) {
    // Each case label must be a distinct number. EWOULDBLOCK, EDEADLOCK and ENOTSUP cannot be
    // added as cases of their own, because they share numbers with EAGAIN, EDEADLK and EOPNOTSUPP.
    case EPERM:
        return "Operation not permitted";
    case ENOENT:
        return "No such file or directory";
    case ESRCH:
        return "No such process";
    case EINTR:
        return "Interrupted system call";
    case EIO:
        return "I/O error";
    case ENXIO:
        return "No such device or address";
    case E2BIG:
        return "Argument list too long";
    case ENOEXEC:
        return "Exec format error";
    case EBADF:
        return "Bad file number";
    case ECHILD:
        return "No child processes";
    // Because EWOULDBLOCK has EAGAIN's number, both values read "Try again".
    case EAGAIN:
        return "Try again";
    case ENOMEM:
        return "Out of memory";
    case EACCES:
        return "Permission denied";
    case EFAULT:
        return "Bad address";
    case ENOTBLK:
        return "Block device required";
    case EBUSY:
        return "Device or resource busy";
    case EEXIST:
        return "File exists";
    case EXDEV:
        return "Cross-device link";
    case ENODEV:
        return "No such device";
    case ENOTDIR:
        return "Not a directory";
    case EISDIR:
        return "Is a directory";
    case EINVAL:
        return "Invalid argument";
    case ENFILE:
        return "File table overflow";
    case EMFILE:
        return "Too many open files";
    case ENOTTY:
        return "Not a typewriter";
    case ETXTBSY:
        return "Text file busy";
    case EFBIG:
        return "File too large";
    case ENOSPC:
        return "No space left on device";
    case ESPIPE:
        return "Illegal seek";
    case EROFS:
        return "Read-only file system";
    case EMLINK:
        return "Too many links";
    case EPIPE:
        return "Broken pipe";
    case EDOM:
        return "Math argument out of domain of func";
    case ERANGE:
        return "Math result not representable";
    // EDEADLOCK has this same number, so it also reads "Resource deadlock would occur".
    case EDEADLK:
        return "Resource deadlock would occur";
    case ENAMETOOLONG:
        return "File name too long";
    case ENOLCK:
        return "No record locks available";
    case ENOSYS:
        return "Invalid system call number";
    case ENOTEMPTY:
        return "Directory not empty";
    case ELOOP:
        return "Too many symbolic links encountered";
    case ENOMSG:
        return "No message of desired type";
    case EIDRM:
        return "Identifier removed";
    case ECHRNG:
        return "Channel number out of range";
    case EL2NSYNC:
        return "Level 2 not synchronized";
    case EL3HLT:
        return "Level 3 halted";
    case EL3RST:
        return "Level 3 reset";
    case ELNRNG:
        return "Link number out of range";
    case EUNATCH:
        return "Protocol driver not attached";
    case ENOCSI:
        return "No CSI structure available";
    case EL2HLT:
        return "Level 2 halted";
    case EBADE:
        return "Invalid exchange";
    case EBADR:
        return "Invalid request descriptor";
    case EXFULL:
        return "Exchange full";
    case ENOANO:
        return "No anode";
    case EBADRQC:
        return "Invalid request code";
    case EBADSLT:
        return "Invalid slot";
    case EBFONT:
        return "Bad font file format";
    case ENOSTR:
        return "Device not a stream";
    case ENODATA:
        return "No data available";
    case ETIME:
        return "Timer expired";
    case ENOSR:
        return "Out of streams resources";
    case ENONET:
        return "Machine is not on the network";
    case ENOPKG:
        return "Package not installed";
    case EREMOTE:
        return "Object is remote";
    case ENOLINK:
        return "Link has been severed";
    case EADV:
        return "Advertise error";
    case ESRMNT:
        return "Srmount error";
    case ECOMM:
        return "Communication error on send";
    case EPROTO:
        return "Protocol error";
    case EMULTIHOP:
        return "Multihop attempted";
    case EDOTDOT:
        return "RFS specific error";
    case EBADMSG:
        return "Not a data message";
    case EOVERFLOW:
        return "Value too large for defined data type";
    case ENOTUNIQ:
        return "Name not unique on network";
    case EBADFD:
        return "File descriptor in bad state";
    case EREMCHG:
        return "Remote address changed";
    case ELIBACC:
        return "Can not access a needed shared library";
    case ELIBBAD:
        return "Accessing a corrupted shared library";
    case ELIBSCN:
        return ".lib section in a.out corrupted";
    case ELIBMAX:
        return "Attempting to link in too many shared libraries";
    case ELIBEXEC:
        return "Cannot exec a shared library directly";
    case EILSEQ:
        return "Illegal byte sequence";
    case ERESTART:
        return "Interrupted system call should be restarted";
    case ESTRPIPE:
        return "Streams pipe error";
    case EUSERS:
        return "Too many users";
    case ENOTSOCK:
        return "Socket operation on non-socket";
    case EDESTADDRREQ:
        return "Destination address required";
    case EMSGSIZE:
        return "Message too long";
    case EPROTOTYPE:
        return "Protocol wrong type for socket";
    case ENOPROTOOPT:
        return "Protocol not available";
    case EPROTONOSUPPORT:
        return "Protocol not supported";
    case ESOCKTNOSUPPORT:
        return "Socket type not supported";
    // ENOTSUP shares this number, so it gets the transport-endpoint wording too.
    case EOPNOTSUPP:
        return "Operation not supported on transport endpoint";
    case EPFNOSUPPORT:
        return "Protocol family not supported";
    case EAFNOSUPPORT:
        return "Address family not supported by protocol";
    case EADDRINUSE:
        return "Address already in use";
    case EADDRNOTAVAIL:
        return "Cannot assign requested address";
    case ENETDOWN:
        return "Network is down";
    case ENETUNREACH:
        return "Network is unreachable";
    case ENETRESET:
        return "Network dropped connection because of reset";
    case ECONNABORTED:
        return "Software caused connection abort";
    case ECONNRESET:
        return "Connection reset by peer";
    case ENOBUFS:
        return "No buffer space available";
    case EISCONN:
        return "Transport endpoint is already connected";
    case ENOTCONN:
        return "Transport endpoint is not connected";
    case ESHUTDOWN:
        return "Cannot send after transport endpoint shutdown";
    case ETOOMANYREFS:
        return "Too many references: cannot splice";
    case ETIMEDOUT:
        return "Connection timed out";
    case ECONNREFUSED:
        return "Connection refused";
    case EHOSTDOWN:
        return "Host is down";
    case EHOSTUNREACH:
        return "No route to host";
    case EALREADY:
        return "Operation already in progress";
    case EINPROGRESS:
        return "Operation now in progress";
    case ESTALE:
        return "Stale file handle";
    case EUCLEAN:
        return "Structure needs cleaning";
    case ENOTNAM:
        return "Not a XENIX named type file";
    case ENAVAIL:
        return "No XENIX semaphores available";
    case EISNAM:
        return "Is a named type file";
    case EREMOTEIO:
        return "Remote I/O error";
    case EDQUOT:
        return "Quota exceeded";
    case ENOMEDIUM:
        return "No medium found";
    case EMEDIUMTYPE:
        return "Wrong medium type";
    case ECANCELED:
        return "Operation Canceled";
    case ENOKEY:
        return "Required key not available";
    case EKEYEXPIRED:
        return "Key has expired";
    case EKEYREVOKED:
        return "Key has been revoked";
    case EKEYREJECTED:
        return "Key was rejected by service";
    case EOWNERDEAD:
        return "Owner died";
    case ENOTRECOVERABLE:
        return "State not recoverable";
    case ERFKILL:
        return "Operation not possible due to RF-kill";
    case EHWPOISON:
        return "Memory page has hardware error";
    }
    // Any number missing from the table falls through to here, including 0 and negatives. For
    // example, 0 gives "Unknown error 0" and -5 gives "Unknown error -5".
    return "Unknown error " + std::to_string(error_number);
}

// The kind comes from kind_of_errno and the text from errno_text, not from linux_error_text. An
// EIO error therefore becomes kind Other with the C library's wording, not the kernel list's "I/O
// error".
IoError io_error_from_errno(int error_number)
{
    return IoError{kind_of_errno(error_number), errno_text(error_number)};
}

} // namespace qel
