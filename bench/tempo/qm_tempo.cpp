// A small host of the Queen Mary tempo tracker (Debian's libqm-dsp), a peer in the accuracy
// table: the complex-domain onset function on 1024-sample frames every 512 samples, the
// tracker's beat periods and beats, and the median beat interval as the file's tempo. Prints
// the tempo in BPM. The audio comes from ffmpeg as mono at 44.1 kHz. Measurement only: this
// program links qm-dsp, nothing of ringbeat does.

#include <qm-dsp/dsp/onsets/DetectionFunction.h>
#include <qm-dsp/dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  constexpr int kRateHz = 44100;
  constexpr unsigned kStep = 512;
  constexpr unsigned kFrame = 1024;
  const std::string command = std::string("ffmpeg -v error -i '") + argv[1] +
                              "' -f f64le -ac 1 -ar 44100 - </dev/null";
  std::vector<double> samples;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    double buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, sizeof(double), 4096, pipe)) > 0;) {
      samples.insert(samples.end(), buffer, buffer + got);
    }
    ::pclose(pipe);
  }
  if (samples.size() < kFrame) return 1;

  DFConfig config{};
  config.stepSize = kStep;
  config.frameLength = kFrame;
  config.DFType = DF_COMPLEXSD;
  config.dbRise = 3.0;
  config.adaptiveWhitening = false;
  config.whiteningRelaxCoeff = -1;
  config.whiteningFloor = -1;
  DetectionFunction detection(config);
  std::vector<double> df;
  for (std::size_t start = 0; start + kFrame <= samples.size(); start += kStep) {
    df.push_back(detection.processTimeDomain(samples.data() + start));
  }
  TempoTrackV2 tracker(kRateHz, kStep);
  // The tracker writes one beat period per onset frame into a vector of that size.
  std::vector<double> periods(df.size()), tempi, beats;
  tracker.calculateBeatPeriod(df, periods, tempi);
  tracker.calculateBeats(df, periods, beats);
  std::vector<double> intervals;
  for (std::size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
  if (intervals.empty()) return 1;
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  const double beatSeconds = intervals[intervals.size() / 2] * kStep / kRateHz;
  std::printf("%.2f\n", 60.0 / beatSeconds);
  return 0;
}
