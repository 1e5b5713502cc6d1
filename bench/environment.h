// The environment a benchmark starts the program with: the caller's own without its PC98_*
// settings, and the benchmark's settings instead, so that a stray setting never skews a run.
#pragma once

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct Environment {
    std::vector<std::string> entries;
    std::vector<char*> envp; // for posix_spawn: pointers into `entries`, NULL-ended

    explicit Environment(std::vector<std::string> settings) : entries(std::move(settings))
    {
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "PC98_", 5) != 0) {
                entries.emplace_back(*e);
            }
        }
        for (std::string& e : entries) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
};

} // namespace bench
