// Draws each of the framework's displays and controls on a test signal and writes one PNG
// per display into the folder given on the command line.
#include "framework/FilmstripKnobLookAndFeel.h"
#include "framework/GeneralLookAndFeel.h"
#include "framework/LabelWithAutoScrolling.h"
#include "framework/SuperPluginLayoutComponent.h"
#include "framework/SwitchNComponent.h"
#include "visualisation/MinMaxWaveformComponent.h"
#include "visualisation/PlotComponent.h"
#include "visualisation/SpectrogramComponent.h"
#include "visualisation/SpectrumLineComponent.h"
#include "visualisation/VectorScopeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <iostream>

using namespace juce;
using namespace juce::tesk;

namespace
{
    // Shared by the test signal, every display's start-up and the waveform window.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // The file is deleted first because FileOutputStream writes after any bytes already in an
    // existing file; a rerun would otherwise append to the old picture. Returns false when the
    // file cannot be opened or the image cannot be encoded.
    bool writePng (const Image& image, const File& file)
    {
        file.deleteFile();
        FileOutputStream stream (file);
        PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }

    // The dark ground is painted first, so translucent parts of a display show against it rather
    // than against transparent pixels.
    Image snapshot (Component& component)
    {
        Image image (Image::ARGB, component.getWidth(), component.getHeight(), true);
        Graphics g (image);
        g.fillAll (Colour (0xff1b1f24));
        component.paintEntireComponent (g, false);
        return image;
    }

    /** A signal of (channel, sample index): a chord of three tones, the right channel a little
        later and quieter, over soft noise. */
    float testSignal (int channel, int i)
    {
        // Seeded and static: each run gives the same noise, but the sequence continues from one
        // call to the next, so each display draws its own later stretch of it.
        static Random random (11);
        const auto t = (double) i / rate;
        // The third tone's phase grows as t + 0.5t², so its frequency is 5000 × (1 + t) Hz and it
        // sweeps upward. The spectrogram's 256 blocks of 512 samples last about 2.73 s and end
        // near 18.7 kHz. The 1320 Hz tone is 0.7 rad later on the right channel.
        const auto chord = 0.35 * std::sin (MathConstants<double>::twoPi * 220.0 * t)
                         + 0.2 * std::sin (MathConstants<double>::twoPi * 1320.0 * t + channel * 0.7)
                         + 0.1 * std::sin (MathConstants<double>::twoPi * 5000.0 * t * (1.0 + 0.5 * t));
        return (float) ((channel == 0 ? 1.0 : 0.7) * chord + 0.01 * (random.nextFloat() - 0.5f));
    }

    /** Runs a display on the test signal for a number of blocks, analysing after each. */
    void feed (AudioVisualisationComponent& display, int numChannels, int blocks,
               const std::function<float (int, int)>& signal = testSignal)
    {
        // Started and analysed once before any audio arrives, then analysed again after every
        // block.
        display.startAudio (rate, blockSize, true);
        display.startAnalysis();
        display.startDisplay();
        display.runAnalysis();

        AudioBuffer<float> buffer (numChannels, blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            // Sample indices run on across blocks as b × 512 + i, so the signal is continuous. For
            // example, 200 blocks are 102400 samples, about 2.13 s.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, signal (c, b * blockSize + i));

            display.pushAudioBlock (dsp::AudioBlock<float> (buffer), 1.0f);
            display.runAnalysis();
        }
    }

    // Switches the display to a window given in milliseconds and keeps its other settings.
    void useWindow (AudioVisualisationComponent& display, double windowMs)
    {
        auto s = display.getVisualisationSettings();
        s.windowInMs = true;
        s.windowLength = windowMs;
        display.setVisualisationSettings (s);
    }

    Image spectrum()
    {
        SpectrumLineComponent display (2);
        display.setSize (640, 320);
        useWindow (display, 50.0);
        feed (display, 2, 200);
        return snapshot (display);
    }

    Image spectrogram()
    {
        SpectrogramComponent display;
        display.setSize (640, 320);
        useWindow (display, 20.0);
        feed (display, 1, 128 * 2);
        return snapshot (display);
    }

    Image scope()
    {
        VectorScopeComponent display (2);
        display.setSize (360, 390);
        feed (display, 2, 40);
        return snapshot (display);
    }

    Image waveform()
    {
        MinMaxWaveformComponent display (2, 64.0f);
        display.setSize (640, 240);
        // 640 × 64 = 40960 samples, about 853.3 ms at 48 kHz.
        useWindow (display, 640.0 * 64.0 / rate * 1000.0);
        feed (display, 2, 200, [] (int c, int i)
        {
            // The chord under a slow swell, so the envelope's shape shows.
            const auto swell = 0.5 + 0.5 * std::sin (MathConstants<double>::twoPi * 2.0 * i / rate);
            return (float) swell * testSignal (c, i);
        });
        return snapshot (display);
    }

    Image plot()
    {
        PlotComponent display;
        display.setSize (640, 400);

        PlotComponent::PlotSettings s;
        s.title = "Filter responses";
        s.xLabel = "Frequency (Hz)";
        s.yLabel = "Level (dB)";
        s.curveNames = { "Low-pass 1 kHz", "High-pass 200 Hz" };
        s.xLog = true;
        s.xMin = 20.0;
        s.xMax = 20000.0;
        s.yMin = -48.0;
        s.yMax = 6.0;
        s.yGridStep = 6.0;
        s.symbolStyle = 4;
        s.legendPosition = 0;
        display.setSettings (s);

        Array<float> x;
        Array<Array<float>> curves;
        curves.resize (2);

        // Forty points are spaced evenly on a log scale: f = 20 × 1000^(j/39) runs from 20 Hz at j
        // = 0 to 20 kHz at j = 39. The low-pass curve is −10·log10(1 + (f/1000)^4), giving about
        // −3 dB at 1 kHz and −40 dB at 10 kHz. The high-pass curve mirrors it about 200 Hz.
        for (int j = 0; j < 40; ++j)
        {
            const auto f = 20.0 * std::pow (1000.0, j / 39.0);
            x.add ((float) f);
            curves.getReference (0).add ((float) (-10.0 * std::log10 (1.0 + std::pow (f / 1000.0, 4.0))));
            curves.getReference (1).add ((float) (-10.0 * std::log10 (1.0 + std::pow (200.0 / f, 4.0))));
        }

        display.setData (x, curves);
        return snapshot (display);
    }

    /** A knob strip drawn here: 64 frames of a dial with a pointer. */
    Image knobStrip()
    {
        // Frames are stacked top to bottom, 48 × 48 each.
        constexpr int frames = 64, size = 48;
        Image strip (Image::ARGB, size, size * frames, true);
        Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            const auto area = Rectangle<float> (0.0f, (float) (k * size), (float) size, (float) size).reduced (4.0f);
            g.setColour (Colour (0xff3a4048));
            g.fillEllipse (area);
            g.setColour (Colour (0xffd0d4d8));
            g.drawEllipse (area, 1.5f);

            // The pointer sweeps from −0.75π to +0.75π, 270° in all, with angles measured
            // clockwise from twelve o'clock. Frame 0 points down-left, frame 63 down-right.
            const auto angle = MathConstants<float>::pi * (-0.75f + 1.5f * (float) k / (frames - 1));
            const auto centre = area.getCentre();
            // The pointer is 0.4 × 40 = 16 px long, because the dial is 48 px inset by 4 on each
            // side.
            g.drawLine ({ centre, centre.getPointOnCircumference (area.getWidth() * 0.4f, angle) }, 3.0f);
        }

        return strip;
    }

    Image controls()
    {
        GeneralLookAndFeelV4 lookAndFeel;
        lookAndFeel.useWrappedLabelText = true;
        FilmstripKnobLookAndFeel knobLook (knobStrip(), 64, 48, 48);

        SuperPluginLayoutComponent layout ("Framework controls", 24);
        layout.setLookAndFeel (&lookAndFeel);
        layout.setSize (640, 240);

        SwitchNComponent sw ({ "Off", "Slow", "Fast" });
        sw.setColour (SwitchNComponent::selectedColourId, Colour (0xffe0a040));
        sw.setColour (SwitchNComponent::textColourId, Colours::white);
        sw.setColour (SwitchNComponent::outlineColourId, Colour (0xffa0a8b0));
        sw.setCurrentPosition (1, dontSendNotification);
        sw.setBounds (20, 40, 140, 66);

        Label label ({}, "A label whose text is wrapped onto several lines and never squeezed");
        label.setColour (Label::textColourId, Colours::white);
        label.setColour (Label::outlineColourId, Colour (0xff606870));
        label.setBounds (180, 40, 180, 66);

        ToggleButton toggle ("Tick box");
        toggle.setToggleState (true, dontSendNotification);
        toggle.setBounds (20, 130, 140, 24);

        Slider knobs[3];
        const double values[] = { 0.1, 0.5, 0.9 };

        for (int i = 0; i < 3; ++i)
        {
            knobs[i].setSliderStyle (Slider::RotaryHorizontalVerticalDrag);
            knobs[i].setTextBoxStyle (Slider::NoTextBox, false, 0, 0);
            knobs[i].setLookAndFeel (&knobLook);
            knobs[i].setRange (0.0, 1.0);
            knobs[i].setValue (values[i]);
            knobs[i].setBounds (400 + 70 * i, 40, 60, 60);
            layout.addAndMakeVisible (knobs[i]);
        }

        LabelWithAutoScrolling scrolling;
        scrolling.setText ("An auto-scrolling label showing a text far too long for its width");
        scrolling.setBounds (180, 130, 180, 24);
        scrolling.getLabel().setColour (Label::textColourId, Colours::white);

        for (auto* c : std::initializer_list<Component*> { &sw, &label, &toggle, &scrolling })
            layout.addAndMakeVisible (c);

        // The picture is taken while every look is still attached.
        auto image = snapshot (layout);

        for (auto& knob : knobs)
            knob.setLookAndFeel (nullptr);

        layout.setLookAndFeel (nullptr);
        return image;
    }
}

int main (int argc, char** argv)
{
    // Exits with 2 for a missing folder argument, 1 when any picture fails to write, and 0
    // otherwise.
    if (argc < 2)
    {
        std::cerr << "usage: drift_owl_display_pictures <folder>\n";
        return 2;
    }

    // Sets up JUCE's GUI state for the components and fonts below.
    ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the working directory. The folder is created when it
    // is missing.
    const auto folder = File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    const std::pair<const char*, std::function<Image()>> pictures[] = {
        { "spectrum.png", spectrum },
        { "spectrogram.png", spectrogram },
        { "vector-scope.png", scope },
        { "waveform.png", waveform },
        { "plot.png", plot },
        { "controls.png", controls },
    };

    auto failures = 0;

    // Each picture is drawn and written in turn. A failed write is counted and the rest still run.
    for (const auto& [name, draw] : pictures)
    {
        const auto file = folder.getChildFile (name);

        if (writePng (draw(), file))
        {
            std::cout << file.getFullPathName() << "\n";
        }
        else
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }

    return failures == 0 ? 0 : 1;
}
