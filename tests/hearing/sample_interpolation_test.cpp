// Tests of the interpolation of low-rate recordings: the wave between the
// samples is the band-limited one a sound card plays, the level of a steady
// line is kept, and every input sample gives factor output samples, in step
// with the input.
#include "hearing/sample_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

// Interpolates the whole of samples, the end included.
std::vector<float> interpolate_all(sample_interpolation& interpolation, const std::vector<float>& samples)
{
    std::vector<float> out;
    std::vector<float> piece;
    for (std::size_t i = 0; i < samples.size(); i += 100) {
        interpolate_samples(interpolation, samples.data() + i, std::min<std::size_t>(100, samples.size() - i), piece);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    finish_interpolation(interpolation, piece);
    out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

TEST(sample_interpolation, the_factor_reaches_22050_hz)
{
    // Row: the recording's rate, the factor that brings it to 22050 or more.
    const std::vector<std::pair<std::int64_t, int>> rows = {
        {8000, 3}, {11025, 2}, {16000, 2}, {22050, 1}, {44100, 1},
    };
    for (const auto& [rate, factor] : rows) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(make_sample_interpolation(rate).factor, factor);
    }
}

TEST(sample_interpolation, a_tone_near_the_band_edge_is_rebuilt_between_its_samples)
{
    // zx81save's pulses, 3392 Hz, recorded at 8000 Hz: about 2.4 samples a
    // cycle, so the samples miss most of the peaks that the line reaches.
    const double rate = 8000.0;
    const double tone = 3392.0;
    std::vector<float> samples;
    for (int i = 0; i < 800; ++i)
        samples.push_back(static_cast<float>(0.5 * std::sin(2.0 * PI * tone * i / rate)));
    sample_interpolation interpolation = make_sample_interpolation(8000);
    const std::vector<float> out = interpolate_all(interpolation, samples);
    ASSERT_EQ(out.size(), samples.size() * 3);
    double worst = 0.0;
    for (std::size_t j = 3 * 50; j < out.size() - 3 * 50; ++j) {
        const double truth = 0.5 * std::sin(2.0 * PI * tone * static_cast<double>(j) / (3.0 * rate));
        worst = std::max(worst, std::fabs(out[j] - truth));
    }
    EXPECT_LT(worst, 0.05);
}

TEST(sample_interpolation, a_steady_line_stays_at_its_level)
{
    sample_interpolation interpolation = make_sample_interpolation(11025);
    const std::vector<float> out = interpolate_all(interpolation, std::vector<float>(300, 0.25f));
    ASSERT_EQ(out.size(), 600u);
    for (std::size_t j = 0; j < out.size(); ++j)
        EXPECT_NEAR(out[j], 0.25f, 0.005f) << j;
}

} // namespace
