// Locating, opening and binding the engine library. Main thread only: dlerror
// reports the calling thread's last error, and the slots are not shared.
#include "engine/engine_library.h"

#include "engine/engine_error.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qel::ui {

namespace {

std::string withTrailingSlash(std::string directory)
{
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

std::string workingDirectory()
{
    std::vector<char> buffer(256);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // A working directory that has been removed has no name: the build
        // folder then stays relative, and the loader reports what it finds.
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool fileExists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string loaderError()
{
    const char* error = ::dlerror();
    return error != nullptr ? error : "the dynamic loader gave no reason";
}

} // namespace

std::string engineLibraryDirectory(const char* variable, std::string_view working_directory)
{
    // An empty variable counts as unset, as for the other directory variables
    // of the desktop: "" would otherwise mean the root folder.
    if (variable != nullptr && *variable != '\0') return withTrailingSlash(variable);
    if (working_directory.empty()) return std::string(kEngineBuildFolder);
    return withTrailingSlash(std::string(working_directory)) + std::string(kEngineBuildFolder);
}

std::string engineLibraryDirectory()
{
    return engineLibraryDirectory(std::getenv(kEngineDirVariable), workingDirectory());
}

std::unique_ptr<EngineLibrary> EngineLibrary::open(const std::string& directory)
{
    const std::string candidate = directory + std::string(kEngineLibraryFile);
    std::string description;
    void* handle = nullptr;
    if (fileExists(candidate)) {
        description = candidate;
        handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        description = std::string(kEngineLibraryFile) + " through the dynamic loader, since " +
                      candidate + " does not exist";
        handle = ::dlopen(std::string(kEngineLibraryFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) throw EngineError::libraryNotLoaded(description, loaderError());
    return std::unique_ptr<EngineLibrary>(new EngineLibrary(handle, std::move(description)));
}

void* EngineLibrary::lookUp(const char* symbol) const
{
    ::dlerror(); // a stale error must not be mistaken for this look-up's
    void* address = ::dlsym(m_handle, symbol);
    if (address == nullptr) throw EngineError::missingEntryPoint(symbol, m_description);
    return address;
}

} // namespace qel::ui
