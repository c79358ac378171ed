// lanectl mqtt-tail's lines: each kind of the console's messages, and what comes from the network
// that is not one of them (other topics, broken or huge JSON, terminal escapes) refused or
// escaped.
#include "tools/MqttTailCommand.h"

#include <gtest/gtest.h>

namespace parklane::lanectl {
namespace {

TEST(MqttTail, PrintsEachKindOfMessageAsOneLine) {
    // A topic and payload as they come off the network, and the single line that mqtt-tail must
    // print for them.
    struct Case {
        const char* topic;
        std::string payload;
        const char* line;
    };
    // A topic is parklane/SITE/LANE/KIND and the line shows it as "SITE/LANE KIND". Missing or
    // empty fields print as "-", and the confidence is rounded to one decimal, so 93.46 prints as
    // 93.5.
    const Case cases[] = {
        {"parklane/north/gate 1/plate",
         R"({"id":"6f1c","time":"2026-12-16T02:50:00.123Z","plate":"京A12345","colour":"蓝",)"
         R"("confidence":93.46})",
         "2026-12-16T02:50:00.123Z north/gate 1 plate 京A12345 colour 蓝 confidence 93.5 id 6f1c"},
        {"parklane/north/gate 1/plate", R"({"plate":"","confidence":null})",
         "- north/gate 1 plate - colour - confidence - id -"},
        {"parklane/north/gate 1/state",
         R"({"time":"t","state":"reconnecting","link":"TCP 127.0.0.1:4001","reason":"refused"})",
         "t north/gate 1 state reconnecting link TCP 127.0.0.1:4001 reason refused"},
        {"parklane/north/_console/state", R"({"time":"t","console":"gone"})",
         "t north console gone"},
        {"parklane/north/gate 1/check",
         R"({"id":"9a2e","ended":"2026-12-16T03:10:00.000Z","end":"completed","result":"failed",)"
         R"("checklist":{"name":"标准车场验收"},"totals":{"steps":12,"passed":10,"failed":1}})",
         "2026-12-16T03:10:00.000Z north/gate 1 check failed passed 10/12 failed 1 end completed "
         "checklist 标准车场验收 id 9a2e"},
        // A check message of the wrong shape prints what it lacks as "-".
        {"parklane/north/gate 1/check",
         R"({"result":7,"checklist":"x","totals":{"steps":-1,"passed":"10","failed":1.5}})",
         "- north/gate 1 check - passed -/- failed - end - checklist - id -"},
        {"parklane/north/gate 1/check", R"({"totals":[1],"checklist":{"name":"A\u001b[31m"}})",
         "- north/gate 1 check - passed -/- failed - end - checklist A\\x1B[31m id -"},
        {"parklane/north/gate 1/picture/ab12", std::string("\xFF\xD8\x00\x01", 4),
         "north/gate 1 picture ab12 4 bytes"},
        // Escapes from the network never reach the terminal as they came.
        {"parklane/n\x1b[2J/l/plate", R"({"plate":"A\u001b[31mB"})",
         "- n\\x1B[2J/l plate A\\x1B[31mB colour - confidence - id -"},
    };
    // SCOPED_TRACE names the topic of any case that fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        std::string problem;
        // false asks for the plain text line; if the message is refused, problem says why.
        const std::optional<std::string> line = MqttTailLine(c.topic, c.payload, false, problem);
        ASSERT_TRUE(line.has_value()) << problem;
        EXPECT_EQ(*line, c.line);
    }
    std::string problem;
    // true asks for a JSON line instead, with the payload under "message" and the topic next to
    // it.
    EXPECT_EQ(MqttTailLine("parklane/s/l/state", R"({"state":"open"})", true, problem),
              R"({"message":{"state":"open"},"topic":"parklane/s/l/state"})");
}

// Each pair is a topic and payload that mqtt-tail must refuse.
TEST(MqttTail, RefusesWhatIsNotAMessageOfTheConsole) {
    // In order: a topic with the wrong prefix, one with too few levels, cut-off JSON, a JSON array
    // rather than an object, a payload one byte over MqttTailMaxPayload, and a kind the console
    // does not send.
    const std::pair<const char*, std::string> cases[] = {
        {"other/s/l/plate", "{}"},
        {"parklane/s", "{}"},
        {"parklane/s/l/plate", "{\"plate\":"},
        {"parklane/s/l/plate", "[1,2]"},
        {"parklane/s/l/plate", std::string(MqttTailMaxPayload + 1, ' ')},
        {"parklane/s/l/weather", "{}"},
    };
    // A refusal gives no line, and it must always leave a reason in problem.
    for (const auto& [topic, payload] : cases) {
        SCOPED_TRACE(topic);
        std::string problem;
        EXPECT_FALSE(MqttTailLine(topic, payload, false, problem).has_value());
        EXPECT_FALSE(problem.empty());
    }
}

} // namespace
} // namespace parklane::lanectl
