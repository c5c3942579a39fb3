// Screenshots of windows as PNG files, for looking at dialog layouts.
// The PNG is written uncompressed (stored deflate blocks), so nothing
// beyond the system is needed.
#ifndef VOREL_TESTS_DIALOG_SHOTS_H
#define VOREL_TESTS_DIALOG_SHOTS_H

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vorel_test {

// Standard CRC-32 with the reflected polynomial 0xEDB88320, as PNG chunks need. The 256-entry
// table is filled on the first call only. The running value is passed in and returned without the
// final inversion, so a caller can feed data in pieces and must XOR the result with 0xFFFFFFFF
// itself, as pngChunk does.
inline uint32_t pngCrc(const uint8_t *p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Each entry is its index pushed through eight one-bit steps: the polynomial is XORed
            // in whenever the bit shifted out is 1.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    // One table lookup per byte, indexed by the low byte of the running value XOR the input byte.
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Appends v most significant byte first, the byte order PNG uses. For example, 13 becomes the
// bytes 00 00 00 0D.
inline void pngPut32(std::string &s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (i * 8)) & 0xFF);
}

// Chunk layout is length of the data only, the four-byte type, the data, then the CRC over type
// and data but not the length.
inline void pngChunk(std::string &out, const char *type, const std::string &data) {
    pngPut32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    pngPut32(out, pngCrc(reinterpret_cast<const uint8_t *>(body.data()), body.size()) ^ 0xFFFFFFFFu);
}

// Writes RGB rows (top first) as a PNG file.
inline bool writePng(const std::string &file, int w, int h, const std::vector<uint8_t> &rgb) {
    // Each row gets a leading filter byte 0 (no filtering) and then w*3 bytes taken from row y at
    // offset y*w*3. rgb must hold at least w*h*3 bytes.
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char *>(rgb.data()) + static_cast<size_t>(y) * w * 3, static_cast<size_t>(w) * 3);
    }
    // zlib stream header for deflate without a preset dictionary. Stored blocks need no further
    // setup.
    std::string z = "\x78\x01";
    // Adler-32 of the uncompressed rows: a starts at 1, b at 0, both mod 65521, written as b<<16|a
    // after the last block.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    // Stored blocks hold at most 65535 bytes each. The "at == 0" test still writes one empty final
    // block when raw is empty. For example, 70000 bytes become a block of 65535 followed by a
    // final block of 4465.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        // The first header byte is 1 only on the last block (the final-block bit, stored type 00),
        // otherwise 0.
        z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
        // LEN is written low byte first, then NLEN, its ones' complement, also low byte first.
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        if (raw.empty()) break;
    }
    pngPut32(z, (b << 16) | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    pngPut32(ihdr, static_cast<uint32_t>(w));
    pngPut32(ihdr, static_cast<uint32_t>(h));
    // Bit depth 8, colour type 2 (RGB without alpha), then compression, filter and interlace all
    // 0.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    pngChunk(png, "IHDR", ihdr);
    pngChunk(png, "IDAT", z);
    pngChunk(png, "IEND", "");
    std::ofstream f(file, std::ios::binary);
    f << png;
    // False if the file could not be opened or the write failed.
    return static_cast<bool>(f);
}

// Paints a window now and copies it from the screen into a PNG file (the
// window must be shown and on top).
inline bool shootWindow(HWND w, const std::string &file) {
    // Repaints synchronously first, because the pixels are then copied from the screen rather than
    // drawn by the window.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    RECT rc;
    if (!GetWindowRect(w, &rc)) return false;
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the top row, which is the order
    // writePng expects.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    // Copies whatever is on screen at the window's rectangle, so anything covering the window is
    // captured too.
    BitBlt(mem, 0, 0, width, height, screen, rc.left, rc.top, SRCCOPY);
    // Makes sure GDI has finished the blit before bits is read directly.
    GdiFlush();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const uint8_t *px = static_cast<const uint8_t *>(bits);
    // The DIB pixels are 4 bytes each in B, G, R, X order. They are reordered into packed RGB and
    // the fourth byte is dropped.
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        rgb[i * 3] = px[i * 4 + 2];
        rgb[i * 3 + 1] = px[i * 4 + 1];
        rgb[i * 3 + 2] = px[i * 4];
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return writePng(file, width, height, rgb);
}

}  // namespace vorel_test

#endif
