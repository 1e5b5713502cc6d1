// Loading the program's modules, found relative to the running program itself, and checked
// against the build's record of them before the dynamic loader sees any byte of them.
#include "host/process/modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "host/text/shown.h"

#ifndef EDAMARU_MODULE_DIR
#define EDAMARU_MODULE_DIR "../lib/edamaru/"
#endif

namespace host {

namespace {

// The directory of the running program, from the kernel (not from anything the caller says,
// nor the current directory); empty when the kernel does not say.
std::string program_dir()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0 || buf[0] != '/') {
        return {};
    }
    const std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// Beside the program when it is there (the build tree), else the installed place
// (EDAMARU_MODULE_DIR, relative to the program's directory, set by the build).
std::string module_path(const std::string& dir_of_program, const char* name)
{
    const std::string dir = dir_of_program + "/";
    const std::string beside = dir + name;
    if (::access(beside.c_str(), F_OK) == 0) {
        return beside;
    }
    return dir + EDAMARU_MODULE_DIR + name;
}

// Closes a descriptor when it goes.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The whole of the regular file `fd`, if its size is `size`; false with the reason otherwise.
bool read_exactly(int fd, std::uint64_t size, std::vector<std::uint8_t>& bytes, std::string& why)
{
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "shorter than it was";
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    std::uint8_t more;
    if (::read(fd, &more, 1) != 0) {
        why = "longer than it was";
        return false;
    }
    return true;
}

// A sealed copy of `bytes` in memory, which nothing can change from here on; -1 where the
// system makes none that can be run (no memfd, or memfds made not executable).
int sealed_copy(const char* name, const std::vector<std::uint8_t>& bytes)
{
    // MFD_EXEC: executable even where the system's default for memfds is not; kernels before
    // it know no such flag and refuse it, and then every memfd may be run.
    constexpr unsigned exec_flag = 0x0010u;
    int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING | exec_flag);
    if (fd < 0 && errno == EINVAL) {
        fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    }
    if (fd < 0) {
        return -1;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void* dlopen_fd(int fd)
{
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

LoadedModule open_module_file(const std::string& path, const Module& m, const ModuleStamp& expected,
                              const ModuleSums& sums, std::string& why)
{
    const std::string no = std::string("no ") + m.what + " module: ";
    const std::string foreign = no + shown(path) + ": not the module this program was built with (";
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        why = no + shown(path) + ": cannot open shared object file: " + std::strerror(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        why = no + shown(path) + ": not a regular file";
        return {};
    }
    // The record of this size, read whole; the digest of what was read.
    const ModuleSum* sum = nullptr;
    bool named = false;
    for (std::size_t i = 0; i < sums.count; ++i) {
        if (std::strcmp(sums.sums[i].file, m.file) == 0) {
            named = true;
            if (sums.sums[i].size == static_cast<std::uint64_t>(st.st_size)) {
                sum = &sums.sums[i];
            }
        }
    }
    if (!named) {
        why = no + shown(path) + ": the build recorded no such module";
        return {};
    }
    if (sum == nullptr) {
        why = foreign + "damaged, or of another build)";
        return {};
    }
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!read_exactly(file.fd, sum->size, bytes, reason)) {
        why = no + shown(path) + ": " + reason;
        return {};
    }
    Sha256Stream digest;
    digest.add(bytes.data(), bytes.size());
    if (digest.finish() != sum->sha256) {
        why = foreign + "damaged, or of another build)";
        return {};
    }
    // Exactly those bytes loaded: a copy nothing can change, or the very file checked. The
    // descriptor stays open as long as the module is loaded: the dynamic loader knows a module
    // by the name it was opened by, and another module opened by the same number would be
    // taken for this one.
    // The copy is named by the file's own path (its end, where it is long), as the maps show.
    std::string name = path;
    char real[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    if (const ssize_t n = ::readlink(self.c_str(), real, sizeof real); n > 0 && n < PATH_MAX) {
        name.assign(real, static_cast<std::size_t>(n));
    }
    constexpr std::size_t name_max = 249;
    if (name.size() > name_max) {
        name.erase(0, name.size() - name_max);
    }
    Fd loaded{sealed_copy(name.c_str(), bytes)};
    void* handle = loaded.fd >= 0 ? dlopen_fd(loaded.fd) : nullptr;
    if (handle == nullptr) {
        std::swap(loaded.fd, file.fd);
        handle = dlopen_fd(loaded.fd);
    }
    if (handle == nullptr) {
        const char* e = ::dlerror();
        why = no + shown(path) + ": " + shown(e != nullptr ? e : "cannot be loaded");
        return {};
    }
    auto* entry = reinterpret_cast<ModuleEntry*>(::dlsym(handle, m.entry));
    const ModuleStamp* table = entry != nullptr ? entry() : nullptr;
    if (entry == nullptr || table == nullptr || !(*table == expected)) {
        why = entry == nullptr ? no + shown(path) + " has no " + m.entry
                               : foreign + "its table is of another shape)";
        ::dlclose(handle);
        return {};
    }
    LoadedModule module{handle, loaded.fd, table};
    loaded.fd = -1;
    return module;
}

LoadedModule open_module(const Module& m, const ModuleStamp& expected, std::string& why)
{
    const std::string dir = program_dir();
    if (dir.empty()) {
        why = std::string("no ") + m.what + " module: the program's own directory is unknown";
        return {};
    }
    static const ModuleSums none = {nullptr, 0};
    return open_module_file(module_path(dir, m.file), m, expected,
                            &module_sums != nullptr ? module_sums : none, why);
}

void close_module(const LoadedModule& m)
{
    if (m.handle != nullptr) {
        ::dlclose(m.handle);
    }
    if (m.fd >= 0) {
        ::close(m.fd);
    }
}

} // namespace host
