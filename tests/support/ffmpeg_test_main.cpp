// main of the test programs that open files: FFmpeg set up as the programs' mains set it up.
#include <gtest/gtest.h>

#include "audio/ffmpeg_setup.h"

int main(int argc, char** argv) {
  audio::setUpFfmpeg();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
