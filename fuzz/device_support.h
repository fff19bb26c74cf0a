// The device the map fuzz targets run on: a temporary device root with one
// storage card "SD", the task layer, file layer and map discovery started,
// and a fixed map image slot the targets rewrite for every input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// Lays the input's 4-byte patches over the sub-files: byte 0 picks the
// sub-file (its low two bits, the last one for higher values), bit 7 counts
// the offset from the sub-file's start instead of after its header, bit 6
// XORs instead of storing; bytes 1-2 give the offset, byte 3 the value.
void patch(const uint8_t* data, size_t size, std::initializer_list<std::vector<uint8_t>*> files);

}  // namespace fuzzdev
