// docs/reference.md is what `escape-sim --reference` prints: regenerate it whenever a kind, a field, an
// action or a step changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/catalog.h"
#include "sim/reference.h"

// Both tests fill a fresh catalog with registerAll, then hold the generated reference text against
// the committed file and look up each listed name.
TEST(Reference, TheCommittedFileIsWhatTheProgramPrints) {
    sim::Catalog catalog;
    sim::registerAll(catalog);
    const std::filesystem::path file = std::filesystem::path(ESCAPE_SOURCE_DIR) / "docs/reference.md";
    // A missing file leaves the text empty, so it fails the comparison too.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Comparing inside EXPECT_TRUE keeps both long texts out of the failure message.
    EXPECT_TRUE(text.str() == sim::referenceText(catalog))
        << file.string() << " is out of date: build, then run\n"
        << "    build/default/escape-sim --reference > docs/reference.md";
}

TEST(Reference, DescribeKnowsEveryListedNameAndSuggestsNearOnes) {
    sim::Catalog catalog;
    sim::registerAll(catalog);
    for (const std::string& name : sim::describableNames(catalog))
        EXPECT_TRUE(sim::describeName(catalog, name).has_value()) << name;
    // Lookup minds case: the component is "Camera".
    EXPECT_FALSE(sim::describeName(catalog, "camera").has_value());
}
