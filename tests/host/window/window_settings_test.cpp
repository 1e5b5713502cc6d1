// The window's settings: PC98_SCALE and PC98_MUTE, good and bad values.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/process/settings.h"

namespace {

// Runs host::parse_settings against an in-memory set of variables instead of the process
// environment. The test fills this map, and lookup reads it when the parser asks for a name, so
// the map must be set before each parse.
std::map<std::string, std::string> vars;

const char* lookup(const char* name)
{
    const auto it = vars.find(name);
    // An unset name gives null, while a set but empty one gives "". The pointer belongs to the
    // map's string and lasts only until vars changes.
    return it == vars.end() ? nullptr : it->second.c_str();
}

} // namespace

TEST(WindowSettings, ScaleAndMute)
{
    struct Case {
        const char* name;
        const char* value;
        bool ok;
        int scale;
        bool mute;
    };
    const Case cases[] = {
        {"PC98_SCALE", "1", true, 1, false},   {"PC98_SCALE", "8", true, 8, false},
        {"PC98_SCALE", "0", false, 0, false},  {"PC98_SCALE", "9", false, 0, false},
        {"PC98_SCALE", "2x", false, 0, false}, {"PC98_SCALE", "", true, 0, false},
        {"PC98_SCALE", "-1", false, 0, false}, {"PC98_MUTE", "1", true, 0, true},
        {"PC98_MUTE", "0", true, 0, false},    {"PC98_MUTE", "yes", false, 0, false},
    };
    for (const Case& c : cases) {
        // Assigning replaces the whole map, so the previous case's variable is gone.
        vars = {{c.name, c.value}};
        host::Settings s;
        std::string error;
        EXPECT_EQ(host::parse_settings(lookup, s, error), c.ok) << c.name << "=" << c.value;
        if (c.ok) {
            EXPECT_EQ(s.scale, c.scale) << c.name << "=" << c.value;
            EXPECT_EQ(s.mute, c.mute) << c.name << "=" << c.value;
        } else {
            // Index 5 is the first letter after "PC98_": S for SCALE, M for MUTE.
            EXPECT_EQ(error, std::string("edamaru: ") + c.name + ": bad value '" + c.value +
                                 "' (expected " +
                                 (c.name[5] == 'S' ? "a whole number from 1 to 8" : "0 or 1") +
                                 ")");
        }
    }
    vars.clear();
    host::Settings s;
    std::string error;
    ASSERT_TRUE(host::parse_settings(lookup, s, error));
    EXPECT_EQ(s.scale, 0); // unset: the largest factor that fits
    EXPECT_FALSE(s.mute);
}
