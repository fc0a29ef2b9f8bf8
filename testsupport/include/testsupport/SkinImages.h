#pragma once
// PNG file bytes of small solid images, and OEM values holding them (for
// tests that link the toolkit).
#include <cstdint>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>

#include "framework/Group.h"
#include "framework/Variant.h"

inline std::vector<uint8_t> solidPng(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<uint8_t> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

inline Variant pngVariant(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    const std::vector<uint8_t> bytes = solidPng(width, height, r, g, b);
    return Variant(bytes.data(), static_cast<uint32_t>(bytes.size()));
}
