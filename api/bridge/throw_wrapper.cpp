// The engine library's __cxa_throw wrapper. The shared library alone is
// linked with --wrap=__cxa_throw, so every throw compiled into it (the engine
// core, the wire format, the calls) comes here first and lets the failure
// hook record the throwing thread's stack before unwinding loses it. Throws
// inside the C++ run time itself are not seen. Test programs that link the
// static API library do not get this file, so their throws stay untouched.
#include "bridge/failure_hook.h"

#include <typeinfo>

extern "C" {

[[noreturn]] void __real___cxa_throw(void* exception, std::type_info* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* exception, std::type_info* type, void (*destroy)(void*))
{
    qel::bridge::record_throw(type);
    __real___cxa_throw(exception, type, destroy);
}

} // extern "C"
