#include "measure/thermocouple_tables.h"

#include "base/numeric.h"
#include "measure/analog_measurement.h"

namespace {

constexpr int kTcDegree = 6;
constexpr int kTcCoefficients = kTcDegree + 1;
constexpr int kTcMaxSegments = 4;
// A type whose forward conversion has one set of coefficients.
constexpr float kNoSplit = -1.0e30f;

// Temperature to millivolts: below the split the first set, at or above it the second. A temperature
// outside [first, last] has no trusted voltage.
struct TcForward {
  float first, last;
  float split;
  float low[kTcCoefficients];
  float high[kTcCoefficients];
};

struct TcSegment {
  float upperMillivolts;
  float c[kTcCoefficients];
};

// Millivolts to temperature: the first segment whose bound lies above the voltage, else the final set.
struct TcInverse {
  int32_t segmentCount;
  TcSegment segments[kTcMaxSegments];
  float last[kTcCoefficients];
};

// Near-minimax fits of degree 6 to the international reference functions of each type, written by
// scripts/thermocouple_fit.py. The forward sets are fitted on the temperatures a reference junction sees
// (the split types below and above 0 C), within 0.02 C; each is trusted over the whole degrees around
// its fitted range where it keeps within 0.1 C of the reference function (never less than the logger's
// reference-junction range, -55 to 85 C; below 0 C type B keeps the polynomial's value, its reference
// function starting there). The inverse segments cover the types' measuring ranges, within 0.07 C
// (0.18 C for types R and S, where single precision limits the top segment). Each range is held to the
// reference value at its ends, so that neighbouring ranges meet within 0.001 C (the comments give the
// temperatures at which the segments meet).
constexpr TcForward kTcForward[kTcTypes] = {
    // TypeT: fitted from -200 to 400 C, split at 0 C, trusted from -219 to 434 C.
    {-219.0f, 434.0f, 0.0f,
     {0.0f, 0.038782142f, 4.6787092e-05f, -1.35295215e-08f, 3.0352254e-10f, 1.4597437e-12f, 2.4248133e-15f},
     {0.0f, 0.038602095f, 4.259672e-05f, 8.443825e-09f, -2.1447279e-10f, 5.2923036e-13f, -4.528027e-16f}},
    // TypeE: fitted from -200 to 600 C, split at 0 C, trusted from -220 to 620 C.
    {-220.0f, 620.0f, 0.0f,
     {0.0f, 0.058726735f, 5.6368834e-05f, -5.4685863e-08f, 2.471177e-10f, 9.812911e-13f, 2.2984891e-15f},
     {0.0f, 0.058549363f, 4.9000624e-05f, -1.48438e-08f, -1.2043384e-10f, 2.1741386e-13f, -1.2366044e-16f}},
    // TypeK: fitted from -60 to 200 C, trusted from -95 to 209 C.
    {-95.0f, 209.0f, kNoSplit,
     {-0.00041458395f, 0.039418727f, 2.6982767e-05f, -1.13454604e-07f, -4.8517947e-12f, -6.1027913e-13f,
      4.485672e-15f},
     {}},
    // TypeJ: fitted from -100 to 400 C, trusted from -147 to 457 C.
    {-147.0f, 457.0f, kNoSplit,
     {-9.1339454e-05f, 0.05038245f, 3.0530697e-05f, -8.610976e-08f, 1.2899865e-10f, -1.3239027e-13f,
      9.148168e-17f},
     {}},
    // TypeB: fitted from 0 to 400 C, trusted from -55 to 777 C.
    {-55.0f, 777.0f, kNoSplit,
     {1.7210328e-10f, -0.0002465082f, 5.904042e-06f, -1.3257931e-09f, 1.5668291e-12f, -1.694453e-15f,
      6.229036e-19f},
     {}},
    // TypeR: fitted from -50 to 400 C, trusted from -55 to 471 C.
    {-55.0f, 471.0f, kNoSplit,
     {-3.6300962e-06f, 0.005289332f, 1.3921589e-05f, -2.3793769e-08f, 3.3817157e-11f, -3.4754043e-14f,
      1.8915343e-17f},
     {}},
    // TypeS: fitted from -50 to 400 C, trusted from -55 to 491 C.
    {-55.0f, 491.0f, kNoSplit,
     {-1.4894274e-06f, 0.0054029915f, 1.2595461e-05f, -2.3201398e-08f, 3.1351137e-11f, -2.8241459e-14f,
      1.3277865e-17f},
     {}},
    // TypeN: fitted from -200 to 600 C, split at 0 C, trusted from -223 to 622 C.
    {-223.0f, 622.0f, 0.0f,
     {0.0f, 0.02616333f, 1.1468124e-05f, -7.2844784e-08f, 3.6505662e-10f, 1.7025504e-12f, 2.5240061e-15f},
     {0.0f, 0.025875174f, 1.777228e-05f, 1.7641637e-08f, -9.555525e-11f, 1.3468603e-13f, -6.881192e-17f}},
};

constexpr TcInverse kTcInverse[kTcTypes] = {
    // TypeT: -200, -100, 0, 200, 400 C.
    {3,
     {
         {-3.378582f,
          {-469.5689f, -662.58417f, -420.2134f, -135.96342f, -24.794329f, -2.4092302f, -0.09807073f}},
         {0.0f,
          {0.0f, 25.80706f, -0.73226357f, 0.12994982f, 0.027776651f, 0.008762503f, 0.00053771946f}},
         {9.288102f,
          {0.0f, 25.837685f, -0.64771205f, -0.0008963862f, 0.0066976105f, -0.0007073415f, 2.4393841e-05f}},
     },
     {10.702262f, 20.63123f, 0.31102213f, -0.06659745f, 0.004375316f, -0.0001365747f, 1.6857406e-06f}},
    // TypeE: -200, -100, 0, 300, 1000 C.
    {3,
     {
         {-5.2371845f,
          {-641.8632f, -578.35455f, -229.67781f, -47.009777f, -5.4145904f, -0.33227405f, -0.008527907f}},
         {0.0f,
          {0.0f, 17.040327f, -0.24873073f, 0.036024824f, 0.0060707266f, 0.0010643324f, 4.2006166e-05f}},
         {21.036238f,
          {0.0f, 17.0512f, -0.22909087f, 0.0057463464f, -8.987606e-06f, -3.642849e-06f, 6.87603e-08f}},
     },
     {6.304915f, 15.545381f, -0.09929976f, 0.0011837307f, -3.6243281e-07f, -9.069363e-08f, 5.358826e-10f}},
    // TypeK: -200, -50, 200, 500, 1372 C.
    {3,
     {
         {-1.8893833f,
          {-41.416836f, -54.524292f, -62.8299f, -25.241589f, -5.6452255f, -0.65705156f, -0.03164228f}},
         {8.1384735f,
          {0.011967426f, 25.367174f, -0.44148794f, 0.06346222f, -0.004920484f, 0.00062356924f,
           -4.1665447e-05f}},
         {20.644287f,
          {15.334082f, 13.301124f, 2.662488f, -0.28959447f, 0.016219242f, -0.00046317882f, 5.3495733e-06f}},
     },
     {-127.99307f, 47.996864f, -1.649432f, 0.055675477f, -0.0010037372f, 9.394453e-06f, -3.443442e-08f}},
    // TypeJ: -210, -40, 600, 1200 C.
    {2,
     {
         {-1.9606456f,
          {-25.235798f, -21.113184f, -26.627188f, -8.644103f, -1.5373704f, -0.14023961f, -0.0052216537f}},
         {33.10241f,
          {-0.028816825f, 19.876791f, -0.23091653f, 0.013992551f, -0.00043942995f, 7.3302485e-06f,
           -5.789974e-08f}},
     },
     {2329.8154f, -287.47318f, 16.324228f, -0.45120007f, 0.0067801126f, -5.270812e-05f, 1.6634195e-07f}},
    // TypeB: 250, 500, 800, 1200, 1820 C.
    {3,
     {
         {1.2417403f,
          {95.639435f, 724.01245f, -924.8138f, 1106.4058f, -851.13513f, 366.07974f, -66.62863f}},
         {3.1536098f,
          {248.45854f, 121.116196f, 194.56372f, -167.75204f, 65.79632f, -12.779753f, 0.99050516f}},
         {6.786427f,
          {215.15715f, 281.58228f, -49.960472f, 8.686069f, -0.97448933f, 0.061993223f, -0.0016927728f}},
     },
     {340.94913f, 173.46793f, -9.963414f, 0.5394578f, -0.01360677f, 2.0003174e-05f, 6.745115e-06f}},
    // TypeR: -50, 150, 600, 1150, 1768 C.
    {3,
     {
         {1.0410222f,
          {0.033552088f, 188.7212f, -97.38893f, 142.97714f, -191.83829f, 148.61694f, -46.084503f}},
         {5.583451f,
          {6.668219f, 159.70514f, -27.707186f, 7.5402675f, -1.3250929f, 0.1296595f, -0.0053749946f}},
         {12.535239f,
          {75.92704f, 91.75865f, 3.105038f, -0.8049105f, 0.073265366f, -0.0033245755f, 6.221644e-05f}},
     },
     {14419.383f, -5344.0806f, 855.4884f, -71.509155f, 3.338058f, -0.08256952f, 0.000846201f}},
    // TypeS: -50, 150, 600, 1150, 1768 C.
    {3,
     {
         {1.029417f,
          {0.02044828f, 184.84615f, -81.79518f, 108.135796f, -136.59442f, 103.86877f, -32.159435f}},
         {5.23869f,
          {5.455948f, 161.00761f, -26.548498f, 7.659434f, -1.4079973f, 0.14414603f, -0.006280415f}},
         {11.351138f,
          {121.360855f, 54.50118f, 17.435797f, -3.173511f, 0.29351482f, -0.0142182605f, 0.0002858405f}},
     },
     {22002.844f, -9175.92f, 1627.7174f, -151.60812f, 7.893563f, -0.21793169f, 0.0024940618f}},
    // TypeN: -200, -100, 0, 300, 700, 1300 C.
    {4,
     {
         {-2.4068112f,
          {-1839.3319f, -3687.792f, -3134.6133f, -1401.3668f, -351.73892f, -46.994915f, -2.6181865f}},
         {0.0f,
          {0.0f, 38.22524f, -0.6296847f, 0.17705542f, -0.060385503f, -0.013271196f, -0.004776627f}},
         {9.341152f,
          {0.0f, 38.59335f, -0.9671452f, 9.818434e-05f, 0.008510621f, -0.0008253945f, 2.6656086e-05f}},
         {24.526651f,
          {3.802797f, 37.119987f, -0.8622404f, 0.0402453f, -0.0012764119f, 2.4500228e-05f, -2.0619969e-07f}},
     },
     {306.34326f, -18.338247f, 3.397551f, -0.13757084f, 0.0030629274f, -3.5640736e-05f, 1.7135844e-07f}},
};

bool ValidType(int32_t type) { return type >= 0 && type < kTcTypes; }

}  // namespace

float TcTempToMillivolts(int32_t type, float degrees) {
  if (!ValidType(type)) return MissingValue();
  const TcForward& f = kTcForward[type];
  // Beyond its span the polynomial drifts away from the reference function without a sign.
  if (!(degrees >= f.first && degrees <= f.last)) return MissingValue();
  const float* c = f.split != kNoSplit && degrees >= f.split ? f.high : f.low;
  return EvalPolynomial(kTcDegree, c, degrees);
}

float TcMillivoltsToTemp(int32_t type, float millivolts) {
  if (!ValidType(type)) return MissingValue();
  const TcInverse& t = kTcInverse[type];
  const float* c = t.last;
  for (int32_t i = 0; i < t.segmentCount; ++i) {
    if (t.segments[i].upperMillivolts > millivolts) {
      c = t.segments[i].c;
      break;
    }
  }
  return EvalPolynomial(kTcDegree, c, millivolts);
}
