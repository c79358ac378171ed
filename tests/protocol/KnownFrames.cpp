// The table of known frames and the byte helpers of the tests.
#include "KnownFrames.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace parklane::test {

namespace {

// Supplies a table of known frames for the protocol tests, along with the byte helpers that build
// their expected data. Each table entry pairs a description, a lambda that builds the frame with
// the real builders, a list of strings that repeats the call as a command word and its arguments,
// and the expected bytes as spaced hex. FromHex turns that hex into Bytes, Gbk converts readable
// UTF-8 text with ToGbk, and Codes turns a brace list of small numbers into Bytes for the
// builders. ExactBytes copies bytes into a heap block of exactly their length, for tests that must
// see nothing past the input.
Bytes Codes(std::initializer_list<std::uint8_t> codes) {
    return Bytes(codes);
}

} // namespace

// Builds the table on the first call and returns the same vector on every later call. C++ runs the
// initialisation of a function-local static exactly once, even when callers race. No frame is
// built until a test invokes an entry's lambda. Where an entry's text arguments differ from its
// builder call, the expected bytes follow the builder. For example, the screen-code entry passes
// address 1 but its text says 257; 257 is 256 + 1, so its low eight bits are 1.
const std::vector<KnownFrame>& KnownFrames() {
    // In the gate cases, open durations 0, -1 and 256 all expect the same bytes, the "sends 3" of
    // their descriptions, while 1 and 255 are sent unchanged. The address-16 entry writes its text
    // argument as 0x10, so the text forms mix decimal and 0x notation for the same values.
    static const std::vector<KnownFrame> frames = {
        // Gate
        {"gate close, address 1",
         [] { return BuildGateCloseControllerFrame(1); },
         {"gate-close-controller", "1"},
         "55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C8"},
        {"gate close, address 0",
         [] { return BuildGateCloseControllerFrame(0); },
         {"gate-close-controller", "0"},
         "55 D5 44 00 00 00 00 00 03 6D 84 D1 83 C8"},
        {"gate close, address 16",
         [] { return BuildGateCloseControllerFrame(16); },
         {"gate-close-controller", "16"},
         "55 D5 44 00 00 00 10 00 03 F8 01 D1 83 C8"},
        {"gate open 5, address 1",
         [] { return BuildGateOpenControllerFrame(1, 5); },
         {"gate-open-controller", "1", "5"},
         "55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8"},
        {"gate open 5, address 0",
         [] { return BuildGateOpenControllerFrame(0, 5); },
         {"gate-open-controller", "0", "5"},
         "55 D5 44 00 00 00 00 00 04 D2 F0 D0 05 2E F8"},
        {"gate open 5, address 16",
         [] { return BuildGateOpenControllerFrame(16, 5); },
         {"gate-open-controller", "0x10", "5"},
         "55 D5 44 00 00 00 10 00 04 47 75 D0 05 2E F8"},
        {"gate open 0 sends 3",
         [] { return BuildGateOpenControllerFrame(1, 0); },
         {"gate-open-controller", "1", "0"},
         "55 D5 44 00 00 00 01 00 04 0E AA D0 03 18 9D"},
        {"gate open -1 sends 3",
         [] { return BuildGateOpenControllerFrame(1, -1); },
         {"gate-open-controller", "1", "-1"},
         "55 D5 44 00 00 00 01 00 04 0E AA D0 03 18 9D"},
        {"gate open 256 sends 3",
         [] { return BuildGateOpenControllerFrame(1, 256); },
         {"gate-open-controller", "1", "256"},
         "55 D5 44 00 00 00 01 00 04 0E AA D0 03 18 9D"},
        {"gate open 1",
         [] { return BuildGateOpenControllerFrame(1, 1); },
         {"gate-open-controller", "1", "1"},
         "55 D5 44 00 00 00 01 00 04 0E AA D0 01 0A BE"},
        {"gate open 255",
         [] { return BuildGateOpenControllerFrame(1, 255); },
         {"gate-open-controller", "1", "0xFF"},
         "55 D5 44 00 00 00 01 00 04 0E AA D0 FF FB A0"},

        // Self-test
        {"self-test frame 1 (envelope)",
         [] {
             // The envelope form hands BuildControllerFrame a full nine-code payload. The next
             // entry expects the very same bytes from BuildVoiceCodeControllerFrame given only
             // three codes and count 3, so that builder must fill the remaining six positions with
             // zero.
             return BuildControllerFrame(1, CmdVoice, Codes({0x28, 0x01, 0x15, 0, 0, 0, 0, 0, 0}));
         },
         {"controller", "1", "0xA7", "28 01 15 00 00 00 00 00 00"},
         "55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A"},
        {"self-test frame 1 (code list)",
         [] {
             // The text form puts the count, 3, before the codes, while the builder call takes the
             // codes first and the count last.
             return BuildVoiceCodeControllerFrame(1, Codes({0x28, 0x01, 0x15}), 3);
         },
         {"voice-code-controller", "1", "3", "0x28", "1", "0x15"},
         "55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A"},
        {"self-test frame 2 (envelope)",
         [] {
             // The payload is written out by hand. The following three-line entry must reproduce
             // these exact bytes from three GBK strings, which ties BuildThreeLineControllerFrame
             // to this layout. Here the text form gives the command in decimal, 166, and the
             // payload in hex with uneven grouping.
             return BuildControllerFrame(
                 1, CmdScreenText,
                 FromHex("01 00 D4 C1 42 38 43 33 31 32 0D 02 00 30 CA B1 30 B7 D6 0D 03 00 30 "
                         "2E 30 30 0D"));
         },
         {"controller", "1", "166", "0100D4C1423843333132 0D 020030CAB130B7D60D 0300302E30300D"},
         "55 D5 44 00 00 00 01 00 1E D5 15 A6 01 00 D4 C1 42 38 43 33 31 32 0D 02 00 30 CA B1 30 "
         "B7 D6 0D 03 00 30 2E 30 30 0D 8C F3"},
        {"self-test frame 2 (three lines)",
         [] {
             return BuildThreeLineControllerFrame(1, Gbk("粤B8C312"), Gbk("0时0分"), Gbk("0.00"));
         },
         {"three-line-controller", "1", "粤B8C312", "0时0分", "0.00"},
         "55 D5 44 00 00 00 01 00 1E D5 15 A6 01 00 D4 C1 42 38 43 33 31 32 0D 02 00 30 CA B1 30 "
         "B7 D6 0D 03 00 30 2E 30 30 0D 8C F3"},
        {"self-test frame 3",
         [] { return BuildVoiceCodeControllerFrame(1, Codes({0x30}), 1); },
         {"voice-code-controller", "1", "1", "0x30"},
         "55 D5 44 00 00 00 01 00 0C 46 26 A7 30 00 00 00 00 00 00 00 00 9C 5E"},

        // Screens
        {"one line, simple",
         [] { return BuildOneLineDirectFrame(254, Gbk("第一行 一行屏")); },
         {"one-line-direct", "254", "第一行 一行屏"},
         "FE 20 B5 DA D2 BB D0 D0 20 D2 BB D0 D0 C6 C1 0D"},
        {"one line, standard",
         [] { return BuildOneLineControllerFrame(1, 254, Gbk("第一行 一行屏")); },
         {"one-line-controller", "1", "254", "第一行 一行屏"},
         "55 D5 44 00 00 00 01 00 13 30 CE A6 FE 20 B5 DA D2 BB D0 D0 20 D2 BB D0 D0 C6 C1 0D 8B "
         "C1"},
        {"two lines, standard",
         [] {
             return BuildTwoLineControllerFrame(1, Gbk("粤B12345"), Gbk("无需取卡 车牌自动识别"));
         },
         {"two-line-controller", "1", "粤B12345", "无需取卡 车牌自动识别"},
         "55 D5 44 00 00 00 01 00 26 1E A8 A6 01 00 D4 C1 42 31 32 33 34 35 0D 02 20 CE DE D0 E8 "
         "C8 A1 BF A8 20 B3 B5 C5 C6 D7 D4 B6 AF CA B6 B1 F0 0D 93 1B"},
        {"three lines, standard (73 bytes)",
         [] {
             return BuildThreeLineControllerFrame(1, Gbk("粤B12345"), Gbk("无需取卡 车牌自动识别"),
                                                  Gbk("一车一杆 冲杆后果自负"));
         },
         {"three-line-controller", "1", "粤B12345", "无需取卡 车牌自动识别",
          "一车一杆 冲杆后果自负"},
         "55 D5 44 00 00 00 01 00 3E D7 34 A6 01 00 D4 C1 42 31 32 33 34 35 0D 02 20 CE DE D0 E8 "
         "C8 A1 BF A8 20 B3 B5 C5 C6 D7 D4 B6 AF CA B6 B1 F0 0D 03 20 D2 BB B3 B5 D2 BB B8 CB 20 "
         "B3 E5 B8 CB BA F3 B9 FB D7 D4 B8 BA 0D 89 5C"},
        {"two lines, simple",
         [] { return BuildTwoLineDirectFrame(1, Gbk("第一行 两行屏"), 2, Gbk("第二行 两行屏")); },
         {"two-line-direct", "1", "第一行 两行屏", "2", "第二行 两行屏"},
         "01 20 B5 DA D2 BB D0 D0 20 C1 BD D0 D0 C6 C1 0D 02 20 B5 DA B6 FE D0 D0 20 C1 BD D0 D0 "
         "C6 C1 0D"},
        {"three lines, simple",
         [] {
             return BuildThreeLineDirectFrame(1, Gbk("第一行 三行屏"), 2, Gbk("第二行 三行屏"), 3,
                                              Gbk("第三行 三行屏"));
         },
         {"three-line-direct", "1", "第一行 三行屏", "2", "第二行 三行屏", "3", "第三行 三行屏"},
         "01 20 B5 DA D2 BB D0 D0 20 C8 FD D0 D0 C6 C1 0D 02 20 B5 DA B6 FE D0 D0 20 C8 FD D0 D0 "
         "C6 C1 0D 03 20 B5 DA C8 FD D0 D0 20 C8 FD D0 D0 C6 C1 0D"},
        {"four lines, simple (64 bytes)",
         [] {
             // Each of the four direct lines takes 16 bytes of the expected frame, from its line
             // number through its closing 0D, which gives the 64 bytes the description names.
             return BuildFourLineDirectFrame(1, Gbk("第一行 四行屏"), 2, Gbk("第二行 四行屏"), 3,
                                             Gbk("第三行 四行屏"), 4, Gbk("第四行 四行屏"));
         },
         {"four-line-direct", "1", "第一行 四行屏", "2", "第二行 四行屏", "3", "第三行 四行屏", "4",
          "第四行 四行屏"},
         "01 20 B5 DA D2 BB D0 D0 20 CB C4 D0 D0 C6 C1 0D 02 20 B5 DA B6 FE D0 D0 20 CB C4 D0 D0 "
         "C6 C1 0D 03 20 B5 DA C8 FD D0 D0 20 CB C4 D0 D0 C6 C1 0D 04 20 B5 DA CB C4 D0 D0 20 CB "
         "C4 D0 D0 C6 C1 0D"},
        {"space count 158, simple",
         [] { return BuildOneLineDirectFrame(254, Gbk("158")); },
         {"one-line-direct", "254", "158"},
         "FE 00 31 35 38 0D"},
        {"space count 158, standard",
         [] { return BuildOneLineControllerFrame(1, 250, Gbk("158")); },
         {"one-line-controller", "1", "250", "158"},
         "55 D5 44 00 00 00 01 00 09 EB 71 A6 FA 00 31 35 38 0D AC 6B"},
        {"empty space count, simple",
         [] { return BuildOneLineDirectFrame(254, {}); },
         {"one-line-direct", "254", ""},
         "FE 00 0D"},
        {"empty space count, standard",
         [] { return BuildOneLineControllerFrame(1, 250, {}); },
         {"one-line-controller", "1", "250", ""},
         "55 D5 44 00 00 00 01 00 06 1C 89 A6 FA 00 0D 2D CE"},
        {"screen code 255 and address 257 keep their low bits",
         [] { return BuildOneLineControllerFrame(1, 255, {}); },
         {"one-line-controller", "257", "0xFF", ""},
         "55 D5 44 00 00 00 01 00 06 1C 89 A6 FF 00 0D 90 F7"},

        // Voice
        {"speech, simple",
         [] { return BuildSpeechDirectFrame(0x62, Gbk("欢迎光临")); },
         {"speech-direct", "98", "欢迎光临"},
         "05 12 62 FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D"},
        {"fixed code list, simple",
         [] {
             // The text form repeats the count, 9, and then each code in decimal, so code 20
             // appears as 14 in the expected hex.
             return BuildVoiceCodeDirectFrame(0x62, Codes({2, 20, 3, 19, 4, 18, 5, 17, 0}), 9);
         },
         {"voice-code-direct", "98", "9", "2", "20", "3", "19", "4", "18", "5", "17", "0"},
         "05 12 62 02 14 03 13 04 12 05 11 00 0D"},
        {"plate codes, simple",
         [] {
             // PlateToVoiceCodes turns the GBK plate into a code list and a count, here 7 for the
             // seven plate characters. The plate's digits 0, 6, 7, 5, 1 reappear as the last five
             // codes, and three F2 bytes follow them.
             const VoiceCodes v = PlateToVoiceCodes(Gbk("湘E06751"));
             return BuildVoiceCode2DirectFrame(0x62, v.codes, v.count);
         },
         {"voice-code2-direct", "98", "7", "0x3A", "0x13", "0", "6", "7", "5", "1"},
         "05 12 62 3A 13 00 06 07 05 01 F2 F2 F2"},
        {"speech, standard",
         [] { return BuildSpeechControllerFrame(1, 0x62, Gbk("[n1]粤B98X58 欢迎光临")); },
         {"speech-controller", "1", "98", "[n1]粤B98X58 欢迎光临"},
         "55 D5 44 00 00 00 01 00 1F 5C 04 A7 62 FD 00 18 01 01 5B 6E 31 5D D4 C1 42 39 38 58 35 "
         "38 20 BB B6 D3 AD B9 E2 C1 D9 AF DB 3C"},
        {"fixed code list, standard",
         [] {
             // Nine codes with count 9, starting with 0x28 as in the self-test list, are sent
             // exactly as given, with no padding.
             return BuildVoiceCodeControllerFrame(1, Codes({0x28, 2, 20, 3, 19, 4, 18, 5, 17}), 9);
         },
         {"voice-code-controller", "1", "9", "0x28", "2", "20", "3", "19", "4", "18", "5", "17"},
         "55 D5 44 00 00 00 01 00 0C 46 26 A7 28 02 14 03 13 04 12 05 11 92 97"},
        {"plate codes, standard",
         [] {
             // The digits 8, 3, 1, 2 of this plate reappear as the last four of its seven codes.
             // In this controller form two F2 bytes follow them, against three in the direct plate
             // entry.
             const VoiceCodes v = PlateToVoiceCodes(Gbk("粤B8C312"));
             return BuildVoiceCode2ControllerFrame(1, 0x62, v.codes, v.count);
         },
         {"voice-code2-controller", "1", "98", "7", "0x3B", "0x10", "8", "0x11", "3", "1", "2"},
         "55 D5 44 00 00 00 01 00 0D CF 37 A7 62 3B 10 08 11 03 01 02 F2 F2 59 C8"},
        {"fee speech, simple",
         [] { return BuildSpeechDirectFrame(0x62, Gbk("粤B8A888 请交费168元")); },
         {"speech-direct", "98", "粤B8A888 请交费168元"},
         "05 12 62 FD 00 17 01 01 D4 C1 42 38 41 38 38 38 20 C7 EB BD BB B7 D1 31 36 38 D4 AA D1 "
         "0D"},
        {"fee speech, standard",
         [] { return BuildSpeechControllerFrame(1, 0x62, Gbk("[n2]请交费18.88元")); },
         {"speech-controller", "1", "98", "[n2]请交费18.88元"},
         "55 D5 44 00 00 00 01 00 1B 78 42 A7 62 FD 00 14 01 01 5B 6E 32 5D C7 EB BD BB B7 D1 31 "
         "38 2E 38 38 D4 AA A6 8C 19"},
        {"code list, count 0",
         [] { return BuildVoiceCodeDirectFrame(0x62, {}, 0); },
         {"voice-code-direct", "98", "0"},
         "05 12 62 00 00 00 00 00 00 00 00 00 0D"},
        {"code list 2, count 0",
         [] { return BuildVoiceCode2DirectFrame(0x62, {}, 0); },
         {"voice-code2-direct", "98", "0"},
         "05 12 62 F2 F2 F2 F2 F2 F2 F2 F2 F2 F2"},
        {"code list 2, count 12 sends nine",
         [] {
             // Of the twelve codes with count 12, only the first nine are sent, followed by one F2
             // byte. The count-0 entry fills the same ten positions with F2 alone.
             return BuildVoiceCode2DirectFrame(0x62, Codes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                                               12);
         },
         {"voice-code2-direct", "98", "12", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
          "12"},
         "05 12 62 01 02 03 04 05 06 07 08 09 F2"},
        {"code list, count 2 of 3 codes pads the third",
         [] {
             // Count 2 keeps only 7 and 8. Code 9 is dropped, and the rest of the nine positions
             // are sent as zero, as in the count-0 direct list.
             return BuildVoiceCodeDirectFrame(0x62, Codes({7, 8, 9}), 2);
         },
         {"voice-code-direct", "98", "2", "7", "8", "9"},
         "05 12 62 07 08 00 00 00 00 00 00 00 0D"},
        {"empty speech, simple",
         [] { return BuildSpeechDirectFrame(0x62, {}); },
         {"speech-direct", "98", ""},
         "05 12 62 FD 00 03 01 01 FE 0D"},
        {"empty speech, standard (21 bytes)",
         [] { return BuildSpeechControllerFrame(1, 0x62, {}); },
         {"speech-controller", "1", "98", ""},
         "55 D5 44 00 00 00 01 00 0A 70 43 A7 62 FD 00 03 01 01 FE EA 83"},

        // Card reader
        {"card read, address 1",
         [] { return BuildCardReadControllerFrame(1, 100); },
         {"card-read-controller", "1", "100"},
         "55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6"},
        {"card read, address 0",
         [] { return BuildCardReadControllerFrame(0, 100); },
         {"card-read-controller", "0", "100"},
         "55 D5 44 00 00 00 00 00 05 5B E1 A2 00 64 7E A6"},
        {"card read 0x1234",
         [] { return BuildCardReadControllerFrame(1, 0x1234); },
         {"card-read-controller", "1", "0x1234"},
         "55 D5 44 00 00 00 01 00 05 87 BB A2 12 34 DA 52"},
        {"card read keeps the low 16 bits",
         [] { return BuildCardReadControllerFrame(1, 0x71234); },
         {"card-read-controller", "1", "463412"},
         "55 D5 44 00 00 00 01 00 05 87 BB A2 12 34 DA 52"},
    };
    // The last two card-read entries expect identical bytes. 0x71234 is 463412 in decimal, and
    // keeping only its low 16 bits leaves 0x1234, the value of the entry before it.
    return frames;
}

// Parses spaced hex such as "D4 C1" into the bytes 0xD4, 0xC1, with letters accepted in either
// case. Only the space character is skipped, so "D4C1" gives the same result, but a tab or newline
// throws like any other non-hex character. Empty input gives no bytes.
Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    // Holds the first digit of a pair until the second arrives; -1 means no digit is pending.
    int high = -1;
    for (char c : hex) {
        if (c == ' ') {
            continue;
        }
        // The cast to unsigned char is needed because passing a negative char to the ctype
        // functions is undefined behaviour.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw std::invalid_argument("not hex: " + std::string(hex));
        }
        // A character that passed isxdigit but is not a decimal digit must be a letter from A to F
        // in either case, mapped to 10 to 15.
        const int v = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        if (high < 0) {
            high = v;
        } else {
            // Joins the pair with the first digit in the top four bits: 'D' then '4' gives 13 << 4
            // | 4 = 0xD4.
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A digit left over means an odd digit count, as in "D4 C", which throws instead of dropping
    // or padding the last digit.
    if (high >= 0) {
        throw std::invalid_argument("odd hex: " + std::string(hex));
    }
    return bytes;
}

// Lets table entries write screen and speech text as readable UTF-8 and get the GBK bytes the
// builders take.
Bytes Gbk(std::string_view utf8) {
    return ToGbk(utf8);
}

// Allocates at least one byte so that empty input still gets a buffer of its own, while size_
// keeps the true length, which is zero in that case.
ExactBytes::ExactBytes(ByteView bytes)
    : data_(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]), size_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), data_.get());
}

} // namespace parklane::test
