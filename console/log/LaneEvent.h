// What happened on the lane beside its frames: plates, the link's state, pictures that could not
// be written and the operator's actions, each with its time and its place among the log's lines.
#pragma once

#include "protocol/Wording.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace parklane {

enum class LaneEventKind : std::uint8_t { Plate, Link, Picture, Operator };

// "车牌", "链路", "图片", "操作": the kind as the event view, saved logs and captures name it.
// Machine-read: the same whatever the window's language.
const char* LaneEventKindName(LaneEventKind kind);
// The kind as the event view shows it in the language: LaneEventKindName in Chinese, "plate",
// "link", "picture", "operator" in English.
const char* LaneEventKindText(LaneEventKind kind, TextLanguage language);

struct LaneEvent {
    std::int64_t wallMs = 0;    // wall clock, milliseconds since 1970-01-01 UTC
    std::int64_t monoMs = 0;    // the log's monotonic clock (saved relative to its first line)
    std::size_t beforeLine = 0; // the number of log lines there were when it happened
    LaneEventKind kind = LaneEventKind::Operator;
    std::string link; // the link it happened on
    std::string text; // UTF-8
};

} // namespace parklane
