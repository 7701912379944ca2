#include "front_ends/LinkSettings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

// Line and column (both from 1) of a byte offset, for parse errors a person can find.
std::string lineAndColumn(std::string_view text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool isOutsideAddress(std::string_view text) {
    size_t rest = 0;
    for (std::string_view scheme : {"https://", "http://", "market://"})
        if (text.starts_with(scheme)) rest = scheme.size();
    if (rest == 0 || text.size() == rest) return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

std::filesystem::path linkSettingsPath() {
    if (const char* env = std::getenv("ESCAPE_LINKS_CONFIG"); env && *env) return env;
    // This file sits in <source>/front_ends/; the build compiles it by its absolute path.
    std::filesystem::path beside =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "config" / "links.json";
    std::error_code ec;
    if (beside.is_absolute() && std::filesystem::exists(beside, ec)) return beside;
    return std::filesystem::path("config") / "links.json";
}

LinkSettingsLoad parseLinkSettings(std::string_view text, std::string_view fileName) {
    LinkSettingsLoad out;
    const std::string where(fileName);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error& e) {
        out.errors.push_back(where + ": " + lineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0) +
                             ": not valid JSON (" + e.what() + ")");
        return out;
    }
    if (!doc.is_object()) {
        out.errors.push_back(where + ": expected a JSON object of outside addresses");
        return out;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        bool known = false;
        out.settings.each([&](std::string_view name, std::optional<std::string>& slot) {
            if (name != key) return;
            known = true;
            if (!it->is_string()) {
                out.errors.push_back(where + ": \"" + key + "\": expected a string, found " + it->type_name());
                return;
            }
            std::string value = it->get<std::string>();
            if (!isOutsideAddress(value)) {
                out.errors.push_back(where + ": \"" + key + "\": \"" + value +
                                     "\" is not an address (https://, http:// or market://, no spaces)");
                return;
            }
            slot = std::move(value);
        });
        if (!known) out.errors.push_back(where + ": \"" + key + "\": unknown setting");
    }
    return out;
}

LinkSettingsLoad loadLinkSettings(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        LinkSettingsLoad out;
        out.errors.push_back(file.string() + ": cannot read the outside addresses file");
        return out;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseLinkSettings(text.str(), file.string());
}
