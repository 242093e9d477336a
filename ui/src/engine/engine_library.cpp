// Locating, opening and binding the engine library. Main thread only: dlerror
// reports the calling thread's last error, and the slots are not shared.
#include "engine/engine_library.h"

#include "engine/engine_error.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace qel::ui {

namespace {

std::string withTrailingSlash(std::string directory)
{
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

// The folder of the running program, from the link the kernel keeps to its
// file (links on the way resolved); empty when it cannot be read.
std::string programFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().string();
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

std::optional<std::string> engineLibraryDirectory(const char* variable,
                                                  std::string_view programFolder)
{
    // An empty variable counts as unset, as for the other directory variables
    // of the desktop: "" would otherwise mean the current folder.
    if (variable != nullptr && *variable != '\0') return withTrailingSlash(variable);
    if (programFolder.empty()) return std::nullopt;
    return withTrailingSlash(std::string(programFolder)) + std::string(kEngineFolderBesideProgram);
}

std::optional<std::string> engineLibraryDirectory()
{
    return engineLibraryDirectory(std::getenv(kEngineDirVariable), programFolder());
}

std::unique_ptr<EngineLibrary> EngineLibrary::open(const std::optional<std::string>& directory)
{
    const std::string file(kEngineLibraryFile);
    std::string description;
    void* handle = nullptr;
    if (directory && fileExists(*directory + file)) {
        description = *directory + file;
        handle = ::dlopen(description.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        description = file + " through the dynamic loader";
        if (directory) description += ", since " + *directory + file + " does not exist";
        handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
