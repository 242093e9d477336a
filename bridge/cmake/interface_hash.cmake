# Writes the interface hash header: a 32-bit constant derived from the content
# of the wire-format sources and the public bridge header, so that any change to
# a call, an argument list or a record gives a new value. Run at build time as
#   cmake -DROOT=<bridge folder> -DOUT=<header> -P interface_hash.cmake
# The engine and the UI both include the one generated header.
file(GLOB_RECURSE inputs RELATIVE ${ROOT} ${ROOT}/include/*.h ${ROOT}/src/wire/*.h ${ROOT}/src/wire/*.cpp)
list(SORT inputs)
set(digests "")
foreach(input IN LISTS inputs)
    file(SHA256 ${ROOT}/${input} digest)
    string(APPEND digests "${input}:${digest}\n")
endforeach()
string(SHA256 combined "${digests}")
string(SUBSTRING ${combined} 0 8 hex)
math(EXPR value "0x${hex}")
# Signed 32-bit, as interface_hash returns it.
if(value GREATER_EQUAL 2147483648)
    math(EXPR value "${value} - 4294967296")
endif()
set(content "// Generated at build time from the wire-format sources; do not edit.
#pragma once

#include <cstdint>

namespace qel::wire {

inline constexpr std::int32_t kInterfaceHash = ${value};

} // namespace qel::wire
")
# Rewritten only when the value changes, so an unchanged interface does not
# rebuild everything that includes it.
if(EXISTS ${OUT})
    file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
    file(WRITE ${OUT} "${content}")
endif()
