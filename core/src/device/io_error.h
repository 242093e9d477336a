// Errors of the byte streams a device worker reads and writes: an error kind
// named after the operating system's error categories, and a text. Plain
// values; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qel {

enum class IoErrorKind {
    NotFound,
    PermissionDenied,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    TimedOut,
    Interrupted,
    InvalidInput,
    ResourceBusy,
    NotConnected,
    ConnectionReset,
    Unsupported,
    OutOfMemory,
    StorageFull,
    UnexpectedEof,
    Other,
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string text;

    bool operator==(const IoError&) const = default;
};

// The kind's name as it appears in "read failed: <text> (<Kind>)".
std::string_view kind_name(IoErrorKind kind);

// The kind an errno value belongs to.
IoErrorKind kind_of_errno(int error_number);

// The platform's description of an errno value ("Permission denied").
std::string errno_text(int error_number);

// The description of an errno value as the kernel's own error list words it
// ("I/O error", "Device or resource busy"): the texts a failed port open shows
// to the user. Numbers outside the list give "Unknown error <n>".
std::string linux_error_text(int error_number);

// An error made from an errno value: its kind and its description.
IoError io_error_from_errno(int error_number);

// A read that ended without bytes because the time-out passed is no failure.
inline bool is_timeout(const IoError& error)
{
    return error.kind == IoErrorKind::TimedOut || error.kind == IoErrorKind::WouldBlock;
}

} // namespace qel
