// Every frame builder of the lane protocol described by its fields (kind and range), so that a
// form can offer each one by name and build its frame from what the installer typed.
#pragma once

#include "protocol/Bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parklane {

enum class FieldKind {
    Byte,  // a one-byte field: decimal or 0x hex within the range; the low eight bits are sent
    Int32, // a signed 32-bit argument: decimal or 0x hex, with an optional leading '-'
    Text,  // UTF-8, sent as GBK (a character without a GBK form as '?')
    Count, // how many of the codes are played: from min up to the number of codes given
    Codes, // voice codes, one-byte numbers separated by blanks or commas; the first nine are sent
    Hex,   // bytes as hex, with or without blanks
};

struct BuilderField {
    const char* name;  // "ADDRESS", as "lanectl build --help" names the argument
    const char* label; // "控制器地址", what the form shows beside it
    FieldKind kind;
    std::int64_t min; // range of a number (Byte, Int32, Count)
    std::int64_t max;
    const char* initial; // what the field holds when the builder is chosen
};

struct BuilderDescription {
    const char* name;    // "gate-open-controller", as lanectl build names it
    const char* caption; // "开闸(控制器)"
    std::vector<BuilderField> fields;
};

// Every frame builder, in the order lanectl build lists them.
const std::vector<BuilderDescription>& BuilderDescriptions();
// The builder of that name, or null.
const BuilderDescription* FindBuilder(std::string_view name);

// A frame built from typed fields, or why it could not be.
struct BuiltFrame {
    Bytes frame;
    std::string error; // one sentence for the installer; empty when built
    bool ok() const { return error.empty(); }
};

// The longest screen or voice frame a device takes: longer texts are refused, never cut.
inline constexpr std::size_t DeviceFrameLimit = 512;

// Builds the named builder's frame from one value per field, in the field order. A value out of
// its range, a malformed number or hex, a count larger than the codes given, or a screen or voice
// frame longer than DeviceFrameLimit gives an error naming the field; nothing is cut or wrapped.
BuiltFrame BuildFromFields(std::string_view name, const std::vector<std::string>& values);

// The values a builder's fields start with.
std::vector<std::string> InitialValues(const BuilderDescription& builder);

} // namespace parklane
