/*
 * Checks `parseJson` from two sides: on valid text it must give the same document as the library's
 * parser, and on bad text it must throw `BadInput` with a message that starts with the file name
 * and the place. Both tests are tables, so a new case is one more row.
 */
#include "sim/json_file.h"

#include <gtest/gtest.h>

#include <string>

namespace sim {
namespace {

// The guarded builder makes the document the library's own parser makes, whatever its shape.
TEST(ParseJson, BuildsWhatTheLibraryBuilds) {
    const char* documents[] = {
        R"({"a": [1, -2, 3.5, true, null, "x\"y"], "b": {"c": [], "d": {}, "e": [[{"f": [{}]}]]}})",
        R"([{"k": 1}, {"k": 2}, [], {}])",
        R"(18446744073709551615)",
        R"("alone")",
        R"({"n": {"n": {"n": {"n": [0, {"m": 1e-7}]}}}})",
    };
    for (const char* text : documents) EXPECT_EQ(parseJson(text, "doc.json"), Json::parse(text)) << text;
    // Comments are accepted as well, so the expected document is parsed from text without them.
    EXPECT_EQ(parseJson("// a note\n{\"a\": /* inline */ 1}", "doc.json"), Json::parse(R"({"a": 1})"));
}

TEST(ParseJson, NamesTheFault) {
    struct Case {
        std::string text, message;
    } cases[] = {
        {R"({"list": [{"a": 1}, {"b": 2, "b": 3}]})", "doc.json: list[1].b: the key \"b\" appears twice in one object"},
        {R"({"a": {"a": 1}, "a": 2})", "doc.json: a: the key \"a\" appears twice in one object"},
        {std::string(200, '[') + std::string(200, ']'), "doc.json: nested deeper than 128 levels"},
        {"{\"a\": 1,\n  }", "doc.json:2:3: "},
    };
    // The expected text is only a prefix. In the last row the fault is the brace after two spaces
    // on the second line, hence 2:3; the library's own wording after that is left open.
    for (const Case& c : cases) {
        try {
            parseJson(c.text, "doc.json");
            ADD_FAILURE() << c.text << ": no error";
        } catch (const BadInput& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << e.what();
        }
    }
}

}  // namespace
}  // namespace sim
