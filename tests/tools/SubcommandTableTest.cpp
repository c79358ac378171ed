// lanectl's tables against what it does: every option in a subcommand's table is read by the
// subcommand, every other one is refused, and the manual page built with lanectl lists every
// command, form and option.
#include "tools/Subcommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using parklane::OptionInfo;
using namespace parklane::lanectl;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome Lanectl(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunLanectl(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(SubcommandTable, EveryOptionInATableIsReadAndNoOtherIs) {
    for (const Subcommand& sub : Subcommands()) {
        if (sub.options.empty()) {
            continue;
        }
        for (const OptionInfo& option : sub.options) {
            // An empty value is wrong for every option that takes one, so that nothing is run:
            // what matters is that the option was known.
            std::vector<std::string> args = {sub.name, std::string("--") + option.name};
            if (option.value != nullptr) {
                args.emplace_back();
            }
            const Outcome run = Lanectl(args);
            SCOPED_TRACE(std::string(sub.name) + " --" + option.name + ": " + run.err);
            EXPECT_NE(run.status, 0);
            EXPECT_EQ(run.err.find("unknown option"), std::string::npos);
            EXPECT_EQ(run.err.find("option table"), std::string::npos);
        }
        const Outcome other = Lanectl({sub.name, "--no-such-option", "1"});
        EXPECT_EQ(other.status, ExitUsage) << sub.name;
        EXPECT_NE(other.err.find(std::string(sub.name) + ": unknown option '--no-such-option'"),
                  std::string::npos)
            << other.err;
    }
}

TEST(SubcommandTable, EachCommandsHelpListsItsOptions) {
    for (const Subcommand& sub : Subcommands()) {
        const Outcome run = Lanectl({"help", sub.name});
        EXPECT_EQ(run.status, 0);
        for (const OptionInfo& option : sub.options) {
            EXPECT_NE(run.out.find("\n" + parklane::OptionSynopsis(option) + ": "),
                      std::string::npos)
                << sub.name << " --" << option.name << "\n"
                << run.out;
        }
    }
}

TEST(SubcommandTable, TheManualPageListsEveryCommandFormAndOption) {
    std::ifstream file(LANECTL_MAN_PAGE);
    ASSERT_TRUE(file) << LANECTL_MAN_PAGE;
    std::stringstream read;
    read << file.rdbuf();
    const std::string page = read.str();
    // The page is what lanectl prints from its tables, in the frame of its hand-written parts.
    const Outcome sections = Lanectl({"--help-man"});
    ASSERT_EQ(sections.status, 0) << sections.err;
    EXPECT_NE(page.find(sections.out.substr(0, sections.out.size() - 1)), std::string::npos);
    EXPECT_EQ(page.find('@'), std::string::npos);
    EXPECT_EQ(page.find(".SH COMMANDS\n"), page.rfind(".SH COMMANDS\n"));

    for (const Subcommand& sub : Subcommands()) {
        for (const std::string& form : sub.synopsis) {
            EXPECT_NE(page.find("\\fBlanectl " + parklane::RoffText(form) + "\\fR"),
                      std::string::npos)
                << form;
        }
        for (const OptionInfo& option : sub.options) {
            EXPECT_NE(
                page.find("\\fB" + parklane::RoffText(std::string("--") + option.name) + "\\fR"),
                std::string::npos)
                << sub.name << " --" << option.name;
        }
    }
    for (const OptionInfo& option : LanectlOptionTable()) {
        const bool listed = page.find("\\fB" + parklane::RoffText(std::string("--") + option.name) +
                                      "\\fR") != std::string::npos;
        EXPECT_EQ(listed, !option.hidden) << option.name;
    }
}

} // namespace
