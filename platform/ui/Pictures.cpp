/*
 * Reads an image file whole and takes its format and size from the first bytes, without decoding
 * the image. LoadPicture gathers the bytes and the FilePicture constructor inspects them once.
 * Bytes of an unrecognised format are kept, with size 0 by 0 and no media type.
 */
#include "ui/Pictures.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace ui {

namespace {

// The caller must ensure that at + count lies within bytes and that count is at most 4. Bytes 40
// 01 00 00 (hex) give 0x140, which is 320.
uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

int32_t dimension(uint32_t raw) {
    const auto value = static_cast<int32_t>(raw);
    return value < 0 ? -value : value; // a bitmap stored top-down has a negative height
}

} // namespace

FilePicture::FilePicture(std::filesystem::path source, std::vector<uint8_t> bytes)
    : m_source(std::move(source)), m_bytes(std::move(bytes)) {
    const size_t size = m_bytes.size();
    // Each size test comes first and covers the furthest byte read in its branch: here the height
    // ends at 22 + 4 = 26. The tests read m_bytes because the parameter has been moved from.
    if (size >= 26 && m_bytes[0] == 'B' && m_bytes[1] == 'M') {
        m_mediaType = "image/bmp";
        m_width = dimension(littleEndian(m_bytes, 18, 4));
        m_height = dimension(littleEndian(m_bytes, 22, 4));
    } else if (size >= 8 && littleEndian(m_bytes, 0, 4) == 0x00010000) {
        // An icon directory: its first image's size, 0 standing for 256.
        m_mediaType = "image/x-icon";
        m_width = m_bytes[6] == 0 ? 256 : m_bytes[6];
        m_height = m_bytes[7] == 0 ? 256 : m_bytes[7];
    } else if (size >= 24 && m_bytes[0] == 0x89 && m_bytes[1] == 'P' && m_bytes[2] == 'N' &&
               m_bytes[3] == 'G') {
        m_mediaType = "image/png";
        m_width = dimension(bigEndian(m_bytes, 16));
        m_height = dimension(bigEndian(m_bytes, 20));
    }
}

std::shared_ptr<const Picture> LoadPicture(const std::filesystem::path& file) {
    std::vector<uint8_t> bytes;
    std::ifstream in(file, std::ios::binary);
    if (in) {
        const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // After a read error the bytes gathered so far are dropped, so a partial file counts as
        // empty.
        if (!in.bad()) {
            bytes.resize(raw.size());
            std::memcpy(bytes.data(), raw.data(), raw.size());
        }
    }
    return std::make_shared<FilePicture>(file, std::move(bytes));
}

std::shared_ptr<const Picture> emptyPicture() {
    return std::make_shared<FilePicture>(std::filesystem::path(), std::vector<uint8_t>());
}

} // namespace ui
