// The decoding failure of the bridge byte codec. Thrown by the reader on
// any thread that decodes; the engine's failure guard turns it into the
// call's panic reply, so its text is written for whoever reads that reply.
#pragma once

#include <stdexcept>
#include <string>

namespace qel::wire {

class WireError : public std::runtime_error {
public:
    explicit WireError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace qel::wire
