/*
 * Encodes a JUCE image as a non-interlaced 8-bit PNG by writing the format directly. encodePng
 * picks the smallest colour layout the pixels allow and turns each row into raw bytes. It filters
 * each row against the previous one with whichever of PNG's five filters costs least, and
 * zlib-compresses the result. The output is the signature plus IHDR, IDAT and IEND chunks, each
 * ending in a CRC-32 over its type and data.
 */
#include "PngEncoder.h"

#include <array>
#include <cstdlib>

namespace Artwork
{
using namespace juce;

namespace
{
    // The standard reflected CRC-32 that PNG requires. The 256-entry table is built once, on the
    // first call; the crc argument lets a running checksum continue.
    uint32 crc32 (const uint8* data, size_t size, uint32 crc = 0)
    {
        static const auto table = []
        {
            std::array<uint32, 256> t {};
            for (uint32 n = 0; n < 256; ++n)
            {
                auto c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();

        // The register is inverted before and after the bytes, as the standard CRC-32 defines.
        crc = ~crc;
        for (size_t i = 0; i < size; ++i)
            crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
        return ~crc;
    }

    void writeChunk (MemoryOutputStream& out, const char* type, const MemoryBlock& data)
    {
        // The length counts only the data. The CRC covers the type plus the data, which is why
        // both are joined into one block first.
        out.writeIntBigEndian ((int) data.getSize());
        MemoryBlock typed (type, 4);
        typed.append (data.getData(), data.getSize());
        out.write (typed.getData(), typed.getSize());
        out.writeIntBigEndian ((int) crc32 (static_cast<const uint8*> (typed.getData()), typed.getSize()));
    }

    // The values are PNG's colour-type codes, written straight into IHDR.
    enum class Layout { greyAlpha = 4, rgb = 2, rgba = 6 };

    int bytesPerPixel (Layout layout)  { return layout == Layout::greyAlpha ? 2 : layout == Layout::rgb ? 3 : 4; }

    // Images without alpha become RGB. Images with alpha become grey plus alpha only when every
    // pixel has equal red, green and blue; the first coloured pixel makes them RGBA. An empty
    // image with alpha becomes grey plus alpha.
    Layout chooseLayout (const Image& image)
    {
        if (! image.hasAlphaChannel())
            return Layout::rgb;

        const Image::BitmapData pixels (image, Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                if (c.getRed() != c.getGreen() || c.getGreen() != c.getBlue())
                    return Layout::rgba;
            }

        return Layout::greyAlpha;
    }

    /** One row's raw bytes in the chosen layout (unpremultiplied, as PNG stores them). */
    void rawRow (const Image::BitmapData& pixels, int y, Layout layout, uint8* out)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            switch (layout)
            {
                // Red alone stands for the grey level, since chooseLayout picked this layout only
                // when red, green and blue are equal.
                case Layout::greyAlpha: *out++ = c.getRed(); *out++ = c.getAlpha(); break;
                case Layout::rgb:       *out++ = c.getRed(); *out++ = c.getGreen(); *out++ = c.getBlue(); break;
                case Layout::rgba:      *out++ = c.getRed(); *out++ = c.getGreen(); *out++ = c.getBlue(); *out++ = c.getAlpha(); break;
            }
        }
    }

    // PNG's Paeth predictor: it returns whichever of left, above and upper-left lies closest to
    // left + above - upper-left, with ties going in that order.
    int paeth (int a, int b, int c)
    {
        const auto p = a + b - c;
        const auto pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }

    /** Filters a row with each of PNG's five filters and keeps the one with the smallest sum
        of absolute (signed) residuals, the usual heuristic. */
    void filterRow (const std::vector<uint8>& row, const std::vector<uint8>& above, int bpp, std::vector<uint8>& out)
    {
        const auto n = row.size();
        std::vector<uint8> candidate (n), best;
        long bestCost = -1;
        int bestFilter = 0;

        for (int filter = 0; filter < 5; ++filter)
        {
            long cost = 0;
            for (size_t i = 0; i < n; ++i)
            {
                // Bytes left of the first pixel count as zero, and so does the row above the first
                // row, because above starts filled with zeros.
                const int a = i >= (size_t) bpp ? row[i - (size_t) bpp] : 0;
                const int b = above[i];
                const int c = i >= (size_t) bpp ? above[i - (size_t) bpp] : 0;
                // The average filter uses floor division, as PNG defines it.
                const int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth (a, b, c);
                candidate[i] = (uint8) (row[i] - predicted);
                // Each residual is counted as a signed byte, so 255 costs 1 rather than 255.
                cost += std::abs ((int) (int8) candidate[i]);
            }

            // Only a strictly smaller cost replaces the best, so ties keep the lower-numbered
            // filter.
            if (bestCost < 0 || cost < bestCost)
            {
                bestCost = cost;
                bestFilter = filter;
                best = candidate;
            }
        }

        // PNG stores each row as its filter-type byte followed by the filtered bytes.
        out.push_back ((uint8) bestFilter);
        out.insert (out.end(), best.begin(), best.end());
    }
}

MemoryBlock encodePng (const Image& image)
{
    const auto layout = chooseLayout (image);
    const auto bpp = bytesPerPixel (layout);
    const auto rowBytes = (size_t) (image.getWidth() * bpp);
    const Image::BitmapData pixels (image, Image::BitmapData::readOnly);

    std::vector<uint8> filtered, row (rowBytes), above (rowBytes, 0);
    filtered.reserve ((rowBytes + 1) * (size_t) image.getHeight());

    for (int y = 0; y < image.getHeight(); ++y)
    {
        rawRow (pixels, y, layout, row.data());
        filterRow (row, above, bpp, filtered);
        // After the swap, the raw row just encoded serves as above for the next row; filtering
        // predicts from unfiltered bytes.
        std::swap (row, above);
    }

    MemoryOutputStream compressed;
    {
        constexpr int strongest = 9;
        // The compressor finishes its stream when it goes out of scope at the closing brace,
        // before compressed is read below.
        GZIPCompressorOutputStream zlib (compressed, strongest);
        zlib.write (filtered.data(), filtered.size());
    }

    MemoryOutputStream header;
    header.writeIntBigEndian (image.getWidth());
    header.writeIntBigEndian (image.getHeight());
    const uint8 rest[] = { 8, (uint8) layout, 0, 0, 0 };   // depth, colour type, compression, filter, interlace
    header.write (rest, sizeof (rest));

    MemoryOutputStream png;
    // The fixed eight-byte PNG signature.
    const uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    png.write (signature, sizeof (signature));
    writeChunk (png, "IHDR", header.getMemoryBlock());
    writeChunk (png, "IDAT", compressed.getMemoryBlock());
    // IEND carries no data, only its length, type and CRC.
    writeChunk (png, "IEND", {});
    return png.getMemoryBlock();
}
}
