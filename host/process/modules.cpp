// Loading the program's modules, found relative to the running program itself.
#include "host/process/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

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

} // namespace

void* load_module(const char* name, const char* what, std::string& why)
{
    const std::string dir = program_dir();
    if (dir.empty()) {
        why = std::string("no ") + what + " module: the program's own directory is unknown";
        return nullptr;
    }
    const std::string path = module_path(dir, name);
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* e = ::dlerror();
        why = std::string("no ") + what + " module: " + shown(e != nullptr ? std::string(e) : path);
    }
    return module;
}

void* module_entry(void* module, const char* entry)
{
    return ::dlsym(module, entry);
}

} // namespace host
