#pragma once

#include <cstdint>
#include <filesystem>

namespace ui {

// A picture as the window controls show it: loaded once from a file of the program folder and
// never changed afterwards, so that controls and the frame's window host share one object.
// Status pictures are told apart by the identity of that object, not by their contents.
class Picture {
public:
    virtual ~Picture() = default;

    // True when the picture holds nothing (its file was missing or unreadable).
    virtual bool isEmpty() const = 0;
    // The file the picture was loaded from ("" for a picture made in memory).
    virtual const std::filesystem::path& source() const = 0;
    // Size in pixels; 0 when the file's format does not tell it or the picture is empty.
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
};

} // namespace ui
