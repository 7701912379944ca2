#pragma once
// Pictures that ad networks hand to the game (native-ad icons, AdChoices logos, main images). The headless
// clients make no pixels: a texture is a name and a size, enough for a raw image to show which one it holds.
#include <memory>
#include <string>

namespace platform::ads {

struct AdTexture {
    std::string name;
    int width = 0;
    int height = 0;
};

// Shared by the ad that made it and every element that shows it; null where the ad has no such picture.
using AdTexturePtr = std::shared_ptr<const AdTexture>;

}  // namespace platform::ads
