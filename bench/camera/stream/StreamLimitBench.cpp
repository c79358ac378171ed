// bench_stream_limit: what one attempt to open a hostile HTTP MJPEG stream costs. A server on
// 127.0.0.1 answers with a multipart stream whose first part never ends (a Content-Length far
// beyond any frame, none at all, or one that fits a packet) and sends bytes until the client
// goes. Reports the peak memory of the process (max RSS) and the bytes the client took, with
// the product's open timeout. Run one case per process, so that each peak is its own:
//   bench_stream_limit --benchmark_filter='HostileOpen/0'
#include "camera/stream/StreamSession.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The part headers of each case.
const char* const PartHeaders[] = {
    "Content-Length: 99999999999\r\n",
    "",
    "Content-Length: 2000000000\r\n",
};

class EndlessServer {
public:
    explicit EndlessServer(std::string partHeaders) : partHeaders_(std::move(partHeaders)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EndlessServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    int port() const { return port_; }
    std::int64_t sent() const { return sent_; }

private:
    void Serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(client);
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string start =
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame\r\n\r\n"
            "--frame\r\nContent-Type: image/jpeg\r\n" +
            partHeaders_ + "\r\n\xFF\xD8";
        const std::vector<char> junk(1 << 20, 'J');
        bool open = ::send(client, start.data(), start.size(), MSG_NOSIGNAL) > 0;
        while (open) {
            const ssize_t put = ::send(client, junk.data(), junk.size(), MSG_NOSIGNAL);
            open = put > 0;
            sent_ += open ? put : 0;
        }
        ::close(client);
    }

    std::string partHeaders_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<std::int64_t> sent_{0};
    std::thread thread_;
};

void HostileOpen(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    std::int64_t sent = 0;
    int result = 0;
    bool timedOut = false;
    for (auto _ : state) {
        EndlessServer server(PartHeaders[state.range(0)]);
        std::atomic<bool> stop{false};
        parklane::StreamInterrupt interrupt(&stop);
        {
            parklane::StreamSession session(interrupt);
            parklane::StreamAddress address;
            address.kind = parklane::StreamKind::Http;
            address.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/video";
            // The video client's open timeout.
            result = session.Open(address, std::chrono::milliseconds(5000));
            timedOut = interrupt.timedOut();
        }
        sent = server.sent();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["server_sent_MiB"] = static_cast<double>(sent) / (1 << 20);
    state.SetLabel(parklane::StreamFaultText(result, timedOut, true));
}

} // namespace

BENCHMARK(HostileOpen)
    ->ArgName("case") // 0: length beyond any frame, 1: no length, 2: length that fits a packet
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
