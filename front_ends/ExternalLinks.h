#pragma once
// Buttons that open outside pages in the phone's browser or store application. The addresses are settings
// of the build (front_ends/LinkSettings.h), read when the component is made; an address that is missing or
// faulty there is reported then, and its button opens nothing.
#include <string>
#include <string_view>

#include "platform/core/object.h"

class ExternalLinks : public platform::Component {
    PLATFORM_COMPONENT(ExternalLinks)

public:
    ExternalLinks();

    template <class O>
    static void operations(O& o) {
        o("PrivacyPolicy", &ExternalLinks::PrivacyPolicy);
        o("RateApp", &ExternalLinks::RateApp);
        o("YouTubeChannel", &ExternalLinks::YouTubeChannel);
    }

    void PrivacyPolicy();
    void RateApp();
    void YouTubeChannel();

private:
    void open(const std::string& address, std::string_view key);

    std::string privacyPolicy_;
    std::string storeListing_;
    std::string videoChannel_;
    std::string source_;  // the settings file, for messages
};
