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
  EXPECT_NEAR(Out(2), 10.0f, 0.2f);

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

}  // namespace
