// The device the map fuzz targets run on: a temporary device root with one
// storage card "SD", the task layer, file layer and map discovery started,
// and a fixed map image slot the targets rewrite for every input.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzdev {

// Starts the device once; answers the host path of the card's
// "\System\KMAPBMAP.IMG" (the fixed image of slot 0). The root is removed
// at exit.
std::string start(const char* tag);
// Writes the image bytes over the slot's file and mounts slot 0 again.
void mount_image(const std::string& path, const std::vector<uint8_t>& image);
// Unmounts slot 0.
void unmount_image();

}  // namespace fuzzdev
