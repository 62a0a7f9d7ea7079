// The value bubble's body, drawn ten times enlarged over white so that its tenths of a pixel
// show: a rounded bar inset by 0.99 with a one-pixel darker outline and no arrow.
#include "editor/CustomTextBox.h"

#include <gtest/gtest.h>

namespace custom_text_box_tests
{

namespace
{
    class EmptyBubble : public juce::BubbleComponent
    {
    public:
        void getContentSize (int& w, int& h) override { w = h = 0; }
        void paintContent (juce::Graphics&, int, int) override {}
    };

    constexpr float zoom = 10.0f;

    /** The bubble drawn over white, `zoom` times enlarged: 0.1 unit per pixel. */
    juce::Image drawBubble (juce::Rectangle<float> body, juce::Point<float> tip, int unitsWide, int unitsHigh)
    {
        juce::Image image (juce::Image::RGB, (int) zoom * unitsWide, (int) zoom * unitsHigh, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.addTransform (juce::AffineTransform::scale (zoom));
        CustomTextBox look;
        EmptyBubble bubble;
        look.drawBubble (g, bubble, tip, body);
        return image;
    }

    /** The grey level at a point given in units. */
    int greyAt (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt ((int) (x * zoom), (int) (y * zoom)).getGreen();
    }

    // Black at alpha 0xbf over white, and black at 0xf2 over that or over white.
    constexpr int body = 255 - 0xbf;               // 64
    constexpr int outlineOnBody = body * (255 - 0xf2) / 255;   // 3
    constexpr int outlineOnWhite = 255 * (255 - 0xf2) / 255;   // 13
}

TEST (CustomTextBox, BodyIsARoundedBarInsetByJustUnderAPixelWithADarkerOutline)
{
    const auto image = drawBubble ({ 0.0f, 0.0f, 100.0f, 30.0f }, { 50.0f, 60.0f }, 100, 70);

    struct Probe { float x, y; int grey; const char* where; };
    const Probe probes[] = {
        { 50.0f, 15.0f, body, "middle of the body" },
        { 50.0f, 0.3f, 255, "above the top edge" },
        { 50.0f, 0.7f, outlineOnWhite, "outer half of the top outline" },
        { 50.0f, 1.2f, outlineOnBody, "inner half of the top outline" },
        { 50.0f, 1.7f, body, "under the top outline" },
        { 0.3f, 15.0f, 255, "left of the left edge" },
        { 1.2f, 15.0f, outlineOnBody, "inner half of the left outline" },
        { 98.8f, 15.0f, outlineOnBody, "inner half of the right outline" },
        { 99.3f, 15.0f, outlineOnWhite, "outer half of the right outline" },
        { 99.7f, 15.0f, 255, "right of the right edge" },
        { 50.0f, 29.3f, outlineOnWhite, "outer half of the bottom outline" },
        { 50.0f, 29.7f, 255, "below the bottom edge" },
        // Corners as round as the height allows (radius 14.01 about (15, 15)).
        { 4.5f, 4.5f, 255, "outside the top left corner's arc" },
        { 6.0f, 6.0f, body, "inside the top left corner's arc" },
        { 95.5f, 25.5f, 255, "outside the bottom right corner's arc" },
        // No arrow towards the tip below the body.
        { 50.0f, 31.0f, 255, "between the body and the tip" },
        { 50.0f, 59.5f, 255, "at the tip" },
    };

    for (const auto& p : probes)
        EXPECT_NEAR (greyAt (image, p.x, p.y), p.grey, 2) << p.where;
}

TEST (CustomTextBox, ABodyWithoutWidthDrawsNoMoreThanAHairlineAndNoArrow)
{
    const auto image = drawBubble ({ 50.0f, 0.0f, 0.0f, 30.0f }, { 50.0f, 60.0f }, 100, 70);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getGreen() < 250)
            {
                ASSERT_NEAR ((float) x / zoom, 50.99f, 1.0f) << "ink at " << x << ", " << y;
                ASSERT_LT ((float) y / zoom, 30.0f) << "ink below the body at " << x << ", " << y;
            }
}

} // namespace custom_text_box_tests
