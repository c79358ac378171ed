// Speed of the CRC over a full 512-byte block, of the reply decoder over 512 bytes of line noise
// that hold no reply (its longest search), and of the frame parser over typical frames.
#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"
#include "protocol/FrameParser.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <benchmark/benchmark.h>

#include <random>

namespace parklane {
namespace {

// 512 bytes of noise with no reply in them: the decoder searches the whole block.
Bytes Noise() {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes noise(ReplyWorkingCopySize);
    for (std::uint8_t& b : noise) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    noise[0] = 0x00; // a leading 0x55 would end the search at once
    ControllerReply reply;
    if (DecodeControllerReply(noise, reply) != 0) {
        return noise;
    }
    return Bytes(ReplyWorkingCopySize, 0x00);
}

void BM_CalcCrc16_512Bytes(benchmark::State& state) {
    const Bytes block = Noise();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcCrc16(CrcSeed, CrcPolynomial, block, 0, 512));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_CalcCrc16_512Bytes);

void BM_DecodeControllerReply_512BytesOfNoise(benchmark::State& state) {
    const Bytes block = Noise();
    ControllerReply reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeControllerReply(block, reply));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_DecodeControllerReply_512BytesOfNoise);

void BM_DecodeControllerReply_CardReply(benchmark::State& state) {
    Bytes payload(CardReplySize - ControllerOverhead, 0x5A);
    const Bytes block = BuildControllerFrame(1, CmdCardRead, payload);
    ControllerReply reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeControllerReply(block, reply));
    }
}
BENCHMARK(BM_DecodeControllerReply_CardReply);

// The decoder with both CRCs and the length field checked, as the log and lanectl read a reply.
void BM_CheckReply_CardReply(benchmark::State& state) {
    Bytes payload(CardReplySize - ControllerOverhead, 0x5A);
    const Bytes block = BuildControllerFrame(1, CmdCardRead, payload);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckReply(block).sound());
    }
}
BENCHMARK(BM_CheckReply_CardReply);

void ParseBench(benchmark::State& state, const Bytes& frame) {
    for (auto _ : state) {
        ParsedFrame f = ParseFrame(frame);
        benchmark::DoNotOptimize(f.valid);
    }
}

// Gate open: no text to convert.
void BM_ParseFrame_GateOpen(benchmark::State& state) {
    ParseBench(state, BuildGateOpenControllerFrame(1, 5));
}
BENCHMARK(BM_ParseFrame_GateOpen);

// The 42-byte speech frame of a fresh window's first voice command.
void BM_ParseFrame_Speech(benchmark::State& state) {
    ParseBench(state, BuildSpeechControllerFrame(1, 0x62, ToGbk("[n1]粤B98X58 欢迎光临")));
}
BENCHMARK(BM_ParseFrame_Speech);

// The 73-byte three-line screen frame.
void BM_ParseFrame_ThreeLineScreen(benchmark::State& state) {
    ParseBench(state,
               BuildThreeLineControllerFrame(1, ToGbk("粤B12345"), ToGbk("无需取卡 车牌自动识别"),
                                             ToGbk("一车一杆 冲杆后果自负")));
}
BENCHMARK(BM_ParseFrame_ThreeLineScreen);

} // namespace
} // namespace parklane
