/*
 * Checks the real-input transform against a direct sum and against its own inverse, then compiles
 * FFT and FFTSpa instructions through the shared statistics fixture and reads back what each
 * output option writes. RealFFT works in place on N real samples taken as half = N/2 complex
 * points, with a rotation table that MakeFFTRotations fills beforehand for one direction. The
 * table tests cover layout per option, amplitudes, phases, powers, densities, N = 1, raw samples,
 * the inverse of a stored spectrum, frequencies stored as initial values, and compile messages.
 */
#include "tables/fft.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "statistics_test_support.h"

using namespace output_test;

namespace {

constexpr double kPiD = 3.14159265358979323846;

// The transform by its definition: X_k = sum of x_n e^(-2 pi i k n / N).
std::complex<double> Dft(const std::vector<float>& x, int k) {
  // Sums in double so the reference adds almost no error of its own; k = 0 gives the plain sum,
  // and k = N/2 the alternating sum, since e^(-i pi j) is (-1)^j.
  std::complex<double> sum = 0;
  const double n = static_cast<double>(x.size());
  for (size_t j = 0; j < x.size(); ++j) sum += static_cast<double>(x[j]) * std::polar(1.0, -2 * kPiD * k * j / n);
  return sum;
}

TEST(RealFFTTest, MatchesTheDefinitionAndInvertsItself) {
  for (int32_t n : {2, 4, 8, 16, 64}) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) x[static_cast<size_t>(j)] = std::sin(0.7f * j) + 0.25f * static_cast<float>(j % 3);
    int32_t half = n / 2;
    // Two floats per factor of 2 in n: n = 64 has six, so each table holds 12 floats.
    std::vector<float> forward(2 * static_cast<size_t>(std::countr_zero(static_cast<uint32_t>(n)))), inverse(forward);
    MakeFFTRotations(forward.data(), half, 1);
    MakeFFTRotations(inverse.data(), half, -1);
    std::vector<float> data = x;
    // X_0 and X_(N/2), both real for real input, fill the first two slots; the real and imaginary
    // parts of X_1 to X_(N/2-1) follow in pairs.
    RealFFT(data.data(), half, 1, forward.data());
    // Rounding grows with the number of terms, so the bound scales with n: 0.0064 at n = 64.
    const double tolerance = 1e-4 * n;
    EXPECT_NEAR(data[0], Dft(x, 0).real(), tolerance) << n;
    EXPECT_NEAR(data[1], Dft(x, half).real(), tolerance) << n;
    for (int k = 1; k < half; ++k) {
      EXPECT_NEAR(data[2 * k], Dft(x, k).real(), tolerance) << n << " " << k;
      EXPECT_NEAR(data[2 * k + 1], Dft(x, k).imag(), tolerance) << n << " " << k;
    }
    RealFFT(data.data(), half, -1, inverse.data());
    // The inverse leaves the samples scaled by half, so dividing by half gives x back.
    for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(data[j] / half, x[j], 1e-4) << n << " " << j;
  }
}

using FFTTest = StatisticsTest;

TEST_F(FFTTest, FieldsByOption) {
  Compile("Dim S(16), T(16), U(16), V(8)",
          "FFT (S(1),IEEE4,16,1,Sec,0)\r\nFFT (T(1),IEEE4,16,10,mSec,1)\r\nFFT (U(1),IEEE4,16,1,Sec,2)\r\n"
          "FFT (V(1),IEEE4,8,1,Sec,105)");
  // Options 0 and 2 lay out 18 values for N = 16 where option 1 lays out 9; the 10 mSec interval
  // reads 1.0000e-02 in the description, and option 105 is described as 5.
  ExpectFields({
      {"S_FFT", kTypeFloat, 18, 9, 2, 1, 1, 72, 0, "", "FFT,16,1.0000e+00,0"},
      {"T_FFT", kTypeFloat, 9, 9, 1, 1, 1, 36, 72, "", "FFT,16,1.0000e-02,1"},
      {"U_FFT", kTypeFloat, 18, 9, 2, 1, 1, 72, 108, "", "FFT,16,1.0000e+00,2"},
      {"V_FFT", kTypeFloat, 8, 8, 1, 1, 1, 32, 180, "", "FFT,8,1.0000e+00,5"},
  });
}

TEST_F(FFTTest, AmplitudesPhasesAndPowers) {
  // Sines of amplitude 3 at bin 2, and cosines of it around 5; one variable per instruction.
  Compile("Dim S1(16), S2(16), Ca(16), Cb(16), Cc(16)",
          "FFT (S1(1),IEEE4,16,1,Sec,1)\r\nFFT (S2(1),IEEE4,16,1,Sec,2)\r\nFFT (Ca(1),IEEE4,16,1,Sec,2)\r\n"
          "FFT (Cb(1),IEEE4,16,1,Sec,3)\r\nFFT (Cc(1),IEEE4,16,0.5,Sec,4)");
  const float a = 3;
  for (int j = 0; j < 16; ++j) {
    // Two full cycles over 16 samples put the signal at bin 2; the cosines' constant 5 lands at
    // bin 0.
    float angle = 2 * static_cast<float>(kPiD) * 2 * static_cast<float>(j) / 16;
    for (const char* name : {"S1", "S2"}) Var(name)[j] = a * std::sin(angle);
    for (const char* name : {"Ca", "Cb", "Cc"}) Var(name)[j] = 5 + a * std::cos(angle);
  }
  Call(Record(0), true);
  for (int k = 0; k <= 8; ++k) EXPECT_NEAR(Out(k), k == 2 ? a : 0.0f, 1e-4) << k;
  // A sine and a cosine of the same frequency differ in phase by pi / 2.
  Call(Record(1), true);
  // Option 2 writes amplitude and phase pairs, bin k at 2k and 2k + 1.
  float sinePhase = Out(2 * 2 + 1);
  EXPECT_NEAR(Out(2 * 2), a, 1e-5);
  Call(Record(2), true);
  EXPECT_NEAR(Out(0), 5, 1e-5);  // the halved DC amplitude: the mean
  EXPECT_NEAR(Out(2 * 2), a, 1e-5);
  EXPECT_NEAR(Out(2 * 2 + 1) - sinePhase, kPiD / 2, 1e-4);
  // Power: |X|^2 x 2 / N^2, the first halved; density: |X|^2 x 2 dT / N.
  Call(Record(3), true);
  // The constant 5 over 16 samples gives X_0 = 80 and |X_0|^2 = 6400 = 25 x 256; times 2 / 256 is
  // 50, halved to 25.
  EXPECT_NEAR(Out(0), 25 * 256 * 2 / 256.0f / 2, 1e-3);
  // At bin 2, |X_2| = 3 x 16 / 2 = 24, so the power is 576 x 2 / 256 = 4.5.
  EXPECT_NEAR(Out(2), 24 * 24 * 2 / 256.0f, 1e-3);
  Call(Record(4), true);
  // With dT = 0.5 s the density at bin 2 is 576 x 2 x 0.5 / 16 = 18.
  EXPECT_NEAR(Out(2), 24 * 24 * 2 * 0.5f / 16, 1e-2);
  EXPECT_EQ(Advanced(), 36u);
}

TEST_F(FFTTest, ConstantInputAndInverseOfTheSpectrum) {
  Compile("Dim K(8), S(8), X(10)",
          "FFT (K(1),IEEE4,8,1,Sec,1)\r\nFFT (S(1),IEEE4,8,1,Sec,0)\r\nFFT (X(1),IEEE4,8,1,Sec,5)");
  for (int j = 0; j < 8; ++j) Var("K")[j] = 2.5f;
  float* s = Var("S");
  Call(Record(0), true);
  for (int k = 0; k <= 4; ++k) EXPECT_NEAR(Out(k), k == 0 ? 2.5f : 0.0f, 1e-6) << k;
  const float samples[8] = {1, -2, 3.5f, 0, 4, 4, -1, 0.25f};
  for (int j = 0; j < 8; ++j) s[j] = samples[j];
  Call(Record(1), true);
  // Option 0 writes N + 2 values, real and imaginary pairs for bins 0 to N/2; the imaginary parts
  // at bins 0 and N/2 are exactly 0.
  EXPECT_EQ(Out(1), 0.0f);
  EXPECT_EQ(Out(9), 0.0f);
  float* x = Var("X");
  // X's 10 elements hold the whole option-0 layout for N = 8, which option 5 transforms back to
  // the samples.
  for (int i = 0; i < 10; ++i) x[i] = Out(i);
  Call(Record(2), true);
  for (int j = 0; j < 8; ++j) EXPECT_NEAR(Out(j), samples[j], 1e-5) << j;
}

TEST_F(FFTTest, OneSample) {
  // N = 1 has no rotations: the one sample is X_0. Its amplitude is |X_0| x 2/N halved, its power
  // X_0^2 x 2/N^2 halved; option 0 gives the pair (X_0, 0) and the last real part 0; option 5 the sample.
  Compile("Dim S",
          "FFT (S,IEEE4,1,1,Sec,1)\r\nFFT (S,IEEE4,1,1,Sec,3)\r\nFFT (S,IEEE4,1,1,Sec,0)\r\n"
          "FFT (S,IEEE4,1,1,Sec,2)");
  *Var("S") = -3.0f;
  Call(Record(0), true);
  EXPECT_EQ(Advanced(), 4u);
  EXPECT_EQ(Out(0), 3.0f);
  Call(Record(1), true);
  EXPECT_EQ(Out(0), 9.0f);
  Call(Record(2), true);
  // Three times the advance of option 1, matching option 0's N + 2 = 3 values.
  EXPECT_EQ(Advanced(), 12u);
  EXPECT_EQ(Out(0), -3.0f);
  EXPECT_EQ(Out(1), 0.0f);
  EXPECT_EQ(Out(2), 0.0f);
  Call(Record(3), true);
  EXPECT_EQ(Out(0), 3.0f);
  EXPECT_FLOAT_EQ(Out(1), 3.14159265f);
}

TEST_F(FFTTest, RawSamplesWithoutATransform) {
  // Option 100 keeps the N + 2 values of option 0; the two beyond the samples read as NaN.
  Compile("Dim S(6)", "FFT (S(1),IEEE4,6,1,Sec,100)");
  float* s = Var("S");
  for (int j = 0; j < 6; ++j) s[j] = static_cast<float>(j) + 0.5f;
  Call(Record(0), true);
  // Option 100 takes N = 6, which the transforming options refuse as no power of 2, and lays out N
  // + 2 = 8 values.
  EXPECT_EQ(Advanced(), 32u);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(Out(j), s[j]);
  EXPECT_TRUE(std::isnan(Out(6)));
  EXPECT_TRUE(std::isnan(Out(7)));
}

TEST_F(FFTTest, SpatialTransformAndFrequencies) {
  std::string messages = CompileProgram(
      "Dim S(16), D(9), F(5)\r\nBeginProg\r\nScan (1,Sec,3,0)\r\nFFTSpa (D(1),16,S(1),0.1,Sec,1,F)\r\n"
      "NextScan\r\nEndProg\r\n");
  ASSERT_EQ(messages, "");
  const VariableRecord* f = VariableRecordOf(FindVariable("F", nullptr, nullptr));
  ASSERT_NE(f->initialValues, 0u);
  // Bin spacing is 1 / (N x dT) = 1 / (16 x 0.1) = 0.625; F's five elements get bins 0 to 4.
  const float frequencies[5] = {0, 0.625f, 1.25f, 1.875f, 2.5f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(LoadAt<float>(HostPtr<float>(f->initialValues) + i), frequencies[i]);
}

TEST_F(FFTTest, Messages) {
  std::string messages = CompileProgram(
      "Dim S(16), Short(4), D(9)\r\nDataTable (Test,1,100)\r\nFFT (S(1),IEEE4,12,1,Sec,1)\r\n"
      "FFT (S(1),IEEE4,0,1,Sec,1)\r\nFFT (Short(1),IEEE4,8,1,Sec,1)\r\nFFT (S(12),IEEE4,4,1,Sec,5)\r\n"
      "FFTSpa (D(1),16,S(1),0.1,Sec,1)\r\nEndTable\r\nBeginProg\r\nScan (1,Sec,3,0)\r\n"
      "FFTSpa (D(1),16,Short(1),0.1,Sec,1)\r\nNextScan\r\nEndProg\r\n");
  // Option 5 with N = 4 needs 6 elements, but only 5 remain from S(12); inside the scan FFTSpa's
  // source must hold all 16 samples.
  EXPECT_EQ(messages,
            "line 3: FFT N must be a non-zero power of 2.\r\nline 4: FFT N must be a non-zero power of 2.\r\n"
            "line 5: Short must be of length >= 8.\r\nline 6: S must be of length >= 6.\r\n"
            "line 7: FFTSpa() is not a DataTable instruction.\r\nline 11: Short must be of length >= 16.\r\n");
}

}  // namespace
