// PC98_RECORD: a file name for the session's recording, or the settings error.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/process/settings.h"
#include "tests/support/run.h"

namespace {

std::map<std::string, std::string> vars;

const char* lookup(const char* name)
{
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
}

TEST(RecordSetting, AFileNameOrNothing)
{
    struct Case {
        std::map<std::string, std::string> vars;
        bool ok;
        const char* record;
    };
    const Case cases[] = {
        {{}, true, ""},
        {{{"PC98_RECORD", "tree.gif"}}, true, "tree.gif"},
        {{{"PC98_RECORD", "/tmp/a b/\xE6\x9E\x9D.gif"}}, true, "/tmp/a b/\xE6\x9E\x9D.gif"},
        {{{"PC98_RECORD", "-"}}, true, "-"}, // a file called "-", not standard output
        {{{"PC98_RECORD", ""}}, true, ""},   // empty: as if unset
    };
    for (const Case& c : cases) {
        vars = c.vars;
        host::Settings s;
        std::string error;
        const std::string what = c.vars.empty() ? "unset" : c.vars.begin()->second;
        EXPECT_EQ(host::parse_settings(lookup, s, error), c.ok) << what;
        if (c.ok) {
            EXPECT_EQ(s.record, c.record) << what;
            EXPECT_TRUE(error.empty()) << what;
        }
    }
}

// The recording may not share its file with the trace or the snapshots, by whatever names.
TEST(RecordSetting, NotTheFileOfAnotherSetting)
{
    struct Case {
        std::map<std::string, std::string> vars;
        const char* expected; // nullptr: accepted
    };
    const std::string d = testing_support::temp_dir();
    const std::string r = d + "/r.gif";
    const Case cases[] = {
        {{{"PC98_RECORD", r}, {"PC98_TRACE", r}}, "a file other than PC98_TRACE's"},
        {{{"PC98_RECORD", r},
          {"PC98_SNAPSHOT", d + "/../" + d.substr(d.rfind('/') + 1) + "/r.gif"}},
         "a file other than PC98_SNAPSHOT's"},
        {{{"PC98_RECORD", r}, {"PC98_TRACE", d + "/t.txt"}}, nullptr},
    };
    for (const Case& c : cases) {
        vars = c.vars;
        host::Settings s;
        std::string error;
        EXPECT_EQ(host::parse_settings(lookup, s, error), c.expected == nullptr) << error;
        if (c.expected != nullptr) {
            EXPECT_EQ(error,
                      "edamaru: PC98_RECORD: bad value '" + r + "' (expected " + c.expected + ")");
        }
    }
}

// A recording does not change the other settings: headless stays flat out unless
// PC98_LINE_RATE says otherwise (the recording's clock takes its own default pace).
TEST(RecordSetting, LeavesThePaceAsItWas)
{
    vars = {{"PC98_RECORD", "r.gif"}, {"PC98_DISPLAY", "headless"}};
    host::Settings s;
    std::string error;
    ASSERT_TRUE(host::parse_settings(lookup, s, error)) << error;
    EXPECT_EQ(s.line_rate, 0);
    EXPECT_FALSE(s.line_rate_set);
    EXPECT_EQ(host::shown_line_rate, 4000);
    vars = {{"PC98_RECORD", "r.gif"}, {"PC98_LINE_RATE", "max"}};
    ASSERT_TRUE(host::parse_settings(lookup, s, error)) << error;
    EXPECT_TRUE(s.line_rate_set);
    EXPECT_EQ(s.line_rate, 0);
}

} // namespace
