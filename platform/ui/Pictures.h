#pragma once

#include "interfaces/ui/Picture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// A picture read from a file: its bytes as stored (a bitmap, an icon or a PNG), kept for a
// host that shows them, with the size that the file's header gives.
class FilePicture final : public Picture {
public:
    FilePicture(std::filesystem::path source, std::vector<uint8_t> bytes);

    bool isEmpty() const override { return m_bytes.empty(); }
    const std::filesystem::path& source() const override { return m_source; }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // "image/bmp", "image/x-icon", "image/png"; "" for an empty picture or another format.
    const std::string& mediaType() const { return m_mediaType; }

private:
    std::filesystem::path m_source;
    std::vector<uint8_t> m_bytes;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::string m_mediaType;
};

// Loads the picture of a file; a missing or unreadable file gives an empty picture with that
// source, never an error, so that a window shows an empty place instead of failing.
std::shared_ptr<const Picture> LoadPicture(const std::filesystem::path& file);

// A picture that holds nothing.
std::shared_ptr<const Picture> emptyPicture();

} // namespace ui
