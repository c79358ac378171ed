// lanectl's entry point: hands the arguments to the subcommand table.
#include "tools/Subcommand.h"
#include "version/Version.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    // Standard output piped to a reader that has gone makes a write fail with EPIPE, which
    // lanectl reports (exit status 1), instead of ending it without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // A standard stream that the shell closed (">&-") is held on /dev/null opened for reading
    // only: no socket or port that lanectl opens can take its number and receive text meant for
    // the terminal, and writing to it still fails, so that lanectl can say so.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-v")) {
        std::cout << "lanectl " << parklane::VersionText() << "\n";
        return 0;
    }
    return parklane::lanectl::RunLanectl(args, std::cout, std::cerr);
}
