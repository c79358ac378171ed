// A shell command run to its end, for tests that run the project's programs as processes: its
// exit status and everything it wrote to standard output. Plain C++.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace parklane::test {

struct ShellRun {
    int status = -1; // the exit status; -1 when it could not start or did not exit
    std::string out;
};

inline ShellRun RunShell(const std::string& command) {
    ShellRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

} // namespace parklane::test
