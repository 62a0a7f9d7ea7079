// The embedded pictures, faces, icon glyphs and vector shapes: every picture decodes at the
// pixel size the controls divide by, every face and glyph renders, and the icon typeface is
// one object however many threads ask for it first.

#include "editor/FontAwesomeIcons.h"

#include "DriftOwlResources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace embedded_artwork_tests
{

namespace
{
    using juce::Image;

    // Counts pixels more than about a quarter opaque (alpha above 64 of 255), so faint antialiased
    // edges barely register.
    int inkPixels (const Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 64)
                    ++count;
        return count;
    }

    // Returns a transparent ARGB image of the given size after letting draw paint on it in black.
    // Because the background is clear, ink shows up only as alpha.
    template <typename Draw>
    Image drawn (int width, int height, Draw&& draw)
    {
        Image image (Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        draw (g);
        return image;
    }
}

TEST (EmbeddedArtwork, EveryPictureDecodesAtItsPixelSizeWithWholeFrames)
{
    struct Picture { const char* name; const char* data; int size; int width, height, frames; bool stacked; };
    using namespace DriftOwlResources;
    // Stacked strips hold their frames top to bottom and the others left to right. For example,
    // knob_png has 12416 / 128 = 97 rows per frame, square with its 97 width, and each vu_in_png
    // frame is 16256 / 128 = 127 pixels wide.
    const Picture pictures[] = {
        { "background_png", background_png, background_pngSize, 1700, 1326, 1, true },
        { "main_background_png", main_background_png, main_background_pngSize, 1700, 576, 1, true },
        { "heads_background_png", heads_background_png, heads_background_pngSize, 1700, 551, 1, true },
        { "tape_background_png", tape_background_png, tape_background_pngSize, 1700, 540, 1, true },
        { "motor_background_png", motor_background_png, motor_background_pngSize, 1700, 539, 1, true },
        { "knob_png", knob_png, knob_pngSize, 97, 12416, 128, true },
        { "little_knob_png", little_knob_png, little_knob_pngSize, 98, 12544, 128, true },
        { "switch_png", switch_png, switch_pngSize, 92, 240, 2, true },
        { "power_png", power_png, power_pngSize, 101, 206, 2, true },
        { "taps_png", taps_png, taps_pngSize, 586, 1840, 8, true },
        { "vu_in_png", vu_in_png, vu_in_pngSize, 16256, 215, 128, false },
        { "vu_out_png", vu_out_png, vu_out_pngSize, 16640, 212, 128, false },
        { "led_png", led_png, led_pngSize, 21, 2688, 128, true },
    };

    for (const auto& p : pictures)
    {
        const auto image = juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size);
        ASSERT_TRUE (image.isValid()) << p.name;
        EXPECT_EQ (image.getWidth(), p.width) << p.name;
        EXPECT_EQ (image.getHeight(), p.height) << p.name;
        // A remainder would make frame boundaries found by integer division fall off the picture's
        // real frames.
        EXPECT_EQ ((p.stacked ? image.getHeight() : image.getWidth()) % p.frames, 0) << p.name;

        // Every frame has something in it: no strip ends in empty frames.
        const auto fw = p.stacked ? image.getWidth() : image.getWidth() / p.frames;
        const auto fh = p.stacked ? image.getHeight() / p.frames : image.getHeight();
        // Checks only the first, middle and last frame, which is 0, 64 and 127 for a 128-frame
        // strip.
        for (auto frame : { 0, p.frames / 2, p.frames - 1 })
        {
            const auto clip = image.getClippedImage ({ p.stacked ? 0 : frame * fw, p.stacked ? frame * fh : 0, fw, fh });
            // More than a tenth of the frame must be inked; for a 97 x 97 knob frame that means
            // more than 940 pixels.
            EXPECT_GT (inkPixels (clip), fw * fh / 10) << p.name << " frame " << frame;
        }
    }
}

TEST (EmbeddedArtwork, KnobFramesDifferSoThePointerTurns)
{
    // The third element is the side of one square frame in pixels.
    for (auto [data, size, frame] : { std::tuple { DriftOwlResources::knob_png, DriftOwlResources::knob_pngSize, 97 },
                                      std::tuple { DriftOwlResources::little_knob_png, DriftOwlResources::little_knob_pngSize, 98 } })
    {
        const auto strip = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        const auto first = strip.getClippedImage ({ 0, 0, frame, frame });
        // Frame 127 is the last of 128 and starts 127 frame heights down. Comparing it with frame
        // 0 shows the strip is not one picture repeated.
        const auto last = strip.getClippedImage ({ 0, 127 * frame, frame, frame });
        int differing = 0;
        for (int y = 0; y < frame; ++y)
            for (int x = 0; x < frame; ++x)
                differing += first.getPixelAt (x, y) != last.getPixelAt (x, y) ? 1 : 0;

        EXPECT_GT (differing, 30);
    }
}

TEST (EmbeddedArtwork, EveryTextFaceLoadsAsItsOwnFamilyAndRenders)
{
    struct Face { const char* name; const char* data; int size; const char* family; };
    const Face faces[] = { { "proxima_ttf", DriftOwlResources::proxima_ttf, DriftOwlResources::proxima_ttfSize, "Lato" },
                           { "proximabold_ttf", DriftOwlResources::proximabold_ttf, DriftOwlResources::proximabold_ttfSize, "Lato" },
                           { "segoeui_ttf", DriftOwlResources::segoeui_ttf, DriftOwlResources::segoeui_ttfSize, "Open Sans" } };

    for (const auto& face : faces)
    {
        // The family name is read from the font data itself, which is why it differs from the
        // resource's name.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (face.data, (size_t) face.size);
        ASSERT_NE (typeface, nullptr) << face.name;
        EXPECT_EQ (typeface->getName(), face.family) << face.name;

        const auto image = drawn (200, 40, [&] (juce::Graphics& g)
        {
            g.setFont (juce::Font (typeface).withHeight (24.0f));
            g.drawText ("Drift Owl", 0, 0, 200, 40, juce::Justification::centred, false);
        });
        // More than 100 inked pixels out of 8000 shows the text was actually drawn with this face.
        EXPECT_GT (inkPixels (image), 100) << face.name;
    }

    const auto regular = juce::Typeface::createSystemTypefaceFor (DriftOwlResources::proxima_ttf, (size_t) DriftOwlResources::proxima_ttfSize);
    const auto bold = juce::Typeface::createSystemTypefaceFor (DriftOwlResources::proximabold_ttf, (size_t) DriftOwlResources::proximabold_ttfSize);
    // The two proxima faces share one family, so only their style tells them apart.
    EXPECT_NE (regular->getStyle(), bold->getStyle());
}

TEST (EmbeddedArtwork, EveryIconGlyphIsInTheIconFontAndDrawsItsOwnShape)
{
    using Icons = juce::tesk::FontAwesomeIcons;
    const juce::juce_wchar glyphs[] = { Icons::check, Icons::cross, Icons::refresh, Icons::exclamationCircle,
                                        Icons::bars, Icons::caretLeft, Icons::caretRight };
    std::vector<Image> images;

    for (auto glyph : glyphs)
    {
        // The glyph is the font's own, not the missing-glyph box.
        juce::Array<int> indices;
        juce::Array<float> offsets;
        // Shaping the one character must give exactly one glyph. Index 0 is a TrueType font's
        // missing-glyph entry, so a positive index means the font has the character.
        Icons::getIconFont (20.0f).getGlyphPositions (juce::String::charToString (glyph), indices, offsets);
        ASSERT_EQ (indices.size(), 1);
        EXPECT_GT (indices[0], 0) << std::hex << (int) glyph;

        // Each drawn glyph is kept so that the loop below can compare every pair.
        images.push_back (drawn (32, 32, [&] (juce::Graphics& g) { Icons::drawGlyph (g, glyph, { 0.0f, 0.0f, 32.0f, 32.0f }); }));
        EXPECT_GT (inkPixels (images.back()), 20) << std::hex << (int) glyph;
    }

    // Requires more than 10 differing pixels for every pair (21 comparisons for 7 glyphs), which
    // rules out two icons drawing the same shape.
    for (size_t a = 0; a < images.size(); ++a)
        for (size_t b = a + 1; b < images.size(); ++b)
        {
            int differing = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    differing += images[a].getPixelAt (x, y) != images[b].getPixelAt (x, y) ? 1 : 0;
            EXPECT_GT (differing, 10) << "glyphs " << a << " and " << b;
        }
}

TEST (EmbeddedArtwork, IconTypefaceIsOneObjectUnderConcurrentFirstUse)
{
    constexpr int numThreads = 8;
    // All threads wait on this flag so that their first calls to getIconTypeface happen as close
    // together as possible.
    std::atomic<bool> go { false };
    std::vector<juce::Typeface*> seen (numThreads, nullptr);
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&, i]
        {
            while (! go.load())
                std::this_thread::yield();
            // Each thread writes only its own slot, so the vector needs no lock, and the joins
            // below make the writes visible.
            seen[(size_t) i] = juce::tesk::FontAwesomeIcons::getIconTypeface().get();
        });

    go = true;
    for (auto& t : threads)
        t.join();

    ASSERT_NE (seen[0], nullptr);
    for (auto* typeface : seen)
        EXPECT_EQ (typeface, seen[0]);
    // A later call, made after the race, must still return that same object.
    EXPECT_EQ (juce::tesk::FontAwesomeIcons::getIconTypeface().get(), seen[0]);
}

TEST (EmbeddedArtwork, VectorShapesLoadAsPathsThatFill)
{
    for (auto [name, data, size] : { std::tuple { "logo_path", DriftOwlResources::logo_path, DriftOwlResources::logo_pathSize },
                                     std::tuple { "update_icon_path", DriftOwlResources::update_icon_path, DriftOwlResources::update_icon_pathSize } })
    {
        juce::Path shape;
        // Passing false makes the stream read the embedded bytes in place instead of copying them.
        juce::MemoryInputStream in (data, (size_t) size, false);
        shape.loadPathFromStream (in);
        // Exhaustion shows the whole resource was consumed as path data, with nothing left unread.
        EXPECT_TRUE (in.isExhausted()) << name;
        ASSERT_FALSE (shape.isEmpty()) << name;

        const auto image = drawn (68, 68, [&] (juce::Graphics& g)
        {
            // Scaled to fit 68 x 68 while keeping proportions, so the shape spans the area
            // whatever its stored coordinates.
            g.fillPath (shape, shape.getTransformToScaleToFit ({ 0.0f, 0.0f, 68.0f, 68.0f }, true));
        });
        const auto ink = inkPixels (image);
        // Between one eighth (578 pixels) and seven eighths (4046 pixels) of the 4624-pixel area
        // must be inked.
        EXPECT_GT (ink, 68 * 68 / 8) << name;
        EXPECT_LT (ink, 68 * 68 * 7 / 8) << name << ": the shape has holes, not a filled square";
    }
}

} // namespace embedded_artwork_tests
