#include "tables/wind_vector.h"

#include <gtest/gtest.h>

#include <cmath>

#include "statistics_test_support.h"

using namespace output_test;

namespace {

using WindVectorTest = StatisticsTest;

TEST_F(WindVectorTest, DegreesAndDirections) {
  EXPECT_EQ(WindDegrees(0.0f), 0.0f);
  EXPECT_NEAR(WindDegrees(-1.5707964f), 270.0f, 1e-4f);
  EXPECT_TRUE(std::isnan(WindDirection(1.0f, 0.0f)));
  EXPECT_NEAR(WindDegrees(WindDirection(1.0f, 1.0f)), 45.0f, 1e-4f);
}

TEST_F(WindVectorTest, SpeedDirectionAndDeviationByOption) {
  Compile("Dim Sp, Dir, E, N",
          "WindVector (1,Sp,Dir,IEEE4,False,0,0,0)\r\nWindVector (1,Sp,Dir,IEEE4,False,0,0,2)\r\n"
          "WindVector (1,E,N,IEEE4,False,0,1,1)");
  // A constant wind of 5 from 90 degrees.
  *Var("Sp") = 5.0f;
  *Var("Dir") = 90.0f;
  Call(Record(0));
  Call(Record(0), true);
  EXPECT_EQ(Advanced(), 12u);
  EXPECT_EQ(Out(0), 5.0f);
  EXPECT_NEAR(Out(1), 90.0f, 1e-4f);
  EXPECT_NEAR(Out(2), 0.0f, 0.1f);

  // 350 and 10 alternating: north, not south, and a spread of about 10 degrees.
  for (float d : {350.0f, 10.0f, 350.0f, 10.0f}) {
    *Var("Dir") = d;
    Call(Record(0));
  }
  Call(Record(0), true);  // a fifth sample at 10 degrees
  EXPECT_TRUE(Out(1) < 3.0f || Out(1) > 357.0f) << Out(1);
  // One sub-interval of five samples: x = cos 10, y = sin 10 / 5, e = sqrt(1 - x^2 - y^2) = 0.1701398,
  // arcsine 9.795937 degrees x (0.1547 e^3 + 1) = 9.803402.
  EXPECT_NEAR(Out(2), 9.803402f, 2e-3f);

  // Option 2 with calm only: the direction and deviation are cleared, the speeds are 0.
  *Var("Sp") = 0.0f;
  Call(Record(1));
  Call(Record(1), true);
  EXPECT_EQ(Advanced(), 16u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Out(i), 0.0f) << i;

  // Orthogonal components: east 3, north 4 is speed 5 from about 36.87 degrees.
  *Var("E") = 3.0f;
  *Var("N") = 4.0f;
  Call(Record(2), true);
  EXPECT_EQ(Out(0), 5.0f);
  EXPECT_NEAR(Out(1), 36.8699f, 1e-3f);
}

TEST_F(WindVectorTest, DirectionOnlyOptionsAndSubIntervals) {
  Compile("Dim Sp, Dir",
          "WindVector (1,Sp,Dir,IEEE4,False,0,0,3)\r\nWindVector (1,Sp,Dir,IEEE4,False,0,0,4)\r\n"
          "WindVector (1,Sp,Dir,IEEE4,False,2,0,4)");
  // Two samples from 0 degrees, then two from 90 (the speeds do not count in these options).
  auto feed = [&](int record) {
    *Var("Sp") = 7.0f;
    const float directions[4] = {0.0f, 0.0f, 90.0f, 90.0f};
    for (int i = 0; i < 4; ++i) {
      *Var("Dir") = directions[i];
      Call(Record(record), i == 3);
    }
  };
  feed(0);
  EXPECT_EQ(Advanced(), 4u);
  EXPECT_NEAR(Out(0), 45.0f, 1e-3f);
  // The ratio method over the whole interval: the unit vectors sum to (2, 2), length 2.828427 of 4
  // samples: 81 x sqrt(1 - 2.828427 / 4) = 81 x 0.5411961 = 43.83688.
  feed(1);
  EXPECT_EQ(Advanced(), 8u);
  EXPECT_NEAR(Out(0), 45.0f, 1e-3f);
  EXPECT_NEAR(Out(1), 43.83688f, 2e-3f);
  // Sub-intervals of two samples: each is steady, so the deviation is 0.
  feed(2);
  EXPECT_NEAR(Out(0), 45.0f, 1e-3f);
  EXPECT_NEAR(Out(1), 0.0f, 2e-3f);
}

}  // namespace
